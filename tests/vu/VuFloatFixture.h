// Shared helpers of the VU float tests: every case runs under the host's nearest control word
// and under the core thread's default (chop, flush-to-zero, denormals-are-zero), which must not
// change a single result.
#pragma once

#include "VuEncoder.h"
#include "vu/VuRegisters.h"
#include "vu/VuUpper.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <stdexcept>
#include <string>

inline u32 bitsOf(float f)
{
	u32 bits;
	std::memcpy(&bits, &f, 4);
	return bits;
}

inline VuRegisters& unitRegs(int unit)
{
	return unit ? vu1Regs : vu0Regs;
}

// Clears what the float instructions read and write, leaving the memory pointers alone.
inline void clearFloatState(VuRegisters& regs)
{
	std::memset(regs.VF, 0, sizeof(regs.VF));
	regs.VF[0].UL[3] = 0x3f800000;
	std::memset(regs.VI, 0, sizeof(regs.VI));
	std::memset(&regs.ACC, 0, sizeof(regs.ACC));
	std::memset(&regs.pendingQ, 0, sizeof(regs.pendingQ));
	std::memset(&regs.pendingP, 0, sizeof(regs.pendingP));
	regs.code = 0;
	regs.pendingMac = 0;
	regs.pendingStatus = 0;
	regs.pendingClip = 0;
}

inline void setVector(VuVector& v, u32 x, u32 y, u32 z, u32 w)
{
	v.UL[0] = x;
	v.UL[1] = y;
	v.UL[2] = z;
	v.UL[3] = w;
}

// Runs one micro-mode upper word on a unit, through its table as the pair step does.
inline void runUpper(int unit, u32 word)
{
	unitRegs(unit).code = word;
	vuUpperTable[unit][word & 0x3f]();
}

inline void runUpper(int unit, const char* mnemonic, const VuOperands& operands)
{
	runUpper(unit, vuEncode(mnemonic, operands));
}

class VuMxcsrTest : public ::testing::TestWithParam<u32>
{
protected:
	void SetUp() override
	{
		saved = _mm_getcsr();
		_mm_setcsr(GetParam());
		clearFloatState(vu0Regs);
		clearFloatState(vu1Regs);
	}

	void TearDown() override { _mm_setcsr(saved); }

private:
	u32 saved = 0;
};

#define VU_MXCSR_SUITE(suite) \
	INSTANTIATE_TEST_SUITE_P(Mxcsr, suite, ::testing::Values(0x1f80u, 0xffc0u), \
		[](const ::testing::TestParamInfo<u32>& info) { return info.param == 0x1f80u ? std::string("Nearest") : std::string("ChopFlushDaz"); })

// The word of an upper mnemonic with whichever of dest, ft, fs and fd it takes.
inline u32 upperWord(const std::string& mnemonic, u32 dest, u32 ft, u32 fs, u32 fd)
{
	for (const VuInstructionInfo& info : vuInstructionTable())
	{
		if (info.mnemonic != mnemonic || info.half != VuHalf::Upper)
			continue;
		VuOperands o;
		if (info.fields & VuFieldDest)
			o.Dest(dest);
		if (info.fields & VuFieldFt)
			o.Ft(ft);
		if (info.fields & VuFieldFs)
			o.Fs(fs);
		if (info.fields & VuFieldFd)
			o.Fd(fd);
		return vuEncode(mnemonic, o);
	}
	throw std::invalid_argument("no upper mnemonic " + mnemonic);
}
