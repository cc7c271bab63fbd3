// The block compiler: the analysis and code passes over one block's pairs, the prologue with the
// cycle test, and the block ends (end of program, links to successors, the dynamic exit).
#include "MicroVuCompile.h"
#include "MicroVuRegAlloc.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "ee/Hw.h"
#include "vif/Vif.h"
#include "vu/VuRegisters.h"

#include <climits>
#include <cstring>

namespace
{
	xMem32 Word(const void* address)
	{
		return xMem32::FromAddress(reinterpret_cast<uptr>(address));
	}
	xMem128 Vector(const void* address)
	{
		return xMem128::FromAddress(reinterpret_cast<uptr>(address));
	}

	// Called from emitted code for a block whose first pair is illegal: the code pass loads the
	// program number into ecx and the pair address into edx before the call.
	void REC_CALL mVUillegalFirstOp0(u32 program, u32 pc)
	{
		ConsoleError(MainConsole, "microVU0 Warning: Exiting... Block started with illegal opcode. [%04x] [%x]", pc, program);
	}
	void REC_CALL mVUillegalFirstOp1(u32 program, u32 pc)
	{
		ConsoleError(MainConsole, "microVU1 Warning: Exiting... Block started with illegal opcode. [%04x] [%x]", pc, program);
	}
	// Bridge for emitted code, which passes the instance address in ecx.
	void REC_CALL mVUclearLastStateCall(MicroVuInstance* mvu)
	{
		mVUclearLastState(*mvu);
	}

	// Saves or reloads all eight xmm registers around an emitted C++ call, which may change any of
	// them. MOVAPS needs the xmmSpill cells 16-byte aligned.
	void spillAll(MicroVuInstance& mvu, bool restore)
	{
		for (int i = 0; i < 8; i++)
		{
			if (restore)
				xForm_MOVAPS.EmitXmmMem(xRegXmm(i), Vector(mvu.xmmSpill[i]));
			else
				xForm_MOVAPS.EmitMemXmm(Vector(mvu.xmmSpill[i]), xRegXmm(i));
		}
	}

	// Condition that holds when the branch is taken, after branchValue was compared with 0. The
	// default serves IBNE.
	xCondCode branchCondition(u32 kind)
	{
		switch (kind)
		{
		case MicroVuBranch_IBEQ: return xCond_E;
		case MicroVuBranch_IBGEZ: return xCond_GE;
		case MicroVuBranch_IBGTZ: return xCond_G;
		case MicroVuBranch_IBLEZ: return xCond_LE;
		case MicroVuBranch_IBLTZ: return xCond_L;
		default: return xCond_NE;
		}
	}

	// Block list of the pair at byte address pc, created on first use, so even a plain lookup may
	// allocate. The mask wraps the address: with 4096 bytes of micro memory, pc 0x1008 becomes 0x8
	// and picks list 1.
	MicroVuBlockList* blockListOf(MicroVuInstance& mvu, u32 pc)
	{
		MicroVuBlockList*& list = mvu.curProgram->blockLists[(pc & (mvu.microMemSize - 8)) / 8];
		if (!list)
			list = new MicroVuBlockList;
		return list;
	}

	// A nested compile needs room and stays within the nesting bound.
	bool mayNest(const MicroVuInstance& mvu)
	{
		return mvu.compileDepth < MicroVuNestLimit && mVUhasRoom(mvu);
	}

	// Leaves through mVUjumpEntry with the target in ecx: from memory, or the given pc. The
	// branch ends have rotated the flags already when they come here.
	void mVUemitDynamicExit(MicroVuInstance& mvu, const MicroVuFlagTable& table, const u32* targetWord, u32 target,
		bool normalize = true)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		// The stub receives the address of this endState in edx, so it must hold the state in
		// force at this exit before the code can run.
		std::memcpy(&rec.curBlock->endState, &rec.curState, sizeof(rec.curState));
		if (normalize)
			mVUnormalizeFlags(mvu, table);
		// Values still cached in registers go to memory first, as the next code to run is chosen
		// at run time and knows nothing of this allocation.
		mvu.allocator->FlushAll();
		if (targetWord)
			xForm_MOV.EmitRegMem(ecx, Word(targetWord));
		else
			xForm_MOV.EmitRegImm(ecx, static_cast<s32>(target), true);
		xForm_MOV.EmitRegImm(edx, static_cast<s32>(reinterpret_cast<uptr>(&rec.curBlock->endState)), true);
		// The stub calls the lookup from the dispatcher page: a lookup that resets the cache
		// does not return into code it freed.
		xForm_JMP.EmitTarget(mvu.jumpStub);
	}

	// Jumps to the successor at target compiled for curState, or compiles it right here.
	void mVUlinkBlock(MicroVuInstance& mvu, const MicroVuFlagTable& table, u32 target)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		target &= mvu.microMemSize - 8;
		if (const MicroVuBlock* block = blockListOf(mvu, target)->Search(rec.curState))
		{
			xForm_JMP.EmitTarget(block->hostCode);
			return;
		}
		if (!mayNest(mvu))
		{
			mVUemitDynamicExit(mvu, table, nullptr, target, false);
			return;
		}
		// The callee overwrites rec.curState from its argument, so it gets a copy. Passing the
		// member itself would make that memcpy overlap.
		const MicroVuPipelineState state = rec.curState;
		// No jump is needed: the successor is emitted at the cursor and control runs on into it.
		mVUtranslateBlock(mvu, target, state);
	}

	void mVUendUnconditional(MicroVuInstance& mvu, const MicroVuFlagTable& table, u32 target, bool eBit)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		if (eBit)
		{
			// mVUendProgram takes the resume address from curPC, a word index: target 0x100
			// becomes word 64, and the program counter is stored as 0x100 again.
			rec.curPC = target / 4;
			mVUendProgram(mvu, table, 1);
			return;
		}
		mVUnormalizeFlags(mvu, table);
		mVUlinkBlock(mvu, table, target);
	}

	// Stores the wrapped pc where the next run of the unit resumes, then leaves the generated
	// code.
	void mVUexitTo(MicroVuInstance& mvu, u32 pc)
	{
		xForm_MOV.EmitMemImm(Word(&mVUregs(mvu).VI[VU_REG_TPC]), static_cast<s32>(pc & (mvu.microMemSize - 8)));
		xForm_JMP.EmitTarget(mvu.exitDispatcher);
	}

	// Emits both ways out of a conditional branch. A fall-through block that exists already is
	// reached by the inverted jump and the target follows inline. Otherwise the fall-through path
	// is compiled inline, the target after it, and the taken jump is patched last.
	void mVUendConditional(MicroVuInstance& mvu, const MicroVuFlagTable& table, xCondCode cond, u32 target,
		u32 fallThrough, bool eBit)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		target &= mvu.microMemSize - 8;
		fallThrough &= mvu.microMemSize - 8;
		// Done once before the paths split, so both leave with the same flag layout. This is why
		// the dynamic exits below pass false for normalize.
		mVUnormalizeFlags(mvu, table);
		// The compare is 16 bits wide to get the sign right: 0xFFFF is -1 here and IBLTZ is taken,
		// whereas the zero-extended 32-bit value would be 65535 and positive.
		const xMem16 value = xMem16::FromAddress(reinterpret_cast<uptr>(&mvu.branchValue));
		if (eBit)
		{
			// The ending's status conversion and call change EFLAGS: compare after it.
			mVUendProgram(mvu, table, 2);
			xForm_CMP.EmitMemImm(value, 0);
			const xPendingJump taken(4, cond);
			// Mode 2 emitted no exit, so each path stores its own resume address and leaves.
			mVUexitTo(mvu, fallThrough);
			taken.SetTarget(4);
			mVUexitTo(mvu, target);
			return;
		}
		xForm_CMP.EmitMemImm(value, 0);
		if (const MicroVuBlock* block = blockListOf(mvu, fallThrough)->Search(rec.curState))
		{
			// For IBEQ this emits a jump on not equal to the fall-through block, and an equal
			// compare runs on into the target's code.
			xEmitJccTo(xInvertCond(cond), block->hostCode);
			mVUlinkBlock(mvu, table, target);
			return;
		}
		// The nested compile replaces the compile record: the outer block is kept here.
		MicroVuBlock* const outer = rec.curBlock;
		const MicroVuPipelineState state = rec.curState;
		// Emitted with displacement 0 because the target's code address is not known yet. The
		// returned pointer is the field filled in at the end.
		u32* const takenJump = xEmitJccRel32(cond, 0);
		std::memcpy(&outer->endState, &state, sizeof(state));
		if (mayNest(mvu))
			mVUtranslateBlock(mvu, fallThrough, state);
		else
			mVUemitDynamicExit(mvu, table, nullptr, fallThrough, false);

		// The fall-through compile left its own block and end state in the record. The target must
		// be compiled, or left for, with the state of the outer block.
		rec.curBlock = outer;
		std::memcpy(&rec.curState, &state, sizeof(state));
		// Searched only now, because compiling the fall-through path may have produced the target
		// block on its way, for instance in a loop.
		const MicroVuBlock* block = blockListOf(mvu, target)->Search(state);
		const u8* code = block ? block->hostCode : nullptr;
		if (!code)
		{
			xAlignEmitCursor16Get();
			if (mayNest(mvu))
			{
				code = mVUtranslateBlock(mvu, target, state);
			}
			else
			{
				// Nothing runs into this point from above. It is reached through the taken jump,
				// so the address is read after the alignment.
				code = xGetEmitCursor();
				rec.curBlock = outer;
				std::memcpy(&rec.curState, &state, sizeof(state));
				mVUemitDynamicExit(mvu, table, nullptr, target, false);
			}
		}
		// The displacement lies at any byte of the cache.
		const u32 displacement = static_cast<u32>(code - (reinterpret_cast<u8*>(takenJump) + 4));
		// The displacement counts from the byte after the 4-byte field: with the field at 0x1002
		// and code at 0x1040 it is 0x1040 - 0x1006 = 0x3A. A target at a lower address wraps to a
		// negative value.
		std::memcpy(takenJump, &displacement, sizeof(displacement));
	}

	// Ends a block whose target is known only at run time. With the E-bit the target becomes the
	// resume address, otherwise the dispatcher looks up the block for it.
	void mVUendJump(MicroVuInstance& mvu, const MicroVuFlagTable& table, bool eBit, bool second)
	{
		if (eBit)
		{
			mVUendProgram(mvu, table, 2);
			// Loaded only after the ending, whose code uses eax itself.
			xForm_MOV.EmitRegMem(eax, Word(&mvu.branchValue));
			xForm_MOV.EmitMemReg(Word(&mVUregs(mvu).VI[VU_REG_TPC]), eax);
			xForm_JMP.EmitTarget(mvu.exitDispatcher);
			return;
		}
		mVUemitDynamicExit(mvu, table, second ? &mvu.secondBranchTarget : &mvu.branchValue, 0);
	}

	// Both units: a spent budget stores the entry state and leaves before the block runs.
	void mVUemitCycleTest(MicroVuInstance& mvu, const MicroVuFlagTable& table)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		const u32 saved = rec.curPC;
		// mVUendProgram stores the address at curPC, so a spent budget must resume at the block's
		// own start.
		rec.curPC = rec.startPC;
		xForm_CMP.EmitMemImm(Word(&mvu.cycles), 0);
		const xPendingJump run(4, xCond_G);
		const u32* entry = reinterpret_cast<const u32*>(&rec.curBlock->entryState);
		u32* last = reinterpret_cast<u32*>(&mvu.lastState);
		// Written as 39 immediate stores, 156 bytes, with the values entryState has while
		// emitting. Mode 0 does not clear lastState, so the state survives until the block is
		// entered again. The count has to follow the layout of the state.
		for (int k = 0; k < 39; k++)
			xForm_MOV.EmitMemImm(Word(last + k), static_cast<s32>(entry[k]));
		mVUendProgram(mvu, table, 0);
		run.SetTarget(4);
		// Charged after the test, so a block runs whole even if it overdraws: with 3 cycles left
		// and a cost of 10 the budget becomes -7, and the next block's test leaves.
		xForm_SUB.EmitMemImm(Word(&mvu.cycles), static_cast<s32>(rec.blockCycles));
		rec.curPC = saved;
	}

	// Walks back from the last pair keeping the status updates read after the block, then the
	// FSSET rule.
	void mVUkeepStatusUpdates(MicroVuInstance& mvu)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		const u8 exact = rec.curState.needExactMatch;
		const u32 count = rec.pairCount;
		u32 d = count;
		for (u32 i = count; i-- > 0;)
		{
			MicroVuPairInfo& pair = mVUpairAt(mvu, rec.startPC + 2 * i);
			if (!pair.status.doFlag)
				continue;
			if (exact & 2)
				pair.mac.doFlag = 1;
			if (exact & 1)
				pair.status.keep = 1;
			// Four flag instances exist, so the walk stops at the first status writer at least
			// four pairs from the end. With 10 pairs and writers at 8, 7, 5 and 3, it handles 8, 7
			// and 5, sets d to 5 and never visits 3.
			if (count - i >= 4)
			{
				d = count - i;
				break;
			}
		}
		u32 lastKept = 0;
		for (u32 i = 0; i < count; i++)
		{
			MicroVuPairInfo& pair = mVUpairAt(mvu, rec.startPC + 2 * i);
			// Pairs within d of the end are left out when the status is read after the block. If
			// the walk found no stopping point, d is still the pair count and every pair is left
			// out.
			if (!pair.setsStatus || ((exact & 1) && count - i <= d))
				continue;
			u32 j = i + 1;
			while (j-- > lastKept)
			{
				MicroVuPairInfo& at = mVUpairAt(mvu, rec.startPC + 2 * j);
				if (at.status.doFlag || j == i)
					break;
			}
			MicroVuPairInfo& kept = mVUpairAt(mvu, rec.startPC + 2 * j);
			kept.status.keep = 1;
			// Earlier pairs since the last kept one lose their status update unless the backward
			// walk marked it as read later.
			for (u32 k = lastKept; k < j; k++)
			{
				MicroVuPairInfo& dropped = mVUpairAt(mvu, rec.startPC + 2 * k);
				if (dropped.status.doFlag && !dropped.status.keep)
				{
					dropped.status.doFlag = 0;
					if (DevelLogEnabled)
						ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: FSSET Optimization", mvu.index);
				}
			}
			lastKept = j + 1;
		}
	}
}

bool mVUhasRoom(const MicroVuInstance& mvu)
{
	// The cursor is compared first because the difference is then taken as unsigned: past the end
	// it would turn into a huge number and pass for free room.
	const u8* end = mvu.cacheLimit + MicroVuCacheMargin;
	return xGetEmitCursor() < end && static_cast<uptr>(end - xGetEmitCursor()) >= MicroVuBlockRoom;
}

// Zeroes the remembered pipeline state at a program's end, except while the instance is marked
// cleared.
void mVUclearLastState(MicroVuInstance& mvu)
{
	if (!mvu.cleared)
		std::memset(&mvu.lastState, 0, sizeof(mvu.lastState));
}

// Emits the write-back of Q, P and the flags to the VU registers. Mode 0 is the budget exit at a
// block's entry, mode 1 ends the program and leaves at curPC, mode 2 ends it but emits no exit, so
// the caller must add one.
void mVUendProgram(MicroVuInstance& mvu, const MicroVuFlagTable& table, int mode)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	VuRegisters& regs = mVUregs(mvu);
	int status, mac, clip;
	if (mode)
	{
		// INT_MAX as the time asks for the newest instance, including writes that would become
		// visible only after the block.
		status = mVUlatestInstance(INT_MAX, table.written[MicroVuFlagTable::Status]);
		mac = mVUlatestInstance(INT_MAX, table.written[MicroVuFlagTable::Mac]);
		clip = mVUlatestInstance(INT_MAX, table.written[MicroVuFlagTable::Clip]);
	}
	else
	{
		// Nothing of this block has run, so the instances come from its entry state: flagInfo 9 is
		// binary 1001, giving status instance 1 and clip instance 2. After an exact match the
		// newest is instance 3.
		const MicroVuPipelineState& entry = rec.curBlock->entryState;
		status = (entry.needExactMatch & 1) ? 3 : entry.flagInfo & 3;
		mac = 0;
		clip = (entry.needExactMatch & 4) ? 3 : (entry.flagInfo >> 2) & 3;
	}
	mvu.allocator->FlushAll();
	// At the budget exit the block has not run: xmm7 holds Q and P as at its entry.
	u8 qInstance = 0, pInstance = 0;
	if (mode)
	{
		MicroVuPairInfo& pair = mVUpair(mvu);
		// This record is cleared because the drain below reports in it which division flags and
		// XGKICK fall due.
		std::memset(&pair, 0, sizeof(pair));
		std::memset(&rec.opTemp, 0, sizeof(rec.opTemp));
		// The pipelines drain without being charged; the counters of the block stay as they were.
		const MicroVuPipelineState state = rec.curState;
		const u32 cycles = rec.blockCycles;
		mVUincCycles(mvu, 100);
		if (pair.divFlagDue)
		{
			const xReg32 reg = mVUstatusReg(status);
			// Clears bits 18 and 19 before the finished division's bits are merged in, so those of
			// an older division do not remain.
			xForm_AND.EmitRegImm(reg, static_cast<s32>(0xFFF3FFFF));
			xForm_OR.EmitRegMem(reg, Word(&mvu.statusDivSticky));
		}
		if (pair.xgkickDue)
			mVUemitXgkick(mvu);
		qInstance = static_cast<u8>(rec.qInstance);
		pInstance = static_cast<u8>(rec.pInstance);
		rec.curState = state;
		rec.blockCycles = cycles;
		// Copies lane 1, the second Q, into lane 0 for the MOVSS below. Lanes 2 and 3 stay in
		// place because they hold the two P instances.
		if (qInstance)
			xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, 0xE5);
	}
	xMOVSS_mem_xmm(Word(&regs.VI[VU_REG_Q]), xmm7);
	if (mvu.index)
	{
		// Brings P from lane 3 or 2 into lane 0. This destroys Q in the register, so Q has to be
		// stored first.
		xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, pInstance ? 3 : 2);
		xMOVSS_mem_xmm(Word(&regs.VI[VU_REG_P]), xmm7);
	}
	// VI16 keeps the VU's 12-bit status for the interpreters, savestates and COP2.
	xForm_MOV.EmitRegReg(ecx, mVUstatusReg(status));
	mVUemitStatusToVu(eax, ecx);
	xForm_MOV.EmitMemReg(Word(&regs.VI[VU_REG_STATUS]), eax);
	// MOVZX reads the low 16 bits of the instance and leaves the upper half of the stored register
	// zero.
	xForm_MOVZX.EmitRegMem16(eax, xMem16::FromAddress(reinterpret_cast<uptr>(&mvu.macFlagInstances[mac])));
	xForm_MOV.EmitRegMem(ecx, Word(&mvu.clipFlagInstances[clip]));
	xForm_MOV.EmitMemReg(Word(&regs.VI[VU_REG_MAC]), eax);
	xForm_MOV.EmitMemReg(Word(&regs.VI[VU_REG_CLIP]), ecx);
	if (mode)
	{
		// Q and P are stored: the call may take xmm7.
		xForm_MOV.EmitRegImm(ecx, static_cast<s32>(reinterpret_cast<uptr>(&mvu)), true);
		xForm_CALL.EmitTarget(reinterpret_cast<const void*>(mVUclearLastStateCall));
		// The running bits of both units live in VU0's VPU_STAT, bit 0 for VU0 and bit 8 for VU1.
		// A budget exit skips this part, so the unit still counts as running.
		xForm_AND.EmitMemImm(Word(&vu0Regs.VI[VU_REG_VPU_STAT]), mvu.index ? ~0x100 : ~1);
		xForm_AND.EmitMemImm(Word(&eeHwRegs.Word(mvu.index ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE)),
			~static_cast<s32>(VIF_STAT_VEW));
		if (mode == 2)
			return;
	}
	mVUexitTo(mvu, mVUpairAddress(mvu));
}

// Compiles the block at pc for one entry state and returns its host address. The analysis pass
// finds the block's end and its flag and pipeline needs, then the code pass emits from those
// records. Successors are compiled recursively from the block's end and reuse the same compile
// record.
u8* mVUtranslateBlock(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& wanted)
{
	MicroVuCompileRecord& rec = mVUrec(mvu);
	pc &= mvu.microMemSize - 8;
	// A nonzero blockType limits the block to one pair. Type 1 then ends the program, type 2
	// leaves for secondBranchTarget.
	const u32 limit = wanted.blockType ? 1 : mvu.microMemSize / 8;
	rec.curPC = pc / 4;
	mVUrangeUpdate(mvu, pc, true);
	mvu.allocator->Reset();
	mvu.compileDepth++;

	rec.startPC = rec.curPC;
	rec.branch = 0;
	rec.pairCount = 0;
	rec.blockCycles = 0;
	rec.qInstance = rec.pInstance = 0;
	std::memcpy(&rec.curState, &wanted, sizeof(wanted));
	// The caller may pass lastState itself, and memcpy must not copy an object onto itself.
	if (&wanted != &mvu.lastState)
		std::memcpy(&mvu.lastState, &wanted, sizeof(wanted));

	u8* const hostCode = xAlignEmitCursor16Get();
	MicroVuBlock blockTemplate;
	std::memcpy(&blockTemplate.entryState, &rec.curState, sizeof(rec.curState));
	std::memcpy(&blockTemplate.endState, &rec.curState, sizeof(rec.curState));
	blockTemplate.hostCode = hostCode;
	blockTemplate.next = nullptr;
	// Inserted before any code exists, so a loop back to this pc in the same state finds the block
	// while it is still being compiled and jumps to hostCode. entryState was copied before the
	// resets below and keeps the state as requested.
	rec.curBlock = blockListOf(mvu, pc)->Insert(blockTemplate);
	const u8 entryBlockType = rec.curState.blockType;
	// A one-pair block treats all three flag kinds as read later. Other blocks start at none and
	// gain bits from the look-ahead at their branch.
	rec.curState.needExactMatch = entryBlockType ? 7 : 0;
	rec.curState.blockType = 0;
	rec.curState.viBackup = 0;
	rec.curState.flagInfo = 0;
	rec.statusFlagHack = emuConfig.speedhacks.Get(Speedhack_vuFlagHack);
	for (MicroVuViConst& c : rec.viConst)
		c = {0, 0};
	// Bit 31 marks VI15 as a known constant and the low 16 bits hold it: 0x80000123 gives 0x123.
	if (rec.curState.vi15 & 0x80000000u)
		rec.viConst[15] = {1, static_cast<s32>(rec.curState.vi15 & 0xFFFF)};

	// Analysis pass.
	int endCountdown = 0;
	bool endFromBranch = false;
	while (rec.pairCount < limit)
	{
		// curPC counts 32-bit words. A pair has its lower word at the even index and its upper
		// word at the odd one, so this steps to the upper word.
		rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		const u32 upper = mVUword(mvu, rec.curPC);
		if (DevelLogEnabled)
		{
			if (upper & (1u << 29))
				ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: M-bit set!", mvu.index);
			if (upper & (1u << 28))
				ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: D-bit set!", mvu.index);
			if (upper & (1u << 27))
				ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: T-bit set!", mvu.index);
		}
		MicroVuPairInfo& pair = mVUpair(mvu);
		std::memset(&pair, 0, sizeof(pair));
		std::memset(&rec.opTemp, 0, sizeof(rec.opTemp));
		mVUincCycles(mvu, 1);
		rec.code = upper;
		mVUupper(mvu, MicroVuPassAnalyse);
		// Once a branch has found the E-bit in its delay slot, blockType is 1 and the one-pair
		// successor ends the program. Restarting the countdown here would carry this block past
		// its branch.
		if ((upper & (1u << 30)) && rec.curState.blockType != 1)
		{
			pair.eBit = 1;
			endCountdown = 2;
			endFromBranch = false;
		}
		if (upper & (1u << 29))
			pair.mBit = 1;
		rec.branch = 0;
		// With the I-bit the lower word is immediate data, not an instruction, so it is not
		// analysed.
		if (upper & (1u << 31))
		{
			pair.skipLower = 1;
			pair.iBit = 1;
		}
		else
		{
			rec.curPC = (rec.curPC - 1) & mvu.progWordMask;
			rec.code = mVUword(mvu, rec.curPC);
			mVUlower(mvu, MicroVuPassAnalyse);
			rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		}
		// Either word may be undefined.
		if (pair.illegalOp && rec.pairCount == 0)
		{
			pair.blockEnd = 1;
			ConsoleWarning(MainConsole, "microVU Warning: First Instruction of block contains illegal opcode...");
		}
		mVUsetCycles(mvu);
		// The pair reads one instance and writes the other: qInstance 0 reads lane 0 and writes
		// lane 1.
		pair.qRead = rec.qInstance;
		pair.qWrite = 1 - rec.qInstance;
		pair.pRead = rec.pInstance;
		pair.pWrite = 1 - rec.pInstance;

		// The E-bit sets the countdown to 2, which drops to 1 on its own pair and to 0 on the
		// next. A branch sets 1 after this test, so its delay slot ends the block.
		if (pair.blockEnd || (endCountdown && --endCountdown == 0))
		{
			pair.blockEnd = 1;
			if (endFromBranch && !pair.illegalOp)
				pair.branchEnd = 1;
			const MicroVuPairInfo* prev = rec.pairCount ? &mVUpairAt(mvu, rec.curPC - 2) : nullptr;
			if (prev && prev->eBit && rec.branch)
			{
				ConsoleError(MainConsole, "microVU%d Warning: Branch in E-bit delay slot! [%04x]", mvu.index,
					mVUpairAddress(mvu));
				// Dropping the lower instruction removes the branch, and the program ends as the
				// E-bit asks.
				pair.skipLower = 1;
			}
			if (pair.branchEnd && pair.viWritten && pair.viWriteDelayed && !pair.viFromFlags)
			{
				// The delayed write crosses the block's end, so the register also goes into the
				// state with which the successor is compiled.
				pair.viBackupHere = 1;
				rec.curState.viBackup = pair.viWritten;
			}
			rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
			rec.pairCount++;
			break;
		}
		if (rec.branch)
		{
			const u32 kind = rec.branch;
			const u32 target = mVUbranchTarget(mvu);
			if (kind <= MicroVuBranch_BAL)
			{
				mVUflagLookAheadStart(mvu, target);
			}
			else if (kind < MicroVuBranch_JR)
			{
				mVUflagLookAheadStart(mvu, target);
				// Either path may be taken, so the flag needs of both are combined. The second
				// look-ahead starts from zero, and the saved bits of the first are merged in
				// afterwards.
				const u8 saved = rec.curState.needExactMatch;
				rec.curState.needExactMatch = 0;
				// The fall-through path starts after the branch and its delay slot: a branch at
				// 0x100 continues at 0x110.
				mVUflagLookAheadStart(mvu, (mVUpairAddress(mvu) + 16) & (mvu.microMemSize - 8));
				rec.curState.needExactMatch |= saved;
			}
			else
			{
				// The target of a register jump is unknown here, so all three flag kinds must be
				// kept exact.
				rec.curState.needExactMatch |= 7;
			}
			rec.curState.needExactMatch &= 7;
			if (entryBlockType == 1)
				ConsoleError(MainConsole, "microVU%d Warning: Branch, E-bit, Branch! [%04x]", mvu.index, mVUpairAddress(mvu));
			else if (entryBlockType == 2)
				ConsoleError(MainConsole, "microVU%d Warning: Branch, Branch, Branch! [%04x]", mvu.index, mVUpairAddress(mvu));
			// Two words on is the upper word of the delay slot.
			if (mVUword(mvu, rec.curPC + 2) & (1u << 30))
			{
				if (DevelLogEnabled)
					ConsoleWarning(DevelConsole, "microVU%d: E-bit in Branch delay slot! [%04x]", mvu.index, mVUpairAddress(mvu));
				rec.curState.blockType = 1;
			}
			rec.branch = 0;
			endCountdown = 1;
			endFromBranch = true;
		}
		rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		rec.pairCount++;
	}

	// Flag decisions.
	rec.curState.vi15 = 0;
	// The order matters: the kept updates decide which pairs write flags, the table is built from
	// them, and the instances are assigned from the table.
	mVUkeepStatusUpdates(mvu);
	MicroVuFlagTable table;
	mVUinitFlagTable(mvu, table);
	mVUassignFlagInstances(mvu, table);
	mVUtickState(mvu);

	// Comes after the analysis because it charges blockCycles, and before the code pass because it
	// must run first.
	mVUemitCycleTest(mvu, table);

	// Code pass.
	rec.curPC = rec.startPC;
	rec.branch = 0;
	u32 count = 0;
	u8* result = hostCode;
	bool ended = false;
	while (count < limit)
	{
		rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		MicroVuPairInfo& pair = mVUpair(mvu);
		if (pair.blockEnd)
		{
			if (pair.illegalOp && count == 0)
			{
				// The warning is a C++ call in the middle of live state, such as Q and P in xmm7,
				// so the registers are saved around it.
				spillAll(mvu, false);
				xForm_MOV.EmitRegImm(ecx, static_cast<s32>(mvu.curProgram->number), true);
				xForm_MOV.EmitRegImm(edx, static_cast<s32>(mVUpairAddress(mvu)), true);
				xForm_CALL.EmitTarget(reinterpret_cast<const void*>(mvu.index ? mVUillegalFirstOp1 : mVUillegalFirstOp0));
				spillAll(mvu, true);
			}
			// Ends the loop after this pair. The value lies far above any limit, so the check for
			// a runaway block below cannot mistake it for one.
			count = 65535;
		}
		if (pair.mBit)
			xForm_OR.EmitMemImm(Word(&mVUregs(mvu).flags), 2);
		mVUemitPair(mvu);
		if (pair.xgkickDue)
			mVUemitXgkick(mvu);
		// The single pair of this block is the delay slot of a second branch, whose target was
		// saved at run time.
		if (rec.curBlock->entryState.blockType == 2)
		{
			mVUrangeUpdate(mvu, mVUpairAddress(mvu), false);
			mVUemitDynamicExit(mvu, table, &mvu.secondBranchTarget, 0);
			ended = true;
			break;
		}
		if (pair.branchEnd)
		{
			mVUrangeUpdate(mvu, mVUpairAddress(mvu), false);
			// The branch is the pair before the delay slot.
			rec.curPC = (rec.curPC - 2) & mvu.progWordMask;
			const MicroVuPairInfo& branchPair = mVUpair(mvu);
			const u32 kind = branchPair.branchType;
			const bool eBit = branchPair.eBit != 0;
			// mVUbranchTarget needs the branch's own lower word, while rec.code still holds that
			// of the delay slot.
			rec.code = mVUword(mvu, rec.curPC - 1);
			const u32 target = mVUbranchTarget(mvu);
			const u32 fallThrough = (mVUpairAddress(mvu) + 16) & (mvu.microMemSize - 8);
			ended = true;
			if (kind == MicroVuBranch_B || kind == MicroVuBranch_BAL)
				mVUendUnconditional(mvu, table, target, eBit);
			else if (kind >= MicroVuBranch_IBEQ && kind <= MicroVuBranch_IBNE)
				mVUendConditional(mvu, table, branchCondition(kind), target, fallThrough, eBit);
			else if (kind == MicroVuBranch_JR || kind == MicroVuBranch_JALR)
				mVUendJump(mvu, table, eBit, false);
			else
			{
				// Not a branch kind handled here: step back to the delay slot and let the block
				// end as a program end.
				rec.curPC = (rec.curPC + 2) & mvu.progWordMask;
				ended = false;
			}
			if (ended)
				break;
		}
		rec.curPC = (rec.curPC + 1) & mvu.progWordMask;
		count++;
	}
	if (!ended)
	{
		// Reaching the limit is normal for a one-pair block. For others it means that all of micro
		// memory was walked without finding an end.
		if (count == limit && limit != 1)
			ConsoleError(MainConsole, "microVU%d: Possible infinite compiling loop!", mvu.index);
		// curPC already points past the last pair: at word 20 the last pair starts at word 18,
		// byte address 72.
		mVUrangeUpdate(mvu, (((rec.curPC - 2) & mvu.progWordMask) / 2) * 8, false);
		mVUendProgram(mvu, table, 1);
	}
	// Matches the increment at the start, so mayNest counts only the compiles still in progress.
	mvu.compileDepth--;
	return result;
}
