// The drive's registers, its read engine and DMA, the tray, the clock, reset, the savestate
// section "cdvd" and disc changes. The IOP memory handlers and the EE hardware handlers call
// the registers; the IOP event test calls the two interrupts; the EE counters call the clock.
#include "CdvdDrive.h"

#include "CdromState.h"
#include "CdvdSource.h"
#include "ee/Gs.h"
#include "IopHw.h"
#include "IopMemory.h"
#include "R3000.h"

#include "ee/Intc.h"
#include "System/EmuConfig.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostTimer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

CdvdState cdvdState;
u8 cdvdTrayOpenFlag = 0;
u16 cdvdTrayOpenSecond = 0;
RecursiveMutex cdvdDiscChangeMutex;
std::atomic<bool> cdvdDiscChangePending{false};
s64 cdvdNotReadyTimeoutTicks = 5 * static_cast<s64>(hostTickRate);

namespace
{
	const u32 IOP_HW_1450 = 0x1f801450;

	const u8 monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

	// The year is the two-digit year of 2000 to 2099, where every fourth year, including 2000
	// itself, is a leap year. The month must be 1 to 12, because it indexes the table directly.
	u32 daysInMonth(u32 month, u32 year)
	{
		if (month == 2 && year % 4 == 0)
			return 29;
		return monthLengths[month - 1];
	}

	// Ends the current read: the drive's and the channel's completion interrupts.
	void cdvdReadComplete()
	{
		cdvdRaiseInterrupt();
		cdvdDma3Complete();
		cdvdState.ready = 0x4E;
	}
}

bool cdvdClockIsValid(const CdvdState& state)
{
	// The month is checked before daysInMonth runs; the short-circuit keeps month 0 or 13 from
	// indexing outside the table.
	return state.second < 60 && state.minute < 60 && state.hour < 24 && state.year < 100 && state.month >= 1 &&
		state.month <= 12 && state.day >= 1 && state.day <= daysInMonth(state.month, state.year);
}

void cdvdDma3Complete()
{
	// Busy is cleared before the interrupt is raised, so a handler that looks at the channel sees
	// it finished.
	iopHwStore<u32>(CDVD_DMA3_CHCR, iopHwLoad<u32>(CDVD_DMA3_CHCR) & ~IOP_DMA_CHCR_BUSY);
	psxDmaIrqRaise(3);
}

// Guest addresses wrap inside the 2 MB of IOP RAM; the active engine drops code written over.
void cdvdCopyToIopRam(u32 address, const u8* data, u32 size)
{
	// A copy that crosses the end continues at address 0: 2064 bytes at 0x1FFC00 put 1024 bytes at
	// the end and 1040 at the start. The invalidate calls count words, rounded up, so the 1040
	// bytes become 260 words. The size must not exceed the RAM size.
	address &= IOP_RAM_SIZE - 1;
	const u32 first = std::min(size, IOP_RAM_SIZE - address);
	std::memcpy(iopRam + address, data, first);
	iopActiveCpu->invalidate(address, (first + 3) / 4);
	if (first < size)
	{
		std::memcpy(iopRam, data + first, size - first);
		iopActiveCpu->invalidate(0, (size - first + 3) / 4);
	}
}

// ---------------------------------------------------------------------------------------
// Interrupts and scheduling

void cdvdRaiseInterrupt()
{
	// Records the reason for the guest to read and acknowledge, sets bit 2 of the IOP's I_STAT,
	// and raises interrupt 1 on the EE side.
	cdvdState.intrReason |= 2;
	iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | 4);
	eeIntcRaise(1);
}

void cdvdCommandDone()
{
	cdvdRaiseInterrupt();
	iopTestIntc();
	// Brings the next event test to within 20 cycles, so the interrupt is not left waiting behind
	// a distant event. The signed difference keeps the comparison right when the 32-bit cycle
	// counter wraps.
	if (static_cast<s32>(iopNextEventCycle - iopRegs.cycle) > 20)
		iopNextEventCycle = iopRegs.cycle + 20;
}

void cdvdScheduleReadIrq(u32 iopCycles)
{
	// With the speed hack on, seeks and sector waits of a read all shrink to 3000 cycles. Plain
	// seek, standby and stop commands go through cdvdScheduleCommand and keep their full time.
	const bool fast = emuConfig.speedhacks.Get(Speedhack_fastCDVD);
	iopScheduleEvent(IopEvent_CdvdRead, fast ? 3000 : static_cast<s32>(iopCycles));
}

void cdvdScheduleCommand(u32 iopCycles)
{
	if (iopCycles)
		iopScheduleEvent(IopEvent_CdvdAction, static_cast<s32>(iopCycles));
	else
		cdvdActionInterrupt();
}

void cdvdSetReadTime(bool dvd)
{
	// IOP cycles per sector: the block size over the byte rate, at 36864000 cycles a second. A DVD
	// sector of 2064 bytes at 4x takes 11610 cycles, and a CD sector of 2048 bytes at 24x takes
	// 10240. The product needs 64 bits, and a speed of zero would divide by zero.
	const u64 perSecond = dvd ? 1638400 : 307200;
	cdvdState.readTime = static_cast<u32>(u64(cdvdState.blockSize) * 36864000 / (u64(cdvdState.speed) * perSecond));
}

// Records the target, marks the drive busy and returns the delay in IOP cycles without scheduling
// anything; the caller passes the delay to the read or the command event. Call cdvdSetReadTime
// first, because short seeks are multiples of readTime.
u32 cdvdStartSeek(u32 target, bool dvd)
{
	cdvdState.seekSector = target;
	cdvdState.ready = 0;
	cdvdState.reading = 0;
	cdvdState.readDone = 0;
	cdvdState.status = 0;
	// A stopped disc must spin up first, which takes a third of a second whatever the distance.
	if (!cdvdState.spinning)
	{
		cdvdState.spinning = 1;
		return 12288000;
	}
	const u32 contiguous = dvd ? 16 : 8;
	const u32 fast = dvd ? 14764 : 4371;
	// The distance is taken without a sign, as the sectors are unsigned. On a DVD, going from
	// sector 100 to 110 is below 16 and costs 10 sector times, or 116100 cycles at the default
	// read time. Longer moves cost a fixed 30 ms or 100 ms.
	const u32 d = target > cdvdState.sector ? target - cdvdState.sector : cdvdState.sector - target;
	if (d < contiguous)
	{
		if (d == 0)
		{
			// The head is already there, so readDone is set now and the first read interrupt skips
			// its seek phase and fetches data at once.
			cdvdState.status = 10;
			cdvdState.readDone = 1;
			cdvdState.retries = 0;
			return cdvdState.readTime;
		}
		return d * cdvdState.readTime;
	}
	return d < fast ? 1105920 : 3686400;
}

// ---------------------------------------------------------------------------------------
// The read engine

// Fetches the started read; a source that stays "not ready" too long has failed the read, so
// the core thread never waits for ever.
s32 cdvdFetchSector(u32 sector)
{
	// The first attempt is made without reading the host clock, so a source that is ready pays
	// nothing for the timeout. The value -2 means not ready; any other answer is returned as it
	// is.
	s32 result = cdvdSourceFetchBuffer(cdromState.transfer);
	if (result != -2)
		return result;
	const s64 deadline = HostTicks() + cdvdNotReadyTimeoutTicks;
	while (result == -2)
	{
		if (HostTicks() >= deadline)
		{
			ConsoleError(MainConsole, "CDVD READ TIMEOUT, sector = 0x%08x", sector);
			return -1;
		}
		std::this_thread::yield();
		result = cdvdSourceFetchBuffer(cdromState.transfer);
	}
	return result;
}

// Runs in two phases. With readDone clear, the seek has just ended: it settles on the target
// sector and waits one sector time. With readDone set, it fetches the sector, hands it to the
// guest by DMA, asks the source for the next one and schedules itself again.
void cdvdReadInterrupt()
{
	cdvdState.ready = 0;
	if (!cdvdState.readDone)
	{
		cdvdState.sector = cdvdState.seekSector;
		cdvdState.spinning = 1;
		cdvdState.retries = 0;
		cdvdState.reading = 1;
		cdvdState.readDone = 1;
		cdvdState.status = 10;
		// A read of no sectors ends with its seek.
		if (cdvdState.sectorsLeft == 0)
		{
			cdvdState.reading = 0;
			cdvdReadComplete();
			return;
		}
		cdvdScheduleReadIrq(cdvdState.readTime);
		return;
	}

	// Zero means that the source accepted the request, so the data can be fetched. A request that
	// failed to start is already -1 and goes straight to the retry path.
	if (cdvdState.readResult == 0)
		cdvdState.readResult = cdvdFetchSector(cdvdState.sector);

	if (cdvdState.readResult == -1)
	{
		// The count is compared after it is raised, so a limit of 3 allows three restarts of the
		// same sector. It returns to zero for each new sector, so the limit applies per sector and
		// not per command.
		cdvdState.retries++;
		if (cdvdState.retries <= cdvdState.retryLimit)
		{
			cdvdState.readResult = cdvdSourceReadTrack(cdvdState.sector, static_cast<int>(cdvdState.readMode));
			cdvdScheduleReadIrq(cdvdState.readTime);
		}
		else
			ConsoleError(MainConsole, "CDVD READ ERROR, sector = 0x%08x", cdvdState.sector);
		return;
	}

	cdvdState.reading = 0;
	// The guest has not given the channel enough room yet. Neither the sector nor the count moves,
	// and the interrupt comes back after a quarter of a sector time to offer the same sector
	// again.
	if (cdvdDmaTransfer() == -1)
	{
		cdvdScheduleReadIrq(cdvdState.readTime / 4);
		return;
	}

	cdvdState.sector++;
	cdvdState.sectorsLeft--;
	if (cdvdState.sectorsLeft == 0)
	{
		cdvdReadComplete();
		return;
	}
	cdvdState.retries = 0;
	cdvdState.reading = 1;
	cdvdState.readResult = cdvdSourceReadTrack(cdvdState.sector, static_cast<int>(cdvdState.readMode));
	cdvdScheduleReadIrq(cdvdState.readTime);
}

// Moves one sector from the transfer buffer to IOP RAM and advances the channel registers. Returns
// 0 when the sector was delivered and -1 when the programmed transfer cannot hold it.
int cdvdDmaTransfer()
{
	const u32 bcr = iopHwLoad<u32>(CDVD_DMA3_BCR);
	// BCR holds the words per block in its low half and the number of blocks in its high half.
	// They are multiplied in 64 bits, since two large halves times 4 would overflow 32. Passing
	// this check also proves that blockWords is not zero, which the division below relies on.
	const u64 blockWords = bcr & 0xffff;
	const u64 blockCount = bcr >> 16;
	if (blockWords * blockCount * 4 < cdvdState.blockSize)
	{
		// A busy channel with too little room left has done all it can, so it is completed here.
		// This lets the guest program the next transfer while the drive still has sectors to
		// deliver.
		if (iopHwLoad<u32>(CDVD_DMA3_CHCR) & IOP_DMA_CHCR_BUSY)
			cdvdDma3Complete();
		return -1;
	}

	const u32 madr = iopHwLoad<u32>(CDVD_DMA3_MADR) & (IOP_RAM_SIZE - 1);
	if (cdvdState.blockSize == 2064)
	{
		int32_t dualType = 0;
		uint32_t layer1Start = 0;
		cdvdActiveApi->getDualInfo(&dualType, &layer1Start);
		u32 layer = 0;
		// On the first layer the header number is the sector plus 0x30000. If the second layer
		// starts at sector 1000, sector 1005 gets the number 0x30005 and a first byte of 0x21.
		u32 number = cdvdState.sector + 0x30000;
		if ((dualType == 1 || dualType == 2) && cdvdState.sector >= layer1Start)
		{
			// Both kinds of second layer count their sectors from the layer's own start.
			layer = 1;
			number = cdvdState.sector - layer1Start + 0x30000;
		}
		// Zero-filled, so bytes 4 to 11 and the last 4 bytes go out as zeros. The sector number is
		// stored with its high byte first, and the 2048 data bytes start at offset 12.
		u8 sectorImage[2064] = {};
		sectorImage[0] = static_cast<u8>(0x20 | layer);
		sectorImage[1] = static_cast<u8>(number >> 16);
		sectorImage[2] = static_cast<u8>(number >> 8);
		sectorImage[3] = static_cast<u8>(number);
		std::memcpy(sectorImage + 12, cdromState.transfer, 2048);
		cdvdCopyToIopRam(madr, sectorImage, sizeof(sectorImage));
	}
	else
		cdvdCopyToIopRam(madr, cdromState.transfer, cdvdState.blockSize);

	iopHwStore<u32>(CDVD_DMA3_MADR, madr + cdvdState.blockSize);
	// Takes the used blocks off the count, so that one programmed transfer can span several
	// sectors. With 32-word blocks a 2048-byte sector uses 16 of them, and a count of 32 leaves 16
	// for the next sector.
	const u32 blocksUsed = static_cast<u32>(cdvdState.blockSize / (blockWords * 4));
	iopHwStore<u32>(CDVD_DMA3_BCR, (bcr & 0xffff) | ((static_cast<u32>(blockCount) - blocksUsed) << 16));
	return 0;
}

// Ends a seek, standby, stop or break when its event fires: it applies the state that the action
// leads to and then signals the guest.
void cdvdActionInterrupt()
{
	switch (cdvdState.action)
	{
		case CdvdAction_Standby:
			DevelWarning("CDVD Standby Call");
			[[fallthrough]];
		case CdvdAction_Seek:
			cdvdState.spinning = 1;
			cdvdState.ready = 0x40;
			cdvdState.sector = cdvdState.seekSector;
			cdvdState.status = 10;
			break;
		case CdvdAction_Stop:
			cdvdState.spinning = 0;
			cdvdState.ready = 0x40;
			cdvdState.sector = 0;
			cdvdState.status = 0;
			break;
		case CdvdAction_Break:
			DevelWarning("CDVD Break Call");
			cdvdState.reading = 0;
			cdvdState.readDone = 0;
			cdvdState.ready = 0x4E;
			cdvdState.readResult = 0;
			cdvdState.nCommand = 0;
			cdvdState.status = 0;
			break;
	}
	cdvdRaiseInterrupt();
	// Clearing the action ends the command, and it also lets cdvdBreak accept another break later.
	cdvdState.action = CdvdAction_None;
}

static void cdvdBreak()
{
	// Only a busy drive can be interrupted, and a break already under way is not started twice.
	if (cdvdState.ready != 0 || cdvdState.action == CdvdAction_Break)
		return;
	// Both pending events are dropped first, so the aborted read or seek cannot finish afterwards.
	// This has to come before the scheduling, because the break itself uses the action event.
	iopRegs.pendingEvents &= ~((1u << IopEvent_CdvdRead) | (1u << IopEvent_CdvdAction));
	cdvdState.action = CdvdAction_Break;
	cdvdScheduleCommand(64);
	cdvdState.readDone = 0;
	cdvdState.reading = 0;
	cdvdState.status = 0;
}

// ---------------------------------------------------------------------------------------
// Registers

u8 cdvdReadDiscTypeRegister()
{
	// A negative cache means that the type is unknown, so the disc is examined once and the answer
	// kept until a disc change sets the cache to -1 again.
	if (cdvdDiscTypeCache < 0)
		cdvdDiscTypeCache = cdvdGetDiscType();
	cdvdState.type = static_cast<u8>(cdvdDiscTypeCache);
	return cdvdState.type;
}

static void cdvdPushParam(u8 value)
{
	// Writes beyond the 32 bytes are dropped, so a guest that keeps writing without issuing a
	// command cannot run past the buffer.
	if (cdvdState.paramCount >= sizeof(cdvdState.params))
		return;
	cdvdState.params[cdvdState.paramCount++] = value;
	cdvdState.paramCount2++;
}

static u8 cdvdReadResultByte()
{
	// Reading an empty or used-up answer gives 0 and changes nothing. Bit 6 is set together with
	// the last byte, so a guest that polls the status before each read stops at the right place.
	if ((cdvdState.sStatus & 0x40) || cdvdState.resultPos >= cdvdState.resultCount)
		return 0;
	const u8 value = cdvdState.result[cdvdState.resultPos++];
	if (cdvdState.resultPos >= cdvdState.resultCount)
		cdvdState.sStatus |= 0x40;
	return value;
}

static void cdvdGoPs1Mode(u8 value)
{
	if (value == 0xFE)
		ConsoleWarning(MainConsole, "*ORVEX*: go PS1 mode DISC SPEED = FAST");
	else
		ConsoleWarning(MainConsole, "*ORVEX*: go PS1 mode DISC SPEED = %dX", value);
	// The cycle counter is carried across the CPU reset because scheduled events are measured
	// against it. The two hardware registers are written after the reset, so they hold these
	// values when the IOP starts again.
	const u32 cycle = iopRegs.cycle;
	psxCpuReset();
	iopRegs.cycle = cycle;
	iopHwStore<u32>(IOP_HW_1450, 8);
	iopHwStore<u32>(IOP_HW_I_CTRL, 1);
}

// The sector + 150 as minute, second and frame of the disc's time, in BCD.
static u8 cdvdSectorTimeByte(int which)
{
	// There are 75 frames to a second: sector 16 becomes 166, which is 0 minutes, 2 seconds and 16
	// frames. The final % 100 keeps long discs within two BCD digits, so minute 100 reads as 0.
	const u32 lsn = cdvdState.sector + 150;
	const u32 values[3] = {lsn / (60 * 75), (lsn / 75) % 60, lsn % 75};
	return cdvdToBcd(values[which] % 100);
}

static u8 cdvdUnknownRead(u8 reg)
{
	ConsoleError(MainConsole, "IOP Unknown 8bit read from addr 0x1f4020%x", reg);
	return 0;
}

static void cdvdUnknownWrite(u8 reg, u8 value)
{
	ConsoleWarning(MainConsole, "IOP Unknown 8bit write to addr 0x1f4020%x = 0x%x", reg, value);
}

u8 cdvdRegRead8(u32 addr)
{
	// Only the low byte of the address selects the register, here and in cdvdRegWrite8.
	const u8 reg = static_cast<u8>(addr);
	switch (reg)
	{
		case 0x04: return cdvdState.nCommand;
		case 0x05: return cdvdState.ready;
		case 0x06: return cdvdState.error;
		case 0x07: return 0;
		case 0x08: return cdvdState.status;
		case 0x0A: return cdvdState.status;
		case 0x0B: return cdvdTrayOpenFlag;
		case 0x0C: return cdvdSectorTimeByte(0);
		case 0x0D: return cdvdSectorTimeByte(1);
		case 0x0E: return cdvdSectorTimeByte(2);
		case 0x0F: return cdvdReadDiscTypeRegister();
		case 0x13: return 4;
		case 0x15: return 1;
		case 0x16: return cdvdState.sCommand;
		case 0x17: return cdvdState.sStatus;
		case 0x18: return cdvdReadResultByte();
		default: return cdvdUnknownRead(reg);
	}
}

void cdvdRegWrite8(u32 addr, u8 value)
{
	const u8 reg = static_cast<u8>(addr);
	switch (reg)
	{
		case 0x04: cdvdNCommand(value); break;
		case 0x05: cdvdPushParam(value); break;
		case 0x06: cdvdState.reg06 = value; break;
		case 0x07: cdvdBreak(); break;
		// Writing a one clears that bit, so writing 2 acknowledges a completed command.
		case 0x08: cdvdState.intrReason &= static_cast<u8>(~value); break;
		case 0x0A: break;
		case 0x0F: DevelWriteLine("*ORVEX*: CDVD TYPE %x", value); break;
		case 0x14: cdvdGoPs1Mode(value); break;
		case 0x16: cdvdSCommand(value); break;
		case 0x17: cdvdPushParam(value); break;
		case 0x18: ConsoleWriteLine(MainConsole, "*ORVEX* SDATAOUT"); break;
		default: cdvdUnknownWrite(reg, value); break;
	}
}

// ---------------------------------------------------------------------------------------
// Tray and clock

int cdvdTrayOpen()
{
	ConsoleWarning(MainConsole, "Open virtual disk tray");
	// The second is remembered for cdvdVsyncClock, which closes the tray once the clock has moved
	// past it.
	cdvdTrayOpenSecond = cdvdState.second;
	cdvdState.status = 1;
	cdvdState.ready = 0;
	cdvdTrayOpenFlag = 1;
	return 0;
}

int cdvdTrayClose()
{
	ConsoleWarning(MainConsole, "Close virtual disk tray");
	// Leaving status 1 also stops cdvdVsyncClock from closing the tray again.
	cdvdState.status = 10;
	cdvdState.ready = 0x40;
	cdvdTrayOpenFlag = 0;
	return 0;
}

// A change reported by the source is applied here, on the core thread, where its errors go.
static void cdvdApplyDiscChange()
{
	// The flag is taken before the work, so a change reported during the reload sets it again and
	// is handled at a later tick.
	if (!cdvdDiscChangePending.exchange(false))
		return;
	MutexTryLock lock(cdvdDiscChangeMutex);
	if (!lock.IsLocked())
	{
		cdvdDiscChangePending = true;  // a refresh is running; try again at the next tick
		return;
	}
	// The cache must be emptied first, since cdvdReloadElfInfo reads the type through it. That
	// call also locks this mutex again on the same thread, which is why the mutex is recursive.
	cdvdDiscTypeCache = -1;
	cdvdReloadElfInfo();
}

void cdvdVsyncClock()
{
	cdvdApplyDiscChange();

	cdvdState.rtcTicks++;
	// Called once per vertical sync, so 50 or 60 calls make one emulated second. The clock follows
	// emulated time and not the host's, and each field below carries into the next only when it
	// overflows.
	if (cdvdState.rtcTicks < (gsVideoMode ? 50 : 60))
		return;
	cdvdState.rtcTicks = 0;

	// The tray closes itself one to two emulated seconds after it opened.
	if (cdvdState.status == 1 && cdvdState.second != cdvdTrayOpenSecond)
		cdvdTrayClose();

	if (++cdvdState.second < 60)
		return;
	cdvdState.second = 0;
	if (++cdvdState.minute < 60)
		return;
	cdvdState.minute = 0;
	if (++cdvdState.hour < 24)
		return;
	cdvdState.hour = 0;
	if (++cdvdState.day <= daysInMonth(cdvdState.month, cdvdState.year))
		return;
	cdvdState.day = 1;
	if (++cdvdState.month <= 12)
		return;
	cdvdState.month = 1;
	cdvdState.year = static_cast<u8>((cdvdState.year + 1) % 100);
}

void cdvdReset()
{
	// The state becomes an idle drive with no answer waiting. The read time of 11610 is what
	// cdvdSetReadTime computes for DVD at this speed and block size, so the three values must be
	// changed together.
	std::memset(&cdvdState, 0, sizeof(cdvdState));
	cdvdState.sStatus = 0x40;
	cdvdState.ready = 0x4E;
	cdvdState.speed = 4;
	cdvdState.blockSize = 2064;
	cdvdState.readTime = 11610;

	// The console's clock keeps Japanese time: every field from UTC+9, so that zones whose
	// offsets are not whole hours do not mix in.
	const std::time_t japan = std::time(nullptr) + 9 * 3600;
	std::tm t;
	gmtime_r(&japan, &t);
	// The host may report a leap second as 60, which cdvdClockIsValid would reject when a
	// savestate is loaded.
	cdvdState.second = static_cast<u8>(std::min(t.tm_sec, 59));
	cdvdState.minute = static_cast<u8>(t.tm_min);
	cdvdState.hour = static_cast<u8>(t.tm_hour);
	cdvdState.day = static_cast<u8>(t.tm_mday);
	cdvdState.month = static_cast<u8>(t.tm_mon + 1);
	cdvdState.year = static_cast<u8>((t.tm_year + 1900 - 2000) % 100);
}

// ---------------------------------------------------------------------------------------
// Savestate and disc changes

static bool cdvdBlockSizeIsKnown(u32 size)
{
	// These are the sizes that startRead and cdvdReset set; a new read format must be added here
	// too, or its savestates will be refused.
	static const u32 sizes[] = {2048, 2064, 2328, 2340, 2352, 2368};
	return std::find(std::begin(sizes), std::end(sizes), size) != std::end(sizes);
}

void cdvdStateFreeze(StateStream& stream)
{
	stream.FreezeTag("cdvd");
	if (stream.IsSaving())
	{
		stream.Freeze(cdvdState);
		return;
	}

	// Loaded into a separate record and checked before it replaces the live one, so a damaged
	// savestate leaves the drive as it was. Counts that are too large would index past the
	// buffers, a speed of zero would divide by zero, and a bad month would index outside the month
	// table.
	CdvdState loaded;
	stream.Freeze(loaded);
	const bool countsFit = loaded.paramCount <= sizeof(loaded.params) &&
		loaded.paramCount2 <= sizeof(loaded.params) && loaded.resultCount <= sizeof(loaded.result) &&
		loaded.resultPos <= loaded.resultCount;
	const bool speedKnown = loaded.speed == 1 || loaded.speed == 2 || loaded.speed == 4 || loaded.speed == 12 ||
		loaded.speed == 24;
	if (!countsFit || !speedKnown || !cdvdBlockSizeIsKnown(loaded.blockSize) || !cdvdClockIsValid(loaded))
		throw Exception::SaveStateLoadError(L"cdvd").SetMessages("The savestate's CDVD drive state is damaged.");
	cdvdState = loaded;

	// The source's buffer must hold the sector that the next interrupt fetches.
	if (cdvdState.reading)
		cdvdState.readResult = cdvdSourceReadTrack(cdvdState.readDone ? cdvdState.sector : cdvdState.seekSector,
			static_cast<int>(cdvdState.readMode));
}

// A plug-in may call this on its own thread: it only records the change.
void PS2E_CALLBACK cdvdNewDiskCallback()
{
	cdvdDiscChangePending = true;
}

void cdvdReloadElfInfo()
{
	// The type is refreshed before the boot ELF. The empty name means no user override, so the ELF
	// is looked up on the disc itself.
	cdvdState.type = cdvdReadDiscTypeRegister();
	cdvdRefreshBootElf(wxString());
}
