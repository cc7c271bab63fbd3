// Host CPU detection (identification, core count, clock, MXCSR mask) and the MXCSR value
// that the emulation settings carry for the SSE state of recompiled code.
#pragma once

#include "emitter/HostCpu.h"
#include "Utilities/HostThreads.h"

// Where detection reads the processor; tests replace them to play other hosts.
struct HostCpuSources
{
	void (*Cpuid)(u32 leaf, u32 subleaf, u32 regs[4]);
	u64 (*ReadTsc)();
	s64 (*Ticks)();
	u64 (*TickFrequency)();
	bool (*AffinityMasks)(u32& processMask, u32& systemMask);
	u32 (*SetThreadAffinity)(HostThreadHandle thread, u32 mask); // previous mask, 0 on failure
	void (*SleepMs)(int milliseconds);
};

// The host's own sources.
extern const HostCpuSources hostCpuRealSources;
// Makes detection read these sources (null: the host's); returns the previous ones.
const HostCpuSources* HostCpuUseSources(const HostCpuSources* sources);

// The two vendor strings, compared as 12 bytes: 0 "GenuineIntel", 1 "AuthenticAMD".
extern const char xCpuVendorNames[2][16];

// MXCSR bits the host accepts in LDMXCSR; 0 until the probe has run on an SSE host.
extern u32 hostMxcsrMask;
// What an SSE2 host accepts without a probe; this program is built for SSE2 hosts.
static constexpr u32 MxcsrDefaultHostMask = 0xFFFF;
// The probe's FXSAVE image; MXCSR_MASK is the word at byte 28.
extern u8 hostFxsaveArea[512];
// The mapped page of the probe routine; null until the probe ran or when the host refused
// an executable mapping.
extern u8* hostProbeCodePage;

// Pins the current thread to the lowest processor of the process mask for a measurement
// and restores the previous mask when it ends.
class SingleCpuAffinityScope
{
public:
	SingleCpuAffinityScope();
	virtual ~SingleCpuAffinityScope();
	SingleCpuAffinityScope(const SingleCpuAffinityScope&) = delete;
	SingleCpuAffinityScope& operator=(const SingleCpuAffinityScope&) = delete;

	void Restore();

private:
	HostThreadHandle thread;
	u32 previousMask;
	bool restoreDue;
};

enum MxcsrRoundingMode : u32
{
	MxcsrRound_Nearest = 0,
	MxcsrRound_NegativeInfinity = 1,
	MxcsrRound_PositiveInfinity = 2,
	MxcsrRound_Chop = 3,
};

// "Nearest", "NegativeInfinity", "PositiveInfinity", "Chop"; "Invalid" for anything else.
const wchar_t* MxcsrRoundingModeName(u32 mode);

// An MXCSR value: bits 0-5 exception flags, 6 denormals-are-zero, 7-12 exception masks,
// 13-14 rounding mode, 15 flush-to-zero.
struct MxcsrWord
{
	static constexpr u32 FlagBits = 0x3F;
	static constexpr u32 MaskBits = 0x1F80;
	static constexpr u32 RoundingBits = 0x6000;
	static constexpr u32 DenormalsAreZero = 0x40;
	static constexpr u32 FlushToZero = 0x8000;

	u32 bitmask = MaskBits;

	constexpr MxcsrWord() = default;
	constexpr explicit MxcsrWord(u32 value) : bitmask(value) {}

	u32 RoundingMode() const { return (bitmask & RoundingBits) >> 13; }
	MxcsrWord& WithRoundingMode(u32 mode)
	{
		bitmask = (bitmask & ~RoundingBits) | ((mode & 3) << 13);
		return *this;
	}
	MxcsrWord& ClearFlags()
	{
		bitmask &= ~FlagBits;
		return *this;
	}
	MxcsrWord& MaskAll()
	{
		bitmask |= MaskBits;
		return *this;
	}
	// Drops the bits this host refuses, so that a configured value loads without a fault.
	MxcsrWord& ApplyHostMask()
	{
		// Before the probe the mask is still 0, which would load an MXCSR of 0.
		bitmask &= hostMxcsrMask ? hostMxcsrMask : MxcsrDefaultHostMask;
		return *this;
	}
	bool operator==(const MxcsrWord& other) const { return bitmask == other.bitmask; }
	bool operator!=(const MxcsrWord& other) const { return bitmask != other.bitmask; }
};
