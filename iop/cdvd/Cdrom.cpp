// The PS1-mode CD-ROM controller. Commands answer through IOP event 17 in one or two steps,
// sector reads through event 18; everything runs on the EE core thread.
#include "Cdrom.h"

#include "CdvdDrive.h"
#include "CdvdSource.h"
#include "IopHw.h"
#include "IopMemory.h"
#include "R3000.h"

#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Emulates the PS1 CD-ROM controller as a record of registers that guest accesses and two timed
// events both change. A command write only stores a step number in irq and schedules the command
// event; cdromCommandIrq later builds the answer and sets stat, and for two-step commands queues a
// second step that waits for the guest's acknowledgment through register 3. Sector reads run in a
// loop of their own: cdromReadTrack starts the source, cdromReadIrq fetches the sector, moves the
// position on and starts the next read. A nonzero stat means an unacknowledged interrupt, and both
// events postpone themselves until it is cleared. The guest must then arm the sector through
// register 3 before the data port or DMA channel 3 hands it out.
CdromState cdromState = {};
u32 cdromReadTime = 41962;

namespace
{
	const u32 CDROM_REGISTERS = 0x1f801800;
	const u32 SECTOR_BYTES = 2340;
	// Marks that no further step is queued. It differs from 0 so that the first acknowledgment can
	// turn it into 0 without scheduling an event.
	const u32 IRQ_NONE = 0xFF;

	CdromFields& cd = cdromState;

	// Holds for 0 to 99: 59 gives 5 * 16 + 9 = 0x59, and fromBcd turns that back into 59.
	u8 toBcd(u32 value) { return static_cast<u8>((value / 10) * 16 + value % 10); }
	u8 fromBcd(u8 value) { return static_cast<u8>((value >> 4) * 10 + (value & 15)); }
	bool oddIndex() { return (cd.ctrl & 1) != 0; }

	// Replaces the previous answer, read or not. result holds 8 bytes, so no list may be longer.
	void answer(std::initializer_list<u8> bytes)
	{
		std::copy(bytes.begin(), bytes.end(), cd.result);
		cd.resultCount = static_cast<u8>(bytes.size());
		cd.resultPos = 0;
		cd.resultReady = 1;
	}

	void raiseLine2()
	{
		// The OR keeps interrupts of other devices that are still pending in I_STAT.
		iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | 4);
		iopTestIntc();
	}

	void stopReading()
	{
		// Both the event and the flag go: a read event that ran anyway would return at once on
		// reading being 0.
		iopRegs.pendingEvents &= ~(1u << IopEvent_CdromRead);
		cd.reading = 0;
	}

	void stopPlaying()
	{
		if (cd.play)
		{
			cd.statP &= ~0x80;
			cd.play = 0;
		}
		stopReading();
	}

	// Queues the second half of a command. It must run after cdromCommandIrq has set irq to
	// IRQ_NONE; the acknowledgment in cdromWriteReg3 then schedules it eCycle cycles later.
	void nextStep(u8 irq)
	{
		cd.irq = irq;
		cd.eCycle = 2048;
	}

	// Mode bit 7 selects double speed, so the default 41962 cycles become 20981.
	u32 sectorReadTime() { return (cd.mode & 0x80) ? cdromReadTime / 2 : cdromReadTime; }

	// The armed sector: 2048 data bytes after the header and subheader, or the whole 2340.
	bool dataOnly() { return (cd.mode & 0x30) == 0x00 || (cd.mode & 0x30) == 0x10; }
	// An end offset in transfer, not a length: data-only sectors run from 12 to 2060.
	u32 armedEnd() { return dataOnly() ? 12 + 2048 : SECTOR_BYTES; }

	// Counts minute, second, frame in binary with 75 frames to a second: 00:02:74 becomes
	// 00:03:00.
	void advanceSetSector()
	{
		if (++cd.setSector[2] >= 75)
		{
			cd.setSector[2] = 0;
			if (++cd.setSector[1] >= 60)
			{
				cd.setSector[1] = 0;
				cd.setSector[0]++;
			}
		}
	}

	// Call it after answer, which would overwrite the error bit set in the first result byte.
	void answerTrackFailure()
	{
		cd.result[0] |= 1;
		cd.stat = 5;
	}
}

void cdromReset()
{
	cdromState = {};
	cd.cdPosition = 1;
	cd.file = 1;
	cd.channel = 1;
	cdromReadTime = 41962;
}

// ---------------------------------------------------------------------------------------
// Registers

u8 cdromReadStatus()
{
	// Bit 7, set by a command and cleared by its event, passes through unchanged. Bit 5 tells of
	// unread result bytes, bit 6 follows ocup, and bits 3 and 4 are set on every read.
	u8 value = cd.ctrl;
	value = static_cast<u8>((value & ~0x20) | (cd.resultReady ? 0x20 : 0));
	if (cd.ocup)
		value |= 0x40 | 0x10 | 0x08;
	else
		value = static_cast<u8>((value & ~0x40) | 0x10 | 0x08);
	cd.ctrl = value;
	iopHwStore<u8>(CDROM_REGISTERS, value);
	return value;
}

u8 cdromReadResult()
{
	u8 value = 0;
	if (cd.resultReady && oddIndex())
	{
		// resultReady implies resultPos < resultCount, so the byte can be read before the check;
		// the last byte clears the flag.
		value = cd.result[cd.resultPos++];
		if (cd.resultPos >= cd.resultCount)
			cd.resultReady = 0;
	}
	iopHwStore<u8>(CDROM_REGISTERS + 1, value);
	return value;
}

// Past the armed sector the port answers 0 and stays where it is.
u8 cdromReadData()
{
	if (!cd.readed || cd.transferCursor >= armedEnd())
		return 0;
	return cd.transfer[cd.transferCursor++];
}

u8 cdromReadIrqFlags()
{
	u8 value = 0;
	// With stat 3 an odd index reads 0xE3 and an even one 0xFF; with nothing pending both read 0.
	if (cd.stat)
		value = oddIndex() ? static_cast<u8>(cd.stat | 0xE0) : 0xFF;
	iopHwStore<u8>(CDROM_REGISTERS + 3, value);
	return value;
}

void cdromWriteReg0(u8 value)
{
	cd.ctrl = static_cast<u8>((cd.ctrl & ~3) | value);
	if (value == 0)
	{
		cd.paramCount = 0;
		cd.paramPos = 0;
		cd.resultReady = 0;
	}
}

void cdromWriteReg1(u8 value)
{
	cd.cmd = value;
	cd.ocup = 0;
	if (!oddIndex())
		cdromWriteCommand();
}

void cdromWriteParam(u8 value)
{
	if (oddIndex())
	{
		if (value == 7)
		{
			cd.paramPos = 0;
			cd.paramCount = 0;
			cd.resultReady = 0;
			cd.ctrl = 0;
		}
		else
			cd.reg2 = value;
	}
	else if (cd.paramPos < sizeof(cd.param))
	{
		// Writing index 0 or the value 7 at an odd index starts the list again; a ninth parameter
		// is dropped.
		cd.param[cd.paramPos++] = value;
		cd.paramCount++;
	}
}

void cdromWriteReg3(u8 value)
{
	if (value == 7 && oddIndex())
	{
		// Clearing stat lets postponed events go on. If a step is queued in irq it is scheduled
		// now, so its answer cannot overwrite the first before the guest has acknowledged it.
		cd.stat = 0;
		if (cd.irq == IRQ_NONE)
			cd.irq = 0;
		else if (cd.irq != 0)
			iopScheduleEvent(IopEvent_CdromCmd, static_cast<s32>(cd.eCycle));
	}
	else if (value == 0x80 && !oddIndex() && !cd.readed)
	{
		// Arms the sector once: readed stays set, so another 0x80 does not rewind the cursor until
		// cdromReadIrq delivers a new sector.
		cd.readed = 1;
		cd.transferCursor = dataOnly() ? 12 : 0;
	}
}

// ---------------------------------------------------------------------------------------
// Commands

void cdromWriteCommand()
{
	// These numbers are no commands: nothing changes, not even the answer an acknowledgment
	// brings on.
	if (cd.cmd == 0x12 || cd.cmd == 0x17 || cd.cmd == 0x18 || cd.cmd == 0x1D || cd.cmd > 0x1E)
		return;
	u32 delay = 2048;
	// The command number doubles as the step that cdromCommandIrq will run, unless a case below
	// replaces it.
	cd.irq = cd.cmd;
	switch (cd.cmd)
	{
		case 0x02:
			stopReading();
			for (int i = 0; i < 3; ++i)
				cd.setSector[i] = fromBcd(cd.param[i]);
			cd.setSector[3] = 0;
			// A position of 00:00:00 means the last seek target, which commands 0x15 and 0x16
			// store.
			if (cd.setSector[0] == 0 && cd.setSector[1] == 0 && cd.setSector[2] == 0)
				std::memcpy(cd.setSector, cd.setSectorSeek, sizeof(cd.setSector));
			break;
		case 0x03: cd.play = 1; break;
		case 0x04:
			if (cd.cdPosition < 170)
				cd.cdPosition++;
			break;
		case 0x05:
			if (cd.cdPosition > 1)
				cd.cdPosition--;
			break;
		case 0x06:
		case 0x1B:
			stopReading();
			cd.reading = cd.cmd == 0x06 ? 1 : 2;
			// Nonzero refuses arming until the first sector arrives and cdromReadIrq clears it.
			cd.readed = 0xFF;
			// Step 0xFA acknowledges the command and starts the sector loop.
			cd.irq = 0xFA;
			break;
		case 0x07:
		case 0x08:
		case 0x0A:
		case 0x1C: stopPlaying(); break;
		case 0x09:
			stopPlaying();
			delay = 262144;
			break;
		case 0x0D:
			cd.file = cd.param[0];
			cd.channel = cd.param[1];
			break;
		case 0x0E: cd.mode = cd.param[0]; break;
		case 0x15:
		case 0x16: std::memcpy(cd.setSectorSeek, cd.setSector, sizeof(cd.setSector)); break;
		default: break;
	}
	// The answer comes with the event; the type is cleared here, so no line rises yet.
	cd.ctrl |= 0x80;
	cd.stat = 0;
	iopScheduleEvent(IopEvent_CdromCmd, static_cast<s32>(delay));
}

void cdromCommandIrq()
{
	// The guest has not acknowledged the last interrupt, so the step waits another 2048 cycles
	// with irq untouched.
	if (cd.stat)
	{
		iopScheduleEvent(IopEvent_CdromCmd, 2048);
		return;
	}
	cd.ctrl &= ~0x80;
	const u8 irq = cd.irq;
	cd.irq = IRQ_NONE;
	// Second steps are numbered as the command plus 0x20: 0x09 continues as 0x29, 0x15 as 0x35,
	// 0x1A as 0x3A.
	switch (irq)
	{
		case 0x00:
		case 0x02:
		case 0x0B:
		case 0x0C:
		case 0x0D:
		case 0x0E:
			cd.statP |= 2;
			answer({cd.statP});
			cd.stat = 3;
			break;
		case 0x01:
			answer({cd.statP});
			cd.stat = 3;
			break;
		case 0x03:
			answer({cd.statP});
			cd.stat = 3;
			// Set after the answer was built, so this reply still shows the status from before
			// playback.
			cd.statP |= 0x82;
			break;
		case 0x04:
		case 0x05:
		case 0x07:
		case 0x35:
		case 0x36:
		case 0x3E:
			cd.statP |= 2;
			answer({cd.statP});
			cd.stat = 2;
			break;
		case 0x08:
			cd.statP &= ~2;
			answer({cd.statP});
			cd.stat = 2;
			break;
		case 0x09:
			answer({cd.statP});
			cd.stat = 3;
			nextStep(0x29);
			break;
		case 0x29:
			cd.statP = static_cast<u8>((cd.statP & ~0x20) | 2);
			answer({cd.statP});
			cd.stat = 2;
			break;
		case 0x0A:
			cd.statP = 2;
			answer({2});
			cd.stat = 3;
			nextStep(0x2A);
			break;
		case 0x2A:
			answer({cd.statP});
			cd.stat = 2;
			break;
		case 0x0F:
			cd.statP |= 2;
			answer({cd.statP, static_cast<u8>(cd.mode), static_cast<u8>(cd.file), static_cast<u8>(cd.channel), 0, 0});
			cd.stat = 3;
			break;
		case 0x10:
			// The first eight bytes of the sector buffer are the sector's 4-byte header and 4-byte
			// subheader.
			std::copy(cd.transfer, cd.transfer + 8, cd.result);
			cd.resultCount = 8;
			cd.resultPos = 0;
			cd.resultReady = 1;
			cd.stat = 3;
			break;
		case 0x11:
		{
			// The relative second is the position's minus 2, without a borrow from the minute.
			const u8 second = toBcd(static_cast<u8>(fromBcd(cd.prev[1]) - 2));
			answer({1, 1, cd.prev[0], second, cd.prev[2], cd.prev[0], cd.prev[1], cd.prev[2]});
			cd.stat = 3;
			break;
		}
		case 0x13:
		{
			cd.statP |= 2;
			CdvdTrackNumbers tn = {};
			if (cdvdActiveApi->getTN(&tn) == -1)
			{
				answer({cd.statP});
				answerTrackFailure();
				break;
			}
			cd.tn[0] = toBcd(tn.firstTrack);
			cd.tn[1] = toBcd(tn.lastTrack);
			answer({cd.statP, cd.tn[0], cd.tn[1]});
			cd.stat = 3;
			break;
		}
		case 0x14:
		{
			cd.track = fromBcd(cd.param[0]);
			cd.statP |= 2;
			CdvdTrackInfo td = {};
			if (cdvdActiveApi->getTD(cd.track, &td) == -1)
			{
				answer({cd.statP});
				answerTrackFailure();
				break;
			}
			// Disc times start 150 frames before sector 0: sector 16 becomes 166, which is
			// 00:02:16.
			const u32 lsn = td.lsn + 150;
			cd.td[0] = toBcd(lsn / 4500);
			cd.td[1] = toBcd(lsn / 75 % 60);
			cd.td[2] = toBcd(lsn % 75);
			answer({cd.statP, cd.td[2], cd.td[1], cd.td[0]});
			cd.stat = 3;
			break;
		}
		case 0x15:
		case 0x16:
		case 0x1E:
			cd.statP |= 2;
			answer({cd.statP});
			cd.stat = 3;
			nextStep(irq == 0x15 ? 0x35 : irq == 0x16 ? 0x36 : 0x3E);
			break;
		case 0x19:
			cd.stat = 3;
			switch (cd.param[0])
			{
				case 0x20: answer({0x98, 0x06, 0x10, 0xC3}); break;
				case 0x22: answer({'f', 'o', 'r', ' ', 'E', 'u', 'r', 'o'}); break;
				case 0x23:
				case 0x24: answer({'C', 'X', 'D', '2', '9', '4', '0', 'Q'}); break;
				default: break;
			}
			break;
		case 0x1A:
			cd.statP |= 2;
			answer({cd.statP});
			cd.stat = 3;
			nextStep(0x3A);
			break;
		case 0x3A:
			answer({0x00, 0x80, 0x00, 0x00, 'V', 'E', 'L', 'K'});
			cd.stat = 2;
			break;
		case 0x1C:
			cd.statP = 2;
			answer({2});
			cd.stat = 3;
			break;
		case 0xFA:
			// If reading was stopped meanwhile, stat stays 0 and no interrupt follows.
			if (cd.reading)
			{
				cd.statP |= 2;
				answer({cd.statP});
				cd.stat = 3;
				cdromReadTrack();
				iopScheduleEvent(IopEvent_CdromRead, static_cast<s32>(sectorReadTime()));
			}
			break;
		case 0xFD:
		case 0xFF: break;
		default: cd.stat = 2; break;
	}
	// With reg2 at 0x18 the answer and stat can still be polled, but the interrupt line stays
	// down.
	if (cd.stat && cd.reg2 != 0x18)
		raiseLine2();
}

// ---------------------------------------------------------------------------------------
// Sector reads

void cdromReadTrack()
{
	for (int i = 0; i < 3; ++i)
		cd.prev[i] = toBcd(cd.setSector[i]);
	// Takes the 150 lead-in frames off again: 00:02:16 is 150 + 16 - 150 = sector 16. prev keeps
	// this position in BCD for command 0x11.
	const u32 sector = cd.setSector[0] * 4500u + cd.setSector[1] * 75u + cd.setSector[2] - 150u;
	cdvdLastReadSector = sector;
	cdvdLastReadSize = SECTOR_BYTES;
	cd.readResult = cdvdSourceReadTrack(sector, CdvdRead_NoSync2340);
}

void cdromReadIrq()
{
	if (!cd.reading)
		return;
	if (cd.stat)
	{
		iopScheduleEvent(IopEvent_CdromRead, 2048);
		return;
	}
	cd.statP |= 0x22;
	answer({cd.statP});
	cd.ocup = 1;
	// 0 means the read was started; the fetch replaces it with its own result, where -1 is
	// failure.
	if (cd.readResult == 0)
		cd.readResult = cdvdFetchSector(cdvdLastReadSector);

	if (cd.readResult == -1)
	{
		// The guest learns of the failure by the interrupt, as of a sector.
		std::memset(cd.transfer, 0, 2352);
		cd.result[0] |= 1;
		cd.stat = 5;
		// setSector has not advanced here, so the same sector is tried again.
		cdromReadTrack();
		iopScheduleEvent(IopEvent_CdromRead, static_cast<s32>(sectorReadTime()));
		raiseLine2();
		return;
	}

	cd.stat = 1;
	// Must precede cdromReadTrack below, which starts the read at setSector.
	advanceSetSector();
	cd.readed = 0;
	// Byte 6 is the subheader's submode, whose top bit marks the end of a file. With mode bit 1
	// set, reading stops there, and the guest's acknowledgment brings on step 9, the answer of the
	// pause command.
	if ((cd.transfer[6] & 0x80) && (cd.mode & 2))
	{
		raiseLine2();
		nextStep(9);
		stopReading();
		return;
	}
	cdromReadTrack();
	iopScheduleEvent(IopEvent_CdromRead, static_cast<s32>(sectorReadTime()));
	raiseLine2();
}

// ---------------------------------------------------------------------------------------
// DMA channel 3

void cdromDmaTransfer(u32 chcr, u32 madr, u32 bcr)
{
	if (chcr == 0x41000200)
		return;
	if (chcr == 0x11000000 || chcr == 0x11400100)
	{
		if (!cd.readed)
			return;
		// Only what is left of the armed sector is copied; the rest of the block is zeros.
		const u32 size = (bcr & 0xffff) * 4;
		std::vector<u8> block(size, 0);
		const u32 end = armedEnd();
		// The mode may change after arming and leave the cursor beyond the new end, as at 2340
		// with an end of 2060. That counts as nothing left, where a plain subtraction would wrap.
		const u32 left = cd.transferCursor < end ? end - cd.transferCursor : 0;
		const u32 copied = std::min(size, left);
		std::memcpy(block.data(), cd.transfer + cd.transferCursor, copied);
		cd.transferCursor += copied;
		cdvdCopyToIopRam(madr, block.data(), size);
	}
	cdvdDma3Complete();
}

// ---------------------------------------------------------------------------------------
// Savestate

void cdromStateFreeze(StateStream& stream)
{
	stream.FreezeTag("cdrom");
	if (stream.IsSaving())
	{
		stream.Freeze(cdromState);
		return;
	}
	// Loading into a local record leaves the running state untouched if the checks throw.
	CdromState loaded;
	stream.Freeze(loaded);
	// These bounds protect the unchecked indexing in the register functions. A ready result needs
	// an unread byte, because cdromReadResult reads before it compares.
	const bool fits = loaded.paramCount <= sizeof(loaded.param) && loaded.paramPos <= sizeof(loaded.param) &&
		loaded.resultCount <= sizeof(loaded.result) && loaded.resultPos <= loaded.resultCount &&
		(!loaded.resultReady || loaded.resultPos < loaded.resultCount) && loaded.transferCursor <= SECTOR_BYTES;
	if (!fits)
		throw Exception::SaveStateLoadError(L"cdrom").SetMessages("The savestate's CD-ROM state is damaged.");
	cdromState = loaded;

	// The source's buffer must hold the sector that the next read event fetches.
	if (cdromState.reading)
		cdromReadTrack();
}
