// The IOP interpreter's ALU, shift and multiply/divide routines (see IopInterpOps.h).
#include "IopInterpOperands.h"
#include "IopInterpOps.h"

namespace
{
	using namespace iopOperands;

	inline void setHiLo(u64 product)
	{
		iopRegs.lo = static_cast<u32>(product);
		iopRegs.hi = static_cast<u32>(product >> 32);
	}
}

namespace R3000Interp
{
	// ADDI and ADDIU alike: no overflow exception, the sum wraps.
	void ADDI() { setRt(rsValue() + iopSimm()); }
	void SLTI() { setRt(static_cast<s32>(rsValue()) < static_cast<s32>(iopSimm())); }
	// An unsigned compare with the sign-extended immediate.
	void SLTIU() { setRt(rsValue() < iopSimm()); }
	void ANDI() { setRt(rsValue() & iopImm()); }
	void ORI() { setRt(rsValue() | iopImm()); }
	void XORI() { setRt(rsValue() ^ iopImm()); }
	void LUI() { setRt(iopImm() << 16); }

	void SLL() { setRd(rtValue() << iopSa()); }
	void SRL() { setRd(rtValue() >> iopSa()); }
	void SRA() { setRd(static_cast<u32>(static_cast<s32>(rtValue()) >> iopSa())); }
	void SLLV() { setRd(rtValue() << (rsValue() & 31)); }
	void SRLV() { setRd(rtValue() >> (rsValue() & 31)); }
	void SRAV() { setRd(static_cast<u32>(static_cast<s32>(rtValue()) >> (rsValue() & 31))); }

	void MFHI() { setRd(iopRegs.hi); }
	void MTHI() { iopRegs.hi = rsValue(); }
	void MFLO() { setRd(iopRegs.lo); }
	void MTLO() { iopRegs.lo = rsValue(); }

	void MULT()
	{
		setHiLo(static_cast<u64>(static_cast<s64>(static_cast<s32>(rsValue())) * static_cast<s32>(rtValue())));
	}

	void MULTU() { setHiLo(static_cast<u64>(rsValue()) * rtValue()); }

	// Unlike the chip, a zero divisor leaves hi and lo unchanged; the recompiler matches.
	void DIV()
	{
		const s32 dividend = static_cast<s32>(rsValue());
		const s32 divisor = static_cast<s32>(rtValue());
		if (divisor == 0)
			return;
		// The host's idiv faults on this quotient; the chip gives the dividend and no remainder.
		if (dividend == INT32_MIN && divisor == -1)
		{
			iopRegs.lo = 0x80000000;
			iopRegs.hi = 0;
			return;
		}
		iopRegs.lo = static_cast<u32>(dividend / divisor);
		iopRegs.hi = static_cast<u32>(dividend % divisor);
	}

	void DIVU()
	{
		const u32 divisor = rtValue();
		if (divisor == 0)
			return;
		iopRegs.lo = rsValue() / divisor;
		iopRegs.hi = rsValue() % divisor;
	}

	// ADD and ADDU, SUB and SUBU alike: no overflow exception.
	void ADD() { setRd(rsValue() + rtValue()); }
	void SUB() { setRd(rsValue() - rtValue()); }
	void AND() { setRd(rsValue() & rtValue()); }
	void OR() { setRd(rsValue() | rtValue()); }
	void XOR() { setRd(rsValue() ^ rtValue()); }
	void NOR() { setRd(~(rsValue() | rtValue())); }
	void SLT() { setRd(static_cast<s32>(rsValue()) < static_cast<s32>(rtValue())); }
	void SLTU() { setRd(rsValue() < rtValue()); }
}
