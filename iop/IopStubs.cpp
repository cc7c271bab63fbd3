// Stand-ins for the IOP register file, the IOP memory pointer, the IOP hardware handlers, the
// CDVD registers, the IOP resets and the boot-ELF refresh until the IOP issue brings them;
// delete with it. The hardware handlers read and write a plain 64 KB register image.
#include "Cdvd.h"
#include "IopHw.h"
#include "IopMemory.h"
#include "R3000.h"

#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "System/Elf.h"
#include "Utilities/Path.h"

#include <cstring>

R3000Registers iopRegs;

u8* iopRam = nullptr;

s32 iopCycleBudget = -1;
s32 iopCycleBudgetBreak = 0;
bool iopEventRequest = false;

alignas(16) u8 iopHw[0x10000];

namespace
{
	template <typename T>
	T iopHwLoad(u32 addr)
	{
		T value;
		std::memcpy(&value, iopHw + (addr & (0x10000 - sizeof(T))), sizeof(T));
		return value;
	}

	template <typename T>
	void iopHwStore(u32 addr, T value)
	{
		std::memcpy(iopHw + (addr & (0x10000 - sizeof(T))), &value, sizeof(T));
	}
}

#define IOP_HW_STUB_PAGE(prefix) \
	u8 VTLB_CALL prefix##Read8(u32 addr) { return iopHwLoad<u8>(addr); } \
	u16 VTLB_CALL prefix##Read16(u32 addr) { return iopHwLoad<u16>(addr); } \
	u32 VTLB_CALL prefix##Read32(u32 addr) { return iopHwLoad<u32>(addr); } \
	void VTLB_CALL prefix##Write8(u32 addr, u8 value) { iopHwStore(addr, value); } \
	void VTLB_CALL prefix##Write16(u32 addr, u16 value) { iopHwStore(addr, value); } \
	void VTLB_CALL prefix##Write32(u32 addr, u32 value) { iopHwStore(addr, value); }

IOP_HW_STUB_PAGE(iopHw)
IOP_HW_STUB_PAGE(iopHwPage1)
IOP_HW_STUB_PAGE(iopHwPage3)
IOP_HW_STUB_PAGE(iopHwPage8)

static u8 cdvdRegImage[0x10000];

u8 cdvdRegRead8(u32 addr) { return cdvdRegImage[addr & 0xffff]; }
void cdvdRegWrite8(u32 addr, u8 value) { cdvdRegImage[addr & 0xffff] = value; }

void psxMemMapReset()
{
	if (iopRam)
		std::memset(iopRam, 0, IOP_MEMORY_BLOCK_SIZE);
}

void psxCpuReset()
{
}

u32 bootElfCrc = 0;
wxString cdvdDiscSerial;
wxString cdvdBootElfName;

// Without a disc layer only an override ELF can boot: its entry point comes from its header.
void cdvdRefreshBootElf(const wxString& elfOverride)
{
	if (!elfOverride.StartsWith(L"host:"))
		return;
	const wxString path = elfOverride.Mid(5);
	ElfObject elf(path, PathFileSize(path));
	cdvdBootElfName = elfOverride;
	elfEntryPoint = static_cast<s32>(elf.header->e_entry);
}

// The SIF transfer loops move nothing until they exist.
void sif0Transfer()
{
}

void sif1Transfer()
{
}
