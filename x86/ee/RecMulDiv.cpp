// Translators of LUI, the HI/LO moves (both pipelines), the conditional moves and the
// integer multiply, divide and multiply-add instructions. The HI/LO moves work on the XMM
// copies the MMI translators leave (and MMX copies of GPRs) where they exist; the multiply
// and divide results go to eeRegs, dropping such copies first. Folded and emitted results
// agree: a divide overflow gives LO 0x80000000 and HI 0, a division by zero HI = the
// dividend and LO = 1 or -1.
#include "x86/ee/RecTemplates.h"
#include "x86/ee/RecTranslators.h"

#include "x86/RecAllocator.h"
#include "x86/ee/EeRecCompiler.h"

#include <utility>

namespace
{
	const int A = eax.Id, C = ecx.Id, D = edx.Id;
	constexpr int GuestHi = 32, GuestLo = 33;
	constexpr int XmmDrop = 2;
	constexpr int MmxFree = 0;

	// Word w (0 low, 1 high) of the 64-bit half of HI or LO that a pipeline uses.
	uptr hiloWord(int reg, int pipeline, int w)
	{
		R5900Quad& q = reg == GuestHi ? eeRegs.hi : eeRegs.lo;
		return reinterpret_cast<uptr>(&q.UL[2 * pipeline + w]);
	}

	bool hiloLive(int reg, int pipeline)
	{
		return (eeCurInstInfo->usage[reg] & (pipeline ? 0x04 : 0x01)) != 0;
	}

	u32 signOf(u32 value) { return (value & 0x80000000u) ? 0xFFFFFFFFu : 0; }
}

// Stores EDX:EAX as the HI and LO results of a pipeline (each sign-extended), the low one
// into rd too when asked; halves not live later are not stored.
void eeMulDivStore(bool writeRd, int pipeline)
{
	const bool hiLive = hiloLive(GuestHi, pipeline), loLive = hiloLive(GuestLo, pipeline);
	const int rd = eeRd();
	if (hiLive)
		xMOV_r32_r32(C, D);
	if (loLive)
	{
		xmmSlotDeleteGpr(GuestLo, XmmDrop);
		xCDQ();
		xMOV_m32_r32(hiloWord(GuestLo, pipeline, 0), A);
		xMOV_m32_r32(hiloWord(GuestLo, pipeline, 1), D);
	}
	if (writeRd && rd != 0)
	{
		eeGprReleaseForWrite(rd);
		if (!loLive)
			xCDQ();
		xMOV_m32_r32(eeGprLo(rd), A);
		xMOV_m32_r32(eeGprHi(rd), D);
	}
	if (hiLive)
	{
		xmmSlotDeleteGpr(GuestHi, XmmDrop);
		xMOV_m32_r32(hiloWord(GuestHi, pipeline, 0), C);
		xSAR_r32_imm8(C, 31);
		xMOV_m32_r32(hiloWord(GuestHi, pipeline, 1), C);
	}
}

// The folded form of eeMulDivStore: immediate stores, rd's constant set (the template has
// made rd known).
void eeMulDivStoreConst(u32 low, u32 high, bool writeRd, int pipeline)
{
	for (const auto& [reg, value] : {std::pair<int, u32>{GuestLo, low}, std::pair<int, u32>{GuestHi, high}})
	{
		if (!hiloLive(reg, pipeline))
			continue;
		xmmSlotDeleteGpr(reg, XmmDrop);
		xMOV_m32_imm32(hiloWord(reg, pipeline, 0), value);
		xMOV_m32_imm32(hiloWord(reg, pipeline, 1), signOf(value));
	}
	if (writeRd && eeRd() != 0)
		eeConstSetSext32(eeRd(), low);
}

namespace
{
	// ---- HI/LO moves: values already in XMM (MMI results, HI and LO) or MMX (64-bit shifts)
	// registers move between host registers; the XMM register of a 128-bit GPR keeps its upper
	// half wherever the low one is replaced.

	uptr gprHome(int r) { return reinterpret_cast<uptr>(&eeRegs.gpr[r]); }
	uptr hiloHome(int reg) { return reinterpret_cast<uptr>(reg == GuestHi ? &eeRegs.hi : &eeRegs.lo); }

	void dropXmm(int slot) { xmmSlots[slot].inUse = 0; }

	void setXmmDirty(int slot) { xmmSlots[slot].mode |= SlotMode_Read | SlotMode_Write; }

	void copyThroughEaxEdx(uptr from, uptr to)
	{
		xMOV_r32_m32(A, from);
		xMOV_r32_m32(D, from + 4);
		xMOV_m32_r32(to, A);
		xMOV_m32_r32(to + 4, D);
	}

	// MFHI, MFLO (pipeline 0: the low 64 bits of the source) and MFHI1, MFLO1 (its upper 64).
	void moveFromHiLo(int source, int pipeline)
	{
		const int rd = eeRd();
		if (rd == 0)
			return;
		eeConstKnown &= ~(1u << rd);
		const uptr half = hiloHome(source) + 8 * pipeline;
		const int s = xmmSlotFind(source, XmmType_Gpr, SlotMode_Read);
		const int d = xmmSlotFind(rd, XmmType_Gpr, SlotMode_Read | SlotMode_Write);
		if (s >= 0 && d >= 0)
		{
			if (pipeline)
				xMOVHLPS_xmm_xmm(d, s);
			else
			{
				dropXmm(d);
				xMOVQ_m64_xmm(gprHome(rd), s);
				xMOVHPS_m64_xmm(gprHome(rd) + 8, d);
			}
			return;
		}
		if (d >= 0)
		{
			const bool upperLive = (eeCurInstInfo->usage[rd] & 0x04) != 0;
			if (!upperLive)
				xMOVQ_xmm_m64(d, half);
			else if (pipeline)
			{
				xPUNPCKHQDQ_xmm_m128(d, hiloHome(source));
				xPSHUFD_xmm_xmm_imm8(d, d, 0x4E);
			}
			else
				xMOVLPS_xmm_m64(d, half);
			return;
		}
		// An upper half held in XMM goes to rd's home with MOVHPS below, whatever rd's copies.
		const int m = s >= 0 && pipeline ? -1 : mmxSlotFind(rd, SlotMode_Write);
		if (m >= 0)
		{
			if (s >= 0)
				xMOVDQ2Q_mm_xmm(m, s);
			else
				xMOVQ_mm_m64(m, half);
			mmxStateDirty = 1;
			return;
		}
		eeGprReleaseForWrite(rd);
		if (s >= 0)
		{
			if (pipeline)
				xMOVHPS_m64_xmm(gprHome(rd), s);
			else
				xMOVQ_m64_xmm(gprHome(rd), s);
			return;
		}
		copyThroughEaxEdx(half, gprHome(rd));
	}

	// MTHI, MTLO (pipeline 0: the low 64 bits of the destination) and MTHI1, MTLO1 (its upper 64).
	void moveToHiLo(int dest, int pipeline)
	{
		const int rs = eeRs();
		const uptr half = hiloHome(dest) + 8 * pipeline;
		const int s = xmmSlotFind(rs, XmmType_Gpr, SlotMode_Read);
		const int d = pipeline ? xmmSlotGprForUse(dest, SlotMode_Read | SlotMode_Write)
							   : xmmSlotFind(dest, XmmType_Gpr, SlotMode_Read);
		if (d < 0)
		{
			const int m = s >= 0 ? -1 : mmxSlotFind(rs, SlotMode_Read);
			if (s >= 0)
				xMOVQ_m64_xmm(half, s);
			else if (m >= 0)
			{
				xMOVQ_m64_mm(half, m);
				mmxStateDirty = 1;
			}
			else if (eeIsConst(rs))
			{
				xMOV_m32_imm32(half, eeConstLo(rs));
				xMOV_m32_imm32(half + 4, eeConstHi(rs));
			}
			else
				copyThroughEaxEdx(gprHome(rs), half);
			return;
		}
		if (s >= 0)
		{
			if (pipeline)
			{
				xPUNPCKLQDQ_xmm_xmm(d, s);
				setXmmDirty(d);
				return;
			}
			// rs's register becomes the destination's: rs's low 64 bits below its upper 64.
			xmmSlotFree(s);
			xPUNPCKHQDQ_xmm_xmm(d, d);
			xPUNPCKLQDQ_xmm_xmm(s, d);
			xmmSlots[s] = xmmSlots[d];
			dropXmm(d);
			setXmmDirty(s);
			return;
		}
		const int m = mmxSlotFind(rs, SlotMode_Read);
		if (pipeline)
		{
			if (m >= 0)
				mmxSlotDelete(rs, MmxFree);
			else
				eeConstFlushOne(rs);
			xPUNPCKLQDQ_xmm_m128(d, gprHome(rs));
			setXmmDirty(d);
			return;
		}
		if (m >= 0)
		{
			mmxStateDirty = 1;
			if (eeCurInstInfo->usage[dest] & 0x04)
			{
				// The destination's upper half stays live: it goes to memory with the new low half.
				if (xmmSlots[d].mode & SlotMode_Write)
					xMOVHPS_m64_xmm(half + 8, d);
				dropXmm(d);
				xMOVQ_m64_mm(half, m);
				return;
			}
			xMOVQ2DQ_xmm_mm(d, m);
			setXmmDirty(d);
			return;
		}
		eeConstFlushOne(rs);
		xMOVLPS_xmm_m64(d, gprHome(rs));
		setXmmDirty(d);
	}

	// ---- MOVZ, MOVN

	void movConst() { eeConstSet(eeRd(), eeConst64(eeRs())); }

	// JNE (MOVZ) or JE (MOVN) past the stores when rt says no.
	u8* movTestRt(bool movz)
	{
		xMOV_r32_m32(A, eeGprLo(eeRt()));
		xOR_r32_m32(A, eeGprHi(eeRt()));
		return movz ? xJNE_rel8(0) : xJE_rel8(0);
	}

	template <bool Movz>
	void movRsKnown(u32)
	{
		const int rs = eeRs(), rd = eeRd();
		u8* skip = movTestRt(Movz);
		xMOV_m32_imm32(eeGprLo(rd), eeConstLo(rs));
		xMOV_m32_imm32(eeGprHi(rd), eeConstHi(rs));
		xPatchJump8(skip);
	}

	void movCopy()
	{
		const int rs = eeRs(), rd = eeRd();
		xMOV_r32_m32(A, eeGprLo(rs));
		xMOV_r32_m32(D, eeGprHi(rs));
		xMOV_m32_r32(eeGprLo(rd), A);
		xMOV_m32_r32(eeGprHi(rd), D);
	}

	void movRtKnown(u32) { movCopy(); }

	template <bool Movz>
	void movNeither(u32)
	{
		u8* skip = movTestRt(Movz);
		movCopy();
		xPatchJump8(skip);
	}

	template <bool Movz>
	void movEntry()
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		if (rs == rd)
			return;
		if (eeIsConst(rt))
		{
			if ((eeConst64(rt) == 0) != Movz)
				return;
		}
		else if (rd != 0 && eeIsConst(rd))
			eeConstFlushOne(rd); // rd may keep its old value
		eeTemplateRdRsRt(movConst, movRsKnown<Movz>, movRtKnown, movNeither<Movz>,
			EeUse_WriteD | EeUse_ReadD | EeUse_ReadS);
	}

	// ---- MULT, MULTU and their pipeline-1 forms

	u64 product(bool isSigned, u32 a, u32 b)
	{
		if (isSigned)
			return static_cast<u64>(static_cast<s64>(static_cast<s32>(a)) * static_cast<s64>(static_cast<s32>(b)));
		return static_cast<u64>(a) * b;
	}

	void multiplyEaxBy(bool isSigned, uptr factor)
	{
		if (isSigned)
			xIMUL_m32(factor);
		else
			xMUL_m32(factor);
	}

	// EAX = rs (or the known operand), then the one-operand multiply by the other.
	void multiplyOperands(bool isSigned)
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeIsConst(rs))
		{
			xMOV_r32_imm32(A, eeConstLo(rs));
			multiplyEaxBy(isSigned, eeGprLo(rt));
		}
		else if (eeIsConst(rt))
		{
			xMOV_r32_imm32(A, eeConstLo(rt));
			multiplyEaxBy(isSigned, eeGprLo(rs));
		}
		else
		{
			xMOV_r32_m32(A, eeGprLo(rs));
			multiplyEaxBy(isSigned, eeGprLo(rt));
		}
	}

	template <bool Signed, int Pipeline>
	void multConst()
	{
		const u64 p = product(Signed, eeConstLo(eeRs()), eeConstLo(eeRt()));
		eeMulDivStoreConst(static_cast<u32>(p), static_cast<u32>(p >> 32), true, Pipeline);
	}

	template <bool Signed, int Pipeline>
	void multCode(u32)
	{
		multiplyOperands(Signed);
		eeMulDivStore(true, Pipeline);
	}

	template <bool Signed, int Pipeline>
	void multEntry()
	{
		const u32 use = EeUse_ReadS | EeUse_ReadT | (eeRd() != 0 ? static_cast<u32>(EeUse_WriteD) : 0u);
		eeTemplateRdRsRt(multConst<Signed, Pipeline>, multCode<Signed, Pipeline>, multCode<Signed, Pipeline>,
			multCode<Signed, Pipeline>, use);
	}

	// ---- DIV, DIVU and their pipeline-1 forms

	template <bool Signed, int Pipeline>
	void divConst()
	{
		const u32 n = eeConstLo(eeRs()), d = eeConstLo(eeRt());
		u32 low, high;
		if (Signed)
		{
			if (n == 0x80000000u && d == 0xFFFFFFFFu)
			{
				low = 0x80000000u;
				high = 0;
			}
			else if (d != 0)
			{
				low = static_cast<u32>(static_cast<s32>(n) / static_cast<s32>(d));
				high = static_cast<u32>(static_cast<s32>(n) % static_cast<s32>(d));
			}
			else
			{
				low = (n & 0x80000000u) ? 1 : 0xFFFFFFFFu;
				high = n;
			}
		}
		else if (d != 0)
		{
			low = n / d;
			high = n % d;
		}
		else
		{
			low = 0xFFFFFFFFu;
			high = n;
		}
		eeMulDivStoreConst(low, high, false, Pipeline);
	}

	void loadOperandLow(int reg, int r)
	{
		if (eeIsConst(r))
			xMOV_r32_imm32(reg, eeConstLo(r));
		else
			xMOV_r32_m32(reg, eeGprLo(r));
	}

	template <bool Signed, int Pipeline>
	void divCode(u32)
	{
		loadOperandLow(C, eeRt());
		loadOperandLow(A, eeRs());
		u8* done[2];
		if (Signed)
		{
			xCMP_r32_imm32(A, 0x80000000u);
			u8* notMin = xJNE_rel8(0);
			xCMP_r32_imm32(C, 0xFFFFFFFFu);
			u8* notMinusOne = xJNE_rel8(0);
			xXOR_r32_r32(D, D);
			done[0] = xJMP_rel8(0);
			xPatchJump8(notMin);
			xPatchJump8(notMinusOne);
			xCMP_r32_imm32(C, 0);
			u8* nonZero = xJNE_rel8(0);
			// Division by zero: HI = dividend, LO = 1 for a negative one, else -1.
			xMOV_r32_r32(D, A);
			xSAR_r32_imm8(A, 31);
			xSHL_r32_imm8(A, 1);
			xNOT_r32(A);
			done[1] = xJMP_rel8(0);
			xPatchJump8(nonZero);
			xCDQ();
			xIDIV_r32(C);
		}
		else
		{
			xCMP_r32_imm32(C, 0);
			u8* nonZero = xJNE_rel8(0);
			xMOV_r32_r32(D, A);
			xMOV_r32_imm32(A, 0xFFFFFFFFu);
			done[0] = xJMP_rel8(0);
			xPatchJump8(nonZero);
			xXOR_r32_r32(D, D);
			xDIV_r32(C);
			done[1] = nullptr;
		}
		for (u8* jump : done)
			if (jump)
				xPatchJump8(jump);
		eeMulDivStore(false, Pipeline);
	}

	template <bool Signed, int Pipeline>
	void divEntry()
	{
		const u32 use = EeUse_ReadS | EeUse_ReadT | (Pipeline == 0 ? static_cast<u32>(EeUse_WriteLo | EeUse_WriteHi) : 0u);
		eeTemplateRdRsRt(divConst<Signed, Pipeline>, divCode<Signed, Pipeline>, divCode<Signed, Pipeline>,
			divCode<Signed, Pipeline>, use);
	}

	// ---- MADD, MADDU and their pipeline-1 forms: {HI, LO} low words += rs * rt

	template <bool Signed, int Pipeline>
	void maddEntry()
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		xmmSlotDeleteGpr(GuestLo, XmmDrop);
		xmmSlotDeleteGpr(GuestHi, XmmDrop);
		const uptr lo = hiloWord(GuestLo, Pipeline, 0), hi = hiloWord(GuestHi, Pipeline, 0);
		if (eeIsConst(rs) && eeIsConst(rt))
		{
			const u64 p = product(Signed, eeConstLo(rs), eeConstLo(rt));
			xMOV_r32_m32(A, lo);
			xMOV_r32_m32(C, hi);
			xADD_r32_imm32(A, static_cast<u32>(p));
			xADC_r32_imm32(C, static_cast<u32>(p >> 32));
		}
		else
		{
			eeSourceToMemory(rs);
			eeSourceToMemory(rt);
			multiplyOperands(Signed);
			xMOV_r32_r32(C, D);
			xADD_r32_m32(A, lo);
			xADC_r32_m32(C, hi);
		}
		xCDQ();
		if (rd != 0)
		{
			eeGprReleaseForWrite(rd);
			xMOV_m32_r32(eeGprLo(rd), A);
			xMOV_m32_r32(eeGprHi(rd), D);
		}
		xMOV_m32_r32(lo, A);
		xMOV_m32_r32(hiloWord(GuestLo, Pipeline, 1), D);
		xMOV_m32_r32(hi, C);
		xMOV_r32_r32(A, C);
		xCDQ();
		xMOV_m32_r32(hiloWord(GuestHi, Pipeline, 1), D);
	}
}

namespace R5900Rec
{
	void LUI()
	{
		const int rt = eeRt();
		if (rt == 0)
			return;
		eeGprBecomeConstant(rt);
		eeConstSetSext32(rt, eeImm() << 16);
	}

	void MFHI() { moveFromHiLo(GuestHi, 0); }
	void MFLO() { moveFromHiLo(GuestLo, 0); }
	void MTHI() { moveToHiLo(GuestHi, 0); }
	void MTLO() { moveToHiLo(GuestLo, 0); }
	void MFHI1() { moveFromHiLo(GuestHi, 1); }
	void MFLO1() { moveFromHiLo(GuestLo, 1); }
	void MTHI1() { moveToHiLo(GuestHi, 1); }
	void MTLO1() { moveToHiLo(GuestLo, 1); }
	void MOVZ() { movEntry<true>(); }
	void MOVN() { movEntry<false>(); }
	void MULT() { multEntry<true, 0>(); }
	void MULTU() { multEntry<false, 0>(); }
	void MULT1() { multEntry<true, 1>(); }
	void MULTU1() { multEntry<false, 1>(); }
	void DIV() { divEntry<true, 0>(); }
	void DIVU() { divEntry<false, 0>(); }
	void DIV1() { divEntry<true, 1>(); }
	void DIVU1() { divEntry<false, 1>(); }
	void MADD() { maddEntry<true, 0>(); }
	void MADDU() { maddEntry<false, 0>(); }
	void MADD1() { maddEntry<true, 1>(); }
	void MADDU1() { maddEntry<false, 1>(); }
}
