// The emulation configuration: every setting that changes how the emulated machine runs. The
// live record emuConfig is read without locks by all emulation code and replaced only while the
// core thread stands; the application keeps its own copy and loads and saves it with the ini.
#pragma once

#include "Utilities/FixedInt.h"
#include "Utilities/Types.h"

#include <atomic>
#include <wx/filename.h>
#include <wx/string.h>

class IniAccess;

// A word of setting bits. Set takes the value first, then the bit number.
struct ConfigBitWord
{
	u32 bits;

	bool Get(int bit) const { return bit >= 0 && bit < 32 && ((bits >> bit) & 1) != 0; }
	void Set(bool on, int bit)
	{
		if (bit < 0 || bit >= 32)
			return;
		bits = on ? (bits | (1u << bit)) : (bits & ~(1u << bit));
	}
	bool operator==(const ConfigBitWord& other) const { return bits == other.bits; }
	bool operator!=(const ConfigBitWord& other) const { return bits != other.bits; }
};

// The core's option bits. The GUI flips single bits of the live record at any time while the
// core thread reads them, so every access is atomic and a flip never loses a neighbouring bit.
class EmuOptionBits
{
public:
	explicit EmuOptionBits(u32 initial = 0)
		: word(initial)
	{
	}
	EmuOptionBits(const EmuOptionBits& other)
		: word(other.Load())
	{
	}
	EmuOptionBits& operator=(const EmuOptionBits& other)
	{
		Store(other.Load());
		return *this;
	}

	u32 Load() const { return word.load(std::memory_order_relaxed); }
	void Store(u32 bits) { word.store(bits, std::memory_order_relaxed); }
	bool Get(int bit) const { return bit >= 0 && bit < 32 && ((Load() >> bit) & 1) != 0; }
	void Set(bool on, int bit)
	{
		if (bit < 0 || bit >= 32)
			return;
		if (on)
			word.fetch_or(1u << bit, std::memory_order_relaxed);
		else
			word.fetch_and(~(1u << bit), std::memory_order_relaxed);
	}
	bool operator==(const EmuOptionBits& other) const { return Load() == other.Load(); }

private:
	std::atomic<u32> word;
};

enum EmuOption
{
	EmuOption_CdvdVerboseReads = 0,
	EmuOption_CdvdDumpBlocks = 1,
	EmuOption_EnablePatches = 2,
	EmuOption_EnableCheats = 3,
	EmuOption_FastBoot = 4,  // set by the GUI's boot commands; not stored
	EmuOption_McdEnableEjection = 5,
	EmuOption_MultitapPort0 = 6,
	EmuOption_MultitapPort1 = 7,
	EmuOption_ConsoleToStdio = 8,
	EmuOption_HostFs = 9,
};

enum RecompilerOption
{
	Rec_EnableEE = 0,
	Rec_EnableIOP = 1,
	Rec_EnableVU0 = 2,
	Rec_EnableVU1 = 3,
	Rec_UseMicroVU0 = 4,
	Rec_UseMicroVU1 = 5,
	Rec_vuOverflow = 6,
	Rec_vuExtraOverflow = 7,
	Rec_vuSignOverflow = 8,
	Rec_vuUnderflow = 9,
	Rec_fpuOverflow = 10,
	Rec_fpuExtraOverflow = 11,
	Rec_fpuFullMode = 12,
	Rec_StackFrameChecks = 13,
	Rec_PreBlockCheckEE = 14,
	Rec_PreBlockCheckIOP = 15,
};

struct RecompilerConfig : ConfigBitWord
{
	RecompilerConfig()
		: ConfigBitWord{0x047F}
	{
	}
	// Makes the FPU and VU clamp bits consistent.
	void ApplySanityCheck();
};

// SSE control-word bits that the settings store; the exception masks keep their values.
enum : u32
{
	MxcsrDenormalsAreZero = 1u << 6,
	MxcsrRoundShift = 13,
	MxcsrRoundMask = 3u << 13,
	MxcsrFlushToZero = 1u << 15,
};

struct CpuConfig
{
	RecompilerConfig recompiler;
	u32 fpuMxcsr = 0xFFC0;
	u32 vuMxcsr = 0xFFC0;
};

enum GsRegionMode : u32
{
	GsRegion_NTSC = 0,
	GsRegion_PAL = 1,
};

struct GsConfig
{
	bool SynchronousMTGS = false;
	bool DisableOutput = false;
	u32 VsyncQueueSize = 2;
	bool FrameLimitEnable = true;
	bool FrameSkipEnable = false;
	bool VsyncEnable = false;
	GsRegionMode DefaultRegionMode = GsRegion_NTSC;
	u32 FramesToDraw = 2;
	u32 FramesToSkip = 2;
	FixedInt LimitScalar = FixedInt::FromRaw(100);
	FixedInt FramerateNTSC = FixedInt::FromRaw(5994);
	FixedInt FrameratePAL = FixedInt::FromRaw(5000);

	bool operator==(const GsConfig& other) const;
	bool operator!=(const GsConfig& other) const { return !(*this == other); }
};

enum SpeedhackOption
{
	Speedhack_fastCDVD = 0,
	Speedhack_IntcStat = 1,
	Speedhack_WaitLoop = 2,
	Speedhack_vuFlagHack = 3,
	Speedhack_vuBlockHack = 4,
	Speedhack_vuMinMax = 5,
};

struct SpeedhackConfig : ConfigBitWord
{
	SpeedhackConfig()
		: ConfigBitWord{0x0E}
	{
	}
	u8 EECycleRate = 0;
	u8 VUCycleSteal = 0;
};

enum GamefixId
{
	Gamefix_VuAddSub = 0,
	Gamefix_VuClipFlag = 1,
	Gamefix_FpuCompare = 2,
	Gamefix_FpuMul = 3,
	Gamefix_FpuNegDiv = 4,
	Gamefix_XgKick = 5,
	Gamefix_IpuWait = 6,
	Gamefix_EETiming = 7,
	Gamefix_SkipMpeg = 8,
	Gamefix_OPHFlag = 9,
	Gamefix_Count = 10,
};

struct GamefixConfig : ConfigBitWord
{
	GamefixConfig()
		: ConfigBitWord{0}
	{
	}
	// Turns on the fixes named in a list separated by ',' or '|' (the "gamefixes" option).
	void SetByList(const wxString& list);
};

enum ProfilerOption
{
	Profiler_Enabled = 0,
	Profiler_RecBlocks_EE = 1,
	Profiler_RecBlocks_IOP = 2,
	Profiler_RecBlocks_VU0 = 3,
	Profiler_RecBlocks_VU1 = 4,
};

struct ProfilerConfig : ConfigBitWord
{
	ProfilerConfig()
		: ConfigBitWord{0xFFFFFFFE}
	{
	}
};

struct TraceLogConfig
{
	bool Enabled = false;
	u32 EE = 0;   // "EE.bitset": bit 0 the EE's switch, bits 1-3 its Disasm, Registers, Events groups
	u32 IOP = 0;  // "IOP.bitset", likewise
};

struct EmuCoreConfig
{
	EmuOptionBits options{0x24};
	CpuConfig cpu;
	GsConfig gs;
	SpeedhackConfig speedhacks;
	GamefixConfig gamefixes;
	ProfilerConfig profiler;
	TraceLogConfig traceLog;
	wxFileName biosFile;  // supplied by the application's folders, not by these groups

	// Loads or saves the "EmuCore" groups, depending on the access.
	void LoadSave(IniAccess& ini);

	bool operator==(const EmuCoreConfig& other) const;
	bool operator!=(const EmuCoreConfig& other) const { return !(*this == other); }
};

extern EmuCoreConfig emuConfig;
