// Translators of the multimedia instructions. Each maps its operands into XMM registers
// through eeMmiSetupOperands, emits SSE2 code (SSSE3 or SSE4.1 forms where the host has
// them, read from hostCpu when the instruction is translated) and leaves the results in
// dirty XMM slots for the allocator to write back. The divides, PMFHL.SLW and, without
// SSE4.1, the signed word multiplies call the interpreter.
#include "x86/ee/RecMmi.h"

#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/RecTemplates.h"

#include "x86/RecAllocator.h"

#include "emitter/HostCpu.h"
#include "ee/InterpMmi.h"
#include "Utilities/Console.h"

namespace
{
	constexpr int GuestHi = 32, GuestLo = 33;
	constexpr u32 UseSTD = EeUse_ReadS | EeUse_ReadT | EeUse_WriteD;
	constexpr u32 UseTD = EeUse_ReadT | EeUse_WriteD;

	// rt and rs side by side for QFSRV's funnel when they are not neighbours in eeRegs.
	alignas(16) u8 qfsrvPool[32];
	// The low byte of every halfword.
	alignas(16) const u16 halfwordLowBytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
	// PSHUFB's selection of bytes 0, 2 ... 14 into the low half, zeros above.
	alignas(16) const u8 evenBytesShuffle[16] = {0, 2, 4, 6, 8, 10, 12, 14, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

	bool hostHas(u32 bit) { return (hostCpu.FeatureBits & bit) != 0; }

	// A GPR is dead after this instruction: its register may take the result.
	bool gprReusable(int r)
	{
		const u8 usage = eeCurInstInfo->usage[r];
		return r == 0 || (usage & 0x08) || !(usage & (0x01 | 0x04));
	}

	// Gives the XMM register of a dead source to rd with the destination mode.
	int takeOverForRd(int slot, int rd, int mode)
	{
		xmmSlotFree(slot);
		mmxSlotDelete(rd, 2);
		XmmSlotRecord& record = xmmSlots[slot];
		record.inUse = 1;
		record.type = XmmType_Gpr;
		record.guestReg = static_cast<u8>(rd);
		record.mode = static_cast<u8>(mode);
		record.needed = 1;
		record.vu1 = 0;
		record.lruStamp = xmmSlotClock++;
		xXmmTypes[slot] = 0;
		return slot;
	}
}

u32 eeMmiSetupOperands(u32 use)
{
	const int rs = eeRs(), rt = eeRt(), rd = eeRd();
	if (use & EeUse_ReadT)
		eeConstFlushOne(rt);
	if (use & EeUse_ReadS)
		eeConstFlushOne(rs);
	if (use & EeUse_WriteD)
		eeConstKnown &= ~(1u << rd);

	const bool lo = (use & (EeUse_ReadLo | EeUse_WriteLo)) != 0;
	const bool hi = (use & (EeUse_ReadHi | EeUse_WriteHi)) != 0;
	if (lo)
		xmmSlotMarkNeededGpr(GuestLo);
	if (hi)
		xmmSlotMarkNeededGpr(GuestHi);
	if (use & EeUse_ReadS)
		xmmSlotMarkNeededGpr(rs);
	if (use & EeUse_ReadT)
		xmmSlotMarkNeededGpr(rt);
	if (use & EeUse_WriteD)
		xmmSlotMarkNeededGpr(rd);

	u32 info = EeInfo_InXmm;
	int s = -1, t = -1;
	if (use & EeUse_ReadS)
	{
		s = xmmSlotAllocGpr(rs, SlotMode_Read);
		info |= static_cast<u32>(s) << 8;
	}
	if (use & EeUse_ReadT)
	{
		t = xmmSlotAllocGpr(rt, SlotMode_Read);
		info |= static_cast<u32>(t) << 12;
	}

	if (use & EeUse_WriteD)
	{
		int mode = SlotMode_Write;
		if (use & EeUse_ReadD)
			mode |= SlotMode_Read | ((use & EeUse_ReadDLow) ? SlotMode_ReadHalf : 0);
		int d = xmmSlotFind(rd, XmmType_Gpr, mode);
		if (d < 0 && !(use & EeUse_ReadD))
		{
			if (t >= 0 && gprReusable(rt))
				d = takeOverForRd(t, rd, mode);
			else if (s >= 0 && gprReusable(rs))
				d = takeOverForRd(s, rd, mode);
		}
		if (d < 0)
			d = xmmSlotAllocGpr(rd, mode);
		info |= static_cast<u32>(d) << 16;
	}

	if (lo)
	{
		const int mode = ((use & EeUse_ReadLo) ? SlotMode_Read : 0) | ((use & EeUse_WriteLo) ? SlotMode_Write : 0);
		info |= (static_cast<u32>(xmmSlotAllocGpr(GuestLo, mode)) << 20) | EeInfo_HasLoAcc;
	}
	if (hi)
	{
		const int mode = ((use & EeUse_ReadHi) ? SlotMode_Read : 0) | ((use & EeUse_WriteHi) ? SlotMode_Write : 0);
		info |= (static_cast<u32>(xmmSlotAllocGpr(GuestHi, mode)) << 24) | EeInfo_HasHi;
	}
	return info;
}

namespace
{
	using XmmOp = void (*)(int to, int from);
	using XmmImmOp = void (*)(int to, u8 imm);

	// The registers of one instruction; -1 where the usage word did not ask for them.
	struct MmiRegs
	{
		int s = -1, t = -1, d = -1, lo = -1, hi = -1;
	};

	int mmiTemps[8];
	int mmiTempCount = 0;

	MmiRegs mmiSetup(u32 use)
	{
		const u32 info = eeMmiSetupOperands(use);
		MmiRegs r;
		if (use & EeUse_ReadS)
			r.s = static_cast<int>((info >> 8) & 15);
		if (use & EeUse_ReadT)
			r.t = static_cast<int>((info >> 12) & 15);
		if (use & EeUse_WriteD)
			r.d = static_cast<int>((info >> 16) & 15);
		if (info & EeInfo_HasLoAcc)
			r.lo = static_cast<int>((info >> 20) & 15);
		if (info & EeInfo_HasHi)
			r.hi = static_cast<int>((info >> 24) & 15);
		mmiTempCount = 0;
		return r;
	}

	int temp()
	{
		const int slot = xmmSlotAllocTemp(-1, 0);
		mmiTemps[mmiTempCount++] = slot;
		return slot;
	}

	// Frees the temporaries and ends the instruction for the XMM slots.
	void mmiEnd()
	{
		for (int i = 0; i < mmiTempCount; i++)
			xmmSlotFree(mmiTemps[i]);
		mmiTempCount = 0;
		xmmSlotsClearNeeded();
	}

	void allOnes(int reg) { xPCMPEQD_xmm_xmm(reg, reg); }

	// d = s op t for an operation whose operands may be swapped.
	void commutative(int d, int s, int t, XmmOp op)
	{
		if (d == s)
			op(d, t);
		else if (d == t)
			op(d, s);
		else
		{
			xMOVAPS_xmm_xmm(d, s);
			op(d, t);
		}
	}

	// d = first op second; a d that is only the second operand is saved first.
	void ordered(int d, int first, int second, XmmOp op)
	{
		if (d == second && d != first)
		{
			const int copy = temp();
			xMOVAPS_xmm_xmm(copy, second);
			xMOVAPS_xmm_xmm(d, first);
			op(d, copy);
			return;
		}
		xMOVAPS_xmm_xmm(d, first);
		op(d, second);
	}

	void commutativeEntry(XmmOp op)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		commutative(r.d, r.s, r.t, op);
		mmiEnd();
	}

	// An operation whose identity is zero, with rs or rt GPR 0: rd = the other operand, or 0
	// when both are; GPR 0 is not loaded. False when neither is 0.
	bool zeroIdentityEntry()
	{
		const int rs = eeRs(), rt = eeRt();
		if (rs != 0 && rt != 0)
			return false;
		if (rs == 0 && rt == 0)
		{
			const MmiRegs r = mmiSetup(EeUse_WriteD);
			xPXOR_xmm_xmm(r.d, r.d);
		}
		else
		{
			const MmiRegs r = mmiSetup((rs ? EeUse_ReadS : EeUse_ReadT) | EeUse_WriteD);
			xMOVAPS_xmm_xmm(r.d, rs ? r.s : r.t);
		}
		mmiEnd();
		return true;
	}

	void zeroIdentityCommutativeEntry(XmmOp op)
	{
		if (eeRd() == 0 || zeroIdentityEntry())
			return;
		commutativeEntry(op);
	}

	// rd = rs op rt.
	void orderedEntry(XmmOp op)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		ordered(r.d, r.s, r.t, op);
		mmiEnd();
	}

	// rd = rt op rs (the interleaves take rt's element first).
	void orderedTsEntry(XmmOp op)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		ordered(r.d, r.t, r.s, op);
		mmiEnd();
	}

	// PEXTL*, PEXTU*: with rs = 0, rt's elements interleaved with themselves and shifted, which
	// leaves them zero-extended.
	void interleaveEntry(XmmOp op, XmmImmOp shiftRight, u8 bits)
	{
		if (eeRd() == 0)
			return;
		if (eeRs() != 0)
		{
			orderedTsEntry(op);
			return;
		}
		const MmiRegs r = mmiSetup(UseTD);
		xMOVAPS_xmm_xmm(r.d, r.t);
		op(r.d, r.d);
		shiftRight(r.d, bits);
		mmiEnd();
	}

	// rd = rt with its lanes shuffled: by PSHUFD, or by PSHUFLW and PSHUFHW with one order.
	void shuffleEntry(bool halfwords, u8 order)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseTD);
		if (halfwords)
		{
			xPSHUFLW_xmm_xmm_imm8(r.d, r.t, order);
			xPSHUFHW_xmm_xmm_imm8(r.d, r.d, order);
		}
		else
			xPSHUFD_xmm_xmm_imm8(r.d, r.t, order);
		mmiEnd();
	}

	void shiftEntry(XmmImmOp op, u32 amount)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseTD);
		xMOVAPS_xmm_xmm(r.d, r.t);
		if (amount)
			op(r.d, static_cast<u8>(amount));
		mmiEnd();
	}

	// Words 0 and 1 of reg sign-extended into its two doublewords.
	void signExtendLowWords(int reg)
	{
		if (hostHas(HostCpu_SSE41))
		{
			xPMOVSXDQ_xmm_xmm(reg, reg);
			return;
		}
		const int sign = temp();
		xMOVAPS_xmm_xmm(sign, reg);
		xPSRAD_xmm_imm8(sign, 31);
		xPUNPCKLDQ_xmm_xmm(reg, sign);
	}

	// ---- saturating and absolute-value forms

	// PADDSW without SSE4.1, four deep from late (the operand written last) and seven from
	// early: the lanes where late passes the bound early leaves it (INT_MAX - early for early
	// not negative, INT_MIN - early below it) take the saturation value by early's sign, which
	// is late's there.
	void saturatingSumByBounds(const MmiRegs& r, int late, int early)
	{
		const int sign = temp(), work = temp(), high = temp(), low = temp();
		xMOVAPS_xmm_xmm(sign, early);
		xPSRAD_xmm_imm8(sign, 31);
		xMOVAPS_xmm_xmm(work, sign);
		xPANDN_xmm_xmm(work, early);
		allOnes(high);
		xPSRLD_xmm_imm8(high, 1);
		xPSUBD_xmm_xmm(high, work);
		xMOVAPS_xmm_xmm(work, sign);
		xPAND_xmm_xmm(work, early);
		allOnes(low);
		xPSLLD_xmm_imm8(low, 31);
		xPSUBD_xmm_xmm(low, work);
		// work: late above the upper bound, or (low) below the lower one.
		xMOVAPS_xmm_xmm(work, late);
		xPCMPGTD_xmm_xmm(work, high);
		xPCMPGTD_xmm_xmm(low, late);
		xPOR_xmm_xmm(work, low);
		allOnes(high);
		xPSRLD_xmm_imm8(high, 1);
		xPXOR_xmm_xmm(high, sign);
		xMOVAPS_xmm_xmm(low, late);
		xPADDD_xmm_xmm(low, early);
		xPAND_xmm_xmm(high, work);
		xPANDN_xmm_xmm(work, low);
		xPOR_xmm_xmm(work, high);
		xMOVAPS_xmm_xmm(r.d, work);
		mmiEnd();
	}

	// PADDSW and PSUBSW (below) by three blends on sign bits, three deep from either operand:
	// the saturation value by rs's sign; where an overflow is possible at all (operands of one
	// sign for a sum, of two for a difference) it replaces the result, which is then kept
	// where its sign is rs's. XMM0 holds each mask in turn.
	void saturatingWordByBlends(const MmiRegs& r, bool subtract)
	{
		const int mask = xmmSlotAllocTemp(0, 0);
		mmiTemps[mmiTempCount++] = mask;
		const int result = temp(), saturated = temp(), work = temp();
		xMOVAPS_xmm_xmm(result, r.s);
		if (subtract)
			xPSUBD_xmm_xmm(result, r.t);
		else
			xPADDD_xmm_xmm(result, r.t);
		allOnes(saturated);
		xPSRLD_xmm_imm8(saturated, 1);
		allOnes(work);
		xPSLLD_xmm_imm8(work, 31);
		xMOVAPS_xmm_xmm(mask, r.s);
		xForm_BLENDVPS.EmitXmmXmm(xRegXmm(saturated), xRegXmm(work));
		xMOVAPS_xmm_xmm(mask, r.s);
		xPXOR_xmm_xmm(mask, r.t);
		// The mask's sign: rs and rt differ in sign.
		if (subtract)
		{
			xMOVAPS_xmm_xmm(work, result);
			xForm_BLENDVPS.EmitXmmXmm(xRegXmm(work), xRegXmm(saturated));
		}
		else
		{
			xForm_BLENDVPS.EmitXmmXmm(xRegXmm(saturated), xRegXmm(result));
			xMOVAPS_xmm_xmm(work, saturated);
		}
		xMOVAPS_xmm_xmm(mask, result);
		xPXOR_xmm_xmm(mask, r.s);
		xForm_BLENDVPS.EmitXmmXmm(xRegXmm(result), xRegXmm(work));
		xMOVAPS_xmm_xmm(r.d, result);
		mmiEnd();
	}

	// PADDSW, PSUBSW: an overflow where the result and rs are ordered against rt's sign (a sum
	// below rs with rt not negative, or not below it with rt negative; a difference above rs
	// likewise); the saturation value then follows rs's sign.
	void saturatingWordEntry(bool subtract)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		// BLENDVPS takes XMM0 as its mask, so it serves when XMM0 holds no operand.
		if (hostHas(HostCpu_SSE41) && r.s != 0 && r.t != 0 && r.d != 0)
		{
			saturatingWordByBlends(r, subtract);
			return;
		}
		if (!subtract)
		{
			const int sinceS = eeRecInstructionsSinceWrite(eeRs()), sinceT = eeRecInstructionsSinceWrite(eeRt());
			if (sinceS != sinceT)
			{
				saturatingSumByBounds(r, sinceS < sinceT ? r.s : r.t, sinceS < sinceT ? r.t : r.s);
				return;
			}
		}
		const int mask = temp(), result = temp(), work = temp(), ones = temp();
		xMOVAPS_xmm_xmm(result, r.s);
		if (subtract)
		{
			xPSUBD_xmm_xmm(result, r.t);
			xMOVAPS_xmm_xmm(mask, result);
			xPCMPGTD_xmm_xmm(mask, r.s);
		}
		else
		{
			xPADDD_xmm_xmm(result, r.t);
			xMOVAPS_xmm_xmm(mask, r.s);
			xPCMPGTD_xmm_xmm(mask, result);
		}
		xMOVAPS_xmm_xmm(work, r.t);
		xPSRAD_xmm_imm8(work, 31);
		xPXOR_xmm_xmm(mask, work);
		xMOVAPS_xmm_xmm(work, r.s);
		xPSRAD_xmm_imm8(work, 31);
		allOnes(ones);
		xPSRLD_xmm_imm8(ones, 1);
		xPXOR_xmm_xmm(work, ones);
		xPAND_xmm_xmm(work, mask);
		xPANDN_xmm_xmm(mask, result);
		xPOR_xmm_xmm(mask, work);
		xMOVAPS_xmm_xmm(r.d, mask);
		mmiEnd();
	}

	// 0x80000000 in every word: unsigned compares become signed ones after an XOR with it.
	void wordSignBits(int reg)
	{
		allOnes(reg);
		xPSLLD_xmm_imm8(reg, 31);
	}

	void paddUwEntry()
	{
		if (eeRd() == 0 || zeroIdentityEntry())
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		const int m = temp(), sum = temp(), over = temp();
		wordSignBits(m);
		xMOVAPS_xmm_xmm(sum, r.s);
		xPADDD_xmm_xmm(sum, r.t);
		xMOVAPS_xmm_xmm(over, r.s);
		xPXOR_xmm_xmm(over, m);
		xPXOR_xmm_xmm(m, sum);
		xPCMPGTD_xmm_xmm(over, m);
		xPOR_xmm_xmm(sum, over);
		xMOVAPS_xmm_xmm(r.d, sum);
		mmiEnd();
	}

	void psubUwEntry()
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		if (hostHas(HostCpu_SSE41))
		{
			// max(rs, rt) - rt: rs - rt where rs is the larger, else 0.
			const int m = r.d == r.t ? temp() : r.d;
			xMOVAPS_xmm_xmm(m, r.s);
			xForm_PMAXUD.EmitXmmXmm(xRegXmm(m), xRegXmm(r.t));
			xPSUBD_xmm_xmm(m, r.t);
			xMOVAPS_xmm_xmm(r.d, m);
			mmiEnd();
			return;
		}
		const int m = temp(), keep = temp();
		wordSignBits(m);
		xMOVAPS_xmm_xmm(keep, r.s);
		xPXOR_xmm_xmm(keep, m);
		xPXOR_xmm_xmm(m, r.t);
		xPCMPGTD_xmm_xmm(keep, m);
		xMOVAPS_xmm_xmm(m, r.s);
		xPSUBD_xmm_xmm(m, r.t);
		xPAND_xmm_xmm(m, keep);
		xMOVAPS_xmm_xmm(r.d, m);
		mmiEnd();
	}

	// PABSW, PABSH: the most negative value saturates (its absolute value XOR the mask).
	void absEntry(bool words)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseTD);
		const int mask = temp();
		allOnes(mask);
		if (words)
		{
			xPSLLD_xmm_imm8(mask, 31);
			xPCMPEQD_xmm_xmm(mask, r.t);
		}
		else
		{
			xPSLLW_xmm_imm8(mask, 15);
			xPCMPEQW_xmm_xmm(mask, r.t);
		}
		if (hostHas(HostCpu_SSSE3))
		{
			if (words)
				xPABSD_xmm_xmm(r.d, r.t);
			else
				xPABSW_xmm_xmm(r.d, r.t);
		}
		else
		{
			const int sign = temp();
			xMOVAPS_xmm_xmm(sign, r.t);
			if (words)
				xPSRAD_xmm_imm8(sign, 31);
			else
				xPSRAW_xmm_imm8(sign, 15);
			xMOVAPS_xmm_xmm(r.d, r.t);
			xPXOR_xmm_xmm(r.d, sign);
			if (words)
				xPSUBD_xmm_xmm(r.d, sign);
			else
				xPSUBW_xmm_xmm(r.d, sign);
		}
		xPXOR_xmm_xmm(r.d, mask);
		mmiEnd();
	}

	void minMaxWordEntry(bool max)
	{
		if (eeRd() == 0)
			return;
		if (hostHas(HostCpu_SSE41))
		{
			commutativeEntry(max ? xPMAXSD_xmm_xmm : xPMINSD_xmm_xmm);
			return;
		}
		const MmiRegs r = mmiSetup(UseSTD);
		const int mask = temp(), other = temp();
		// mask: the lanes that take rs.
		xMOVAPS_xmm_xmm(mask, max ? r.s : r.t);
		xPCMPGTD_xmm_xmm(mask, max ? r.t : r.s);
		xMOVAPS_xmm_xmm(other, mask);
		xPANDN_xmm_xmm(other, r.t);
		xPAND_xmm_xmm(mask, r.s);
		xPOR_xmm_xmm(mask, other);
		xMOVAPS_xmm_xmm(r.d, mask);
		mmiEnd();
	}

	void pnorEntry()
	{
		if (eeRd() == 0)
			return;
		const int rs = eeRs(), rt = eeRt();
		if (rs == 0 && rt == 0)
		{
			const MmiRegs r = mmiSetup(EeUse_WriteD);
			allOnes(r.d);
		}
		else if (rs == 0 || rt == 0)
		{
			// NOT of the other operand.
			const MmiRegs r = mmiSetup((rs ? EeUse_ReadS : EeUse_ReadT) | EeUse_WriteD);
			const int other = rs ? r.s : r.t;
			if (r.d != other)
			{
				allOnes(r.d);
				xPXOR_xmm_xmm(r.d, other);
			}
			else
			{
				const int ones = temp();
				allOnes(ones);
				xPXOR_xmm_xmm(r.d, ones);
			}
		}
		else
		{
			const MmiRegs r = mmiSetup(UseSTD);
			commutative(r.d, r.s, r.t, xPOR_xmm_xmm);
			const int ones = temp();
			allOnes(ones);
			xPXOR_xmm_xmm(r.d, ones);
		}
		mmiEnd();
	}

	// ---- variable word shifts: doubleword i = word 2i of rt shifted by word 2i of rs,
	// sign-extended

	void variableShiftEntry(XmmOp shift)
	{
		if (eeRd() == 0)
			return;
		if (eeRt() == 0)
		{
			const MmiRegs r = mmiSetup(EeUse_WriteD);
			xPXOR_xmm_xmm(r.d, r.d);
			mmiEnd();
			return;
		}
		if (eeRs() == 0)
		{
			// Shifts by 0: words 0 and 2 of rt, sign-extended.
			const MmiRegs r = mmiSetup(UseTD);
			xPSHUFD_xmm_xmm_imm8(r.d, r.t, 0x88);
			signExtendLowWords(r.d);
			mmiEnd();
			return;
		}
		const MmiRegs r = mmiSetup(UseSTD);
		const int counts = temp(), highCount = temp(), high = temp();
		xMOVAPS_xmm_xmm(counts, r.s);
		xPSLLQ_xmm_imm8(counts, 59);
		xPSRLQ_xmm_imm8(counts, 59);
		xMOVAPS_xmm_xmm(highCount, counts);
		xPSRLDQ_xmm_imm8(highCount, 8);
		xMOVAPS_xmm_xmm(high, r.t);
		xPSRLDQ_xmm_imm8(high, 8);
		shift(high, highCount);
		xMOVAPS_xmm_xmm(r.d, r.t);
		shift(r.d, counts);
		xPUNPCKLDQ_xmm_xmm(r.d, high);
		signExtendLowWords(r.d);
		mmiEnd();
	}

	// ---- pack and rearrangement

	// Each word of rt's lanes reassembled from bit fields: (w << left >> right) << back.
	struct BitField
	{
		u8 left, right, back;
	};

	void bitFieldsEntry(const BitField (&fields)[4])
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseTD);
		const int sum = temp(), part = temp();
		for (int i = 0; i < 4; i++)
		{
			const int reg = i == 0 ? sum : part;
			xMOVAPS_xmm_xmm(reg, r.t);
			if (fields[i].left)
				xPSLLD_xmm_imm8(reg, fields[i].left);
			if (fields[i].right)
				xPSRLD_xmm_imm8(reg, fields[i].right);
			if (fields[i].back)
				xPSLLD_xmm_imm8(reg, fields[i].back);
			if (i)
				xPOR_xmm_xmm(sum, part);
		}
		xMOVAPS_xmm_xmm(r.d, sum);
		mmiEnd();
	}

	// PPACB, PPACH: the even lanes of rt, then those of rs, cleared to them (bytes by a mask,
	// halfwords by shifts) so that the pack cannot saturate.
	void packEvenEntry(bool bytes)
	{
		if (eeRd() == 0)
			return;
		// rs = 0: rt's half packed with itself, the upper half cleared by MOVQ.
		const bool rsZero = eeRs() == 0;
		const MmiRegs r = mmiSetup(rsZero ? UseTD : UseSTD);
		const int low = temp(), high = rsZero ? low : temp();
		if (bytes && hostHas(HostCpu_SSSE3))
		{
			// The even bytes of each source gathered into its low half, the upper half cleared.
			const xMem128 evenBytes = xMem128::FromAddress(reinterpret_cast<uptr>(evenBytesShuffle));
			xMOVAPS_xmm_xmm(low, r.t);
			xForm_PSHUFB.EmitXmmMem(xRegXmm(low), evenBytes);
			if (!rsZero)
			{
				xMOVAPS_xmm_xmm(high, r.s);
				xForm_PSHUFB.EmitXmmMem(xRegXmm(high), evenBytes);
				xPUNPCKLQDQ_xmm_xmm(low, high);
			}
			xMOVAPS_xmm_xmm(r.d, low);
			mmiEnd();
			return;
		}
		const int sources[2] = {r.t, r.s}, regs[2] = {low, high};
		for (int i = 0; i < (rsZero ? 1 : 2); i++)
		{
			xMOVAPS_xmm_xmm(regs[i], sources[i]);
			if (bytes)
				xPAND_xmm_m128(regs[i], reinterpret_cast<uptr>(halfwordLowBytes));
			else
			{
				xPSLLD_xmm_imm8(regs[i], 16);
				xPSRAD_xmm_imm8(regs[i], 16);
			}
		}
		if (bytes)
			xPACKUSWB_xmm_xmm(low, high);
		else
			xPACKSSDW_xmm_xmm(low, high);
		if (rsZero)
			xMOVQ_xmm_xmm(r.d, low);
		else
			xMOVAPS_xmm_xmm(r.d, low);
		mmiEnd();
	}

	void shufps88(int to, int from) { xSHUFPS_xmm_xmm_imm8(to, from, 0x88); }

	// rd = words 0, 2, 0, 2 of lo and hi interleaved: lo.w0, hi.w0, lo.w2, hi.w2.
	void evenWordsOfLoHi(int d, int lo, int hi)
	{
		xMOVAPS_xmm_xmm(d, lo);
		xSHUFPS_xmm_xmm_imm8(d, hi, 0x88);
		xPSHUFD_xmm_xmm_imm8(d, d, 0xD8);
	}

	void ppacwEntry()
	{
		if (eeRd() == 0)
			return;
		if (eeRs() != 0)
		{
			orderedTsEntry(shufps88);
			return;
		}
		const MmiRegs r = mmiSetup(UseTD);
		xPSHUFD_xmm_xmm_imm8(r.d, r.t, 0x88);
		xMOVQ_xmm_xmm(r.d, r.d);
		mmiEnd();
	}

	void pcpyldEntry()
	{
		if (eeRd() == 0)
			return;
		if (eeRs() != 0)
		{
			orderedTsEntry(xPUNPCKLQDQ_xmm_xmm);
			return;
		}
		const MmiRegs r = mmiSetup(UseTD);
		xMOVQ_xmm_xmm(r.d, r.t);
		mmiEnd();
	}

	void pcpyudEntry()
	{
		if (eeRd() == 0)
			return;
		if (eeRt() != 0)
		{
			orderedEntry(xPUNPCKHQDQ_xmm_xmm);
			return;
		}
		const MmiRegs r = mmiSetup(EeUse_ReadS | EeUse_WriteD);
		if (r.d != r.s)
			xMOVHLPS_xmm_xmm(r.d, r.s);
		else
			xPUNPCKHQDQ_xmm_xmm(r.d, r.d);
		xMOVQ_xmm_xmm(r.d, r.d);
		mmiEnd();
	}

	void pinthEntry()
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		const int upper = temp(), result = temp();
		xMOVAPS_xmm_xmm(upper, r.s);
		xPSRLDQ_xmm_imm8(upper, 8);
		xMOVAPS_xmm_xmm(result, r.t);
		xPUNPCKLWD_xmm_xmm(result, upper);
		xMOVAPS_xmm_xmm(r.d, result);
		mmiEnd();
	}

	void pintehEntry()
	{
		if (eeRd() == 0)
			return;
		const int rs = eeRs(), rt = eeRt();
		if (rs == rt || rs == 0 || rt == 0)
		{
			const MmiRegs r = mmiSetup(rs == 0 && rt == 0 ? EeUse_WriteD : rs == 0 ? UseTD : EeUse_ReadS | EeUse_WriteD);
			if (rs == 0 && rt == 0)
				xPXOR_xmm_xmm(r.d, r.d);
			else if (rs == rt)
			{
				xPSHUFLW_xmm_xmm_imm8(r.d, r.s, 0xA0);
				xPSHUFHW_xmm_xmm_imm8(r.d, r.d, 0xA0);
			}
			else if (rt == 0)
			{
				xMOVAPS_xmm_xmm(r.d, r.s);
				xPSLLD_xmm_imm8(r.d, 16);
			}
			else
			{
				xMOVAPS_xmm_xmm(r.d, r.t);
				xPSLLD_xmm_imm8(r.d, 16);
				xPSRLD_xmm_imm8(r.d, 16);
			}
			mmiEnd();
			return;
		}
		const MmiRegs r = mmiSetup(UseSTD);
		const int odd = temp(), even = temp();
		xMOVAPS_xmm_xmm(odd, r.s);
		xPSLLD_xmm_imm8(odd, 16);
		xMOVAPS_xmm_xmm(even, r.t);
		xPSLLD_xmm_imm8(even, 16);
		xPSRLD_xmm_imm8(even, 16);
		xPOR_xmm_xmm(odd, even);
		xMOVAPS_xmm_xmm(r.d, odd);
		mmiEnd();
	}

	void padsbhEntry()
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(UseSTD);
		const int sum = temp(), difference = temp();
		xMOVAPS_xmm_xmm(sum, r.s);
		xPADDW_xmm_xmm(sum, r.t);
		xMOVAPS_xmm_xmm(difference, r.s);
		xPSUBW_xmm_xmm(difference, r.t);
		xMOVSD_xmm_xmm(sum, difference); // low halfwords from the difference
		xMOVAPS_xmm_xmm(r.d, sum);
		mmiEnd();
	}

	// ---- QFSRV: rd = 16 bytes of rt (low) : rs (high), starting SA bytes in

	void qfsrvEntry()
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeRd() == 0)
			return;
		// SA is 0-15 while set by MTSA/MTSAB/MTSAH, but a loaded state may hold any value.
		const auto loadSaMasked = [] {
			xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRegs.sa));
			xAND_r32_imm32(eax.Id, 15);
		};
		if (rs == rt + 1)
		{
			eeFlushGpr(rs);
			eeFlushGpr(rt);
			const MmiRegs r = mmiSetup(EeUse_WriteD);
			loadSaMasked();
			xMOVUPS_xmm_mb128(r.d, eax.Id, static_cast<s32>(reinterpret_cast<uptr>(&eeRegs.gpr[rt])));
			mmiEnd();
			return;
		}
		const MmiRegs r = mmiSetup(UseSTD);
		loadSaMasked();
		const uptr pool = reinterpret_cast<uptr>(qfsrvPool);
		xMOVAPS_m128_xmm(pool, r.t);
		xMOVAPS_m128_xmm(pool + 16, r.s);
		xMOVUPS_xmm_mb128(r.d, eax.Id, static_cast<s32>(pool));
		mmiEnd();
	}

	// ---- interpreter calls

	void interpreterEntry(void (*routine)())
	{
		recCallInterpreter(routine);
		if (eeRd() != 0)
			eeConstKnown &= ~(1u << eeRd());
	}

	// ---- HI and LO

	void moveFromHiLoEntry(bool hi)
	{
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup((hi ? EeUse_ReadHi : EeUse_ReadLo) | EeUse_WriteD);
		xMOVAPS_xmm_xmm(r.d, hi ? r.hi : r.lo);
		mmiEnd();
	}

	void moveToHiLoEntry(bool hi)
	{
		const MmiRegs r = mmiSetup((hi ? EeUse_WriteHi : EeUse_WriteLo) | EeUse_ReadS);
		xMOVAPS_xmm_xmm(hi ? r.hi : r.lo, r.s);
		mmiEnd();
	}

	void pmfhlEntry()
	{
		const u32 sa = eeSa();
		if (sa == 2)
		{
			interpreterEntry(R5900Interp::PMFHL);
			return;
		}
		if (sa > 4)
		{
			ConsoleError(MainConsole, "PMFHL??  *orvex head esplode!*");
			return;
		}
		if (eeRd() == 0)
			return;
		const MmiRegs r = mmiSetup(EeUse_ReadLo | EeUse_ReadHi | EeUse_WriteD);
		switch (sa)
		{
		case 0:
		case 1:
		{
			const u8 order = sa == 0 ? 0x88 : 0xDD;
			const int high = temp();
			xPSHUFD_xmm_xmm_imm8(high, r.hi, order);
			xPSHUFD_xmm_xmm_imm8(r.d, r.lo, order);
			xPUNPCKLDQ_xmm_xmm(r.d, high);
			break;
		}
		case 3:
		{
			// The low halfwords of the words of LO and HI: LO.h0, LO.h2, HI.h0, HI.h2, ...
			const int high = temp();
			const int regs[2] = {high, r.d}, sources[2] = {r.hi, r.lo};
			for (int i = 0; i < 2; i++)
			{
				xPSHUFLW_xmm_xmm_imm8(regs[i], sources[i], 0x88);
				xPSHUFHW_xmm_xmm_imm8(regs[i], regs[i], 0x88);
				xPSHUFD_xmm_xmm_imm8(regs[i], regs[i], 0x88);
			}
			xPUNPCKLDQ_xmm_xmm(r.d, high);
			break;
		}
		default:
			xMOVAPS_xmm_xmm(r.d, r.lo);
			xPACKSSDW_xmm_xmm(r.d, r.hi);
			xPSHUFD_xmm_xmm_imm8(r.d, r.d, 0xD8);
			break;
		}
		mmiEnd();
	}

	void pmthlEntry()
	{
		if (eeSa() != 0)
			return;
		const MmiRegs r = mmiSetup(EeUse_ReadLo | EeUse_ReadHi | EeUse_WriteLo | EeUse_WriteHi | EeUse_ReadS);
		if (hostHas(HostCpu_SSE41))
			xBLENDPS_xmm_xmm_imm8(r.lo, r.s, 5);
		else
		{
			xSHUFPS_xmm_xmm_imm8(r.lo, r.s, 0x8D);
			xSHUFPS_xmm_xmm_imm8(r.lo, r.lo, 0x72);
		}
		xSHUFPS_xmm_xmm_imm8(r.hi, r.s, 0xDD);
		xSHUFPS_xmm_xmm_imm8(r.hi, r.hi, 0x72);
		mmiEnd();
	}

	// ---- halfword multiplies: p(i) = rs.h(i) * rt.h(i); LO takes p0, p1, p4, p5 and HI
	// p2, p3, p6, p7

	u32 multiplyUse(u32 use) { return use | (eeRd() != 0 ? static_cast<u32>(EeUse_WriteD) : 0u); }

	// accumulate: 0 replaces LO and HI, 1 adds to them, -1 subtracts from them.
	void halfwordMultiplyEntry(int accumulate)
	{
		const u32 reads = accumulate ? static_cast<u32>(EeUse_ReadLo | EeUse_ReadHi) : 0u;
		const MmiRegs r = mmiSetup(multiplyUse(EeUse_ReadS | EeUse_ReadT | EeUse_WriteLo | EeUse_WriteHi | reads));
		const int low = temp(), high = temp();
		xMOVAPS_xmm_xmm(low, r.s);
		xPMULLW_xmm_xmm(low, r.t);
		xMOVAPS_xmm_xmm(high, r.s);
		xPMULHW_xmm_xmm(high, r.t);
		// rd is written last, so a register of its own serves as scratch.
		const int first = r.d >= 0 && r.d != r.s && r.d != r.t ? r.d : temp();
		xMOVAPS_xmm_xmm(first, low);
		xPUNPCKLWD_xmm_xmm(first, high); // p0-p3
		xPUNPCKHWD_xmm_xmm(low, high);   // p4-p7
		xMOVAPS_xmm_xmm(high, first);
		xPUNPCKLQDQ_xmm_xmm(first, low); // p0, p1, p4, p5
		xPUNPCKHQDQ_xmm_xmm(high, low);  // p2, p3, p6, p7
		if (accumulate == 0)
		{
			xMOVAPS_xmm_xmm(r.lo, first);
			xMOVAPS_xmm_xmm(r.hi, high);
		}
		else if (accumulate > 0)
		{
			xPADDD_xmm_xmm(r.lo, first);
			xPADDD_xmm_xmm(r.hi, high);
		}
		else
		{
			xPSUBD_xmm_xmm(r.lo, first);
			xPSUBD_xmm_xmm(r.hi, high);
		}
		if (r.d >= 0)
			evenWordsOfLoHi(r.d, r.lo, r.hi);
		mmiEnd();
	}

	// PHMADH, PHMSBH: word i of rd = p(2i+1) + p(2i) (or p(2i+1) - p(2i)); LO and HI take
	// those and the odd products (complemented for PHMSBH).
	void halfwordHorizontalEntry(bool subtract)
	{
		const MmiRegs r = mmiSetup(multiplyUse(EeUse_ReadS | EeUse_ReadT | EeUse_WriteLo | EeUse_WriteHi));
		const int odd = temp(), even = temp();
		xMOVAPS_xmm_xmm(odd, r.s);
		xPSRLD_xmm_imm8(odd, 16);
		xPSLLD_xmm_imm8(odd, 16);
		xPMADDWD_xmm_xmm(odd, r.t);
		xMOVAPS_xmm_xmm(even, r.s);
		xPSLLD_xmm_imm8(even, 16);
		xPSRLD_xmm_imm8(even, 16);
		xPMADDWD_xmm_xmm(even, r.t);
		xMOVAPS_xmm_xmm(r.lo, odd);
		if (subtract)
		{
			xPSUBD_xmm_xmm(r.lo, even);
			allOnes(even);
			xPXOR_xmm_xmm(odd, even);
		}
		else
			xPADDD_xmm_xmm(r.lo, even);
		if (r.d >= 0)
			xMOVAPS_xmm_xmm(r.d, r.lo);
		xMOVAPS_xmm_xmm(r.hi, r.lo);
		xPUNPCKLDQ_xmm_xmm(r.lo, odd); // c0, o0, c1, o1
		xPUNPCKHDQ_xmm_xmm(r.hi, odd); // c2, o2, c3, o3
		xMOVAPS_xmm_xmm(even, r.lo);
		xPUNPCKLQDQ_xmm_xmm(r.lo, r.hi);
		xPUNPCKHQDQ_xmm_xmm(even, r.hi);
		xMOVAPS_xmm_xmm(r.hi, even);
		mmiEnd();
	}

	// ---- word multiplies: doubleword i of rd = rs.w(2i) * rt.w(2i) (plus or minus the
	// accumulator HI.w(2i):LO.w(2i)); LO and HI take its halves sign-extended

	void wordMultiplyEntry(bool isSigned, int accumulate, void (*interpreted)())
	{
		if (isSigned && !hostHas(HostCpu_SSE41))
		{
			interpreterEntry(interpreted);
			return;
		}
		// A factor GPR 0 makes the products 0 without loading either factor.
		const bool zero = eeRs() == 0 || eeRt() == 0;
		const u32 reads = (accumulate ? static_cast<u32>(EeUse_ReadLo | EeUse_ReadHi) : 0u)
			| (zero ? 0u : static_cast<u32>(EeUse_ReadS | EeUse_ReadT));
		const MmiRegs r = mmiSetup(multiplyUse(EeUse_WriteLo | EeUse_WriteHi | reads));
		const int product = temp();
		if (zero)
			xPXOR_xmm_xmm(product, product);
		else
		{
			xMOVAPS_xmm_xmm(product, r.s);
			if (isSigned)
				xPMULDQ_xmm_xmm(product, r.t);
			else
				xPMULUDQ_xmm_xmm(product, r.t);
		}
		if (accumulate)
		{
			xSHUFPS_xmm_xmm_imm8(r.lo, r.hi, 0x88);
			xPSHUFD_xmm_xmm_imm8(r.lo, r.lo, 0xD8);
			if (accumulate > 0)
				xPADDQ_xmm_xmm(r.lo, product);
			else
				xPSUBQ_xmm_xmm(r.lo, product);
			xMOVAPS_xmm_xmm(product, r.lo);
		}
		if (r.d >= 0)
			xMOVAPS_xmm_xmm(r.d, product);
		xPSHUFD_xmm_xmm_imm8(r.lo, product, 0x88);
		signExtendLowWords(r.lo);
		xPSHUFD_xmm_xmm_imm8(r.hi, product, 0xDD);
		signExtendLowWords(r.hi);
		mmiEnd();
	}

	// ---- PLZCW: per low word of rs, the number of bits after bit 31 equal to it

	u32 leadingSignBits(u32 w)
	{
		if (w & 0x80000000u)
			w = ~w;
		u32 n = 0;
		for (u32 bit = 0x40000000u; bit && !(w & bit); bit >>= 1)
			n++;
		return n;
	}

	void plzcwEntry()
	{
		const int rs = eeRs(), rd = eeRd();
		if (rd == 0)
			return;
		if (eeIsConst(rs))
		{
			const u32 low = leadingSignBits(eeConstLo(rs)), high = leadingSignBits(eeConstHi(rs));
			eeGprBecomeConstant(rd);
			eeConstSet(rd, (static_cast<u64>(high) << 32) | low);
			return;
		}
		eeSourceToMemory(rs);
		eeGprReleaseForWrite(rd);
		const int A = eax.Id, C = ecx.Id;
		for (int w = 0; w < 2; w++)
		{
			xMOV_r32_m32(A, w ? eeGprHi(rs) : eeGprLo(rs));
			xMOV_r32_imm32(C, 31);
			xTEST_r32_r32(A, A);
			u8* positive = xJNS_rel8(0);
			xNOT_r32(A);
			xPatchJump8(positive);
			xBSR_r32_r32(A, A);
			u8* zero = xJE_rel8(0);
			xSUB_r32_r32(C, A);
			xDEC_r32(C);
			xPatchJump8(zero);
			xMOV_m32_r32(w ? eeGprHi(rd) : eeGprLo(rd), C);
		}
	}

	const BitField pext5Fields[4] = {{27, 24, 0}, {22, 27, 11}, {17, 27, 19}, {0, 15, 31}};
	const BitField ppac5Fields[4] = {{24, 27, 0}, {16, 27, 5}, {8, 27, 10}, {0, 31, 15}};

}

namespace R5900Rec
{
	void PLZCW() { plzcwEntry(); }
	void PMFHL() { pmfhlEntry(); }
	void PMTHL() { pmthlEntry(); }
	void PSLLH() { shiftEntry(xPSLLW_xmm_imm8, eeSa() & 15); }
	void PSRLH() { shiftEntry(xPSRLW_xmm_imm8, eeSa() & 15); }
	void PSRAH() { shiftEntry(xPSRAW_xmm_imm8, eeSa() & 15); }
	void PSLLW() { shiftEntry(xPSLLD_xmm_imm8, eeSa()); }
	void PSRLW() { shiftEntry(xPSRLD_xmm_imm8, eeSa()); }
	void PSRAW() { shiftEntry(xPSRAD_xmm_imm8, eeSa()); }

	void PADDW() { zeroIdentityCommutativeEntry(xPADDD_xmm_xmm); }
	void PSUBW() { orderedEntry(xPSUBD_xmm_xmm); }
	void PCGTW() { orderedEntry(xPCMPGTD_xmm_xmm); }
	void PMAXW() { minMaxWordEntry(true); }
	void PADDH() { zeroIdentityCommutativeEntry(xPADDW_xmm_xmm); }
	void PSUBH() { orderedEntry(xPSUBW_xmm_xmm); }
	void PCGTH() { orderedEntry(xPCMPGTW_xmm_xmm); }
	void PMAXH() { commutativeEntry(xPMAXSW_xmm_xmm); }
	void PADDB() { commutativeEntry(xPADDB_xmm_xmm); }
	void PSUBB() { orderedEntry(xPSUBB_xmm_xmm); }
	void PCGTB() { orderedEntry(xPCMPGTB_xmm_xmm); }
	void PADDSW() { saturatingWordEntry(false); }
	void PSUBSW() { saturatingWordEntry(true); }
	void PEXTLW() { interleaveEntry(xPUNPCKLDQ_xmm_xmm, xPSRLQ_xmm_imm8, 32); }
	void PPACW() { ppacwEntry(); }
	void PADDSH() { commutativeEntry(xPADDSW_xmm_xmm); }
	void PSUBSH() { orderedEntry(xPSUBSW_xmm_xmm); }
	void PEXTLH() { interleaveEntry(xPUNPCKLWD_xmm_xmm, xPSRLD_xmm_imm8, 16); }
	void PPACH() { packEvenEntry(false); }
	void PADDSB() { commutativeEntry(xPADDSB_xmm_xmm); }
	void PSUBSB() { orderedEntry(xPSUBSB_xmm_xmm); }
	void PEXTLB() { interleaveEntry(xPUNPCKLBW_xmm_xmm, xPSRLW_xmm_imm8, 8); }
	void PPACB() { packEvenEntry(true); }
	void PEXT5() { bitFieldsEntry(pext5Fields); }
	void PPAC5() { bitFieldsEntry(ppac5Fields); }

	void PABSW() { absEntry(true); }
	void PCEQW() { commutativeEntry(xPCMPEQD_xmm_xmm); }
	void PMINW() { minMaxWordEntry(false); }
	void PADSBH() { padsbhEntry(); }
	void PABSH() { absEntry(false); }
	void PCEQH() { commutativeEntry(xPCMPEQW_xmm_xmm); }
	void PMINH() { commutativeEntry(xPMINSW_xmm_xmm); }
	void PCEQB() { commutativeEntry(xPCMPEQB_xmm_xmm); }
	void PADDUW() { paddUwEntry(); }
	void PSUBUW() { psubUwEntry(); }
	void PEXTUW() { interleaveEntry(xPUNPCKHDQ_xmm_xmm, xPSRLQ_xmm_imm8, 32); }
	void PADDUH() { commutativeEntry(xPADDUSW_xmm_xmm); }
	void PSUBUH() { orderedEntry(xPSUBUSW_xmm_xmm); }
	void PEXTUH() { interleaveEntry(xPUNPCKHWD_xmm_xmm, xPSRLD_xmm_imm8, 16); }
	void PADDUB() { zeroIdentityCommutativeEntry(xPADDUSB_xmm_xmm); }
	void PSUBUB() { orderedEntry(xPSUBUSB_xmm_xmm); }
	void PEXTUB() { interleaveEntry(xPUNPCKHBW_xmm_xmm, xPSRLW_xmm_imm8, 8); }
	void QFSRV() { qfsrvEntry(); }

	void PMADDW() { wordMultiplyEntry(true, 1, R5900Interp::PMADDW); }
	void PSLLVW() { variableShiftEntry(xPSLLD_xmm_xmm); }
	void PSRLVW() { variableShiftEntry(xPSRLD_xmm_xmm); }
	void PMSUBW() { wordMultiplyEntry(true, -1, R5900Interp::PMSUBW); }
	void PMFHI() { moveFromHiLoEntry(true); }
	void PMFLO() { moveFromHiLoEntry(false); }
	void PINTH() { pinthEntry(); }
	void PMULTW() { wordMultiplyEntry(true, 0, R5900Interp::PMULTW); }
	void PDIVW() { interpreterEntry(R5900Interp::PDIVW); }
	void PCPYLD() { pcpyldEntry(); }
	void PMADDH() { halfwordMultiplyEntry(1); }
	void PHMADH() { halfwordHorizontalEntry(false); }
	void PAND() { commutativeEntry(xPAND_xmm_xmm); }
	void PXOR() { commutativeEntry(xPXOR_xmm_xmm); }
	void PMSUBH() { halfwordMultiplyEntry(-1); }
	void PHMSBH() { halfwordHorizontalEntry(true); }
	void PEXEH() { shuffleEntry(true, 0xC6); }
	void PREVH() { shuffleEntry(true, 0x1B); }
	void PMULTH() { halfwordMultiplyEntry(0); }
	void PDIVBW() { interpreterEntry(R5900Interp::PDIVBW); }
	void PEXEW() { shuffleEntry(false, 0xC6); }
	void PROT3W() { shuffleEntry(false, 0xC9); }

	void PMADDUW() { wordMultiplyEntry(false, 1, nullptr); }
	void PSRAVW() { variableShiftEntry(xPSRAD_xmm_xmm); }
	void PMTHI() { moveToHiLoEntry(true); }
	void PMTLO() { moveToHiLoEntry(false); }
	void PINTEH() { pintehEntry(); }
	void PMULTUW() { wordMultiplyEntry(false, 0, nullptr); }
	void PDIVUW() { interpreterEntry(R5900Interp::PDIVUW); }
	void PCPYUD() { pcpyudEntry(); }
	void POR() { zeroIdentityCommutativeEntry(xPOR_xmm_xmm); }
	void PNOR() { pnorEntry(); }
	void PEXCH() { shuffleEntry(true, 0xD8); }
	void PCPYH() { shuffleEntry(true, 0x00); }
	void PEXCW() { shuffleEntry(false, 0xD8); }
}
