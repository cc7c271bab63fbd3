// Handlers of the unconnected space, the CDVD, DEV9 and SPU2 ports, the 0x1a000006 status
// word and the VU micro memories (whose writes drop translated VU code first).
#include "MemoryHandlers.h"
#include "TlbMiss.h"

#include "iop/cdvd/CdvdDrive.h"
#include "System/Plugins.h"
#include "vu/VuCpuProvider.h"
#include "vu/VuRegisters.h"
#include "R5900.h"
#include "Utilities/Console.h"

#include <cstring>

// Serves the guest accesses that plain memory cannot answer, with one function per width: up to 32
// bits travel by value, 64 and 128 bits through pointers. Accesses to unconnected space go through
// memRaiseMiss, which raises the guest exception and leaves memGuestFaultRaised set for the load
// or store routine to test and clear. Port accesses are passed on to the drive or a plug-in. VU
// micro memory is handled by one template, whose stores compare first, then invalidate, then copy.
u32 ext1aPollCounter = 0;
bool memGuestFaultRaised = false;

// ---------------------------------------------------------------------------------------
// Unconnected space: the guest sees a TLB miss, the access completes with 0 or no effect.

static void memRaiseMiss(u32 addr, u32 cause)
{
	// The delay-slot state goes along because a MIPS exception in a delay slot has to resume at
	// the branch, not at the faulting instruction.
	cpuTlbMiss(addr, cause, eeRegs.inDelaySlot);
	memGuestFaultRaised = true;
}

u8 VTLB_CALL memExtMissRead8(u32 addr) { memRaiseMiss(addr, CAUSE_TLB_MISS_LOAD); return 0; }
u16 VTLB_CALL memExtMissRead16(u32 addr) { memRaiseMiss(addr, CAUSE_TLB_MISS_LOAD); return 0; }
u32 VTLB_CALL memExtMissRead32(u32 addr) { memRaiseMiss(addr, CAUSE_TLB_MISS_LOAD); return 0; }
// Unlike the narrower reads, this one and the 128-bit one leave the destination unwritten, so the
// caller must test the flag before using it.
void VTLB_CALL memExtMissRead64(u32 addr, u64*) { memRaiseMiss(addr, CAUSE_TLB_MISS_LOAD); }
void VTLB_CALL memExtMissRead128(u32 addr, R5900Quad*) { memRaiseMiss(addr, CAUSE_TLB_MISS_LOAD); }
void VTLB_CALL memExtMissWrite8(u32 addr, u8) { memRaiseMiss(addr, CAUSE_TLB_MISS_STORE); }
void VTLB_CALL memExtMissWrite16(u32 addr, u16) { memRaiseMiss(addr, CAUSE_TLB_MISS_STORE); }
void VTLB_CALL memExtMissWrite32(u32 addr, u32) { memRaiseMiss(addr, CAUSE_TLB_MISS_STORE); }
void VTLB_CALL memExtMissWrite64(u32 addr, const u64*) { memRaiseMiss(addr, CAUSE_TLB_MISS_STORE); }
void VTLB_CALL memExtMissWrite128(u32 addr, const R5900Quad*) { memRaiseMiss(addr, CAUSE_TLB_MISS_STORE); }

// ---------------------------------------------------------------------------------------
// Ports and special words

u8 VTLB_CALL memCdvdPortRead8(u32 addr) { return cdvdRegRead8(addr); }
void VTLB_CALL memCdvdPortWrite8(u32 addr, u8 value) { cdvdRegWrite8(addr, value); }

// Reads as zero without raising a miss, so the flag stays as it was and the load completes
// normally.
u16 VTLB_CALL memZeroRead16(u32) { return 0; }

u16 VTLB_CALL memExt1aRead16(u32 addr)
{
	// A status word that the BIOS polls; it cycles 1, 2, 0 like the hardware's.
	if (addr != 0x1a000006)
		return 0;
	// Counting comes before the test: 0 becomes 1, 1 becomes 2, and 2 becomes 3 and wraps to 0.
	// Only reads of this one address advance it.
	if (++ext1aPollCounter == 3)
		ext1aPollCounter = 0;
	return static_cast<u16>(ext1aPollCounter);
}

// Drops the value without a miss, whereas stores of other widths to the same range do raise one.
void VTLB_CALL memIgnoreWrite16(u32, u16) {}

// The DEV9 plug-in sees its registers at 0x10xxxxxx.
static inline u32 memDev9Address(u32 addr) { return addr & 0x5bffffff; }

u8 VTLB_CALL memDev9Read8(u32 addr)
{
	// The mask clears the 0x04000000 bit, so guest address 0x14000006 becomes 0x10000006. The
	// plug-in and the log both get the masked form.
	const u32 masked = memDev9Address(addr);
	const u8 value = DEV9read8(masked);
	// The casts make both arguments match the %lx conversions of the variadic call.
	ConsoleWriteLine(MainConsole, "DEV9 read8 %8.8lx: %2.2lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
	return value;
}

u16 VTLB_CALL memDev9Read16(u32 addr)
{
	const u32 masked = memDev9Address(addr);
	const u16 value = DEV9read16(masked);
	ConsoleWriteLine(MainConsole, "DEV9 read16 %8.8lx: %4.4lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
	return value;
}

u32 VTLB_CALL memDev9Read32(u32 addr)
{
	const u32 masked = memDev9Address(addr);
	const u32 value = DEV9read32(masked);
	ConsoleWriteLine(MainConsole, "DEV9 read32 %8.8lx: %8.8lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
	return value;
}

void VTLB_CALL memDev9Write8(u32 addr, u8 value)
{
	const u32 masked = memDev9Address(addr);
	DEV9write8(masked, value);
	ConsoleWriteLine(MainConsole, "DEV9 write8 %8.8lx: %2.2lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
}

void VTLB_CALL memDev9Write16(u32 addr, u16 value)
{
	const u32 masked = memDev9Address(addr);
	DEV9write16(masked, value);
	ConsoleWriteLine(MainConsole, "DEV9 write16 %8.8lx: %4.4lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
}

void VTLB_CALL memDev9Write32(u32 addr, u32 value)
{
	const u32 masked = memDev9Address(addr);
	DEV9write32(masked, value);
	ConsoleWriteLine(MainConsole, "DEV9 write32 %8.8lx: %8.8lx", static_cast<unsigned long>(masked), static_cast<unsigned long>(value));
}

// The address is passed on unmasked, so the plug-in can tell the range at 0x1f000000 from the one
// at 0x1f900000.
u16 VTLB_CALL memSpu2PortRead16(u32 addr) { return SPU2read(addr); }
void VTLB_CALL memSpu2PortWrite16(u32 addr, u16 value) { SPU2write(addr, value); }

// ---------------------------------------------------------------------------------------
// VU micro memory: VU0 has 4 KB mirrored over its 16 KB window, VU1 16 KB.

template <int Vu>
struct VuMicro
{
	// The template argument picks memory, mask and provider together: 0 for VU0, anything else for
	// VU1.
	static u8* Memory() { return Vu ? vu1Regs.microMem : vu0Regs.microMem; }
	// Both windows start on a 16 KB boundary, so masking alone gives the offset. For VU0
	// 0x11001234 becomes 0x234, a mirror; for VU1 0x1100a468 becomes 0x2468.
	static u32 Offset(u32 addr) { return addr & (Vu ? 0x3fff : 0xfff); }
	static VuCpuProvider* Cpu() { return Vu ? vu1ActiveCpu : vu0ActiveCpu; }

	template <typename T>
	static T Read(u32 addr)
	{
		T value;
		// Copying bytes avoids alignment and aliasing trouble. Only the start is masked, so the
		// access must be naturally aligned to stay inside: VU0's last quadword starts at 0xff0 and
		// ends at 0x1000.
		std::memcpy(&value, Memory() + Offset(addr), sizeof(T));
		return value;
	}

	// Rewriting a program with the same bytes must not throw its translation away, and
	// the translation is dropped before the store changes the bytes.
	static void Write(u32 addr, const void* value, u32 size)
	{
		const u32 offset = Offset(addr);
		u8* dest = Memory() + offset;
		if (std::memcmp(dest, value, size) == 0)
			return;
		// A VU micro instruction is a pair of 8 bytes, so the range is widened to whole pairs: a
		// 2-byte store at 0x236 invalidates 8 bytes from 0x230, and only a 16-byte store covers
		// two pairs. With no active provider the store alone is done.
		if (VuCpuProvider* cpu = Cpu())
			cpu->Invalidate(offset & ~7u, size == 16 ? 16 : 8);
		std::memcpy(dest, value, size);
	}
};

// One handler family per VU, all over VuMicro<vu>.
#define VU_MICRO_HANDLERS(prefix, vu) \
	u8 VTLB_CALL prefix##Read8(u32 addr) { return VuMicro<vu>::Read<u8>(addr); } \
	u16 VTLB_CALL prefix##Read16(u32 addr) { return VuMicro<vu>::Read<u16>(addr); } \
	u32 VTLB_CALL prefix##Read32(u32 addr) { return VuMicro<vu>::Read<u32>(addr); } \
	void VTLB_CALL prefix##Read64(u32 addr, u64* dest) { *dest = VuMicro<vu>::Read<u64>(addr); } \
	void VTLB_CALL prefix##Read128(u32 addr, R5900Quad* dest) { *dest = VuMicro<vu>::Read<R5900Quad>(addr); } \
	void VTLB_CALL prefix##Write8(u32 addr, u8 value) { VuMicro<vu>::Write(addr, &value, 1); } \
	void VTLB_CALL prefix##Write16(u32 addr, u16 value) { VuMicro<vu>::Write(addr, &value, 2); } \
	void VTLB_CALL prefix##Write32(u32 addr, u32 value) { VuMicro<vu>::Write(addr, &value, 4); } \
	void VTLB_CALL prefix##Write64(u32 addr, const u64* value) { VuMicro<vu>::Write(addr, value, 8); } \
	void VTLB_CALL prefix##Write128(u32 addr, const R5900Quad* value) { VuMicro<vu>::Write(addr, value, 16); }

// The prefix and the number must agree: the prefix forms the names declared in the header, while
// the number selects the memory and provider behind them.
VU_MICRO_HANDLERS(vu0Micro, 0)
VU_MICRO_HANDLERS(vu1Micro, 1)
