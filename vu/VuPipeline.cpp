// The VU pipeline model (see VuPipeline.h). The pair steps call these around each pair; XGKICK
// and the end of a program drain the pipelines through vuFlushAll.
#include "VuPipeline.h"

#include "Utilities/Assertions.h"

using namespace VuPipelineDetail;

void vuFlushAll(VuRegisters& unit)
{
	bool busy;
	do
	{
		busy = retireDue(unit);
		unit.cycle += 1;
	} while (busy);
}

void vuFmacPipelineFull()
{
	// The pair step retires every entry within three pairs and adds at most two per pair.
	OrvexAssertMsg(false, "VU FMAC pipeline full: entry dropped");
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
