// XGKICK: the translator records the address and lets the kick fall due one pair later (three
// with the XGKICK game fix); the kick itself is a call of mVUrunXgkick where it falls due, which
// sends the packet from VU1 data memory to the GS ring or queues it for path 1.
#include "MicroVuCompile.h"
#include "MicroVuRegAlloc.h"

#include "System/EmuConfig.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "vu/VuLower.h"
#include "vu/VuRegisters.h"

#include <algorithm>
#include <cstring>

void mVU_XGKICK(MicroVuInstance& mvu, int pass);

namespace
{
	const u32 GIF_STAT_IP3 = 1u << 5;
	const u32 GIF_STAT_P1Q = 1u << 8;
	const u32 GIF_STAT_OPH = 1u << 9;
	const u32 GIF_STAT_APATH = 3u << 10;

	u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }

	xMem32 Word(const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem16 Half(const void* address) { return xMem16::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem128 Vector(const void* address) { return xMem128::FromAddress(reinterpret_cast<uptr>(address)); }

	// Path 1 may transfer while the GIF is idle or its own, or while an interrupted path 3 holds
	// no SIGNAL back.
	bool path1MayTransfer()
	{
		const u32 stat = gifStat();
		const u32 apath = (stat & GIF_STAT_APATH) >> 10;
		return apath <= 1 || (apath == 3 && (stat & GIF_STAT_IP3) && !gsSignalQueued);
	}

	// Queued path-1 data goes first. The drain stops with data left only when it cannot go on now
	// (path 1 paused by GIF_CTRL, a held SIGNAL): then waiting would never end, so false, and the
	// packet queues behind the data instead.
	bool drainQueueBefore()
	{
		const GifPath1Queue& q = gifPath1Queue;
		if (q.writePos == 0 || !(gifStat() & GIF_STAT_P1Q))
			return true;
		gifPath1DrainQueue();
		return !(gifStat() & GIF_STAT_P1Q) || q.readPos == q.writePos;
	}

	// The packet's size from path 1's tag state, then the packet whole into the path-1 queue,
	// which refuses (with its warning) what it cannot hold.
	void queuePacket(u32 q)
	{
		alignas(16) static u8 packet[VU1_MEMORY_SIZE];
		const u8* const memory = vu1Regs.dataMem;
		const u32 toEnd = VU1_MEMORY_SIZE / 16 - q;
		const u32 size = std::min(gifPath1Measure(memory + q * 16, toEnd), VU1_MEMORY_SIZE / 16);
		const u32 first = std::min(size, toEnd);
		std::memcpy(packet, memory + q * 16, first * 16);
		std::memcpy(packet + first * 16, memory, (size - first) * 16);
		if (gifPath1QueueAppend(packet, size))
			gifStat() |= GIF_STAT_P1Q;
	}
}

void REC_CALL mVUrunXgkick(u32 address)
{
	const u32 q = address & 0x3FF;
	if (!path1MayTransfer() || !drainQueueBefore())
	{
		queuePacket(q);
		return;
	}
	vuXgkickSend(q);
	if (gifPathNibble(0) == GifPath_Idle)
		gifStat() &= ~(GIF_STAT_OPH | GIF_STAT_APATH);
}

void mVUemitXgkick(MicroVuInstance& mvu)
{
	mvu.allocator->FlushAll();
	xForm_MOVAPS.EmitMemXmm(Vector(mvu.xmmSpill[7]), xmm7);
	xForm_MOV.EmitRegMem(ecx, Word(&mvu.xgkickAddress));
	xForm_CALL.EmitTarget(reinterpret_cast<const void*>(mVUrunXgkick));
	xForm_MOVAPS.EmitXmmMem(xmm7, Vector(mvu.xmmSpill[7]));
}

void mVU_XGKICK(MicroVuInstance& mvu, int pass)
{
	const u32 is = (mVUrec(mvu).code >> 11) & 15;
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPairInfo& pair = mVUpair(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		mVUanalyseViRead(mvu, is);
		// A new kick waits until the one before it has been made.
		pair.cycles = std::max(pair.cycles, rec.curState.xgkick);
		rec.opTemp.xgkick = emuConfig.gamefixes.Get(Gamefix_XgKick) ? 3 : 1;
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	// The kick before this one falls due at this very pair: it is made here, not after the pair.
	if (pair.xgkickDue)
	{
		mVUemitXgkick(mvu);
		pair.xgkickDue = 0;
	}
	if (is)
		xForm_MOVZX.EmitRegMem16(eax, Half(&mVUregs(mvu).VI[is]));
	else
		xForm_XOR.EmitRegReg(eax, eax);
	xForm_MOV.EmitMemReg(Word(&mvu.xgkickAddress), eax);
}
