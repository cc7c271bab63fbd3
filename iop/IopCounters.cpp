// The IOP counters: counts computed on demand from startCycle and the divider, targets and
// overflows handled by the full update that iopEventTest runs when iopCounterNextDelta cycles
// have passed, and psxCounterSet bringing that moment forward to each counter's next event.
#include "IopCounters.h"
#include "IopHw.h"
#include "R3000.h"

#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"

#include <cstring>

// Each of the six counters is held as a base count plus the cycle at which it was valid, so a read
// computes the present value and nothing ticks per cycle. psxCounterUpdate folds elapsed cycles
// into the running counters, tests target and overflow, then reschedules. Register writes and gate
// restarts change one counter and end in psxCounterSet, which needs mode, rate, startCycle, count
// and target already in place. All counters share one deadline, iopCounterNextDelta, measured from
// iopCounterLastUpdate and not from the current cycle.
IopCounter iopCounters[IOP_COUNTER_COUNT];
u32 iopCounterLastUpdate = 0;
s32 iopCounterNextDelta = 1;
u8 iopHBlankGates = 0;
u8 iopVBlankGates = 0;

namespace
{
	const u32 MODE_GATE = 0x1;
	const u32 MODE_RESET_AT_TARGET = 0x8;
	const u32 MODE_IRQ_TARGET = 0x10;
	const u32 MODE_IRQ_OVERFLOW = 0x20;
	const u32 MODE_REPEAT = 0x40;
	const u32 MODE_TOGGLE = 0x80;
	const u32 MODE_NO_IRQ_REQUEST = 0x400;
	const u32 MODE_TARGET_REACHED = 0x800;
	const u32 MODE_OVERFLOW_REACHED = 0x1000;

	bool isWide(u32 n) { return n >= 3; }
	u64 widthMask(u32 n) { return isWide(n) ? 0xffffffffull : 0xffffull; }

	// Neither stopped by its gate nor clocked from outside.
	bool isRunning(const IopCounter& c)
	{
		return !(c.mode & IOP_COUNTER_STOPPED) && c.rate != IOP_COUNTER_NOT_CLOCKED;
	}

	void raiseLine(u32 bit)
	{
		iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | bit);
	}

	void testTarget(u32 n)
	{
		IopCounter& c = iopCounters[n];
		// A passed target has bit 36 set, so no count reaches it.
		if (c.count < c.target)
			return;
		if (c.mode & MODE_IRQ_TARGET)
		{
			if (c.mode & MODE_TOGGLE)
				c.mode &= ~MODE_NO_IRQ_REQUEST;
			c.mode |= MODE_TARGET_REACHED;
			raiseLine(c.interrupt);
		}
		if (c.mode & MODE_RESET_AT_TARGET)
		{
			// Subtracting keeps the overshoot: a target of 100 met at count 103 leaves 3. Only one
			// period comes off per test, so 250 leaves 150, and psxCounterSet then asks for an
			// early update.
			c.count -= c.target;
			if (!(c.mode & MODE_REPEAT))
			{
				ConsoleWriteLine(MainConsole, "Counter %x repeat intr not set on zero ret, ignoring target", n);
				c.target |= IOP_COUNTER_TARGET_PASSED;
			}
		}
		else
			c.target |= IOP_COUNTER_TARGET_PASSED;
	}

	void testOverflow(u32 n)
	{
		IopCounter& c = iopCounters[n];
		const u64 limit = widthMask(n);
		if (c.count <= limit)
			return;
		if (c.mode & MODE_IRQ_OVERFLOW)
		{
			raiseLine(c.interrupt);
			c.mode |= MODE_OVERFLOW_REACHED;
			if (c.mode & MODE_TOGGLE)
				c.mode &= ~MODE_NO_IRQ_REQUEST;
		}
		// Masking the target also clears its passed flag.
		c.count &= limit;
		c.target &= limit;
	}

	// Restarts the count from zero now.
	void restart(u32 n)
	{
		IopCounter& c = iopCounters[n];
		c.count = 0;
		c.startCycle = iopRegs.cycle;
		c.mode &= ~IOP_COUNTER_STOPPED;
		psxCounterSet(n);
	}

	// Freezes the current count.
	void stop(u32 n)
	{
		IopCounter& c = iopCounters[n];
		// Must come before the flag is set: a stopped counter reads as its stored count, which
		// would lose the cycles since startCycle.
		c.count = psxCounterRead64(n) & widthMask(n);
		c.mode |= IOP_COUNTER_STOPPED;
	}

	// Lowers the next counter event to `cycles` after the last update.
	void scheduleWithin(s64 cycles)
	{
		if (cycles >= iopCounterNextDelta)
			return;
		iopCounterNextDelta = static_cast<s32>(cycles);
		// The signed difference survives a wrap of the cycle counter. With the last update at 1000
		// and the next event at 1500, a deadline of 200 moves the event to 1200.
		if (static_cast<s32>(iopNextEventCycle - iopCounterLastUpdate) > cycles)
			iopNextEventCycle = iopCounterLastUpdate + static_cast<u32>(cycles);
	}

	// Runs a plug-in's periodic entry once its period has passed; returns the cycles to the next call.
	s32 updatePseudoCounter(IopCounter& c, PluginAsyncFn* async)
	{
		// cycleDelta can differ from rate, because an SPU2 DMA start sets it to three cycles a
		// word; after one call the regular period returns.
		const u32 elapsed = iopRegs.cycle - c.startCycle;
		if (elapsed < c.cycleDelta)
			return static_cast<s32>(c.cycleDelta - elapsed);
		async(elapsed);
		c.startCycle = iopRegs.cycle;
		c.cycleDelta = c.rate;
		return static_cast<s32>(c.rate);
	}

	// startCycle moves to the last whole divider step: with rate 8, start 100 and now 121 it
	// becomes 116, so the next count still falls at cycle 124.
	void writeCount(u32 n, u64 count)
	{
		IopCounter& c = iopCounters[n];
		// The divider's phase carries on across the write.
		if (c.rate != IOP_COUNTER_NOT_CLOCKED)
			c.startCycle = iopRegs.cycle - (iopRegs.cycle - c.startCycle) % c.rate;
		c.target &= isWide(n) ? ~IOP_COUNTER_TARGET_PASSED : 0xffffull;
		c.count = count;
		psxCounterSet(n);
	}

	// A target at or below the current count is marked as passed: with the count at 500, a target
	// of 300 matches only after the overflow has cleared the mark.
	void writeTarget(u32 n, u64 target)
	{
		IopCounter& c = iopCounters[n];
		c.target = target;
		if (psxCounterRead64(n) >= target)
			c.target |= IOP_COUNTER_TARGET_PASSED;
		psxCounterSet(n);
	}

	// Gate enable stops the counter until its gate edges restart it, and asks for those edges.
	void applyGate(u32 n, u8& gates, u8 bit)
	{
		IopCounter& c = iopCounters[n];
		if (c.mode & MODE_GATE)
		{
			c.mode |= IOP_COUNTER_STOPPED;
			gates |= bit;
		}
		else
			gates &= ~bit;
	}

	bool gateModeStops(u32 mode)
	{
		// Bit 0 enables the gate and bits 1-2 select its mode, so gate modes 0 and 3 hold the
		// counter while 1 and 2 let it run.
		return (mode & 7) == 7 || (mode & 7) == 1;
	}
}

void psxCounterInit()
{
	static const u32 lines[6] = {0x10, 0x20, 0x40, 0x4000, 0x8000, 0x10000};
	std::memset(iopCounters, 0, sizeof(iopCounters));
	for (u32 n = 0; n < 6; n++)
	{
		IopCounter& c = iopCounters[n];
		c.mode = MODE_NO_IRQ_REQUEST;
		c.rate = 1;
		// With a plain target of 0 the first update would count as a match.
		c.target = IOP_COUNTER_TARGET_PASSED;
		c.startCycle = iopRegs.cycle;
		c.interrupt = lines[n];
	}
	const struct
	{
		u32 n;
		bool present;
		u32 period;
	} pseudo[] = {{IOP_COUNTER_SPU2, SPU2async != nullptr, 9216}, {IOP_COUNTER_USB, USBasync != nullptr, 0x9000}};
	for (const auto& p : pseudo)
	{
		if (!p.present)
			continue;
		IopCounter& c = iopCounters[p.n];
		c.rate = p.period;
		c.cycleDelta = p.period;
		c.mode = 8;
		c.startCycle = iopRegs.cycle;
	}
	iopCounterNextDelta = 1;
	iopCounterLastUpdate = iopRegs.cycle;
	psxCounterUpdateGates();
}

u64 psxCounterRead64(u32 n)
{
	const IopCounter& c = iopCounters[n];
	if (!isRunning(c))
		return c.count;
	// Nothing is written back, so between updates the result can exceed the counter's width; the
	// 16-bit read cuts 0x10002 to 2. The rate must not be 0.
	return c.count + (iopRegs.cycle - c.startCycle) / c.rate;
}

u32 psxCounterRead32(u32 n) { return static_cast<u32>(psxCounterRead64(n)); }
u16 psxCounterRead16(u32 n) { return static_cast<u16>(psxCounterRead64(n)); }

u32 psxCounterReadMode(u32 n)
{
	IopCounter& c = iopCounters[n];
	const u32 mode = c.mode;
	c.mode = (c.mode & ~(MODE_TARGET_REACHED | MODE_OVERFLOW_REACHED)) | MODE_NO_IRQ_REQUEST;
	return mode;
}

void psxCounterSet(u32 n)
{
	const IopCounter& c = iopCounters[n];
	if (!isRunning(c))
		return;
	const u64 overflowPoint = widthMask(n) + 1;
	// An event is already due, for instance when a target reset left more than one period.
	if (c.count >= overflowPoint || c.count > c.target)
	{
		iopCounterNextDelta = 4;
		return;
	}
	// Cycles already spent towards the next count, seen from the last update.
	const s64 sinceUpdate = static_cast<s64>(static_cast<u32>(iopRegs.cycle - iopCounterLastUpdate))
		- static_cast<s64>(static_cast<u32>(iopRegs.cycle - c.startCycle));
	// Example: last update 1000, startCycle 996, rate 8, count 10, target 20. The match is due 80
	// - 4 = 76 cycles after the update, at 1076. The sums are 64-bit because a wide counter at
	// divider 256 can need 2^40 cycles.
	scheduleWithin(static_cast<s64>((overflowPoint - c.count) * c.rate) + sinceUpdate);
	if (!(c.target & IOP_COUNTER_TARGET_PASSED))
		scheduleWithin(static_cast<s64>((c.target - c.count) * c.rate) + sinceUpdate);
}

void psxCounterUpdate()
{
	const u32 now = iopRegs.cycle;
	iopNextEventCycle = now + 32;
	// Starts at the maximum so that the deadlines found below can lower it.
	iopCounterNextDelta = 0x7fffffff;
	iopCounterLastUpdate = now;

	for (u32 n = 0; n < 6; n++)
	{
		IopCounter& c = iopCounters[n];
		if (!isRunning(c))
			continue;
		const u32 elapsed = now - c.startCycle;
		if (elapsed == 0)
			continue;
		c.count += elapsed / c.rate;
		// The divider's remainder carries over to the next update.
		c.startCycle = c.rate == 1 ? now : now - elapsed % c.rate;
	}
	for (u32 n = 0; n < 6; n++)
	{
		if (!isRunning(iopCounters[n]))
			continue;
		// The target goes first, since the overflow wraps the count: with target 0xfff0, a count
		// of 0x10005 would become 5 and the match would be lost.
		testTarget(n);
		testOverflow(n);
	}

	if (SPU2async)
		iopCounterNextDelta = updatePseudoCounter(iopCounters[IOP_COUNTER_SPU2], SPU2async);
	if (USBasync)
	{
		const s32 usb = updatePseudoCounter(iopCounters[IOP_COUNTER_USB], USBasync);
		if (usb < iopCounterNextDelta)
			iopCounterNextDelta = usb;
	}
	// Has to follow the SPU2 step, which assigns iopCounterNextDelta outright and would discard
	// these deadlines.
	for (u32 n = 0; n < 6; n++)
		psxCounterSet(n);
}

void psxCounterWriteCount16(u32 n, u32 value) { writeCount(n, value & 0xffff); }
void psxCounterWriteCount32(u32 n, u32 value) { writeCount(n, value); }
void psxCounterWriteTarget16(u32 n, u32 value) { writeTarget(n, value & 0xffff); }
void psxCounterWriteTarget32(u32 n, u32 value) { writeTarget(n, value); }

void psxCounterWriteMode(u32 n, u32 value)
{
	static const u32 dividers[4] = {1, 8, 16, 256};
	IopCounter& c = iopCounters[n];
	// An earlier IOP_COUNTER_STOPPED is not carried over; the gate checks below decide it afresh.
	c.mode = value | MODE_NO_IRQ_REQUEST;
	switch (n)
	{
		case 0:
		case 1:
			c.rate = !(value & 0x100) ? 1 : n == 0 ? 2 : IOP_COUNTER_NOT_CLOCKED;
			if (n == 0)
				applyGate(n, iopHBlankGates, 1);
			else
				applyGate(n, iopVBlankGates, 2);
			break;
		case 2:
			c.rate = (value & 0x200) ? 8 : 1;
			if (gateModeStops(c.mode))
				c.mode |= IOP_COUNTER_STOPPED;
			break;
		case 3:
			c.rate = (value & 0x100) ? IOP_COUNTER_NOT_CLOCKED : 1;
			applyGate(n, iopVBlankGates, 8);
			break;
		default:
			// Bits 13-14 pick the divider: 0x4000 gives index 2, 16 cycles per count.
			c.rate = dividers[(value >> 13) & 3];
			if (gateModeStops(c.mode))
			{
				ConsoleWriteLine(MainConsole, "Gate set on IOP Counter %d, disabling", static_cast<int>(n));
				c.mode |= IOP_COUNTER_STOPPED;
			}
			break;
	}
	c.startCycle = iopRegs.cycle;
	c.count = 0;
	c.target &= isWide(n) ? ~IOP_COUNTER_TARGET_PASSED : 0xffffull;
	psxCounterSet(n);
}

// Gate mode 0 freezes the count for the blank, mode 2 starts it from zero there; modes 1 and 3
// ignore this edge.
void psxCounterGateStart(u32 n)
{
	const IopCounter& c = iopCounters[n];
	if (!(c.mode & MODE_GATE))
		return;
	switch ((c.mode >> 1) & 3)
	{
		case 0: stop(n); break;
		case 2: restart(n); break;
		default: break;
	}
}

// Modes 0 and 1 start again from zero, mode 2 freezes. Mode 3 waits for its first end edge and
// then runs on without further resets.
void psxCounterGateEnd(u32 n)
{
	IopCounter& c = iopCounters[n];
	if (!(c.mode & MODE_GATE))
		return;
	switch ((c.mode >> 1) & 3)
	{
		case 0:
		case 1:
			restart(n);
			break;
		case 2:
			stop(n);
			break;
		default:
			if (c.mode & IOP_COUNTER_STOPPED)
				restart(n);
			else
				psxCounterSet(n);
			break;
	}
}

void psxCounterBlankStart(u32 n)
{
	if (n == 0)
	{
		// Counters 1 and 3 in HBlank mode count one, unless their gate holds them.
		for (u32 k : {1u, 3u})
		{
			IopCounter& c = iopCounters[k];
			if ((c.mode & 0x101) != 0x100 && (c.mode & (IOP_COUNTER_STOPPED | 0x101)) != 0x101)
				continue;
			c.count += 1;
			// Tested here because psxCounterUpdate skips counters that IOP cycles do not clock.
			testTarget(k);
			testOverflow(k);
		}
	}
	psxCounterGateStart(n);
}

void psxCounterUpdateGates()
{
	iopHBlankGates = iopCounters[0].mode & MODE_GATE;
	// The shifts give the same bits, 2 and 8, that applyGate sets for counters 1 and 3.
	iopVBlankGates = static_cast<u8>(((iopCounters[1].mode & MODE_GATE) << 1) | ((iopCounters[3].mode & MODE_GATE) << 3));
}

void psxCounterStateFreeze(StateStream& stream)
{
	// Loaded into copies first, so that a state refused here leaves the running counters whole.
	IopCounter counters[IOP_COUNTER_COUNT];
	std::memcpy(counters, iopCounters, sizeof(counters));
	s32 nextDelta = iopCounterNextDelta;
	u32 lastUpdate = iopCounterLastUpdate;
	stream.FreezeTag("iopCounters");
	stream.FreezeMem(counters, sizeof(counters));
	stream.Freeze(nextDelta);
	stream.Freeze(lastUpdate);
	if (!stream.IsLoading())
		return;
	// Every count read divides by the rate.
	for (u32 n = 0; n < 6; n++)
	{
		if (counters[n].rate == 0)
			stream.ThrowCorrupt(wxString::Format("IOP counter %u has a rate of 0 in section 'iopCounters'.", n));
	}
	std::memcpy(iopCounters, counters, sizeof(counters));
	iopCounterNextDelta = nextDelta;
	iopCounterLastUpdate = lastUpdate;
	// The gate masks are not in the saved state, so they are rebuilt from the loaded modes.
	psxCounterUpdateGates();
}
