// The EE timers and the hsync/vsync generators: kept on the EE cycle counter, advanced by the
// event test, read and written through the timer pages of the hardware registers.
#pragma once

#include "Utilities/Types.h"

class StateStream;

// One EE timer; the field order is the savestate layout.
struct EeCounter
{
	u32 count;      // the value as of start; may pass 0xffff briefly before an overflow is handled
	u32 mode;       // MODE as written (bits 0-11)
	u32 target;     // bits 0-15 COMP; bit 28 = passed, wait for the next overflow
	u32 hold;       // HOLD (timers 0 and 1)
	u32 rate;       // EE cycles per tick
	u32 interrupt;  // INTC line
	u32 start;      // EE cycle from which count is valid
};

// A phase of the video timing: hsync mode 0 visible line, 1 blank; vsync mode 0 visible field,
// 3 blank. Ends when (s32)(cycle - start) >= length.
struct EeSyncPhase
{
	u32 mode;
	u32 start;
	u32 length;
};

// The video timing of one mode in EE cycles; framerate (x100, frames of two fields) is its key.
struct VsyncTiming
{
	u32 framerate;
	u32 render;
	u32 blank;
	u32 hsyncError;
	u32 hRender;
	u32 hBlank;
	u32 scanlines;
};

static const u32 EE_CLOCK_RATE = 294912000;
// MODE bits.
static const u32 EE_TIMER_GATE_ENABLE = 1u << 2;
static const u32 EE_TIMER_GATE_VBLANK = 1u << 3;
static const u32 EE_TIMER_CLEAR_ON_TARGET = 1u << 6;
static const u32 EE_TIMER_COUNTING = 1u << 7;
static const u32 EE_TIMER_TARGET_IRQ = 1u << 8;
static const u32 EE_TIMER_OVERFLOW_IRQ = 1u << 9;
static const u32 EE_TIMER_TARGET_FLAG = 1u << 10;
static const u32 EE_TIMER_OVERFLOW_FLAG = 1u << 11;
static const u32 EE_TIMER_TARGET_PASSED = 1u << 28;

extern EeCounter eeCounters[4];
extern EeSyncPhase eeHsyncPhase;
extern EeSyncPhase eeVsyncPhase;
extern VsyncTiming eeVsyncTiming;
// The next timer or vsync event is due at base + delta.
extern u32 eeCountersBaseCycle;
extern s32 eeCountersNextDelta;
extern u32 eeCounterGates;   // bit i: timer i is gated
extern u32 eeFrameCount;     // vertical blanks ended since reset
extern s64 frameLimitTicks;  // host ticks per field at the limited rate
extern s64 frameLimitStart;  // host tick at which the current field began

// The host clock and sleep of the frame limiter; tests replace them.
extern s64 (*frameLimitClock)();
extern void (*frameLimitSleep)(int milliseconds);

extern void eeCountersReset();
// Recomputes the video timing from the settings and the GS mode.
extern void UpdateVSyncRate();
// Whether the video timing can run a configured frame rate (in hundredths) of the mode;
// UpdateVSyncRate falls back to the mode's standard rate for one it cannot.
extern bool vsyncRateUsable(s32 configured, bool pal);
extern void vsyncTimingCalc(u32 framerate, u32 scanlines);
// The timers' own savestate block (no tag of its own).
extern void eeCountersFreeze(StateStream& stream);

// The event test's steps: the timer update when base + delta has passed, the hsync step always.
extern void eeCountersUpdate();
extern void eeHsyncStep();
// The count a read of timer i sees now.
extern u32 eeCounterCurrent(int i);
// The frame limiter's wait at the end of a field.
extern void eeFrameLimit();

// The timer pages 0x10000000 and 0x10001000: the 32-bit value a read of the register holding
// addr sees (narrower reads take their bytes of it), and the writes of each width.
extern u32 eeCounterRead(u32 addr);
extern void eeCounterWrite8(u32 addr, u8 value);
extern void eeCounterWrite16(u32 addr, u16 value);
extern void eeCounterWrite32(u32 addr, u32 value);
