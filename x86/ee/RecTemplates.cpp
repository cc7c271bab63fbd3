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

namespace
{
	// GPR words kept in ESI and EDI across the instructions of a block. Each is a copy of its
	// word in eeRegs (the stores still happen), so that a reader skips the wait on a recent
	// store. Only the instructions eePinnedDestination accepts keep them; any other forgets them.
	struct PinnedCopies
	{
		s8 word[2] = {-1, -1}; // 2 * gpr + word, or -1
		// GPRs whose upper word is the sign of their lower one, kept under the same rule.
		u32 signExtended = 0;
	};
	PinnedCopies pinned, pinnedSaved;
	constexpr int PinRegs[2] = {esi.Id, edi.Id};

	int pinnedIndexOf(s8 tag)
	{
		for (int p = 0; p < 2; p++)
		{
			// A register the x86 slots took holds something else from then on.
			if (x86Slots[PinRegs[p]].inUse)
				pinned.word[p] = -1;
			if (pinned.word[p] == tag && tag >= 0)
				return p;
		}
		return -1;
	}

	// A write to host register r ends the pinned copy it held.
	void pinnedClobbered(int r)
	{
		for (int p = 0; p < 2; p++)
			if (PinRegs[p] == r)
				pinned.word[p] = -1;
	}
}

void eePinsForget()
{
	pinned = PinnedCopies();
}

void eePinsSave()
{
	pinnedSaved = pinned;
}

void eePinsRestore()
{
	pinned = pinnedSaved;
}

void eePinsDropGpr(int gpr)
{
	for (s8& tag : pinned.word)
		if (tag == 2 * gpr || tag == 2 * gpr + 1)
			tag = -1;
	pinned.signExtended &= ~(1u << gpr);
}

namespace
{
	int signExtendedStore = -1;
}

void eeGprNoteSignExtended(int gpr)
{
	signExtendedStore = gpr;
}

void eeGprSignExtendedBegin()
{
	signExtendedStore = -1;
}

void eeGprSignExtendedEnd(int gpr)
{
	if (gpr > 0 && signExtendedStore == gpr && !eeIsConst(gpr))
		pinned.signExtended |= 1u << gpr;
	signExtendedStore = -1;
}

bool eeGprIsSignExtended(int gpr)
{
	if (eeIsConst(gpr))
		return eeConstHi(gpr) == static_cast<u32>(static_cast<s32>(eeConstLo(gpr)) >> 31);
	return (pinned.signExtended >> gpr) & 1;
}

int eePinnedGpr(int pin)
{
	if (x86Slots[PinRegs[pin]].inUse)
		return -2;
	return pinned.word[pin] < 0 ? -1 : pinned.word[pin] / 2;
}

void eePinFillFromHostCopy(int gpr, int pin)
{
	const s8 tag = static_cast<s8>(2 * gpr);
	if (gpr == 0 || eeIsConst(gpr) || !hostCopiesHold() || pinnedIndexOf(tag) >= 0 || x86Slots[PinRegs[pin]].inUse)
		return;
	int from = -1;
	for (int r = 0; r < 6; r++)
		if (hostCopies.word[r] == tag)
			from = r;
	if (from < 0)
		return;
	xMOV_r32_r32(PinRegs[pin], from);
	pinned.word[pin] = tag;
	// The move leaves the host copies as they were.
	hostCopiesStamp();
}

int eeGprWordRegister(int gpr, int word)
{
	const s8 tag = static_cast<s8>(2 * gpr + word);
	if (hostCopiesHold())
		for (int r = 0; r < 8; r++)
			if (hostCopies.word[r] == tag)
				return r;
	const int p = pinnedIndexOf(tag);
	return p < 0 ? -1 : PinRegs[p];
}

void eeAluGprWord(int group, int hostReg, int gpr, int word)
{
	const int from = eeGprWordRegister(gpr, word);
	const xReg32 destination(hostReg);
	if (group == xForm_CMP.Group)
	{
		if (from >= 0)
			xForm_CMP.EmitRegReg(destination, xReg32(from));
		else
			xForm_CMP.EmitRegMem(destination, eeMem32(word ? eeGprHi(gpr) : eeGprLo(gpr)));
		return;
	}
	const xAluForm form(group);
	if (from >= 0)
		form.EmitRegReg(destination, xReg32(from));
	else
		form.EmitRegMem(destination, eeMem32(word ? eeGprHi(gpr) : eeGprLo(gpr)));
}

void eeCmpGprWordImm(int gpr, int word, u32 imm)
{
	const int from = eeGprWordRegister(gpr, word);
	if (from >= 0)
		xForm_CMP.EmitRegImm(xReg32(from), static_cast<s32>(imm));
	else
		xCMP_m32_imm32(word ? eeGprHi(gpr) : eeGprLo(gpr), imm);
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
	pinnedClobbered(hostReg);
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
	if (from < 0)
	{
		const int p = pinnedIndexOf(tag);
		if (p >= 0)
			from = PinRegs[p];
	}
	if (from == hostReg)
		return;
	pinnedClobbered(hostReg);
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
