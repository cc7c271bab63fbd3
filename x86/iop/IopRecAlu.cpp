// IOP recompiler translators of the ALU, shift, HI/LO and multiply/divide families, with the
// templates that pick the constant or the emitting form. GPRs live in iopRegs; a known
// constant is folded at translation time and stored only when something needs it in memory.
#include "IopRecTranslators.h"

#include "emitter/Emitter.h"
#include "iop/IopInterp.h"

#include <climits>

namespace
{
	// A source operand: a known constant or the register in memory.
	struct Operand
	{
		bool known;
		u32 value;
		u32 reg;
	};

	Operand operand(u32 reg)
	{
		return {iopConstIsKnown(reg), iopConstValues[reg], reg};
	}

	// The templates pick the form: with every source known, the result becomes a known
	// constant computed now (fold) and nothing is emitted; else the emitting form runs and the
	// destination is no longer a constant. None acts on destination 0.

	// rd = rs op rt.
	template <typename Fold, typename Emit>
	void iopRecTemplateRsRt(Fold fold, Emit emit)
	{
		const u32 rd = iopRd();
		if (rd == 0)
			return;
		const Operand a = operand(iopRs()), b = operand(iopRt());
		if (a.known && b.known)
		{
			iopConstSet(rd, fold(a.value, b.value));
			return;
		}
		emit(rd, a, b);
		iopConstForget(rd);
	}

	// rt = rs op imm.
	template <typename Fold, typename Emit>
	void iopRecTemplateRsImm(Fold fold, Emit emit)
	{
		const u32 rt = iopRt();
		if (rt == 0)
			return;
		const Operand a = operand(iopRs());
		if (a.known)
		{
			iopConstSet(rt, fold(a.value));
			return;
		}
		emit(rt, a);
		iopConstForget(rt);
	}

	// rd = rt shifted.
	template <typename Fold, typename Emit>
	void iopRecTemplateShift(Fold fold, Emit emit)
	{
		const u32 rd = iopRd();
		if (rd == 0)
			return;
		const Operand b = operand(iopRt());
		if (b.known)
		{
			iopConstSet(rd, fold(b.value));
			return;
		}
		emit(rd, b);
		iopConstForget(rd);
	}

	// rs and rt into HI and LO: never constants; both known, the results are stored now.
	template <typename Fold, typename Emit>
	void iopRecTemplateMultDiv(Fold fold, Emit emit)
	{
		const Operand a = operand(iopRs()), b = operand(iopRt());
		if (a.known && b.known)
			fold(a.value, b.value);
		else
			emit(a, b);
		iopHostForgetAll();
	}

	enum AluOp
	{
		Alu_Add,
		Alu_Sub,
		Alu_And,
		Alu_Or,
		Alu_Xor,
	};

	// The host register holding the operand's copy, or -1.
	int heldReg(const Operand& o)
	{
		return o.known ? -1 : iopHostFind(o.reg);
	}

	// A register for a result that keeps the sources' copies.
	int resultReg(const Operand& a, const Operand& b)
	{
		return iopHostPick(heldReg(a), heldReg(b));
	}

	void loadReg(int reg, const Operand& o)
	{
		if (o.known)
		{
			xMOV_r32_imm32(reg, o.value);
			iopHostForget(reg);
		}
		else
			iopEmitLoadGpr(reg, o.reg);
	}

	// reg = reg op o; reg no longer holds a GPR.
	void aluReg(AluOp op, int reg, const Operand& o)
	{
		const int held = o.known ? -1 : iopHostFind(o.reg);
		iopHostForget(reg);
		if (held >= 0)
		{
			switch (op)
			{
				case Alu_Add: xADD_r32_r32(reg, held); break;
				case Alu_Sub: xSUB_r32_r32(reg, held); break;
				case Alu_And: xAND_r32_r32(reg, held); break;
				case Alu_Or: xOR_r32_r32(reg, held); break;
				case Alu_Xor: xXOR_r32_r32(reg, held); break;
			}
			return;
		}
		if (o.known)
		{
			switch (op)
			{
				case Alu_Add: xADD_r32_imm32(reg, o.value); break;
				case Alu_Sub: xSUB_r32_imm32(reg, o.value); break;
				case Alu_And: xAND_r32_imm32(reg, o.value); break;
				case Alu_Or: xOR_r32_imm32(reg, o.value); break;
				case Alu_Xor: xXOR_r32_imm32(reg, o.value); break;
			}
			return;
		}
		const uptr m = iopGprAddr(o.reg);
		switch (op)
		{
			case Alu_Add: xADD_r32_m32(reg, m); break;
			case Alu_Sub: xSUB_r32_m32(reg, m); break;
			case Alu_And: xAND_r32_m32(reg, m); break;
			case Alu_Or: xOR_r32_m32(reg, m); break;
			case Alu_Xor: xXOR_r32_m32(reg, m); break;
		}
	}

	u32 fold(AluOp op, u32 a, u32 b)
	{
		switch (op)
		{
			case Alu_Add: return a + b;
			case Alu_Sub: return a - b;
			case Alu_And: return a & b;
			case Alu_Or: return a | b;
			case Alu_Xor: return a ^ b;
		}
		return 0;
	}

	// rd = a op b (NOR: inverted), both operands in any form but not both known.
	void emitAlu(AluOp op, bool invert, u32 rd, const Operand& a, const Operand& b)
	{
		const int reg = resultReg(a, b);
		loadReg(reg, a);
		aluReg(op, reg, b);
		if (invert)
			xNOT_r32(reg);
		iopEmitStoreGpr(rd, reg);
	}

	void aluRsRt(AluOp op, bool invert)
	{
		iopRecTemplateRsRt(
			[=](u32 x, u32 y) { return invert ? ~fold(op, x, y) : fold(op, x, y); },
			[=](u32 rd, const Operand& a, const Operand& b) { emitAlu(op, invert, rd, a, b); });
	}

	void aluRsImm(AluOp op, u32 imm)
	{
		iopRecTemplateRsImm([=](u32 x) { return fold(op, x, imm); },
			[=](u32 rt, const Operand& a) { emitAlu(op, false, rt, a, Operand{true, imm, 0}); });
	}

	// rd = (a < b), signed or unsigned.
	// The result register is cleared before the compare, since XOR changes the flags.
	void emitSetLess(u32 dest, const Operand& a, const Operand& b, bool isSigned)
	{
		const int result = resultReg(a, b);
		xXOR_r32_r32(result, result);
		iopHostForget(result);
		int left = heldReg(a);
		if (left < 0)
		{
			left = iopHostPick(result, heldReg(b));
			loadReg(left, a);
		}
		const int right = heldReg(b);
		if (b.known)
			xCMP_r32_imm32(left, b.value);
		else if (right >= 0)
			xCMP_r32_r32(left, right);
		else
			xCMP_r32_m32(left, iopGprAddr(b.reg));
		if (isSigned)
			xSETL_r8(result);
		else
			xSETB_r8(result);
		iopEmitStoreGpr(dest, result);
	}

	u32 lessThan(u32 a, u32 b, bool isSigned)
	{
		return isSigned ? static_cast<s32>(a) < static_cast<s32>(b) : a < b;
	}

	void setLessRsRt(bool isSigned)
	{
		iopRecTemplateRsRt([=](u32 x, u32 y) { return lessThan(x, y, isSigned); },
			[=](u32 rd, const Operand& a, const Operand& b) { emitSetLess(rd, a, b, isSigned); });
	}

	void setLessImm(bool isSigned)
	{
		const u32 imm = iopSimm();
		iopRecTemplateRsImm([=](u32 x) { return lessThan(x, imm, isSigned); },
			[=](u32 rt, const Operand& a) { emitSetLess(rt, a, Operand{true, imm, 0}, isSigned); });
	}

	enum ShiftOp
	{
		Shift_Left,
		Shift_Right,
		Shift_Arith,
	};

	u32 foldShift(ShiftOp op, u32 value, u32 count)
	{
		count &= 31;
		switch (op)
		{
			case Shift_Left: return value << count;
			case Shift_Right: return value >> count;
			case Shift_Arith: return static_cast<u32>(static_cast<s32>(value) >> count);
		}
		return 0;
	}

	void shiftRegImm(ShiftOp op, int reg, u32 count)
	{
		switch (op)
		{
			case Shift_Left: xSHL_r32_imm8(reg, count); break;
			case Shift_Right: xSHR_r32_imm8(reg, count); break;
			case Shift_Arith: xSAR_r32_imm8(reg, count); break;
		}
	}

	void shiftEaxCl(ShiftOp op)
	{
		switch (op)
		{
			case Shift_Left: xSHL_r32_cl(eax.Id); break;
			case Shift_Right: xSHR_r32_cl(eax.Id); break;
			case Shift_Arith: xSAR_r32_cl(eax.Id); break;
		}
	}

	// rd = rt shifted by sa.
	void shiftImm(ShiftOp op)
	{
		const u32 sa = iopSa();
		iopRecTemplateShift([=](u32 x) { return foldShift(op, x, sa); },
			[=](u32 rd, const Operand& b) {
				const int reg = iopHostPick(heldReg(b));
				loadReg(reg, b);
				shiftRegImm(op, reg, sa);
				iopHostForget(reg);
				iopEmitStoreGpr(rd, reg);
			});
	}

	// rd = rt shifted by rs & 31.
	void shiftVar(ShiftOp op)
	{
		iopRecTemplateRsRt([=](u32 count, u32 x) { return foldShift(op, x, count); },
			[=](u32 rd, const Operand& count, const Operand& b) {
				loadReg(eax.Id, b);
				if (count.known)
					shiftRegImm(op, eax.Id, count.value & 31);
				else
				{
					loadReg(ecx.Id, count);
					shiftEaxCl(op);
				}
				iopHostForget(eax.Id);
				iopEmitStoreGpr(rd, eax.Id);
			});
	}

	void storeHiLo(u32 lo, u32 hi)
	{
		xMOV_m32_imm32(iopLoAddr(), lo);
		xMOV_m32_imm32(iopHiAddr(), hi);
	}

	// Results from EAX (lo) and EDX (hi).
	void storeHiLoFromRegs()
	{
		xMOV_m32_r32(iopLoAddr(), eax.Id);
		xMOV_m32_r32(iopHiAddr(), edx.Id);
	}

	void multiply(bool isSigned)
	{
		iopRecExtraCycles = 7;
		iopRecTemplateMultDiv(
			[=](u32 x, u32 y) {
				const u64 product = isSigned ? static_cast<u64>(static_cast<s64>(static_cast<s32>(x)) * static_cast<s32>(y))
											 : static_cast<u64>(x) * y;
				storeHiLo(static_cast<u32>(product), static_cast<u32>(product >> 32));
			},
			[=](const Operand& a, const Operand& b) {
				// The one-operand multiply takes its factor from memory: a known one goes to EAX.
				const Operand& inEax = a.known ? a : b;
				const Operand& inMemory = a.known ? b : a;
				loadReg(eax.Id, inEax);
				if (isSigned)
					xIMUL_m32(iopGprAddr(inMemory.reg));
				else
					xMUL_m32(iopGprAddr(inMemory.reg));
				storeHiLoFromRegs();
			});
	}

	// EAX = dividend, ECX = divisor (not zero): the quotient in EAX, the remainder in EDX. A
	// divisor of -1 negates instead of dividing, since IDIV faults on 0x80000000 / -1; the
	// result (0x80000000, remainder 0) is the interpreter's.
	void emitDivide(bool isSigned)
	{
		if (!isSigned)
		{
			xXOR_r32_r32(edx.Id, edx.Id);
			xDIV_r32(ecx.Id);
			return;
		}
		xCMP_r32_imm32(ecx.Id, 0xffffffff);
		u8* divide = xJNE_rel8(0);
		xNEG_r32(eax.Id);
		xXOR_r32_r32(edx.Id, edx.Id);
		u8* done = xJMP_rel8(0);
		xPatchJump8(divide);
		xCDQ();
		xIDIV_r32(ecx.Id);
		xPatchJump8(done);
	}

	void divide(bool isSigned)
	{
		iopRecExtraCycles = 40;
		// A known zero divisor: nothing, HI and LO keep their values.
		if (iopConstIsKnown(iopRt()) && iopConstValues[iopRt()] == 0)
			return;
		iopRecTemplateMultDiv(
			[=](u32 x, u32 y) {
				if (!isSigned)
					storeHiLo(x / y, x % y);
				else if (y == 0xffffffff)
					storeHiLo(0u - x, 0);
				else
					storeHiLo(static_cast<u32>(static_cast<s32>(x) / static_cast<s32>(y)),
						static_cast<u32>(static_cast<s32>(x) % static_cast<s32>(y)));
			},
			[=](const Operand& a, const Operand& b) {
				if (a.known && a.value == 0)
				{
					// Zero divided by anything: HI and LO become 0, even for a zero divisor.
					xXOR_r32_r32(eax.Id, eax.Id);
					iopHostForget(eax.Id);
					xMOV_m32_r32(iopHiAddr(), eax.Id);
					xMOV_m32_r32(iopLoAddr(), eax.Id);
					return;
				}
				u8* zero = nullptr;
				loadReg(ecx.Id, b);
				if (!b.known)
				{
					xCMP_r32_imm32(ecx.Id, 0);
					zero = xJE_rel8(0);
				}
				loadReg(eax.Id, a);
				emitDivide(isSigned);
				storeHiLoFromRegs();
				if (zero)
					xPatchJump8(zero);
			});
	}

	void moveFromHiLo(uptr source)
	{
		const u32 rd = iopRd();
		if (rd == 0)
			return;
		xMOV_r32_m32(eax.Id, source);
		iopHostForget(eax.Id);
		iopEmitStoreGpr(rd, eax.Id);
		iopConstForget(rd);
	}

	void moveToHiLo(uptr target)
	{
		const Operand a = operand(iopRs());
		if (a.known)
			xMOV_m32_imm32(target, a.value);
		else
		{
			iopEmitLoadGpr(eax.Id, a.reg);
			xMOV_m32_r32(target, eax.Id);
		}
	}
}

namespace IopRec
{
	void ADDIU()
	{
		// The delay-slot word of an IOP module's import stub.
		if ((iopRegs.code & 0xffff0000) == 0x24000000)
		{
			iopRecImportStubHook();
			return;
		}
		aluRsImm(Alu_Add, iopSimm());
	}

	void ADDI() { aluRsImm(Alu_Add, iopSimm()); }
	void SLTI() { setLessImm(true); }
	void SLTIU() { setLessImm(false); }
	void ANDI() { aluRsImm(Alu_And, iopImm()); }
	void ORI() { aluRsImm(Alu_Or, iopImm()); }
	void XORI() { aluRsImm(Alu_Xor, iopImm()); }

	void LUI()
	{
		if (iopRt())
			iopConstSet(iopRt(), iopImm() << 16);
	}

	void ADDU() { aluRsRt(Alu_Add, false); }
	void SUBU() { aluRsRt(Alu_Sub, false); }
	void AND() { aluRsRt(Alu_And, false); }
	void OR() { aluRsRt(Alu_Or, false); }
	void XOR() { aluRsRt(Alu_Xor, false); }
	void NOR() { aluRsRt(Alu_Or, true); }
	void SLT() { setLessRsRt(true); }
	void SLTU() { setLessRsRt(false); }

	void SLL() { shiftImm(Shift_Left); }
	void SRL() { shiftImm(Shift_Right); }
	void SRA() { shiftImm(Shift_Arith); }
	void SLLV() { shiftVar(Shift_Left); }
	void SRLV() { shiftVar(Shift_Right); }
	void SRAV() { shiftVar(Shift_Arith); }

	void MFHI() { moveFromHiLo(iopHiAddr()); }
	void MFLO() { moveFromHiLo(iopLoAddr()); }
	void MTHI() { moveToHiLo(iopHiAddr()); }
	void MTLO() { moveToHiLo(iopLoAddr()); }

	void MULT() { multiply(true); }
	void MULTU() { multiply(false); }
	void DIV() { divide(true); }
	void DIVU() { divide(false); }
}
