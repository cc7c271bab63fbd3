// Where the host code of a guest pc is: the run-time two-level lookup (RecLookupTable to a
// BASEBLOCK slot, then an indirect jump) and the translation-time index of compiled blocks
// with the jump sites that wait for them. The EE and IOP recompilers own one of each.
#pragma once

#include "Utilities/Types.h"

#include <map>
#include <vector>

// The host code address kept for every 4-byte guest word of a code region: the entry of
// the block starting there, the JIT-compile entry, or the JIT-compile-in-block entry.
typedef u32 BASEBLOCK;

struct RecBlockEntry
{
	u32 startPc;   // hardware address of the first instruction
	u32 hostCode;  // host address of the block's entry
	u16 guestCount; // guest instructions; 0 while the block is translated
	u16 hostSize;  // bytes of host code
};

class RecBlockIndex
{
public:
	// Guest hardware address -> address of a rel32 displacement in generated code.
	std::multimap<u32, u32*> links;
	// Where unlinked jump sites point: the owning recompiler's JIT-compile entry.
	uptr jitEntry = 0;
	// Sorted by startPc; entries never overlap.
	std::vector<RecBlockEntry> blockList;

	RecBlockIndex();

	// Inserts {startPc, hostCode, 0, 0} after every entry starting at or below startPc and
	// points the recorded jump sites of startPc at hostCode.
	RecBlockEntry* Insert(u32 startPc, uptr hostCode);
	// Index of the last entry starting at or below pc; 0 when pc precedes all (callers
	// compare the start themselves); -1 when empty.
	int FindLast(u32 pc) const;
	// Points site at the block starting at pc, or at jitEntry, and records it.
	void LinkJump(u32 pc, u32* site);
	// Points the recorded sites of the entry's start back at jitEntry and erases it. Runs
	// from the page-fault path: it takes no lock and allocates nothing.
	void Remove(int index);
	void Clear();
};

// ---------------------------------------------------------------------------------------
// Lookup tables

constexpr u32 RecLookupPages = 0x10000;
// Slots of the bad-pc table: one per word of a 64 KB page.
constexpr u32 RecBadPcSlots = 0x4000;

struct RecLookupTable
{
	// Per 64 KB guest page: (BASEBLOCK table of the region) - mirror base, so that
	// lookup[pc >> 16] + pc is pc's slot.
	u32 lookup[RecLookupPages];
	// Per page: canonical base - mirror base, so that pc + hardware[pc >> 16] is the
	// hardware address; 0 for unmapped pages.
	u32 hardware[RecLookupPages];
	// Every slot holds the owning recompiler's bad-pc routine. Unmapped pages lead here, so
	// a jump outside every region reaches that routine and never wild host memory.
	BASEBLOCK badPc[RecBadPcSlots];

	// Every page unmapped.
	void Reset(uptr badPcRoutine);
	// One 64 KB page back to the bad-pc table.
	void Unmap(u32 page);
	// Maps pages of one region mirror: page k of the mirror uses the table page
	// (k mod tablePages).
	void MapMirror(u32 mirrorBase, u32 pages, uptr baseblockTable, u32 tablePages, u32 canonicalBase);
	bool IsMapped(u32 pc) const;
	BASEBLOCK* Slot(u32 pc) const;
	u32 HardwareAddress(u32 pc) const { return pc + hardware[pc >> 16]; }
};

// A code region of a processor and the guest mirrors that show it.
struct RecCodeRegion
{
	u32 slotCount;      // BASEBLOCK slots of the region's table
	u32 canonicalBase;
	u32 pagesPerMirror; // 64 KB pages each mirror spans
	u32 mirrorCount;
	u32 mirrors[8];
};

enum RecRegionIndex
{
	RecRegion_Ram = 0,
	RecRegion_Rom = 1,
	RecRegion_Rom1 = 2,
	RecRegionCount = 3,
};

extern const RecCodeRegion eeRecCodeRegions[RecRegionCount];
// IOP RAM is 2 MB shown four times in each 8 MB mirror.
extern const RecCodeRegion iopRecCodeRegions[RecRegionCount];

// Reset, then every mirror of every region, the region's BASEBLOCK table given by tables.
void recMapCodeRegions(RecLookupTable& table, const RecCodeRegion (&regions)[RecRegionCount],
	const uptr (&tables)[RecRegionCount], uptr badPcRoutine);

// The dispatch sequence: EAX = the pc word; a pc with bit 0 or 1 set jumps to badPc;
// else EBX = pc, EAX = pc >> 16, ECX = lookup[EAX], JMP [ECX + EBX].
void recEmitDispatch(const u32* pcField, const RecLookupTable& table, const void* badPc);
