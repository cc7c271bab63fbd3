// The EE memory block, the memory reset that registers the handlers and maps the console's
// physical and virtual space, and the write protection of main-RAM pages.
#include "Memory.h"
#include "Gs.h"
#include "Hw.h"
#include "MemoryHandlers.h"

#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "System/Bios.h"
#include "System/PageFaultSource.h"
#include "vu/VuRegisters.h"
#include "System/EmuConfig.h"
#include "System/SysLogSources.h"
#include "R5900.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HostPageProtect.h"
#include "Utilities/HostThreads.h"

#include <cstring>

// Backs the guest's RAM and ROMs with one host block and decides, page by page, whether a physical
// access goes straight to host memory or through a set of handler functions. memAlloc must succeed
// first; memFullReset then clears the block, registers the handler sets, maps physical space with
// the ids they got and mirrors it into the virtual windows. A second path guards translated code:
// memProtectRamPage makes a page read-only, the engine's next store there faults, and the listener
// reopens the page and has the translation dropped. Both sides of that path meet in
// ramPageProtectTable.
u8* eeMemory = nullptr;
// memRegisterHandlers gives slots 8, 9, 10, 12 and 13 no id. They keep -1, and memMapPhysicalSpace
// leaves those pages on the generic hardware set.
s32 hwPageHandlerIds[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Indexed by page within main RAM, not by virtual address, so all mirrors of a page share one
// record. Zeroed records mean RamPageNeverProtected.
RamPageProtectRecord ramPageProtectTable[RAM_PAGE_COUNT];

// ---------------------------------------------------------------------------------------
// Null memory (0x02000000-0x0fffffff): silent zeros.

u8 VTLB_CALL memNullRead8(u32) { return 0; }
u16 VTLB_CALL memNullRead16(u32) { return 0; }
u32 VTLB_CALL memNullRead32(u32) { return 0; }
void VTLB_CALL memNullRead64(u32, u64* dest) { *dest = 0; }
void VTLB_CALL memNullRead128(u32, R5900Quad* dest) { std::memset(dest, 0, sizeof(*dest)); }
static void VTLB_CALL memNullWrite8(u32, u8) {}
static void VTLB_CALL memNullWrite16(u32, u16) {}
static void VTLB_CALL memNullWrite32(u32, u32) {}
static void VTLB_CALL memNullWrite64(u32, const u64*) {}
static void VTLB_CALL memNullWrite128(u32, const R5900Quad*) {}

// ---------------------------------------------------------------------------------------
// RAM protection

// Answers write faults on main-RAM pages that hold translated code. It has nothing to answer
// before EE memory exists, so memAlloc registers it instead of its own construction.
class RamProtectionListenerClass : public IEventListener_PageFault
{
public:
	void OnPageFaultEvent(const PageFaultInfo& info, bool& handled) override;
};

static RamProtectionListenerClass RamProtectionListener;

// The thread that protects pages, the one running the EE engine: only its faults are the
// guest's stores. A fault of any other thread is a real fault and goes on to others.
static u32 ramProtectionThread = 0;

// Sets handled only after reopening a page that this code protected itself. Every early return
// leaves it untouched, so the fault stays open for other listeners.
void RamProtectionListenerClass::OnPageFaultEvent(const PageFaultInfo& info, bool& handled)
{
	if (!eeMemory || !info.isWrite || HostThreadId() != ramProtectionThread)
		return;
	// The 32-bit subtraction wraps for an address below RAM: 0x10 bytes below gives 0xfffffff0.
	// One comparison therefore rejects both sides of the range.
	const u32 offset = info.addr - static_cast<u32>(reinterpret_cast<uptr>(eeMemory + EEMEM_RAM));
	if (offset >= EEMEM_RAM_SIZE)
		return;
	const u32 page = offset >> VTLB_PAGE_BITS;
	if (ramPageProtectTable[page].mode != RamPageWriteProtected)
		return;
	// The page must be writable before the faulting store is retried. Otherwise it would fault
	// again, and with the mode already changed this listener would decline it.
	HostPageProtect(eeMemory + EEMEM_RAM + (page << VTLB_PAGE_BITS), VTLB_PAGE_SIZE, PageAccess_ReadWrite());
	ramPageProtectTable[page].mode = RamPageManual;
	// The fault supplies only a host address, so the virtual page address comes from the record
	// that memProtectRamPage filled.
	eeActiveCpu->invalidate(ramPageProtectTable[page].address, 0x400);
	handled = true;
}

void memAddProtectionListener()
{
	pageFaultSource.Add(RamProtectionListener);
}

void memRemoveProtectionListener()
{
	pageFaultSource.Remove(RamProtectionListener);
}

// Index of the main-RAM page that a virtual address reaches through the physical map, or -1.
static int memRamPageIndex(u32 vaddr)
{
	// Gives -1 both before the block exists and when the address has no host memory behind it.
	const u8* host = eeMemory ? vtlbPhysicalHost(vaddr) : nullptr;
	if (!host)
		return -1;
	// Other parts of the block fail the comparison below: the ROM starts at offset 0x2000000,
	// exactly the RAM size, and the scratchpad lies before RAM and wraps to a huge offset.
	const u32 offset = static_cast<u32>(host - (eeMemory + EEMEM_RAM));
	return offset < EEMEM_RAM_SIZE ? static_cast<int>(offset >> VTLB_PAGE_BITS) : -1;
}

void memProtectRamPage(u32 vaddr)
{
	const u32 pageAddr = vaddr & ~VTLB_PAGE_MASK;
	const int page = memRamPageIndex(pageAddr);
	if (page < 0)
		return;
	RamPageProtectRecord& record = ramPageProtectTable[page];
	// Address and thread are refreshed even when the page is already protected, so a later fault
	// uses the virtual address and the thread of the latest call.
	record.address = pageAddr;
	ramProtectionThread = HostThreadId();
	if (record.mode == RamPageWriteProtected)
		return;
	if (sysConsoleLog.eeRecPerf.IsActive())
		sysConsoleLog.eeRecPerf.WriteColored(Color_Current,
			record.mode == RamPageManual ? "Re-protecting page @ 0x%05x" : "Protected page @ 0x%05x",
			pageAddr >> VTLB_PAGE_BITS);
	record.mode = RamPageWriteProtected;
	// A page in manual mode returns to protected here as well, so a page can go round the cycle of
	// protection, fault and invalidation many times.
	HostPageProtect(eeMemory + EEMEM_RAM + (static_cast<u32>(page) << VTLB_PAGE_BITS), VTLB_PAGE_SIZE, PageAccess_ReadOnly());
}

void memClearPageProtection()
{
	std::memset(ramPageProtectTable, 0, sizeof(ramPageProtectTable));
	// The records can be cleared without a block, but there is then no host range to reopen.
	if (eeMemory)
		HostPageProtect(eeMemory + EEMEM_RAM, EEMEM_RAM_SIZE, PageAccess_ReadWrite());
}

// Returns -1, 0 or 1. Because -1 is also non-zero, a caller has to test for it before treating the
// result as a yes or no.
int memRamPageIsManual(u32 vaddr)
{
	const int page = memRamPageIndex(vaddr);
	if (page < 0)
		return -1;
	return ramPageProtectTable[page].mode == RamPageManual;
}

// ---------------------------------------------------------------------------------------
// Allocation and reset

void memAlloc()
{
	// A repeated call keeps the block it already has. Its contents are set up by memFullReset, not
	// here.
	if (!eeMemory)
		eeMemory = vtlbCarveSystemRam(EEMEM_SIZE, VTLB_PAGE_SIZE);
	if (!eeMemory)
		throw Exception::OutOfMemory(L"memAlloc > failed to allocate PS2's base ram/rom/scratchpad.");
	// Registered last, so a failed allocation throws with no listener added by this call.
	memAddProtectionListener();
}

void memRelease()
{
	memRemoveProtectionListener();
	// Only the pointer is dropped here; the memory came from vtlbCarveSystemRam and is not freed.
	// Null also makes memRamPageIndex answer -1.
	eeMemory = nullptr;
}

void memSetHwHandlersByConfig()
{
	// Before the first registration there is no set to refill, so a change of settings is simply
	// picked up later, when memRegisterHandlers calls this method.
	if (hwPageHandlerIds[15] < 0)
		return;
	// The setting swaps two slots: on, 32-bit reads use the IntcStat variant and 64-bit reads the
	// page's own routine; off, 64-bit reads fall back to the generic one. The set keeps its id,
	// and nothing is mapped again here.
	const bool intcStat = emuConfig.speedhacks.Get(Speedhack_IntcStat);
	vtlbReassignHandlerSet(static_cast<u32>(hwPageHandlerIds[15]), hwRead8, hwRead16,
		intcStat ? hwRead32Page0FIntcStat : hwRead32Page0F, intcStat ? hwRead64Page0F : hwRead64, hwRead128,
		hwWrite8, hwWrite16, hwWrite32Page0F, hwWrite64, hwWrite128);
}

// A handler set whose every slot raises the guest TLB miss.
static u32 memRegisterExtMiss(vtlbMemR8FP r8 = memExtMissRead8, vtlbMemR16FP r16 = memExtMissRead16,
	vtlbMemR32FP r32 = memExtMissRead32, vtlbMemW8FP w8 = memExtMissWrite8, vtlbMemW16FP w16 = memExtMissWrite16,
	vtlbMemW32FP w32 = memExtMissWrite32)
{
	// The 64- and 128-bit slots cannot be overridden and raise the miss in each of these sets. The
	// others are positional, so a caller that replaces only a write slot must spell out the read
	// slots before it.
	return vtlbRegisterHandlerSet(r8, r16, r32, memExtMissRead64, memExtMissRead128, w8, w16, w32, memExtMissWrite64,
		memExtMissWrite128);
}

// Byte and halfword accesses use the same routines on each page registered here; only the wider
// slots vary.
static u32 memRegisterHwPage(vtlbMemR32FP r32, vtlbMemR64FP r64, vtlbMemR128FP r128, vtlbMemW32FP w32,
	vtlbMemW64FP w64, vtlbMemW128FP w128)
{
	return vtlbRegisterHandlerSet(hwRead8, hwRead16, r32, r64, r128, hwWrite8, hwWrite16, w32, w64, w128);
}

// Filled by memRegisterHandlers on each reset, after vtlbInit, and read by the two mapping
// methods, which must not run before it.
struct MemHandlerIds
{
	u32 nullMemory, extMiss, cdvd, ext18, ext1a, dev9, spu2, vu0Micro, vu1Micro;
	u32 iopHw, iopHwPage1, iopHwPage3, iopHwPage8;
	u32 hwGeneric;
	u32 gsGeneric, gsPage0, gsPage1;
};

static MemHandlerIds memHandlerIds;

static void memRegisterHandlers()
{
	MemHandlerIds& ids = memHandlerIds;
	ids.nullMemory = vtlbRegisterHandlerSet(memNullRead8, memNullRead16, memNullRead32, memNullRead64, memNullRead128,
		memNullWrite8, memNullWrite16, memNullWrite32, memNullWrite64, memNullWrite128);
	ids.extMiss = memRegisterExtMiss();
	// Only byte accesses reach the drive; any wider access to this range raises the miss.
	ids.cdvd = memRegisterExtMiss(memCdvdPortRead8, memExtMissRead16, memExtMissRead32, memCdvdPortWrite8);
	ids.ext18 = memRegisterExtMiss(memExtMissRead8, memZeroRead16);
	ids.ext1a = memRegisterExtMiss(memExtMissRead8, memExt1aRead16, memExtMissRead32, memExtMissWrite8, memIgnoreWrite16);
	ids.dev9 = memRegisterExtMiss(memDev9Read8, memDev9Read16, memDev9Read32, memDev9Write8, memDev9Write16,
		memDev9Write32);
	// The SPU2 ports answer 16-bit accesses alone.
	ids.spu2 = memRegisterExtMiss(memExtMissRead8, memSpu2PortRead16, memExtMissRead32, memExtMissWrite8,
		memSpu2PortWrite16);
	ids.vu0Micro = vtlbRegisterHandlerSet(vu0MicroRead8, vu0MicroRead16, vu0MicroRead32, vu0MicroRead64,
		vu0MicroRead128, vu0MicroWrite8, vu0MicroWrite16, vu0MicroWrite32, vu0MicroWrite64, vu0MicroWrite128);
	ids.vu1Micro = vtlbRegisterHandlerSet(vu1MicroRead8, vu1MicroRead16, vu1MicroRead32, vu1MicroRead64,
		vu1MicroRead128, vu1MicroWrite8, vu1MicroWrite16, vu1MicroWrite32, vu1MicroWrite64, vu1MicroWrite128);
	ids.iopHw = memRegisterExtMiss(iopHwRead8, iopHwRead16, iopHwRead32, iopHwWrite8, iopHwWrite16, iopHwWrite32);
	ids.iopHwPage1 = memRegisterExtMiss(iopHwPage1Read8, iopHwPage1Read16, iopHwPage1Read32, iopHwPage1Write8,
		iopHwPage1Write16, iopHwPage1Write32);
	ids.iopHwPage3 = memRegisterExtMiss(iopHwPage3Read8, iopHwPage3Read16, iopHwPage3Read32, iopHwPage3Write8,
		iopHwPage3Write16, iopHwPage3Write32);
	ids.iopHwPage8 = memRegisterExtMiss(iopHwPage8Read8, iopHwPage8Read16, iopHwPage8Read32, iopHwPage8Write8,
		iopHwPage8Write16, iopHwPage8Write32);

	ids.hwGeneric = memRegisterHwPage(hwRead32, hwRead64, hwRead128, hwWrite32, hwWrite64, hwWrite128);
	hwPageHandlerIds[0] = memRegisterHwPage(hwRead32Page00, hwRead64Page00, hwRead128Page00, hwWrite32Page00,
		hwWrite64Page00, hwWrite128);
	hwPageHandlerIds[1] = memRegisterHwPage(hwRead32Page01, hwRead64Page01, hwRead128Page01, hwWrite32Page01,
		hwWrite64Page01, hwWrite128);
	hwPageHandlerIds[2] = memRegisterHwPage(hwRead32Page02, hwRead64Page02, hwRead128Page02, hwWrite32Page02,
		hwWrite64Page02, hwWrite128);
	hwPageHandlerIds[3] = memRegisterHwPage(hwRead32, hwRead64, hwRead128, hwWrite32Page03, hwWrite64Page03, hwWrite128);
	// Pages 4 to 7 differ from the generic set only in their 128-bit slots, which lead to the
	// FIFOs.
	hwPageHandlerIds[4] = memRegisterHwPage(hwRead32, hwRead64, vif0FifoRead, hwWrite32, hwWrite64, vif0FifoWrite);
	hwPageHandlerIds[5] = memRegisterHwPage(hwRead32, hwRead64, vif1FifoRead, hwWrite32, hwWrite64, vif1FifoWrite);
	hwPageHandlerIds[6] = memRegisterHwPage(hwRead32, hwRead64, gifFifoRead, hwWrite32, hwWrite64, gifFifoWrite);
	hwPageHandlerIds[7] = memRegisterHwPage(hwRead32, hwRead64, ipuFifoPortRead128, hwWrite32, hwWrite64, ipuFifoPortWrite128);
	hwPageHandlerIds[11] = memRegisterHwPage(hwRead32, hwRead64, hwRead128, hwWrite32Page0B, hwWrite64, hwWrite128);
	hwPageHandlerIds[14] = memRegisterHwPage(hwRead32, hwRead64, hwRead128, hwWrite32Page0E, hwWrite64Page0E,
		hwWrite128);
	// Page 15's slots depend on the settings; memSetHwHandlersByConfig fills them.
	hwPageHandlerIds[15] = vtlbRegisterHandlerSet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr);
	// The id assigned just above lets this call pass its own check, so the empty slots are filled
	// before the page is mapped.
	memSetHwHandlersByConfig();

	// The three GS sets share their reads and narrow writes; pages 0 and 1 differ only in 64- and
	// 128-bit writes.
	ids.gsGeneric = vtlbRegisterHandlerSet(gsRead8, gsRead16, gsRead32, gsRead64, gsRead128, gsWrite8, gsWrite16,
		gsWrite32, gsWrite64, gsWrite128);
	ids.gsPage0 = vtlbRegisterHandlerSet(gsRead8, gsRead16, gsRead32, gsRead64, gsRead128, gsWrite8, gsWrite16,
		gsWrite32, gsWrite64Page0, gsWrite128Page0);
	ids.gsPage1 = vtlbRegisterHandlerSet(gsRead8, gsRead16, gsRead32, gsRead64, gsRead128, gsWrite8, gsWrite16,
		gsWrite32, gsWrite64Page1, gsWrite128Page1);
}

void memMapPhysicalSpace()
{
	const MemHandlerIds& ids = memHandlerIds;
	vtlbMapHostBlock(eeMemory + EEMEM_RAM, 0x00000000, EEMEM_RAM_SIZE);
	vtlbMapHandlerPages(ids.nullMemory, 0x02000000, 0x0e000000);

	// 4 MB from 0x1fc00000 end at 0x20000000, the top of the 512 MB that memFullReset mirrors.
	vtlbMapHostBlock(eeMemory + EEMEM_ROM, 0x1fc00000, EEMEM_ROM_SIZE);
	vtlbMapHostBlock(eeMemory + EEMEM_ROM1, 0x1e000000, EEMEM_ROM1_SIZE);
	vtlbMapHostBlock(eeMemory + EEMEM_ROM2, 0x1e400000, EEMEM_ROM2_SIZE);
	// ROM1 ends at 0x1e000000 + 0x40000 = 0x1e040000, so EROM follows it without overlap.
	vtlbMapHostBlock(eeMemory + EEMEM_EROM, 0x1e040000, EEMEM_EROM_SIZE);

	// The 8 MB window shows the 2 MB of IOP RAM four times; mapping the whole window
	// straight would reach past the 0x210100-byte block into unrelated host memory.
	if (iopRam)
		vtlbMapHostBlock(iopRam, 0x1c000000, 0x800000, IOP_RAM_SIZE);
	else
		vtlbMapHandlerPages(ids.nullMemory, 0x1c000000, 0x800000);

	// The wide ranges come first and the single pages below then replace parts of them. In the
	// opposite order the generic sets would cover the special pages.
	vtlbMapHandlerPages(ids.hwGeneric, 0x10000000, 0x10000);
	vtlbMapHandlerPages(ids.dev9, 0x14000000, 0x10000);
	vtlbMapHandlerPages(ids.ext18, 0x18000000, 0x10000);
	vtlbMapHandlerPages(ids.ext1a, 0x1a000000, 0x10000);
	vtlbMapHandlerPages(ids.gsGeneric, 0x12000000, 0x10000);
	vtlbMapHandlerPages(ids.spu2, 0x1f000000, 0x10000);
	vtlbMapHandlerPages(ids.cdvd, 0x1f400000, 0x10000);
	vtlbMapHandlerPages(ids.iopHw, 0x1f800000, 0x10000);
	vtlbMapHandlerPages(ids.spu2, 0x1f900000, 0x10000);

	for (u32 page = 0; page < 16; page++)
	{
		if (hwPageHandlerIds[page] >= 0)
			vtlbMapHandlerPages(static_cast<u32>(hwPageHandlerIds[page]), 0x10000000 + page * VTLB_PAGE_SIZE,
				VTLB_PAGE_SIZE);
	}
	vtlbMapHandlerPages(ids.gsPage0, 0x12000000, VTLB_PAGE_SIZE);
	vtlbMapHandlerPages(ids.gsPage1, 0x12001000, VTLB_PAGE_SIZE);
	vtlbMapHandlerPages(ids.iopHwPage1, 0x1f801000, VTLB_PAGE_SIZE);
	vtlbMapHandlerPages(ids.iopHwPage3, 0x1f803000, VTLB_PAGE_SIZE);
	vtlbMapHandlerPages(ids.iopHwPage8, 0x1f808000, VTLB_PAGE_SIZE);
}

void vuMemoryMap()
{
	const MemHandlerIds& ids = memHandlerIds;
	// Micro memory goes through handlers so that a store can drop translated code, while data
	// memory below is mapped directly.
	vtlbMapHandlerPages(ids.vu0Micro, 0x11000000, 0x4000);
	vtlbMapHandlerPages(ids.vu1Micro, 0x11008000, 0x4000);
	if (!vuMemory)
		return;
	// The last argument repeats VU0's smaller memory across the 16 KB window; VU1's data memory
	// fills its window once.
	vtlbMapHostBlock(vu0Regs.dataMem, 0x11004000, 0x4000, VU0_MEMORY_SIZE);
	vtlbMapHostBlock(vu1Regs.dataMem, 0x1100c000, 0x4000);
}

void memFullReset()
{
	if (!eeMemory)
		throw Exception::OutOfMemory(L"memAlloc > failed to allocate PS2's base ram/rom/scratchpad.");
	std::memset(eeMemory, 0, EEMEM_SIZE);
	// Must precede the registrations and mappings, which build on the tables it sets up.
	vtlbInit();
	memRegisterHandlers();
	memMapPhysicalSpace();
	vuMemoryMap();

	// All three windows show the same physical 512 MB: 0x80001000, 0xa0001000 and 0x00001000 each
	// reach physical 0x1000.
	vtlbMapVirtual(0x00000000, 0x80000000, 0x20000000);
	vtlbMapVirtual(0x00000000, 0xa0000000, 0x20000000);
	vtlbMapVirtual(0x00000000, 0x00000000, 0x20000000);
	// Covers 0x20000000 up to 0x80000000, the gap between the low window and the first mirror.
	vtlbUnmapVirtual(0x20000000, 0x60000000);

	// Runs after the clearing, so that whatever it puts into the ROM areas survives.
	biosLoadImage();
}
