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

// Read-after-write stall of an FMAC-kind read of one non-zero VF register: the lowest busy entry
// writing one of the lanes retires at once, cycle moves past it and the due entries retire.
inline void vuTestFmacStall(VuRegisters& unit, int reg, u32 lanes)
{
	using namespace VuPipelineDetail;
	for (VuFmacSlot& slot : unit.fmacSlots)
	{
		if (isBusy(slot) && slot.reg == reg && (slot.xyzw & lanes) != 0)
		{
			retireFmac(unit, slot);
			unit.cycle = slot.startCycle + slot.latency + 1;
			vuTestPipes(unit);
			return;
		}
	}
}

// Before a lower instruction of the FDIV or EFU kind: waits for that pipeline's result only.
void vuTestFdivStall(VuRegisters& unit);
void vuTestEfuStall(VuRegisters& unit);

// Reports an FMAC entry that found no free slot; out of line, so that the pair step does not build
// the report on every pair.
void vuFmacPipelineFull();

// After both words of a pair executed: the entry of an FMAC-kind word, with the flags as they
// stand after the whole pair.
inline void vuAddFmacEntry(VuRegisters& unit, const VuRegUsage& usage)
{
	using namespace VuPipelineDetail;
	for (VuFmacSlot& slot : unit.fmacSlots)
	{
		if (isBusy(slot))
			continue;
		slot.enabled = 1;
		if (usage.vfWrite != 0)
		{
			slot.reg = usage.vfWrite;
			slot.xyzw = usage.vfWriteLanes;
		}
		else
		{
			// An instruction that writes only the clip flag still has to be waited for.
			slot.reg = (usage.viWrite & VU_USE_CLIP) ? -VU_REG_CLIP : 0;
			slot.xyzw = 0;
		}
		slot.startCycle = unit.cycle;
		slot.latency = FMAC_LATENCY;
		slot.mac = unit.pendingMac;
		slot.status = unit.pendingStatus;
		slot.clip = unit.pendingClip;
		return;
	}
	vuFmacPipelineFull();
}

// After a lower FDIV or EFU instruction that writes Q or P; WAITQ and WAITP arm nothing.
void vuArmFdiv(VuRegisters& unit, const VuRegUsage& usage);
void vuArmEfu(VuRegisters& unit, const VuRegUsage& usage);
