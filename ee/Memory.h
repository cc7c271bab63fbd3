// The EE memory block (scratchpad, main RAM, ROMs, DMA dummy areas), the memory reset that
// builds the console's physical memory map, and the write protection of main-RAM pages
// that hold recompiled code.
#pragma once

#include "Vtlb.h"

// Offsets and sizes inside eeMemory.
static const u32 EEMEM_SCRATCHPAD = 0x0000000;
static const u32 EEMEM_SCRATCHPAD_SIZE = 0x4000;
static const u32 EEMEM_RAM = 0x0004000;
static const u32 EEMEM_RAM_SIZE = 0x2000000;
static const u32 EEMEM_ROM = 0x2004000;
static const u32 EEMEM_ROM_SIZE = 0x400000;
static const u32 EEMEM_ROM1 = 0x2404000;
static const u32 EEMEM_ROM1_SIZE = 0x40000;
static const u32 EEMEM_ROM2 = 0x2444000;
static const u32 EEMEM_ROM2_SIZE = 0x80000;
static const u32 EEMEM_EROM = 0x24c4000;
static const u32 EEMEM_EROM_SIZE = 0x1c0000;
static const u32 EEMEM_DMA_DUMMY_READ = 0x2684000;
static const u32 EEMEM_DMA_DUMMY_WRITE = 0x2784000;
static const u32 EEMEM_DMA_DUMMY_SIZE = 0x100000;
static const u32 EEMEM_SIZE = 0x2884000;

extern u8* eeMemory;

// Handler ids of the EE hardware pages 0-15; -1 for pages without an id of their own.
extern s32 hwPageHandlerIds[16];

enum RamPageProtectMode
{
	RamPageNeverProtected = 0,
	RamPageWriteProtected = 1,
	RamPageManual = 2,  // protection was lifted by a write fault
};

struct RamPageProtectRecord
{
	u32 address;  // the virtual page address last passed to memProtectRamPage
	u32 mode;     // RamPageProtectMode
};

static const u32 RAM_PAGE_COUNT = EEMEM_RAM_SIZE / VTLB_PAGE_SIZE;
extern RamPageProtectRecord ramPageProtectTable[RAM_PAGE_COUNT];

extern void memAlloc();
extern void memRelease();
extern void memFullReset();
extern void memMapPhysicalSpace();
extern void vuMemoryMap();
extern void memSetHwHandlersByConfig();

extern void memProtectRamPage(u32 vaddr);
// The EE recompiler's reset: every record cleared and all of main RAM read-write again.
extern void memClearPageProtection();
// -1 outside main RAM, else whether the page's protection was lifted by a fault.
extern int memRamPageIsManual(u32 vaddr);

// Registers and unregisters the RAM-protection listener with the page-fault source.
extern void memAddProtectionListener();
extern void memRemoveProtectionListener();

extern u8 VTLB_CALL memNullRead8(u32 addr);
extern u16 VTLB_CALL memNullRead16(u32 addr);
extern u32 VTLB_CALL memNullRead32(u32 addr);
extern void VTLB_CALL memNullRead64(u32 addr, u64* dest);
extern void VTLB_CALL memNullRead128(u32 addr, R5900Quad* dest);
