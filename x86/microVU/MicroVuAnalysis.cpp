// The pipeline model of the block compiler: cycle accounting per pair, the flag look-ahead at a
// block's end, the flag instances, their rotation at block transitions and the pair emitter.
#include "MicroVuCompile.h"
#include "MicroVuRegAlloc.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "vu/VuRegisters.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
	// Models the pipeline while a block is analysed and then emits its pairs from what was
	// recorded. mVUsetCycles and mVUincCycles advance curState and mark each pair's emission
	// order, and the look-ahead decides which flags a successor needs exactly. mVUinitFlagTable
	// must run before mVUassignFlagInstances, whose instance numbers the emission uses, and
	// mVUnormalizeFlags then needs the finished table. All of them work on the per-unit record and
	// pair table held here, with curPC selecting the current pair.
	MicroVuCompileRecord mVUrecords[2];
	MicroVuPairInfo mVUpairs[2][2048];

	// Stops at 0 instead of wrapping: 3 less 5 gives 0.
	u8 decrease(u8 counter, u32 x)
	{
		return counter > x ? static_cast<u8>(counter - x) : 0;
	}

	void raise(u8& counter, u8 value)
	{
		counter = std::max(counter, value);
	}

	struct LookAhead
	{
		// Start addresses already walked; a loop back to one of them ends that path.
		std::vector<u32> visited;
		u32 pairsLeft; // one micro memory of pairs over all paths
	};

	// Answers as for a jump whose target is known only at run time.
	void lookAheadUnknown(MicroVuInstance& mvu, u32 n, u32 written)
	{
		// Bits 0 to 2 ask for an exact status, MAC and clip match. From a count of 4 on, nothing
		// is forced.
		if (!emuConfig.speedhacks.Get(Speedhack_vuBlockHack) && n + written < 4)
			mVUrec(mvu).curState.needExactMatch |= 7;
	}

	// Follows the code from pc until four pairs have been counted, starting with the first that
	// writes flags. written turns 1 at that pair and is added to n after each pair, so a write in
	// the first pair ends the walk after the fourth. A branch is followed by recursion with the
	// counts reached so far.
	void mVUflagLookAhead(MicroVuInstance& mvu, u32 pc, u32 n, u32 written, LookAhead& look)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		// Aligns to a pair and wraps in micro memory: for VU0, 0x1008 becomes 0x008.
		pc &= mvu.microMemSize - 8;
		if (std::find(look.visited.begin(), look.visited.end(), pc) != look.visited.end())
			return;
		look.visited.push_back(pc);
		// The translators take their input from the record, so the walk borrows these fields and
		// must put them back before returning.
		const u32 savedPC = rec.curPC, savedBranch = rec.branch, savedCode = rec.code;
		rec.curPC = pc / 4;
		rec.branch = 0;
		u8& exact = rec.curState.needExactMatch;

		int endCountdown = 0;    // pairs still followed after an E bit
		int branchCountdown = 0; // pairs until a branch is acted on
		u32 pendingBranch = 0, pendingTarget = 0;
		while (n < 4)
		{
			if (look.pairsLeft == 0)
			{
				// Code that never writes flags, ends or leaves: answer as for JR.
				lookAheadUnknown(mvu, n, written);
				break;
			}
			look.pairsLeft--;
			const u32 upper = mVUword(mvu, rec.curPC + 1);
			// Bit 3 is scratch: cleared before the upper word is analysed and read into written
			// right after it.
			exact &= ~8;
			rec.code = upper;
			rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
			mVUupper(mvu, MicroVuPassLookAhead);
			written |= (exact >> 3) & 1;
			if (!(upper & (1u << 31)))
			{
				rec.curPC = (rec.curPC - 1) & mvu.progWordMask;
				rec.code = mVUword(mvu, rec.curPC);
				rec.branch = 0;
				mVUlower(mvu, MicroVuPassLookAhead);
				rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
			}
			const bool eBit = (upper & (1u << 30)) != 0;
			bool stop = false;
			if (branchCountdown && --branchCountdown == 0)
			{
				// The delay slot is analysed: act on the branch (an E bit here cancels it).
				if (eBit)
				{
					endCountdown = 1;
				}
				else if (pendingBranch >= MicroVuBranch_JR)
				{
					lookAheadUnknown(mvu, n, written);
					stop = true;
				}
				else
				{
					// The delay slot's own count is added here because n += written below has not
					// run yet. After a conditional branch the loop goes on with the fall-through
					// path; B and BAL have none.
					mVUflagLookAhead(mvu, pendingTarget, n + written, written, look);
					if (pendingBranch <= MicroVuBranch_BAL)
						stop = true;
				}
			}
			else if (endCountdown && --endCountdown == 0)
			{
				stop = true;
			}
			if (rec.branch && !stop)
			{
				pendingBranch = rec.branch;
				// Computed now, while curPC is still on the branch's pair.
				pendingTarget = mVUbranchTarget(mvu);
				branchCountdown = 1;
				endCountdown = 0; // a branch in an E-bit pair cancels the E bit's stop
			}
			else if (eBit && !branchCountdown && !stop)
			{
				endCountdown = 1;
			}
			// With all three bits set, further pairs cannot change the answer.
			if (stop || (exact & 7) == 7)
				break;
			n += written;
			rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		}
		rec.curPC = savedPC;
		rec.branch = savedBranch;
		rec.code = savedCode;
		// Clears the scratch bit, since needExactMatch is part of the state that blocks are
		// matched by.
		exact &= ~8;
	}

	xMem32 Word(const void* address)
	{
		return xMem32::FromAddress(reinterpret_cast<uptr>(address));
	}
	xMem128 Vector(const void* address)
	{
		return xMem128::FromAddress(reinterpret_cast<uptr>(address));
	}

	void moveReg(const xReg32& to, const xReg32& from)
	{
		if (to != from)
			xForm_MOV.EmitRegReg(to, from);
	}

	void statusUpdate(MicroVuInstance& mvu)
	{
		const MicroVuPairInfo& pair = mVUpair(mvu);
		if (!pair.divFlagDue)
			return;
		const xReg32 dst = mVUstatusReg(pair.status.writeInst);
		// When the upper word computes no status, the new instance has no contents yet, so it
		// starts as a copy of the previous one.
		if (!pair.status.doFlag)
			moveReg(dst, mVUstatusReg(pair.status.prevInst));
		// Clears bits 18 and 19, the division flags, before the pending ones are merged in.
		xForm_AND.EmitRegImm(dst, static_cast<s32>(0xFFF3FFFF));
		xForm_OR.EmitRegMem(dst, Word(&mvu.statusDivSticky));
	}

	// The upper and lower word of the current pair (curPC is the upper word's).
	void emitUpper(MicroVuInstance& mvu)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		rec.code = mVUword(mvu, rec.curPC);
		mVUupper(mvu, MicroVuPassEmit);
	}
	void emitLower(MicroVuInstance& mvu)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		rec.curPC = (rec.curPC - 1) & mvu.progWordMask;
		rec.code = mVUword(mvu, rec.curPC);
		mVUlower(mvu, MicroVuPassEmit);
		rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
	}

	void mVUloadIReg(MicroVuInstance& mvu)
	{
		mvu.allocator->DropIReg();
		u32 value = mVUword(mvu, mVUrec(mvu).curPC - 1);
		if (emuConfig.cpu.recompiler.Get(Rec_vuOverflow) && (value & 0x7FFFFFFF) > 0x7F7FFFFF)
		{
			if (DevelLogEnabled)
				ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: Clamping I Reg", mvu.index);
			// Turns infinities and NaNs into the largest finite value and keeps the sign:
			// 0xFFC00000 becomes 0xFF7FFFFF.
			value = (value & 0xFF7FFFFF) | 0x7F7FFFFF;
		}
		xForm_MOV.EmitMemImm(Word(&mVUregs(mvu).VI[21]), static_cast<s32>(value));
	}

	// Emits the lower word first because it reads what the upper writes. If the upper also reads
	// the lower's target, that VF's old value is kept aside and put back for the upper word, and
	// the new value is written last.
	void mVUemitBackupPair(MicroVuInstance& mvu)
	{
		const MicroVuPairInfo& pair = mVUpair(mvu);
		if (!pair.backupVf || pair.keepLowerFirst)
		{
			emitLower(mvu);
			emitUpper(mvu);
			statusUpdate(mvu);
			return;
		}
		if (DevelLogEnabled)
			ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: Backing Up VF Reg [%04x]", mvu.index, mVUpairAddress(mvu));
		MicroVuXmmAllocator& regs = *mvu.allocator;
		const int vf = pair.lowerWrite.reg;
		const xRegXmm r = regs.Acquire(vf, -1, 0, false);
		const xRegXmm t = regs.Acquire(-1, -1, 0, false);
		xForm_MOVAPS.EmitXmmXmm(t, r);
		regs.clearNeeded(r);
		emitLower(mvu);
		const xRegXmm c = regs.Acquire(vf, vf, 15, false);
		// Swaps without a third register. With old value A in t and new value B in c, t becomes
		// A^B, c becomes A and t becomes B, so the upper word now reads A.
		xForm_XORPS.EmitXmmXmm(t, c);
		xForm_XORPS.EmitXmmXmm(c, t);
		xForm_XORPS.EmitXmmXmm(t, c);
		regs.clearNeeded(c);
		emitUpper(mvu);
		statusUpdate(mvu);
		const xRegXmm n = regs.Acquire(-1, vf, 15, false);
		// The lower word's result finally takes its place in the VF.
		xForm_MOVAPS.EmitXmmXmm(n, t);
		regs.clearNeeded(n);
		regs.clearNeeded(t);
	}
}

MicroVuCompileRecord& mVUrec(MicroVuInstance& mvu)
{
	return mVUrecords[mvu.index];
}

MicroVuPairInfo* mVUpairInfos(MicroVuInstance& mvu)
{
	return mVUpairs[mvu.index];
}

// Either word of a pair finds the same entry: words 6 and 7 both give pair 3.
MicroVuPairInfo& mVUpairAt(MicroVuInstance& mvu, u32 wordPc)
{
	return mVUpairs[mvu.index][(wordPc & mvu.progWordMask) / 2];
}

MicroVuPairInfo& mVUpair(MicroVuInstance& mvu)
{
	return mVUpairAt(mvu, mVUrec(mvu).curPC);
}

void mVUincCycles(MicroVuInstance& mvu, u32 x)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPipelineState& s = rec.curState;
	MicroVuPairInfo& pair = mVUpair(mvu);
	rec.blockCycles += x;
	for (int reg = 1; reg < 32; reg++)
		for (u8& lane : s.vfStall[reg])
			lane = decrease(lane, x);
	for (int reg = 1; reg < 16; reg++)
		s.viStall[reg] = decrease(s.viStall[reg], x);
	if (s.q)
	{
		const bool wasAbove = s.q > 4;
		s.q = decrease(s.q, x);
		// The division flags fall due in the pair where the countdown crosses from above 4 to 4 or
		// less: 7 less 3 marks it, 7 less 1 does not.
		if (wasAbove && s.q <= 4)
			pair.divFlagDue = 1;
		if (!s.q)
			rec.qInstance ^= 1;
	}
	if (s.p)
	{
		s.p = decrease(s.p, x);
		// The instance also flips when this pair starts a new P operation, even if the old
		// countdown has not reached 0.
		if (!s.p || rec.opTemp.p)
			rec.pInstance ^= 1;
	}
	if (s.xgkick)
	{
		s.xgkick = decrease(s.xgkick, x);
		if (!s.xgkick)
			pair.xgkickDue = 1;
	}
	s.r = decrease(s.r, x);
}

// VF0 never counts as an overlap, and the same register with no common lane doesn't either.
bool mVUvfOverlap(const MicroVuVfUse& a, const MicroVuVfUse& b)
{
	return a.reg && a.reg == b.reg && ((a.x && b.x) || (a.y && b.y) || (a.z && b.z) || (a.w && b.w));
}

void mVUsetCycles(MicroVuInstance& mvu)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPairInfo& pair = mVUpair(mvu);
	const MicroVuOpTemp& t = rec.opTemp;
	MicroVuPipelineState& s = rec.curState;
	// Stall cycles are taken off before this pair's own latencies are raised below; the other way
	// round would shorten the new ones.
	mVUincCycles(mvu, pair.cycles);
	// Both words write the same VF. The lower one is dropped unless it also produces R or a VI
	// register, in which case it must still run.
	if (t.vfReg0 && t.vfReg0 == t.vfReg1)
	{
		if (t.r || t.viReg)
			pair.keepLowerFirst = 1;
		else
			pair.skipLower = 1;
	}
	// Both words of a pair read the registers as they were before it, so a lower word that reads
	// the upper's target has to be emitted first.
	if (pair.upperWrite.reg
		&& (mVUvfOverlap(pair.upperWrite, pair.lowerRead[0]) || mVUvfOverlap(pair.upperWrite, pair.lowerRead[1])))
		pair.lowerFirst = 1;
	if (pair.lowerFirst
		&& (mVUvfOverlap(pair.lowerWrite, pair.upperRead[0]) || mVUvfOverlap(pair.lowerWrite, pair.upperRead[1])))
		pair.backupVf = 1;
	// The longer of the old and new latency stays. Register 0 may be raised here too, which is why
	// it is zeroed afterwards.
	for (int lane = 0; lane < 4; lane++)
	{
		raise(s.vfStall[t.vfReg0 & 31][lane], t.vfStall0[lane]);
		raise(s.vfStall[t.vfReg1 & 31][lane], t.vfStall1[lane]);
	}
	raise(s.viStall[t.viReg & 15], t.viStall);
	raise(s.q, t.q);
	raise(s.p, t.p);
	raise(s.r, t.r);
	raise(s.xgkick, t.xgkick);
	// VF0 and VI0 never stall.
	std::memset(s.vfStall[0], 0, 4);
	s.viStall[0] = 0;
}

// Counters at 1 drop to 0 and higher ones keep their value. A Q or P countdown that ends this way
// flips its instance, as it does in mVUincCycles.
void mVUtickState(MicroVuInstance& mvu)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPipelineState& s = rec.curState;
	for (auto& reg : s.vfStall)
		for (u8& lane : reg)
			if (lane == 1)
				lane = 0;
	for (u8& reg : s.viStall)
		if (reg == 1)
			reg = 0;
	if (s.q)
	{
		if (s.q == 1)
			s.q = 0;
		if (!s.q)
			rec.qInstance ^= 1;
	}
	if (s.p)
	{
		if (s.p == 1)
			s.p = 0;
		s.r = 0;
		if (!s.p)
			rec.pInstance ^= 1;
	}
	else
	{
		s.r = 0;
	}
}

void mVUflagLookAheadStart(MicroVuInstance& mvu, u32 pc)
{
	LookAhead look;
	// At most one micro memory of pairs: 512 for VU0, 2048 for VU1.
	look.pairsLeft = mvu.microMemSize / 8;
	mVUflagLookAhead(mvu, pc, 0, 0, look);
}

// Picks the newest instance already visible at the cycle, where -1 marks one that never counts.
// With {4, 6, -1, 2} and cycle 5 the answer is instance 0; with no candidate it is 0 as well.
int mVUlatestInstance(s32 cycle, const s32 (&written)[4])
{
	int best = -1;
	for (int i = 0; i < 4; i++)
		if (written[i] >= 0 && written[i] <= cycle && (best < 0 || written[i] > written[best]))
			best = i;
	return best < 0 ? 0 : best;
}

// Lists the instance visible at each of four successive cycles and returns the number of runs: {2,
// 2, 3, 3} gives 2.
int mVUinstancesForCycles(s32 cycle, const s32 (&written)[4], int (&out)[4])
{
	int runs = 1;
	for (int k = 0; k < 4; k++)
	{
		out[k] = mVUlatestInstance(cycle + k, written);
		if (k && out[k] != out[k - 1])
			runs++;
	}
	return runs;
}

void mVUinitFlagTable(MicroVuInstance& mvu, MicroVuFlagTable& table)
{
	const MicroVuPipelineState& entry = mVUrec(mvu).curBlock->entryState;
	// For an exact match, instance i becomes visible at cycle i, the layout mVUnormalizeFlags
	// leaves behind.
	for (auto& flag : table.written)
		for (int i = 0; i < 4; i++)
			flag[i] = i;
	table.counter[0] = table.counter[1] = table.counter[2] = 0;
	table.cur = 0;
	auto loose = [&](int flag, u32 counter) {
		table.counter[flag] = counter;
		for (s32& w : table.written[flag])
			w = -1;
		// Only the instance written last is known here, the one before the counter: counter 2
		// makes instance 1 valid, counter 0 makes it 3.
		table.written[flag][(counter - 1) & 3] = 0;
	};
	if (!(entry.needExactMatch & 1))
		loose(MicroVuFlagTable::Status, entry.flagInfo & 3);
	if (!(entry.needExactMatch & 4))
		loose(MicroVuFlagTable::Clip, (entry.flagInfo >> 2) & 3);
	if (!(entry.needExactMatch & 2))
		for (s32& w : table.written[MicroVuFlagTable::Mac])
			w = -1;
}

void mVUassignFlagInstances(MicroVuInstance& mvu, MicroVuFlagTable& table)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	u32 pc = rec.startPC;
	for (u32 i = 0; i < rec.pairCount; i++, pc += 2)
	{
		MicroVuPairInfo& pair = mVUpairAt(mvu, pc);
		// The pair's stalls pass before its flags are read; its own cycle is added at the end of
		// the loop.
		table.cur += pair.cycles;
		// With the status hack on, an update not marked keep is dropped and takes no instance.
		if (rec.statusFlagHack && !pair.status.keep)
			pair.status.doFlag = 0;
		MicroVuFlagUse* uses[3] = {&pair.status, &pair.mac, &pair.clip};
		const bool updates[3] = {pair.status.doFlag || pair.setsStatus || pair.divFlagDue, pair.mac.doFlag != 0,
			pair.clip.doFlag != 0};
		for (int f = 0; f < 3; f++)
		{
			// Looked up before this pair's write is entered, so a pair never reads its own result.
			uses[f]->readInst = static_cast<u8>(mVUlatestInstance(table.cur, table.written[f]));
			uses[f]->writeInst = static_cast<u8>(table.counter[f]);
			uses[f]->prevInst = static_cast<u8>((table.counter[f] - 1) & 3);
			if (updates[f])
			{
				// A flag written now can be read four cycles later, and the counter moves round
				// the four instances: a write at cycle 3 to instance 3 is visible from 7, and the
				// next goes to instance 0.
				table.written[f][table.counter[f]] = table.cur + 4;
				table.counter[f] = (table.counter[f] + 1) & 3;
			}
		}
		table.cur += 1;
	}
	const u8 exact = rec.curState.needExactMatch;
	// Status takes bits 0 and 1, clip bits 2 and 3: counters 3 and 2 give 11. An exactly matched
	// flag stores 0, since its instances are put back in order.
	rec.curState.flagInfo = static_cast<u8>(((exact & 4) ? 0 : table.counter[MicroVuFlagTable::Clip] * 4)
		| ((exact & 1) ? 0 : table.counter[MicroVuFlagTable::Status]));
}

xReg32 mVUstatusReg(int instance)
{
	// These four registers are preserved across calls by the x86 calling conventions, so the
	// status instances survive calls to C++ code.
	static const xReg32 regs[4] = {ebx, ebp, esi, edi};
	return regs[instance & 3];
}

// Reorders the instances so that number k holds what a read k cycles after the block's end must
// see. Only the flags that need an exact match are moved.
void mVUnormalizeFlags(MicroVuInstance& mvu, const MicroVuFlagTable& table)
{
	const MicroVuCompileRecord& rec = mVUrec(mvu);
	// The rotation below overwrites xmm0 and xmm1, so cached registers go to memory first.
	mvu.allocator->FlushAll();
	const u8 exact = rec.curState.needExactMatch;
	int k[4];
	if (exact & 1)
	{
		const int m = mVUinstancesForCycles(table.cur, table.written[MicroVuFlagTable::Status], k);
		auto R = mVUstatusReg;
		switch (m)
		{
		case 1:
			moveReg(ebx, R(k[0]));
			moveReg(ebp, R(k[1]));
			moveReg(esi, R(k[2]));
			moveReg(edi, R(k[3]));
			break;
		case 2:
			// Saved first, because the moves below may overwrite its register before edi receives
			// it.
			moveReg(eax, R(k[3]));
			moveReg(ebx, R(k[0]));
			moveReg(ebp, k[0] == k[1] ? R(k[1]) : eax);
			moveReg(esi, k[0] == k[2] ? R(k[2]) : eax);
			moveReg(edi, eax);
			break;
		case 3:
		{
			// The middle of the three values: k[1], or k[2] when the first two are equal. For {0,
			// 0, 1, 2} it is instance 1.
			const int e = k[0] == k[1] ? k[2] : k[1];
			moveReg(eax, R(e));
			moveReg(ecx, R(k[3]));
			moveReg(ebx, R(k[0]));
			moveReg(ebp, k[1] == e ? eax : R(k[1]));
			moveReg(esi, e == k[2] ? eax : ecx);
			moveReg(edi, ecx);
			break;
		}
		default:
			// With four different sources, three are saved first; edi can then be written directly
			// because no later move reads it.
			moveReg(eax, R(k[0]));
			moveReg(ecx, R(k[1]));
			moveReg(edx, R(k[2]));
			moveReg(edi, R(k[3]));
			moveReg(ebx, eax);
			moveReg(ebp, ecx);
			moveReg(esi, edx);
			break;
		}
	}
	auto rotate = [&](int flag, u32* instances, const xRegXmm& xmm) {
		mVUinstancesForCycles(table.cur, table.written[flag], k);
		xForm_MOVAPS.EmitXmmMem(xmm, Vector(instances));
		// Lane i receives instance k[i]: {1, 2, 3, 0} gives the control byte 0x39.
		xForm_SHUFPS.EmitXmmXmmImm(xmm, xmm, static_cast<u8>(k[0] | k[1] << 2 | k[2] << 4 | k[3] << 6));
		xForm_MOVAPS.EmitMemXmm(Vector(instances), xmm);
	};
	if (exact & 2)
		rotate(MicroVuFlagTable::Mac, mvu.macFlagInstances, xmm0);
	if (exact & 4)
		rotate(MicroVuFlagTable::Clip, mvu.clipFlagInstances, xmm1);
	// Swaps the low lanes for Q and the high lanes for P, so the successor starts with instance 0
	// of both: a Q flip alone gives 0xE1.
	if (rec.pInstance || rec.qInstance)
		xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, static_cast<u8>((rec.qInstance ? 0x01 : 0x04) | (rec.pInstance ? 0xB0 : 0xE0)));
}

void mVUemitPair(MicroVuInstance& mvu)
{
	const MicroVuPairInfo& pair = mVUpair(mvu);
	if (pair.skipLower)
	{
		emitUpper(mvu);
		statusUpdate(mvu);
		if (pair.iBit)
			mVUloadIReg(mvu);
	}
	else if (pair.lowerFirst)
	{
		mVUemitBackupPair(mvu);
	}
	else
	{
		emitUpper(mvu);
		// Must follow the upper word, whose status result it amends, and precede the lower word,
		// which may read it.
		statusUpdate(mvu);
		emitLower(mvu);
	}
}

// Widens the 12 VU status bits to the layout kept in the status registers, where four of them fill
// a group of four bits: 0x41 becomes 0xF0F.
u32 mVUstatusFromVu(u32 status)
{
	static const u32 bits[12] = {0xF00, 0xF000, 0x10000, 0x20000, 0x40000, 0x80000, 0xF, 0xF0, 0x400000, 0x800000,
		0x1000000, 0x2000000};
	u32 word = 0;
	for (int i = 0; i < 12; i++)
		if (status & (1u << i))
			word |= bits[i];
	return word;
}

// The reverse of mVUstatusFromVu: any bit set in a group sets the one VU bit, and the others move
// down by 14, 0x10000 to 4. src is destroyed, and dst must be another register because it is
// zeroed first.
void mVUemitStatusToVu(const xReg32& dst, const xReg32& src)
{
	static const struct
	{
		s32 group;
		s32 bit;
	} groups[4] = {{0xF00, 1}, {0xF000, 2}, {0xF, 0x40}, {0xF0, 0x80}};
	xForm_XOR.EmitRegReg(dst, dst);
	for (const auto& g : groups)
	{
		xForm_TEST.EmitRegImm(src, g.group);
		const xPendingJump skip(1, xCond_E);
		xForm_OR.EmitRegImm(dst, g.bit);
		skip.SetTarget(1);
	}
	xForm_AND.EmitRegImm(src, static_cast<s32>(0xFFFF0000));
	xForm_SHR.EmitRegImm(src, 14);
	xForm_OR.EmitRegReg(dst, src);
}

void mVUemitStatusFromVu(const xReg32& dst, const xReg32& src)
{
	static const struct
	{
		s32 bit;
		s32 group;
	} groups[4] = {{1, 0xF00}, {2, 0xF000}, {0x40, 0xF}, {0x80, 0xF0}};
	xForm_XOR.EmitRegReg(dst, dst);
	for (const auto& g : groups)
	{
		xForm_TEST.EmitRegImm(src, g.bit);
		const xPendingJump skip(1, xCond_E);
		xForm_OR.EmitRegImm(dst, g.group);
		skip.SetTarget(1);
	}
	// Keeps only the bits that map by a plain shift, 2 to 5 and 8 to 11; the other four were
	// expanded above. As in the reverse direction, src is lost.
	xForm_AND.EmitRegImm(src, 0xF3C);
	xForm_SHL.EmitRegImm(src, 14);
	xForm_OR.EmitRegReg(dst, src);
}
