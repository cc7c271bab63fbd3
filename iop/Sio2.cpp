// SIO2, the PS2-mode serial interface: the driver's command words frame the bytes it pushes in
// (FIFO register or DMA channel 11), each byte runs through the SIO machine, and the answers
// are collected for the FIFO register or DMA channel 12. Runs on the EE core thread.
#include "Sio2.h"
#include "IopHw.h"
#include "R3000.h"
#include "Sio.h"
#include "cdvd/CdvdDrive.h"

#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <algorithm>
#include <vector>

namespace
{
	const u32 SIO_EVENT = 16;
	const u32 DMA11_MADR = 0x1f801540;
	const u32 DMA11_CHCR = 0x1f801548;
	const u32 DMA12_MADR = 0x1f801550;
	const u32 DMA12_CHCR = 0x1f801558;
	const u32 SEND3_WORDS = 16;

	Sio2State& s = sio2State;

	void byteIn(u8 value, bool fromDma)
	{
		// The list of command words ends at a zero word or after the sixteenth.
		if (s.cmdLength == 0 && s.cmdIndex < SEND3_WORDS && s.send3[s.cmdIndex] != 0)
		{
			const u32 word = s.send3[s.cmdIndex++];
			s.cmdLength = (word >> 8) & 0x1ff;
			sioWriteCtrl((word & 1) ? 0x2002 : 0x0002);
		}
		if (s.cmdLength != 0)
			--s.cmdLength;

		sioWriteByte(value, fromDma);

		if (s.bufSize >= SIO2_BUFFER_SIZE)
		{
			if (fromDma)
				ConsoleWriteLine(MainConsole, "*ORVEX*: sendSize >= %d", static_cast<int>(SIO2_BUFFER_SIZE));
			else
				ConsoleWarning(MainConsole, "*ORVEX*: sendSize >= %d", static_cast<int>(SIO2_BUFFER_SIZE));
			return;
		}
		s.buffer[s.bufSize++] = sioReadByte();
	}

	u32 blockBytes(u32 bcr) { return (bcr & 0xffff) * 4; }
	u32 blockCount(u32 bcr) { return bcr >> 16; }
	// Size x count / 4 cycles, as a scheduling distance.
	s32 dmaCycles(u64 bytes) { return static_cast<s32>(std::min<u64>(bytes / 16, 0x7fffffff)); }
}

void sio2WriteCtrl(u32 value)
{
	s.ctrl = value;
	if (value & 1)
	{
		iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | (1u << 17));
		iopTestIntc();
		s.ctrl &= ~1u;
		s.readPos = 0;
		return;
	}
	iopRegs.pendingEvents &= ~(1u << SIO_EVENT);
	s.bufSize = s.cmdIndex = s.cmdLength = 0;
	sioState.ctrlReg = 0x40;
	sioState.mtapState = sioState.padState = sioState.mcdState = sioState.pos = 0;
	sioState.statReg = 5;
}

u32 sio2ReadRecv3()
{
	if (s.cardResponse == 0x83 || s.cardResponse == 0x8b || s.cardResponse == 0x8c)
	{
		sioState.packetSize = s.cardResponse;
		s.cardResponse = 0;
		return sioState.packetSize;
	}
	return sioState.packetSize << 16;
}

void sio2FifoIn(u8 value) { byteIn(value, false); }
void sio2DmaByte(u8 value) { byteIn(value, true); }

void sio2Dma11Start(u32 bcr, u32 madr, u32 chcr)
{
	if (chcr != 0x01000201)
		return;
	const u32 size = blockBytes(bcr);
	u32 address = madr & (IOP_RAM_SIZE - 1);
	// The whole transfer ends once the answers fill the buffer, so it is short whatever the
	// guest's block count.
	for (u32 block = 0; block < blockCount(bcr) && s.bufSize < SIO2_BUFFER_SIZE; ++block)
	{
		sioState.blockStart = 1;
		for (u32 i = 0; i < size && s.bufSize < SIO2_BUFFER_SIZE; ++i)
		{
			sio2DmaByte(iopRam[address]);
			address = (address + 1) & (IOP_RAM_SIZE - 1);
		}
	}
	iopHwStore<u32>(DMA11_MADR, address);
	iopScheduleEvent(IopEvent_Sio2In, dmaCycles(static_cast<u64>(size) * blockCount(bcr)));
}

void sio2Dma12Start(u32 bcr, u32 madr, u32 chcr)
{
	if (chcr != 0x41000200)
		return;
	s.readPos = 0;
	// More than IOP RAM holds would only write over the same bytes again.
	const u32 n = static_cast<u32>(std::min<u64>(static_cast<u64>(blockBytes(bcr)) * blockCount(bcr), IOP_RAM_SIZE));
	std::vector<u8> out;
	out.reserve(std::min(n, SIO2_BUFFER_SIZE));
	bool overrun = false;
	while (out.size() < n)
	{
		if (s.readPos < s.bufSize && s.readPos < SIO2_BUFFER_SIZE)
		{
			out.push_back(s.buffer[s.readPos++]);
			if (s.readPos == s.bufSize)
				break;
		}
		else
		{
			overrun = true;
			out.push_back(0);
		}
	}
	if (overrun)
		ConsoleError(MainConsole, "*ORVEX*: buffer overrun");
	cdvdCopyToIopRam(madr, out.data(), static_cast<u32>(out.size()));
	iopHwStore<u32>(DMA12_MADR, (madr + static_cast<u32>(out.size())) & (IOP_RAM_SIZE - 1));
	iopScheduleEvent(IopEvent_Sio2Out, dmaCycles(static_cast<u64>(n) * 4));
}

void sio2Dma11Done()
{
	iopHwStore<u32>(DMA11_CHCR, iopHwLoad<u32>(DMA11_CHCR) & ~IOP_DMA_CHCR_BUSY);
	psxDmaIrqRaise2(4);
}

void sio2Dma12Done()
{
	iopHwStore<u32>(DMA12_CHCR, iopHwLoad<u32>(DMA12_CHCR) & ~IOP_DMA_CHCR_BUSY);
	psxDmaIrqRaise2(5);
}

void sio2StateFreeze(StateStream& stream)
{
	stream.FreezeTag("sio2");
	if (stream.IsSaving())
	{
		stream.Freeze(s);
		return;
	}
	Sio2State loaded;
	stream.Freeze(loaded);
	if (loaded.bufSize > SIO2_BUFFER_SIZE || loaded.readPos > SIO2_BUFFER_SIZE || loaded.cmdIndex > SEND3_WORDS ||
		loaded.cmdLength > 0x1ff)
		throw Exception::SaveStateLoadError(L"sio2").SetMessages("The savestate's SIO2 state is damaged.");
	s = loaded;
}
