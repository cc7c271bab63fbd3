// The IOP memory map: RAM, ROM and the 0x1f000000 page through two page tables of host
// pointers, and the routines that send everything else to the hardware registers, the CDVD
// registers, the SIF registers shared with the EE and the SPU2 and DEV9 plug-ins. Both IOP
// engines, the devices, the high-level BIOS emulation and the patches access memory here.
#include "IopMemory.h"
#include "IopMemoryPlain.h"
#include "cdvd/CdvdDrive.h"
#include "IopHw.h"
#include "R3000.h"

#include "ee/Hw.h"
#include "ee/Memory.h"
#include "System/Plugins.h"
#include "Utilities/Console.h"

u8* iopRam = nullptr;
alignas(16) u8 iopHw[0x10000];

u8** iopMemWriteLut = nullptr;
u8** iopMemReadLut = nullptr;

namespace
{
	const u32 PAGE_DEV9 = 0x1000;
	const u32 PAGE_SIF = IOP_PAGE_SIF;
	const u32 PAGE_ROM1 = 0x1e00;
	const u32 PAGE_SCRATCH = 0x1f00;
	const u32 PAGE_CDVD = 0x1f40;
	const u32 PAGE_HW = IOP_PAGE_HW;
	const u32 PAGE_SPU2 = 0x1f90;
	const u32 PAGE_ROM = 0x1fc0;

	// The EE-side SIF registers the IOP reaches through 0x1d000000.
	const u32 SIF_MSCOM = 0x1000f200;
	const u32 SIF_SMCOM = 0x1000f210;
	const u32 SIF_MSFLG = 0x1000f220;
	const u32 SIF_SMFLG = 0x1000f230;
	const u32 SIF_CTRL = 0x1000f240;
	const u32 SIF_F260 = 0x1000f260;

	u8* sifArea() { return iopRam + IOP_SIF_AREA_OFFSET; }

	void mapPages(u32 firstPage, u32 pageCount, u8* host, bool writable)
	{
		for (u32 i = 0; i < pageCount; i++)
		{
			u8* page = host + (i << IOP_PAGE_BITS);
			iopMemReadLut[firstPage + i] = page;
			if (writable)
				iopMemWriteLut[firstPage + i] = page;
		}
	}
}

void psxMemSetPageTables(u8** block)
{
	iopMemWriteLut = block;
	iopMemReadLut = block ? block + IOP_PAGE_TABLE_ENTRIES : nullptr;
}

void psxMemMapReset()
{
	if (iopRam)
		std::memset(iopRam, 0, IOP_MEMORY_BLOCK_SIZE);
	if (!iopMemWriteLut)
		return;
	std::memset(iopMemWriteLut, 0, IOP_PAGE_TABLE_BLOCK_SIZE);

	if (iopRam)
	{
		// The 2 MB of RAM show four times in the first 8 MB.
		for (u32 mirror = 0; mirror < 4; mirror++)
			mapPages(mirror * 0x20, 0x20, iopRam, true);
		// Reads of the SIF page go to the register logic; the table only marks it mapped.
		iopMemReadLut[PAGE_SIF] = sifArea();
		mapPages(PAGE_SCRATCH, 1, iopRam + IOP_RAM_SIZE, true);
	}
	if (eeMemory)
	{
		// The ROMs are the EE's, read-only.
		mapPages(PAGE_ROM1, EEMEM_ROM1_SIZE >> IOP_PAGE_BITS, eeMemory + EEMEM_ROM1, false);
		mapPages(PAGE_ROM, EEMEM_ROM_SIZE >> IOP_PAGE_BITS, eeMemory + EEMEM_ROM, false);
	}
	mapPages(PAGE_HW, 1, iopHw, true);
}

// ---------------------------------------------------------------------------------------
// SIF registers

template <typename T>
static T sifRegisterLoad(u32 phys)
{
	const bool word = sizeof(T) == 4;
	switch (phys & (word ? 0x8f0 : 0xf0))
	{
		case 0x00: return static_cast<T>(eeHwRegs.Word(SIF_MSCOM));
		case 0x10: return static_cast<T>(eeHwRegs.Word(SIF_SMCOM));
		case 0x20: if (word) return static_cast<T>(eeHwRegs.Word(SIF_MSFLG)); break;
		case 0x30: if (word) return static_cast<T>(eeHwRegs.Word(SIF_SMFLG)); break;
		// The IOP always sees itself as ready on the control register.
		case 0x40: return static_cast<T>(eeHwRegs.Word(SIF_CTRL) | (word ? 0xf0000002 : 0x2));
		case 0x60: return 0;
	}
	return iopHwLoad<T>(phys);
}

// The control register's rule: bits 5 or 7 of the value first put 0b0010 into bits 12-15; then
// each of bits 4-7 given toggles off when set in the register, or else turns on. A 16-bit store
// reads and writes only the low half.
static void sifControlStore(u32 value, u32 halfMask)
{
	u32& reg = eeHwRegs.Word(SIF_CTRL);
	const u32 t = value & 0xf0;
	u32 c = reg & halfMask;
	if (value & 0xa0)
		c = (c & ~0xf000u) | 0x2000;
	c = (t & c) ? (c & ~t) : (c | t);
	reg = (reg & ~halfMask) | c;
}

template <typename T>
static void sifRegisterStore(u32 phys, T value)
{
	const bool word = sizeof(T) == 4;
	const u32 halfMask = word ? 0xffffffff : 0xffff;
	switch (phys & 0x8f0)
	{
		case 0x00:
			if (word)
				return;
			break;
		case 0x10:
		{
			u32& reg = eeHwRegs.Word(SIF_SMCOM);
			reg = (reg & ~halfMask) | value;
			return;
		}
		case 0x20:
			if (!word)
				break;
			eeHwRegs.Word(SIF_MSFLG) &= ~static_cast<u32>(value);
			return;
		case 0x30:
			if (!word)
				break;
			eeHwRegs.Word(SIF_SMFLG) |= value;
			return;
		case 0x40:
			sifControlStore(value, halfMask);
			return;
		case 0x60:
			eeHwRegs.Word(SIF_F260) = 0;
			return;
	}
	// The 256-byte area repeats through the page; a store at its end wraps inside it.
	iopAreaStore<T>(sifArea(), phys, IOP_SIF_AREA_SIZE - 1, value);
}

// ---------------------------------------------------------------------------------------
// Loads and stores

// Everything but plain RAM, scratch and ROM: kept out of line, so that the common path of
// iopLoad and iopStore needs no stack frame (both engines call them for most accesses).
template <typename T>
static T __attribute__((noinline)) iopLoadSlow(u32 addr)
{
	const u32 phys = addr & 0x1fffffff;
	const u32 page = phys >> IOP_PAGE_BITS;
	if (page == PAGE_HW)
	{
		switch (phys & 0xf000)
		{
			case 0x1000:
				if constexpr (sizeof(T) == 1)
					return psxHwRead8(phys);
				else if constexpr (sizeof(T) == 2)
					return psxHwRead16(phys);
				else
					return psxHwRead32(phys);
			case 0x8000:
				if constexpr (sizeof(T) == 1)
					return sio2HwRead8(phys);
				else if constexpr (sizeof(T) == 4)
					return sio2HwRead32(phys);
				break;
			case 0x3000:
				if constexpr (sizeof(T) == 1)
					return psxHwPage3Read8(phys);
				break;
		}
		return iopHwLoad<T>(phys);
	}
	if constexpr (sizeof(T) == 1)
	{
		if (page == PAGE_CDVD)
			return cdvdRegRead8(phys & 0xff);
	}

	if (const u8* host = iopMemReadLut[page])
	{
		if (page != PAGE_SIF)
			return iopAreaLoad<T>(host, phys, IOP_PAGE_MASK);
		if constexpr (sizeof(T) == 1)
			// The 256 bytes repeat through the page.
			return sifArea()[phys & (IOP_SIF_AREA_SIZE - 1)];
		else
			return sifRegisterLoad<T>(phys);
	}

	if (page == PAGE_DEV9)
	{
		if constexpr (sizeof(T) == 1)
			return DEV9read8(phys);
		else if constexpr (sizeof(T) == 2)
			return DEV9read16(phys);
		else
			return DEV9read32(phys);
	}
	if constexpr (sizeof(T) == 2)
	{
		if (page == PAGE_SPU2)
			return SPU2read(phys);
	}
	return 0;
}

template <typename T>
static void __attribute__((noinline)) iopStoreSlow(u32 addr, T value)
{
	const u32 phys = addr & 0x1fffffff;
	const u32 page = phys >> IOP_PAGE_BITS;
	if (page == PAGE_HW)
	{
		switch (phys & 0xf000)
		{
			case 0x1000:
				if constexpr (sizeof(T) == 1)
					psxHwWrite8(phys, value);
				else if constexpr (sizeof(T) == 2)
					psxHwWrite16(phys, value);
				else
					psxHwWrite32(phys, value);
				return;
			case 0x3000:
				if constexpr (sizeof(T) == 1)
					psxHwPage3Write8(phys, value);
				else
					// The page's registers are 16 bits wide: a word store keeps the low half.
					iopHwStore16(phys, value);
				return;
			case 0x8000:
				if constexpr (sizeof(T) == 1)
				{
					sio2HwWrite8(phys, value);
					return;
				}
				else if constexpr (sizeof(T) == 4)
				{
					sio2HwWrite32(phys, value);
					return;
				}
				break;
		}
		iopHwStore<T>(phys, value);
		return;
	}
	if constexpr (sizeof(T) == 1)
	{
		if (page == PAGE_CDVD)
		{
			cdvdRegWrite8(phys & 0xff, value);
			return;
		}
	}

	// With the cache isolated, RAM stores only touch the cache, which is not kept.
	if (!(iopRegs.cop0[IopCop0Status] & IOP_STATUS_ISC))
	{
		if (u8* host = iopMemWriteLut[page])
		{
			iopAreaStore<T>(host, phys, IOP_PAGE_MASK, value);
			iopActiveCpu->invalidate(phys & ~3u, 1);
			return;
		}
	}

	if (page == PAGE_SIF)
	{
		if constexpr (sizeof(T) == 1)
		{
			ConsoleWriteLine(MainConsole, "sw8 [0x%08X]=0x%08X", phys, static_cast<u32>(value));
			sifArea()[phys & (IOP_SIF_AREA_SIZE - 1)] = value;
		}
		else
			sifRegisterStore<T>(phys, value);
	}
	else if (page == PAGE_DEV9)
	{
		if constexpr (sizeof(T) == 1)
			DEV9write8(phys, value);
		else if constexpr (sizeof(T) == 2)
			DEV9write16(phys, value);
		else
			DEV9write32(phys, value);
	}
	else if (page == PAGE_SPU2)
	{
		if constexpr (sizeof(T) == 2)
			SPU2write(phys, value);
	}
}

template <typename T>
static inline T iopLoad(u32 addr)
{
	T value;
	if (psxMemTryLoad<T>(addr, value))
		return value;
	return iopLoadSlow<T>(addr);
}

template <typename T>
static inline void iopStore(u32 addr, T value)
{
	if (!psxMemTryStore<T>(addr, value, [](u32 word) { iopActiveCpu->invalidate(word, 1); }))
		iopStoreSlow<T>(addr, value);
}

u8 psxMemLoad8(u32 addr) { return iopLoad<u8>(addr); }
u16 psxMemLoad16(u32 addr) { return iopLoad<u16>(addr); }
u32 psxMemLoad32(u32 addr) { return iopLoad<u32>(addr); }
void psxMemStore8(u32 addr, u8 value) { iopStore<u8>(addr, value); }
void psxMemStore16(u32 addr, u16 value) { iopStore<u16>(addr, value); }
void psxMemStore32(u32 addr, u32 value) { iopStore<u32>(addr, value); }
