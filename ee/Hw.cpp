// The EE hardware register block: the image, its reset, the generic handlers of every width and
// the page handlers that the memory reset registers. INTC, DMAC, timer, VIF and IPU registers
// are passed on to their units; SBUS, memory controller, GIF control and the debug port are here.
#include "Hw.h"
#include "Counters.h"
#include "Dma.h"
#include "Dmac.h"
#include "EventTest.h"
#include "GifDma.h"
#include "Gs.h"
#include "Intc.h"
#include "R5900.h"
#include "SprDma.h"

#include "ipu/Ipu.h"
#include "vif/Vif.h"
#include "System/EmuConfig.h"
#include "System/Plugins.h"
#include "System/ShiftJis.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"

#include <cstring>

EeHwRegisterBlock eeHwRegs;
u32 rdramInitCount = 0;

bool sioTextAppend(SioTextBuffer& b, u8 c)
{
	if (c == '\r')
	{
		b.text[b.length++] = '\n';
		b.afterCarriageReturn = true;
	}
	else if (b.afterCarriageReturn && c == '\n')
	{
		// The line feed of a CR LF pair; the pair is one line end, and the next LF is another.
		b.afterCarriageReturn = false;
	}
	else
	{
		b.text[b.length++] = static_cast<char>(c);
		b.afterCarriageReturn = false;
	}
	if (b.length == 0 || (b.length < sizeof(b.text) - 1 && b.text[b.length - 1] != '\n'))
		return false;
	b.text[b.length] = 0;
	b.length = 0;
	return true;
}

namespace
{
// Registers are matched by their address inside the block, whatever mirror the access used.
inline u32 hwAddress(u32 addr) { return 0x10000000 | (addr & 0xffff); }

template <typename T>
T imageRead(u32 addr)
{
	T value;
	std::memcpy(&value, &eeHwRegs.image[addr & (0x10000 - sizeof(T))], sizeof(T));
	return value;
}

// The image as a generic read sees it, with the VIF row and column slots' live values: a read
// lies inside one 16-byte slot, and only the bytes of the slot's value word change.
template <typename T>
T hwImageRead(u32 addr)
{
	T value = imageRead<T>(addr);
	const u32 at = hwAddress(addr) & ~static_cast<u32>(sizeof(T) - 1);
	u32 live;
	if (vifRowColumnRead(at & ~3u, live))
		std::memcpy(&value, reinterpret_cast<const u8*>(&live) + (at & 3), sizeof(T) < 4 ? sizeof(T) : 4);
	return value;
}

template <typename T>
void imageWrite(u32 addr, const T& value)
{
	std::memcpy(&eeHwRegs.image[addr & (0x10000 - sizeof(T))], &value, sizeof(T));
}

u32& hwWord(u32 addr) { return eeHwRegs.Word(addr); }

const u32 SBUS_F240_RESET_BIT = 1u << 8;
const u32 SBUS_F240_READ_BITS = 0x102;
const u32 SBUS_F240_SIF1_BIT = 1u << 14;
const u32 SBUS_F260_RESET_VALUE = 0x1d000060;
const u32 DMAC_ENABLE_RESET_VALUE = 0x1201;
const u32 GIF_STAT_PAUSE = 1u << 3;
const u32 GIF_STAT_MODE_BITS = 0x5;  // path-3 mask and intermittent mode, as in GIF_MODE
const u32 GIF_STAT_OUTPUT_BUSY = 1u << 9;

bool isTimerPage(u32 a) { return a < 0x10002000; }
bool isVifRegister(u32 a) { return a >= 0x10003800 && a < 0x10004000; }
// The IPU, GIF, VIF and FIFO pages, where narrow writes are odd enough to report.
bool isIpuToFifoPages(u32 a) { return a >= 0x10002000 && a < 0x10008000; }
bool isIgnoredByWideWrites(u32 a) { return a == HW_SIO_STATUS || a == HW_MCH_F410 || a == HW_MCH_RICM; }

void vifRegisterWrite(u32 a, u32 value)
{
	if (a < 0x10003c00)
		vif0RegisterWrite(a, value);
	else
		vif1RegisterWrite(a, value);
}

// A narrow VIF write replaces its bytes in the register's current word.
template <typename T>
void vifRegisterWriteNarrow(u32 a, T value)
{
	u32 word = hwImageRead<u32>(a & ~3u);
	std::memcpy(reinterpret_cast<u8*>(&word) + (a & 3), &value, sizeof(T));
	vifRegisterWrite(a & ~3u, word);
}

// ---------------------------------------------------------------------------------------
// GIF control

void gifWriteCtrl(u32 value, bool updatePauseAfterReset)
{
	hwWord(HW_GIF_CTRL) = value & GIF_STAT_PAUSE;
	const bool reset = value & 1;
	if (reset)
	{
		hwWord(HW_GIF_STAT) = 0;
		hwWord(HW_GIF_CTRL) = 0;
		hwWord(HW_GIF_MODE) = 0;
		if (!updatePauseAfterReset)
			return;
	}
	hwWord(HW_GIF_STAT) = (hwWord(HW_GIF_STAT) & ~GIF_STAT_PAUSE) | (value & GIF_STAT_PAUSE);
}

void gifWriteModeStatBits(u32 value)
{
	hwWord(HW_GIF_STAT) = (hwWord(HW_GIF_STAT) & ~GIF_STAT_MODE_BITS) | (value & GIF_STAT_MODE_BITS);
}

void gifWriteMode(u32 value)
{
	hwWord(HW_GIF_MODE) = value;
	gifWriteModeStatBits(value);
}

// GIF_CTRL and GIF_MODE take byte and halfword writes as their word writes.
bool gifWriteNarrow(u32 a, u32 value, int width)
{
	if (a == HW_GIF_CTRL)
	{
		if (width == 8)
			DevelWarning("GIFCTRL 8 = %x", value);
		else
			DevelWarning("GIFCTRL 16 %x", value);
		gifWriteCtrl(value, true);
		return true;
	}
	if (a == HW_GIF_MODE)
	{
		if (value & 1)
			DevelWarning("%dbit GIFMODE M3R write %x", width, value);
		gifWriteMode(value);
		return true;
	}
	return false;
}

// ---------------------------------------------------------------------------------------
// Guest debug text at 0x1000f180, collected into lines

// Keeps a partial line across resets.
SioTextBuffer eeSioTextBuffer = {{}, 0, false};

void sioTransmit(u8 c)
{
	SioTextBuffer& b = eeSioTextBuffer;
	if (sioTextAppend(b, c) && sysConsoleLog.eeConsole.IsActive())
	{
		wxString text;
		sjisToUnicode(b.text, text);
		ConsoleWriteGuestText(text);
	}
}

// ---------------------------------------------------------------------------------------
// Page 0x1000f000: INTC, SBUS and the memory controller

// The RDRAM's answers to the commands of MCH_RICM (bits 16-27) when bits 6-9 are clear.
u32 mchReadDrd()
{
	const u32 ricm = hwWord(HW_MCH_RICM);
	if (ricm & 0x3c0)
		return 0;
	switch ((ricm >> 16) & 0xfff)
	{
		case 0x21:  // INIT: each of the two devices answers once
			if (rdramInitCount < 2)
			{
				rdramInitCount++;
				return 0x1f;
			}
			return 0;
		case 0x23:
			return 0x0d0d;
		case 0x24:
			return 0x0090;
		case 0x40:
			return ricm & 0x1f;
		default:
			return 0;
	}
}

void mchWriteRicm(u32 value)
{
	if (((value >> 16) & 0xfff) == 0x21 && (value & 0x3c0) == 0x40 && !(hwWord(HW_MCH_DRD) & 0x80000000))
		rdramInitCount = 0;
	hwWord(HW_MCH_RICM) = value & 0x7fffffff;
}

// Writes of INTC_STAT, INTC_MASK and D_ENABLEW, the same from every width from 32 bits up.
bool writeControlWord(u32 a, u32 value)
{
	switch (a)
	{
		case HW_INTC_STAT:
			intcWriteStat(value);
			return true;
		case HW_INTC_MASK:
			intcWriteMask(value);
			return true;
		case HW_D_ENABLEW:
			dmacWriteEnable(value);
			return true;
		default:
			return false;
	}
}

// The SBUS flag words: F220 sets bits, F230 clears them, F240 takes only its reset bit.
bool writeSbus(u32 a, u32 value)
{
	switch (a)
	{
		case HW_SBUS_F220:
			hwWord(a) |= value;
			return true;
		case HW_SBUS_F230:
			hwWord(a) &= ~value;
			return true;
		case HW_SBUS_F240:
			hwWord(a) = (hwWord(a) & ~SBUS_F240_RESET_BIT) | (value & SBUS_F240_RESET_BIT);
			return true;
		case HW_SBUS_F260:
			hwWord(a) = 0;
			return true;
		default:
			return false;
	}
}
} // namespace

// ---------------------------------------------------------------------------------------
// Init and reset

void eeHwRegistersInit()
{
	static bool initialised = false;
	if (initialised)
		return;
	initialised = true;
	nVifGenerateUnpackRoutines();
	std::memset(&sif0, 0, sizeof(sif0));
	std::memset(&sif1, 0, sizeof(sif1));
	ipuResetState();
}

void eeHwRegistersReset()
{
	eeHwRegistersInit();
	std::memset(eeHwRegs.image, 0, sizeof(eeHwRegs.image));
	hwWord(HW_SBUS_F260) = SBUS_F260_RESET_VALUE;
	hwWord(HW_D_ENABLEW) = DMAC_ENABLE_RESET_VALUE;
	hwWord(HW_D_ENABLER) = DMAC_ENABLE_RESET_VALUE;
	// Starts queued by the program before the reset would otherwise survive it.
	dmacQueuedChannels = 0;
	// The tests and a reset before loading run without an SPU2 library.
	if (SPU2reset)
		SPU2reset();
	std::memset(&sif0, 0, sizeof(sif0));
	std::memset(&sif1, 0, sizeof(sif1));
	gsReset();
	gifDmaStateReset();
	sprDmaStateReset();
	ipuResetState();
	vif0ResetState();
	vif1ResetState();
	ipuDmaStateReset();
}

void eeIntcStatReadHook(u32 addr)
{
	if (hwAddress(addr) == HW_INTC_STAT && static_cast<s32>(eeNextEventCycle - eeRegs.cycle) > 0)
		eeRegs.cycle = eeNextEventCycle;
}

// ---------------------------------------------------------------------------------------
// Generic reads

u8 VTLB_CALL hwRead8(u32 addr)
{
	const u32 a = hwAddress(addr);
	if (isTimerPage(a))
		return static_cast<u8>(eeCounterRead(a) >> (8 * (a & 3)));
	if (a == HW_SBUS_F240)
		return static_cast<u8>(hwWord(a));
	if (a == HW_SBUS_F260)
		return 0;
	return hwImageRead<u8>(a);
}

u16 VTLB_CALL hwRead16(u32 addr)
{
	const u32 a = hwAddress(addr);
	if (isTimerPage(a))
		return static_cast<u16>(eeCounterRead(a) >> (8 * (a & 2)));
	if (a == HW_SBUS_F240)
	{
		const u16 value = static_cast<u16>(hwWord(a) | SBUS_F240_READ_BITS);
		hwWord(a) &= ~SBUS_F240_SIF1_BIT;
		return value;
	}
	if (a == HW_SBUS_F260)
		return 0;
	return hwImageRead<u16>(a);
}

u32 VTLB_CALL hwRead32(u32 addr)
{
	const u32 a = hwAddress(addr);
	// The OPH flag game fix: games that wait for GIF_STAT.OPH to change see it change.
	if (a == HW_GIF_STAT && emuConfig.gamefixes.Get(Gamefix_OPHFlag))
		hwWord(a) ^= GIF_STAT_OUTPUT_BUSY;
	return hwImageRead<u32>(a);
}

void VTLB_CALL hwRead64(u32 addr, u64* dest) { *dest = hwImageRead<u64>(addr); }
void VTLB_CALL hwRead128(u32 addr, R5900Quad* dest) { *dest = hwImageRead<R5900Quad>(addr); }

// ---------------------------------------------------------------------------------------
// Generic writes

void VTLB_CALL hwWrite8(u32 addr, u8 value)
{
	const u32 a = hwAddress(addr);
	if (isVifRegister(a))
	{
		vifRegisterWriteNarrow(a, value);
		return;
	}
	if (isIpuToFifoPages(a))
		DevelWarning("hwWrite8 to 0x%x = 0x%x", a, value);
	if (isTimerPage(a))
	{
		eeCounterWrite8(a, value);
		return;
	}
	if (gifWriteNarrow(a, value, 8))
		return;
	const u32 word = a & ~3u;
	const int channel = dmacChannelOfChcr(word);
	if (channel >= 0 && (a & 3) == 1)
	{
		dmacWriteChcr(static_cast<u32>(channel), static_cast<u32>(value) << 8);
		return;
	}
	switch (word)
	{
		case HW_D_STAT:
			DevelWarning("8bit dmac stat! %x", a);
			return;
		case HW_D_CTRL:
			if (a == HW_D_CTRL + 2)
				dmacWriteCtrlByte2(value);
			else
				imageWrite(a, value);
			return;
		case HW_D_ENABLEW:
			if (a == HW_D_ENABLEW + 2)
				dmacWriteEnableHigh(value);
			else
				imageWrite(a, value);
			return;
		case HW_SIO_STATUS:
		case HW_MCH_F410:
		case HW_MCH_RICM:
			return;
		case HW_SBUS_F240:
			if (a == HW_SBUS_F240)
			{
				hwWord(a) &= ~SBUS_F240_RESET_BIT;
				return;
			}
			break;
		default:
			break;
	}
	if (a == HW_SIO_TRANSMIT)
	{
		sioTransmit(value);
		return;
	}
	imageWrite(a, value);
}

void VTLB_CALL hwWrite16(u32 addr, u16 value)
{
	const u32 a = hwAddress(addr);
	if (isIpuToFifoPages(a))
		ConsoleWarning(MainConsole, "hwWrite16 to %x", a);
	if (isVifRegister(a))
	{
		vifRegisterWriteNarrow(a, value);
		return;
	}
	if (isTimerPage(a))
	{
		eeCounterWrite16(a, value);
		return;
	}
	if (gifWriteNarrow(a, value, 16))
		return;
	const int channel = dmacChannelOfChcr(a);
	if (channel >= 0)
	{
		dmacWriteChcr(static_cast<u32>(channel), value);
		return;
	}
	switch (a)
	{
		case HW_D_CTRL:
			dmacWriteCtrl16(value);
			return;
		case HW_D_STAT:
		case HW_D_STAT + 2:
			DevelWarning("16bit dmac stat! %x", a);
			return;
		case HW_D_ENABLEW + 2:
			dmacWriteEnableHigh(value);
			return;
		case HW_SBUS_F220:
		case HW_SBUS_F230:
		case HW_SBUS_F240:
		case HW_SBUS_F260:
			writeSbus(a, value);
			return;
		case HW_SIO_STATUS:
		case HW_SIO_STATUS + 2:
		case HW_MCH_F410:
		case HW_MCH_F410 + 2:
		case HW_MCH_RICM:
		case HW_MCH_RICM + 2:
			return;
		default:
			imageWrite(a, value);
	}
}

void VTLB_CALL hwWrite32(u32 addr, u32 value)
{
	const u32 a = hwAddress(addr);
	const int channel = dmacChannelOfChcr(a);
	if (channel >= 0)
		dmacWriteChcr(static_cast<u32>(channel), value);
	else
		imageWrite(a, value);
}

void VTLB_CALL hwWrite64(u32 addr, const u64* value)
{
	const u32 a = hwAddress(addr);
	const u32 low = static_cast<u32>(*value);
	if (isIgnoredByWideWrites(a) || writeControlWord(a, low))
		return;
	if (a == dmaChannelBase[DmaGif])
		dmacWriteChcr(DmaGif, low);
	else
		imageWrite(a, *value);
}

void VTLB_CALL hwWrite128(u32 addr, const R5900Quad* value)
{
	const u32 a = hwAddress(addr);
	if (isVifRegister(a))
	{
		vifRegisterWrite(a, value->UL[0]);
		return;
	}
	if (isIgnoredByWideWrites(a) || writeControlWord(a, value->UL[0]))
		return;
	imageWrite(a, *value);
}

// ---------------------------------------------------------------------------------------
// Timer pages 0x10000000 and 0x10001000

u32 VTLB_CALL hwRead32Page00(u32 addr) { return eeCounterRead(hwAddress(addr)); }
void VTLB_CALL hwRead64Page00(u32 addr, u64* dest) { *dest = hwRead32Page00(addr); }
void VTLB_CALL hwRead128Page00(u32 addr, R5900Quad* dest)
{
	std::memset(dest, 0, sizeof(*dest));
	dest->UL[0] = hwRead32Page00(addr);
}
void VTLB_CALL hwWrite32Page00(u32 addr, u32 value) { eeCounterWrite32(hwAddress(addr), value); }
void VTLB_CALL hwWrite64Page00(u32 addr, const u64* value)
{
	hwWrite32Page00(addr, static_cast<u32>(*value));
	imageWrite(addr, *value);
}
// Both timer pages behave alike; the memory map names them apart.
u32 VTLB_CALL hwRead32Page01(u32 addr) { return hwRead32Page00(addr); }
void VTLB_CALL hwRead64Page01(u32 addr, u64* dest) { hwRead64Page00(addr, dest); }
void VTLB_CALL hwRead128Page01(u32 addr, R5900Quad* dest) { hwRead128Page00(addr, dest); }
void VTLB_CALL hwWrite32Page01(u32 addr, u32 value) { hwWrite32Page00(addr, value); }
void VTLB_CALL hwWrite64Page01(u32 addr, const u64* value) { hwWrite64Page00(addr, value); }

// ---------------------------------------------------------------------------------------
// IPU page 0x10002000

u32 VTLB_CALL hwRead32Page02(u32 addr) { return ipuRegisterRead32(hwAddress(addr)); }
void VTLB_CALL hwRead64Page02(u32 addr, u64* dest) { ipuRegisterRead64(hwAddress(addr), dest); }
void VTLB_CALL hwRead128Page02(u32, R5900Quad*) {}
void VTLB_CALL hwWrite32Page02(u32 addr, u32 value) { ipuRegisterWrite32(hwAddress(addr), value); }
void VTLB_CALL hwWrite64Page02(u32 addr, const u64* value) { ipuRegisterWrite64(hwAddress(addr), *value); }

// ---------------------------------------------------------------------------------------
// GIF and VIF page 0x10003000

void VTLB_CALL hwWrite32Page03(u32 addr, u32 value)
{
	const u32 a = hwAddress(addr);
	if (isVifRegister(a))
	{
		vifRegisterWrite(a, value);
		return;
	}
	switch (a)
	{
		case HW_GIF_CTRL:
			gifWriteCtrl(value, true);
			return;
		case HW_GIF_MODE:
			gifWriteMode(value);
			return;
		case HW_GIF_STAT:
			DevelWarning("*ORVEX* GIFSTAT write value = 0x%x (readonly, ignored)", value);
			return;
		default:
			imageWrite(a, value);
	}
}

void VTLB_CALL hwWrite64Page03(u32 addr, const u64* value)
{
	const u32 a = hwAddress(addr);
	const u32 low = static_cast<u32>(*value);
	if (isVifRegister(a))
	{
		vifRegisterWrite(a, low);
		return;
	}
	switch (a)
	{
		case HW_GIF_CTRL:
			DevelWarning("GIF_CTRL write 64");
			gifWriteCtrl(low, false);
			return;
		case HW_GIF_MODE:
			ConsoleWriteLine(MainConsole, "GIFMODE64 %x", low);
			imageWrite(a, *value);
			gifWriteModeStatBits(low);
			return;
		default:
			return;
	}
}

// ---------------------------------------------------------------------------------------
// IPU DMA page 0x1000b000 and DMAC page 0x1000e000

void VTLB_CALL hwWrite32Page0B(u32 addr, u32 value) { hwWrite32(addr, value); }

void VTLB_CALL hwWrite32Page0E(u32 addr, u32 value)
{
	const u32 a = hwAddress(addr);
	if (a == HW_D_CTRL)
		dmacWriteCtrl(value);
	else if (a == HW_D_STAT)
		dmacWriteStat(value);
	else
		imageWrite(a, value);
}

void VTLB_CALL hwWrite64Page0E(u32 addr, const u64* value)
{
	const u32 a = hwAddress(addr);
	if (a == HW_D_CTRL)
		dmacWriteCtrl64(*value);
	else if (a == HW_D_STAT)
		dmacWriteStat(static_cast<u32>(*value));
	else
		imageWrite(a, *value);
}

// ---------------------------------------------------------------------------------------
// Page 0x1000f000

u32 VTLB_CALL hwRead32Page0F(u32 addr)
{
	const u32 a = hwAddress(addr);
	switch (a)
	{
		case HW_SBUS_F240:
			return hwWord(a) | 0xf0000000 | SBUS_F240_READ_BITS;
		case HW_MCH_DRD:
			return mchReadDrd();
		case HW_SIO_STATUS:
		case HW_SBUS_F260:
		case HW_MCH_F410:
		case HW_MCH_RICM:
			return 0;
		default:
			return imageRead<u32>(a);
	}
}

void VTLB_CALL hwWrite32Page0F(u32 addr, u32 value)
{
	const u32 a = hwAddress(addr);
	if (writeControlWord(a, value) || writeSbus(a, value))
		return;
	switch (a)
	{
		case HW_SIO_STATUS:
		case HW_MCH_F410:
			return;
		case HW_MCH_RICM:
			mchWriteRicm(value);
			return;
		default:
			imageWrite(a, value);
	}
}

u32 VTLB_CALL hwRead32Page0FIntcStat(u32 addr)
{
	eeIntcStatReadHook(addr);
	return hwRead32Page0F(addr);
}

void VTLB_CALL hwRead64Page0F(u32 addr, u64* dest)
{
	eeIntcStatReadHook(addr);
	hwRead64(addr, dest);
}
