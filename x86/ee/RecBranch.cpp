// Translators of the R5900 branches and jumps. Each ends the block: it translates its delay
// slot itself and leaves through recBranchToImm (known target) or a dispatch (register
// target). An undecided branch becomes two complete exits, one per outcome, each with its
// own copy of the delay slot, both starting from the same saved translation state.
#include "RecBranch.h"
#include "EeRecCompiler.h"
#include "RecTemplates.h"
#include "RecTranslators.h"

#include "x86/RecAllocator.h"

#include "emitter/Emitter.h"

namespace
{
	constexpr int XmmDrop = 2;
	constexpr int MmxFree = 0, MmxDiscard = 2;

	const uptr PcField = reinterpret_cast<uptr>(&eeRegs.pc);

	// eeRecCompilePc is the delay slot's address while a branch is translated.
	u32 branchPc() { return eeRecCompilePc - 4; }
	u32 relativeTarget() { return eeRecCompilePc + (eeSimm() << 2); }
	u32 fallThrough() { return eeRecCompilePc + 4; }

	// A return address as the 64-bit core links it: sign-extended from 32 bits.
	u64 linkValue() { return static_cast<u64>(static_cast<s64>(static_cast<s32>(branchPc() + 8))); }

	// Outcome known at translation time.
	void recBranchDecided(bool taken, bool likely)
	{
		const u32 target = relativeTarget();
		if (!taken && likely)
		{
			// The nullified slot is skipped.
			const u32 next = fallThrough();
			eeRecCompilePc += 4;
			recBranchToImm(next);
			return;
		}
		const u32 next = fallThrough();
		recTranslateNextOp(true);
		recBranchToImm(taken ? target : next);
	}

	void patchAll(u32* const* sites, int count)
	{
		for (int n = 0; n < count; n++)
			xPatchJump32(sites[n]);
	}

	// Jumps at sites lead to the taken path; the code falls into the not-taken one, which
	// skips the slot (BNEL's equal case).
	void recBranchLikelyFallingNotTaken(u32* const* takenSites, int count)
	{
		const u32 target = relativeTarget();
		const u32 next = fallThrough();
		recBranchStateSave();
		recBranchToImm(next);
		patchAll(takenSites, count);
		recBranchStateRestore();
		recTranslateNextOp(true);
		recBranchToImm(target);
	}

	void recBranchLikelyPaths(u32* const* notTakenSites, int count)
	{
		const u32 target = relativeTarget();
		recBranchStateSave();
		recTranslateNextOp(true);
		recBranchToImm(target);
		patchAll(notTakenSites, count);
		recBranchStateRestore();
		// The slot was consumed by the taken path; compile pc is past it.
		recBranchToImm(eeRecCompilePc);
	}

	void recBranchPaths(u32* const* notTakenSites, int count, bool likely)
	{
		if (likely)
			recBranchLikelyPaths(notTakenSites, count);
		else
			recBranchTwoPaths(notTakenSites, count);
	}

	// ------------------------------------------------------------------------------------
	// BEQ, BNE, BEQL, BNEL: the 64-bit equality as two 32-bit compares.

	enum EqualityKind
	{
		Beq,
		Bne,
		Beql,
		Bnel
	};
	EqualityKind equalityKind;

	// Compares one half (0 low, 1 high) of rs and rt; the template has brought eeRegs up to
	// date for the operands that are not known.
	void compareHalf(int half)
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeIsConst(rs))
			eeCmpGprWordImm(rt, half, eeConstValues[rs].UL[half]);
		else if (eeIsConst(rt))
			eeCmpGprWordImm(rs, half, eeConstValues[rt].UL[half]);
		else
		{
			eeLoadGprWord(eax.Id, rs, half);
			eeAluGprWord(xForm_CMP.Group, eax.Id, rt, half);
		}
	}

	void equalityCode(u32)
	{
		eeFlushIdleGprs();
		// Sign-extended words are equal when their lower words are.
		const bool lowOnly = eeGprIsSignExtended(eeRs()) && eeGprIsSignExtended(eeRt());
		if (equalityKind == Bne)
		{
			compareHalf(0);
			if (lowOnly)
			{
				u32* equal = xJE_rel32(0);
				recBranchTwoPaths(&equal, 1);
				return;
			}
			u8* differLow = xJNE_rel8(0);
			compareHalf(1);
			u32* equal = xJE_rel32(0);
			xPatchJump8(differLow);
			recBranchTwoPaths(&equal, 1);
			return;
		}
		compareHalf(0);
		u32* sites[2];
		sites[0] = xJNE_rel32(0);
		int count = 1;
		if (!lowOnly)
		{
			compareHalf(1);
			sites[count++] = xJNE_rel32(0);
		}
		if (equalityKind == Bnel)
			recBranchLikelyFallingNotTaken(sites, count);
		else
			recBranchPaths(sites, count, equalityKind == Beql);
	}

	void equalityKnown()
	{
		const bool equal = eeConst64(eeRs()) == eeConst64(eeRt());
		const bool branchesOnEqual = equalityKind == Beq || equalityKind == Beql;
		recBranchDecided(equal == branchesOnEqual, equalityKind == Beql || equalityKind == Bnel);
	}

	void recEquality(EqualityKind kind)
	{
		equalityKind = kind;
		// BEQ r, r always branches and BNE r, r never does; no compare is emitted.
		if (eeRs() == eeRt() && (kind == Beq || kind == Bne))
		{
			recBranchDecided(kind == Beq, false);
			return;
		}
		eeTemplateRdRsRt(equalityKnown, equalityCode, equalityCode, equalityCode, EeUse_ReadS | EeUse_ReadT);
	}

	// ------------------------------------------------------------------------------------
	// BLTZ, BGEZ and their likely and linking forms: the sign of the 64-bit rs.

	void recSignBranch(bool branchOnNegative, bool likely, bool link)
	{
		const int rs = eeRs();
		const bool known = eeIsConst(rs);
		const bool negative = known && static_cast<s32>(eeConstHi(rs)) < 0;
		if (link)
		{
			// rs = 31 is compared with its old value, as the interpreter reads it first.
			eeConstKnown &= ~(1u << 31);
			eeFlushIdleGprs();
			xmmSlotDeleteGpr(31, XmmDrop);
			mmxSlotDelete(31, rs == 31 ? MmxFree : MmxDiscard);
		}
		else if (!known)
			eeFlushIdleGprs();

		bool xmmForm = false;
		if (!known)
		{
			const int xmm = xmmSlotFind(rs, XmmType_Gpr, SlotMode_Read);
			xmmForm = xmm >= 0;
			if (xmmForm)
			{
				xMOVMSKPS_r32_xmm(eax.Id, xmm);
				xTEST_r8_imm8(eax.Id, 2);
			}
			else
			{
				eeSourceToMemory(rs);
				xCMP_m32_imm32(eeGprHi(rs), 0);
			}
		}
		if (link)
		{
			// Moves keep the flags of the compare above.
			const u64 value = linkValue();
			xMOV_m32_imm32(eeGprLo(31), static_cast<u32>(value));
			xMOV_m32_imm32(eeGprHi(31), static_cast<u32>(value >> 32));
		}
		if (known)
		{
			recBranchDecided(negative == branchOnNegative, likely);
			return;
		}
		u32* notTaken;
		if (xmmForm)
			notTaken = branchOnNegative ? xJE_rel32(0) : xJNE_rel32(0);
		else
			notTaken = branchOnNegative ? xJGE_rel32(0) : xJL_rel32(0);
		recBranchPaths(&notTaken, 1, likely);
	}

	// ------------------------------------------------------------------------------------
	// BLEZ, BGTZ and their likely forms: the 64-bit rs against 0.

	void recZeroBranch(bool branchOnLessEqual, bool likely)
	{
		const int rs = eeRs();
		if (eeIsConst(rs))
		{
			const s64 value = static_cast<s64>(eeConst64(rs));
			recBranchDecided((value <= 0) == branchOnLessEqual, likely);
			return;
		}
		eeFlushIdleGprs();
		eeSourceToMemory(rs);
		xCMP_m32_imm32(eeGprHi(rs), 0);
		u32* notTaken[2];
		if (!likely)
		{
			// High word decides unless it is 0; a rel8 jump lands on the taken path.
			u8* taken = branchOnLessEqual ? xJL_rel8(0) : xJG_rel8(0);
			notTaken[0] = branchOnLessEqual ? xJG_rel32(0) : xJL_rel32(0);
			xCMP_m32_imm32(eeGprLo(rs), 0);
			notTaken[1] = branchOnLessEqual ? xJNE_rel32(0) : xJE_rel32(0);
			xPatchJump8(taken);
			recBranchTwoPaths(notTaken, 2);
			return;
		}
		u32* taken = branchOnLessEqual ? xJL_rel32(0) : xJG_rel32(0);
		notTaken[0] = branchOnLessEqual ? xJG_rel32(0) : xJL_rel32(0);
		xCMP_m32_imm32(eeGprLo(rs), 0);
		notTaken[1] = branchOnLessEqual ? xJNE_rel32(0) : xJE_rel32(0);
		xPatchJump32(taken);
		recBranchLikelyPaths(notTaken, 2);
	}

	u32 jumpTarget() { return (eeRecCompilePc & 0xF0000000u) | ((eeRegs.code & 0x03FFFFFFu) << 2); }
}

void recBranchTwoPaths(u32* const* notTakenSites, int count)
{
	const u32 target = relativeTarget();
	recBranchStateSave();
	recTranslateNextOp(true);
	recBranchToImm(target);
	patchAll(notTakenSites, count);
	eeRecCompilePc -= 4;
	recBranchStateRestore();
	recTranslateNextOp(true);
	recBranchToImm(eeRecCompilePc);
}

void recBranchLikelyTail(u32* jumpSite)
{
	recBranchLikelyPaths(&jumpSite, 1);
}

void recBranchToRegister(int rs, int linkRd)
{
	eeRecBlockEndKind = 1;
	// The target is taken before the delay slot runs, so a slot that writes rs (or a link
	// into rs) does not change it.
	x86SlotAlloc(esi.Id, X86Type_PcWriteback, 0, SlotMode_Write);
	eeGprLoadToReg(rs, esi.Id);
	if (linkRd)
	{
		eeGprBecomeConstant(linkRd);
		eeConstSet(linkRd, linkValue());
		mmxSlotsClearNeeded();
		xmmSlotsClearNeeded();
	}
	recTranslateNextOp(true);
	X86SlotRecord& slot = x86Slots[esi.Id];
	if (slot.inUse && slot.type == X86Type_PcWriteback)
	{
		xMOV_m32_r32(PcField, esi.Id);
		slot.mode &= ~SlotMode_Write;
		slot.inUse = 0;
	}
	else
	{
		// The slot's translation needed ESI and left the target in recPcWriteback.
		xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&recPcWriteback));
		xMOV_m32_r32(PcField, eax.Id);
	}
	eeRecBlockEndKind = 1;
	recFlushBeforeCall(RecFlush_BlockEnd);
	eeRecEmitBlockExit(0xFFFFFFFFu);
}

namespace R5900Rec
{
	void BEQ() { recEquality(Beq); }
	void BNE() { recEquality(Bne); }
	void BEQL() { recEquality(Beql); }
	void BNEL() { recEquality(Bnel); }

	void BLTZ() { recSignBranch(true, false, false); }
	void BGEZ() { recSignBranch(false, false, false); }
	void BLTZL() { recSignBranch(true, true, false); }
	void BGEZL() { recSignBranch(false, true, false); }
	void BLTZAL() { recSignBranch(true, false, true); }
	void BGEZAL() { recSignBranch(false, false, true); }
	void BLTZALL() { recSignBranch(true, true, true); }
	void BGEZALL() { recSignBranch(false, true, true); }

	void BLEZ() { recZeroBranch(true, false); }
	void BGTZ() { recZeroBranch(false, false); }
	void BLEZL() { recZeroBranch(true, true); }
	void BGTZL() { recZeroBranch(false, true); }

	void J()
	{
		const u32 target = jumpTarget();
		recTranslateNextOp(true);
		recBranchToImm(target);
	}

	void JAL()
	{
		const u32 target = jumpTarget();
		// The link is a known constant, visible to the delay slot's translation.
		eeGprBecomeConstant(31);
		eeConstSet(31, linkValue());
		recTranslateNextOp(true);
		recBranchToImm(target);
	}

	void JR() { recBranchToRegister(eeRs()); }
	void JALR() { recBranchToRegister(eeRs(), eeRd()); }
}
