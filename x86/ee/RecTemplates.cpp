// The three integer templates: constant folding when every source is known, otherwise the
// register file brought up to date (dirty host copies written back, the destination's
// copies given up) so that the generator can work on eeRegs directly.
#include "x86/ee/RecTemplates.h"

#include "x86/RecAllocator.h"

namespace
{
	// XMM deletion: 1 writes back and keeps the slot clean, 2 writes back and drops it.
	// MMX deletion: 1 writes back and keeps it, 0 writes back and frees it, 2 drops it.
	constexpr int XmmKeep = 1, XmmDrop = 2;
	constexpr int MmxKeep = 1, MmxFree = 0, MmxDiscard = 2;

}

void eeGprBecomeConstant(int r)
{
	mmxSlotDelete(r, MmxDiscard);
	xmmSlotDeleteGpr(r, XmmDrop);
	eeConstKnown |= 1u << r;
	eeConstFlushed &= ~(1u << r);
}

void eeGprReleaseForWrite(int r)
{
	eeConstKnown &= ~(1u << r);
	xmmSlotDeleteGpr(r, XmmDrop);
	mmxSlotDelete(r, MmxDiscard);
}

void eeSourceToMemory(int r)
{
	xmmSlotDeleteGpr(r, XmmKeep);
	mmxSlotDelete(r, MmxKeep);
}

void eeTemplateRdRsRt(EeConstGenerator bothKnown, EeCodeGenerator rsKnown, EeCodeGenerator rtKnown,
	EeCodeGenerator neither, u32 use)
{
	const int rs = eeRs(), rt = eeRt(), rd = eeRd();
	const bool writeD = (use & EeUse_WriteD) != 0;
	if (writeD && rd == 0)
		return;

	if (eeIsConst(rs) && eeIsConst(rt))
	{
		if (writeD)
			eeGprBecomeConstant(rd);
		bothKnown();
		return;
	}

	eeSourceToMemory(rs);
	eeSourceToMemory(rt);
	if (writeD)
	{
		xmmSlotDeleteGpr(rd, XmmDrop);
		mmxSlotDelete(rd, (use & EeUse_ReadD) ? MmxFree : MmxDiscard);
	}

	if (eeIsConst(rs))
		rsKnown(0);
	else if (eeIsConst(rt))
		rtKnown(0);
	else
		neither(0);

	if (writeD)
		eeConstKnown &= ~(1u << rd);
}

// rd = op(rs) for the immediate forms, rd = op(rt) for the shift-amount forms.
static void eeTemplateOneSource(int source, int dest, EeConstGenerator known, EeCodeGenerator variable)
{
	if (dest == 0)
		return;
	if (eeIsConst(source))
	{
		eeGprBecomeConstant(dest);
		known();
		return;
	}
	eeSourceToMemory(source);
	xmmSlotDeleteGpr(dest, XmmDrop);
	mmxSlotDelete(dest, MmxDiscard);
	variable(0);
	eeConstKnown &= ~(1u << dest);
}

void eeTemplateRtRsImm(EeConstGenerator rsKnown, EeCodeGenerator variable)
{
	eeTemplateOneSource(eeRs(), eeRt(), rsKnown, variable);
}

void eeTemplateRdRtSa(EeConstGenerator rtKnown, EeCodeGenerator variable)
{
	eeTemplateOneSource(eeRt(), eeRd(), rtKnown, variable);
}
