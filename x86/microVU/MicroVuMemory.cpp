// The lower translators that move data: VF and VI loads and stores of data memory, the moves
// between register files, the random-number register R and the VIF's TOP and ITOP.
#include "MicroVuCompile.h"
#include "MicroVuLanes.h"
#include "MicroVuRegAlloc.h"

#include "vif/Vif.h"
#include "vu/VuRegisters.h"

#include <algorithm>

namespace
{
	// The field helpers decode the instruction word the compile record currently holds. Lane masks
	// keep x in bit 3 and w in bit 0, so lane n is tested with 8 >> n throughout.
	u32 code(MicroVuInstance& mvu) { return mVUrec(mvu).code; }
	u32 fieldFt(u32 c) { return (c >> 16) & 31; }
	u32 fieldFs(u32 c) { return (c >> 11) & 31; }
	u32 fieldIt(u32 c) { return (c >> 16) & 15; }
	u32 fieldIs(u32 c) { return (c >> 11) & 15; }
	u32 fieldDest(u32 c) { return (c >> 21) & 15; }
	u32 fieldFsf(u32 c) { return (c >> 21) & 3; }
	// Sign-extends the low 11 bits: 0x7FF gives -1 and 0x400 gives -1024. The unit is quadwords.
	s32 imm11(u32 c) { return static_cast<s32>(c << 21) >> 21; }

	// The address goes into the generated code as a constant, so the object must stay where it is
	// while the code exists.
	xMem32 Word(const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem16 Half(const void* address) { return xMem16::FromAddress(reinterpret_cast<uptr>(address)); }

	u32* rHome(MicroVuInstance& mvu) { return &mVUregs(mvu).VI[VU_REG_R].UL[0]; }

	bool singleLane(u32 mask) { return mask == 8 || mask == 4 || mask == 2 || mask == 1; }
	// The lane mask of lane number 0 (x) to 3 (w).
	int laneMask(u32 lane) { return 8 >> lane; }

	// ---------------------------------------------------------------------------------
	// Data memory addresses

	u8* dataBase(MicroVuInstance& mvu) { return mVUregs(mvu).dataMem; }

	// The host address of quadword index q, at translation time: VU0's bit 10 reaches VU1's
	// registers as the run-time form does.
	u8* constantQword(MicroVuInstance& mvu, u32 q)
	{
		// Masking wraps the index inside data memory, so an offset of -1 from VI0 selects quadword
		// 0x3FF on VU1.
		if (mvu.index)
			return dataBase(mvu) + (q & 0x3FF) * 16;
		// A negative offset cast to u32 also has bit 10 set: -1 on VU0 lands on quadword 0x3F of
		// the register window.
		if (q & 0x400)
			return reinterpret_cast<u8*>(&vu1Regs) + (q & 0x3F) * 16;
		return dataBase(mvu) + (q & 0xFF) * 16;
	}

	// ecx holds a quadword index: the operand of its quadword, ecx changed.
	xMem128 indexedQword(MicroVuInstance& mvu)
	{
		u8* const base = dataBase(mvu);
		if (mvu.index)
		{
			// The mask also drops whatever an added offset carried above the index: VI 2 with
			// offset -3 gives 0xFFFFFFFF, hence quadword 1023. The shift turns quadwords into
			// bytes.
			xForm_AND.EmitRegImm(ecx, 0x3FF);
			xForm_SHL.EmitRegImm(ecx, 4);
		}
		else
		{
			// Bit 10 has to be tested before the masks below remove it. Both paths end with a byte
			// offset in ecx, so one operand form serves them.
			xForm_TEST.EmitRegImm(ecx, 0x400);
			const xPendingJump window(1, xCond_NE);
			xForm_AND.EmitRegImm(ecx, 0xFF);
			xForm_SHL.EmitRegImm(ecx, 4);
			const xPendingJump done(1, xCond_Always);
			window.SetTarget(1);
			xForm_AND.EmitRegImm(ecx, 0x3F);
			xForm_SHL.EmitRegImm(ecx, 4);
			// The returned operand adds base as its displacement, so the distance from base to
			// vu1Regs is added here and base cancels out.
			xForm_ADD.EmitRegImm(ecx, static_cast<s32>(reinterpret_cast<uptr>(&vu1Regs) - reinterpret_cast<uptr>(base)));
			done.SetTarget(1);
		}
		return xMem128::FromReg(ecx).AddDisplacement(static_cast<s32>(reinterpret_cast<uptr>(base)));
	}

	// The quadword VI[reg] + offset selects.
	xMem128 qwordAt(MicroVuInstance& mvu, u32 reg, s32 offset)
	{
		// VI0 is constantly 0, so the address is known now and no index code is emitted.
		if (!reg)
			return xMem128::FromAddress(reinterpret_cast<uptr>(constantQword(mvu, static_cast<u32>(offset))));
		xForm_MOVZX.EmitRegMem16(ecx, Half(&mVUregs(mvu).VI[reg]));
		if (offset)
			xForm_ADD.EmitRegImm(ecx, offset);
		return indexedQword(mvu);
	}

	// The quadword of the value in ecx (a VI value already loaded, zero-extended).
	xMem128 qwordOfEcx(MicroVuInstance& mvu, u32 reg)
	{
		// stepIndex leaves ecx unloaded for VI0, so the operand must not depend on it.
		if (!reg)
			return xMem128::FromAddress(reinterpret_cast<uptr>(constantQword(mvu, 0)));
		return indexedQword(mvu);
	}

	// ecx = VI[reg] - 1, written back (LQD, SQD); ecx = old VI[reg], VI[reg] + 1 written back
	// (LQI, SQI).
	void stepIndex(MicroVuInstance& mvu, u32 reg, bool decrement)
	{
		// VI0 cannot change, so there is neither a step nor a load of ecx.
		if (!reg)
			return;
		xForm_MOVZX.EmitRegMem16(ecx, Half(&mVUregs(mvu).VI[reg]));
		if (decrement)
		{
			// The 16-bit subtraction wraps 0 to 0xFFFF and leaves the upper half of ecx zero. ecx
			// must survive the write-back, because the caller addresses memory with it.
			xForm_SUB.EmitRegImm(cx, 1);
			mVUemitViWrite(mvu, reg, cx);
		}
		else
		{
			// The stepped value is built in eax so that ecx keeps the old index for the access.
			// The 16-bit add wraps 0xFFFF to 0.
			xForm_MOV.EmitRegReg(eax, ecx);
			xForm_ADD.EmitRegImm(ax, 1);
			mVUemitViWrite(mvu, reg, ax);
		}
	}

	// ---------------------------------------------------------------------------------
	// Analysis

	void analyseVfRead(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		// VF0 is constant, so reading it neither stalls nor takes a read slot.
		if (!reg || !mask)
			return;
		MicroVuCompileRecord& rec = mVUrec(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		// The pair waits for the slowest lane it reads; lanes outside the mask cost nothing.
		for (int lane = 0; lane < 4; lane++)
			if (mask & (8 >> lane))
				pair.cycles = std::max(pair.cycles, rec.curState.vfStall[reg][lane]);
		// A slot with register 0 counts as free, which works because VF0 is never recorded.
		MicroVuVfUse& use = pair.lowerRead[0].reg ? pair.lowerRead[1] : pair.lowerRead[0];
		use.reg = static_cast<u8>(reg);
		use.x = (mask >> 3) & 1;
		use.y = (mask >> 2) & 1;
		use.z = (mask >> 1) & 1;
		use.w = mask & 1;
	}

	void analyseVfWrite(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		if (!reg || !mask)
			return;
		MicroVuCompileRecord& rec = mVUrec(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		// The result goes into opTemp, apart from the curState stalls that reads consult. Each
		// written lane gets a latency of 4, the others 0.
		rec.opTemp.vfReg1 = static_cast<u8>(reg);
		for (int lane = 0; lane < 4; lane++)
			rec.opTemp.vfStall1[lane] = mask & (8 >> lane) ? 4 : 0;
		pair.lowerWrite.reg = static_cast<u8>(reg);
		pair.lowerWrite.x = (mask >> 3) & 1;
		pair.lowerWrite.y = (mask >> 2) & 1;
		pair.lowerWrite.z = (mask >> 1) & 1;
		pair.lowerWrite.w = mask & 1;
	}

	// The code pass writes VF: not when the pair keeps only the lower side effect.
	bool writesVf(MicroVuInstance& mvu, u32 mask)
	{
		return mask && !mVUpair(mvu).keepLowerFirst;
	}

	// A slot that the instruction fills completely for the lanes of mask of reg.
	xRegXmm slotFor(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		// No source register is given and loading is off, so the caller must write each lane of
		// mask before releasing the slot.
		return mvu.allocator->Acquire(-1, static_cast<int>(reg), static_cast<int>(mask), false);
	}

	// slot = eax in the lanes of mask (a single lane in x).
	void fillFromEax(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		const xRegXmm slot = slotFor(mvu, reg, mask);
		// MOVD fills lane x, where a single-lane slot keeps its value whichever lane it stands
		// for. Wider masks need the value copied to all four lanes.
		xMOVD_xmm_r32_form(slot, eax);
		if (!singleLane(mask))
			xForm_PSHUFD.EmitXmmXmmImm(slot, slot, 0);
		mvu.allocator->clearNeeded(slot);
	}

	// eax = lane fsf of Fs.
	void laneToEax(MicroVuInstance& mvu, u32 reg, u32 lane)
	{
		// MOVD takes the lowest lane, so this relies on a single-lane acquire delivering the
		// wanted lane there.
		const xRegXmm r = mvu.allocator->Acquire(static_cast<int>(reg), 0, laneMask(lane), true);
		xMOVD_r32_xmm_form(eax, r);
		mvu.allocator->clearNeeded(r);
	}

	// ---------------------------------------------------------------------------------
	// VF loads and stores

	enum class Step
	{
		None,
		// The access uses the old index; the register is raised by one.
		Increment,
		// The register is lowered by one first, and the access uses the new index.
		Decrement
	};

	// The analysis pass records reads, writes and dropped halves; the emit pass generates code
	// according to those decisions. Other passes do nothing here.
	void loadVf(MicroVuInstance& mvu, int pass, Step step)
	{
		const u32 c = code(mvu), ft = fieldFt(c), is = fieldIs(c), dest = fieldDest(c);
		if (pass == MicroVuPassAnalyse)
		{
			mVUanalyseViRead(mvu, is);
			MicroVuPairInfo& pair = mVUpair(mvu);
			if (step != Step::None && is)
				mVUanalyseViWrite(mvu, is, 1);
			if (!ft || !dest)
			{
				// With no VF result a plain LQ does nothing and is skipped, but LQI and LQD must
				// still move their index register. With VI0 as the index even that effect is gone.
				if (step == Step::None || !is)
					pair.skipLower = 1;
				else
					pair.keepLowerFirst = 1;
				return;
			}
			analyseVfWrite(mvu, ft, dest);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		xMem128 address = xMem128::FromAddress(0);
		if (step == Step::None)
		{
			if (!writesVf(mvu, dest))
				return;
			address = qwordAt(mvu, is, imm11(c));
		}
		else
		{
			// The step comes before the test below because the index moves even when the loaded
			// value is dropped.
			stepIndex(mvu, is, step == Step::Decrement);
			if (!writesVf(mvu, dest) || !ft)
				return;
			address = qwordOfEcx(mvu, is);
		}
		// The address may depend on ecx, so nothing between its computation and the load may
		// change that register.
		const xRegXmm slot = slotFor(mvu, ft, dest);
		mVUloadLanes(slot, address, static_cast<int>(dest));
		mvu.allocator->clearNeeded(slot);
	}

	void storeVf(MicroVuInstance& mvu, int pass, Step step)
	{
		const u32 c = code(mvu), fs = fieldFs(c), it = fieldIt(c), dest = fieldDest(c);
		if (pass == MicroVuPassAnalyse)
		{
			mVUanalyseViRead(mvu, it);
			analyseVfRead(mvu, fs, dest);
			if (step != Step::None)
				mVUanalyseViWrite(mvu, it, 1);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		xMem128 address = xMem128::FromAddress(0);
		if (step == Step::None)
			address = qwordAt(mvu, it, imm11(c));
		else
		{
			// Stepping precedes the empty-mask test, so SQI and SQD with no lanes selected still
			// move the index.
			stepIndex(mvu, it, step == Step::Decrement);
			address = qwordOfEcx(mvu, it);
		}
		if (!dest)
			return;
		// Target 0 makes this a read: Fs is loaded for the lanes of dest and is not marked as
		// changed.
		const xRegXmm r = mvu.allocator->Acquire(static_cast<int>(fs), 0, static_cast<int>(dest), true);
		mVUstoreLanes(address, static_cast<int>(dest), r);
		mvu.allocator->clearNeeded(r);
	}

	// ---------------------------------------------------------------------------------
	// VI loads and stores

	u32 firstLaneOffset(u32 dest)
	{
		// The search runs from x to w, so a mask of 6 (y and z) yields offset 4.
		for (u32 lane = 0; lane < 4; lane++)
			if (dest & (8 >> lane))
				return lane * 4;
		return 0;
	}

	void loadVi(MicroVuInstance& mvu, int pass, bool withOffset)
	{
		const u32 c = code(mvu), it = fieldIt(c), is = fieldIs(c), dest = fieldDest(c);
		if (pass == MicroVuPassAnalyse)
		{
			mVUanalyseViRead(mvu, is);
			// Without a target or a lane the load has no effect. The emit pass relies on this and
			// tests neither again.
			if (!it || !dest)
				mVUpair(mvu).skipLower = 1;
			else
				mVUanalyseViWrite(mvu, it, 4);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		// ILWR has no offset field, so its low bits must not be decoded as one.
		xMem128 address = withOffset ? qwordAt(mvu, is, imm11(c)) : qwordAt(mvu, is, 0);
		// The low half of the lane is loaded: dest 2 (z) reads the 16 bits at byte 8 of the
		// quadword.
		xForm_MOVZX.EmitRegMem16(eax, xMem16(address).AddDisplacement(static_cast<s32>(firstLaneOffset(dest))));
		mVUemitViWrite(mvu, it, ax);
	}

	void storeVi(MicroVuInstance& mvu, int pass, bool withOffset)
	{
		const u32 c = code(mvu), it = fieldIt(c), is = fieldIs(c), dest = fieldDest(c);
		if (pass == MicroVuPassAnalyse)
		{
			mVUanalyseViRead(mvu, is);
			mVUanalyseViRead(mvu, it);
			return;
		}
		if (pass != MicroVuPassEmit || !dest)
			return;
		// The address may occupy ecx, so the value travels in eax.
		const xMem128 address = withOffset ? qwordAt(mvu, is, imm11(c)) : qwordAt(mvu, is, 0);
		// Zero extension makes each stored word hold the VI value with a clear upper half.
		if (it)
			xForm_MOVZX.EmitRegMem16(eax, Half(&mVUregs(mvu).VI[it]));
		else
			xForm_XOR.EmitRegReg(eax, eax);
		for (u32 lane = 0; lane < 4; lane++)
			if (dest & (8 >> lane))
				xForm_MOV.EmitMemReg(xMem32(address).AddDisplacement(static_cast<s32>(lane * 4)), eax);
	}

	// ---------------------------------------------------------------------------------
	// Random-number register

	// The value in eax made a float in [1, 2) and stored as R.
	void storeR(MicroVuInstance& mvu, const xReg32& value)
	{
		// Keeps the 23 fraction bits and sets the exponent of 1.0: 0x40490FDB becomes 0x3FC90FDB.
		// The register passed in is changed.
		xForm_AND.EmitRegImm(value, 0x7FFFFF);
		xForm_OR.EmitRegImm(value, 0x3F800000);
		xForm_MOV.EmitMemReg(Word(rHome(mvu)), value);
	}

	// Fs.fsf reads something but VF0's x, y and z, which are 0.
	bool readsLane(u32 fs, u32 fsf) { return fs || fsf == 3; }

	void randomToFt(MicroVuInstance& mvu, int pass, bool next)
	{
		const u32 c = code(mvu), ft = fieldFt(c), dest = fieldDest(c);
		if (pass == MicroVuPassAnalyse)
		{
			// Marks R as used even when the VF result is dropped.
			mVUrec(mvu).opTemp.r = 1;
			if (!ft || !dest)
			{
				// RNEXT still has to advance R when there is no VF result, while RGET then has
				// nothing to do.
				if (next)
					mVUpair(mvu).keepLowerFirst = 1;
				else
					mVUpair(mvu).skipLower = 1;
				return;
			}
			analyseVfWrite(mvu, ft, dest);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		if (next)
		{
			// The fraction shifts left by one, bit 4 XOR bit 22 entering at bit 0.
			xForm_MOV.EmitRegMem(edx, Word(rHome(mvu)));
			xForm_MOV.EmitRegReg(eax, edx);
			xForm_SHR.EmitRegImm(eax, 4);
			xForm_AND.EmitRegImm(eax, 1);
			xForm_MOV.EmitRegReg(ecx, edx);
			xForm_SHR.EmitRegImm(ecx, 22);
			xForm_AND.EmitRegImm(ecx, 1);
			// The shift leaves bit 0 clear, so the last XOR simply inserts the new bit. From
			// 0x3F800010, bit 4 is 1 and bit 22 is 0, and storeR turns 0x7F000021 into 0x3F800021.
			xForm_SHL.EmitRegImm(edx, 1);
			xForm_XOR.EmitRegReg(eax, ecx);
			xForm_XOR.EmitRegReg(edx, eax);
			storeR(mvu, edx);
			// fillFromEax expects the value in eax, and storeR has already normalised edx.
			xForm_MOV.EmitRegReg(eax, edx);
		}
		else
			xForm_MOV.EmitRegMem(eax, Word(rHome(mvu)));
		if (ft && writesVf(mvu, dest))
			fillFromEax(mvu, ft, dest);
	}

	void randomFromFs(MicroVuInstance& mvu, int pass, bool xorInto)
	{
		const u32 c = code(mvu), fs = fieldFs(c), fsf = fieldFsf(c);
		if (pass == MicroVuPassAnalyse)
		{
			analyseVfRead(mvu, fs, static_cast<u32>(laneMask(fsf)));
			mVUrec(mvu).opTemp.r = 1;
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		if (!readsLane(fs, fsf))
		{
			// A zero source gives RINIT an empty fraction, which is 1.0, and leaves R unchanged
			// under RXOR, so no lane is read.
			if (!xorInto)
				xForm_MOV.EmitMemImm(Word(rHome(mvu)), 0x3F800000);
			return;
		}
		laneToEax(mvu, fs, fsf);
		if (xorInto)
		{
			// The exponent bits stay.
			xForm_AND.EmitRegImm(eax, 0x7FFFFF);
			xForm_XOR.EmitMemReg(Word(rHome(mvu)), eax);
		}
		else
			storeR(mvu, eax);
	}

	// XTOP, XITOP: It = the unit's VIF TOP or ITOP.
	void vifRegister(MicroVuInstance& mvu, int pass, bool itop)
	{
		const u32 it = fieldIt(code(mvu));
		if (pass == MicroVuPassAnalyse)
		{
			if (!it)
				mVUpair(mvu).skipLower = 1;
			else
				mVUanalyseViWrite(mvu, it, 1);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		// The register block is chosen at translation time and its address becomes part of the
		// code; the value is read on each execution.
		VifRegisterBlock& vif = vuGetVifRegs(mVUregs(mvu));
		xForm_MOVZX.EmitRegMem16(eax, Half(itop ? &vif.ITOP : &vif.TOP));
		// ITOP is cut to the unit's data memory size in quadwords, 1024 or 256.
		if (itop)
			xForm_AND.EmitRegImm(eax, mvu.index ? 0x3FF : 0xFF);
		mVUemitViWrite(mvu, it, ax);
	}
}

void mVU_LQ(MicroVuInstance& mvu, int pass) { loadVf(mvu, pass, Step::None); }
void mVU_LQI(MicroVuInstance& mvu, int pass) { loadVf(mvu, pass, Step::Increment); }
void mVU_LQD(MicroVuInstance& mvu, int pass) { loadVf(mvu, pass, Step::Decrement); }
void mVU_SQ(MicroVuInstance& mvu, int pass) { storeVf(mvu, pass, Step::None); }
void mVU_SQI(MicroVuInstance& mvu, int pass) { storeVf(mvu, pass, Step::Increment); }
void mVU_SQD(MicroVuInstance& mvu, int pass) { storeVf(mvu, pass, Step::Decrement); }
void mVU_ILW(MicroVuInstance& mvu, int pass) { loadVi(mvu, pass, true); }
void mVU_ILWR(MicroVuInstance& mvu, int pass) { loadVi(mvu, pass, false); }
void mVU_ISW(MicroVuInstance& mvu, int pass) { storeVi(mvu, pass, true); }
void mVU_ISWR(MicroVuInstance& mvu, int pass) { storeVi(mvu, pass, false); }

void mVU_MOVE(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), ft = fieldFt(c), fs = fieldFs(c), dest = fieldDest(c);
	if (pass == MicroVuPassAnalyse)
	{
		// Moving a register to itself changes nothing, so it is dropped like a move to VF0 or one
		// with no lanes.
		if (!ft || ft == fs || !dest)
		{
			mVUpair(mvu).skipLower = 1;
			return;
		}
		analyseVfRead(mvu, fs, dest);
		analyseVfWrite(mvu, ft, dest);
		return;
	}
	if (pass != MicroVuPassEmit || !writesVf(mvu, dest))
		return;
	// The acquire is the whole move: it loads Fs and hands the register over as the lanes dest of
	// Ft.
	const xRegXmm r = mvu.allocator->Acquire(static_cast<int>(fs), static_cast<int>(ft), static_cast<int>(dest), true);
	mvu.allocator->clearNeeded(r);
}

void mVU_MR32(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), ft = fieldFt(c), fs = fieldFs(c), dest = fieldDest(c);
	// Destination lane x reads y, y reads z, z reads w, w reads x.
	const u32 reads = ((dest >> 1) | (dest << 3)) & 15;
	if (pass == MicroVuPassAnalyse)
	{
		if (!ft || !dest)
		{
			mVUpair(mvu).skipLower = 1;
			return;
		}
		// For dest 9 (x and w) the mask is (4 | 72) & 15 = 12, so y and x are read.
		analyseVfRead(mvu, fs, reads);
		analyseVfWrite(mvu, ft, dest);
		return;
	}
	if (pass != MicroVuPassEmit || !writesVf(mvu, dest))
		return;
	MicroVuXmmAllocator& regs = *mvu.allocator;
	// The source is requested as a full register, since the shuffles below address lanes by their
	// normal position. It stays held while the target slot is acquired.
	const xRegXmm s = regs.Acquire(static_cast<int>(fs), -1, 0, true);
	const xRegXmm slot = slotFor(mvu, ft, dest);
	if (singleLane(dest))
	{
		// Indexed by the mask itself: 8 takes lane 1, 4 takes lane 2, 2 takes lane 3 and 1 takes
		// lane 0. Other entries are not reached.
		static const int sourceLane[9] = {0, 0, 3, 0, 2, 0, 0, 0, 1};
		mVUbroadcastLane(slot, s, sourceLane[dest]);
	}
	else
		xForm_PSHUFD.EmitXmmXmmImm(slot, s, 0x39);
	regs.clearNeeded(slot);
	regs.clearNeeded(s);
}

void mVU_MFIR(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), ft = fieldFt(c), is = fieldIs(c), dest = fieldDest(c);
	if (pass == MicroVuPassAnalyse)
	{
		mVUanalyseViRead(mvu, is);
		if (!ft || !dest)
			mVUpair(mvu).skipLower = 1;
		else
			analyseVfWrite(mvu, ft, dest);
		return;
	}
	if (pass != MicroVuPassEmit || !writesVf(mvu, dest))
		return;
	// The value is sign-extended, unlike in the integer stores: 0xFFFF becomes 0xFFFFFFFF in each
	// lane.
	if (is)
		xForm_MOVSX.EmitRegMem16(eax, Half(&mVUregs(mvu).VI[is]));
	else
		xForm_XOR.EmitRegReg(eax, eax);
	fillFromEax(mvu, ft, dest);
}

void mVU_MTIR(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), it = fieldIt(c), fs = fieldFs(c), fsf = fieldFsf(c);
	if (pass == MicroVuPassAnalyse)
	{
		if (!it)
		{
			mVUpair(mvu).skipLower = 1;
			return;
		}
		analyseVfRead(mvu, fs, static_cast<u32>(laneMask(fsf)));
		mVUanalyseViWrite(mvu, it, 1);
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	// The lane's raw bits are taken without conversion and the low 16 are kept: 0x00012345 gives
	// 0x2345.
	laneToEax(mvu, fs, fsf);
	mVUemitViWrite(mvu, it, ax);
}

void mVU_RINIT(MicroVuInstance& mvu, int pass) { randomFromFs(mvu, pass, false); }
void mVU_RXOR(MicroVuInstance& mvu, int pass) { randomFromFs(mvu, pass, true); }
void mVU_RGET(MicroVuInstance& mvu, int pass) { randomToFt(mvu, pass, false); }
void mVU_RNEXT(MicroVuInstance& mvu, int pass) { randomToFt(mvu, pass, true); }
void mVU_XTOP(MicroVuInstance& mvu, int pass) { vifRegister(mvu, pass, false); }
void mVU_XITOP(MicroVuInstance& mvu, int pass) { vifRegister(mvu, pass, true); }
