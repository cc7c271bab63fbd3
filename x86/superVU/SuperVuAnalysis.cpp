// superVU program analysis: the block graph of one micro program, built pair by pair with a
// simulation of the VU pipelines that gives every pair its issue cycle, and the deferred
// flag and Q results. Run by svuRecGetProgram on the EE core thread, at compile time only.
#include "SuperVuAnalysis.h"
#include "SuperVuCompile.h"

#include "Utilities/Console.h"
#include "emitter/EmitBuffer.h"

#include <algorithm>
#include <cstring>

// Builds a superVU program by turning the micro code reachable from one start pc into a graph of
// blocks, which it hands to the liveness, flag, register and emit stages. svuRecBuildProgram
// drives each attempt: graph, passes, compile, then a snapshot of the micro memory behind every
// block. svuRecBuildBlocks walks pairs, asks svuRecAnalyzeOp for their issue cycles and calls
// itself for branch targets, passing on pipeline state and unfinished flag results. The simulated
// pipelines, the clock, recCompilePc and recBranchState are globals reset for each new block, so
// whatever is needed after a recursive call must be copied first.
std::vector<SuperVUBlock*> svuBlocks;
// Counts from 0 at the start of the block being built. Stalls push it forward, and svuRecAnalyzeOp
// adds one per pair after recording the issue cycle.
u32 svuAnalysisCycle = 0;
SuperVUPipelines svuSimPipes;

static const u32 svuEBit = 1u << 30;
static const u32 svuIBit = 1u << 31;
// Indexed by timing.latencyIndex. The block builder adds one to an entry, so a Q result becomes
// visible 7 or 13 cycles after its pair issues; svuEfuLatency is used the same way for qpLatency.
static const u8 svuFdivLatency[2] = {6, 12};
static const u8 svuEfuLatency[7] = {53, 43, 28, 23, 17, 11, 10};
// Armed by the pre-scan of a block that holds an FSSET-like status write (see below).
static int svuStatusCountdown = 0;
// "out of fmacs" / "out of ialus" are logged once per build.
static bool svuFmacsReported = false;
static bool svuIalusReported = false;
// Start pc of the program whose graph is being built.
static u32 svuBuildStartPc = 0;

static u32 svuLowerOp(u32 lower)
{
	return lower >> 25;
}

// 0x20 and 0x21 jump to a fixed target, 0x24 and 0x25 through a register, the rest are
// conditional. svuRecBuildBlocks chooses a block's successors by the same grouping, so the lists
// must stay in step.
static bool svuIsBranchOp(u32 op)
{
	return op == 0x20 || op == 0x21 || op == 0x24 || op == 0x25 || op == 0x28 || op == 0x29 || (op >= 0x2C && op <= 0x2F);
}

static bool svuIsConditionalBranchOp(u32 op)
{
	return op == 0x28 || op == 0x29 || (op >= 0x2C && op <= 0x2F);
}

// Sign-extends the low 11 bits. The result counts pairs, so callers multiply by 8: a field of
// 0x7FF gives -1, which is 8 bytes back.
static s32 svuBranchOffset(u32 lower)
{
	return static_cast<s32>(lower << 21) >> 21;
}

// Element 0 is the lower word and element 1 the upper. There is no wrapping here: pc must be a
// multiple of 8 inside micro memory.
static const u32* svuPairAt(u32 pc)
{
	return reinterpret_cast<const u32*>(superVuCurrentRegs->microMem + pc);
}

// ---------------------------------------------------------------------------------------
// Pipeline simulation

static void svuSimRetireStrict(u32 clock)
{
	// Strict comparison: a result of latency 3 started at cycle 10 survives at 13 and goes at 14,
	// whereas svuSimRetireFinished drops it at 13. The unsigned subtraction also copes with start
	// cycles that wrapped below zero when they were carried over from a parent block.
	SuperVUPipelines& p = svuSimPipes;
	for (VuFmacSlot& s : p.fmac)
		if (s.enabled && s.latency < clock - s.startCycle)
			s.enabled = 0;
	if (p.fdiv.enabled && p.fdiv.latency < clock - p.fdiv.startCycle)
		p.fdiv.enabled = 0;
	if (p.efu.enabled && p.efu.latency < clock - p.efu.startCycle)
		p.efu.enabled = 0;
	for (VuIaluSlot& s : p.ialu)
		if (s.enabled && s.latency < clock - s.startCycle)
			s.enabled = 0;
}

void svuSimFmacStall(u32 xyzw, s32 reg)
{
	for (VuFmacSlot& s : svuSimPipes.fmac)
	{
		// A read waits only when it shares a lane with the write: a write of x alone does not hold
		// back a read of y.
		if (!s.enabled || s.reg != reg || !(s.xyzw & xyzw))
			continue;
		s.enabled = 0;
		// A result started at cycle 10 and read at 11 moves the clock to 14. A later reader is not
		// delayed, and the slot is free either way because its value has now been waited for.
		if (svuAnalysisCycle - s.startCycle < 4)
			svuAnalysisCycle = s.startCycle + 4;
		svuSimRetireStrict(svuAnalysisCycle);
		return;
	}
}

void svuSimIaluStall(u32 reg)
{
	for (VuIaluSlot& s : svuSimPipes.ialu)
	{
		if (!s.enabled || s.reg != reg)
			continue;
		s.enabled = 0;
		// The wait depends on the op: with latency 3 and a start at cycle 5, a reader issues at 9
		// at the earliest.
		if (svuAnalysisCycle - s.startCycle < s.latency + 1)
			svuAnalysisCycle = s.startCycle + s.latency + 1;
		svuSimRetireStrict(svuAnalysisCycle);
		return;
	}
}

// A ninth result in flight is dropped: the slots stay as they are.
void svuSimAddFmac(s32 reg, u32 xyzw)
{
	for (VuFmacSlot& s : svuSimPipes.fmac)
	{
		if (s.enabled == 1)
			continue;
		s.enabled = 1;
		s.reg = reg;
		s.xyzw = xyzw;
		s.startCycle = svuAnalysisCycle;
		s.latency = 3;
		return;
	}
	if (!svuFmacsReported)
		ConsoleError(MainConsole, "*ORVEX*: error , out of fmacs");
	svuFmacsReported = true;
}

void svuSimAddIalu(u32 reg, u32 cycles)
{
	for (VuIaluSlot& s : svuSimPipes.ialu)
	{
		if (s.enabled == 1)
			continue;
		s.enabled = 1;
		s.reg = reg;
		s.startCycle = svuAnalysisCycle;
		s.latency = cycles;
		return;
	}
	if (!svuIalusReported)
		ConsoleError(MainConsole, "*ORVEX*: error , out of ialus");
	svuIalusReported = true;
}

static void svuSimTestIaluReads(const VuRegUsage& usage)
{
	// Bit 0 is masked out because VI0 is constant, and the bits above 15 are flags, Q and P rather
	// than integer registers. The lowest and highest set bits cover a read of up to two registers:
	// 0x0022 tests VI1 and VI5. The early return also keeps zero away from the bit-scan builtins,
	// whose result is undefined for it.
	const u32 regs = usage.viRead & 0xFFFE;
	if (!regs)
		return;
	const u32 lowest = __builtin_ctz(regs);
	const u32 highest = 31 - __builtin_clz(regs);
	svuSimIaluStall(lowest);
	if (highest != lowest)
		svuSimIaluStall(highest);
}

static void svuSimAddIaluWrite(const VuRegUsage& usage)
{
	// One slot is taken, for the highest register written. An op with zero cycles takes none, so
	// its result never stalls a reader.
	const u32 regs = usage.viWrite & 0xFFFE;
	if (regs && usage.cycles)
		svuSimAddIalu(31 - __builtin_clz(regs), usage.cycles);
}

static void svuSimTestFmacReads(const VuRegUsage& usage, bool noIalu)
{
	// When both operands name the same register, one search with the union of their lanes replaces
	// two. Register 0 means no operand or the constant VF0, and neither waits.
	if (usage.vfRead0 && usage.vfRead0 == usage.vfRead1)
		svuSimFmacStall(usage.vfRead0Lanes | usage.vfRead1Lanes, usage.vfRead0);
	else
	{
		if (usage.vfRead0)
			svuSimFmacStall(usage.vfRead0Lanes, usage.vfRead0);
		if (usage.vfRead1)
			svuSimFmacStall(usage.vfRead1Lanes, usage.vfRead1);
	}
	if (!noIalu && (usage.viRead & 0xFFFF))
		svuSimTestIaluReads(usage);
}

// The FDIV waits one cycle longer for its previous result than the EFU.
template <typename Slot>
static void svuSimUnitStall(const VuRegUsage& usage, Slot& slot, u32 extra)
{
	// The source registers are waited for before the unit, so the clock used below already
	// includes their stalls.
	svuSimTestFmacReads(usage, false);
	if (slot.enabled)
	{
		slot.enabled = 0;
		// This cannot move the clock back. Retirement has run after every clock change except the
		// single step between pairs, so a slot still enabled here is at most latency cycles old.
		svuAnalysisCycle = slot.startCycle + slot.latency + extra;
	}
}

static void svuSimTestUpper(const VuRegUsage& usage)
{
	if (usage.pipe == VuPipe::FMAC)
		svuSimTestFmacReads(usage, true);
}

static void svuSimTestLower(const VuRegUsage& usage)
{
	switch (usage.pipe)
	{
		case VuPipe::FMAC: svuSimTestFmacReads(usage, false); break;
		case VuPipe::FDIV: svuSimUnitStall(usage, svuSimPipes.fdiv, 1); break;
		case VuPipe::EFU: svuSimUnitStall(usage, svuSimPipes.efu, 0); break;
		case VuPipe::IALU:
		case VuPipe::BRANCH: svuSimTestIaluReads(usage); break;
		default: break;
	}
}

static void svuSimAddFmacFor(const VuRegUsage& usage)
{
	// A clip result takes a slot under -18, which no VF read can match, and an op without a VF
	// result takes one under 0, which reads skip. Such slots cause no stall but still fill the
	// eight places.
	const s32 reg = usage.vfWrite ? usage.vfWrite : ((usage.viWrite & VU_USE_CLIP) ? -18 : 0);
	svuSimAddFmac(reg, usage.vfWrite ? usage.vfWriteLanes : 0);
}

template <typename Slot>
static void svuSimStartUnit(Slot& slot, const VuRegUsage& usage)
{
	slot.enabled = 1;
	slot.startCycle = svuAnalysisCycle;
	slot.latency = usage.cycles;
}

static void svuSimAddLower(const VuRegUsage& usage)
{
	switch (usage.pipe)
	{
		case VuPipe::FMAC: svuSimAddFmacFor(usage); break;
		case VuPipe::FDIV:
			// An op of this pipe that does not write Q has done its work by waiting in
			// svuSimTestLower, so it must not start the unit again. The EFU case treats P alike.
			if (usage.viWrite & VU_USE_Q)
				svuSimStartUnit(svuSimPipes.fdiv, usage);
			break;
		case VuPipe::EFU:
			if (usage.viWrite & VU_USE_P)
				svuSimStartUnit(svuSimPipes.efu, usage);
			break;
		case VuPipe::IALU: svuSimAddIaluWrite(usage); break;
		default: break;
	}
}

static void svuSimRetireFinished()
{
	SuperVUPipelines& p = svuSimPipes;
	const u32 clock = svuAnalysisCycle;
	for (VuFmacSlot& s : p.fmac)
		if (s.enabled && clock - s.startCycle >= s.latency)
			s.enabled = 0;
	if (p.fdiv.enabled && clock - p.fdiv.startCycle >= p.fdiv.latency)
		p.fdiv.enabled = 0;
	if (p.efu.enabled && clock - p.efu.startCycle >= p.efu.latency)
		p.efu.enabled = 0;
	for (VuIaluSlot& s : p.ialu)
		if (s.enabled && clock - s.startCycle >= s.latency)
			s.enabled = 0;
}

// ---------------------------------------------------------------------------------------
// Pair analysis

// Upper ops that leave status and MAC alone: the MAX/MINI families, the conversions, ABS,
// CLIP, NOP and the accumulator moves among the sub-table rows.
bool svuUpperKeepsFlags(u32 upper)
{
	// Ops 0x3C to 0x3F take their row from bits 10-6: NOP, encoded as 0x2FF, has op 0x3F and row
	// 11. Whatever is not listed is treated as writing both status and MAC.
	const u32 op = upper & 0x3F;
	const u32 fd = (upper >> 6) & 0x1F;
	if ((op >= 0x10 && op <= 0x17) || op == 0x1D || op == 0x1F || op == 0x2B || op == 0x2F)
		return true;
	switch (op)
	{
		case 0x3C: return fd == 4 || fd == 5;
		case 0x3D: return fd == 4 || fd == 5 || fd == 7;
		case 0x3E: return fd == 4 || fd == 5;
		case 0x3F: return fd == 4 || fd == 5 || fd == 7 || fd == 11;
		default: return false;
	}
}

// A low byte of 0x3C gives index 6, so latency 10 and a qpLatency of 11 in the block builder.
// Unlisted codes keep the index the pair already had.
static u16 svuEfuLatencyIndex(u32 lower, u16 current)
{
	switch (lower & 0xFF)
	{
		case 0x3C: return 6;
		case 0x3D: case 0x3E: case 0xBD: return 4;
		case 0x3F: return 3;
		case 0x7C: case 0x7D: case 0xFD: return 0;
		case 0x7E: case 0xBC: case 0xBE: return 5;
		case 0xFC: return 2;
		case 0xFE: return 1;
		default: return current;
	}
}

// Consumes the pair at recCompilePc and sets bit 1 of recBranchState for a branch or bit 8 for an
// E bit. Both halves are tested for stalls before either adds its results: the pair issues at one
// cycle and never waits for itself. In the use masks 2 marks a read and 4 a write, which the block
// builder tests for.
void svuRecAnalyzeOp(SuperVUInstTiming& timing, VuRegUsage usage[2])
{
	VuRegisters& vu = *superVuCurrentRegs;
	const u32* pair = svuPairAt(recCompilePc);
	const u32 lower = pair[0];
	const u32 upper = pair[1];
	recCompilePc += 8;

	if (upper & svuEBit)
		recBranchState |= 8;
	vu.code = upper;
	usage[1] = VuRegUsage();
	vuUsageUpper(vu, usage[1]);
	svuSimTestUpper(usage[1]);
	if (!svuUpperKeepsFlags(upper))
		timing.statusUse = timing.macUse = 4;
	if (usage[1].viRead & VU_USE_Q)
		timing.qUse |= 2;
	if (usage[1].viRead & VU_USE_P)
		timing.pUse |= 2;

	usage[0] = VuRegUsage();
	if (upper & svuIBit)
		timing.cycle = svuAnalysisCycle;  // the lower word is the I value
	else
	{
		vu.code = lower;
		vuUsageLower(vu, usage[0]);
		const VuRegUsage& low = usage[0];
		svuSimTestLower(low);
		timing.cycle = svuAnalysisCycle;
		if (low.pipe == VuPipe::BRANCH)
			recBranchState |= 1;
		if (low.viWrite & VU_USE_Q)
		{
			timing.qUse |= 4;
			timing.cycles = low.cycles;
			timing.latencyIndex = (lower >> 1) & 1;
		}
		else if (low.pipe == VuPipe::FDIV)
		{
			// 9 contains neither the read bit 2 nor the write bit 4, so a pure wait gets no
			// latency and no Q writeback from the block builder.
			timing.qUse |= 9;
			timing.latencyIndex = 0;
		}
		if (low.viWrite & VU_USE_P)
		{
			timing.pUse |= 4;
			timing.cycles = low.cycles;
			timing.latencyIndex = svuEfuLatencyIndex(lower, timing.latencyIndex);
		}
		else if (low.pipe == VuPipe::EFU)
			timing.pUse |= 9;
		if (low.viRead & VU_USE_STATUS)
			timing.statusUse |= 2;
		if (low.viRead & VU_USE_MAC)
			timing.macUse |= 2;
		if (low.viWrite & VU_USE_STATUS)
			timing.statusUse |= 4;
		if (low.viWrite & VU_USE_MAC)
			timing.macUse |= 4;
		if (low.viRead & VU_USE_Q)
			timing.qUse |= 2;
		if (low.viRead & VU_USE_P)
			timing.pUse |= 2;
		svuSimAddLower(low);
	}
	if (usage[1].pipe == VuPipe::FMAC)
		svuSimAddFmacFor(usage[1]);
	// Retirement uses the issue cycle, before the clock steps to the next pair. Swapping the two
	// would release results one cycle early.
	svuSimRetireFinished();
	svuAnalysisCycle++;
}

// ---------------------------------------------------------------------------------------
// Branch delay

SuperVUInst* svuRecCheckBranchDelay(SuperVUInst* branch)
{
	// A branch directly after an integer write still sees the old value, so this walks back to the
	// earliest pair whose write the branch must not see. The caller has that pair save the
	// register. Null means the branch reads its registers normally.
	const u32 branchReads = branch->usage[0].viRead;
	const SuperVUInst* first = branch->previous;
	SuperVUInst* answer = nullptr;
	int count = 0;
	int n = 1;
	for (SuperVUInst* p = branch->previous; p; p = p->previous, n++)
	{
		const VuRegUsage& low = p->usage[0];
		// Only pairs issued back to back count: for a branch at cycle 9 the candidates must sit at
		// 8, 7, 6 and 5. A stall in between gives the write time to land.
		if (p->timing.cycle + n != branch->timing.cycle)
			break;
		if (low.pipe != VuPipe::IALU && low.pipe != VuPipe::FMAC)
			break;
		if (!(low.viWrite & branchReads & 0xFFFF))
			break;
		// From the second pair back, the chain also ends at a write to a register read by just one
		// of the branch and the pair before it.
		if (n > 1 && (low.viWrite & 0xFFFF & (first->usage[0].viRead ^ branchReads)))
			break;
		if (low.viRead & (VU_USE_STATUS | VU_USE_MAC | VU_USE_CLIP))
			break;
		answer = p;
		if (++count == 4)
		{
			DevelWriteLine("supervu: cycle branch delay maximum (4) is reached");
			break;
		}
	}
	if (count)
		DevelWriteLine("supervu: %d cycle branch delay detected: %x %x", count, recCompilePc,
			svuBuildStartPc);
	return answer;
}

// ---------------------------------------------------------------------------------------
// Writebacks and lookups

SuperVUInst svuRecWritebackToInst(const SuperVUWriteback& writeback, s32 cycle)
{
	// Makes an entry that stands for no pair in micro memory: it marks the point where a deferred
	// flag or Q result becomes visible, and parentPc leads back to the pair that computed it.
	SuperVUInst inst;
	const u32 written = writeback.viWrite[0] | writeback.viWrite[1];
	if (written & VU_USE_Q)
		inst.kind |= SvuInst_WritesQ;
	if (written & VU_USE_STATUS)
		inst.kind |= SvuInst_WritesStatus;
	if (written & VU_USE_MAC)
		inst.kind |= SvuInst_WritesMac;
	if (written & VU_USE_CLIP)
		inst.kind |= SvuInst_WritesClip;
	inst.parentPc = writeback.parentPc;
	inst.timing.cycle = cycle;
	for (int h = 0; h < 2; h++)
	{
		inst.usage[h].viWrite = writeback.viWrite[h];
		inst.usage[h].viRead = writeback.viRead[h];
	}
	return inst;
}

void svuRecAddWritebacks(SuperVUBlock* block, const std::vector<SuperVUWriteback>& writebacks)
{
	// A single forward merge, so the writebacks must come sorted by cycle. Each goes in front of
	// the first real pair that issues at or after its due cycle, or at the end if there is none.
	auto entry = block->entries.begin();
	for (auto w = writebacks.begin(); w != writebacks.end();)
	{
		if (entry != block->entries.end() && (entry->timing.cycle < w->cycle || entry->IsDummy()))
		{
			++entry;
			continue;
		}
		block->entries.insert(entry, svuRecWritebackToInst(*w, svuAnalysisCycle));
		++w;
	}
}

SuperVUInst* svuRecInstAtPc(SuperVUBlock* block, u32 pc)
{
	// Dummy entries occupy no micro memory, so only real pairs advance the address. If no pair
	// lies at pc, the first entry is returned, and null only for an empty block.
	u32 at = block->startPc;
	for (SuperVUInst& e : block->entries)
	{
		if (e.IsDummy())
			continue;
		if (at == pc)
			return &e;
		at += 8;
	}
	return block->entries.empty() ? nullptr : &block->entries.front();
}

void svuRecInstsAtPc(SuperVUBlock* block, u32 pc, std::vector<SuperVUInst*>& out)
{
	out.clear();
	// A delay-slot pair is not claimed in the headers, so it can appear in several blocks. The
	// given block takes precedence; otherwise every block covering pc contributes its own copy.
	auto holds = [pc](const SuperVUBlock* b) { return b->startPc <= pc && pc < b->endPc; };
	if (holds(block))
	{
		if (SuperVUInst* e = svuRecInstAtPc(block, pc))
			out.push_back(e);
		return;
	}
	for (SuperVUBlock* other : svuBlocks)
		if (other != block && holds(other))
			if (SuperVUInst* e = svuRecInstAtPc(other, pc))
				out.push_back(e);
}

void svuRecFreeBlocks()
{
	// The block headers are left alone here and must not be followed until svuRecBuildGraph has
	// cleared them.
	for (SuperVUBlock* block : svuBlocks)
		delete block;
	svuBlocks.clear();
}

// ---------------------------------------------------------------------------------------
// Block building

static SuperVUBlock* svuRecNewBlock(u32 pc)
{
	SuperVUBlock* block = new SuperVUBlock;
	block->startPc = static_cast<u16>(pc);
	// svuBlocks owns the block. Creation order matters: the first one made is the program's entry.
	svuBlocks.push_back(block);
	return block;
}

static SuperVUInst svuRecEndDummy()
{
	SuperVUInst inst;
	inst.kind = SvuInst_Dummy;
	return inst;
}

// A jump into the middle of block: the tail from pc becomes a block of its own.
static SuperVUBlock* svuRecSplitBlock(SuperVUBlock* block, SuperVUBlock* parent, u32 pc,
	const SuperVUPipelineState& state)
{
	auto split = block->entries.begin();
	s32 cut = 0;
	// Counts real pairs to the cut: for a block at 0x40 and a pc of 0x58 it passes three. Dummies
	// found directly at the cut are then skipped as well, so they stay with the head.
	for (u32 pairs = (pc - block->startPc) / 8; pairs && split != block->entries.end(); ++split)
	{
		if (split->IsDummy())
			continue;
		cut = split->timing.cycle;
		pairs--;
	}
	while (split != block->entries.end() && split->IsDummy())
		++split;
	const s32 splitCycle = split != block->entries.end() ? split->timing.cycle : block->cycles;
	const s32 extra = parent == block ? splitCycle - cut : 0;

	SuperVUBlock* tail = svuRecNewBlock(pc);
	tail->endPc = block->endPc;
	// Normally the cycles from the cut onward. If the block jumps into its own middle, the gap
	// before the first tail pair is added: with 20 cycles, a cut at 9 and the last head pair at 6,
	// the tail gets 14 instead of 11.
	tail->cycles = block->cycles + extra - splitCycle;
	tail->children = std::move(block->children);
	block->children.clear();
	tail->entries.splice(tail->entries.end(), block->entries, split, block->entries.end());
	tail->kind = block->kind;
	SuperVuBlockHeader* headers = svuBlockHeaders[svuCurVuIndex];
	// Only slots still owned by the old block move, since a delay slot in this range may belong to
	// another block or to none.
	for (u32 slot = pc / 8; slot < tail->endPc / 8u; slot++)
		if (headers[slot].block == block)
			headers[slot].block = tail;
	for (SuperVUInst& e : tail->entries)
		e.timing.cycle -= splitCycle;
	svuRecAddWritebacks(tail, state.writebacks);

	block->children.push_back(tail);
	// The ending now belongs to the tail, which took over the full kind and the children. The head
	// simply falls through into it.
	block->kind &= SvuBlock_ReadsFlags;
	block->endPc = static_cast<u16>(pc);
	block->cycles = splitCycle;
	return tail;
}

// The pairs up to the next branch or E bit (and their delay slot) only arm the status countdown.
static void svuRecPreScan(u32 pc, u32 memSize)
{
	bool stopAfterNext = false;
	for (u32 at = pc;; at += 8)
	{
		if (at >= memSize)
		{
			ConsoleError(MainConsole, "inf vu0 prog %x", pc);
			return;
		}
		const u32* pair = svuPairAt(at);
		const bool iBit = (pair[1] & svuIBit) != 0;
		if (!iBit && svuLowerOp(pair[0]) == 0x16 && (pair[0] & 0xC0))
			svuStatusCountdown = 2;
		// Tested after the pair has been examined, so the delay slot itself can still arm the
		// countdown.
		if (stopAfterNext)
			return;
		if ((pair[1] & svuEBit) || (!iBit && svuIsBranchOp(svuLowerOp(pair[0]))))
			stopAfterNext = true;
	}
}

// Moves a pair's flag results into a writeback that becomes visible four cycles later.
static void svuRecDeferFlags(SuperVUInst& e, u32 pairPc, std::vector<SuperVUWriteback>& pending, bool& flagBlock)
{
	const u32 flags = VU_USE_STATUS | VU_USE_MAC | VU_USE_CLIP;
	u32 written[2] = {e.usage[0].viWrite & flags, e.usage[1].viWrite & flags};
	if (e.timing.macUse & 4)
		written[1] |= VU_USE_MAC;
	if (e.timing.statusUse & 4)
		written[1] |= VU_USE_STATUS;
	if (((e.timing.statusUse | e.timing.macUse) & 2) || (e.usage[0].viRead & (VU_USE_STATUS | VU_USE_MAC)))
		flagBlock = true;
	if (!(written[0] | written[1]))
		return;

	SuperVUWriteback wb = {};
	wb.viWrite[0] = written[0];
	wb.viWrite[1] = written[1];
	// With the countdown at 2, the first status result only lowers it to 1. Later ones in the
	// block then also read status, which makes them depend on the value before them.
	if ((e.timing.statusUse & 4) && !(e.usage[0].viWrite & VU_USE_STATUS) && svuStatusCountdown)
	{
		if (svuStatusCountdown == 1)
			wb.viRead[1] |= VU_USE_STATUS;
		else
			svuStatusCountdown--;
	}
	for (int h = 0; h < 2; h++)
	{
		VuRegUsage& u = e.usage[h];
		// The reads are copied before they are cleared below. A pair that both reads and writes a
		// flag thereby hands the read to its writeback, where the new value is really formed.
		wb.viRead[h] |= u.viRead & flags;
		for (u32 flag : {VU_USE_STATUS, VU_USE_MAC})
			if ((u.viRead & flag) && (u.viWrite & flag))
				u.viRead &= ~flag;
		u.viWrite &= ~flags;
	}
	if (e.timing.macUse & 2)
		wb.viRead[1] |= VU_USE_MAC;
	if (e.timing.statusUse & 2)
		wb.viRead[1] |= VU_USE_STATUS;
	wb.parentPc = static_cast<s32>(pairPc);
	wb.cycle = e.timing.cycle + 4;
	pending.push_back(wb);
}

static void svuRecSortWritebacks(std::vector<SuperVUWriteback>& pending)
{
	// The stable sort keeps results due in the same cycle in program order, so the later pair's
	// flags are applied last.
	std::stable_sort(pending.begin(), pending.end(),
		[](const SuperVUWriteback& a, const SuperVUWriteback& b) { return a.cycle < b.cycle; });
}

SuperVUBlock* svuRecBuildBlocks(SuperVUBlock* parent, u32 pc, const SuperVUPipelineState& state)
{
	const int vu = svuCurVuIndex;
	const u32 memSize = svuMemSize(vu);
	// A whole pair: an unaligned TPC would straddle pairs past micro memory.
	pc &= memSize - 8;
	SuperVuBlockHeader* headers = svuBlockHeaders[vu];
	// Each pc has one owner: a block starting here is shared, one that merely contains pc is
	// split. Entering the pair in headers before recursing is also what ends the recursion on
	// loops.
	if (SuperVUBlock* owner = headers[pc / 8].block)
	{
		if (owner->startPc == pc)
		{
			svuRecAddWritebacks(owner, state.writebacks);
			return owner;
		}
		return svuRecSplitBlock(owner, parent, pc, state);
	}

	SuperVUBlock* block = svuRecNewBlock(pc);
	recBranchState = 0;
	recCompilePc = pc;
	svuSimPipes = state.pipes;
	svuAnalysisCycle = 0;
	std::vector<SuperVUWriteback> pending = state.writebacks;
	svuStatusCountdown = 0;
	svuRecPreScan(pc, memSize);

	recCompilePc = pc;
	recBranchState = 0;
	SuperVUInst* prev = nullptr;
	bool doubleBranch = false;
	bool flagBlock = false;
	const u32 pairLimit = vu ? 1945 : 513;
	for (u32 pairs = 0;; pairs++)
	{
		// The branch state from before this pair: nonzero means a branch or E bit came just ahead
		// and this pair is its delay slot, the last of the block.
		const u32 delay = recBranchState;
		const u32 slot = recCompilePc / 8;
		if (!delay && headers[slot].block)
		{
			block->children.push_back(headers[slot].block);
			break;
		}
		if (!delay)
			headers[slot].block = block;  // a delay-slot pair belongs to no block

		block->entries.emplace_back();
		// The entries form a list, so this iterator and the pointers kept in previous stay valid
		// while writebacks are inserted.
		const auto at = std::prev(block->entries.end());
		SuperVUInst& e = *at;
		e.previous = prev;
		const u32 pairPc = recCompilePc;
		svuRecAnalyzeOp(e.timing, e.usage);

		if (e.usage[0].pipe == VuPipe::BRANCH && block->entries.size() > 1)
		{
			if (SuperVUInst* p = svuRecCheckBranchDelay(&e))
			{
				p->kind |= SvuInst_SavesVi;
				const u32 common = p->usage[0].viWrite & e.usage[0].viRead & 0xFFFF;
				if (common)
					p->cachedVi = static_cast<s8>(__builtin_ctz(common));
				// The saving pair and the branch carry the same register number, so the branch can
				// find the saved copy.
				e.cachedVi = p->cachedVi;
			}
		}
		if (delay)
		{
			e.kind |= SvuInst_DelaySlot;
			if (e.usage[0].pipe == VuPipe::BRANCH)
				doubleBranch = true;
		}
		for (auto w = pending.begin(); w != pending.end();)
		{
			if (w->cycle > e.timing.cycle)
			{
				++w;
				continue;
			}
			// Results due by this pair's issue cycle go in front of it, so that the pair sees
			// them.
			block->entries.insert(at, svuRecWritebackToInst(*w, e.timing.cycle));
			w = pending.erase(w);
		}
		svuRecDeferFlags(e, pairPc, pending, flagBlock);

		if (e.timing.qUse & 2)
			e.kind |= SvuInst_ReadsQ;
		if (e.timing.pUse & 2)
			e.kind |= SvuInst_ReadsP;
		if (e.timing.qUse & 4)
		{
			e.qpLatency = svuFdivLatency[e.timing.latencyIndex & 1] + 1;
			SuperVUWriteback q = {};
			q.parentPc = static_cast<s32>(pairPc);
			q.cycle = e.timing.cycle + e.qpLatency;
			q.viWrite[0] = VU_USE_Q;
			pending.push_back(q);
		}
		if (e.timing.pUse & 4)
			e.qpLatency = svuEfuLatency[std::min<u16>(e.timing.latencyIndex, 6)] + 1;

		if (delay)
			break;
		if (pairs >= pairLimit)
		{
			ConsoleError(MainConsole, "VuRec base block doesn't terminate!");
			break;
		}
		if (recCompilePc >= memSize)
		{
			// Running off the end of micro memory finishes the program as an E bit would.
			recBranchState |= 8;
			break;
		}
		prev = &e;
	}
	if (flagBlock)
		block->kind |= SvuBlock_ReadsFlags;
	block->endPc = static_cast<u16>(recCompilePc);
	block->cycles = static_cast<s32>(svuAnalysisCycle);

	// The recursion below moves the globals on: keep what this block needs of them.
	const u32 branchState = recBranchState;
	const s32 blockCycles = static_cast<s32>(svuAnalysisCycle);
	const u32 endPc = block->endPc;
	if ((branchState == 0 || (branchState & 8)) && !pending.empty())
	{
		svuRecSortWritebacks(pending);
		for (const SuperVUWriteback& w : pending)
			if (!(w.viWrite[0] & VU_USE_Q))
				block->entries.push_back(svuRecWritebackToInst(w, blockCycles));
		pending.clear();  // a Q result never crosses a block boundary
	}

	if ((branchState & 1) && !(branchState & 8))
	{
		const u32 branchLower = svuPairAt(endPc - 16)[0];
		const u32 op = svuLowerOp(branchLower);
		// endPc lies 16 bytes past the branch, while offsets count from 8 past it. A branch at
		// 0x100 with offset 2 gives 0x110 + 0x10 - 8 = 0x118. Should the subtraction wrap below
		// zero, the mask at the start of svuRecBuildBlocks brings it back into range.
		const u32 target = ((endPc + svuBranchOffset(branchLower) * 8) & (memSize - 1)) - 8;

		SuperVUPipelineState next;
		next.pipes = svuSimPipes;
		// Start cycles become relative to the successor's cycle 0. A result started at 8 in a
		// 10-cycle block becomes -2, so a read at cycle 0 there still waits until 2.
		for (VuFmacSlot& s : next.pipes.fmac)
			s.startCycle -= blockCycles;
		next.pipes.fdiv.startCycle -= blockCycles;
		next.pipes.efu.startCycle -= blockCycles;
		for (VuIaluSlot& s : next.pipes.ialu)
			s.startCycle -= blockCycles;
		if (!pending.empty())
		{
			// The target of a register jump is unknown at compile time, so no successor can take
			// over unfinished flags and all are applied here. For other branches, a result due at
			// 12 in a 10-cycle block is handed on as due at 2.
			const bool flushAll = op == 0x24 || op == 0x25;
			svuRecSortWritebacks(pending);
			for (SuperVUWriteback w : pending)
			{
				if (w.viWrite[0] & VU_USE_Q)
					continue;
				if (w.cycle < blockCycles || flushAll)
					block->entries.push_back(svuRecWritebackToInst(w, blockCycles));
				else
				{
					w.cycle -= blockCycles;
					next.writebacks.push_back(w);
				}
			}
			if (!next.writebacks.empty())
				block->kind |= SvuBlock_ReadsFlags;
		}

		// A build below may split this block: the branch then belongs to the tail.
		auto own = [&] { return headers[(endPc - 16) / 8].block; };
		const u32 delayLower = svuPairAt(endPc - 8)[0];
		const u32 delayOp = svuLowerOp(delayLower);
		if (op == 0x20 || op == 0x21)
		{
			SuperVUBlock* child = svuRecBuildBlocks(block, target, next);
			own()->children.push_back(child);
		}
		else if (op == 0x24)
		{
			block->kind |= SvuBlock_EndsBelow;
			block->entries.push_back(svuRecEndDummy());
		}
		else if (op == 0x25)
		{
			block->entries.push_back(svuRecEndDummy());
			// The jump target is known only at run time, but the linked call returns to endPc, so
			// that code is built now as part of this program.
			SuperVUBlock* child = svuRecBuildBlocks(block, endPc, next);
			own()->children.push_back(child);
		}
		else if (svuIsConditionalBranchOp(op))
		{
			SuperVUBlock* taken = svuRecBuildBlocks(block, target, next);
			own()->children.push_back(taken);
			// An unconditional branch in the delay slot means the code after it is not reached by
			// falling through.
			if (!(doubleBranch && (delayOp == 0x20 || delayOp == 0x21)))
			{
				SuperVUBlock* fallThrough = svuRecBuildBlocks(own(), endPc, next);
				own()->children.push_back(fallThrough);
			}
			if (doubleBranch)
			{
				recCompilePc = endPc;
				// Nothing is subtracted here because the second branch sits one pair later, in the
				// delay slot at endPc - 8: with endPc 0x110 and offset 2 it goes to 0x120.
				const u32 second = (endPc + svuBranchOffset(delayLower) * 8) & (memSize - 1);
				if (delayOp == 0x24)
					ConsoleError(MainConsole, "svurec bad jr jump!");
				else if (delayOp == 0x25)
					ConsoleError(MainConsole, "svurec bad jalr jump!");
				else
				{
					SuperVUBlock* child = svuRecBuildBlocks(own(), second, next);
					own()->children.push_back(child);
				}
			}
		}
		return headers[pc / 8].block;
	}
	if (branchState & 8)
	{
		block->kind |= SvuBlock_EndsBelow | SvuBlock_EndsProgram;
		block->entries.push_back(svuRecEndDummy());
	}
	return block;
}

// ---------------------------------------------------------------------------------------
// Program build

void svuRecBuildGraph(u32 pc, int vu)
{
	svuCurVuIndex = vu;
	superVuCurrentRegs = vu == 1 ? &vu1Regs : &vu0Regs;
	svuBuildStartPc = pc;
	std::memset(svuBlockHeaders[vu], 0, svuSlotCount(vu) * sizeof(SuperVuBlockHeader));
	svuRecFreeBlocks();
	svuFmacsReported = svuIalusReported = false;
	svuRecBuildBlocks(nullptr, pc, SuperVUPipelineState());
	// Parents are filled in only once the graph is complete, since a split during building moves
	// children from one block to another.
	for (SuperVUBlock* block : svuBlocks)
		for (SuperVUBlock* child : block->children)
			child->parents.push_back(block);
	svuBlocks.front()->kind |= SvuBlock_Entry;
}

void svuRecRunPasses()
{
	// The register simulation emits nothing; the cursor is still made valid.
	xSetEmitCursor(svuCodeWritePos);
	for (SuperVUBlock* block : svuBlocks)
		svuRecInitLiveness(block);
	svuRecLiveness();
	svuRecEliminateFlagWrites();
	svuRecAssignRegs();
}

SuperVUProgram* svuRecBuildProgram(u32 pc, int vu)
{
	if (!svuRecMakeRoom())
		return nullptr;
	// A program that does not fit into the room left is dropped and built again into the
	// emptied cache; under a running program the run ends first (the caller resumes at pc).
	for (int attempt = 0;; attempt++)
	{
		SuperVUProgram* program = new SuperVUProgram;
		program->startPc = static_cast<s32>(pc);
		svuCurProgram = program;
		svuCurrentPrograms[vu].push_back(program);
		svuRecBuildGraph(pc, vu);
		svuRecRunPasses();

		xSetEmitCursor(svuCodeWritePos);
		recBranchState = 0;
		if (svuRecCompileProgram(*program))
		{
			// The write position advances only after a successful compile, so a failed attempt
			// leaves the shared cache position untouched.
			svuCodeWritePos = xGetEmitCursor();
			const u8* microMem = superVuCurrentRegs->microMem;
			program->ranges.reserve(svuBlocks.size());
			for (const SuperVUBlock* block : svuBlocks)
			{
				// The range runs through the delay slot. svuRecProgramMatches gets the program
				// with these copies and the micro memory, and they outlive the blocks freed below.
				const u16 size = static_cast<u16>(block->endPc - block->startPc);
				u8* copy = new u8[size];
				std::memcpy(copy, microMem + block->startPc, size);
				program->ranges.push_back({block->startPc, size, copy});
			}
			svuRecFreeBlocks();
			return program;
		}

		svuRecFreeBlocks();
		// The failed program leaves the list before it is deleted, so that svuRecEmptyCache does
		// not meet a dangling pointer there.
		svuCurrentPrograms[vu].remove(program);
		delete program;
		svuCurProgram = nullptr;
		const bool running = svuTotalCycles != 0;
		svuRecEmptyCache();
		// The second attempt starts with an empty cache, so failing again means the program is too
		// large and a further try would loop forever.
		if (attempt > 0)
		{
			ConsoleError(MainConsole, "superVU: the VU%d program at %x does not fit into the code cache", vu, pc);
			return nullptr;
		}
		if (running)
			return nullptr;
	}
}
