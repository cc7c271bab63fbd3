// The machine state of the GS register and GIF parser tests: the hardware reset (which resets
// the GS), no GS thread running, so the commands the registers post stay in the ring where the
// tests read them, and helpers that build GIF tags and A+D qwords.
#pragma once

#include "HwTestMachine.h"

#include "ee/Counters.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"
#include "ee/Intc.h"
#include "System/Plugins.h"
#include "vif/Vif.h"

#include <vector>

struct GifQword
{
	u32 word[4];
};

// A GIFtag: NLOOP, EOP, FLG (0 PACKED, 1 REGLIST, 2 IMAGE), NREG and the descriptors, first
// in the lowest bits.
inline GifQword GifTag(u32 nloop, bool eop, u32 flg, u32 nreg, u64 regs)
{
	return {{nloop | (eop ? 0x8000u : 0), (flg << 26) | ((nreg & 0xf) << 28), static_cast<u32>(regs),
		static_cast<u32>(regs >> 32)}};
}

// One A+D qword: 64 bits of data for the GS register at address.
inline GifQword AdWrite(u32 address, u64 data)
{
	return {{static_cast<u32>(data), static_cast<u32>(data >> 32), address, 0}};
}

inline GifQword Filler(u32 n)
{
	return {{n, n * 3, n * 5, n * 7}};
}

class GsTestMachine : public HwTestMachine
{
protected:
	void SetUp() override
	{
		HwTestMachine::SetUp();
		savedSoftReset = GSgifSoftReset;
		GSgifSoftReset = nullptr;
		vifRegs(1).PATH3MASK = 0;
		gifPath1Queue.readPos = gifPath1Queue.writePos = 0;
		eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
		Reg(HW_INTC_STAT) = 0;
	}

	void TearDown() override
	{
		GSgifSoftReset = savedSoftReset;
		HwTestMachine::TearDown();
	}

	static bool GsInterruptRaised() { return (eeHwRegs.Word(HW_INTC_STAT) & 1) != 0; }
	static void ClearGsInterrupt() { eeHwRegs.Word(HW_INTC_STAT) = 0; }

	static u32 Parse(int path, const std::vector<GifQword>& data, bool fromVu1Memory = false)
	{
		return gifPathParse(path, reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size()), fromVu1Memory);
	}

	// The ring entries written since `from`, as {command, argument 1, argument 2}.
	static std::vector<std::vector<u32>> RingCommandsSince(u32 from)
	{
		std::vector<std::vector<u32>> commands;
		for (u32 pos = from; pos != mtgsThread.WritePos(); pos = (pos + 1) & MtgsRingMask)
			commands.push_back({mtgsRing[pos].word[0], mtgsRing[pos].word[1], mtgsRing[pos].word[2]});
		return commands;
	}

private:
	GSgifSoftResetFn* savedSoftReset = nullptr;
};
