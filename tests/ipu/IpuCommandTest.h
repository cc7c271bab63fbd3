// What the command and macroblock tests share: starting commands through CMD, queueing input,
// running a command to its end with its output drained a few qwords at a time, and the IPU
// interrupt line.
#pragma once

#include "IpuTestMachine.h"

#include "ee/Intc.h"
#include "ipu/IpuColour.h"
#include "ipu/IpuCommand.h"

#include <algorithm>
#include <string>
#include <vector>

class IpuCommandTest : public IpuTestMachine
{
protected:
	void SetUp() override
	{
		IpuTestMachine::SetUp();
		ipuResetState();
		ClearIpuInterrupt();
	}

	static void Start(u32 word) { ipuRegisterWrite32(IPU_CMD, word); }
	static u32 Read32(u32 reg) { return ipuRegisterRead32(reg); }

	// Queues whole qwords; all of them must fit.
	static void Queue(const std::vector<u8>& bytes)
	{
		const int n = static_cast<int>(bytes.size() / 16);
		ASSERT_EQ(n, ipuInFifoWrite(bytes.data(), n));
	}

	static std::vector<u8> Bits(const std::string& text, int qwords) { return BitBytes(text, qwords); }

	bool IpuInterrupt() { return (Reg(HW_INTC_STAT) & (1u << EeIntcIpu)) != 0; }
	void ClearIpuInterrupt() { Reg(HW_INTC_STAT) &= ~(1u << EeIntcIpu); }

	struct RunResult
	{
		bool done = false;
		size_t inputQueued = 0;  // qwords
		std::vector<u8> output;
	};

	// Starts the command with as much input queued as fits, then until it ends (or stops making
	// progress): drains up to `drain` output qwords, queues more input, runs it again.
	RunResult RunCommand(u32 word, const std::vector<u8>& input, u32 drain)
	{
		RunResult r;
		const size_t total = input.size() / 16;
		auto feed = [&] {
			if (r.inputQueued < total)
				r.inputQueued += ipuInFifoWrite(&input[16 * r.inputQueued], static_cast<int>(total - r.inputQueued));
		};
		auto take = [&](u32 most) {
			const u32 n = std::min(OutCount(), most);
			const size_t at = r.output.size();
			r.output.resize(at + 16 * n);
			if (n)
				ipuOutFifoRead(&r.output[at], static_cast<int>(n));
		};
		feed();
		Start(word);
		for (int idle = 0; (Ctrl() & IPU_CTRL_BUSY) && idle < 4;)
		{
			const size_t before = r.inputQueued + r.output.size();
			take(drain);
			feed();
			ipuRunBusyCommand();
			idle = r.inputQueued + r.output.size() == before ? idle + 1 : 0;
		}
		take(IPU_FIFO_QWORDS);
		r.done = !(Ctrl() & IPU_CTRL_BUSY);
		return r;
	}

	// Qwords of input the command has consumed: queued, less what waits in the FIFO and the window.
	static size_t Consumed(const RunResult& r) { return r.inputQueued - ipuBits.inCount - ipuBits.fill; }
};
