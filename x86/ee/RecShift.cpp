// Translators of the shifts. The 32-bit forms and the 64-bit shifts by 32 or more work on
// eeRegs with EAX, ECX and EDX; the other 64-bit shifts work in MMX registers and leave the
// result in rd's dirty MMX slot for the allocator to write back.
#include "x86/ee/RecTemplates.h"
#include "x86/ee/RecTranslators.h"

#include "x86/ee/EeRecCompiler.h"

namespace
{
	// Folds the guest's shift instructions at translation time, or emits x86 code for them. Each
	// entry in R5900Rec hands a template one folding generator and one or more emitting ones; the
	// template calls exactly one of them, or none when rd is 0. Folding generators only write rd's
	// constant entry. Emitting generators rely on what the template did first: sources that are
	// not known constants are current in eeRegs, and rd's old host copies are given up. The shift
	// kind is a template argument, so that each instantiation fits the plain function pointers the
	// templates take.
	const int A = eax.Id, C = ecx.Id, D = edx.Id;

	enum Shift
	{
		ShiftLeft = 0,
		ShiftRightLogical = 1,
		ShiftRightArithmetic = 2,
	};

	// n must be below 32, because C++ leaves a wider shift undefined; callers pass the 5-bit sa
	// field or a count masked with 31.
	u32 shift32(int kind, u32 value, u32 n)
	{
		switch (kind)
		{
		case ShiftLeft: return value << n;
		case ShiftRightLogical: return value >> n;
		default: return static_cast<u32>(static_cast<s32>(value) >> n);
		}
	}

	// n must be below 64: callers pass sa, sa + 32 (at most 63) or a count masked with 63.
	u64 shift64(int kind, u64 value, u32 n)
	{
		switch (kind)
		{
		case ShiftLeft: return value << n;
		case ShiftRightLogical: return value >> n;
		default: return static_cast<u64>(static_cast<s64>(value) >> n);
		}
	}

	void shiftEaxImm(int kind, u32 n)
	{
		// A count of 0 emits nothing and leaves EAX as loaded.
		if (n == 0)
			return;
		switch (kind)
		{
		case ShiftLeft: xSHL_r32_imm8(A, n); break;
		case ShiftRightLogical: xSHR_r32_imm8(A, n); break;
		default: xSAR_r32_imm8(A, n); break;
		}
	}

	void shiftEaxCl(int kind)
	{
		switch (kind)
		{
		case ShiftLeft: xSHL_r32_cl(A); break;
		case ShiftRightLogical: xSHR_r32_cl(A); break;
		default: xSAR_r32_cl(A); break;
		}
	}

	// ---- 32-bit forms

	void shiftWord(int kind, u32 n)
	{
		eeLoadGprWord(A, eeRt(), 0);
		shiftEaxImm(kind, n);
		eeGprStoreEaxSignExtended(eeRd(), false);
	}

	template <int Kind>
	void fixedConst()
	{
		// The result is sign-extended even for a logical shift: SRL of 0x80000000 by 0 gives
		// 0xFFFFFFFF80000000.
		eeConstSetSext32(eeRd(), shift32(Kind, eeConstLo(eeRt()), eeSa()));
	}

	template <int Kind>
	void fixedVariable(u32)
	{
		shiftWord(Kind, eeSa());
	}

	template <int Kind>
	void variableConst()
	{
		eeConstSetSext32(eeRd(), shift32(Kind, eeConstLo(eeRt()), eeConstLo(eeRs()) & 31));
	}

	template <int Kind>
	void variableRsKnown(u32)
	{
		shiftWord(Kind, eeConstLo(eeRs()) & 31);
	}

	template <int Kind>
	void variableRtKnown(u32)
	{
		// The count comes from eeRegs, while rt is emitted as an immediate because its known value
		// may not have been flushed there.
		xMOV_r32_m32(C, eeGprLo(eeRs()));
		xMOV_r32_imm32(A, eeConstLo(eeRt()));
		xAND_r32_imm32(C, 31);
		shiftEaxCl(Kind);
		eeGprStoreEaxSignExtended(eeRd(), false);
	}

	template <int Kind>
	void variableNeither(u32)
	{
		// rt is loaded before ECX is overwritten, since the loader may find rt's low word in a
		// host copy held by ECX.
		eeLoadGprWord(A, eeRt(), 0);
		xMOV_r32_m32(C, eeGprLo(eeRs()));
		xAND_r32_imm32(C, 31);
		shiftEaxCl(Kind);
		eeGprStoreEaxSignExtended(eeRd(), false);
	}

	// ---- 64-bit shifts by 32 or more: one source word

	void shiftBy32Plus(int kind, u32 n)
	{
		// n is the count less 32, so 0 to 31. The source word is read before either word of rd is
		// stored, which lets rd and rt be the same register.
		const int rt = eeRt(), rd = eeRd();
		if (kind == ShiftLeft)
		{
			xMOV_r32_m32(A, eeGprLo(rt));
			shiftEaxImm(kind, n);
			xMOV_m32_imm32(eeGprLo(rd), 0);
			xMOV_m32_r32(eeGprHi(rd), A);
		}
		else if (kind == ShiftRightLogical)
		{
			xMOV_r32_m32(A, eeGprHi(rt));
			shiftEaxImm(kind, n);
			xMOV_m32_r32(eeGprLo(rd), A);
			xMOV_m32_imm32(eeGprHi(rd), 0);
		}
		else
		{
			xMOV_r32_m32(A, eeGprHi(rt));
			// EDX takes the sign of the high word and becomes rd's whole upper word; EAX shifted
			// by n becomes the lower one.
			xCDQ();
			shiftEaxImm(kind, n);
			xMOV_m32_r32(eeGprLo(rd), A);
			xMOV_m32_r32(eeGprHi(rd), D);
		}
	}

	// ---- 64-bit shifts below 32 in MMX registers

	// rd's MMX register holding rt's value; rt and rd stay mapped.
	int mmxDestFromRt()
	{
		const int rt = eeRt(), rd = eeRd();
		mmxSlotMarkNeeded(rt);
		mmxSlotMarkNeeded(rd);
		const int source = mmxSlotAlloc(rt, SlotMode_Read);
		const int dest = mmxSlotAlloc(rd, SlotMode_Write);
		if (source != dest)
			xMOVQ_mm_mm(dest, source);
		mmxStateDirty = 1;
		return dest;
	}

	int mmxTemp()
	{
		const int t = mmxSlotAlloc(MmxReg_Temp, 0);
		mmxSlotMarkNeeded(MmxReg_Temp);
		return t;
	}

	void shiftMmxImm(int kind, u32 n)
	{
		const int d = mmxDestFromRt();
		if (kind == ShiftLeft)
			xPSLLQ_mm_imm8(d, static_cast<u8>(n));
		else if (kind == ShiftRightLogical)
			xPSRLQ_mm_imm8(d, static_cast<u8>(n));
		else if (n != 0)
		{
			// The low doubleword shifts logically; the high one arithmetically.
			const int t = mmxTemp();
			// MMX has no 64-bit arithmetic right shift, so t supplies the high doubleword and d
			// the low one. For 0x8000000000000010 by 4, d becomes 0x0800000000000001 and t's high
			// half 0xF8000000; the unpacks join them as 0xF800000000000001.
			xMOVQ_mm_mm(t, d);
			xPSRAD_mm_imm8(t, static_cast<u8>(n));
			xPSRLQ_mm_imm8(d, static_cast<u8>(n));
			xPUNPCKHDQ_mm_mm(t, t);
			xPUNPCKLDQ_mm_mm(d, t);
			mmxSlotFree(t);
		}
	}

	// A 64-bit shift by a count known at translation time.
	void shift64Known(int kind, u32 n)
	{
		// A count of 40 becomes a shift of one source word by 8; below 32, bits cross between the
		// words and the MMX form is needed.
		if (n >= 32)
			shiftBy32Plus(kind, n - 32);
		else
			shiftMmxImm(kind, n);
	}

	template <int Kind>
	void dfixedConst()
	{
		eeConstSet(eeRd(), shift64(Kind, eeConst64(eeRt()), eeSa()));
	}

	template <int Kind>
	void dfixedVariable(u32)
	{
		shiftMmxImm(Kind, eeSa());
	}

	template <int Kind>
	void dfixed32Const()
	{
		// The folded form needs the full count, whereas shiftBy32Plus takes sa alone.
		eeConstSet(eeRd(), shift64(Kind, eeConst64(eeRt()), eeSa() + 32));
	}

	template <int Kind>
	void dfixed32Variable(u32)
	{
		shiftBy32Plus(Kind, eeSa());
	}

	template <int Kind>
	void dvariableConst()
	{
		eeConstSet(eeRd(), shift64(Kind, eeConst64(eeRt()), eeConstLo(eeRs()) & 63));
	}

	template <int Kind>
	void dvariableRsKnown(u32)
	{
		shift64Known(Kind, eeConstLo(eeRs()) & 63);
	}

	// rd's register holding rt's value and a temporary holding the count (rs & 63).
	void mmxValueAndCount(bool rtKnown, int& d, int& t)
	{
		const int rt = eeRt(), rd = eeRd();
		if (rtKnown)
		{
			// A known rt may exist only in eeConstValues, so it is flushed to eeRegs for the
			// 64-bit load at the end.
			eeConstFlushOne(rt);
			mmxSlotMarkNeeded(rd);
			d = mmxSlotAlloc(rd, SlotMode_Write);
			mmxStateDirty = 1;
		}
		else
			d = mmxDestFromRt();
		t = mmxTemp();
		xMOV_r32_m32(A, eeGprLo(eeRs()));
		// The mask is required: MMX shifts do not wrap their count, and one above 63 would clear
		// the register. MOVD then zeroes the upper half of t, as the shifts read all 64 bits of
		// it.
		xAND_r32_imm32(A, 63);
		xMOVD_mm_r32(t, A);
		if (rtKnown)
			xMOVQ_mm_m64(d, eeGprLo(rt));
	}

	template <int Kind>
	void dvariableCode(bool rtKnown)
	{
		int d, t;
		if (Kind != ShiftRightArithmetic)
		{
			mmxValueAndCount(rtKnown, d, t);
			if (Kind == ShiftLeft)
				xPSLLQ_mm_mm(d, t);
			else
				xPSRLQ_mm_mm(d, t);
			mmxSlotFree(t);
			return;
		}
		const int sign = mmxTemp();
		const int count = mmxTemp();
		mmxValueAndCount(rtKnown, d, t);
		xPXOR_mm_mm(sign, sign);
		xMOVQ_mm_mm(count, d);
		// Each doubleword of sign becomes all ones where d's is negative; the unpack then spreads
		// the high one's answer over both.
		xPCMPGTD_mm_mm(sign, d);
		xPUNPCKHDQ_mm_mm(sign, sign);
		// The logical shift leaves the top t bits zero, and the mask shifted left by 64 - t fills
		// them. For 0x8000000000000010 by 4, d gives 0x0800000000000001, the mask
		// 0xF000000000000000, and the OR 0xF800000000000001.
		xMOV_r32_imm32(A, 64);
		xMOVD_mm_r32(count, A);
		xPSUBD_mm_mm(count, t);
		xPSRLQ_mm_mm(d, t);
		// A count of 0 shifts the sign mask by 64, which clears it.
		xPSLLQ_mm_mm(sign, count);
		xPOR_mm_mm(d, sign);
		mmxSlotFree(sign);
		mmxSlotFree(count);
		mmxSlotFree(t);
	}

	template <int Kind>
	void dvariableRtKnown(u32)
	{
		dvariableCode<Kind>(true);
	}

	template <int Kind>
	void dvariableNeither(u32)
	{
		dvariableCode<Kind>(false);
	}

	// EeUse_ReadD is absent, so the template discards rd's MMX copy without writing it back;
	// EeUse_WriteD makes it skip the instruction when rd is 0.
	constexpr u32 UseShiftV = EeUse_ReadS | EeUse_ReadT | EeUse_WriteD;

	template <int Kind>
	void variableEntry()
	{
		eeTemplateRdRsRt(variableConst<Kind>, variableRsKnown<Kind>, variableRtKnown<Kind>, variableNeither<Kind>, UseShiftV);
	}

	template <int Kind>
	void dvariableEntry()
	{
		eeTemplateRdRsRt(dvariableConst<Kind>, dvariableRsKnown<Kind>, dvariableRtKnown<Kind>, dvariableNeither<Kind>,
			UseShiftV);
	}
}

namespace R5900Rec
{
	void SLL() { eeTemplateRdRtSa(fixedConst<ShiftLeft>, fixedVariable<ShiftLeft>); }
	void SRL() { eeTemplateRdRtSa(fixedConst<ShiftRightLogical>, fixedVariable<ShiftRightLogical>); }
	void SRA() { eeTemplateRdRtSa(fixedConst<ShiftRightArithmetic>, fixedVariable<ShiftRightArithmetic>); }
	void SLLV() { variableEntry<ShiftLeft>(); }
	void SRLV() { variableEntry<ShiftRightLogical>(); }
	void SRAV() { variableEntry<ShiftRightArithmetic>(); }
	void DSLL() { eeTemplateRdRtSa(dfixedConst<ShiftLeft>, dfixedVariable<ShiftLeft>); }
	void DSRL() { eeTemplateRdRtSa(dfixedConst<ShiftRightLogical>, dfixedVariable<ShiftRightLogical>); }
	void DSRA() { eeTemplateRdRtSa(dfixedConst<ShiftRightArithmetic>, dfixedVariable<ShiftRightArithmetic>); }
	void DSLL32() { eeTemplateRdRtSa(dfixed32Const<ShiftLeft>, dfixed32Variable<ShiftLeft>); }
	void DSRL32() { eeTemplateRdRtSa(dfixed32Const<ShiftRightLogical>, dfixed32Variable<ShiftRightLogical>); }
	void DSRA32() { eeTemplateRdRtSa(dfixed32Const<ShiftRightArithmetic>, dfixed32Variable<ShiftRightArithmetic>); }
	void DSLLV() { dvariableEntry<ShiftLeft>(); }
	void DSRLV() { dvariableEntry<ShiftRightLogical>(); }
	void DSRAV() { dvariableEntry<ShiftRightArithmetic>(); }
}
