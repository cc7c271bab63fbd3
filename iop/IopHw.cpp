// The IOP hardware registers of pages 0x1f801000, 0x1f803000 and 0x1f808000: the routines that
// act on a read or a write (SIO, the interrupt controller, DMA, the counters, the plug-ins'
// ports, the text console, SIO2) and the plain accesses of the 64 KB image. The IOP memory
// routines and the EE's handler slots for 0x1f800000-0x1f80ffff both come here.
#include "IopHw.h"
#include "IopCounters.h"
#include "IopBiosHle.h"
#include "IopDma.h"
#include "Sio.h"
#include "cdvd/Cdrom.h"
#include "R3000.h"
#include "Sio2.h"

#include "ee/Dma.h"
#include "ee/Hw.h"
#include "System/Plugins.h"
#include "System/ShiftJis.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"

// Routes each register access by its page offset: a device register goes to its device routine or
// state field, and the rest is a load or store in the iopHw image. On page 1, 16- and 32-bit
// accesses share readWide and writeWide, while byte accesses have their own decoding in psxHwRead8
// and psxHwWrite8. Reads can have side effects, such as disabling interrupts or advancing the SIO2
// buffer. A DMA channel's registers live in the image, so a channel start reads them back from
// there after the CHCR write has been stored. Page 3 adds console output and page 8 works mostly
// on the shared sio2State.
Sio2State sio2State;

namespace
{
	const u32 CDROM_REGISTERS = 0x800;
	const u32 IOP_CONSOLE_PORT = 0x1f80380c;

	// Gathers console bytes across calls of psxHwPage3Write8 until sioTextAppend reports text
	// ready to print.
	SioTextBuffer iopConsoleLine = {{}, 0, false};

	// Page-1 writes store 16-bit values zero-extended over the register's word.
	void storeWord(u32 addr, u32 value) { iopHwStore<u32>(addr, value); }

	bool isCounter16(u32 off) { return off >= 0x100 && off < 0x130; }
	bool isCounter32(u32 off) { return off >= 0x480 && off < 0x4b0; }
	// Each counter takes 16 bytes, so bits 4 and up select it: offset 0x118 is (0x118 - 0x100) >>
	// 4 = counter 1, register 8.
	u32 counter16Index(u32 off) { return (off - 0x100) >> 4; }
	// The 32-bit counters follow the three 16-bit ones in iopCounters: offset 0x490 gives 3 + 1 =
	// counter 4.
	u32 counter32Index(u32 off) { return 3 + ((off - 0x480) >> 4); }
	bool isUsb(u32 off) { return off >= 0x600 && off < 0x700; }
	bool isSpu2(u32 off) { return off >= 0xc00 && off < 0xe00; }

	// CHCR offsets that start a channel: 3, 4, 6 in the first bank, 7-12 in the second.
	int chcrChannel(u32 off)
	{
		switch (off)
		{
			case 0x0b8: return 3;
			case 0x0c8: return 4;
			case 0x0e8: return 6;
			case 0x508: return 7;
			case 0x518: return 8;
			case 0x528: return 9;
			case 0x538: return 10;
			case 0x548: return 11;
			case 0x558: return 12;
			default: return -1;
		}
	}

	// Takes the channel's registers from the image, so the caller must have stored CHCR first.
	// Channel 9, for example, has its base at 0x1f801500 + 0x20 = 0x1f801520, CHCR at 0x1f801528
	// and its enable at bit 2 * 4 + 3 = 11 of DPCR2.
	void startChannel(u32 n)
	{
		const u32 base = n < 7 ? 0x1f801080 + 0x10 * n : 0x1f801500 + 0x10 * (n - 7);
		const u32 dpcr = iopHwLoad<u32>(n < 7 ? IOP_HW_DPCR : IOP_HW_DPCR2);
		const u32 enable = 1u << ((n < 7 ? n : n - 7) * 4 + 3);
		const u32 madr = iopHwLoad<u32>(base);
		const u32 bcr = iopHwLoad<u32>(base + 4);
		const u32 chcr = iopHwLoad<u32>(base + 8);
		// Both the busy bit and the channel's enable are needed. If either is missing, nothing
		// runs and CHCR stays in the image as written.
		if (!(chcr & IOP_DMA_CHCR_BUSY) || !(dpcr & enable))
			return;
		switch (n)
		{
			case 3: cdromDmaTransfer(chcr, madr, bcr); break;
			case 4: psxDmaSpu2Core0Start(chcr, madr, bcr); break;
			case 6: psxDmaOtcStart(bcr, madr, chcr); break;
			case 7: psxDmaSpu2Core1Start(chcr, madr, bcr); break;
			case 8: psxDmaDev9Start(bcr, madr, chcr); break;
			case 9: sif0Transfer(); break;
			case 10: sif1Transfer(); break;
			case 11: sio2Dma11Start(bcr, madr, chcr); break;
			// Channel 12 is what remains: chcrChannel returns no number outside these cases except
			// -1, which writeWide filters out.
			default: sio2Dma12Start(bcr, madr, chcr); break;
		}
	}

	// The low 24 bits are taken; a 1 in the flags 24-31 clears that flag.
	void dicrWrite(u32 addr, u32 value)
	{
		// With DICR at 0x03080000, writing 0x01080000 keeps enable bit 19, clears flag 24 and
		// leaves flag 25, giving 0x02080000. Flags cannot be set from here.
		const u32 reg = iopHwLoad<u32>(addr);
		storeWord(addr, (value & 0xffffff) | (reg & 0xff000000 & ~value));
	}

	// At +2: the enables 16-23 from the low byte, flags cleared by the high byte; the upper half
	// lands zero-extended at +2, so the halfword above DICR is cleared.
	void dicrUpperWrite(u32 addr, u32 value)
	{
		// The address is that of the upper half, so the full register starts two bytes lower. With
		// DICR at 0x03080000, writing 0x0110 clears flag 24 and sets the enables to 0x10, so
		// 0x0210 is stored at +2. The low half is not touched.
		const u32 reg = iopHwLoad<u32>(addr - 2);
		const u32 flags = reg & 0xff000000 & ~((value & 0xff00) << 16);
		storeWord(addr, (flags | ((value & 0xff) << 16)) >> 16);
	}

	u32 readIntCtrl(u32 addr)
	{
		// The value must be taken before the clear, since the caller gets the state from before
		// the read. Reading either half clears the whole register.
		const u32 value = iopHwLoad<u32>(IOP_HW_I_CTRL);
		// Reading I_CTRL disables interrupts.
		iopHwStore<u32>(IOP_HW_I_CTRL, 0);
		return (addr & 0xfff) == (IOP_HW_I_CTRL & 0xfff) ? value : value >> 16;
	}

	u32 readSpu2MemAddr(u32 addr, int core)
	{
		// The plug-in entry can be null. The image then answers with the address writeSpu2MemAddr
		// last stored.
		return SPU2ReadMemAddr ? SPU2ReadMemAddr(core) : iopHwLoad<u32>(addr);
	}

	void writeSpu2MemAddr(u32 addr, int core, u32 value)
	{
		if (SPU2WriteMemAddr)
			SPU2WriteMemAddr(core, value);
		// Stored even when the plug-in has taken the value: these offsets are the MADR of channels
		// 4 and 7, which startChannel loads from the image.
		storeWord(addr, value);
	}

	u32 sioReadBytes(int count)
	{
		u32 value = 0;
		// Bytes are fetched one by one in order, the first into bits 0-7, so a 32-bit read takes
		// four bytes from the SIO.
		for (int i = 0; i < count; i++)
			value |= static_cast<u32>(sioReadByte()) << (8 * i);
		return value;
	}

	void sioWriteBytes(u32 value, int count)
	{
		for (int i = 0; i < count; i++)
			sioWriteByte(static_cast<u8>(value >> (8 * i)));
	}

	// The 16- and 32-bit reads, which differ only where a register is wider than 16 bits.
	u32 readWide(u32 addr, bool word)
	{
		const u32 off = addr & 0xfff;
		if (isCounter16(off))
		{
			const u32 n = counter16Index(off);
			switch (off & 0xf)
			{
				case 0: return psxCounterRead16(n);
				case 4: return static_cast<u16>(psxCounterReadMode(n));
				case 8: return static_cast<u16>(iopCounters[n].target);
			}
			// Offsets in the block that are not a register's start, such as 0x102, are answered
			// from the image.
			return word ? iopHwLoad<u32>(addr) : iopHwLoad<u16>(addr);
		}
		if (isCounter32(off))
		{
			const u32 n = counter32Index(off);
			const u64 target = iopCounters[n].target;
			switch (off & 0xf)
			{
				// A count of 0x12345678 reads as 0x5678 in 16 bits at +0 and as 0x1234 at +2.
				case 0: return word ? psxCounterRead32(n) : static_cast<u16>(psxCounterRead32(n));
				case 2: return psxCounterRead32(n) >> 16;
				case 4: return word ? psxCounterReadMode(n) : static_cast<u16>(psxCounterReadMode(n));
				case 8: return word ? static_cast<u32>(target) : static_cast<u16>(target);
				case 0xa: return word ? static_cast<u32>(target >> 16) : static_cast<u16>(target >> 16);
			}
			return word ? iopHwLoad<u32>(addr) : iopHwLoad<u16>(addr);
		}
		switch (off)
		{
			case 0x040: return sioReadBytes(word ? 4 : 2);
			case 0x044: return sioState.statReg;
			// A word read spans two 16-bit registers: mode in the low half, control in the high
			// half. The word write splits them the same way.
			case 0x048: return word ? sioState.modeReg | static_cast<u32>(sioState.ctrlReg) << 16 : sioState.modeReg;
			case 0x04a: return sioState.ctrlReg;
			case 0x04e: return sioState.baudReg;
			case 0x078: return word ? readIntCtrl(addr) : static_cast<u16>(readIntCtrl(addr));
			case 0x07a: return readIntCtrl(addr);
			case 0x0c0: return readSpu2MemAddr(addr, 0);
			case 0x46e: return DEV9read16(addr);
			case 0x500: return readSpu2MemAddr(addr, 1);
		}
		if (isUsb(off))
			return word ? USBread32(addr) : USBread16(addr);
		// A word read is not passed to the plug-in and falls through to the image below.
		if (isSpu2(off) && !word)
			return SPU2read(addr);
		return word ? iopHwLoad<u32>(addr) : iopHwLoad<u16>(addr);
	}

	// The 16- and 32-bit writes; value is the written value zero-extended.
	void writeWide(u32 addr, u32 value, bool word)
	{
		const u32 off = addr & 0xfff;
		if (isCounter16(off))
		{
			const u32 n = counter16Index(off);
			switch (off & 0xf)
			{
				case 0: psxCounterWriteCount16(n, value); return;
				case 4: psxCounterWriteMode(n, value); return;
				case 8: psxCounterWriteTarget16(n, value); return;
			}
			storeWord(addr, value);
			return;
		}
		if (isCounter32(off))
		{
			const u32 n = counter32Index(off);
			switch (off & 0xf)
			{
				case 0: psxCounterWriteCount32(n, value); return;
				case 2: psxCounterWriteCount32(n, value << 16); return;
				case 4: psxCounterWriteMode(n, value); return;
				case 8: psxCounterWriteTarget32(n, value); return;
				case 0xa: psxCounterWriteTarget32(n, value << 16); return;
			}
			storeWord(addr, value);
			return;
		}
		// CHCR is checked ahead of the switch so that the store and the start stay together for
		// every channel listed in chcrChannel.
		const int channel = chcrChannel(off);
		if (channel >= 0)
		{
			// Must come before startChannel, which reloads CHCR from the image and would otherwise
			// test the old busy bit.
			storeWord(addr, value);
			startChannel(static_cast<u32>(channel));
			return;
		}
		switch (off)
		{
			case 0x040: sioWriteBytes(value, word ? 4 : 2); return;
			// Writes to the status register are ignored; reads answer from sioState.
			case 0x044: return;
			case 0x048:
				sioState.modeReg = static_cast<u16>(value);
				if (word)
					sioState.ctrlReg = static_cast<u16>(value >> 16);
				return;
			case 0x04a: sioState.ctrlReg = static_cast<u16>(value); return;
			case 0x04e: sioState.baudReg = static_cast<u16>(value); return;
			case 0x070:
			case 0x072:
				// Writing acknowledges interrupts: a 0 bit clears its line and a 1 bit keeps it.
				// Pending 0x0d with 0xfffffffe written leaves 0x0c.
				storeWord(addr, iopHwLoad<u32>(addr) & value);
				return;
			case 0x074:
			case 0x076:
			case 0x078:
			case 0x07a:
				storeWord(addr, value);
				// A new mask or global enable can make a line that is already pending deliverable,
				// so the test is run at once instead of waiting for the next event.
				iopTestIntc();
				return;
			case 0x0c0: writeSpu2MemAddr(addr, 0, value); return;
			case 0x0f4:
			case 0x574:
				dicrWrite(addr, value);
				return;
			case 0x0f6:
			case 0x576:
				dicrUpperWrite(addr, value);
				return;
			case 0x46e:
				DEV9write16(addr, static_cast<u16>(value));
				storeWord(addr, value);
				return;
			case 0x500: writeSpu2MemAddr(addr, 1, value); return;
		}
		if (isUsb(off))
		{
			if (word)
				USBwrite32(addr, value);
			else
				USBwrite16(addr, static_cast<u16>(value));
			return;
		}
		if (isSpu2(off))
		{
			// The SPU2 takes 16-bit accesses only; a word store is dropped.
			if (!word)
				SPU2write(addr, static_cast<u16>(value));
			return;
		}
		storeWord(addr, value);
	}
}

// ---------------------------------------------------------------------------------------
// Plain page accesses

u8 VTLB_CALL iopHwPageRead8(u32 addr) { return iopHwLoad<u8>(addr); }
u16 VTLB_CALL iopHwPageRead16(u32 addr) { return iopHwLoad<u16>(addr); }
u32 VTLB_CALL iopHwPageRead32(u32 addr) { return iopHwLoad<u32>(addr); }
void VTLB_CALL iopHwPageWrite8(u32 addr, u8 value) { storeWord(addr, value); }
void VTLB_CALL iopHwPageWrite16(u32 addr, u16 value) { storeWord(addr, value); }
void VTLB_CALL iopHwPageWrite32(u32 addr, u32 value) { storeWord(addr, value); }

// ---------------------------------------------------------------------------------------
// Page 1

u8 VTLB_CALL psxHwRead8(u32 addr)
{
	const u32 off = addr & 0xfff;
	const u8 page = iopHwLoad<u8>(addr);
	if (off == 0x040)
		return sioReadByte();
	// Byte reads do not reach the counter routines; they get the image's byte and a warning.
	if (isCounter16(off) || (off >= 0x480 && off < 0x4a0))
	{
		if (isCounter16(off))
			DevelWarning("HwRead8 from Counter16 [ignored] @ 0x%08x = 0x%02x", addr, page);
		else
			DevelWarning("HwRead8 from Counter32 [ignored] @ 0x%08x = 0x%02x", addr, page);
		return page;
	}
	if (off == 0x46e)
		return DEV9read8(addr);
	if (isUsb(off))
		return USBread8(addr);
	switch (off)
	{
		// The CD-ROM ports are decoded for byte accesses only; readWide and writeWide treat these
		// offsets as plain image words.
		case CDROM_REGISTERS: return cdromReadStatus();
		case CDROM_REGISTERS + 1: return cdromReadResult();
		case CDROM_REGISTERS + 2: return cdromReadData();
		case CDROM_REGISTERS + 3: return cdromReadIrqFlags();
	}
	return page;
}

u16 VTLB_CALL psxHwRead16(u32 addr) { return static_cast<u16>(readWide(addr, false)); }
u32 VTLB_CALL psxHwRead32(u32 addr) { return readWide(addr, true); }

// Registers not decoded here get a one-byte store that leaves their neighbours alone. Starting DMA
// channels, acknowledging interrupts and clearing DICR flags are done in writeWide, not here.
void VTLB_CALL psxHwWrite8(u32 addr, u8 value)
{
	const u32 off = addr & 0xfff;
	if (off == 0x040)
		sioWriteByte(value);
	else if (off == 0x46e)
		DEV9write8(addr, value);
	else if (isUsb(off))
		USBwrite8(addr, value);
	else if (off == CDROM_REGISTERS)
		cdromWriteReg0(value);
	else if (off == CDROM_REGISTERS + 1)
		cdromWriteReg1(value);
	else if (off == CDROM_REGISTERS + 2)
		cdromWriteParam(value);
	else if (off == CDROM_REGISTERS + 3)
		cdromWriteReg3(value);
	else
		iopHwStore<u8>(addr, value);
}

void VTLB_CALL psxHwWrite16(u32 addr, u16 value) { writeWide(addr, value, false); }
void VTLB_CALL psxHwWrite32(u32 addr, u32 value) { writeWide(addr, value, true); }

// ---------------------------------------------------------------------------------------
// Page 3

u8 VTLB_CALL psxHwPage3Read8(u32 addr)
{
	// The boot ROM's switch register.
	if ((addr & 0xffff) == (0x1f803100 & 0xffff))
		return 0x10;
	return iopHwLoad<u8>(addr);
}

void VTLB_CALL psxHwPage3Write8(u32 addr, u8 value)
{
	// The mask drops the segment bits, so every mirror of the port matches. The order of the
	// conditions matters: while the console log is inactive, no bytes are added to the line.
	if ((addr & 0x1fffffff) == IOP_CONSOLE_PORT && sysConsoleLog.iopConsole.IsActive()
		&& sioTextAppend(iopConsoleLine, value))
	{
		wxString text;
		// Converted as a whole because a Shift-JIS character can take two bytes, which a
		// conversion byte by byte would split.
		sjisToUnicode(iopConsoleLine.text, text);
		iopConsoleWrite(text);
	}
	iopHwStore<u8>(addr, value);
}

void VTLB_CALL iopHwStore16(u32 addr, u16 value) { iopHwStore<u16>(addr, value); }
// The overload for word stores: 0x12345678 stores 0x5678 and leaves the halfword above it
// unchanged.
void VTLB_CALL iopHwStore16(u32 addr, u32 value) { iopHwStore<u16>(addr, static_cast<u16>(value)); }

// ---------------------------------------------------------------------------------------
// Page 8

u8 VTLB_CALL sio2HwRead8(u32 addr)
{
	if ((addr & 0xfff) != 0x264)
		return iopHwLoad<u8>(addr);
	Sio2State& s = sio2State;
	// Only collected bytes are answered; the length is outside input of a savestate too.
	if (s.readPos < s.bufSize && s.readPos < SIO2_BUFFER_SIZE)
		return s.buffer[s.readPos++];
	// Reading past the collected bytes gives 0 and leaves readPos where it is, so bytes added
	// later are still read in order.
	ConsoleWriteLine(MainConsole, "*ORVEX*: buffer overrun");
	return 0;
}

void VTLB_CALL sio2HwWrite8(u32 addr, u8 value)
{
	if ((addr & 0xfff) == 0x260)
		sio2FifoIn(value);
	else
		iopHwStore<u8>(addr, value);
}

u32 VTLB_CALL sio2HwRead32(u32 addr)
{
	const u32 off = addr & 0xfff;
	Sio2State& s = sio2State;
	if (off >= 0x200 && off < 0x240)
		return s.send3[(off - 0x200) / 4];
	// The two arrays alternate word by word: 0x248 is send1[1] and 0x24c is send2[1].
	if (off >= 0x240 && off < 0x260)
		return (off & 4) ? s.send2[(off - 0x240) / 8] : s.send1[(off - 0x240) / 8];
	if (off >= 0x400 && off <= 0x550)
		return FWread32(addr);
	switch (off)
	{
		case 0x268: return s.ctrl;
		case 0x26c: return s.recv1;
		case 0x270: return 0xf;
		// Goes through a routine, unlike the registers around it, which are read straight from the
		// state or are constant.
		case 0x274: return sio2ReadRecv3();
		case 0x278: return s.reg278;
		case 0x27c: return s.reg27c;
		case 0x280: return s.intr;
	}
	return iopHwLoad<u32>(addr);
}

void VTLB_CALL sio2HwWrite32(u32 addr, u32 value)
{
	// Mirrors the decoding of sio2HwRead32 with differences: 0x26c, 0x270 and 0x274 are stored in
	// the image, where word reads of them do not look, so the values the IOP reads there stay
	// unaffected. Control goes through sio2WriteCtrl. Offsets from 0x281 up outside the FW range
	// are dropped.
	const u32 off = addr & 0xfff;
	Sio2State& s = sio2State;
	if (off >= 0x200 && off < 0x240)
		s.send3[(off - 0x200) / 4] = value;
	else if (off >= 0x240 && off < 0x260)
		((off & 4) ? s.send2 : s.send1)[(off - 0x240) / 8] = value;
	else if (off >= 0x400 && off <= 0x550)
		FWwrite32(addr, value);
	else if (off == 0x268)
		sio2WriteCtrl(value);
	else if (off == 0x278)
		s.reg278 = value;
	else if (off == 0x27c)
		s.reg27c = value;
	else if (off == 0x280)
		s.intr = value;
	else if (off < 0x281)
		iopHwStore<u32>(addr, value);
}
