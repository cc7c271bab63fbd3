// The machine the IPU tests start from: the hardware reset of the EE tests, both IPU channels
// reset, the command stand-in's records cleared and all GIF paths idle.
#pragma once

#include "HwTestMachine.h"

#include "ee/EventSchedule.h"
#include "ipu/Ipu.h"
#include "ipu/IpuCommandStubs.h"
#include "ipu/IpuDma.h"
#include "ipu/IpuState.h"
#include "ee/Gs.h"

#include <vector>

class IpuTestMachine : public HwTestMachine
{
protected:
	void SetUp() override
	{
		HwTestMachine::SetUp();
		ipuDmaStateReset();
		ipuCommandStartCalls = ipuRunCommandCalls = ipuCommandLastWord = 0;
		ipuRunCommandAction = nullptr;
		gifPathStatus = 0x555;
		eeHwRegs.Word(HW_D_CTRL) = 1;
	}

	void TearDown() override
	{
		ipuRunCommandAction = nullptr;
		HwTestMachine::TearDown();
	}

	u32& Ctrl() { return Reg(IPU_CTRL); }
	u32 OutCount() { return (Ctrl() >> 4) & 0xf; }

	// n qwords whose bytes count up from first.
	static std::vector<u8> Qwords(int n, u8 first = 0)
	{
		std::vector<u8> bytes(16 * n);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<u8>(first + i);
		return bytes;
	}

	bool EventPending(u32 n) const { return (eeRegs.pendingEvents & (1u << n)) != 0; }
};
