// The virtual TLB: page maps, handler registration, mapping and the guest access routines,
// plus the host reservation that holds the machine's directly mapped memory.
#include "Vtlb.h"
#include "Memory.h"

#include "System/SysMemory.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "R5900Exceptions.h"
#include "x86/ee/RecVtlb.h"

#include <cstring>
#include <emmintrin.h>

// Turns a guest address into a host memory access or a handler call with one table lookup and one
// addition. Physical pages are first bound to host memory or to a handler id, and vtlbMapVirtual
// then folds those bindings into the virtual map, which the access routines read. The sign of
// address plus entry decides the path: positive is a host address, negative selects a function in
// the handler table. vtlbInit must run before handlers are registered or pages mapped, since it
// restarts the ids and overwrites both maps.
alignas(64) u32 vtlbVirtualMap[VTLB_VIRTUAL_PAGES];
// Read while virtual pages are being mapped, not by the access routines below. A change here
// reaches a virtual page only when that page is mapped again.
alignas(64) u32 vtlbPhysicalMap[VTLB_PHYSICAL_PAGES];
// Indexed by access size, then 0 for reads or 1 for writes, then handler id.
alignas(64) vtlbHandlerSlot vtlbHandlerTable[VtlbSizeCount][2][VTLB_HANDLER_IDS];
u32 vtlbHandlerCount = 0;
u32 vtlbVirtualMapGeneration = 0;

u8* systemRamReserve = nullptr;
// Bytes handed out from the start of the block, alignment gaps included. Pieces are not given back
// singly.
u32 systemRamReserveUsed = 0;

// ---------------------------------------------------------------------------------------
// Reservation

// The maps keep host addresses of direct pages in 31 bits, so the block must lie below
// 0x80000000. A plain mmap of this 32-bit process lands near the top of the address space,
// so low addresses are asked for first; 0x20000000 is AddressSanitizer's shadow, hence
// the others.
static const uptr systemRamHints[] = {0x20000000, 0x40000000, 0x10000000, 0x60000000};

void vtlbAllocateSystemRam()
{
	// A second call keeps the existing block, so pieces already carved from it stay valid.
	if (systemRamReserve)
		return;
	systemRamReserveUsed = 0;
	for (uptr hint : systemRamHints)
	{
		systemRamReserve = static_cast<u8*>(SysMmapWithRetry(SYSTEM_RAM_RESERVE_SIZE, hint, 0x80000000u,
			"PS2 mappable system ram"));
		if (systemRamReserve)
			return;
	}
	// Reached only when all four hints fail. The integer division reports 0x2c84000 bytes as 44
	// megs.
	throw Exception::OutOfMemory(wxString::Format(L"PS2 mappable system ram (%u megs)", SYSTEM_RAM_RESERVE_SIZE / 0x100000));
}

// Neither map is cleared here, so direct entries into the block and pointers carved from it are
// stale afterwards.
void vtlbReleaseSystemRam()
{
	if (!systemRamReserve)
		return;
	SysMunmap(systemRamReserve, SYSTEM_RAM_RESERVE_SIZE);
	systemRamReserve = nullptr;
	systemRamReserveUsed = 0;
}

u8* vtlbCarveSystemRam(u32 size, u32 alignment)
{
	if (!systemRamReserve)
		return nullptr;
	// Rounds up to the next multiple, which works only for a power of two: with 0x2001 bytes used
	// and an alignment of 0x1000 the piece starts at 0x3000. The offset is aligned, so the host
	// address is aligned only as far as the block's own start is.
	const u32 offset = (systemRamReserveUsed + alignment - 1) & ~(alignment - 1);
	// Comparing size with the room left avoids a sum that could wrap for a huge size. A request
	// that does not fit returns null and leaves the used count as it was.
	if (offset > SYSTEM_RAM_RESERVE_SIZE || size > SYSTEM_RAM_RESERVE_SIZE - offset)
		return nullptr;
	systemRamReserveUsed = offset + size;
	return systemRamReserve + offset;
}

// ---------------------------------------------------------------------------------------
// Fixed handlers

template <typename T>
static T vtlbReportMiss(u32 addr, bool onWrite)
{
	// The exception object is built for its message and is not thrown: the miss is logged and
	// execution goes on, with 8, 16 and 32 bit reads yielding 0.
	R5900Exception::TLBMiss miss(addr, onWrite);
	ConsoleErrorW(MainConsole, L"%ls", miss.FormatWithPc().wc_str());
	return 0;
}

static u8 VTLB_CALL vtlbMissRead8(u32 addr) { return vtlbReportMiss<u8>(addr, false); }
static u16 VTLB_CALL vtlbMissRead16(u32 addr) { return vtlbReportMiss<u16>(addr, false); }
static u32 VTLB_CALL vtlbMissRead32(u32 addr) { return vtlbReportMiss<u32>(addr, false); }
// The int only gives the template a type that can return 0. The result is dropped and the
// destination keeps what it held.
static void VTLB_CALL vtlbMissRead64(u32 addr, u64*) { vtlbReportMiss<int>(addr, false); }
static void VTLB_CALL vtlbMissRead128(u32 addr, R5900Quad*) { vtlbReportMiss<int>(addr, false); }
static void VTLB_CALL vtlbMissWrite8(u32 addr, u8) { vtlbReportMiss<int>(addr, true); }
static void VTLB_CALL vtlbMissWrite16(u32 addr, u16) { vtlbReportMiss<int>(addr, true); }
static void VTLB_CALL vtlbMissWrite32(u32 addr, u32) { vtlbReportMiss<int>(addr, true); }
static void VTLB_CALL vtlbMissWrite64(u32 addr, const u64*) { vtlbReportMiss<int>(addr, true); }
static void VTLB_CALL vtlbMissWrite128(u32 addr, const R5900Quad*) { vtlbReportMiss<int>(addr, true); }

// What the guest reads here is ConsoleError's return value, converted to the access width.
u8 VTLB_CALL vtlbDefaultPhyRead8(u32 addr) { return ConsoleError(MainConsole, "vtlbDefaultPhyRead8: 0x%08X", addr); }
u16 VTLB_CALL vtlbDefaultPhyRead16(u32 addr) { return ConsoleError(MainConsole, "vtlbDefaultPhyRead16: 0x%08X", addr); }
u32 VTLB_CALL vtlbDefaultPhyRead32(u32 addr) { return ConsoleError(MainConsole, "vtlbDefaultPhyRead32: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyRead64(u32 addr, u64*) { ConsoleError(MainConsole, "vtlbDefaultPhyRead64: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyRead128(u32 addr, R5900Quad*) { ConsoleError(MainConsole, "vtlbDefaultPhyRead128: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyWrite8(u32 addr, u8) { ConsoleError(MainConsole, "vtlbDefaultPhyWrite8: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyWrite16(u32 addr, u16) { ConsoleError(MainConsole, "vtlbDefaultPhyWrite16: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyWrite32(u32 addr, u32) { ConsoleError(MainConsole, "vtlbDefaultPhyWrite32: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyWrite64(u32 addr, const u64*) { ConsoleError(MainConsole, "vtlbDefaultPhyWrite64: 0x%08X", addr); }
void VTLB_CALL vtlbDefaultPhyWrite128(u32 addr, const R5900Quad*) { ConsoleError(MainConsole, "vtlbDefaultPhyWrite128: 0x%08X", addr); }

// ---------------------------------------------------------------------------------------
// Registration

template <typename FP>
static vtlbHandlerSlot vtlbSlot(FP given, FP fallback)
{
	// Both arguments must deduce the same FP, so a handler with the wrong signature does not
	// compile. The stored pointer has lost its type and must be cast back before a call, as
	// vtlbHandler does.
	return reinterpret_cast<vtlbHandlerSlot>(given ? given : fallback);
}

// The id is not range checked. Map entries hold the id and not the function, so pages already
// mapped to it reach the new handlers through the access routines without being remapped.
void vtlbReassignHandlerSet(u32 id, vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32, vtlbMemR64FP r64,
	vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32, vtlbMemW64FP w64,
	vtlbMemW128FP w128)
{
	vtlbHandlerTable[VtlbSize8][0][id] = vtlbSlot(r8, vtlbDefaultPhyRead8);
	vtlbHandlerTable[VtlbSize16][0][id] = vtlbSlot(r16, vtlbDefaultPhyRead16);
	vtlbHandlerTable[VtlbSize32][0][id] = vtlbSlot(r32, vtlbDefaultPhyRead32);
	vtlbHandlerTable[VtlbSize64][0][id] = vtlbSlot(r64, vtlbDefaultPhyRead64);
	vtlbHandlerTable[VtlbSize128][0][id] = vtlbSlot(r128, vtlbDefaultPhyRead128);
	vtlbHandlerTable[VtlbSize8][1][id] = vtlbSlot(w8, vtlbDefaultPhyWrite8);
	vtlbHandlerTable[VtlbSize16][1][id] = vtlbSlot(w16, vtlbDefaultPhyWrite16);
	vtlbHandlerTable[VtlbSize32][1][id] = vtlbSlot(w32, vtlbDefaultPhyWrite32);
	vtlbHandlerTable[VtlbSize64][1][id] = vtlbSlot(w64, vtlbDefaultPhyWrite64);
	vtlbHandlerTable[VtlbSize128][1][id] = vtlbSlot(w128, vtlbDefaultPhyWrite128);
}

u32 vtlbRegisterHandlerSet(vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32, vtlbMemR64FP r64,
	vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32, vtlbMemW64FP w64,
	vtlbMemW128FP w128)
{
	// Ids are handed out in sequence from 0. With five taken by vtlbInit, 123 remain for other
	// callers.
	const u32 id = vtlbHandlerCount;
	// Ids live in the low byte of a map entry below the handler flag.
	if (id >= VTLB_HANDLER_IDS)
		throw Exception::RuntimeError().SetMessages("vtlb: out of memory handler ids.");
	vtlbReassignHandlerSet(id, r8, r16, r32, r64, r128, w8, w16, w32, w64, w128);
	vtlbHandlerCount++;
	return id;
}

// ---------------------------------------------------------------------------------------
// Mapping

static u32 hostAddress(const void* p)
{
	// Keeps the low 32 bits. Direct map entries further need bit 31 clear, or the page would be
	// taken for a handler page.
	return static_cast<u32>(reinterpret_cast<uptr>(p));
}

void vtlbMapHostBlock(void* host, u32 physStart, u32 size, u32 blockSize)
{
	// A block size below size mirrors the memory: size 0x4000 with blocks of 0x2000 maps four
	// pages to host offsets 0, 0x1000, 0 and 0x1000. Zero means no mirroring.
	if (blockSize == 0)
		blockSize = size;
	const u32 base = hostAddress(host);
	u32 offset = 0;
	for (u32 done = 0; done < size; done += VTLB_PAGE_SIZE)
	{
		// The mask wraps the page number at 512 MB, so an address above that lands on its mirror
		// instead of outside the array.
		vtlbPhysicalMap[((physStart + done) >> VTLB_PAGE_BITS) & (VTLB_PHYSICAL_PAGES - 1)] = base + offset;
		offset += VTLB_PAGE_SIZE;
		if (offset >= blockSize)
			offset = 0;
	}
}

void vtlbMapHandlerPages(u32 id, u32 physStart, u32 size)
{
	for (u32 done = 0; done < size; done += VTLB_PAGE_SIZE)
		vtlbPhysicalMap[((physStart + done) >> VTLB_PAGE_BITS) & (VTLB_PHYSICAL_PAGES - 1)] = VTLB_HANDLER_FLAG | id;
}

// Both start addresses must be page aligned, because the handler id sits in the low bits of the
// entry and stray address bits would alter it.
void vtlbMapVirtual(u32 physStart, u32 virtStart, u32 size)
{
	// Counted once per call, even if the entries come out unchanged.
	vtlbVirtualMapGeneration++;
	for (u32 done = 0; done < size; done += VTLB_PAGE_SIZE)
	{
		const u32 p = physStart + done;
		const u32 v = virtStart + done;
		u32 entry;
		if (p < 0x20000000)
		{
			const u32 phys = vtlbPhysicalMap[p >> VTLB_PAGE_BITS];
			// Subtracting v lets an access add its full address without masking. For id 5 at
			// physical 0x10000000 seen at 0xB0000000 the entry is 0xE0000005; address 0xB0000010
			// gives the wrapped sum 0x90000015, from which the handler address 0x10000010 is
			// recovered.
			entry = (phys & VTLB_HANDLER_FLAG) ? (phys | p) - v : phys - v;
		}
		else
		{
			// The physical map ends at 512 MB, so addresses from 0x20000000 up have no entry to
			// consult and go to a miss set.
			const u32 id = (p & 0x80000000) ? VTLB_ID_PHYSICAL_MISS_HIGH : VTLB_ID_PHYSICAL_MISS_LOW;
			entry = (p | VTLB_HANDLER_FLAG | id) - v;
		}
		vtlbVirtualMap[v >> VTLB_PAGE_BITS] = entry;
	}
}

void vtlbMapScratchpad(u32 virtStart)
{
	vtlbVirtualMapGeneration++;
	// The scratchpad is mapped straight to host memory without passing through the physical map.
	// The address is captured now, so eeMemory must already be set.
	const u32 base = hostAddress(eeMemory + EEMEM_SCRATCHPAD);
	for (u32 done = 0; done < EEMEM_SCRATCHPAD_SIZE; done += VTLB_PAGE_SIZE)
	{
		const u32 v = virtStart + done;
		vtlbVirtualMap[v >> VTLB_PAGE_BITS] = base + done - v;
	}
}

void vtlbUnmapVirtual(u32 virtStart, u32 size)
{
	vtlbVirtualMapGeneration++;
	// size is counted in pages so that the last page of the 4 GB space can be named.
	const u32 pages = size >> VTLB_PAGE_BITS;
	// A size below one page unmaps nothing, whereas the mapping loops above round a partial page
	// up.
	for (u32 n = 0; n < pages; n++)
	{
		const u32 v = virtStart + (n << VTLB_PAGE_BITS);
		const u32 id = (v & 0x80000000) ? VTLB_ID_VIRTUAL_MISS_HIGH : VTLB_ID_VIRTUAL_MISS_LOW;
		// Page 0x00400000 gets the entry 0x80000000, so address 0x00400010 sums to 0x80400010,
		// which is negative and goes to set 0.
		vtlbVirtualMap[v >> VTLB_PAGE_BITS] = (v | VTLB_HANDLER_FLAG | id) - v;
	}
}

void vtlbInit()
{
	// Restarting at 0 makes the five registrations below match the fixed id constants. Ids handed
	// out before this call are void, and their slots are null until registered again.
	vtlbHandlerCount = 0;
	std::memset(vtlbHandlerTable, 0, sizeof(vtlbHandlerTable));

	for (int n = 0; n < 4; n++)
		vtlbRegisterHandlerSet(vtlbMissRead8, vtlbMissRead16, vtlbMissRead32, vtlbMissRead64, vtlbMissRead128,
			vtlbMissWrite8, vtlbMissWrite16, vtlbMissWrite32, vtlbMissWrite64, vtlbMissWrite128);
	vtlbRegisterHandlerSet(vtlbDefaultPhyRead8, vtlbDefaultPhyRead16, vtlbDefaultPhyRead32, vtlbDefaultPhyRead64,
		vtlbDefaultPhyRead128, vtlbDefaultPhyWrite8, vtlbDefaultPhyWrite16, vtlbDefaultPhyWrite32,
		vtlbDefaultPhyWrite64, vtlbDefaultPhyWrite128);

	for (u32 n = 0; n < VTLB_PHYSICAL_PAGES; n++)
		vtlbPhysicalMap[n] = VTLB_HANDLER_FLAG | VTLB_ID_DEFAULT_PHYSICAL;

	// The whole 4 GB, last page included: 0x80000 pages from 0, then 0x80000 from 0x80000000.
	vtlbUnmapVirtual(0x00000000, 0x80000000);
	vtlbUnmapVirtual(0x80000000, 0x80000000);
	vtlbBuildIndirectDispatchers();
}

// ---------------------------------------------------------------------------------------
// Accesses

template <typename FP>
static FP vtlbHandler(VtlbAccessSize size, int write, u32 entry)
{
	// The id survives the subtraction of v because page addresses have twelve zero low bits.
	return reinterpret_cast<FP>(vtlbHandlerTable[size][write][entry & 0xff]);
}

template <typename T, VtlbAccessSize Size, typename FP>
static inline T vtlbReadSmall(u32 addr)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	// The sum is tested and not the entry, since a direct entry can be negative too: host
	// 0x20000000 mapped at 0x80000000 has the entry 0xA0000000. Only the page of the first byte is
	// looked up.
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<FP>(Size, 0, entry)(vtlbHandlerAddress(sum, entry));
	T value;
	// memcpy allows an unaligned guest address without an ill-formed typed access.
	std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uptr>(sum)), sizeof(T));
	return value;
}

template <typename T, VtlbAccessSize Size, typename FP>
static inline void vtlbWriteSmall(u32 addr, T value)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<FP>(Size, 1, entry)(vtlbHandlerAddress(sum, entry), value);
	std::memcpy(reinterpret_cast<void*>(static_cast<uptr>(sum)), &value, sizeof(T));
}

u8 vtlbRead8(u32 addr) { return vtlbReadSmall<u8, VtlbSize8, vtlbMemR8FP>(addr); }
u16 vtlbRead16(u32 addr) { return vtlbReadSmall<u16, VtlbSize16, vtlbMemR16FP>(addr); }
u32 vtlbRead32(u32 addr) { return vtlbReadSmall<u32, VtlbSize32, vtlbMemR32FP>(addr); }
void vtlbWrite8(u32 addr, u8 value) { vtlbWriteSmall<u8, VtlbSize8, vtlbMemW8FP>(addr, value); }
void vtlbWrite16(u32 addr, u16 value) { vtlbWriteSmall<u16, VtlbSize16, vtlbMemW16FP>(addr, value); }
void vtlbWrite32(u32 addr, u32 value) { vtlbWriteSmall<u32, VtlbSize32, vtlbMemW32FP>(addr, value); }

void vtlbRead64(u32 addr, u64* dest)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	// The handler fills dest itself, so nothing is left to copy on this path.
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<vtlbMemR64FP>(VtlbSize64, 0, entry)(vtlbHandlerAddress(sum, entry), dest);
	std::memcpy(dest, reinterpret_cast<const void*>(static_cast<uptr>(sum)), 8);
}

void vtlbRead128(u32 addr, R5900Quad* dest)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<vtlbMemR128FP>(VtlbSize128, 0, entry)(vtlbHandlerAddress(sum, entry), dest);
	copyQuadword(reinterpret_cast<const void*>(static_cast<uptr>(sum)), dest);
}

void vtlbWrite64(u32 addr, const u64* value)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<vtlbMemW64FP>(VtlbSize64, 1, entry)(vtlbHandlerAddress(sum, entry), value);
	std::memcpy(reinterpret_cast<void*>(static_cast<uptr>(sum)), value, 8);
}

void vtlbWrite128(u32 addr, const R5900Quad* value)
{
	const u32 entry = vtlbVirtualMap[addr >> VTLB_PAGE_BITS];
	const u32 sum = addr + entry;
	if (static_cast<s32>(sum) < 0)
		return vtlbHandler<vtlbMemW128FP>(VtlbSize128, 1, entry)(vtlbHandlerAddress(sum, entry), value);
	// The low four bits of addr are not cleared on either path; aligning the address is up to the
	// caller.
	copyQuadword(value, reinterpret_cast<void*>(static_cast<uptr>(sum)));
}
