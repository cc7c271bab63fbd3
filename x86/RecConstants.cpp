// Constant-propagation state and its flushes; translators, the templates and the register
// allocator (before it loads a GPR) call these.
#include "RecConstants.h"
#include "RecAllocator.h"

#include "emitter/Emitter.h"

// Emits the stores that bring eeRegs up to date with values known during translation. A GPR with
// its known bit set and flushed bit clear has its value only in eeConstValues; a flush stores the
// two low words and sets the flushed bit, and the value stays known. Both masks start at 1 because
// GPR 0 is a constant zero that needs no store.
u32 eeConstKnown = 1;
u32 eeConstFlushed = 1;
alignas(16) R5900Quad eeConstValues[32];

static uptr eeGprWordAddress(int r, int word)
{
	return reinterpret_cast<uptr>(&eeRegs.gpr[r].UL[word]);
}

void eeConstFlushOne(int r)
{
	// The masks have 32 bits, so a larger number has no bit here and would make the shift
	// undefined.
	if (r >= 32)
		return;
	const u32 bit = 1u << r;
	if (!(eeConstKnown & bit) || (eeConstFlushed & bit))
		return;
	xMOV_m32_imm32(eeGprWordAddress(r, 0), eeConstValues[r].UL[0]);
	xMOV_m32_imm32(eeGprWordAddress(r, 1), eeConstValues[r].UL[1]);
	eeConstFlushed |= bit;
}

void eeConstFlushAll()
{
	const u32 pending = eeConstKnown & ~eeConstFlushed & ~1u;
	if (!pending)
		return;
	// Words stored from EAX, one bit per (register, word): bit 2r + word.
	u64 storedWords = 0;
	auto wordPending = [&](int r, int word) {
		return (pending >> r & 1) && !(storedWords >> (2 * r + word) & 1);
	};

	bool zeroEmitted = false;
	for (int r = 1; r < 32; r++)
		for (int word = 0; word < 2; word++)
			if (wordPending(r, word) && eeConstValues[r].UL[word] == 0)
			{
				if (!zeroEmitted)
					xXOR_r32_r32(eax.Id, eax.Id);
				zeroEmitted = true;
				xMOV_m32_r32(eeGprWordAddress(r, word), eax.Id);
				storedWords |= u64(1) << (2 * r + word);
			}

	u8* const onesStart = xGetEmitCursor();
	int onesCount = 0, onesBit = 0;
	for (int r = 1; r < 32; r++)
		for (int word = 0; word < 2; word++)
			if (wordPending(r, word) && eeConstValues[r].UL[word] == 0xFFFFFFFFu)
			{
				if (onesCount == 0)
				{
					if (!zeroEmitted)
						xXOR_r32_r32(eax.Id, eax.Id);
					// EAX is zero at this point, from the zero pass or the XOR just above, so one
					// NOT yields 0xFFFFFFFF.
					xNOT_r32(eax.Id);
				}
				xMOV_m32_r32(eeGprWordAddress(r, word), eax.Id);
				onesBit = 2 * r + word;
				storedWords |= u64(1) << onesBit;
				onesCount++;
			}
	// A lone all-ones word costs more through EAX than as an immediate.
	if (onesCount == 1 && !zeroEmitted)
	{
		// Rewinding drops the XOR, NOT and store; with its bit cleared, the last loop emits the
		// word as an immediate.
		xSetEmitCursor(onesStart);
		storedWords &= ~(u64(1) << onesBit);
	}

	for (int r = 1; r < 32 && eeConstFlushed != eeConstKnown; r++)
	{
		if (!(pending >> r & 1))
			continue;
		// For GPR 4 = 0x1234, the zero pass stored word 1 (bit 9), so only word 0 is emitted here.
		for (int word = 0; word < 2; word++)
			if (!(storedWords >> (2 * r + word) & 1))
				xMOV_m32_imm32(eeGprWordAddress(r, word), eeConstValues[r].UL[word]);
		eeConstFlushed |= 1u << r;
	}
}

void eeFlushGpr(int r)
{
	if (r == 0)
		return;
	if (eeConstKnown & (1u << r))
	{
		eeConstFlushOne(r);
		return;
	}
	for (int i = 0; i < 8; i++)
	{
		XmmSlotRecord& slot = xmmSlots[i];
		if (slot.inUse && slot.type == XmmType_Gpr && slot.guestReg == r)
		{
			if (slot.mode & SlotMode_Write)
			{
				xMOVAPS_m128_xmm(reinterpret_cast<uptr>(&eeRegs.gpr[r]), i);
				// The slot now matches memory, so it stays readable and owes no later store.
				slot.mode = (slot.mode | SlotMode_Read) & ~SlotMode_Write;
			}
			break;
		}
	}
	mmxSlotDelete(r, 1);
}
