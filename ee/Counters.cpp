// The four EE timers and the video timing (hsync/vsync phases, the frame limiter). Nothing runs by
// itself: the event test calls the timer update and the hsync step, the timer pages of the
// hardware registers call the register operations. Counts are computed on demand from the cycle.
#include "Counters.h"
#include "EventSchedule.h"
#include "EventTest.h"
#include "Gs.h"
#include "GsThread.h"
#include "Hw.h"
#include "Intc.h"
#include "R5900.h"

#include "iop/IopCounters.h"
#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopHw.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostProcessor.h"
#include "Utilities/HostTimer.h"
#include "vu/VuCpuProvider.h"

#include <cstring>

// Keeps the timers and the two sync phases as start cycles and moves them on when asked.
// eeCountersUpdate first ends a vsync phase that is due, then folds the cycles run into the
// timers, raises target and overflow interrupts and sets the next event; eeHsyncStep ends the line
// phases and ticks the timers clocked by hblank. A cycle-clocked timer's count holds as of its
// start, so code that moves one must settle the other. Register writes reach counterWrite, which
// reschedules after COUNT, MODE and COMP; reads derive the count and store nothing.
EeCounter eeCounters[4];
EeSyncPhase eeHsyncPhase;
EeSyncPhase eeVsyncPhase;
VsyncTiming eeVsyncTiming;
u32 eeCountersBaseCycle = 0;
s32 eeCountersNextDelta = 0;
u32 eeCounterGates = 0;
u32 eeFrameCount = 0;
s64 frameLimitTicks = 0;
s64 frameLimitStart = 0;

static s64 hostClock() { return HostTicks(); }
s64 (*frameLimitClock)() = hostClock;
void (*frameLimitSleep)(int milliseconds) = HostSleepMs;

namespace
{
const u32 HSYNC_VISIBLE = 0, HSYNC_BLANK = 1;
const u32 VSYNC_VISIBLE = 0, VSYNC_BLANK = 3;
const u32 CSR_HSINT = 1u << 2, CSR_VSINT = 1u << 3, CSR_FIELD = 1u << 13;
const u32 IMR_HSMSK = 1u << 10, IMR_VSMSK = 1u << 11;
const u32 IOP_I_STAT_VBLANK_START = 1u << 0, IOP_I_STAT_VBLANK_END = 1u << 11;
const u32 CLOCK_HBLANK = 3;
// Fixed point of the timing computation: four decimal places of a cycle.
const u64 TIMING_SCALE = 10000;
// Below this configured rate (x100) a field no longer fits the u32 and signed-difference cycle
// arithmetic of the phases.
const u32 MIN_USABLE_FRAMERATE = 8;
const u32 timerRates[3] = {2, 32, 512};

bool countsByCycles(const EeCounter& c)
{
	return (c.mode & EE_TIMER_COUNTING) && (c.mode & 3) != CLOCK_HBLANK;
}

u32 rateOf(const EeCounter& c)
{
	const u32 source = c.mode & 3;
	return source == CLOCK_HBLANK ? eeVsyncTiming.hRender + eeVsyncTiming.hBlank : timerRates[source];
}

bool isGated(u32 mode)
{
	// A timer that counts lines can't be gated by hblank: mode 0x7 runs ungated, while 0xf, the
	// same clock with the vblank gate, is gated.
	return (mode & EE_TIMER_GATE_ENABLE) && ((mode & EE_TIMER_GATE_VBLANK) || (mode & 3) != CLOCK_HBLANK);
}

// Folds the whole ticks since start into count, keeping the part of a tick already run.
void bringUpToDate(EeCounter& c)
{
	if (countsByCycles(c))
	{
		if (eeRegs.cycle != c.start)
		{
			// With start 100, cycle 171 and rate 32, the 71 cycles add 2 ticks and start becomes
			// 164, so the 7 left over count towards the next tick.
			const u32 elapsed = eeRegs.cycle - c.start;
			c.count += elapsed / c.rate;
			c.start = eeRegs.cycle - elapsed % c.rate;
		}
	}
	else
		c.start = eeRegs.cycle;
}

void scheduleDelta(s32 delta)
{
	if (delta < eeCountersNextDelta)
	{
		eeCountersNextDelta = delta;
		eeSetNextEvent(eeCountersBaseCycle, delta);
	}
}

void scheduleTimer(const EeCounter& c)
{
	if (!countsByCycles(c))
		return;
	// A passed target has bit 28 set, far above a 16-bit count, so it neither trips this test nor
	// is scheduled below until the overflow clears the bit.
	if (c.count > 0x10000 || c.count > c.target)
	{
		eeCountersNextDelta = 4;
		return;
	}
	// Both distances are measured from start, where count is valid, and then moved to the base.
	// Count 0xff00 at rate 32, with start 10 cycles after the base, overflows at 0x100 * 32 + 10 =
	// 8202.
	scheduleDelta(static_cast<s32>((0x10000 - c.count) * c.rate + c.start - eeCountersBaseCycle));
	if (!(c.target & EE_TIMER_TARGET_PASSED))
		scheduleDelta(static_cast<s32>((c.target - c.count) * c.rate + c.start - eeCountersBaseCycle));
}

void scheduleAll()
{
	for (const EeCounter& c : eeCounters)
		scheduleTimer(c);
	if (eeCountersNextDelta < 0)
		eeCountersNextDelta = 0;
}

// The timers' next event is measured again from now: at the latest the end of the vsync phase.
void rebaseTimers()
{
	eeCountersBaseCycle = eeRegs.cycle;
	eeCountersNextDelta = static_cast<s32>(eeVsyncPhase.start + eeVsyncPhase.length - eeRegs.cycle);
	scheduleAll();
}

void targetAndOverflowTests(EeCounter& c)
{
	// The target goes first. With COMP 0xfff0, no clear on target and a count of 0x10003, both
	// events are due; folding the overflow first would leave 3, and the target would be missed.
	if (c.count >= c.target)
	{
		if (c.mode & EE_TIMER_TARGET_IRQ)
		{
			c.mode |= EE_TIMER_TARGET_FLAG;
			eeIntcRaise(c.interrupt);
			// The excess over the target is kept: count 105 with target 100 goes on from 5.
			if (c.mode & EE_TIMER_CLEAR_ON_TARGET)
				c.count -= c.target;
			else
				c.target |= EE_TIMER_TARGET_PASSED;
		}
		else
			c.target |= EE_TIMER_TARGET_PASSED;
	}
	if (c.count > 0xffff)
	{
		if (c.mode & EE_TIMER_OVERFLOW_IRQ)
		{
			c.mode |= EE_TIMER_OVERFLOW_FLAG;
			eeIntcRaise(c.interrupt);
		}
		c.count -= 0x10000;
		c.target &= 0xffff;
	}
}

void restartCounting(EeCounter& c, u32 edge)
{
	c.mode |= EE_TIMER_COUNTING;
	c.count = 0;
	c.target &= 0xffff;
	c.start = edge;
}

// The gate rules at one edge of a blank. Gate modes: 0 counts while the gate is open, 1 restarts
// at the opening edge, 2 at the closing edge, 3 at both.
void gateStart(EeCounter& c, u32 edge)
{
	switch ((c.mode >> 4) & 3)
	{
	case 0: c.mode |= EE_TIMER_COUNTING; c.start = edge; break;
	case 1: case 3: restartCounting(c, edge); break;
	default: break;
	}
}

void gateEnd(EeCounter& c, u32 edge)
{
	switch ((c.mode >> 4) & 3)
	{
	case 0:
		// eeCounterCurrent returns the stored count for a stopped timer, so it has to be asked
		// before EE_TIMER_COUNTING is cleared, or the ticks since start would be lost.
		c.count = eeCounterCurrent(static_cast<int>(&c - eeCounters));
		c.mode &= ~EE_TIMER_COUNTING;
		c.start = edge;
		break;
	case 2: case 3: restartCounting(c, edge); break;
	default: break;
	}
}

template <typename Rule>
void forGatedTimers(bool vblankGate, Rule rule, u32 edge)
{
	for (int i = 0; i < 4; i++)
	{
		EeCounter& c = eeCounters[i];
		if ((eeCounterGates & (1u << i)) && ((c.mode & EE_TIMER_GATE_VBLANK) != 0) == vblankGate)
			rule(c, edge);
	}
}

// The cycle at which a phase ends and the next begins: gates open and close there, so that a
// gated timer counts only the phase it is gated to, not the one before.
u32 phaseEdge(const EeSyncPhase& phase)
{
	return phase.start + phase.length;
}

void iopSetIStat(u32 bit)
{
	iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | bit);
}

void vsyncStart()
{
	const u32 edge = phaseEdge(eeVsyncPhase);
	coreThread.ApplyVsyncPatches();
	eeActiveCpu->checkExitRequest();
	if (vu0ActiveCpu)
		vu0ActiveCpu->Vsync();
	if (vu1ActiveCpu)
		vu1ActiveCpu->Vsync();
	const u32 csr = gsRegister32(GS_CSR);
	// The GS interrupt is raised only as the bit goes from 0 to 1; if IMR masks it, the bit is
	// still set.
	if (!(csr & CSR_VSINT))
	{
		gsRegister32(GS_CSR) = csr | CSR_VSINT;
		if (!(gsRegister32(GS_IMR) & IMR_VSMSK))
			eeIntcRaise(EeIntcGs);
	}
	eeIntcRaise(EeIntcVblankStart);
	cdvdVsyncClock();
	iopSetIStat(IOP_I_STAT_VBLANK_START);
	if (iopVBlankGates & 2)
		psxCounterBlankStart(1);
	if (iopVBlankGates & 8)
		psxCounterGateStart(3);
	forGatedTimers(true, gateStart, edge);
	// The phase moves on by its nominal length and not to the current cycle, so an event test that
	// comes late doesn't shift later fields.
	eeVsyncPhase.start += eeVsyncTiming.render;
	// Lines of whole cycles don't add up to exactly a field, so the line phase is corrected once
	// per field to stay in step: by 83 cycles at the standard NTSC rate.
	eeHsyncPhase.start += eeVsyncTiming.hsyncError;
	eeVsyncPhase.length = eeVsyncTiming.blank;
	eeVsyncPhase.mode = VSYNC_BLANK;
}

void vsyncEnd()
{
	const u32 edge = phaseEdge(eeVsyncPhase);
	eeFrameCount++;
	gsRegister32(GS_CSR) = gsRegister32(GS_CSR) ^ CSR_FIELD;
	mtgsThread.PostVsync();
	eeIntcRaise(EeIntcVblankEnd);
	iopSetIStat(IOP_I_STAT_VBLANK_END);
	if (iopVBlankGates & 2)
		psxCounterGateEnd(1);
	if (iopVBlankGates & 8)
		psxCounterGateEnd(3);
	forGatedTimers(true, gateEnd, edge);
	if (emuConfig.gs.FrameLimitEnable)
		eeFrameLimit();
	eeVsyncPhase.start += eeVsyncTiming.blank;
	eeVsyncPhase.length = eeVsyncTiming.render;
	eeVsyncPhase.mode = VSYNC_VISIBLE;
}

bool phaseEnded(const EeSyncPhase& phase)
{
	// The signed difference survives the wrap of the cycle counter, and a start still ahead of the
	// cycle gives a negative number, so the phase has not ended.
	return static_cast<s32>(eeRegs.cycle - phase.start) >= static_cast<s32>(phase.length);
}

EeCounter* timerOf(u32 addr, u32& reg)
{
	// COUNT, MODE, COMP, HOLD sit 16 bytes apart at the start of each 0x800 block; HOLD exists
	// for timers 0 and 1 only.
	const u32 offset = addr & 0x7fc;
	const int index = static_cast<int>((addr >> 11) & 3);
	if (offset > 0x30 || (offset & 0xf) || (offset == 0x30 && index > 1))
		return nullptr;
	reg = offset >> 4;
	return &eeCounters[index];
}

void writeCount(EeCounter& c, u32 v)
{
	c.target &= 0xffff;
	c.count = v & 0xffff;
	// A count above COMP has to overflow before the target can fire; one equal to COMP is left due
	// at the next update.
	if (c.count > c.target)
		c.target |= EE_TIMER_TARGET_PASSED;
	if (countsByCycles(c))
	{
		// Keeps the phase of the running tick: 70 cycles after start at rate 32, start moves to 6
		// cycles ago, not to now.
		if (static_cast<s32>(eeRegs.cycle - c.start) > 0)
			c.start = eeRegs.cycle - (eeRegs.cycle - c.start) % c.rate;
	}
	if (!(c.mode & EE_TIMER_COUNTING))
		c.start = eeRegs.cycle;
}

void writeMode(EeCounter& c, u32 v)
{
	// The cycles run so far belong to the old clock source, so they are folded in before rate
	// changes.
	bringUpToDate(c);
	// Writing 1 to flag bits 10 and 11 clears them, and bits 0 to 9 are replaced: 0xc80 written
	// with 0x480 becomes 0x880.
	c.mode = (c.mode & 0xc00 & ~v) | (v & 0x3ff);
	c.rate = rateOf(c);
	const u32 bit = 1u << (&c - eeCounters);
	if (isGated(v))
	{
		eeCounterGates |= bit;
		// A gated timer waits at 0, whatever EE_TIMER_COUNTING was written, until gateStart or
		// gateEnd sets the bit at an edge.
		c.mode &= ~EE_TIMER_COUNTING;
		c.count = 0;
		c.start = eeRegs.cycle;
	}
	else
		eeCounterGates &= ~bit;
}

void writeComp(EeCounter& c, u32 v)
{
	c.target = v & 0xffff;
	bringUpToDate(c);
	// A COMP at or below the present count waits for the overflow: 300 written at count 500 fires
	// on the next lap.
	if (eeCounterCurrent(static_cast<int>(&c - eeCounters)) >= c.target)
		c.target |= EE_TIMER_TARGET_PASSED;
}

void counterWrite(u32 addr, u32 value)
{
	u32 reg;
	EeCounter* c = timerOf(addr, reg);
	if (!c)
	{
		eeHwRegs.Word(addr) = value;
		return;
	}
	switch (reg)
	{
	case 0: writeCount(*c, value); break;
	case 1: writeMode(*c, value); break;
	case 2: writeComp(*c, value); break;
	default: c->hold = value; return;
	}
	scheduleTimer(*c);
}

// A rate (x100) the phases' arithmetic can hold: too slow a rate gives fields beyond the signed
// cycle differences, and a rate whose line is shorter than two cycles no longer has a blank.
bool usableFramerate(u64 configured, u32 scanlines)
{
	// At 8 a vsync phase is 1843200000 cycles, within the signed range; at 7, which halves to 3,
	// it would be 2457600000 and exceed 2^31.
	if (configured < MIN_USABLE_FRAMERATE || configured > 0xffffffffull / 100)
		return false;
	const u64 framerate = configured * 100 / 200;
	const u64 rate = (framerate * 10000 / 100 + 50) / 100;
	return rate && (294912000000000ull / rate / scanlines) >= 2 * TIMING_SCALE;
}

u32 scanlinesOf(bool pal)
{
	return pal ? 625 : 525;
}
} // namespace

bool vsyncRateUsable(s32 configured, bool pal)
{
	return configured > 0 && usableFramerate(static_cast<u64>(configured), scanlinesOf(pal));
}

u32 eeCounterCurrent(int i)
{
	const EeCounter& c = eeCounters[i];
	if (!countsByCycles(c))
		return c.count;
	return c.count + (eeRegs.cycle - c.start) / c.rate;
}

void vsyncTimingCalc(u32 framerate, u32 scanlines)
{
	// At framerate 2997 a frame is 9840240.2402 cycles, held as 98402402402. A vsync phase is a
	// quarter of it, with render taking the odd unit, and with 525 lines hRender is 9371.6574
	// cycles.
	const u64 rate = (static_cast<u64>(framerate) * 10000 / 100 + 50) / 100;
	const u64 frame = 294912000000000ull / rate;
	const u64 half = frame / 2;
	const u64 blank = half / 2;
	const u64 render = half - blank;
	const u64 line = frame / scanlines;
	const u64 hBlank = line / 2;
	const u64 hRender = line - hBlank;

	VsyncTiming& t = eeVsyncTiming;
	t.framerate = framerate;
	t.render = static_cast<u32>(render / TIMING_SCALE);
	t.blank = static_cast<u32>(blank / TIMING_SCALE);
	t.hRender = static_cast<u32>(hRender / TIMING_SCALE);
	t.hBlank = static_cast<u32>(hBlank / TIMING_SCALE);
	t.scanlines = scanlines;
	// Round the pair so that one of the two halves takes the fraction they lose together.
	if (render % TIMING_SCALE >= TIMING_SCALE / 2)
		t.render++;
	else if (blank % TIMING_SCALE >= TIMING_SCALE / 2)
		t.blank++;
	if (hRender % TIMING_SCALE >= TIMING_SCALE / 2)
		t.hRender++;
	else if (hBlank % TIMING_SCALE >= TIMING_SCALE / 2)
		t.hBlank++;
	// At NTSC this is 2460060 + 2460060 - 18743 * 525 / 2 = 83, the cycles that half the frame's
	// lines leave over.
	t.hsyncError = t.render + t.blank - ((t.hRender + t.hBlank) * scanlines) / 2;
}

void UpdateVSyncRate()
{
	const bool pal = gsVideoMode == 1;
	const s32 configuredRaw = pal ? emuConfig.gs.FrameratePAL.raw : emuConfig.gs.FramerateNTSC.raw;
	const u32 scanlines = scanlinesOf(pal);
	const u32 standard = pal ? 5000 : 5994;
	u64 configured = configuredRaw > 0 ? static_cast<u64>(configuredRaw) : 0;
	if (!vsyncRateUsable(configuredRaw, pal))
	{
		ConsoleWarning(MainConsole, "(UpdateVSyncRate) Unusable refresh rate %.02f Hz, using %.02f Hz.",
			configuredRaw / 100.0, standard / 100.0);
		configured = standard;
	}
	const u32 framerate = static_cast<u32>(configured * 100 / 200);

	if (framerate != eeVsyncTiming.framerate)
	{
		vsyncTimingCalc(framerate, scanlines);
		ConsoleWriteLineColored(MainConsole, 3, "(UpdateVSyncRate) Mode Changed to %s.", pal ? "PAL" : "NTSC");
		if (configured != standard)
		{
			ConsoleIndentGuard indent;
			ConsoleWriteLineColored(MainConsole, 13, "... with user configured refresh rate: %.02f Hz", configured / 100.0);
		}
		eeVsyncPhase.length = eeVsyncTiming.render;
		eeHsyncPhase.length = eeVsyncTiming.hRender;
		eeCountersBaseCycle = eeRegs.cycle;
		eeCountersNextDelta = static_cast<s32>(eeVsyncPhase.start + eeVsyncTiming.render - eeRegs.cycle);
		scheduleAll();
	}

	s64 scalar = emuConfig.gs.LimitScalar.raw;
	s64 fpsLimit = scalar * framerate / 100;
	// The second test works out the divisor used below, which must not be 0; a small scalar can
	// round fpsLimit down to 0.
	if (scalar <= 0 || (fpsLimit * 1000 + 50) / 100 == 0)
	{
		ConsoleWarning(MainConsole, "(UpdateVSyncRate) Unusable frame limit scalar %.02f, using 1.00.", scalar / 100.0);
		scalar = 100;
		fpsLimit = framerate;
	}
	// The divisor is frames per second times 1000, and 500 stands for half a frame: at fpsLimit
	// 2997 the result is frequency * 500 / 29970, one field at 59.94 Hz.
	const s64 ticks = static_cast<s64>(HostTickFrequencyGet()) * 500 / ((fpsLimit * 1000 + 50) / 100);
	if (ticks != frameLimitTicks)
	{
		frameLimitTicks = ticks;
		mtgsThread.PostCommand(MtgsFrameLimitChanged, eeVsyncTiming.framerate, static_cast<u32>(ticks));
		ConsoleWriteLine(MainConsole, "(UpdateVSyncRate) FPS Limit Changed : %.02f fps", fpsLimit / 100.0 * 2);
	}
	frameLimitStart = frameLimitClock();
}

void eeCountersReset()
{
	eeFrameCount = 0;
	std::memset(eeCounters, 0, sizeof(eeCounters));
	for (u32 i = 0; i < 4; i++)
	{
		eeCounters[i].target = 0xffff;
		eeCounters[i].rate = 2;
		eeCounters[i].interrupt = EeIntcTimer0 + i;
	}
	eeCounterGates = 0;
	eeHsyncPhase.mode = HSYNC_VISIBLE;
	eeHsyncPhase.start = eeRegs.cycle;
	eeVsyncPhase.mode = VSYNC_VISIBLE;
	eeVsyncPhase.start = eeRegs.cycle;
	// The phase starts are set before this because UpdateVSyncRate computes the next event from
	// eeVsyncPhase.start.
	if (static_cast<u32>(emuConfig.gs.DefaultRegionMode) != gsVideoMode)
	{
		gsVideoMode = emuConfig.gs.DefaultRegionMode;
		UpdateVSyncRate();
	}
	for (EeCounter& c : eeCounters)
	{
		c.count = 0;
		c.start = eeRegs.cycle;
	}
	rebaseTimers();
}

void eeFrameLimit()
{
	const s64 expected = frameLimitStart + frameLimitTicks;
	const s64 now = frameLimitClock();
	const s64 late = now - expected;
	// More than 8 fields behind, the backlog is dropped: the next field is then expected to end
	// now, and pacing goes on from there.
	if (late > 8 * frameLimitTicks)
	{
		frameLimitStart = now - frameLimitTicks;
		return;
	}
	// The next field is measured from where this one should have ended, so short waits catch up.
	frameLimitStart = expected;
	if (late >= 0)
		return;
	const s64 ms = late * -1000 / static_cast<s64>(HostTickFrequencyGet());
	// Waits below 3 ms are skipped, and 3 or 4 ms sleep just 1; what is not slept carries over
	// through frameLimitStart. Two fields that are each 2 ms early add up to 4, and the second one
	// sleeps.
	if (ms > 4)
		frameLimitSleep(static_cast<int>(ms));
	else if (ms > 2)
		frameLimitSleep(1);
}

void eeCountersUpdate()
{
	// Comes before the timers so that gates change at the phase edge first: a timer opened there
	// is then counted from the edge to now by the loop below. One call ends at most one phase; if
	// more are behind, rebaseTimers finds the next edge already past.
	if (phaseEnded(eeVsyncPhase))
	{
		if (eeVsyncPhase.mode == VSYNC_BLANK)
			vsyncEnd();
		else
			vsyncStart();
	}
	for (EeCounter& c : eeCounters)
	{
		if (!(c.mode & EE_TIMER_COUNTING))
			continue;
		if ((c.mode & 3) == CLOCK_HBLANK)
		{
			c.start = eeRegs.cycle;
			continue;
		}
		s32 elapsed = static_cast<s32>(eeRegs.cycle - c.start);
		if (elapsed < 0)
			elapsed = 0;
		c.count += static_cast<u32>(elapsed) / c.rate;
		c.start = eeRegs.cycle - static_cast<u32>(elapsed) % c.rate;
		targetAndOverflowTests(c);
	}
	rebaseTimers();
}

void eeHsyncStep()
{
	if (!phaseEnded(eeHsyncPhase))
		return;
	const u32 edge = phaseEdge(eeHsyncPhase);
	if (eeHsyncPhase.mode == HSYNC_BLANK)
	{
		for (int i = 0; i < 4; i++)
		{
			EeCounter& c = eeCounters[i];
			if ((c.mode & EE_TIMER_COUNTING) && (c.mode & 3) == CLOCK_HBLANK)
			{
				c.count++;
				targetAndOverflowTests(c);
			}
			// The hblank gate is open during the visible line: it opens here and closes where the
			// blank begins. The vblank gate is the reverse, opened by vsyncStart and closed by
			// vsyncEnd.
			if ((eeCounterGates & (1u << i)) && !(c.mode & EE_TIMER_GATE_VBLANK))
				gateStart(c, edge);
		}
		psxCounterBlankStart(0);
		eeHsyncPhase.start += eeVsyncTiming.hBlank;
		eeHsyncPhase.length = eeVsyncTiming.hRender;
		eeHsyncPhase.mode = HSYNC_VISIBLE;
		return;
	}
	const u32 csr = gsRegister32(GS_CSR);
	if (!(csr & CSR_HSINT))
	{
		gsRegister32(GS_CSR) = csr | CSR_HSINT;
		if (!(gsRegister32(GS_IMR) & IMR_HSMSK))
			eeIntcRaise(EeIntcGs);
	}
	if (eeCounterGates)
		forGatedTimers(false, gateEnd, edge);
	if (iopHBlankGates)
		psxCounterGateEnd(0);
	eeHsyncPhase.start += eeVsyncTiming.hRender;
	eeHsyncPhase.length = eeVsyncTiming.hBlank;
	eeHsyncPhase.mode = HSYNC_BLANK;
}

void eeCountersFreeze(StateStream& stream)
{
	stream.FreezeMem(eeCounters, sizeof(eeCounters));
	stream.FreezeMem(&eeHsyncPhase, sizeof(eeHsyncPhase));
	stream.FreezeMem(&eeVsyncPhase, sizeof(eeVsyncPhase));
	stream.FreezeMem(&eeCountersNextDelta, sizeof(eeCountersNextDelta));
	stream.FreezeMem(&eeCountersBaseCycle, sizeof(eeCountersBaseCycle));
	if (stream.IsSaving())
		return;
	// The stored phase modes drive the video timing; a mode it never has would stop it.
	if ((eeHsyncPhase.mode != HSYNC_VISIBLE && eeHsyncPhase.mode != HSYNC_BLANK)
		|| (eeVsyncPhase.mode != VSYNC_VISIBLE && eeVsyncPhase.mode != VSYNC_BLANK))
	{
		Exception::SaveStateLoadError error;
		error.diagnosticMsg = wxString::Format("Savestate data corruption detected in the EE counters: sync phase modes %u, %u",
			eeHsyncPhase.mode, eeVsyncPhase.mode);
		throw error;
	}
	eeCounterGates = 0;
	for (u32 i = 0; i < 4; i++)
	{
		EeCounter& c = eeCounters[i];
		// A stored rate is not trusted: it follows from the clock source (0 would divide by zero).
		c.rate = rateOf(c);
		// With clock source 3 the rate is 0 as long as no video timing has been calculated.
		if (c.rate == 0)
			c.rate = 1;
		// As after a MODE write, a gated timer comes back stopped at 0 and waits for a gate edge.
		if (isGated(c.mode))
		{
			eeCounterGates |= 1u << i;
			c.mode &= ~EE_TIMER_COUNTING;
			c.count = 0;
			c.start = eeRegs.cycle;
		}
	}
	iopEventRequest = true;
}

u32 eeCounterRead(u32 addr)
{
	u32 reg;
	const EeCounter* c = timerOf(addr, reg);
	if (!c)
		return eeHwRegs.Word(addr);
	switch (reg)
	{
	// The masks hide internal state: a count past 0xffff whose overflow is still to be handled,
	// and the passed bit in target.
	case 0: return eeCounterCurrent(static_cast<int>(c - eeCounters)) & 0xffff;
	case 1: return c->mode & 0xffff;
	case 2: return c->target & 0xffff;
	default: return c->hold & 0xffff;
	}
}

void eeCounterWrite8(u32 addr, u8 value)
{
	u32 reg;
	EeCounter* c = timerOf(addr, reg);
	if (!c)
	{
		eeHwRegs.image[addr & 0xffff] = value;
		return;
	}
	u32 v = value;
	// A byte of MODE keeps the other byte of the register.
	if (reg == 1 && (addr & 3) == 0)
		v = (c->mode & 0xff00) | value;
	else if (reg == 1 && (addr & 3) == 1)
		v = (static_cast<u32>(value) << 8) | (c->mode & 0xff);
	counterWrite(addr & ~3u, v);
}

void eeCounterWrite16(u32 addr, u16 value)
{
	u32 reg;
	if (!timerOf(addr, reg))
	{
		std::memcpy(&eeHwRegs.image[addr & 0xfffe], &value, 2);
		return;
	}
	counterWrite(addr & ~3u, value);
}

void eeCounterWrite32(u32 addr, u32 value)
{
	counterWrite(addr, value);
}
