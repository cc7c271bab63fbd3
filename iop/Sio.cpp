// The SIO byte machine: every byte written to the data register (by the IOP or through SIO2)
// advances the pad, multitap or memory-card sequence and sets up the answer that the next
// data read returns. Card data goes through the memory-card component's table; a failing or
// out-of-range card access answers 0xFF where the terminator belongs, so the driver sees an
// error instead of a write that never landed.
#include "Sio.h"
#include "IopHw.h"
#include "R3000.h"
#include "Sio2.h"

#include "System/EmuConfig.h"
#include "System/MemoryCardFile.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <cstring>

// Simulates the serial port to pads, multitaps and memory cards, one byte at a time, over the
// shared sioState. sioWriteByte passes a byte to the sequence in progress; with none, startByte
// chooses one from the byte's value. The handlers lay answers out in buf, where pos is the current
// byte and bufCount the index of the last one. Reads do not move pos, so sioReadByte returns the
// answer to the latest write and, at bufCount, marks the exchange as finished in the status.
// Writing the control register can abandon a sequence at any point.
SioState sioState;
// Per port, how many more card exchanges with slot 0 answer as if no card were inserted.
u32 sioEjectCounter[2];

namespace
{
	const u32 SIO_EVENT = 16;  // cleared by the reset, never scheduled
	const u32 RECV1_PRESENT = 0x1100;
	const u32 RECV1_ABSENT = 0x1D100;
	const u8 CARD_ERROR = 0xff;
	// The longest card transfer: a refused length of 255 still runs to its own end.
	const u32 SIO_LONGEST_TRANSFER = 255 + 5;
	// Longer card data does not fit the response buffer with its checksum and terminator.
	const u32 SIO_LONGEST_CARD_DATA = 250;
	const u32 MCD_CRC_SLOTS = 8;

	SioState& s = sioState;

	u32 port() { return (s.ctrlReg >> 13) & 1; }
	bool selected() { return (s.ctrlReg & 2) != 0; }

	// Bytes past the buffer are never stored and answer 0xff, as an idle line does.
	void put(u32 index, u8 value)
	{
		if (index < SIO_BUFFER_SIZE)
			s.buf[index] = value;
	}
	u8 at(u32 index) { return index < SIO_BUFFER_SIZE ? s.buf[index] : 0xff; }

	void raiseInterrupt()
	{
		s.statReg |= 0x200;
		iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | 0x80);
	}

	// Needs bufCount set first; it is the terminator's index.
	void endWith(u8 beforeTerminator)
	{
		put(s.bufCount - 1, beforeTerminator);
		put(s.bufCount, s.terminator);
	}

	// An answer ending at last, with 0x2b at ack and the terminator after it; a card response
	// code for SIO2 unless 0.
	void frame(u32 last, u32 ack, u32 response)
	{
		// Stored without put's bounds check, so ack + 1 must lie inside the buffer. It may be less
		// than last: frame(8, 2, 0x8c) puts 0x2b at 2 and the terminator at 3, and the rest up to
		// 8 keeps its fill.
		s.bufCount = last;
		s.buf[ack] = 0x2b;
		s.buf[ack + 1] = s.terminator;
		if (response)
			sio2State.cardResponse = response;
	}

	// The card the current command addresses.
	u32 slot() { return s.mcdSlot[port()]; }

	// The card's byte offset of the current page and position, or -1 when size bytes from there
	// lie beyond the card (the page number comes from the guest).
	s64 cardOffset(u64 pageOffset, u32 size)
	{
		McdSizeInfo info = {512, 16, 0x4000};
		if (mcdComponent)
			mcdComponent->GetSizeInfo(mcdComponent, port(), slot(), &info);
		// In 64 bits, so a large page number cannot wrap round to an offset inside the card; the
		// second bound keeps the end within the component's 32-bit offsets.
		const u64 cardBytes = static_cast<u64>(info.McdSizeInSectors) * MCD_PAGE_SIZE;
		return pageOffset + size <= cardBytes && pageOffset + size <= 0xffffffffu ? static_cast<s64>(pageOffset) : -1;
	}

	void cardError(u32 terminatorPos, const char* what)
	{
		put(terminatorPos, CARD_ERROR);
		ConsoleError(MainConsole, "(SIO) Memory card %s failed on port %u, slot %u (page 0x%x, offset 0x%x).", what, port(),
			slot(), s.mcdSector, s.mcdOffset);
	}

	bool cardPresent()
	{
		return mcdComponent && mcdComponent->IsPresent(mcdComponent, port(), slot()) != 0;
	}

	u8 padStartPoll(int pad) { return PADstartPoll ? PADstartPoll(pad) : 0xff; }
	u8 padPoll(u8 value) { return PADpoll ? PADpoll(value) : 0xff; }
	// Without the entry only the first slot of a port has a pad.
	s32 padSetSlot(u8 portNumber, u8 slotNumber) { return PADsetSlot ? PADsetSlot(portNumber, slotNumber) : slotNumber == 1; }

	void startByte(u8 value)
	{
		switch (value)
		{
			case 0x01:
			case 0x21:
			case 0x61:
			case 0x81: break;
			default: return;
		}
		s.statReg = static_cast<u16>((s.statReg & ~4) | 2);
		s.pos = 0;
		s.packetSize = 1;
		// Until this is set again, DMA bytes cannot start another sequence; see sioWriteByte.
		s.blockStart = 0;
		const u32 p = port();
		switch (value)
		{
			case 0x01:
				// Stands for an absent pad; otherwise padByte replaces it, working from the second
				// answer byte.
				s.bufCount = 4;
				s.padState = 1;
				sio2State.recv1 = RECV1_PRESENT;
				// The plugin numbers ports and slots from 1. A refusal counts as an absent pad
				// only for the slots behind a multitap, not for slot 0.
				if ((s.ctrlReg & 2) && padSetSlot(static_cast<u8>(p + 1), static_cast<u8>(s.padSlot[p] + 1)) == 0 &&
					s.padSlot[p] != 0)
				{
					sio2State.recv1 = RECV1_ABSENT;
					s.padState = 3;
				}
				else
					s.buf[0] = padStartPoll(static_cast<int>(p + 1));
				break;
			case 0x21:
				s.mtapState = 1;
				sio2State.recv1 = RECV1_ABSENT;
				if (s.ctrlReg & 2)
				{
					if (sioIsMultitapEnabled(p))
					{
						s.buf[0] = 0xff;
						s.buf[1] = 0x80;
						s.buf[2] = 0x5a;
						s.bufCount = 3;
						sio2State.recv1 = RECV1_PRESENT;
					}
					else
						s.padSlot[p] = s.mcdSlot[p] = 0;
				}
				break;
			case 0x61: sio2State.recv1 = RECV1_PRESENT; break;
			default:
			{
				static const u8 cardHello[4] = {0xff, 0xff, 0x5a, 0x5d};
				std::memcpy(s.buf, cardHello, sizeof(cardHello));
				s.bufCount = 8;
				s.mcdState = 1;
				s.mcdRwMode = 0;
				if (s.mcdSlot[p] == 0 && sioEjectCounter[p] != 0)
				{
					--sioEjectCounter[p];
					sio2State.recv1 = RECV1_ABSENT;
				}
				else
					sio2State.recv1 = cardPresent() ? RECV1_PRESENT : RECV1_ABSENT;
				break;
			}
		}
		raiseInterrupt();
	}

	void padByte(u8 value)
	{
		switch (s.padState)
		{
			case 1:
				if (!(value & 0x40))
				{
					s.padState = 0;
					return;
				}
				s.padState = 2;
				s.pos = 1;
				if (selected())
				{
					s.buf[1] = padPoll(value);
					++s.packetSize;
				}
				// The low half of the second answer byte counts pairs of data bytes, 0 meaning 16:
				// 0x41 gives 2 * 1 + 2 = 4 and 0x73 gives 8, while 0 gives 2 * 16 + 2 = 34.
				s.bufCount = (s.buf[1] & 0xf) ? 2u * (s.buf[1] & 0xf) + 2 : 34;
				break;
			case 2:
				++s.pos;
				if (selected())
				{
					put(s.pos, padPoll(value));
					++s.packetSize;
				}
				if (s.pos >= s.bufCount)
				{
					s.padState = 0;
					return;
				}
				break;
			default:
				++s.pos;
				if (s.pos >= s.bufCount)
				{
					s.padState = 0;
					return;
				}
				break;
		}
		raiseInterrupt();
	}

	void multitapByte(u8 value)
	{
		const u32 p = port();
		switch (s.mtapState)
		{
			case 1:
				s.pos = 1;
				if (value == 0x12 || value == 0x13)
				{
					s.buf[3] = 4;  // four slots
					s.mtapState = 2;
					s.bufCount = 5;
				}
				else if (value == 0x21 || value == 0x22)
				{
					s.bufCount = 6;
					// The command number serves as the state, so the next byte lands in the
					// default branch as the slot number and the command says whose slot it is.
					s.mtapState = value;
				}
				else
				{
					// No such multitap command: the sequence ends here.
					s.mtapState = 0;
					break;
				}
				s.buf[s.bufCount - 1] = 0;
				s.buf[s.bufCount] = 0;
				break;
			case 2:
				++s.pos;
				++s.packetSize;
				if (s.pos >= s.bufCount)
					s.mtapState = 0;
				break;
			default:
				++s.packetSize;
				++s.pos;
				if ((s.ctrlReg & 2) && sioIsMultitapEnabled(p))
					(s.mtapState == 0x21 ? s.padSlot : s.mcdSlot)[p] = value;
				s.mtapState = 2;
				break;
		}
		raiseInterrupt();
	}

	void cardCommand(u8 value)
	{
		++s.packetSize;
		raiseInterrupt();
		// After 0x52 or 0x57 the state stays at 1, and bytes only advance pos until the sequence
		// is reset.
		if (s.mcdRwMode != 0)
		{
			++s.pos;
			return;
		}
		s.pos = 1;
		if (value == 0x24 || value == 0x25)
		{
			// The state stays at 1, so the following byte is taken as a command too.
			s.mcdCommand = value;
			return;
		}
		// Kept because 0x81 reports differently after a write (0x42) than after a read (0x43).
		const u8 previous = s.mcdCommand;
		std::memset(s.buf, 0xff, sizeof(s.buf));
		s.mcdState = 99;
		s.mcdCommand = value;
		switch (value)
		{
			case 0x81:
				if (previous == 0x42)
					sio2State.recv1 = 0x1600;
				else if (previous == 0x43)
					sio2State.recv1 = 0x1700;
				// fall through
			case 0x11:
			case 0x12: frame(8, 2, 0x8c); break;
			case 0x21:
			case 0x22:
			case 0x23:
				s.mcdSector = 0;
				s.mcdOffset = 0;
				frame(8, 7, 0x8c);
				break;
			case 0x26:
			{
				McdSizeInfo info = {512, 16, 0x4000};
				if (mcdComponent)
					mcdComponent->GetSizeInfo(mcdComponent, port(), slot(), &info);
				const u8 sizes[8] = {u8(info.SectorSize), u8(info.SectorSize >> 8), u8(info.EraseBlockSizeInSectors),
					u8(info.EraseBlockSizeInSectors >> 8), u8(info.McdSizeInSectors), u8(info.McdSizeInSectors >> 8),
					u8(info.McdSizeInSectors >> 16), u8(info.McdSizeInSectors >> 24)};
				// The terminator that frame puts at 3 is overwritten by the sizes, so it is stored
				// again at 12. The default sizes 512, 16 and 0x4000 become 00 02 10 00 00 40 00
				// 00, with checksum 0x02 ^ 0x10 ^ 0x40 = 0x52.
				frame(12, 2, 0x83);
				std::memcpy(&s.buf[3], sizes, sizeof(sizes));
				s.buf[11] = sioXorChecksum(8, sizes);
				s.buf[12] = s.terminator;
				break;
			}
			case 0x27:
			case 0x28:
			case 0xbf: frame(4, 3, 0x8b); break;
			case 0x42:
			case 0x43:
			case 0x82: frame(133, 132, 0); break;
			case 0x52:
			case 0x57:
				s.mcdRwMode = value == 0x52 ? 1 : 2;
				s.mcdState = 1;
				endWith(0x2b);
				break;
			default:
				s.mcdState = 0;
				endWith(0x2b);
				break;
		}
	}

	// Takes the length at position 2, the data from 3 and the checksum at n + 3. A 128-byte write
	// has data at 3-130, the checksum at 131 and the terminator at 133. Nothing reaches the card
	// before the checksum has matched.
	void cardWrite(u8 value)
	{
		const u32 n = s.bufCount - 5;
		if (s.pos == 2)
		{
			s.bufCount = value + 5u;
			std::memset(s.buf, 0xff, sizeof(s.buf));
			if (value <= SIO_LONGEST_CARD_DATA)
				endWith(0x2b);
			else
				ConsoleError(MainConsole, "(SIO) Memory card write of %u bytes refused: longer than %u.", value,
					SIO_LONGEST_CARD_DATA);
			return;
		}
		// A refused length: its bytes run through and every answer is 0xff.
		if (n > SIO_LONGEST_CARD_DATA)
			return;
		if (s.pos <= n + 2)
			put(s.pos, value);
		else if (s.pos == n + 3)
		{
			if (value != sioXorChecksum(n, &s.buf[3]))
				return;
			const s64 offset = cardOffset(static_cast<u64>(s.mcdSector) * MCD_PAGE_SIZE + s.mcdOffset, n);
			if (offset < 0 || !mcdComponent ||
				mcdComponent->Save(mcdComponent, port(), slot(), &s.buf[3], static_cast<u32>(offset), static_cast<int>(n)) == 0)
			{
				cardError(s.bufCount, "write");
				return;
			}
			s.buf[s.bufCount - 1] = value;
			// Consecutive writes follow one another: two of 128 bytes after a page command go to
			// offsets 0 and 128. A failed write does not advance.
			s.mcdOffset += n;
		}
	}

	// The whole answer is prepared when the length arrives: for 128 bytes, 0x2b at 3, data at
	// 4-131, checksum at 132 and terminator at 133. Later bytes only move pos over it.
	void cardRead(u8 value)
	{
		if (s.pos != 2)
			return;
		const u32 n = value;
		s.bufCount = n + 5;
		if (n > SIO_LONGEST_CARD_DATA)
		{
			std::memset(s.buf, 0xff, sizeof(s.buf));
			ConsoleError(MainConsole, "(SIO) Memory card read of %u bytes refused: longer than %u.", n, SIO_LONGEST_CARD_DATA);
			return;
		}
		s.buf[3] = 0x2b;
		const s64 offset = cardOffset(static_cast<u64>(s.mcdSector) * MCD_PAGE_SIZE + s.mcdOffset, n);
		const bool read = offset >= 0 && mcdComponent &&
			mcdComponent->Read(mcdComponent, port(), slot(), &s.buf[4], static_cast<u32>(offset), static_cast<int>(n)) != 0;
		s.mcdOffset += n;
		s.buf[n + 4] = sioXorChecksum(n, &s.buf[4]);
		s.buf[n + 5] = s.terminator;
		// Comes last, as it overwrites the terminator just stored.
		if (!read)
			cardError(n + 5, "read");
	}

	// The command was position 1, so its first parameter arrives at 2. No interrupt is raised from
	// here, unlike for pad and multitap bytes.
	void cardByte(u8 value)
	{
		++s.packetSize;
		++s.pos;
		switch (s.mcdCommand)
		{
			case 0x21:
			case 0x22:
			case 0x23:
				if (s.pos >= 2 && s.pos <= 5)
				{
					// Lowest byte first: 10 02 00 00 at positions 2 to 5 gives page 0x210.
					const u32 shift = 8 * (s.pos - 2);
					s.mcdSector = (s.mcdSector & ~(0xffu << shift)) | static_cast<u32>(value) << shift;
				}
				break;
			case 0x27:
				if (s.pos == 2)
				{
					s.terminator = value;
					s.buf[4] = value;
				}
				break;
			case 0x28:
				if (s.pos == 2)
				{
					s.buf[2] = 0x2b;
					s.buf[3] = s.terminator;
					s.buf[4] = 0x55;
				}
				break;
			case 0x42: cardWrite(value); break;
			case 0x43: cardRead(value); break;
			case 0x82:
				if (s.pos == 2)
				{
					s.buf[2] = 0x2b;
					s.buf[3] = s.terminator;
					// Rounds down to the first of 16 pages: page 0x25 erases from 0x20.
					const s64 offset = cardOffset(static_cast<u64>(s.mcdSector & ~15u) * MCD_PAGE_SIZE, MCD_ERASE_BLOCK_SIZE);
					if (offset < 0 || !mcdComponent ||
						mcdComponent->EraseBlock(mcdComponent, port(), slot(), static_cast<u32>(offset)) == 0)
						cardError(3, "erase");
				}
				break;
		}
		// Checked after the switch, because the length byte of 0x42 and 0x43 changes bufCount.
		if (s.pos >= s.bufCount)
			s.mcdState = 0;
	}
}

void sioReset()
{
	std::memset(&s, 0, sizeof(s));
	s.statReg = 5;
	s.packetSize = 0;
	s.terminator = 0x55;
	sioEjectCounter[0] = sioEjectCounter[1] = 0;
}

// A byte from SIO2's DMA that finds no active sequence is dropped unless blockStart is set, so the
// rest of a finished exchange cannot be mistaken for a new start.
void sioWriteByte(u8 value, bool fromSio2Dma)
{
	if (s.padState >= 1 && s.padState <= 3)
		padByte(value);
	else if (s.mcdState == 1)
		cardCommand(value);
	else if (s.mcdState == 99)
		cardByte(value);
	else if (s.mtapState == 1 || s.mtapState == 2 || s.mtapState == 0x21 || s.mtapState == 0x22)
		multitapByte(value);
	else if (!fromSio2Dma || s.blockStart)
		startByte(value);
}

u8 sioReadByte()
{
	if (!(s.statReg & 2))
		return 0xff;
	const u8 value = at(s.pos);
	if (s.pos == s.bufCount)
	{
		s.statReg = static_cast<u16>((s.statReg & ~2) | 4);
		if (s.padState == 2)
			s.padState = 0;
	}
	return value;
}

void sioWriteCtrl(u16 value)
{
	s.ctrlReg = static_cast<u16>(value & ~0x10);
	if (value & 0x10)
		s.statReg &= static_cast<u16>(~0x200);
	// Slot selections, the card page and the terminator survive this.
	if ((s.ctrlReg & 0x40) || s.ctrlReg == 0)
	{
		iopRegs.pendingEvents &= ~(1u << SIO_EVENT);
		s.mtapState = s.padState = s.mcdState = s.pos = 0;
		s.statReg = 5;
	}
}

bool sioIsMultitapEnabled(u32 port)
{
	return emuConfig.options.Get(port == 0 ? EmuOption_MultitapPort0 : EmuOption_MultitapPort1);
}

u8 sioXorChecksum(u32 count, const u8* bytes)
{
	u8 sum = 0;
	for (u32 i = 0; i < count; ++i)
		sum ^= bytes[i];
	return sum;
}

void sioStateFreeze(StateStream& stream)
{
	stream.FreezeTag("sio");
	u64 crcs[2][MCD_CRC_SLOTS] = {};
	if (stream.IsSaving())
	{
		for (u32 p = 0; p < 2; ++p)
			crcs[p][0] = mcdComponent ? mcdComponent->GetCrc(mcdComponent, p, 0) : 0;
		stream.Freeze(s);
		stream.Freeze(crcs);
		return;
	}

	// Read into a copy so that a damaged state leaves the running one untouched.
	SioState loaded;
	stream.Freeze(loaded);
	stream.Freeze(crcs);
	// In the PS1-card modes the position is the machine's own and may run on; reads past the
	// buffer answer 0xff.
	if (loaded.bufCount > SIO_LONGEST_TRANSFER || (loaded.mcdRwMode == 0 && loaded.pos > loaded.bufCount))
		throw Exception::SaveStateLoadError(L"sio").SetMessages("The savestate's SIO state is damaged.");
	s = loaded;
	if (!emuConfig.options.Get(EmuOption_McdEnableEjection))
		return;
	for (u32 p = 0; p < 2; ++p)
	{
		const u64 current = mcdComponent ? mcdComponent->GetCrc(mcdComponent, p, 0) : 0;
		// A card that differs from the saved one is reported absent for the next 128 exchanges
		// with slot 0, as if it had been swapped.
		if (current != crcs[p][0])
			sioEjectCounter[p] = 128;
	}
}
