// The interpreter routines of the R5900 integer instructions: arithmetic, logic, shifts,
// multiply and divide, the HI/LO and SA moves, SYSCALL (whose call 0x7c is the DECI2 service of
// Deci2.cpp), BREAK, the traps and the hints. They run inside intExecInstruction with pc already
// past the instruction.
#include "InterpInteger.h"

#include "Deci2.h"
#include "InterpMmi.h"
#include "InterpOperands.h"

#include "Utilities/Console.h"
#include "vu/Cop2.h"

namespace
{
	using namespace intOperands;

	// Exceptions raised by the instruction being executed

	void raiseAt(u32 causeCode)
	{
		eeRegs.pc = thisPc();
		eeExceptionEntry(causeCode, eeRegs.pc);
	}

	void overflow()
	{
		eeExceptionEntry(CAUSE_OVERFLOW, thisPc());
	}

	void trapIf(bool condition)
	{
		if (!condition)
			return;
		ConsoleWarning(MainConsole, "Trap exception at 0x%08x", thisPc());
		raiseAt(CAUSE_TRAP);
	}

	// 32-bit forms: the sum of the sign-extended operands must fit in 32 bits.
	inline bool fits32(s64 value) { return value == static_cast<s32>(value); }
}

namespace R5900Interp
{
	void Unknown()
	{
	}

	void MMI_Unknown() { ConsoleWarning(MainConsole, "Unknown MMI opcode called"); }
	void COP0_Unknown() { ConsoleWarning(MainConsole, "Unknown COP0 opcode called"); }
	void COP1_Unknown() { ConsoleWarning(MainConsole, "Unknown FPU/COP1 opcode called"); }

	// -------------------------------------------------------------------------------------
	// Immediate arithmetic and logic

	void ADDI()
	{
		const s64 sum = sext32(rs().UL[0]) + immS();
		if (!fits32(sum))
			return overflow();
		setRt(static_cast<s32>(sum));
	}

	void ADDIU() { setRt(sext32(rs().UL[0] + static_cast<u32>(immS()))); }

	void DADDI()
	{
		const s64 a = rs().SD[0];
		const s64 sum = static_cast<s64>(static_cast<u64>(a) + static_cast<u64>(immS()));
		if (((a ^ sum) & (immS() ^ sum)) < 0)
			return overflow();
		setRt(sum);
	}

	void DADDIU() { setRt(static_cast<s64>(rs().UD[0] + static_cast<u64>(immS()))); }
	void SLTI() { setRt(rs().SD[0] < immS() ? 1 : 0); }
	void SLTIU() { setRt(rs().UD[0] < static_cast<u64>(immS()) ? 1 : 0); }
	void ANDI() { setRt(static_cast<s64>(rs().UD[0] & immZ())); }
	void ORI() { setRt(static_cast<s64>(rs().UD[0] | immZ())); }
	void XORI() { setRt(static_cast<s64>(rs().UD[0] ^ immZ())); }
	void LUI() { setRt(sext32(static_cast<u32>(eeRegs.code << 16))); }

	// -------------------------------------------------------------------------------------
	// Register arithmetic and logic

	void ADD()
	{
		const s64 sum = sext32(rs().UL[0]) + sext32(rt().UL[0]);
		if (!fits32(sum))
			return overflow();
		setRd(static_cast<s32>(sum));
	}

	void ADDU() { setRd(sext32(rs().UL[0] + rt().UL[0])); }

	// Overflow of the true difference, so that subtracting the most negative value
	// overflows for a non-negative minuend only, as MIPS defines it. Deliberately not the
	// sum of rs and the negated rt: that negation wraps, and would flag negative minuends.
	void SUB()
	{
		const s64 diff = sext32(rs().UL[0]) - sext32(rt().UL[0]);
		if (!fits32(diff))
			return overflow();
		setRd(static_cast<s32>(diff));
	}

	void SUBU() { setRd(sext32(rs().UL[0] - rt().UL[0])); }

	void DADD()
	{
		const s64 a = rs().SD[0];
		const s64 b = rt().SD[0];
		const s64 sum = static_cast<s64>(static_cast<u64>(a) + static_cast<u64>(b));
		if (((a ^ sum) & (b ^ sum)) < 0)
			return overflow();
		setRd(sum);
	}

	void DADDU() { setRd(static_cast<s64>(rs().UD[0] + rt().UD[0])); }

	// As SUB: the true difference's overflow (operands of different signs, result of the
	// subtrahend's sign), not that of rs plus a wrapped negation of rt.
	void DSUB()
	{
		const s64 a = rs().SD[0];
		const s64 b = rt().SD[0];
		const s64 diff = static_cast<s64>(static_cast<u64>(a) - static_cast<u64>(b));
		if (((a ^ b) & (a ^ diff)) < 0)
			return overflow();
		setRd(diff);
	}

	void DSUBU() { setRd(static_cast<s64>(rs().UD[0] - rt().UD[0])); }
	void AND() { setRd(static_cast<s64>(rs().UD[0] & rt().UD[0])); }
	void OR() { setRd(static_cast<s64>(rs().UD[0] | rt().UD[0])); }
	void XOR() { setRd(static_cast<s64>(rs().UD[0] ^ rt().UD[0])); }
	void NOR() { setRd(static_cast<s64>(~(rs().UD[0] | rt().UD[0]))); }
	void SLT() { setRd(rs().SD[0] < rt().SD[0] ? 1 : 0); }
	void SLTU() { setRd(rs().UD[0] < rt().UD[0] ? 1 : 0); }

	void MOVZ()
	{
		if (rt().UD[0] == 0)
			setRd(rs().SD[0]);
	}

	void MOVN()
	{
		if (rt().UD[0] != 0)
			setRd(rs().SD[0]);
	}

	// -------------------------------------------------------------------------------------
	// Shifts

	void SLL() { setRd(sext32(rt().UL[0] << saField())); }
	void SRL() { setRd(sext32(rt().UL[0] >> saField())); }
	void SRA() { setRd(rt().SL[0] >> saField()); }
	void SLLV() { setRd(sext32(rt().UL[0] << (rs().UL[0] & 31))); }
	void SRLV() { setRd(sext32(rt().UL[0] >> (rs().UL[0] & 31))); }
	void SRAV() { setRd(rt().SL[0] >> (rs().UL[0] & 31)); }
	void DSLL() { setRd(static_cast<s64>(rt().UD[0] << saField())); }
	void DSRL() { setRd(static_cast<s64>(rt().UD[0] >> saField())); }
	void DSRA() { setRd(rt().SD[0] >> saField()); }
	void DSLL32() { setRd(static_cast<s64>(rt().UD[0] << (saField() + 32))); }
	void DSRL32() { setRd(static_cast<s64>(rt().UD[0] >> (saField() + 32))); }
	void DSRA32() { setRd(rt().SD[0] >> (saField() + 32)); }
	void DSLLV() { setRd(static_cast<s64>(rt().UD[0] << (rs().UL[0] & 63))); }
	void DSRLV() { setRd(static_cast<s64>(rt().UD[0] >> (rs().UL[0] & 63))); }
	void DSRAV() { setRd(rt().SD[0] >> (rs().UL[0] & 63)); }

	// -------------------------------------------------------------------------------------
	// Multiply and divide. The R5900's MULT/MULTU also write LO to rd.

	void MULT()
	{
		intMultiply(0, 0, true);
		setRd(eeRegs.lo.SD[0]);
	}

	void MULTU()
	{
		intMultiply(0, 0, false);
		setRd(eeRegs.lo.SD[0]);
	}

	void DIV() { intDivide(0, 0, true); }
	void DIVU() { intDivide(0, 0, false); }

	void MFHI() { setRd(eeRegs.hi.SD[0]); }
	void MTHI() { eeRegs.hi.SD[0] = rs().SD[0]; }
	void MFLO() { setRd(eeRegs.lo.SD[0]); }
	void MTLO() { eeRegs.lo.SD[0] = rs().SD[0]; }

	// -------------------------------------------------------------------------------------
	// Shift-amount register (a byte count)

	void MFSA() { setRd(eeRegs.sa); }
	void MTSA() { eeRegs.sa = rs().UL[0] & 15; }
	void MTSAB() { eeRegs.sa = (rs().UL[0] ^ static_cast<u32>(immZ())) & 15; }
	void MTSAH() { eeRegs.sa = ((rs().UL[0] ^ static_cast<u32>(immZ())) & 7) * 2; }

	// -------------------------------------------------------------------------------------
	// SYSCALL, BREAK and traps

	void SYSCALL()
	{
		const u32 v1 = eeRegs.gpr[3].UL[0];
		const u8 call = static_cast<s32>(v1) < 0 ? static_cast<u8>(0u - v1) : static_cast<u8>(v1);
		if (call == 0x7c)
			deci2SyscallService(eeRegs.gpr[4].UL[0], eeRegs.gpr[5].UL[0]);
		raiseAt(CAUSE_SYSCALL);
	}

	void BREAK() { raiseAt(CAUSE_BREAK); }

	void TGE() { trapIf(rs().SD[0] >= rt().SD[0]); }
	void TGEU() { trapIf(rs().UD[0] >= rt().UD[0]); }
	void TLT() { trapIf(rs().SD[0] < rt().SD[0]); }
	void TLTU() { trapIf(rs().UD[0] < rt().UD[0]); }
	void TEQ() { trapIf(rs().UD[0] == rt().UD[0]); }
	void TNE() { trapIf(rs().UD[0] != rt().UD[0]); }
	void TGEI() { trapIf(rs().SD[0] >= immS()); }
	void TGEIU() { trapIf(rs().UD[0] >= static_cast<u64>(immS())); }
	void TLTI() { trapIf(rs().SD[0] < immS()); }
	void TLTIU() { trapIf(rs().UD[0] < static_cast<u64>(immS())); }
	void TEQI() { trapIf(rs().SD[0] == immS()); }
	void TNEI() { trapIf(rs().SD[0] != immS()); }

	// -------------------------------------------------------------------------------------
	// Hints and the coprocessor-2 dispatch

	void SYNC() {}
	void CACHE() {}
	void PREF() {}

	void COP2() { cop2OpTable[rsField()](); }
}
