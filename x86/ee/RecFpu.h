// The EE FPU translators: the FPU template that places fs, ft, fd and ACC in XMM registers for
// the COP1 recompile entries, and the pieces the clamped and the full-precision generator sets
// share (constants, temporaries, the exponent alignment, the multiply hook). The
// generators are chosen per translated instruction from the fpuFullMode setting.
#pragma once

#include "x86/ee/RecTemplates.h"
#include "x86/ee/RecTranslators.h"

// The MXCSR value in effect while EE code runs: the core thread's FPU word, set from the
// settings whenever they are applied.
extern u32& eeFpuMxcsr;

// Places the declared operands (an EeOperandUse word) in XMM registers, calls the
// generator with the EeOperandInfo word and ends the instruction for the XMM slots.
// copiesSources: the generator copies fs and ft into temporaries, so a source not in a
// register already is left in its home for the copy to read.
void eeFpuTemplate(EeCodeGenerator generator, u32 use, bool copiesSources = false);

// 0.25 x 3.1415927 rounded the way the hardware does (ECX fs, EDX ft); 0 for every other
// pair. Called from generated code without the call preparation: integer code only.
u32 __attribute__((fastcall)) fpuMulHackHook(u32 fs, u32 ft);

// Shared by the two generator sets (x86/ee/RecFpu.cpp).
namespace RecFpu
{
	enum : u32
	{
		ConditionBit = 0x00800000,
		FlagsInvalid = 0x00020040,
		FlagsDivide = 0x00010020,
		FlagsOverflow = 0x00008010,
		FlagsUnderflow = 0x00004008,
		ClearInvalidDivide = 0xFFFCFFFF,
		ClearOverflowUnderflow = 0xFFFF3FFF,
	};

	// 16-byte constants; lane 0 matters, lanes 1-3 survive AND.
	extern const u32 signMask[4];
	extern const u32 absMask[4];
	extern const u32 maxPositive[4];
	extern const u32 maxNegative[4];

	inline int fsField() { return static_cast<int>((eeRegs.code >> 11) & 31); }
	inline int ftField() { return static_cast<int>((eeRegs.code >> 16) & 31); }
	inline int fdField() { return static_cast<int>((eeRegs.code >> 6) & 31); }
	inline uptr fprHome(int n) { return reinterpret_cast<uptr>(&eeFpuRegs.fpr[n]); }
	inline uptr accHome() { return reinterpret_cast<uptr>(&eeFpuRegs.acc); }
	inline uptr fcr31Home() { return reinterpret_cast<uptr>(&eeFpuRegs.fcr[31]); }
	inline uptr accFlagHome() { return reinterpret_cast<uptr>(&eeFpuRegs.accFlag); }
	inline uptr constant(const u32 (&c)[4]) { return reinterpret_cast<uptr>(c); }

	// The operand registers of one generator call, -1 where absent. d is fd's register, or
	// ACC's for the forms that write ACC.
	struct Operands
	{
		int s, t, d, acc;
		bool sDirty;
	};
	Operands decode(u32 info, bool writesAcc);

	// An XMM temporary from the register cache; when every register is needed by the
	// instruction, one outside `avoid` and the generator's operands is borrowed: saved now
	// and restored by release.
	struct Temp
	{
		int reg = -1;
		int spill = -1;
	};
	Temp takeTemp(u32 avoid = 0);
	void releaseTemp(Temp& temp);
	// EAX, ECX and EDX as scratch: any x86 slot mapped there is written back and freed.
	void freeScratch();

	// Copies fpr[n] (from its register when reg >= 0) into dest.
	void loadOperand(int dest, int reg, int n);
	// The rounding override of the divides and roots: LDMXCSR of a word with the wanted
	// rounding field when eeFpuMxcsr's differs (true: restoreMxcsr must follow).
	bool overrideRounding(u32 wanted, u32& nearestWord, u32& downWord);
	void restoreMxcsr();
	// A = A op B after B (or A) lost the mantissa bits below the other's exponent; op null:
	// only the alignment.
	void alignExponents(int a, int b, void (*op)(int, int));
	// The multiply hook's call: ECX/EDX from the two registers, a non-zero answer into dest
	// and a jump past the multiply (returned for patching).
	u32* emitMulHook(int dest, int fsReg, int ftReg);
	// fcr31's condition bit from the flags of a compare just emitted (taken: set).
	void setConditionFrom(xCondCode holds);
	// fcr31 |= flagsZeroDividend when the dividend register is zero, else flagsOther.
	void emitZeroDivisorFlags(int dividend, int zeroScratch);
}

// The full-precision generators (x86/ee/RecFpuFull.cpp).
namespace RecFpuFull
{
	void addSub(u32 info, bool subtract, bool writesAcc);
	void mul(u32 info, bool writesAcc);
	void maddMsub(u32 info, bool subtract, bool writesAcc);
	void div(u32 info);
	void sqrt(u32 info);
	void rsqrt(u32 info);
	void minMax(u32 info, bool minimum);
	void compare(u32 info, xCondCode holds);
	void absNeg(u32 info, bool negate);
}
