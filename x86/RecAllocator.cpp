// The host register allocator: x86, MMX and XMM slot tables, their loads, write-backs and
// eviction, the analysis records and the logic emitters. The EE, IOP, COP2 and superVU
// translators call it while they translate; it emits through the fixed-form emitter.
#include "RecAllocator.h"
#include "RecConstants.h"
#include "superVU/SuperVu.h"

#include "emitter/Emitter.h"
#include "ee/R5900.h"
#include "iop/R3000.h"
#include "Utilities/Console.h"

#include <cstring>

// Tracks which guest value each host register holds during translation, and emits the moves that
// keep registers and memory in step. Alloc and Find calls map a guest register, load it if Read is
// asked and the slot lacks it, and mark it needed; the ClearNeeded calls then release it for
// eviction. A slot with Write set is newer than its home in memory until a free, an eviction or a
// flush stores it. One GPR may be a known constant or sit in an x86, MMX or XMM slot, so the
// allocators consult each other's tables and flush constants before they read memory.
X86SlotRecord x86Slots[8];
u16 x86SlotClock = 0;
u8 x86SlotNextPick = 0;
u32 recPcWriteback = 0;
u32 recCompilePc = 0;
u32 recBranchState = 0;

MmxSlotRecord mmxSlots[8];
u16 mmxSlotClock = 0;
u8 mmxSlotNextPick = 0;
// Raised wherever the code below emits MMX instructions, because MMX registers share their storage
// with the x87 stack. recSlotsResetAll clears it.
u16 mmxStateDirty = 0;

XmmSlotRecord xmmSlots[8];
u16 xmmSlotClock = 0;
u8 xmmSlotNextPick = 0;

// The defaults, for translation outside a block.
static EeInstInfo eeIdleInstInfo = [] {
	EeInstInfo record;
	eeInstInfoInit(&record);
	return record;
}();
// The eviction passes read usage through this pointer without a null check, so it starts at the
// idle record and must keep pointing at a valid one.
EeInstInfo* eeCurInstInfo = &eeIdleInstInfo;

// Marks a slot as just used. The needed flag shields it from eviction until the table's
// ClearNeeded call, while the stamp orders the slots that are no longer shielded.
template <typename Slot>
static void slotStamp(Slot& slot, u16& clock)
{
	slot.lruStamp = clock++;
	slot.needed = 1;
}

// Every table: a slot used by the instruction it was needed for now holds the written value.
template <typename Slot>
static void slotsClearNeeded(Slot (&slots)[8])
{
	for (Slot& slot : slots)
	{
		if (!slot.needed)
			continue;
		slot.needed = 0;
		// A slot allocated for writing alone has no Read bit. Without this step a later Find
		// asking for Read would load the old home value over the newer one in the register.
		if (slot.inUse && (slot.mode & SlotMode_Write))
			slot.mode |= SlotMode_Read;
	}
}

// Round robin over the free slots, starting after the last pick.
template <typename Slot, typename Skip>
static int slotsPickRoundRobin(Slot (&slots)[8], u8& nextPick, Skip skip)
{
	for (int i = 0; i < 8; i++)
	{
		// With nextPick 6, slot 6 in use and slot 7 free, the scan returns 7 and the next one
		// starts at 0. A failed scan leaves nextPick alone.
		const int r = (nextPick + i) & 7;
		if (skip(r) || slots[r].inUse)
			continue;
		nextPick = static_cast<u8>((r + 1) & 7);
		return r;
	}
	return -1;
}

// The slot to give up when none is free: a temporary at once, else the least recently used of
// those the instruction does not need (stamps below stampBound only); -1 when all are needed.
template <typename Slot, typename IsTemp, typename Free>
static int slotsEvictOldest(Slot (&slots)[8], u32 stampBound, IsTemp isTemp, Free free)
{
	// The pickers call this only after the round robin found no free slot, so inUse is not tested
	// here. On equal stamps the lower index wins. Giving up a slot may emit a store, so the call
	// changes the generated code as well as the table.
	int oldest = -1;
	u32 oldestStamp = stampBound;
	for (int s = 0; s < 8; s++)
	{
		if (slots[s].needed)
			continue;
		if (isTemp(slots[s]))
		{
			free(s);
			return s;
		}
		if (slots[s].lruStamp < oldestStamp)
		{
			oldestStamp = slots[s].lruStamp;
			oldest = s;
		}
	}
	if (oldest >= 0)
		free(oldest);
	return oldest;
}

// Both conditions are needed because a dropped slot can keep its Write bit: x86SlotDelete with how
// 2, for example, clears only inUse.
template <typename Slot>
static int slotsCountDirty(const Slot (&slots)[8])
{
	int count = 0;
	for (const Slot& slot : slots)
		if (slot.inUse && (slot.mode & SlotMode_Write))
			count++;
	return count;
}

// Constants exist for GPR 0-31 only. The range test keeps HI and LO, numbered 32 and 33, from
// shifting past the 32-bit mask.
static bool eeGprHasConst(int gpr)
{
	return gpr < 32 && (eeConstKnown & (1u << gpr));
}

static uptr eeGprHome(int gpr)
{
	if (gpr == 32)
		return reinterpret_cast<uptr>(&eeRegs.hi);
	if (gpr == 33)
		return reinterpret_cast<uptr>(&eeRegs.lo);
	return reinterpret_cast<uptr>(&eeRegs.gpr[gpr]);
}

// Freed slots keep their old type and guestReg, so a match counts only together with inUse. The
// same holds for the other table searches.
static int xmmSlotOfGpr(int gpr)
{
	for (int i = 0; i < 8; i++)
		if (xmmSlots[i].inUse && xmmSlots[i].type == XmmType_Gpr && xmmSlots[i].guestReg == gpr)
			return i;
	return -1;
}

static int mmxSlotOf(int reg)
{
	for (int i = 0; i < 8; i++)
		if (mmxSlots[i].inUse && mmxSlots[i].guestReg == reg)
			return i;
	return -1;
}

// ---------------------------------------------------------------------------------------
// x86 slots

uptr recGuestRegAddress(int type, int reg)
{
	// The VU1 flag is a bit on top of the type: it picks the register file here and is masked off
	// before the switch. Types without a home give 0, which the load and store helpers take as
	// nothing to emit.
	VuRegisters& vu = (type & X86Type_Vu1) ? vu1Regs : vu0Regs;
	switch (type & ~X86Type_Vu1)
	{
		case X86Type_Gpr: return reinterpret_cast<uptr>(&eeRegs.gpr[reg].UL[0]);
		case X86Type_Vi: return reinterpret_cast<uptr>(&vu.VI[reg].UL[0]);
		case X86Type_VuQ: return reinterpret_cast<uptr>(&vu.VI[22].UL[0]);
		case X86Type_VuP: return reinterpret_cast<uptr>(&vu.VI[23].UL[0]);
		case X86Type_VuPendingQ: return reinterpret_cast<uptr>(&vu.pendingQ);
		case X86Type_VuPendingP: return reinterpret_cast<uptr>(&vu.pendingP);
		case X86Type_IopGpr: return reinterpret_cast<uptr>(&iopRegs.gpr[reg]);
		case X86Type_PcWriteback:
		case X86Type_VuJump: return reinterpret_cast<uptr>(&recPcWriteback);
		default: return 0;
	}
}

// VI registers below 16 are 16 bits wide.
static bool x86IsNarrowVi(int type, int reg)
{
	return (type & ~X86Type_Vu1) == X86Type_Vi && reg < 16;
}

static void x86StoreHome(int slot)
{
	const X86SlotRecord& record = x86Slots[slot];
	const uptr home = recGuestRegAddress(record.type, record.guestReg);
	if (!home)
		return;
	// A 16-bit store leaves the upper half of the VI register's 32-bit memory cell as it was; the
	// matching load zero-extends, so the host register holds a clean 0-65535 value.
	if (x86IsNarrowVi(record.type, record.guestReg))
		xMOV_m16_r16(home, slot);
	else
		xMOV_m32_r32(home, slot);
}

// Loads a non-GPR home (VI 0 is the constant zero).
static void x86LoadHome(int slot, int type, int reg)
{
	const uptr home = recGuestRegAddress(type, reg);
	if (x86IsNarrowVi(type, reg))
	{
		if (reg == 0)
			xXOR_r32_r32(slot, slot);
		else
			xMOVZX_r32_m16(slot, home);
	}
	else if (home)
		xMOV_r32_m32(slot, home);
}

// The low 32 bits of an EE GPR from where they are freshest: the constant, an XMM copy,
// an MMX copy, memory.
static void x86LoadGprLow(int slot, int gpr)
{
	// The order matters: a known constant overrides the other copies, and a dirty XMM or MMX copy
	// is newer than memory. Only 32 bits are moved, so the upper guest bits must be kept elsewhere
	// by the caller.
	const int xmm = xmmSlotOfGpr(gpr);
	const int mmx = mmxSlotOf(gpr);
	if (eeGprHasConst(gpr))
		xMOV_r32_imm32(slot, eeConstValues[gpr].UL[0]);
	else if (xmm >= 0)
		xMOVD_r32_xmm(slot, xmm);
	else if (mmx >= 0)
	{
		xMOVD_r32_mm(slot, mmx);
		mmxStateDirty = 1;
	}
	else
		xMOV_r32_m32(slot, recGuestRegAddress(X86Type_Gpr, gpr));
}

// Loads an x86 slot found unloaded (x86SlotFind and x86SlotAlloc's reuse).
static void x86LoadFound(int slot, int type, int reg)
{
	if (type == X86Type_Gpr)
	{
		if (reg == 0)
		{
			xXOR_r32_r32(slot, slot);
			return;
		}
		// The load that follows reads memory, so a known constant has to be stored there first.
		eeConstFlushOne(reg);
	}
	x86LoadHome(slot, type, reg);
}

// Emits the store for a dirty slot, then releases it. The store takes its address and width from
// the record, so type and guestReg must still describe the old value at this point.
void x86SlotFree(int slot)
{
	X86SlotRecord& record = x86Slots[slot];
	if (record.inUse && (record.mode & SlotMode_Write))
	{
		record.mode &= ~SlotMode_Write;
		x86StoreHome(slot);
	}
	record.inUse = 0;
}

int x86SlotPickFree(int mode)
{
	const int limit = (mode & SlotMode_ByteReg) ? 4 : 8;
	// EAX, ESP and EBP are never handed out. In 32-bit code only registers 0-3 have a low byte
	// that can be encoded, so a byte request is left with ECX, EDX and EBX.
	auto excluded = [limit](int r) { return r == 0 || r == 4 || r == 5 || r >= limit; };
	const int free = slotsPickRoundRobin(x86Slots, x86SlotNextPick, excluded);
	if (free >= 0)
		return free;

	// Repeats the eviction rule of slotsEvictOldest, which has no way to pass over the excluded
	// registers. The bound 0x10000 lies above every 16-bit stamp, so each unneeded candidate
	// qualifies.
	int oldest = -1;
	u32 oldestStamp = 0x10000;
	for (int r = 1; r < limit; r++)
	{
		if (excluded(r) || x86Slots[r].needed)
			continue;
		if (x86Slots[r].type == X86Type_Temp)
		{
			x86SlotFree(r);
			return r;
		}
		if (x86Slots[r].lruStamp < oldestStamp)
		{
			oldestStamp = x86Slots[r].lruStamp;
			oldest = r;
		}
	}
	if (oldest >= 0)
		x86SlotFree(oldest);
	return oldest;
}

// Maps a guest register to an x86 register and returns its number, or -1 if everything usable is
// needed. A slot of 0 or more demands that very register; otherwise an existing mapping is reused
// before a new one is picked. Without Read nothing is loaded, and the caller must fill the
// register itself.
int x86SlotAlloc(int slot, int type, int reg, int mode)
{
	int storedMode = mode & ~0xC0;
	const int limit = (mode & SlotMode_ByteReg) ? 4 : 8;
	int source = -1;

	if (type != X86Type_Temp)
	{
		// A byte register was asked: a copy in ESP-EDI moves down.
		if (limit == 4)
		{
			for (int s = 4; s < 8; s++)
			{
				X86SlotRecord& found = x86Slots[s];
				if (!found.inUse || found.type != type || found.guestReg != reg)
					continue;
				// Without Read the caller is going to replace the value, so the old copy is
				// dropped and its pending store with it. With Read the dirty state moves along to
				// the new slot.
				if (mode & SlotMode_Read)
				{
					if (found.mode & SlotMode_Read)
						source = s;
					storedMode |= found.mode & SlotMode_Write;
				}
				found.inUse = 0;
				break;
			}
		}
		if (source < 0)
		{
			for (int s = 1; s < limit; s++)
			{
				if (s == 4 || s == 5)
					continue;
				X86SlotRecord& found = x86Slots[s];
				if (!found.inUse || found.type != type || found.guestReg != reg)
					continue;
				// The value sits in another register than the one demanded. Its old mapping ends
				// here and the copy is emitted below; carrying the Write bit over postpones the
				// store to the new slot's release.
				if (slot >= 0 && slot != s)
				{
					if (found.mode & SlotMode_Read)
						source = s;
					storedMode |= found.mode & SlotMode_Write;
					found.inUse = 0;
					break;
				}
				if (!(found.mode & SlotMode_Read) && (mode & SlotMode_Read))
					x86LoadFound(s, type, reg);
				found.mode |= storedMode;
				found.needed = 1;
				return s;
			}
		}
	}

	// Whatever occupied the demanded register is stored first if it was dirty. A source found
	// above stays intact, since freeing emits only a store and a byte pick cannot return a
	// register from 4 up.
	if (slot >= 0)
		x86SlotFree(slot);
	else
		slot = x86SlotPickFree(mode);
	if (slot < 0)
		return -1;
	X86SlotRecord& record = x86Slots[slot];
	record.type = static_cast<u8>(type);
	record.guestReg = static_cast<u8>(reg);
	record.mode = static_cast<u8>(storedMode);
	record.needed = 1;
	record.inUse = 1;

	if (!(mode & SlotMode_Read) || type == X86Type_Temp)
		return slot;
	if (source >= 0)
		xMOV_r32_r32(slot, source);
	else if (type == X86Type_Gpr)
	{
		if (reg == 0)
			xXOR_r32_r32(slot, slot);
		else
		{
			eeConstFlushOne(reg);
			mmxSlotDelete(reg, 1);
			const int xmm = xmmSlotOfGpr(reg);
			// The x86 register takes just the low 32 bits of a 128-bit GPR. The full XMM value
			// must therefore reach memory before its mapping is dropped, or the upper 96 bits
			// would be lost; the MMX copy is written back for the same reason.
			if (xmm >= 0 && (xmmSlots[xmm].mode & SlotMode_Write))
			{
				xMOVAPS_m128_xmm(eeGprHome(reg), xmm);
				xmmSlots[xmm].mode = (xmmSlots[xmm].mode | SlotMode_Read) & ~SlotMode_Write;
			}
			x86LoadGprLow(slot, reg);
			// The x86 copy is the only one now; the others were written back above.
			const int mmx = mmxSlotOf(reg);
			if (mmx >= 0)
				mmxSlots[mmx].inUse = 0;
			if (xmm >= 0)
				xmmSlots[xmm].inUse = 0;
		}
	}
	else
		x86LoadHome(slot, type, reg);
	return slot;
}

// Looks up an existing mapping and never creates one: the result is -1 when the register is in no
// slot. Asking for Read on a slot that was only reserved for writing loads it now.
int x86SlotFind(int type, int reg, int mode)
{
	for (int s = 0; s < 8; s++)
	{
		X86SlotRecord& record = x86Slots[s];
		if (!record.inUse || record.type != type || record.guestReg != reg)
			continue;
		if ((mode & SlotMode_Read) && !(record.mode & SlotMode_Read))
			x86LoadFound(s, type, reg);
		record.mode |= mode & ~0xC0;
		slotStamp(record, x86SlotClock);
		return s;
	}
	return -1;
}

void x86SlotMarkNeeded(int type, int reg)
{
	for (X86SlotRecord& record : x86Slots)
		if (record.inUse && record.type == type && record.guestReg == reg)
			slotStamp(record, x86SlotClock);
}

void x86SlotsClearNeeded()
{
	slotsClearNeeded(x86Slots);
}

// With how 0 the value is stored if dirty and the slot released; with 1 it is stored but stays
// mapped as a clean, readable copy; with 2 it is dropped without a store, so a dirty value is lost
// on purpose.
void x86SlotDelete(int type, int reg, int how)
{
	for (int s = 0; s < 8; s++)
	{
		X86SlotRecord& record = x86Slots[s];
		if (!record.inUse || record.type != type || record.guestReg != reg)
			continue;
		if (how == 0)
			x86SlotFree(s);
		else if (how == 1)
		{
			if (record.mode & SlotMode_Write)
			{
				x86StoreHome(s);
				record.mode = (record.mode & ~SlotMode_Write) | SlotMode_Read;
			}
			return;
		}
		else if (how == 2)
			record.inUse = 0;
	}
}

// ---------------------------------------------------------------------------------------
// MMX slots

static uptr mmxHome(int reg)
{
	// MMX slots use one number space for all their register kinds: GPRs with HI and LO first, then
	// the FPU and COP0 ranges, each rebased to its own array. A number outside them, such as a
	// temporary, gives 0 and is never stored.
	if (reg <= MmxReg_Lo)
		return eeGprHome(reg);
	if (reg == MmxReg_FpuAcc)
		return reinterpret_cast<uptr>(&eeFpuRegs.acc);
	if (reg >= MmxReg_Fpr && reg < MmxReg_Cop0)
		return reinterpret_cast<uptr>(&eeFpuRegs.fpr[reg - MmxReg_Fpr]);
	if (reg >= MmxReg_Cop0 && reg < MmxReg_Temp)
		return reinterpret_cast<uptr>(&eeRegs.cop0[reg - MmxReg_Cop0]);
	return 0;
}

// The FPU accumulator, FPU and COP0 registers are 32 bits wide.
static bool mmxIsNarrow(int reg)
{
	return reg == MmxReg_FpuAcc || reg >= MmxReg_Fpr;
}

// Loads by the rule of mmxSlotFind: GPR 0 is zeroed, a known constant is stored first.
static void mmxLoad(int slot, int reg, int mode)
{
	mmxStateDirty = 1;
	if (reg == 0)
	{
		xPXOR_mm_mm(slot, slot);
		return;
	}
	if (reg < 32)
		eeConstFlushOne(reg);
	// A 32-bit load clears the upper half of the MMX register, so nothing beyond a narrow home is
	// read.
	if (mmxIsNarrow(reg) || (mode & SlotMode_ReadHalf))
		xMOVD_mm_m32(slot, mmxHome(reg));
	else
		xMOVQ_mm_m64(slot, mmxHome(reg));
}

static void mmxStoreHome(int slot)
{
	const int reg = mmxSlots[slot].guestReg;
	const uptr home = mmxHome(reg);
	if (!home)
		return;
	mmxStateDirty = 1;
	if (mmxIsNarrow(reg))
		xMOVD_m32_mm(home, slot);
	else
		xMOVQ_m64_mm(home, slot);
}

void mmxSlotFree(int slot)
{
	MmxSlotRecord& record = mmxSlots[slot];
	if (record.inUse && (record.mode & SlotMode_Write))
		mmxStoreHome(slot);
	record.mode &= ~SlotMode_Write;
	record.inUse = 0;
}

int mmxSlotPickFree()
{
	const int free = slotsPickRoundRobin(mmxSlots, mmxSlotNextPick, [](int) { return false; });
	if (free >= 0)
		return free;

	// Every slot is in use here. GPR copies whose usage lacks bit 0x01 or 0x40 go first, then any
	// unneeded GPR copy in table order, and only then temporaries or the oldest stamp. Testing
	// guestReg first also keeps FPU and COP0 numbers from indexing the usage array.
	for (int s = 0; s < 8; s++)
	{
		const MmxSlotRecord& record = mmxSlots[s];
		if (record.needed || record.guestReg > MmxReg_Lo)
			continue;
		const u8 usage = eeCurInstInfo->usage[record.guestReg];
		if (!(usage & 0x01) || !(usage & 0x40))
		{
			mmxSlotFree(s);
			return s;
		}
	}
	for (int s = 0; s < 8; s++)
		if (!mmxSlots[s].needed && mmxSlots[s].guestReg <= MmxReg_Lo)
		{
			mmxSlotFree(s);
			return s;
		}

	return slotsEvictOldest(mmxSlots, 0x10000, [](const MmxSlotRecord& slot) { return slot.guestReg == MmxReg_Temp; },
		mmxSlotFree);
}

// Returns the slot that already holds the register, loading it if needed, or takes a new one; -1
// means all eight are needed. A temporary skips the search, so each request for one gets a slot of
// its own.
int mmxSlotAlloc(int reg, int mode)
{
	const int storedMode = mode & ~SlotMode_ReadHalf;
	if (reg != MmxReg_Temp)
	{
		const int found = mmxSlotOf(reg);
		if (found >= 0)
		{
			MmxSlotRecord& record = mmxSlots[found];
			if (!(record.mode & SlotMode_Read) && (mode & SlotMode_Read))
			{
				mmxLoad(found, reg, mode);
				record.mode |= SlotMode_Read;
			}
			slotStamp(record, mmxSlotClock);
			record.mode |= storedMode;
			return found;
		}
	}

	const int slot = mmxSlotPickFree();
	if (slot < 0)
		return -1;
	MmxSlotRecord& record = mmxSlots[slot];
	record.mode = static_cast<u8>(storedMode);
	slotStamp(record, mmxSlotClock);
	record.inUse = 1;
	record.guestReg = static_cast<u8>(reg);
	mmxStateDirty = 1;
	if (reg == 0)
	{
		xPXOR_mm_mm(slot, slot);
		return slot;
	}

	// An MMX register holds 64 of the 128 bits. When the GPR sits in XMM, its upper half is stored
	// and the lower half continues in MMX, where an inherited Write bit keeps the pending store of
	// that half alive.
	const int xmm = reg <= MmxReg_Lo ? xmmSlotOfGpr(reg) : -1;
	if (xmm >= 0)
	{
		// The upper half stays in memory, the lower half moves over.
		xMOVHPS_m64_xmm(eeGprHome(reg) + 8, xmm);
		if (mode & SlotMode_Read)
			xMOVDQ2Q_mm_xmm(slot, xmm);
		if (xmmSlots[xmm].mode & SlotMode_Write)
			record.mode |= SlotMode_Write;
		xmmSlots[xmm].inUse = 0;
		return slot;
	}
	if (mode & (SlotMode_Read | SlotMode_ReadHalf))
	{
		if (reg < 32)
			eeConstFlushOne(reg);
		if ((mode & SlotMode_ReadHalf) || mmxIsNarrow(reg))
			xMOVD_mm_m32(slot, mmxHome(reg));
		else
			xMOVQ_mm_m64(slot, mmxHome(reg));
	}
	return slot;
}

int mmxSlotFind(int reg, int mode)
{
	const int slot = mmxSlotOf(reg);
	if (slot < 0)
		return -1;
	MmxSlotRecord& record = mmxSlots[slot];
	if ((mode & SlotMode_Read) && !(record.mode & SlotMode_Read))
		mmxLoad(slot, reg, mode);
	record.mode |= mode & ~SlotMode_ReadHalf;
	slotStamp(record, mmxSlotClock);
	return slot;
}

void mmxSlotMarkNeeded(int reg)
{
	for (MmxSlotRecord& record : mmxSlots)
		if (record.inUse && record.guestReg == reg)
			slotStamp(record, mmxSlotClock);
}

void mmxSlotsClearNeeded()
{
	slotsClearNeeded(mmxSlots);
}

// Takes the same how values as x86SlotDelete. The result is 1 only when how 1 really emitted a
// store; a clean or unmapped register, and the other two ways, give 0.
int mmxSlotDelete(int reg, int how)
{
	const int slot = mmxSlotOf(reg);
	if (slot < 0)
		return 0;
	MmxSlotRecord& record = mmxSlots[slot];
	if (how == 0)
		mmxSlotFree(slot);
	else if (how == 1)
	{
		if (!(record.mode & SlotMode_Write))
			return 0;
		mmxStoreHome(slot);
		record.mode = (record.mode | SlotMode_Read) & ~SlotMode_Write;
		return 1;
	}
	else if (how == 2)
		record.inUse = 0;
	return 0;
}

void mmxSlotsFlushKeep()
{
	for (int s = 0; s < 8; s++)
		if (mmxSlots[s].inUse && (mmxSlots[s].mode & SlotMode_Write))
		{
			mmxStoreHome(s);
			mmxSlots[s].mode = (mmxSlots[s].mode | SlotMode_Read) & ~SlotMode_Write;
		}
}

int mmxSlotCountDirty()
{
	return slotsCountDirty(mmxSlots);
}

// Only asks and emits nothing. False does not mean that an allocation would fail: mmxSlotPickFree
// can still evict other slots that are not needed.
bool mmxSlotHasFree()
{
	for (const MmxSlotRecord& record : mmxSlots)
	{
		if (!record.inUse)
			return true;
		if (record.needed || record.guestReg > MmxReg_Lo)
			continue;
		const u8 usage = eeCurInstInfo->usage[record.guestReg];
		if (!(usage & 0x01) || !(usage & 0x40))
			return true;
	}
	return false;
}

int mmxSlotStoreSignExtended(int gpr, int slot)
{
	mmxStateDirty = 1;
	xMOVD_m32_mm(reinterpret_cast<uptr>(&eeRegs.gpr[gpr].UL[0]), slot);
	// The arithmetic shift by 31 fills each 32-bit lane with its sign: 0x80000000 becomes
	// 0xFFFFFFFF and 5 becomes 0. The register then no longer holds the guest value, so its
	// mapping is dropped without a write-back.
	xPSRAD_mm_imm8(slot, 31);
	xMOVD_m32_mm(reinterpret_cast<uptr>(&eeRegs.gpr[gpr].UL[1]), slot);
	mmxSlots[slot].inUse = 0;
	return -1;
}

// ---------------------------------------------------------------------------------------
// XMM slots

static bool xmmIsVuType(int type)
{
	return type == XmmType_Vf || type == XmmType_Acc;
}

static bool xmmIsFpuType(int type)
{
	return type == XmmType_Fpr || type == XmmType_FpuAcc;
}

// The unit comes from the slot's own vu1 flag when a slot is stored, so a VU value still reaches
// the right register file after superVuCurrentRegs has moved to the other unit.
static uptr xmmHome(int type, int reg, bool vu1)
{
	VuRegisters& vu = vu1 ? vu1Regs : vu0Regs;
	switch (type)
	{
		case XmmType_Vf: return reinterpret_cast<uptr>(&vu.VF[reg]);
		case XmmType_Acc: return reinterpret_cast<uptr>(&vu.ACC);
		case XmmType_Fpr: return reinterpret_cast<uptr>(&eeFpuRegs.fpr[reg]);
		case XmmType_FpuAcc: return reinterpret_cast<uptr>(&eeFpuRegs.acc);
		case XmmType_Gpr: return eeGprHome(reg);
		default: return 0;
	}
}

static bool xmmCurrentVuIs1()
{
	return superVuCurrentRegs == &vu1Regs;
}

// The full value from its home: 128 bits, or 32 for the FPU types.
static void xmmLoadHome(int slot, int type, int reg, bool vu1)
{
	const uptr home = xmmHome(type, reg, vu1);
	// The 32-bit load clears the upper three lanes. The 128-bit move needs a home aligned to 16
	// bytes and faults otherwise.
	if (xmmIsFpuType(type))
		xMOVSS_xmm_m32(slot, home);
	else
		xMOVAPS_xmm_m128(slot, home);
}

// Stores a dirty slot by the rules of its type; a VF or ACC value written only in some
// lanes stores only those, so memory w (and for xy also z) is never touched.
static void xmmStoreHome(int slot)
{
	const XmmSlotRecord& record = xmmSlots[slot];
	const uptr home = xmmHome(record.type, record.guestReg, record.vu1);
	// The pair's upper op already wrote the newer value home.
	if (!home || (record.mode & SlotMode_VuOld))
		return;
	if (xmmIsFpuType(record.type))
	{
		xMOVSS_m32_xmm(home, slot);
		return;
	}
	if (!xmmIsVuType(record.type) || !(record.mode & (SlotMode_VuXY | SlotMode_VuZ)))
	{
		xMOVAPS_m128_xmm(home, slot);
		return;
	}
	if (!(record.mode & SlotMode_VuZ))
	{
		xMOVLPS_m64_xmm(home, slot);
		return;
	}
	// With z written, 12 bytes must be stored. MOVHLPS puts z into lane 0 of a spare register, x
	// and y go out as 8 bytes, and z follows at offset 8, leaving w at offset 12 alone.
	int spare = -1;
	for (int t = 0; t < 8 && spare < 0; t++)
		if (!xmmSlots[t].inUse)
			spare = t;
	if (spare >= 0)
	{
		xMOVHLPS_xmm_xmm(spare, slot);
		xMOVLPS_m64_xmm(home, slot);
		xMOVSS_m32_xmm(home + 8, spare);
	}
	else
	{
		// Swaps x and z, stores z, swaps back: the register keeps its lanes.
		xMOVLPS_m64_xmm(home, slot);
		// 0xC6 selects lanes 2, 1, 0, 3, so (x, y, z, w) becomes (z, y, x, w); applying it again
		// restores the order.
		xSHUFPS_xmm_xmm_imm8(slot, slot, 0xC6);
		xMOVSS_m32_xmm(home + 8, slot);
		xSHUFPS_xmm_xmm_imm8(slot, slot, 0xC6);
	}
}

static void xmmWriteBackClean(int slot)
{
	XmmSlotRecord& record = xmmSlots[slot];
	if (record.inUse && (record.mode & SlotMode_Write))
		xmmStoreHome(slot);
	record.mode = (record.mode | SlotMode_Read) & ~(SlotMode_Write | SlotMode_VuXY | SlotMode_VuZ);
}

void xmmSlotFree(int slot)
{
	XmmSlotRecord& record = xmmSlots[slot];
	if (record.inUse && (record.mode & SlotMode_Write))
		xmmStoreHome(slot);
	record.mode &= ~(SlotMode_Write | SlotMode_VuXY | SlotMode_VuZ | SlotMode_VuOld);
	record.inUse = 0;
}

int _getFreeXMMreg()
{
	const int free = slotsPickRoundRobin(xmmSlots, xmmSlotNextPick, [](int) { return false; });
	if (free >= 0)
		return free;

	// Gives -1 for slots that are needed or hold no GPR, so they drop out before any usage bit is
	// tested. The first pass takes a GPR with neither bit 0x01 nor 0x04, the second one without
	// bit 0x20; temporaries and the oldest stamp come last.
	auto gprUsage = [](const XmmSlotRecord& record) -> int {
		if (record.needed || record.type != XmmType_Gpr)
			return -1;
		return eeCurInstInfo->usage[record.guestReg];
	};
	for (int s = 0; s < 8; s++)
	{
		const int usage = gprUsage(xmmSlots[s]);
		if (usage >= 0 && !(usage & (0x01 | 0x04)))
		{
			xmmSlotFree(s);
			return s;
		}
	}
	for (int s = 0; s < 8; s++)
	{
		const int usage = gprUsage(xmmSlots[s]);
		if (usage >= 0 && !(usage & 0x20))
		{
			xmmSlotFree(s);
			return s;
		}
	}

	const int evicted = slotsEvictOldest(xmmSlots, 0xFFFF,
		[](const XmmSlotRecord& slot) { return slot.type == XmmType_Temp; }, xmmSlotFree);
	if (evicted >= 0)
		return evicted;
	ConsoleError(MainConsole, "*ORVEX*: XMM Reg Allocation Error in _getFreeXMMreg()!");
	return -1;
}

int xmmSlotAllocTemp(int slot, int kind)
{
	if (slot >= 0)
		xmmSlotFree(slot);
	else
		slot = _getFreeXMMreg();
	if (slot < 0)
		return -1;
	XmmSlotRecord& record = xmmSlots[slot];
	// The kind is 0 for integer and 1 for float data. xmmSlotFind later reads it to choose between
	// the integer and the float form of a half load.
	xXmmTypes[slot] = kind;
	record.inUse = 1;
	record.type = XmmType_Temp;
	slotStamp(record, xmmSlotClock);
	return slot;
}

// VF, ACC, FPU register and FPU accumulator slots: float data, loaded whole (VF/ACC) or
// as 32 bits (FPU).
static int xmmAllocFloat(int slot, int type, int reg, int mode)
{
	const bool vuType = xmmIsVuType(type);
	// The same VF number can be mapped once for each VU, so the current unit is part of the match.
	// FPU registers have no unit and use false.
	const bool vu1 = vuType && xmmCurrentVuIs1();
	int storedMode = mode & ~SlotMode_ReadHalf;
	int source = -1;

	for (int s = 0; s < 8; s++)
	{
		XmmSlotRecord& found = xmmSlots[s];
		if (!found.inUse || found.type != type || found.guestReg != reg || (vuType && found.vu1 != vu1))
			continue;
		// An existing slot is reused if no particular register was asked, if it is the one asked,
		// or if the value belongs to the FPU, where a mapping wins over the asked slot. Only VF
		// and ACC values move to another register.
		if (slot < 0 || slot == s || !vuType)
		{
			xXmmTypes[s] = 1;
			if (!(found.mode & SlotMode_Read) && (mode & SlotMode_Read))
			{
				xmmLoadHome(s, type, reg, vu1);
				found.mode |= SlotMode_Read;
			}
			slotStamp(found, xmmSlotClock);
			found.mode |= storedMode;
			return s;
		}
		if (found.mode & SlotMode_Read)
			source = s;
		storedMode |= found.mode & SlotMode_Write;
		found.inUse = 0;
		break;
	}

	if (slot >= 0)
	{
		// An asked FPU slot is free already (the caller's promise).
		if (type != XmmType_Fpr)
			xmmSlotFree(slot);
	}
	else
		slot = _getFreeXMMreg();
	if (slot < 0)
		return -1;
	XmmSlotRecord& record = xmmSlots[slot];
	record.inUse = 1;
	record.type = static_cast<u8>(type);
	record.guestReg = static_cast<u8>(reg);
	record.mode = static_cast<u8>(storedMode);
	record.vu1 = vu1;
	slotStamp(record, xmmSlotClock);
	xXmmTypes[slot] = 1;
	if (mode & SlotMode_Read)
	{
		if (source >= 0)
			xMOVAPS_xmm_xmm(slot, source);
		else
			xmmLoadHome(slot, type, reg, vu1);
	}
	return slot;
}

int xmmSlotAllocVF(int slot, int n, int mode)
{
	return xmmAllocFloat(slot, XmmType_Vf, n, mode);
}

int xmmSlotAllocACC(int slot, int mode)
{
	return xmmAllocFloat(slot, XmmType_Acc, 0, mode);
}

int xmmSlotAllocFpr(int slot, int n, int mode)
{
	return xmmAllocFloat(slot, XmmType_Fpr, n, mode);
}

int xmmSlotAllocFpuAcc(int mode)
{
	return xmmAllocFloat(-1, XmmType_FpuAcc, 0, mode);
}

// Zeroes GPR 0 or loads a GPR whole, its known constant stored first.
static void xmmLoadGpr(int slot, int gpr)
{
	if (gpr == 0)
	{
		xPXOR_xmm_xmm(slot, slot);
		return;
	}
	eeConstFlushOne(gpr);
	xMOVAPS_xmm_m128(slot, eeGprHome(gpr));
}

// Maps a whole 128-bit GPR, HI or LO. An XMM slot and an MMX slot must not both own the register
// afterwards, so an MMX copy is either written back and freed or merged into the new slot.
int xmmSlotAllocGpr(int gpr, int mode)
{
	const int storedMode = mode & ~SlotMode_ReadHalf;
	const int found = xmmSlotOfGpr(gpr);
	if (found >= 0)
	{
		XmmSlotRecord& record = xmmSlots[found];
		xXmmTypes[found] = 0;
		if (!(record.mode & SlotMode_Read) && (mode & SlotMode_Read))
		{
			xmmLoadGpr(found, gpr);
			record.mode |= SlotMode_Read;
		}
		// The instruction is about to replace the value, so the constant stops being valid;
		// leaving the bit set would let eeGprHasConst report the old one. HI and LO have no bit.
		if ((mode & SlotMode_Write) && gpr < 32)
			eeConstKnown &= ~(1u << gpr);
		slotStamp(record, xmmSlotClock);
		record.mode |= storedMode;
		return found;
	}

	if ((mode & SlotMode_Write) && gpr < 32)
		eeConstKnown &= ~(1u << gpr);
	const int slot = _getFreeXMMreg();
	if (slot < 0)
		return -1;
	XmmSlotRecord& record = xmmSlots[slot];
	record.inUse = 1;
	record.type = XmmType_Gpr;
	record.guestReg = static_cast<u8>(gpr);
	record.mode = static_cast<u8>(storedMode);
	record.vu1 = 0;
	xXmmTypes[slot] = 0;
	slotStamp(record, xmmSlotClock);

	const int mmx = mmxSlotOf(gpr);
	if (!(mode & SlotMode_Read))
	{
		if (mmx >= 0)
			mmxSlotFree(mmx);
		return slot;
	}
	if (gpr == 0)
	{
		xPXOR_xmm_xmm(slot, slot);
		return slot;
	}
	eeConstFlushOne(gpr);
	if (mmx >= 0)
	{
		// Low 64 bits from the MMX register, high 64 bits from memory.
		const uptr home = eeGprHome(gpr);
		// If the new slot is going to be written, its own later store covers all 128 bits; a slot
		// that is only read stays clean, so the dirty MMX half must reach memory now.
		if ((mmxSlots[mmx].mode & SlotMode_Write) && !(mode & SlotMode_Write))
			xMOVQ_m64_mm(home, mmx);
		// With L in MMX and H in the upper half of memory, the register goes from (L, 0) to (L, L)
		// and then to (L, H), low half first. Loading all of memory instead could pick up an
		// outdated L.
		xMOVQ2DQ_xmm_mm(slot, mmx);
		xPUNPCKLQDQ_xmm_xmm(slot, slot);
		xPUNPCKHQDQ_xmm_m128(slot, home);
		mmxStateDirty = 1;
		mmxSlots[mmx].inUse = 0;
	}
	else
		xMOVAPS_xmm_m128(slot, eeGprHome(gpr));
	return slot;
}

int xmmSlotFind(int reg, int type, int mode)
{
	const bool vu1 = xmmIsVuType(type) && xmmCurrentVuIs1();
	for (int s = 0; s < 8; s++)
	{
		XmmSlotRecord& record = xmmSlots[s];
		if (!record.inUse || record.type != type || record.guestReg != reg || (xmmIsVuType(type) && record.vu1 != vu1))
			continue;
		if (!(record.mode & SlotMode_Read))
		{
			const uptr home = xmmHome(type, reg, record.vu1);
			if (mode & SlotMode_Read)
			{
				if (type == XmmType_Gpr)
					xmmLoadGpr(s, reg);
				else
					xmmLoadHome(s, type, reg, record.vu1);
			}
			else if (mode & SlotMode_ReadHalf)
			{
				if (type == XmmType_Gpr)
					eeConstFlushOne(reg);
				// The integer form clears the upper 64 bits, while MOVLPS leaves them unchanged.
				if (xXmmTypes[s] == 0)
					xMOVQ_xmm_m64(s, home);
				else
					xMOVLPS_xmm_m64(s, home);
			}
		}
		// ReadHalf is not recorded, so the slot still counts as unloaded and a later request for
		// Read fetches the full value.
		record.mode |= mode & ~SlotMode_ReadHalf;
		slotStamp(record, xmmSlotClock);
		return s;
	}
	return -1;
}

// Matches by number alone, so copies of VF n from both units are stamped.
void xmmSlotMarkNeededVF(int n)
{
	for (XmmSlotRecord& record : xmmSlots)
		if (record.inUse && record.type == XmmType_Vf && record.guestReg == n)
			slotStamp(record, xmmSlotClock);
}

static void xmmMarkFirstNeeded(int type, int reg)
{
	for (XmmSlotRecord& record : xmmSlots)
		if (record.inUse && record.type == type && record.guestReg == reg)
		{
			slotStamp(record, xmmSlotClock);
			return;
		}
}

void xmmSlotMarkNeededGpr(int gpr)
{
	xmmMarkFirstNeeded(XmmType_Gpr, gpr);
}

void xmmSlotMarkNeededFpr(int n)
{
	xmmMarkFirstNeeded(XmmType_Fpr, n);
}

void xmmSlotMarkNeededFpuAcc()
{
	xmmMarkFirstNeeded(XmmType_FpuAcc, 0);
}

void xmmSlotsClearNeeded()
{
	slotsClearNeeded(xmmSlots);
}

// Unlike in the x86 and MMX tables, how 2 also stores a dirty value before it drops the mapping;
// no way of deleting an XMM slot here discards a pending write.
static void xmmDelete(int slot, int how)
{
	if (slot < 0)
		return;
	if (how == 0)
		xmmSlotFree(slot);
	else if (how == 1)
		xmmWriteBackClean(slot);
	else if (how == 2)
	{
		xmmWriteBackClean(slot);
		xmmSlots[slot].inUse = 0;
	}
}

void xmmSlotDeleteVF(int n, int how)
{
	// Only VU0 copies are considered; a VU1 slot with the same number stays mapped.
	for (int s = 0; s < 8; s++)
		if (xmmSlots[s].inUse && xmmSlots[s].type == XmmType_Vf && xmmSlots[s].guestReg == n && !xmmSlots[s].vu1)
		{
			xmmDelete(s, how);
			return;
		}
}

void xmmSlotDeleteGpr(int gpr, int how)
{
	xmmDelete(xmmSlotOfGpr(gpr), how);
}

void xmmSlotsFlushKeep()
{
	for (int s = 0; s < 8; s++)
	{
		if (!xmmSlots[s].inUse)
			continue;
		// Freeing does the store and clears the lane flags but leaves type, guestReg and unit in
		// place, so setting inUse again restores the mapping as a clean copy.
		xmmSlotFree(s);
		xmmSlots[s].inUse = 1;
		xmmSlots[s].mode |= SlotMode_Read;
	}
}

int xmmSlotCountDirty()
{
	return slotsCountDirty(xmmSlots);
}

bool xmmSlotHasFree()
{
	for (const XmmSlotRecord& record : xmmSlots)
	{
		if (!record.inUse)
			return true;
		if (record.needed || record.type != XmmType_Gpr)
			continue;
		const u8 usage = eeCurInstInfo->usage[record.guestReg];
		if (!(usage & (0x01 | 0x04)) || !(usage & 0x40))
			return true;
	}
	return false;
}

int xmmSlotStoreSignExtended(int slot, uptr address)
{
	xXmmTypes[slot] = 0;
	if (!xmmSlotHasFree())
	{
		// With no register to spare the sign is made in memory: the low word is written to both
		// halves and the upper one shifted right by 31. For 0x80000001 that leaves 0xFFFFFFFF
		// above it, and the XMM register keeps its value.
		xMOVD_m32_xmm(address + 4, slot);
		xMOVD_m32_xmm(address, slot);
		xSAR_m32_imm8(address + 4, 31);
		return 0;
	}
	// Keeps the allocation on the next line from evicting the very register that is being stored.
	xmmSlots[slot].needed = 1;
	const int copy = xmmSlotAllocTemp(-1, 0);
	xMOVAPS_xmm_xmm(copy, slot);
	xPSRAD_xmm_imm8(slot, 31);
	xMOVD_m32_xmm(address, copy);
	xMOVD_m32_xmm(address + 4, slot);
	// The register holding the unchanged value keeps the mapping.
	xmmSlots[copy] = xmmSlots[slot];
	xmmSlots[slot].inUse = 0;
	return 0;
}

// Allocates only if the current instruction's usage has bit 0x20. Otherwise it returns a slot that
// already exists or -1, and the caller must then work from memory.
int xmmSlotGprForUse(int gpr, int mode)
{
	if (eeCurInstInfo->usage[gpr] & 0x20)
		return xmmSlotAllocGpr(gpr, mode);
	return xmmSlotFind(gpr, XmmType_Gpr, mode);
}

// Forgets all mappings without emitting a store. Dirty values must be flushed beforehand, or their
// guest registers keep old contents.
void recSlotsResetAll()
{
	std::memset(x86Slots, 0, sizeof(x86Slots));
	std::memset(mmxSlots, 0, sizeof(mmxSlots));
	std::memset(xmmSlots, 0, sizeof(xmmSlots));
	x86SlotClock = mmxSlotClock = xmmSlotClock = 0;
	x86SlotNextPick = mmxSlotNextPick = xmmSlotNextPick = 0;
	mmxStateDirty = 0;
}

// ---------------------------------------------------------------------------------------
// Analysis records

void eeInstInfoInit(EeInstInfo* record)
{
	std::memset(record, 0, sizeof(*record));
	// The default 0x05 sets bits 0x01 and 0x04 and leaves 0x20 and 0x40 clear. With it the first
	// GPR pass of _getFreeXMMreg finds nothing and the second takes the first unneeded GPR. The
	// full clear must come first, since it would wipe these defaults.
	std::memset(record->usage, 0x05, sizeof(record->usage));
	std::memset(record->fpuUsage, 0x01, sizeof(record->fpuUsage));
}

// Returns the distance to the next write, counted from 1: a match in record[2] gives 3, and 0
// means no write among the count records. A type of 0 ends a record's list of up to three writes.
int eeInstInfoNextWrite(int reg, const EeInstInfo* record, int count, int type)
{
	for (int i = 0; i < count; i++)
		for (int j = 0; j < 3 && record[i].writeType[j]; j++)
			if (record[i].writeType[j] == type && record[i].writeReg[j] == reg)
				return i + 1;
	return 0;
}

void recSlotsStampFromInfo(const EeInstInfo* record, int count)
{
	// Turns distance into age: a write 3 instructions ahead gives 997, one 10 ahead gives 990, and
	// none gives 0. Since eviction takes the lowest stamp, registers written soonest stay longest.
	// The x86 slots keep their stamps.
	auto stampOf = [&](int reg, int type) -> u16 {
		const int d = eeInstInfoNextWrite(reg, record, count, type);
		return d >= 1 ? static_cast<u16>(1000 - d) : 0;
	};
	for (MmxSlotRecord& slot : mmxSlots)
		if (slot.inUse)
			slot.lruStamp = stampOf(slot.guestReg, XmmType_Gpr);
	for (XmmSlotRecord& slot : xmmSlots)
		if (slot.inUse)
			slot.lruStamp = stampOf(slot.guestReg, slot.type);
}

// ---------------------------------------------------------------------------------------
// Logic operations

void recLogicOpRegMem(int kind, uptr address)
{
	// Kinds 0, 1 and 2 are AND, OR and XOR. Kind 3 emits the same OR as kind 1, so an inversion of
	// the result is left to the caller. The operand is always ECX here, but EAX in the immediate
	// form below.
	switch (kind)
	{
		case 0: xAND_r32_m32(ecx.Id, address); break;
		case 1:
		case 3: xOR_r32_m32(ecx.Id, address); break;
		case 2: xXOR_r32_m32(ecx.Id, address); break;
		default: break;
	}
}

void recLogicOpRegImm(int kind, u32 imm)
{
	switch (kind)
	{
		case 0: xAND_r32_imm32(eax.Id, imm); break;
		case 1:
		case 3: xOR_r32_imm32(eax.Id, imm); break;
		case 2: xXOR_r32_imm32(eax.Id, imm); break;
		default: break;
	}
}

void recLogicOpMemImm(int kind, uptr address, u32 imm)
{
	switch (kind)
	{
		case 0: xAND_m32_imm32(address, imm); break;
		case 1:
		case 3: xOR_m32_imm32(address, imm); break;
		case 2: xXOR_m32_imm32(address, imm); break;
		default: break;
	}
}
