// The passes between superVU's analysis and its code generation: liveness of the VI/flag and
// VF sets across the block graph, removal of flag writes nobody reads, and the choice of host
// XMM registers for every pair, simulated on the allocator's slot table without emitting.
#include "SuperVuAnalysis.h"

#include "emitter/Operands.h"

#include <cstring>
#include <iterator>

// ---------------------------------------------------------------------------------------
// Liveness

void svuRecInitLiveness(SuperVUBlock* block)
{
	for (SuperVUInst& e : block->entries)
	{
		// A dummy's live and added sets are all ones, so svuSetLive can never shrink them and
		// whatever precedes a dummy sees everything as live. Its used set is 0, so it adds no use
		// of its own to the suffix union below.
		if (e.IsDummy())
		{
			for (int s = 0; s < 2; s++)
			{
				e.added[s] = e.live[s] = e.kept[s] = ~0u;
				e.used[s] = 0;
			}
			continue;
		}
		u32 vf = 0, full = 0, viWrites = 0;
		e.added[SvuSet_Vi] = e.usage[0].viRead | e.usage[1].viRead;
		for (const VuRegUsage& u : e.usage)
		{
			viWrites |= u.viWrite;
			if (u.vfRead0)
				vf |= 1u << u.vfRead0;
			if (u.vfRead1)
				vf |= 1u << u.vfRead1;
			// Register number 0 in a read field means no operand, so a real read of VF0 is told by
			// this bit. The second operand counts as VF0 only when its lanes are not 0xFF.
			if (u.viRead & VU_USE_VF0)
			{
				if (!u.vfRead0)
					vf |= 1;
				if (!u.vfRead1 && u.vfRead1Lanes != 0xFF)
					vf |= 1;
			}
			if (u.vfWrite)
			{
				// A partial write keeps the other lanes: the old value is read.
				if (u.vfWriteLanes == 0xF)
					full |= 1u << u.vfWrite;
				else
					vf |= 1u << u.vfWrite;
			}
		}
		// As with VF registers, a partial ACC write needs the old lanes, so it counts as a read.
		if ((e.usage[1].viWrite & VU_USE_ACC) && e.usage[1].vfWriteLanes != 0xF)
			e.added[SvuSet_Vi] |= VU_USE_ACC;
		e.added[SvuSet_Vf] = vf;
		e.used[SvuSet_Vi] = e.added[SvuSet_Vi] | viWrites;
		e.used[SvuSet_Vf] = vf | full;
		e.kept[SvuSet_Vi] = ~viWrites;
		e.kept[SvuSet_Vf] = ~full;
	}
	// Walking backwards turns used into the union of this entry and all later ones in the block.
	// svuReuseForDestination relies on that to ask whether a register is still touched here.
	for (auto it = block->entries.rbegin(); it != block->entries.rend(); ++it)
	{
		auto before = std::next(it);
		if (before == block->entries.rend())
			break;
		for (int s = 0; s < 2; s++)
			before->used[s] |= it->used[s];
	}
}

// Live on entry is what is live afterwards minus what the pair overwrites, plus what it reads.
// With after 0b110, a write of 0b010 and a read of 0b001 the result is 0b101. Reads are added
// last, so a pair that reads and writes the same register keeps it live.
static bool svuSetLive(SuperVUInst& e, int s, u32 after)
{
	const u32 live = (after & e.kept[s]) | e.added[s];
	if (live == e.live[s])
		return false;
	e.live[s] = live;
	return true;
}

// Repeats the backward walk over all blocks until a whole round changes nothing, because a loop in
// the block graph feeds a block's own entry set back into its end. svuRecInitLiveness must have
// filled added and kept before.
void svuRecLiveness()
{
	for (bool changed = true; changed;)
	{
		changed = false;
		for (auto b = svuBlocks.rbegin(); b != svuBlocks.rend(); ++b)
		{
			SuperVUBlock* block = *b;
			if (block->entries.empty())
				continue;
			// A block without children keeps the live sets its last entry already has; nothing
			// here sets them.
			if (!block->children.empty())
			{
				for (int s = 0; s < 2; s++)
				{
					u32 after = 0;
					for (SuperVUBlock* child : block->children)
						if (!child->entries.empty())
							after |= child->entries.front().live[s];
					changed |= svuSetLive(block->entries.back(), s, after);
				}
			}
			for (auto it = block->entries.rbegin(); it != block->entries.rend(); ++it)
			{
				auto before = std::next(it);
				if (before == block->entries.rend())
					break;
				for (int s = 0; s < 2; s++)
					changed |= svuSetLive(*before, s, it->live[s]);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------
// Flag-write elimination

// Moves the live flag writes of a flag entry onto the pairs that produced them; returns true
// when the entry has nothing left to do. fmacKeeps: the MAC and status of an FMAC op writing
// neither a VF register nor ACC stay on it even when nobody reads them here.
static bool svuRecSettleFlags(SuperVUBlock* block, SuperVUInst& e, u32 live, bool fmacKeeps)
{
	// Bits nobody reads are cleared first, so kept below holds just the writes that still matter.
	for (VuRegUsage& u : e.usage)
		u.viWrite &= live;
	const u32 kept = e.usage[0].viWrite | e.usage[1].viWrite;
	std::vector<SuperVUInst*> parents;
	svuRecInstsAtPc(block, static_cast<u32>(e.parentPc), parents);
	// The kinds to drop are gathered over all parents, and one parent's verdict is enough to
	// remove a kind from the entry. With no parent found nothing is dropped and the entry stays.
	u16 drop = 0;
	struct FlagKind
	{
		u32 bit;
		u16 kind;
		u8 SuperVUInstTiming::*use;
	};
	static const FlagKind flags[2] = {
		{VU_USE_MAC, SvuInst_WritesMac, &SuperVUInstTiming::macUse},
		{VU_USE_STATUS, SvuInst_WritesStatus, &SuperVUInstTiming::statusUse},
	};
	for (SuperVUInst* p : parents)
	{
		if (kept & VU_USE_CLIP)
			for (int h = 0; h < 2; h++)
				p->usage[h].viWrite |= e.usage[h].viWrite & VU_USE_CLIP;
		else
			drop |= SvuInst_WritesClip;
		for (const FlagKind& f : flags)
		{
			const VuRegUsage& upper = p->usage[1];
			// A use count of 0 on the producer, or a kind the entry does not carry, drops the flag
			// whatever the live set says.
			if (p->timing.*f.use == 0 || !(e.kind & f.kind))
				drop |= f.kind;
			else if (kept & f.bit)
				for (int h = 0; h < 2; h++)
					p->usage[h].viWrite |= e.usage[h].viWrite & f.bit;
			else if (fmacKeeps && upper.pipe == VuPipe::FMAC && upper.vfWrite == 0 && !(upper.viWrite & VU_USE_ACC))
				for (int h = 0; h < 2; h++)
					p->usage[h].viWrite |= f.bit;
			else
				drop |= f.kind;
		}
	}
	e.kind &= ~drop;
	return e.kind == 0;
}

// Works from the live sets of svuRecLiveness, which are not recomputed as entries go, so liveness
// must be settled before this runs.
void svuRecEliminateFlagWrites()
{
	for (SuperVUBlock* block : svuBlocks)
	{
		auto& entries = block->entries;
		for (auto it = entries.begin(); it != entries.end();)
		{
			// Taken before any erase: erasing from a std::list invalidates only the erased
			// iterator, so next stays usable.
			const auto next = std::next(it);
			SuperVUInst& e = *it;
			if (next == entries.end())
			{
				// The last entry has no successor to ask, so its live set is the union of its
				// children's entry sets. An ordinary pair at the end needs no settling.
				if (!(e.kind & SVU_INST_DUMMY_MASK))
					break;
				u32 live = 0;
				for (SuperVUBlock* child : block->children)
					if (!child->entries.empty())
						live |= child->entries.front().live[SvuSet_Vi];
				// Without a producer there is no pair to move writes to, so the entry stays and
				// only its dead writes are masked off.
				if (e.parentPc >= 0)
				{
					if (svuRecSettleFlags(block, e, live, false))
						entries.erase(it);
				}
				else
					for (VuRegUsage& u : e.usage)
						u.viWrite &= live;
				break;
			}
			if (!(e.kind & SVU_INST_FLAG_MASK))
			{
				it = next;
				continue;
			}
			u32 live = next->live[SvuSet_Vi];
			// A following dummy reports everything live, which would keep every flag. When it
			// belongs to another producer, the entry behind it is asked instead.
			const auto afterNext = std::next(next);
			if (e.parentPc >= 0 && next->parentPc >= 0 && e.parentPc != next->parentPc && afterNext != entries.end())
				live = afterNext->live[SvuSet_Vi];
			if (svuRecSettleFlags(block, e, live, true))
				entries.erase(it);
			it = next;
		}
	}
}

// ---------------------------------------------------------------------------------------
// Register assignment

static bool svuTouchesVf(const VuRegUsage& u, u32 r)
{
	// An unused operand field is 0 too, so for r = 0 such a field also matches.
	return u.vfRead0 == r || u.vfRead1 == r || u.vfWrite == r;
}

static bool svuTouchesAcc(const VuRegUsage& u)
{
	return ((u.viRead | u.viWrite) & VU_USE_ACC) != 0;
}

using SvuEntryIt = std::list<SuperVUInst>::iterator;

// Entries from `from` up to the first that needs the slot's value: the eviction order.
template <typename Needs>
static int svuDistance(SvuEntryIt from, SvuEntryIt end, int start, Needs needs)
{
	// Counts entries, dummies included. With start 1 and the third entry the first to need the
	// value, the result is 3; with no such entry it is the distance to the block's end.
	int d = start;
	for (SvuEntryIt it = from; it != end; ++it, d++)
		if (needs(*it))
			return d;
	return d;
}

static void svuStampSlots(SvuEntryIt at, SvuEntryIt end, bool upperPass)
{
	const SuperVUInst& e = *at;
	// The upper half is assigned first, so its search starts at the next entry with distance 1,
	// while the lower half's search starts at the pair itself.
	const SvuEntryIt from = upperPass ? std::next(at) : at;
	const int start = upperPass ? 1 : 0;
	for (XmmSlotRecord& slot : xmmSlots)
	{
		if (!slot.inUse)
			continue;
		int d;
		if (slot.type == XmmType_Vf)
		{
			const u32 r = slot.guestReg;
			if (upperPass && svuTouchesVf(e.usage[0], r))
				break;
			d = svuDistance(from, end, start,
				[r](const SuperVUInst& n) { return svuTouchesVf(n.usage[0], r) || svuTouchesVf(n.usage[1], r); });
		}
		else
			d = svuDistance(from, end, start, [](const SuperVUInst& n) { return svuTouchesAcc(n.usage[1]); });
		// A nearer use gives a higher stamp: 1000 for a need in this very pair, 997 for one three
		// entries on.
		slot.lruStamp = static_cast<u16>(1000 - d);
	}
}

static int svuTakeTemp()
{
	const int t = _getFreeXMMreg();
	if (t < 0)
		return t;
	XmmSlotRecord& slot = xmmSlots[t];
	slot.inUse = 1;
	slot.type = XmmType_Temp;
	slot.guestReg = 0;
	slot.mode = 0;
	slot.needed = 1;
	slot.lruStamp = xmmSlotClock++;
	xXmmTypes[t] = 1;
	return t;
}

static void svuReleaseTemp(int t)
{
	// Negative numbers are ignored, so callers may release a temporary they never took.
	if (t >= 0)
		xmmSlotFree(t);
}

// A destination written whole takes, in place, the register of an operand that dies here.
static int svuReuseForDestination(const VuRegUsage& u, const SuperVUInst* next, int acc, int read0, int read1,
	int upperWrite, int type, int reg)
{
	// True when the value is both touched later in this block and live after this pair. Touched
	// but not live means it is overwritten before being read; live but not touched means only
	// later blocks want it. Either way the register may be taken.
	auto bothIn = [next](int s, u32 bit) { return (next->used[s] & bit) && (next->live[s] & bit); };
	int chosen = -1;
	// Candidates are tried in the order ACC, first operand, second operand. The upper half's
	// result register is excluded, since the lower half must not overwrite it. VF0 is never
	// offered, its field being 0.
	if (acc >= 0 && acc != upperWrite && (u.viRead & VU_USE_ACC) && (!next || !bothIn(SvuSet_Vi, VU_USE_ACC)))
		chosen = acc;
	else if (read0 >= 0 && read0 != upperWrite && u.vfRead0 && (!next || !bothIn(SvuSet_Vf, 1u << u.vfRead0)))
		chosen = read0;
	else if (read1 >= 0 && read1 != upperWrite && u.vfRead1 && (!next || !bothIn(SvuSet_Vf, 1u << u.vfRead1)))
		chosen = read1;
	if (chosen < 0)
		return type == XmmType_Acc ? xmmSlotAllocACC(-1, 0) : xmmSlotAllocVF(-1, reg, 0);

	XmmSlotRecord& slot = xmmSlots[chosen];
	const bool heldLive = slot.type == XmmType_Acc ? (next && (next->live[SvuSet_Vi] & VU_USE_ACC))
	                                               : (next && (next->live[SvuSet_Vf] & (1u << slot.guestReg)));
	// Live beyond this pair: written home before the register changes hands.
	if (!next || heldLive)
		xmmSlotFree(chosen);
	// The record is rewritten in place, so the destination gets the same host register the operand
	// is read from.
	slot.inUse = 1;
	slot.guestReg = static_cast<u8>(reg);
	slot.type = static_cast<u8>(type);
	slot.mode = 0;
	slot.vu1 = superVuCurrentRegs == &vu1Regs;
	return chosen;
}

// Picks the host registers of one half. Operands come first, then the destination, then
// temporaries, so that each later choice sees the slots the earlier ones hold.
static void svuAssignHalf(SvuEntryIt at, SvuEntryIt end, int h, int& upperWrite)
{
	SuperVUInst& e = *at;
	const VuRegUsage& u = e.usage[h];
	const bool upper = h == 1;
	svuStampSlots(at, end, upper);

	// Marked before the first allocation, so that finding room for one operand does not push out
	// another that is already in a register.
	for (u32 r : {u32(u.vfRead0), u32(u.vfRead1), u32(u.vfWrite)})
		if (r)
			xmmSlotMarkNeededVF(r);
	if (u.viRead & VU_USE_ACC)
	{
		for (XmmSlotRecord& slot : xmmSlots)
		{
			if (slot.inUse && slot.type == XmmType_Acc)
			{
				slot.lruStamp = xmmSlotClock++;
				slot.needed = 1;
				break;
			}
		}
	}
	if (u.viRead & VU_USE_VF0)
		xmmSlotMarkNeededVF(0);

	int write = -1, read0 = -1, read1 = -1, acc = -1;
	if (u.vfRead0)
		read0 = xmmSlotAllocVF(-1, u.vfRead0, 0);
	else if (u.viRead & VU_USE_VF0)
		read0 = xmmSlotAllocVF(-1, 0, 0);
	if (u.vfRead1)
		read1 = xmmSlotAllocVF(-1, u.vfRead1, 0);
	else if ((u.viRead & VU_USE_VF0) && u.vfRead1Lanes != 0xFF)
		read1 = xmmSlotAllocVF(-1, 0, 0);
	if (u.viRead & VU_USE_ACC)
		acc = xmmSlotAllocACC(-1, 0);

	const SvuEntryIt after = std::next(at);
	const SuperVUInst* next = after != end ? &*after : nullptr;
	if (u.vfWrite)
	{
		// A partial write must go through the allocator because the untouched lanes of the old
		// value survive. A whole write first looks for a slot already holding the register, and
		// only then takes over a dying operand's.
		if (u.vfWriteLanes != 0xF)
			write = xmmSlotAllocVF(-1, u.vfWrite, 0);
		else if ((write = xmmSlotFind(u.vfWrite, XmmType_Vf, 0)) < 0)
			write = svuReuseForDestination(u, next, acc, read0, read1, upperWrite, XmmType_Vf, u.vfWrite);
	}
	else if (u.viWrite & VU_USE_ACC)
	{
		// When a whole write finds no ACC slot, acc is negative by the time svuReuseForDestination
		// sees it, so only the VF operands are candidates there.
		if (u.vfWriteLanes != 0xF)
			acc = xmmSlotAllocACC(-1, 0);
		else if ((acc = xmmSlotFind(0, XmmType_Acc, 0)) < 0)
			acc = svuReuseForDestination(u, next, acc, read0, read1, upperWrite, XmmType_Acc, 0);
	}
	// Handed to the lower half, which must neither reuse this register nor read it as an old
	// operand value.
	if (upper)
		upperWrite = write >= 0 ? write : acc;

	int t0 = -1, t1 = 0, t2 = 0, save = -1;
	// A lower op that touches neither a VF register nor ACC gets no temporary, and t0 stays -1.
	if (upper || u.vfRead0 || u.vfRead1 || u.vfWrite || (u.viWrite & VU_USE_ACC) || (u.viRead & VU_USE_VF0))
		t0 = svuTakeTemp();
	// The lower op reads a register the upper op of the same pair overwrote: keep the old value.
	if (!upper && upperWrite >= 0 && (upperWrite == read0 || upperWrite == read1))
		save = svuTakeTemp();
	if (upper && (u.viWrite & VU_USE_CLIP))
	{
		if (t0 < 0)
			t0 = svuTakeTemp();
		// Both are held together so that they differ, then freed at once: only their numbers are
		// wanted.
		t1 = svuTakeTemp();
		t2 = svuTakeTemp();
		svuReleaseTemp(t1);
		svuReleaseTemp(t2);
	}
	else if (u.viWrite & VU_USE_P)
	{
		t1 = svuTakeTemp();
		svuReleaseTemp(t1);
		if (t0 < 0)
			t0 = t1;
		t2 = 0;
	}
	svuReleaseTemp(save);
	svuReleaseTemp(t0);

	e.vfWrite[h] = static_cast<s8>(write);
	e.vfRead0[h] = static_cast<s8>(read0);
	e.vfRead1[h] = static_cast<s8>(read1);
	e.vfAcc[h] = static_cast<s8>(acc);
	e.vfSave[h] = static_cast<s8>(save);
	// Packs t0 in bits 0-3, t1 in bits 8-15 and t2 in bits 16-23, with bit 31 set when there is no
	// t0. Temporaries 5, 6 and 7 give 0x00070605; none at all gives 0x8000000F.
	e.temps[h] = (t0 & 0xF) | (t1 & 0xFF) << 8 | (t2 & 0xFF) << 16 | (t0 < 0 ? 0x80000000u : 0);
	xmmSlotsClearNeeded();
}

void svuRecAssignVFRegs(SuperVUBlock* block)
{
	// Ends the recursion where paths join or loop back, so each block is assigned once per run.
	if (block->kind & SvuBlock_Visited)
		return;
	// The simulation starts from the block's own recorded entry state, not from what the
	// previously handled block left in the slot table.
	std::memcpy(xmmSlots, block->entryRegs, sizeof(xmmSlots));
	// Counters and the free-slot search start afresh per block, so a rebuild chooses alike.
	xmmSlotClock = 0;
	xmmSlotNextPick = 0;
	const SvuEntryIt end = block->entries.end();
	for (SvuEntryIt at = block->entries.begin(); at != end; ++at)
	{
		if (at->IsDummy())
			continue;
		int upperWrite = -1;
		// Upper before lower: the lower half needs upperWrite to know which register the upper
		// result occupies.
		svuAssignHalf(at, end, 1, upperWrite);
		svuAssignHalf(at, end, 0, upperWrite);
	}
	// Set before descending, so a block that is its own child or ancestor returns at once.
	block->kind |= SvuBlock_Visited;
	for (SuperVUBlock* child : std::vector<SuperVUBlock*>(block->children))
		svuRecAssignVFRegs(child);
}

void svuRecAssignRegs()
{
	// Marks left from an earlier walk would make svuRecAssignVFRegs skip blocks, so all are
	// cleared first. Only blocks reachable from the front one through children are then assigned.
	for (SuperVUBlock* block : svuBlocks)
		block->kind &= ~SvuBlock_Visited;
	if (!svuBlocks.empty())
		svuRecAssignVFRegs(svuBlocks.front());
}
