// The VU pipeline model (see VuPipeline.h). The pair steps call these around each pair; XGKICK
// and the end of a program drain the pipelines through vuFlushAll.
#include "VuPipeline.h"

#include "VuRegisters.h"
#include "VuUsage.h"

#include "Utilities/Assertions.h"

namespace
{
	const u32 FMAC_LATENCY = 3;
	const int VI_SLOT_Q = 22;
	const int VI_SLOT_P = 23;

	// Only 1 marks a busy entry; any other value counts as free.
	template <typename Entry>
	bool isBusy(const Entry& entry)
	{
		return entry.enabled == 1;
	}

	template <typename Entry>
	bool isDue(const VuRegisters& unit, const Entry& entry)
	{
		return unit.cycle - entry.startCycle >= entry.latency;
	}

	void retireFmac(VuRegisters& unit, VuFmacSlot& slot)
	{
		slot.enabled = 0;
		unit.VI[VU_REG_MAC].UL[0] = slot.mac;
		unit.VI[VU_REG_STATUS].UL[0] = slot.status;
		unit.VI[VU_REG_CLIP].UL[0] = slot.clip;
	}

	void retireFdiv(VuRegisters& unit)
	{
		unit.fdivSlot.enabled = 0;
		unit.VI[VI_SLOT_Q].UL[0] = unit.fdivSlot.value;
		unit.VI[VU_REG_STATUS].UL[0] = unit.fdivSlot.status;
	}

	void retireEfu(VuRegisters& unit)
	{
		unit.efuSlot.enabled = 0;
		unit.VI[VI_SLOT_P].UL[0] = unit.efuSlot.value;
	}

	// One retirement pass in the fixed order; answers whether any entry was busy.
	bool retireDue(VuRegisters& unit)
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

void vuTestPipes(VuRegisters& unit)
{
	retireDue(unit);
}

void vuFlushAll(VuRegisters& unit)
{
	bool busy;
	do
	{
		busy = retireDue(unit);
		unit.cycle += 1;
	} while (busy);
}

void vuTestFmacStall(VuRegisters& unit, int reg, u32 lanes)
{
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

void vuTestFdivStall(VuRegisters& unit)
{
	if (!isBusy(unit.fdivSlot))
		return;
	unit.cycle = unit.fdivSlot.startCycle + unit.fdivSlot.latency;
	retireFdiv(unit);
}

void vuTestEfuStall(VuRegisters& unit)
{
	if (!isBusy(unit.efuSlot))
		return;
	unit.cycle = unit.efuSlot.startCycle + unit.efuSlot.latency;
	retireEfu(unit);
}

void vuAddFmacEntry(VuRegisters& unit, const VuRegUsage& usage)
{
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
	// The pair step retires every entry within three pairs and adds at most two per pair.
	OrvexAssertMsg(false, "VU FMAC pipeline full: entry dropped");
}

void vuArmFdiv(VuRegisters& unit, const VuRegUsage& usage)
{
	if (!(usage.viWrite & VU_USE_Q))
		return;
	VuFdivSlot& fdiv = unit.fdivSlot;
	fdiv.enabled = 1;
	fdiv.value = unit.pendingQ.UL[0];
	fdiv.startCycle = unit.cycle;
	fdiv.latency = static_cast<u32>(usage.cycles);
	fdiv.status = unit.pendingStatus;
}

void vuArmEfu(VuRegisters& unit, const VuRegUsage& usage)
{
	if (!(usage.viWrite & VU_USE_P))
		return;
	VuEfuSlot& efu = unit.efuSlot;
	efu.enabled = 1;
	efu.value = unit.pendingP.UL[0];
	efu.startCycle = unit.cycle;
	efu.latency = static_cast<u32>(usage.cycles);
}
