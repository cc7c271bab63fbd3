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

namespace
{
	struct HostCopies
	{
		const u8* at = nullptr;
		u32 patches = 0;
		s8 word[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // per host register: 2 * gpr + word, or -1
	};
	HostCopies hostCopies;

	bool hostCopiesHold()
	{
		return hostCopies.at == xGetEmitCursor() && hostCopies.patches == xJumpPatchCount;
	}

	void hostCopiesStamp()
	{
		hostCopies.at = xGetEmitCursor();
		hostCopies.patches = xJumpPatchCount;
	}
}

void eeHostCopiesForget()
{
	hostCopies = HostCopies();
}

bool eeHostCopyHolds(int gpr, int word)
{
	if (!hostCopiesHold())
		return false;
	for (const s8 held : hostCopies.word)
		if (held == 2 * gpr + word)
			return true;
	return false;
}

void eeHostCopyNote(int hostReg, int gpr, int word)
{
	if (!hostCopiesHold())
		eeHostCopiesForget();
	const s8 tag = static_cast<s8>(2 * gpr + word);
	for (s8& held : hostCopies.word)
		if (held == tag)
			held = -1;
	hostCopies.word[hostReg] = tag;
	hostCopiesStamp();
}

void eeLoadGprWord(int hostReg, int gpr, int word)
{
	const s8 tag = static_cast<s8>(2 * gpr + word);
	if (!hostCopiesHold())
		eeHostCopiesForget();
	int from = -1;
	for (int r = 0; r < 8; r++)
		if (hostCopies.word[r] == tag)
			from = r;
	if (from == hostReg)
		return;
	if (from >= 0)
		xMOV_r32_r32(hostReg, from);
	else
		xMOV_r32_m32(hostReg, word ? eeGprHi(gpr) : eeGprLo(gpr));
	hostCopies.word[hostReg] = tag;
	hostCopiesStamp();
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
