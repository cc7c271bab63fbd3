// The GS privileged registers (CSR/IMR interrupt logic, the display registers the GS thread hands
// to the plug-in at every vsync), the GS reset, and the GIF tag parser that the GS thread's
// PrepareGifPacket runs on the EE core thread. The SIGNAL, FINISH and LABEL events met inside
// A+D data act on the registers here.
#include "Gs.h"

#include "Counters.h"
#include "Dma.h"
#include "GifDma.h"
#include "GsThread.h"
#include "Intc.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "vif/Vif.h"

#include <cstring>

// Holds the GS register image and turns guest writes, and the register writes inside GIF packets,
// into interrupts, mode changes and path state. Guest writes with side effects go to csrWrite,
// imrWrite, busDirWrite or displayModeWrite; the others just land in the image that reads come
// from. parsePath walks GIF tags for one path, keeping its place in gifPathStates between calls,
// and updates GIF_STAT, the path nibbles and path 3's DMA registers. The two halves meet at
// SIGNAL: a second one before the first is acknowledged stops the parser until csrWrite releases
// it.
alignas(16) u8 GsPrivRegisters[GsPrivRegistersSize];
u32 gsVideoMode = 0;
u8 gsInterlaced = 0;
// Set while a SIGNAL waits behind an unacknowledged one; gsPendingSignal then holds its data and
// mask.
u8 gsSignalQueued = 0;
GsPendingSignal gsPendingSignal = {0, 0};
GifPathState gifPathStates[3];
// One nibble per path, path 1 in the lowest.
u32 gifPathStatus = 0x555;
GsDownloadRegs gsDownloadRegs = {0, 0, 0};

namespace
{
	const u32 CSR_SIGNAL = 1u << 0;
	const u32 CSR_FINISH = 1u << 1;
	const u32 CSR_RESET = 1u << 9;
	const u32 IMR_SIGMSK = 1u << 8;
	const u32 IMR_FINISHMSK = 1u << 9;

	const u32 GIF_STAT_P3Q = 1u << 6;
	const u32 GIF_STAT_P2Q = 1u << 7;
	const u32 GIF_STAT_P1Q = 1u << 8;
	const u32 GIF_STAT_OPH = 1u << 9;
	const u32 GIF_STAT_APATH_SHIFT = 10;
	const u32 GIF_STAT_DIR = 1u << 12;

	// The GS privileged registers repeat every 0x1400 bytes of their window.
	inline u32 gsOffset(u32 addr, u32 size) { return (addr & 0x13ff) & ~(size - 1); }

	template <typename T>
	T imageRead(u32 offset)
	{
		T value;
		std::memcpy(&value, GsPrivRegisters + offset, sizeof(T));
		return value;
	}

	template <typename T>
	void imageWrite(u32 offset, const T& value)
	{
		std::memcpy(GsPrivRegisters + offset, &value, sizeof(T));
	}

	u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }
	u32& csr() { return gsRegister32(GS_CSR); }
	u32& imr() { return gsRegister32(GS_IMR); }
	u32& sigId() { return gsRegister32(GS_SIGLBLID); }
	u32& lblId() { return gsRegister32(GS_SIGLBLID + 4); }

	void setPathNibble(int path, u32 value)
	{
		gifPathStatus = (gifPathStatus & ~(0xfu << (path * 4))) | (value << (path * 4));
	}

	void clearPathState(GifPathState& state)
	{
		std::memset(&state, 0, sizeof(state));
		// EOP set with NLOOP 0: the path counts as having finished its packet, so the next qword
		// is read as a tag.
		state.tag[0] = 0x8000;
	}

	void raiseGsInterrupt() { eeIntcRaise(EeIntcGs); }

	// SMODE1 and SMODE2 side effects of a write of any width from 16 bits up.
	void displayModeWrite(u32 offset, u32 value)
	{
		if (offset == 0x10)
		{
			// Both bits have to be set: 0x6000 gives mode 1, 0x4000 gives 0. The vsync rate is
			// recomputed only when the mode changes.
			const u32 mode = (value & 0x6000) == 0x6000 ? 1 : 0;
			if (mode != gsVideoMode)
			{
				gsVideoMode = mode;
				UpdateVSyncRate();
			}
		}
		else if (offset == 0x20)
			gsInterlaced = value & 1;
	}

	void csrWrite(u32 value)
	{
		if (value & CSR_RESET)
		{
			// With plug-in support each path is reset by its own command, path 3 as bit 2;
			// otherwise the whole GS is reset.
			if (GSgifSoftReset)
			{
				for (int path = 0; path < 3; ++path)
				{
					gifPathClear(path);
					mtgsThread.PostCommand(MtgsSoftReset, 1u << path, 0);
				}
			}
			else
				mtgsThread.PostCommand(MtgsReset, 0, 0);
			csr() = GS_CSR_RESET_VALUE;
			gsRegister32(GS_CSR + 4) = 0;
			// Cleared before the SIGNAL bit of the same write is looked at, so a signal from
			// before the reset is not delivered after it.
			gsSignalQueued = 0;
			imr() = GS_IMR_RESET_VALUE;
		}
		if (value & CSR_SIGNAL)
		{
			// Acknowledging a signal lets the held one through, which sets CSR.SIGNAL again.
			if (gsSignalQueued)
			{
				sigId() = (sigId() & ~gsPendingSignal.mask) | (gsPendingSignal.data & gsPendingSignal.mask);
				if (!(imr() & IMR_SIGMSK))
					raiseGsInterrupt();
			}
			else
				csr() &= ~CSR_SIGNAL;
			// Has to be cleared before the drain, which would otherwise stop again after its first
			// packet.
			gsSignalQueued = 0;
			const u32 apath = (gifStat() >> GIF_STAT_APATH_SHIFT) & 3;
			if ((gifStat() & GIF_STAT_P1Q) && apath <= 1)
				gifPath1DrainQueue();
		}
		// Writing 1 clears these bits: CSR 0x0a written with 0x02 becomes 0x08. SIGNAL is left out
		// because a held one may just have set it again.
		csr() &= ~(value & 0x1e);
	}

	void imrWrite(u32 value)
	{
		// Only the five mask bits can be written; bits 13 and 14 read as 1 whatever the guest
		// writes.
		imr() = (value & 0x1f00) | 0x6000;
		// Unmasking an event that is already pending raises its interrupt now: CSR 0x01 with a
		// write of 0 does, with 0x100 it stays masked.
		if (csr() & 0x1f & ~(imr() >> 8))
			raiseGsInterrupt();
		if (gsSignalQueued && !(imr() & IMR_SIGMSK))
		{
			csr() |= CSR_SIGNAL;
			raiseGsInterrupt();
		}
	}

	void busDirWrite(u64 value)
	{
		imageWrite(GS_BUSDIR, value);
		gifStat() = (gifStat() & ~GIF_STAT_DIR) | ((value & 1) ? GIF_STAT_DIR : 0);
		// The GS thread works off what it has before the guest goes on with the new bus direction.
		mtgsThread.WaitForIdle();
	}

	// ------------------------------------------------------------------------------------
	// GS register events of A+D data

	void gsEventSignal(const u32* data)
	{
		if (csr() & CSR_SIGNAL)
		{
			// There is room for one held SIGNAL; a further one is dropped.
			if (gsSignalQueued)
				return;
			gsSignalQueued = 1;
			gsPendingSignal = {data[0], data[1]};
			return;
		}
		// Only the masked bits change: 0x1234 with data 0xabcd and mask 0x00ff becomes 0x12cd.
		sigId() = (sigId() & ~data[1]) | (data[0] & data[1]);
		if (!(imr() & IMR_SIGMSK))
			raiseGsInterrupt();
		csr() |= CSR_SIGNAL;
	}

	// Only sets the flag. The parser raises the interrupt once all three paths are idle and none
	// is queued.
	void gsEventFinish(const u32*)
	{
		csr() |= CSR_FINISH;
	}

	void gsEventLabel(const u32* data)
	{
		lblId() = (lblId() & ~data[1]) | (data[0] & data[1]);
	}

	void gsEventNothing(const u32*)
	{
	}

	typedef void (*GsRegisterEvent)(const u32* data);

	// Handlers for A+D addresses 0x60 to 0xff, indexed from 0x60. Entries start as a no-op, so
	// adWrite can call through the table without a null test.
	struct GsRegisterEventTable
	{
		GsRegisterEvent entries[0x100 - 0x60];

		GsRegisterEventTable()
		{
			for (GsRegisterEvent& entry : entries)
				entry = gsEventNothing;
			entries[0x60 - 0x60] = gsEventSignal;
			entries[0x61 - 0x60] = gsEventFinish;
			entries[0x62 - 0x60] = gsEventLabel;
		}
	};
	const GsRegisterEventTable gsRegisterEvents;

	// ------------------------------------------------------------------------------------
	// The parser

	const u32 GIF_REG_AD = 0xe;
	const u32 GS_REG_BITBLTBUF = 0x50;
	const u32 GS_REG_TRXREG = 0x52;
	const u32 GS_REG_TRXDIR = 0x53;
	// A path-1 packet never exceeds VU1 memory less one qword.
	const u32 PATH1_LIMIT = 1023;

	u32 downloadBitsPerPixel(u64 bitbltbuf)
	{
		// The low three bits of SPSM are enough to give the pixel size: 0x13 and 0x1b both give 3,
		// which is 8 bits.
		switch ((bitbltbuf >> 24) & 7)
		{
			case 0: return 32;
			case 1: return 24;
			case 2: return 16;
			case 3: return 8;
			case 4: return 4;  // PSMT4, PSMT4HL, PSMT4HH
			default:
				ConsoleError(MainConsole, "Illegal format for GS upload: SPSM=0%02o",
					static_cast<unsigned>((bitbltbuf >> 24) & 0x3f));
				return 32;
		}
	}

	void adWrite(const u8* qword)
	{
		u64 low;
		std::memcpy(&low, qword, 8);
		// In an A+D qword the low 8 bytes are the data and byte 8 is the register address.
		const u32 address = qword[8];
		if (address == GS_REG_BITBLTBUF)
			gsDownloadRegs.bitbltbuf = vif1State.gsBitbltbuf = low;
		else if (address == GS_REG_TRXREG)
			gsDownloadRegs.trxreg = vif1State.gsTrxreg = low;
		else if (address == GS_REG_TRXDIR)
		{
			// Direction 1 is a transfer from GS memory to the host. Its size relies on BITBLTBUF
			// and TRXREG having been written before.
			if ((qword[0] & 3) == 1)
			{
				const u32 width = gsDownloadRegs.trxreg & 0xfff;
				const u32 height = (gsDownloadRegs.trxreg >> 32) & 0xfff;
				// Bits to qwords: 64 by 32 pixels of 32 bits are 65536 bits, or 512 qwords.
				gsDownloadRegs.downloadQwords = (width * height * downloadBitsPerPixel(gsDownloadRegs.bitbltbuf)) >> 7;
				// VIF1's download and FIFO read take the size from its own record.
				vif1State.gsDownloadQwc = gsDownloadRegs.downloadQwords;
				gifStat() |= GIF_STAT_OPH;
			}
		}
		else if (address >= 0x60)
		{
			u32 words[4];
			std::memcpy(words, qword, 16);
			gsRegisterEvents.entries[address - 0x60](words);
		}
	}

	void unpackRegs(GifPathState& state)
	{
		// NREG 0 means 16 registers, which also keeps the divisor in advanceRegisters from being
		// zero.
		const u32 nreg = state.tag[1] >> 28;
		state.numRegs = nreg ? nreg : 16;
		const u64 regs = state.tag[2] | (static_cast<u64>(state.tag[3]) << 32);
		state.adCount = 0;
		for (u32 i = 0; i < state.numRegs; ++i)
		{
			// Four bits per descriptor, lowest first: NREG 2 with 0xe1 gives register 1, then A+D.
			state.regs[i] = (regs >> (i * 4)) & 0xf;
			if (state.regs[i] == GIF_REG_AD)
				state.adCount++;
		}
	}

	// Moves nloop/curReg on by `done` registers of a tag of numRegs registers per loop.
	void advanceRegisters(GifPathState& state, u32 done)
	{
		// With 3 registers, NLOOP 4 and curReg 1, 11 are left. Moving 5 takes one loop and two
		// registers, which carries into a second loop: NLOOP 2, curReg 0, 6 left.
		state.nloop -= done / state.numRegs;
		state.curReg += done % state.numRegs;
		if (state.curReg >= state.numRegs)
		{
			state.curReg -= state.numRegs;
			state.nloop -= 1;
		}
	}

	// Walks r qwords at most of the current tag's data; returns the qwords consumed. Without
	// effects the A+D writes are not made, so a PACKED tag is only counted.
	u32 walkTagData(GifPathState& state, const u8* data, u32 r, bool effects)
	{
		switch (state.Flg())
		{
			case 0:  // PACKED
			{
				// A walk resumed in mid-loop keeps the descriptors unpacked earlier.
				if (state.curReg == 0)
					unpackRegs(state);
				// No register needs a look, so the data is skipped by arithmetic instead of qword
				// by qword.
				if (state.adCount == 0 || !effects)
				{
					const u32 k = state.numRegs * state.nloop - state.curReg;
					if (r < k)
					{
						advanceRegisters(state, r);
						return r;
					}
					state.nloop = 0;
					state.curReg = 0;
					return k;
				}
				u32 used = 0;
				// The first qword is handled before any test, so r and nloop must both be non-zero
				// on entry, as parsePath ensures.
				for (;;)
				{
					if (state.regs[state.curReg] == GIF_REG_AD)
						adWrite(data + used * 16);
					state.curReg++;
					used++;
					if (state.curReg == state.numRegs)
					{
						state.nloop--;
						state.curReg = 0;
						if (state.nloop == 0)
							break;
					}
					// A held SIGNAL stops right behind its own qword; nloop and curReg already
					// point to the next one, where the walk resumes.
					if (used == r || gsSignalQueued)
						break;
				}
				return used;
			}
			case 1:  // REGLIST: two registers per qword
			{
				const u32 nreg = state.tag[1] >> 28;
				state.numRegs = nreg ? nreg : 16;
				// Rounds up, because an odd register count leaves half a qword of padding: 3
				// registers by 3 loops are 9, in 5 qwords.
				const u32 k = (state.numRegs * state.nloop - state.curReg + 1) >> 1;
				if (r < k)
				{
					advanceRegisters(state, 2 * r);
					return r;
				}
				state.nloop = 0;
				state.curReg = 0;
				return k;
			}
			default:  // IMAGE
			{
				// NLOOP counts qwords here, not loops. FLG 3 is handled as IMAGE too.
				const u32 m = state.nloop < r ? state.nloop : r;
				state.nloop -= m;
				return m;
			}
		}
	}

	void setWorkingNibble(int path, const GifPathState& state)
	{
		setPathNibble(path, (state.Flg() & 2) ? GifPath_Image : GifPath_PackedOrReglist);
	}

	void markActivePath(int path)
	{
		gifStat() = (gifStat() & ~(3u << GIF_STAT_APATH_SHIFT)) | (static_cast<u32>(path + 1) << GIF_STAT_APATH_SHIFT) | GIF_STAT_OPH;
	}
}

u8 VTLB_CALL gsRead8(u32 addr) { return imageRead<u8>(gsOffset(addr, 1)); }
u16 VTLB_CALL gsRead16(u32 addr) { return imageRead<u16>(gsOffset(addr, 2)); }
u32 VTLB_CALL gsRead32(u32 addr) { return imageRead<u32>(gsOffset(addr, 4)); }
void VTLB_CALL gsRead64(u32 addr, u64* dest) { *dest = imageRead<u64>(gsOffset(addr, 8)); }
void VTLB_CALL gsRead128(u32 addr, R5900Quad* dest) { *dest = imageRead<R5900Quad>(gsOffset(addr, 16)); }

void VTLB_CALL gsWrite8(u32 addr, u8 value)
{
	// A byte acts at its own place in CSR: 0x02 written to CSR + 1 becomes 0x200, the reset bit.
	const u32 offset = gsOffset(addr, 1);
	if (offset >= GS_CSR && offset < GS_CSR + 4)
		csrWrite(static_cast<u32>(value) << ((offset - GS_CSR) * 8));
	else
		imageWrite(offset, value);
}

void VTLB_CALL gsWrite16(u32 addr, u16 value)
{
	const u32 offset = gsOffset(addr, 2);
	// Called for every offset; offsets other than SMODE1 and SMODE2 have no effect there.
	displayModeWrite(offset, value);
	if (offset == GS_CSR)
		csrWrite(value);
	else if (offset == GS_CSR + 2)
		return;
	else if (offset == GS_IMR)
		imrWrite(value);
	else
		imageWrite(offset, value);
}

void VTLB_CALL gsWrite32(u32 addr, u32 value)
{
	const u32 offset = gsOffset(addr, 4);
	displayModeWrite(offset, value);
	if (offset == GS_CSR)
		csrWrite(value);
	else if (offset == GS_IMR)
		imrWrite(value);
	else
		imageWrite(offset, value);
}

void VTLB_CALL gsWrite64(u32 addr, const u64* value)
{
	imageWrite(gsOffset(addr, 8), *value);
}

// The low page contains the display mode registers, so this variant adds their side effects to the
// plain store.
void VTLB_CALL gsWrite64Page0(u32 addr, const u64* value)
{
	const u32 offset = gsOffset(addr, 8);
	imageWrite(offset, *value);
	displayModeWrite(offset, static_cast<u32>(*value));
}

// The high page contains CSR, IMR and BUSDIR, whose writes must go through their handlers instead
// of replacing the image.
void VTLB_CALL gsWrite64Page1(u32 addr, const u64* value)
{
	const u32 offset = gsOffset(addr, 8);
	if (offset == GS_CSR)
		csrWrite(static_cast<u32>(*value));
	else if (offset == GS_IMR)
		imrWrite(static_cast<u32>(*value));
	else if (offset == GS_BUSDIR)
		busDirWrite(*value);
	else
		imageWrite(offset, *value);
}

void VTLB_CALL gsWrite128(u32 addr, const R5900Quad* value)
{
	imageWrite(gsOffset(addr, 16), *value);
}

void VTLB_CALL gsWrite128Page0(u32 addr, const R5900Quad* value)
{
	const u32 offset = gsOffset(addr, 16);
	imageWrite(offset, *value);
	u32 low;
	// SMODE1 and SMODE2 are 16-byte aligned, so the mode bits are in the first word of the quad.
	std::memcpy(&low, value, 4);
	displayModeWrite(offset, low);
}

void VTLB_CALL gsWrite128Page1(u32 addr, const R5900Quad* value)
{
	const u32 offset = gsOffset(addr, 16);
	u32 low;
	std::memcpy(&low, value, 4);
	if (offset == GS_CSR)
		csrWrite(low);
	else if (offset == GS_IMR)
		imrWrite(low);
	else
		imageWrite(offset, *value);
}

// ------------------------------------------------------------------------------------------
// Reset and state

void gifPathReset()
{
	for (GifPathState& state : gifPathStates)
		clearPathState(state);
}

// CSR and IMR get their reset values after the memset, which would otherwise wipe them. The parser
// records are not touched here; gifPathReset does that.
void gsReset()
{
	mtgsThread.ResetGS();
	UpdateVSyncRate();
	gifPathStatus = 0x555;
	std::memset(GsPrivRegisters, 0, sizeof(GsPrivRegisters));
	csr() = GS_CSR_RESET_VALUE;
	gsSignalQueued = 0;
	imr() = GS_IMR_RESET_VALUE;
	eeHwRegs.Word(HW_GIF_STAT) = 0;
	eeHwRegs.Word(HW_GIF_CTRL) = 0;
	eeHwRegs.Word(HW_GIF_MODE) = 0;
}

// Record and nibble are reset together, since the parser and the arbitration each look at a
// different one.
void gifPathClear(int path)
{
	clearPathState(gifPathStates[path]);
	setPathNibble(path, GifPath_Idle);
}

void gsRegsFreeze(StateStream& stream)
{
	stream.FreezeMem(GsPrivRegisters, sizeof(GsPrivRegisters));
	stream.Freeze(gsSignalQueued);
	stream.Freeze(gsVideoMode);
	stream.FreezeTag("GIFpath");
	if (stream.IsSaving())
	{
		stream.FreezeMem(gifPathStates, sizeof(gifPathStates));
		return;
	}
	// The records index the descriptor table and divide by the register count: check them
	// before they replace the running state.
	GifPathState loaded[3];
	stream.FreezeMem(loaded, sizeof(loaded));
	for (int path = 0; path < 3; ++path)
	{
		const GifPathState& state = loaded[path];
		// A path that waits for its next tag, as the reset leaves it, has no register count yet.
		const bool awaitsTag = state.nloop == 0 && state.curReg == 0 && state.adCount == 0;
		if (awaitsTag && state.numRegs == 0)
			continue;
		if (state.numRegs < 1 || state.numRegs > 16 || state.curReg >= state.numRegs || state.adCount > state.numRegs)
			stream.ThrowCorrupt(wxString::Format(
				"Invalid GIF path %d state (NREG %u, register %u, A+D %u) encountered on section 'HardwareRegisters'.",
				path + 1, state.numRegs, state.curReg, state.adCount));
	}
	std::memcpy(gifPathStates, loaded, sizeof(loaded));
}

// ------------------------------------------------------------------------------------------
// The parser

namespace
{
	// The parser's walk. Without Effects it only measures: path state moves on, but no GIF status,
	// GS register, interrupt or DMA count changes, and a held SIGNAL does not stop it.
	template <bool Effects>
	u32 parsePath(int path, const u8* data, u32 n, bool fromVu1Memory)
	{
		GifPathState& state = gifPathStates[path];
		// r is what remains and t the total on offer, so t - r is the count consumed, also after
		// the wrap below changes both.
		u32 r = n;
		u32 t = n;
		const u8* p = data;
		while (r > 0)
		{
			if (state.nloop == 0)
			{
				std::memcpy(state.tag, p, 16);
				p += 16;
				r--;
				state.nloop = state.tag[0] & 0x7fff;
				state.curReg = 0;
				if (Effects)
				{
					if (state.nloop != 0)
					{
						// The mask takes hold only when path 3 begins a packet from idle; a packet
						// under way keeps its working state.
						if (path == 2 && vifRegs(1).PATH3MASK == 1 && gifPathNibble(2) == GifPath_Idle)
							setPathNibble(2, GifPath_Path3Masked);
						else
							setWorkingNibble(path, state);
					}
					// Leaves before markActivePath, so that this tag is consumed without making
					// path 3 the owner of the GIF.
					if (path == 2 && gifPathNibble(2) >= GifPath_Path3LongPacket)
						break;
					markActivePath(path);
				}
				// Path 3 packets end after each tag, so that its data begins the next packet.
				if (path == 2)
					break;
			}
			else
			{
				if (Effects)
				{
					setWorkingNibble(path, state);
					markActivePath(path);
				}
				// Returns at least 1 here because r and nloop are both non-zero, so the loop makes
				// progress.
				const u32 used = walkTagData(state, p, r, Effects);
				p += used * 16;
				r -= used;
			}

			if (path == 0 && r == 0 && (!state.IsEop() || state.nloop > 0))
			{
				// Path-1 data continues at the start of VU1 memory; from anywhere else it ends here.
				if (!fromVu1Memory)
					break;
				if (t >= PATH1_LIMIT)
				{
					ConsoleWarning(MainConsole, "GIFTAG error, size exceeded VU memory size %x", t);
					state.nloop = 0;
				}
				else
				{
					// p is at the end of the 0x4000 bytes of VU1 memory and goes back to its
					// start. A packet begun 24 qwords before the end has t 24, so 999 more may
					// follow, up to 1023 in all.
					p -= 0x4000;
					r = PATH1_LIMIT - t;
					t = PATH1_LIMIT;
				}
			}

			// The packet ends here even if qwords are left; the return value tells the caller
			// where the next one starts.
			if (state.IsIdle())
			{
				if (Effects && (csr() & CSR_FINISH) && !(gifStat() & (GIF_STAT_P1Q | GIF_STAT_P2Q | GIF_STAT_P3Q)) &&
					!(imr() & IMR_FINISHMSK) && gifPathStates[0].IsIdle() && gifPathStates[1].IsIdle() &&
					gifPathStates[2].IsIdle())
					raiseGsInterrupt();
				break;
			}
			// The rest of the data stays with the caller, to be offered again once the SIGNAL is
			// acknowledged.
			if (Effects && gsSignalQueued)
				break;
		}

		const u32 consumed = t - r;
		if (!Effects)
			return consumed;
		if (state.IsIdle())
		{
			// More than 8 qwords leave path 3 marked as holding the GIF until gifPath3Restart sets
			// it to idle at the GIF event; a shorter packet is idle at once.
			if (path == 2)
				setPathNibble(2, consumed > 8 ? GifPath_Path3LongPacket : GifPath_Idle);
			else
				setPathNibble(path, GifPath_Idle);
		}
		if (path == 2)
		{
			DmaChannelRegs& gif = dmaChannel(DmaGif);
			// With the channel running, taking 4 of 10 qwords leaves QWC 6 and MADR 64 bytes
			// further on. The upper half of QWC is kept.
			if (gif.chcr & DMA_CHCR_STR)
			{
				gif.madr += consumed * 16;
				gif.qwc = (gif.qwc & ~0xffffu) | ((gif.qwc - consumed) & 0xffff);
			}
		}
		return consumed;
	}
}

u32 gifPathParse(int path, const u8* data, u32 n, bool fromVu1Memory)
{
	return parsePath<true>(path, data, n, fromVu1Memory);
}

// Returns the packet's length in qwords without sending it. The data must lie in VU1 memory with n
// reaching exactly to its end, because the wrap steps back 0x4000 bytes from there.
u32 gifPath1Measure(const u8* data, u32 n)
{
	return parsePath<false>(0, data, n, true);
}
