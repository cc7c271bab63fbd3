// The machine the IPU tests start from: the hardware reset of the EE tests, both IPU channels
// reset and all GIF paths idle.
#pragma once

#include "HwTestMachine.h"

#include "ee/EventSchedule.h"
#include "ee/Vtlb.h"
#include "ipu/Ipu.h"
#include "ipu/IpuDma.h"
#include "ipu/IpuState.h"
#include "ee/Gs.h"
#include "System/SaveState.h"
#include "Utilities/SafeArray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class IpuTestMachine : public HwTestMachine
{
protected:
	void SetUp() override
	{
		HwTestMachine::SetUp();
		ipuDmaStateReset();
		gifPathStatus = 0x555;
		eeHwRegs.Word(HW_D_CTRL) = 1;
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

public:
	// Bits written "0"/"1" (other characters ignored) as bytes, first bit most significant,
	// padded with zeros to whole qwords (at least `qwords`).
	static std::vector<u8> BitBytes(const std::string& text, int qwords = 0)
	{
		std::vector<u8> bytes;
		size_t bit = 0;
		for (char c : text)
			if (c == '0' || c == '1')
			{
				if (bytes.size() * 8 <= bit)
					bytes.resize(bytes.size() + 16, 0);
				if (c == '1')
					bytes[bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
				bit++;
			}
		if (bytes.size() < 16u * qwords)
			bytes.resize(16u * qwords, 0);
		return bytes;
	}

	static u32 BitCount(const std::string& text)
	{
		return static_cast<u32>(std::count(text.begin(), text.end(), '0') + std::count(text.begin(), text.end(), '1'));
	}

	// Queues the bits in exactly `qwords` qwords.
	static void Feed(const std::string& text, int qwords = 2)
	{
		const std::vector<u8> bytes = BitBytes(text, qwords);
		ASSERT_EQ(bytes.size(), 16u * qwords) << "bits beyond the qwords";
		ASSERT_EQ(qwords, ipuInFifoWrite(bytes.data(), qwords));
	}

	static std::vector<u8> SaveIpu()
	{
		SafeArray<u8> buffer(L"IpuState");
		StateWriter writer(buffer);
		ipuStateFreeze(writer);
		return std::vector<u8>(buffer.GetPtr(), buffer.GetPtr() + writer.GetPosition());
	}

	static void LoadIpu(const std::vector<u8>& bytes)
	{
		SafeArray<u8> buffer(static_cast<int>(bytes.size()), L"IpuState");
		std::memcpy(buffer.GetPtr(), bytes.data(), bytes.size());
		StateReader reader(buffer);
		ipuStateFreeze(reader);
	}

protected:
	// A CSC of no macroblocks left busy: it ends (command -1) as soon as anything runs it, without
	// touching the FIFOs.
	static constexpr u32 EMPTY_CSC = 0x70000000;
	void WaitingEmptyCsc()
	{
		ipuCommand.command = EMPTY_CSC;
		Ctrl() |= IPU_CTRL_BUSY;
	}

	DmaChannelRegs& ToIpu() { return dmaChannel(DmaToIpu); }
	DmaChannelRegs& FromIpu() { return dmaChannel(DmaFromIpu); }

	// A CHCR write with STR over a stopped channel (a running channel ignores the rewrite).
	void StartToIpu(u32 chcr)
	{
		ToIpu().chcr = 0;
		vtlbWrite32(Kseg1(dmaChannelBase[DmaToIpu]), chcr | DMA_CHCR_STR);
	}
	void StartFromIpu(u32 chcr)
	{
		FromIpu().chcr = 0;
		vtlbWrite32(Kseg1(dmaChannelBase[DmaFromIpu]), chcr | DMA_CHCR_STR);
	}

	void FireToIpu()
	{
		eeRegs.pendingEvents &= ~(1u << EeEventToIpu);
		ipu1DmaEventHandler();
	}

	void FireFromIpu()
	{
		eeRegs.pendingEvents &= ~(1u << EeEventFromIpu);
		ipu0DmaEventHandler();
	}

	u8* Ram(u32 addr) { return eeMemory + EEMEM_RAM + addr; }

	bool EventPending(u32 n) const { return (eeRegs.pendingEvents & (1u << n)) != 0; }
};
