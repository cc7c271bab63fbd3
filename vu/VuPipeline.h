// The FMAC, FDIV and EFU pipelines of a vector unit, shared by both units' micro-mode pair steps.
// VF results are written at once by the instructions; the flags, Q and P become visible only when
// their entry retires, and a read of a result still in flight moves the unit's cycle forward.
// An entry is due once (cycle - startCycle) >= latency in unsigned arithmetic, so the counter may
// wrap. The routines every pair runs are inline: out of line their calls cost a sixth of a pair.
#pragma once

#include "VuRegisters.h"
#include "VuUsage.h"

#include "Utilities/Types.h"

namespace VuPipelineDetail
{
	const u32 FMAC_LATENCY = 3;
	const int VI_SLOT_Q = 22;
	const int VI_SLOT_P = 23;

	// Only 1 marks a busy entry; any other value counts as free.
	template <typename Entry>
	inline bool isBusy(const Entry& entry)
	{
		return entry.enabled == 1;
	}

	template <typename Entry>
	inline bool isDue(const VuRegisters& unit, const Entry& entry)
	{
		return unit.cycle - entry.startCycle >= entry.latency;
	}

	inline void retireFmac(VuRegisters& unit, VuFmacSlot& slot)
	{
		slot.enabled = 0;
		unit.VI[VU_REG_MAC].UL[0] = slot.mac;
		unit.VI[VU_REG_STATUS].UL[0] = slot.status;
		unit.VI[VU_REG_CLIP].UL[0] = slot.clip;
	}

	inline void retireFdiv(VuRegisters& unit)
	{
		unit.fdivSlot.enabled = 0;
		unit.VI[VI_SLOT_Q].UL[0] = unit.fdivSlot.value;
		unit.VI[VU_REG_STATUS].UL[0] = unit.fdivSlot.status;
	}

	inline void retireEfu(VuRegisters& unit)
	{
		unit.efuSlot.enabled = 0;
		unit.VI[VI_SLOT_P].UL[0] = unit.efuSlot.value;
	}

	// One retirement pass in the fixed order; answers whether any entry was busy.
	inline bool retireDue(VuRegisters& unit)
	{
		bool busy = false;
		for (VuFmacSlot& slot : unit.fmacSlots)
		{
			if (!isBusy(slot))
				continue;
			busy = true;
			if (isDue(unit, slot))
				retireFmac(unit, slot);
		}
		if (isBusy(unit.fdivSlot))
		{
			busy = true;
			if (isDue(unit, unit.fdivSlot))
				retireFdiv(unit);
		}
		if (isBusy(unit.efuSlot))
		{
			busy = true;
			if (isDue(unit, unit.efuSlot))
				retireEfu(unit);
		}
		return busy;
	}
}

// Retires every due entry: FMAC slots 0-7 (MAC, status, clip), then FDIV (Q, status), then EFU
// (P). Later writes win, so a higher slot beats a lower one and FDIV's status beats FMAC's.
inline void vuTestPipes(VuRegisters& unit)
{
	VuPipelineDetail::retireDue(unit);
}

// Drains all three pipelines, one cycle per pass including the final pass that finds them idle.
void vuFlushAll(VuRegisters& unit);

// The VF registers 1-31 that busy FMAC entries may write, as bits: a superset, since a retired
// entry's register stays until a stall test finds no entry for it. The pair step keeps one through
// a run, so that a read of a register nothing writes scans no slot; retiring anywhere keeps it a
// superset, and a new entry adds its register.
struct VuFmacWrites
{
	u32 vfRegs = 0;

	explicit VuFmacWrites(const VuRegisters& unit) { rebuild(unit); }

	void rebuild(const VuRegisters& unit)
	{
		vfRegs = 0;
		for (const VuFmacSlot& slot : unit.fmacSlots)
			if (VuPipelineDetail::isBusy(slot))
				add(slot.reg);
	}

	void add(s32 reg)
	{
		if (reg > 0 && reg < 32)
			vfRegs |= 1u << reg;
	}

	bool mayWrite(int reg) const { return (vfRegs >> reg) & 1; }
};

// Read-after-write stall of an FMAC-kind read of one non-zero VF register: the lowest busy entry
// writing one of the lanes retires at once, cycle moves past it and the due entries retire.
inline bool vuTestFmacStall(VuRegisters& unit, int reg, u32 lanes)
{
	using namespace VuPipelineDetail;
	for (VuFmacSlot& slot : unit.fmacSlots)
	{
		if (isBusy(slot) && slot.reg == reg && (slot.xyzw & lanes) != 0)
		{
			retireFmac(unit, slot);
			unit.cycle = slot.startCycle + slot.latency + 1;
			vuTestPipes(unit);
			return true;
		}
	}
	return false;
}

// The same for a register (1-31) the set may hold; a read that finds no entry makes it exact.
inline void vuTestFmacStall(VuRegisters& unit, VuFmacWrites& writes, int reg, u32 lanes)
{
	if (writes.mayWrite(reg) && !vuTestFmacStall(unit, reg, lanes))
		writes.rebuild(unit);
}

// Before a lower instruction of the FDIV or EFU kind: waits for that pipeline's result only.
void vuTestFdivStall(VuRegisters& unit);
void vuTestEfuStall(VuRegisters& unit);

// Reports an FMAC entry that found no free slot; out of line, so that the pair step does not build
// the report on every pair.
void vuFmacPipelineFull();

// The register an FMAC-kind word's entry is waited on by, and its lanes.
inline s32 vuFmacEntryReg(const VuRegUsage& usage)
{
	// An instruction that writes only the clip flag still has to be waited for.
	if (usage.vfWrite == 0)
		return (usage.viWrite & VU_USE_CLIP) ? -VU_REG_CLIP : 0;
	return usage.vfWrite;
}

inline u32 vuFmacEntryLanes(const VuRegUsage& usage)
{
	return usage.vfWrite != 0 ? usage.vfWriteLanes : 0;
}

// After both words of a pair executed: the entry of an FMAC-kind word, with the flags as they
// stand after the whole pair, in the lowest free slot.
inline void vuAddFmacEntry(VuRegisters& unit, s32 reg, u32 lanes)
{
	using namespace VuPipelineDetail;
	for (VuFmacSlot& slot : unit.fmacSlots)
	{
		if (isBusy(slot))
			continue;
		slot.enabled = 1;
		slot.reg = reg;
		slot.xyzw = lanes;
		slot.startCycle = unit.cycle;
		slot.latency = FMAC_LATENCY;
		slot.mac = unit.pendingMac;
		slot.status = unit.pendingStatus;
		slot.clip = unit.pendingClip;
		return;
	}
	vuFmacPipelineFull();
}

inline void vuAddFmacEntry(VuRegisters& unit, const VuRegUsage& usage)
{
	vuAddFmacEntry(unit, vuFmacEntryReg(usage), vuFmacEntryLanes(usage));
}

// After a lower FDIV or EFU instruction that writes Q or P; WAITQ and WAITP arm nothing.
void vuArmFdiv(VuRegisters& unit, const VuRegUsage& usage);
void vuArmEfu(VuRegisters& unit, const VuRegUsage& usage);
