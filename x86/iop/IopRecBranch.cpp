// IOP recompiler translators of jumps and branches (each translates its own delay slot and
// emits the block's exits), COP0 moves, RFE, SYSCALL and BREAK.
#include "IopRecTranslators.h"

#include "emitter/Emitter.h"
#include "ee/EventTest.h"
#include "iop/IopInterp.h"

namespace
{
	void REC_CALL raiseException(u32 code, u32 inDelaySlot) noexcept
	{
		recGuardCallOut([=] { psxRaiseException(code, inDelaySlot != 0); });
	}

	void REC_CALL testIntc() noexcept
	{
		recGuardCallOut([] { iopTestIntc(); });
	}

	// As under the interpreter, the word after a branch not taken runs as an ordinary
	// instruction: an exception there names itself, without Cause.BD.
	void delaySlot(bool taken = true)
	{
		iopRecInDelaySlot = taken;
		iopRecTranslateNext();
		iopRecInDelaySlot = false;
	}

	enum Condition
	{
		Cond_Eq,
		Cond_Ne,
		Cond_Lez,
		Cond_Gtz,
		Cond_Ltz,
		Cond_Gez,
	};

	bool decide(Condition cond, u32 a, u32 b)
	{
		const s32 v = static_cast<s32>(a);
		switch (cond)
		{
			case Cond_Eq: return a == b;
			case Cond_Ne: return a != b;
			case Cond_Lez: return v <= 0;
			case Cond_Gtz: return v > 0;
			case Cond_Ltz: return v < 0;
			case Cond_Gez: return v >= 0;
		}
		return false;
	}

	// Emits the comparison and a jump with a 32-bit placeholder: for BEQ to the path not taken,
	// for every other branch to the path taken.
	// A register compared with a constant: through its copy when there is one.
	void compareImm(u32 reg, u32 value)
	{
		const int held = iopHostFind(reg);
		if (held >= 0)
			xCMP_r32_imm32(held, value);
		else
			xCMP_m32_imm32(iopGprAddr(reg), value);
	}

	u32* emitCompare(Condition cond, u32 rs, u32 rt)
	{
		if (cond == Cond_Eq || cond == Cond_Ne)
		{
			if (iopConstIsKnown(rs))
				compareImm(rt, iopConstValues[rs]);
			else if (iopConstIsKnown(rt))
				compareImm(rs, iopConstValues[rt]);
			else
			{
				const int right = iopHostFind(rt);
				int left = iopHostFind(rs);
				if (left < 0)
				{
					left = iopHostPick(right);
					iopEmitLoadGpr(left, rs);
				}
				if (right >= 0)
					xCMP_r32_r32(left, right);
				else
					xCMP_r32_m32(left, iopGprAddr(rt));
			}
			return xJNE_rel32(0);
		}
		compareImm(rs, 0);
		switch (cond)
		{
			case Cond_Lez: return xJLE_rel32(0);
			case Cond_Gtz: return xJG_rel32(0);
			case Cond_Ltz: return xJL_rel32(0);
			default: return xJGE_rel32(0);
		}
	}

	// As under the interpreter, the link is written only when the branch is taken, before the
	// delay slot runs.
	void branch(Condition cond, bool link)
	{
		const u32 rs = iopRs(), rt = iopRt();
		const u32 target = iopRecCompilePc + (iopSimm() << 2);
		const u32 next = iopRecCompilePc + 4;
		if (link)
		{
			iopConstFlushOne(31);
			iopConstForget(31);
		}
		const bool twoRegisters = cond == Cond_Eq || cond == Cond_Ne;
		const bool decided = twoRegisters ? (rs == rt || (iopConstIsKnown(rs) && iopConstIsKnown(rt))) : iopConstIsKnown(rs);
		if (decided)
		{
			// BLEZ $0 and the like also have rs = rt (both fields 0): only BEQ and BNE compare two.
			const bool taken = twoRegisters && rs == rt ? cond == Cond_Eq : decide(cond, iopConstValues[rs], iopConstValues[rt]);
			if (link && taken)
				iopConstSet(31, next);
			delaySlot(taken);
			iopRecSetBranchImm(taken ? target : next);
			return;
		}

		iopFlushIdleRegs();
		u32* jump = emitCompare(cond, rs, rt);
		iopRecBranchStateSave();
		const bool fallThroughTaken = cond == Cond_Eq;
		delaySlot(fallThroughTaken);
		iopRecSetBranchImm(fallThroughTaken ? target : next);

		xPatchJump32(jump);
		iopRecCompilePc -= 4;
		iopRecBranchStateRestore();
		if (link)
		{
			xMOV_m32_imm32(iopGprAddr(31), next);
			iopHostForgetGpr(31);
		}
		delaySlot(!fallThroughTaken);
		iopRecSetBranchImm(fallThroughTaken ? next : target);
	}

	void exception(u32 code)
	{
		const u32 address = iopRecCompilePc - 4;
		xMOV_m32_imm32(iopCodeAddr(), iopRegs.code);
		xMOV_m32_imm32(iopPcAddr(), address);
		iopConstFlushAll();
		iopHostForgetAll();
		xMOV_r32_imm32(ecx.Id, code);
		// In every delay slot EPC names the branch and Cause.BD is set, as under the interpreter.
		xMOV_r32_imm32(edx.Id, iopRecInDelaySlot ? 1 : 0);
		iopRecEmitCall(reinterpret_cast<const void*>(&raiseException));
		xCMP_m32_imm32(iopPcAddr(), address);
		u8* over = xJE_rel8(0);
		xADD_m32_imm32(reinterpret_cast<uptr>(&iopRegs.cycle), iopRecBlockCycles);
		xSUB_m32_imm32(reinterpret_cast<uptr>(&iopCycleBudget), 8 * iopRecBlockCycles);
		xForm_JMP.EmitTarget(iopRecDispatcher);
		xPatchJump8(over);
	}
}

namespace IopRec
{
	void J()
	{
		const u32 target = (iopRecCompilePc & 0xf0000000) | ((iopRegs.code & 0x03ffffff) << 2);
		delaySlot();
		iopRecSetBranchImm(target);
	}

	void JAL()
	{
		const u32 target = (iopRecCompilePc & 0xf0000000) | ((iopRegs.code & 0x03ffffff) << 2);
		iopConstSet(31, iopRecCompilePc + 4);
		delaySlot();
		iopRecSetBranchImm(target);
	}

	void JR() { iopRecSetBranchReg(static_cast<int>(iopRs())); }

	// The target is read before rd is written, so JALR rd, rd jumps to the old rd.
	void JALR()
	{
		const u32 rs = iopRs(), rd = iopRd();
		if (iopConstIsKnown(rs))
			xMOV_r32_imm32(esi.Id, iopConstValues[rs]);
		else
			xMOV_r32_m32(esi.Id, iopGprAddr(rs));
		if (rd)
			iopConstSet(rd, iopRecCompilePc + 4);
		delaySlot();
		xMOV_m32_r32(iopPcAddr(), esi.Id);
		iopRecSetBranchReg(-1);
	}

	void BEQ() { branch(Cond_Eq, false); }
	void BNE() { branch(Cond_Ne, false); }
	void BLEZ() { branch(Cond_Lez, false); }
	void BGTZ() { branch(Cond_Gtz, false); }
	void BLTZ() { branch(Cond_Ltz, false); }
	void BGEZ() { branch(Cond_Gez, false); }
	void BLTZAL() { branch(Cond_Ltz, true); }
	void BGEZAL() { branch(Cond_Gez, true); }

	void MFC0()
	{
		const u32 rt = iopRt();
		if (rt == 0)
			return;
		xMOV_r32_m32(eax.Id, iopCop0Addr(iopRd()));
		iopHostForget(eax.Id);
		iopEmitStoreGpr(rt, eax.Id);
		iopConstForget(rt);
	}

	// No interrupt test: a write of Status is noticed at the next event test.
	void MTC0()
	{
		const u32 rt = iopRt();
		if (iopConstIsKnown(rt))
			xMOV_m32_imm32(iopCop0Addr(iopRd()), iopConstValues[rt]);
		else
		{
			iopEmitLoadGpr(eax.Id, rt);
			xMOV_m32_r32(iopCop0Addr(iopRd()), eax.Id);
		}
	}

	// Pops the KU/IE stack, then lets a pending interrupt be noticed at once.
	void RFE()
	{
		const uptr status = iopCop0Addr(IopCop0Status);
		iopHostForget(eax.Id);
		iopHostForget(ecx.Id);
		xMOV_r32_m32(eax.Id, status);
		xMOV_r32_r32(ecx.Id, eax.Id);
		xAND_r32_imm32(eax.Id, 0xfffffff0);
		xAND_r32_imm32(ecx.Id, 0x3c);
		xSHR_r32_imm8(ecx.Id, 2);
		xOR_r32_r32(eax.Id, ecx.Id);
		xMOV_m32_r32(status, eax.Id);
		iopRecEmitCall(reinterpret_cast<const void*>(&testIntc));
	}

	void SYSCALL() { exception(IOP_EXC_SYSCALL); }
	void BREAK() { exception(IOP_EXC_BREAK); }
}
