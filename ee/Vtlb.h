// The EE virtual TLB: the virtual and physical page maps, the memory-handler table and
// the guest access routines that every EE memory access of the system goes through.
#pragma once

#include "Utilities/Types.h"
#include "R5900.h"

#include <emmintrin.h>

// Handlers are called from recompiled code with their first two arguments in ECX/EDX.
#ifndef VTLB_CALL
#define VTLB_CALL __attribute__((fastcall))
#endif

typedef u8 (VTLB_CALL *vtlbMemR8FP)(u32 addr);
typedef u16 (VTLB_CALL *vtlbMemR16FP)(u32 addr);
typedef u32 (VTLB_CALL *vtlbMemR32FP)(u32 addr);
typedef void (VTLB_CALL *vtlbMemR64FP)(u32 addr, u64* dest);
typedef void (VTLB_CALL *vtlbMemR128FP)(u32 addr, R5900Quad* dest);
typedef void (VTLB_CALL *vtlbMemW8FP)(u32 addr, u8 value);
typedef void (VTLB_CALL *vtlbMemW16FP)(u32 addr, u16 value);
typedef void (VTLB_CALL *vtlbMemW32FP)(u32 addr, u32 value);
typedef void (VTLB_CALL *vtlbMemW64FP)(u32 addr, const u64* value);
typedef void (VTLB_CALL *vtlbMemW128FP)(u32 addr, const R5900Quad* value);

// One slot of the handler table; the typed pointers above are stored through it.
typedef void (*vtlbHandlerSlot)();

static const u32 VTLB_PAGE_BITS = 12;
static const u32 VTLB_PAGE_SIZE = 0x1000;
static const u32 VTLB_PAGE_MASK = 0xfff;
static const u32 VTLB_VIRTUAL_PAGES = 0x100000;  // 4 GB virtual space
static const u32 VTLB_PHYSICAL_PAGES = 0x20000;  // 512 MB physical space
static const u32 VTLB_HANDLER_IDS = 128;
static const u32 VTLB_HANDLER_FLAG = 0x80000000;

enum VtlbAccessSize
{
	VtlbSize8 = 0,
	VtlbSize16,
	VtlbSize32,
	VtlbSize64,
	VtlbSize128,
	VtlbSizeCount
};

// Ids of the four miss handler sets and of the default physical set, registered first by
// vtlbInit in this order.
static const u32 VTLB_ID_VIRTUAL_MISS_LOW = 0;
static const u32 VTLB_ID_VIRTUAL_MISS_HIGH = 1;
static const u32 VTLB_ID_PHYSICAL_MISS_LOW = 2;
static const u32 VTLB_ID_PHYSICAL_MISS_HIGH = 3;
static const u32 VTLB_ID_DEFAULT_PHYSICAL = 4;

// Recompiled code reads these three with exactly this encoding, so they are fixed arrays.
// Virtual entry for page V: (host address - V) for a direct page, (P | 0x80000000 | id) - V
// for a handler page. Physical entry: host address, or 0x80000000 | id.
extern u32 vtlbVirtualMap[VTLB_VIRTUAL_PAGES];
extern u32 vtlbPhysicalMap[VTLB_PHYSICAL_PAGES];
extern vtlbHandlerSlot vtlbHandlerTable[VtlbSizeCount][2][VTLB_HANDLER_IDS];
extern u32 vtlbHandlerCount;
// Counts changes of the virtual map, so that a recompiler that took its code regions from the
// map can tell that the guest's TLB has moved them.
extern u32 vtlbVirtualMapGeneration;

// The physical address a handler receives for a virtual access: S - id - 0x80000000, where S is
// the virtual address plus its page's entry.
inline u32 vtlbHandlerAddress(u32 sum, u32 entry)
{
	return sum - (entry & 0xff) - VTLB_HANDLER_FLAG;
}

// Host address of the byte at physical address paddr (bits 0-28 count), or null when its page
// is no directly mapped memory.
inline u8* vtlbPhysicalHost(u32 paddr)
{
	paddr &= 0x1fffffff;
	const u32 entry = vtlbPhysicalMap[paddr >> VTLB_PAGE_BITS];
	if (entry & VTLB_HANDLER_FLAG)
		return nullptr;
	return reinterpret_cast<u8*>(static_cast<uptr>(entry)) + (paddr & VTLB_PAGE_MASK);
}

// The one host reservation of the machine's memory, carved by memAlloc, the IOP RAM and
// vuMemoryAllocate in that order.
static const u32 SYSTEM_RAM_RESERVE_SIZE = 0x2c84000;
extern u8* systemRamReserve;
extern u32 systemRamReserveUsed;

extern void vtlbAllocateSystemRam();
extern void vtlbReleaseSystemRam();
// Next piece of the reservation, or null when nothing is reserved.
extern u8* vtlbCarveSystemRam(u32 size, u32 alignment);

extern void vtlbInit();

extern u32 vtlbRegisterHandlerSet(vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32, vtlbMemR64FP r64,
	vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32, vtlbMemW64FP w64,
	vtlbMemW128FP w128);
// Fills the ten slots of an id already handed out, with the same defaults for null slots.
extern void vtlbReassignHandlerSet(u32 id, vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32,
	vtlbMemR64FP r64, vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32,
	vtlbMemW64FP w64, vtlbMemW128FP w128);

extern void vtlbMapHostBlock(void* host, u32 physStart, u32 size, u32 blockSize = 0);
extern void vtlbMapHandlerPages(u32 id, u32 physStart, u32 size);
extern void vtlbMapVirtual(u32 physStart, u32 virtStart, u32 size);
extern void vtlbMapScratchpad(u32 virtStart);
extern void vtlbUnmapVirtual(u32 virtStart, u32 size);

extern u8 vtlbRead8(u32 addr);
extern u16 vtlbRead16(u32 addr);
extern u32 vtlbRead32(u32 addr);
extern void vtlbRead64(u32 addr, u64* dest);
extern void vtlbRead128(u32 addr, R5900Quad* dest);
extern void vtlbWrite8(u32 addr, u8 value);
extern void vtlbWrite16(u32 addr, u16 value);
extern void vtlbWrite32(u32 addr, u32 value);
extern void vtlbWrite64(u32 addr, const u64* value);
extern void vtlbWrite128(u32 addr, const R5900Quad* value);

extern u8 VTLB_CALL vtlbDefaultPhyRead8(u32 addr);
extern u16 VTLB_CALL vtlbDefaultPhyRead16(u32 addr);
extern u32 VTLB_CALL vtlbDefaultPhyRead32(u32 addr);
extern void VTLB_CALL vtlbDefaultPhyRead64(u32 addr, u64* dest);
extern void VTLB_CALL vtlbDefaultPhyRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL vtlbDefaultPhyWrite8(u32 addr, u8 value);
extern void VTLB_CALL vtlbDefaultPhyWrite16(u32 addr, u16 value);
extern void VTLB_CALL vtlbDefaultPhyWrite32(u32 addr, u32 value);
extern void VTLB_CALL vtlbDefaultPhyWrite64(u32 addr, const u64* value);
extern void VTLB_CALL vtlbDefaultPhyWrite128(u32 addr, const R5900Quad* value);

// Copy of one quadword. Unaligned forms: the same result for the aligned addresses the callers
// pass, and no host fault if a guest-chosen address ever slips through unaligned. Inline, as the
// IPU's FIFOs copy every qword of a picture through it.
inline void copyQuadword(const void* src, void* dest)
{
	_mm_storeu_si128(static_cast<__m128i*>(dest), _mm_loadu_si128(static_cast<const __m128i*>(src)));
}
