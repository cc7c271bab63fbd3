// The XMM allocator: slots hold clean copies, fully dirty registers or a partial write beside
// a copy; write-back stores only dirty lanes through the lane emitters.
#include "MicroVuRegAlloc.h"

#include "MicroVuLanes.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "vu/VuRegisters.h"

namespace
{
// The I register lives in VI[21].
const int IRegisterSlot = 21;

bool IsSingleLane(int mask)
{
	return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

bool IsPartial(int mask)
{
	return mask > 0 && mask < 15;
}

// PSHUFD immediates that bring lane y, z or w of a single-lane write into lane x.
u8 LaneToX(int mask)
{
	return mask == 4 ? 0x01 : mask == 2 ? 0x02 : 0x03;
}
}

MicroVuXmmAllocator::MicroVuXmmAllocator(int vuIndex) : vuIndex(vuIndex)
{
	Reset();
}

VuRegisters& MicroVuXmmAllocator::Regs() const
{
	return vuIndex ? vu1Regs : vu0Regs;
}

xMem128 MicroVuXmmAllocator::Home(int reg) const
{
	VuRegisters& regs = Regs();
	const void* home = reg == RegI ? static_cast<const void*>(&regs.VI[IRegisterSlot]) : reg == RegAcc ? &regs.ACC : &regs.VF[reg];
	return xMem128::FromAddress(reinterpret_cast<uptr>(home));
}

void MicroVuXmmAllocator::Empty(int slot)
{
	slots[slot] = {-1, 0, 0, 0};
}

void MicroVuXmmAllocator::Reset()
{
	for (int n = 0; n < SlotCount; ++n)
		Empty(n);
	clock = 0;
}

int MicroVuXmmAllocator::FindOldest(int start) const
{
	// The slot with the smallest stamp; on equal stamps the later slot.
	int oldest = -1;
	for (int n = start < 0 ? 0 : start; n < SlotCount; ++n)
		if (!slots[n].isNeeded && (oldest < 0 || slots[n].stamp <= slots[oldest].stamp))
			oldest = n;
	return oldest;
}

int MicroVuXmmAllocator::FindFreeSlot() const
{
	for (int n = 0; n < SlotCount; ++n)
		if (!slots[n].isNeeded && slots[n].reg < 0)
			return n;
	return FindOldest(0);
}

int MicroVuXmmAllocator::TakeSlot()
{
	int slot = FindFreeSlot();
	if (slot >= 0)
		return slot;
	// A translator holds seven registers at once: evict the stalest so that the code stays
	// well formed; what the evicted holder computes from here on is wrong.
	slot = 0;
	for (int n = 1; n < SlotCount; ++n)
		if (slots[n].stamp <= slots[slot].stamp)
			slot = n;
#ifndef NDEBUG
	OrvexFail("microVU: all seven XMM registers are needed");
#endif
	ConsoleError(MainConsole, "microVU Error: all XMM registers needed, evicting xmm%d [%d]", slot, slots[slot].reg);
	slots[slot].isNeeded = 0;
	return slot;
}

void MicroVuXmmAllocator::writeBackReg(const xRegXmm& xmm)
{
	if (xmm.Id < 0 || xmm.Id >= SlotCount)
		return;
	XmmSlot& slot = slots[xmm.Id];
	// Temporaries and VF0 are never stored; a written one is a private scratch copy.
	if (slot.reg <= 0)
	{
		if (slot.dirtyMask)
			Empty(xmm.Id);
		return;
	}
	if (slot.dirtyMask == 0)
		return;
	if (slot.reg == RegI)
		xMOVSS_mem_xmm(Home(RegI), xmm);
	else
		mVUstoreLanes(Home(slot.reg), slot.dirtyMask, xmm);
	for (int n = 0; n < SlotCount; ++n)
	{
		if (n == xmm.Id || slots[n].reg != slot.reg || slots[n].isNeeded)
			continue;
		if (IsPartial(slots[n].dirtyMask))
			DevelError("microVU Error: writeBackReg() [%d]", slot.reg);
		Empty(n);
	}
	if (slot.dirtyMask == 15)
	{
		slot.dirtyMask = 0;
		slot.stamp = clock;
		slot.isNeeded = 0;
	}
	else
		Empty(xmm.Id); // a partial store may have rotated its lanes
}

void MicroVuXmmAllocator::clearNeeded(const xRegXmm& xmm)
{
	if (xmm.Id < 0 || xmm.Id >= SlotCount)
		return;
	XmmSlot& slot = slots[xmm.Id];
	slot.isNeeded = 0;
	if (slot.dirtyMask == 0)
		return;
	if (slot.reg <= 0)
	{
		Empty(xmm.Id);
		return;
	}
	const bool partial = slot.dirtyMask < 15;
	bool merged = false;
	for (int n = 0; n < SlotCount; ++n)
	{
		if (n == xmm.Id || slots[n].reg != slot.reg)
			continue;
		if (IsPartial(slots[n].dirtyMask))
			DevelError("microVU Error: clearNeeded() [%d]", slot.reg);
		if (partial && !merged)
		{
			// The written lanes join the other copy, which then differs from memory as a whole.
			mVUmergeLanes(slot.dirtyMask, true, xRegXmm(n), xmm);
			slots[n].dirtyMask = 15;
			slots[n].stamp = clock;
			merged = true;
		}
		else
			Empty(n);
	}
	if (merged)
		Empty(xmm.Id);
	else if (partial)
		writeBackReg(xmm);
}

xRegXmm MicroVuXmmAllocator::Acquire(int loadReg, int writeReg, int mask, bool cloneWrite)
{
	++clock;
	if (loadReg >= 0)
	{
		for (int found = 0; found < SlotCount; ++found)
		{
			const XmmSlot& copy = slots[found];
			// A partial write is never read: its other lanes are not the register's. A written
			// VF0 is a private scratch copy.
			if (copy.reg != loadReg || !(copy.dirtyMask == 0 || (loadReg != 0 && copy.dirtyMask == 15)))
				continue;
			int result = found;
			if (writeReg >= 0)
			{
				if (cloneWrite)
				{
					result = TakeSlot();
					writeBackReg(xRegXmm(result));
					if (IsSingleLane(mask) && mask != 8)
						xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(result), xRegXmm(found), LaneToX(mask));
					else if (result != found)
						xForm_MOVAPS.EmitXmmXmm(xRegXmm(result), xRegXmm(found));
					slots[found].stamp = clock;
				}
				else
				{
					if (loadReg != writeReg || mask != 15)
						writeBackReg(xRegXmm(found));
					if (IsSingleLane(mask) && mask != 8)
						xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(found), xRegXmm(found), LaneToX(mask));
				}
				// A write of no lanes leaves a temporary: its contents are no register's.
				slots[result].reg = mask ? writeReg : -1;
				slots[result].dirtyMask = mask;
			}
			slots[result].stamp = clock;
			slots[result].isNeeded = 1;
			return xRegXmm(result);
		}
	}

	const int n = TakeSlot();
	const xRegXmm xmm(n);
	writeBackReg(xmm);
	XmmSlot& slot = slots[n];
	if (writeReg < 0)
	{
		if (loadReg == RegI)
		{
			xMOVSS_xmm_mem(xmm, Home(RegI));
			xForm_SHUFPS.EmitXmmXmmImm(xmm, xmm, 0x00);
		}
		else if (loadReg >= 0)
			xForm_MOVAPS.EmitXmmMem(xmm, Home(loadReg));
		slot.reg = loadReg;
		slot.dirtyMask = 0;
	}
	else
	{
		if (loadReg == RegI)
		{
			xMOVSS_xmm_mem(xmm, Home(RegI));
			if (!IsSingleLane(mask))
				xForm_SHUFPS.EmitXmmXmmImm(xmm, xmm, 0x00);
		}
		else if (loadReg == 0)
		{
			// VF0 is (0, 0, 0, 1): only its w needs memory.
			if (mask & 1)
				mVUloadLanes(xmm, Home(0), mask);
			else
				xForm_PXOR.EmitXmmXmm(xmm, xmm);
		}
		else if (loadReg > 0)
			mVUloadLanes(xmm, Home(loadReg), mask);
		slot.reg = mask ? writeReg : -1;
		slot.dirtyMask = mask;
	}
	slot.stamp = clock;
	slot.isNeeded = 1;
	return xmm;
}

void MicroVuXmmAllocator::FlushAll()
{
	for (int n = 0; n < SlotCount; ++n)
	{
		writeBackReg(xRegXmm(n));
		Empty(n);
	}
}

void MicroVuXmmAllocator::DropIReg()
{
	for (int n = 0; n < SlotCount; ++n)
		if (slots[n].reg == RegI)
			Empty(n);
}
