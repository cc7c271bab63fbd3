// The compiled-block index with its jump-site links, and the lookup tables with the region
// mirrors of the EE and the IOP. The recompilers' resets fill the tables, their block
// compilers insert and link, their invalidation removes.
#include "RecBlockIndex.h"

#include "emitter/Emitter.h"

#include <cstring>

RecBlockIndex::RecBlockIndex()
{
	blockList.reserve(16384);
}

// Displacements sit wherever the instruction put them, rarely on a 4-byte boundary.
static void recPointSite(u32* site, uptr target)
{
	const u32 displacement = static_cast<u32>(target - (reinterpret_cast<uptr>(site) + 4));
	std::memcpy(site, &displacement, sizeof(displacement));
}

RecBlockEntry* RecBlockIndex::Insert(u32 startPc, uptr hostCode)
{
	auto at = blockList.begin();
	// Upper bound: after every entry whose start is <= startPc.
	int lo = 0, hi = static_cast<int>(blockList.size());
	while (lo < hi)
	{
		const int mid = (lo + hi) / 2;
		if (blockList[mid].startPc <= startPc)
			lo = mid + 1;
		else
			hi = mid;
	}
	at += lo;
	at = blockList.insert(at, RecBlockEntry{startPc, static_cast<u32>(hostCode), 0, 0});
	const auto range = links.equal_range(startPc);
	for (auto link = range.first; link != range.second; ++link)
		recPointSite(link->second, hostCode);
	return &*at;
}

int RecBlockIndex::FindLast(u32 pc) const
{
	if (blockList.empty())
		return -1;
	int lo = 0, hi = static_cast<int>(blockList.size()) - 1;
	while (hi != lo)
	{
		const int mid = (lo + hi + 1) / 2;
		if (pc < blockList[mid].startPc)
			hi = mid - 1;
		else
			lo = mid;
	}
	return lo;
}

void RecBlockIndex::LinkJump(u32 pc, u32* site)
{
	const int found = FindLast(pc);
	if (found >= 0 && blockList[found].startPc == pc)
		recPointSite(site, blockList[found].hostCode);
	else
		recPointSite(site, jitEntry);
	links.emplace(pc, site);
}

void RecBlockIndex::Remove(int index)
{
	const u32 startPc = blockList[index].startPc;
	const auto range = links.equal_range(startPc);
	for (auto link = range.first; link != range.second; ++link)
		recPointSite(link->second, jitEntry);
	blockList.erase(blockList.begin() + index);
}

void RecBlockIndex::Clear()
{
	blockList.clear();
	links.clear();
}

// ---------------------------------------------------------------------------------------
// Lookup tables

const RecCodeRegion eeRecCodeRegions[RecRegionCount] = {
	{0x800000, 0x00000000, 512, 8,
		{0x00000000, 0x20000000, 0x30000000, 0x80000000, 0xA0000000, 0xB0000000, 0xC0000000, 0xD0000000}},
	{0x100000, 0x1FC00000, 64, 3, {0x1FC00000, 0x9FC00000, 0xBFC00000}},
	{0x10000, 0x1E000000, 4, 3, {0x1E000000, 0x9E000000, 0xBE000000}},
};

const RecCodeRegion iopRecCodeRegions[RecRegionCount] = {
	{0x80000, 0x00000000, 128, 3, {0x00000000, 0x80000000, 0xA0000000}},
	{0x100000, 0x1FC00000, 64, 3, {0x1FC00000, 0x9FC00000, 0xBFC00000}},
	{0x10000, 0x1E000000, 4, 3, {0x1E000000, 0x9E000000, 0xBE000000}},
};

void RecLookupTable::Reset(uptr badPcRoutine)
{
	for (BASEBLOCK& slot : badPc)
		slot = static_cast<BASEBLOCK>(badPcRoutine);
	for (u32 page = 0; page < RecLookupPages; page++)
		Unmap(page);
}

void RecLookupTable::Unmap(u32 page)
{
	// lookup + pc = the bad-pc table + (pc & 0xFFFF).
	lookup[page] = static_cast<u32>(reinterpret_cast<uptr>(badPc)) - (page << 16);
	hardware[page] = 0;
}

void RecLookupTable::MapMirror(u32 mirrorBase, u32 pages, uptr baseblockTable, u32 tablePages, u32 canonicalBase)
{
	for (u32 k = 0; k < pages; k++)
	{
		const u32 page = (mirrorBase >> 16) + k;
		// The page of the table that page k shows, less the page's own base.
		const u32 tablePage = static_cast<u32>(baseblockTable) + (k % tablePages) * 0x10000;
		lookup[page] = tablePage - (page << 16);
		hardware[page] = canonicalBase - mirrorBase;
	}
}

bool RecLookupTable::IsMapped(u32 pc) const
{
	return lookup[pc >> 16] + (pc & 0xFFFF0000u) != static_cast<u32>(reinterpret_cast<uptr>(badPc));
}

BASEBLOCK* RecLookupTable::Slot(u32 pc) const
{
	return reinterpret_cast<BASEBLOCK*>(static_cast<uptr>(lookup[pc >> 16] + pc));
}

void recMapCodeRegions(RecLookupTable& table, const RecCodeRegion (&regions)[RecRegionCount],
	const uptr (&tables)[RecRegionCount], uptr badPcRoutine)
{
	table.Reset(badPcRoutine);
	for (int r = 0; r < RecRegionCount; r++)
	{
		const RecCodeRegion& region = regions[r];
		// Each table page holds the slots of one 64 KB guest page.
		const u32 tablePages = region.slotCount * 4 / 0x10000;
		for (u32 m = 0; m < region.mirrorCount; m++)
			table.MapMirror(region.mirrors[m], region.pagesPerMirror, tables[r], tablePages, region.canonicalBase);
	}
}

void recEmitDispatch(const u32* pcField, const RecLookupTable& table, const void* badPc)
{
	xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(pcField));
	xTEST_r32_imm32(eax.Id, 3);
	xEmitJccTo(xCond_NE, badPc);
	xMOV_r32_r32(ebx.Id, eax.Id);
	xSHR_r32_imm8(eax.Id, 16);
	xForm_MOV.EmitRegMem(ecx, xMem32(xNoReg, eax, 4, static_cast<s32>(reinterpret_cast<uptr>(table.lookup))));
	xForm_JMP.EmitMem(xMem32(ecx, ebx, 1, 0));
}
