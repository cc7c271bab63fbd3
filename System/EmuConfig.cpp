// Loading and saving of the emulation configuration's "EmuCore" ini groups, the game-fix list of
// the command line and the consistency rule of the clamp bits.
#include "EmuConfig.h"

#include "Utilities/Console.h"
#include "Utilities/IniAccess.h"

#include <wx/config.h>
#include <wx/tokenzr.h>

// Moves the emulation settings between an EmuCoreConfig and an ini file, with one routine for both
// directions: the IniAccess object decides whether a value is read or written. LoadSave opens
// nested groups and hands each field, with its default from a freshly built EmuCoreConfig, to a
// helper or to the ini object itself. Bit words go through key tables, one bool key a bit, and
// rates that later divisions cannot use are replaced after a load. The comparison operators tell
// SysCoreThread::ApplySettings whether anything changed. SetByList and ApplySanityCheck alter bits
// in memory only.
EmuCoreConfig emuConfig;

namespace
{
struct BitKey
{
	const wchar_t* key;
	int bit;
};

// The key texts are the stored format: after renaming one, an existing ini no longer supplies that
// setting and it loads as its default.
const BitKey optionKeys[] = {
	{L"CdvdVerboseReads", EmuOption_CdvdVerboseReads},
	{L"CdvdDumpBlocks", EmuOption_CdvdDumpBlocks},
	{L"EnablePatches", EmuOption_EnablePatches},
	{L"EnableCheats", EmuOption_EnableCheats},
	{L"ConsoleToStdio", EmuOption_ConsoleToStdio},
	{L"HostFs", EmuOption_HostFs},
	{L"McdEnableEjection", EmuOption_McdEnableEjection},
	{L"MultitapPort0_Enabled", EmuOption_MultitapPort0},
	{L"MultitapPort1_Enabled", EmuOption_MultitapPort1},
};

const BitKey speedhackKeys[] = {
	{L"fastCDVD", Speedhack_fastCDVD},
	{L"IntcStat", Speedhack_IntcStat},
	{L"WaitLoop", Speedhack_WaitLoop},
	{L"vuFlagHack", Speedhack_vuFlagHack},
	{L"vuBlockHack", Speedhack_vuBlockHack},
	{L"vuMinMax", Speedhack_vuMinMax},
};

const BitKey recompilerKeys[] = {
	{L"EnableEE", Rec_EnableEE},
	{L"EnableIOP", Rec_EnableIOP},
	{L"EnableVU0", Rec_EnableVU0},
	{L"EnableVU1", Rec_EnableVU1},
	{L"UseMicroVU0", Rec_UseMicroVU0},
	{L"UseMicroVU1", Rec_UseMicroVU1},
	{L"vuOverflow", Rec_vuOverflow},
	{L"vuExtraOverflow", Rec_vuExtraOverflow},
	{L"vuSignOverflow", Rec_vuSignOverflow},
	{L"vuUnderflow", Rec_vuUnderflow},
	{L"fpuOverflow", Rec_fpuOverflow},
	{L"fpuExtraOverflow", Rec_fpuExtraOverflow},
	{L"fpuFullMode", Rec_fpuFullMode},
	{L"StackFrameChecks", Rec_StackFrameChecks},
	{L"PreBlockCheckEE", Rec_PreBlockCheckEE},
	{L"PreBlockCheckIOP", Rec_PreBlockCheckIOP},
};

// These ini keys are separate from gamefixShortNames: the ini has XgKickHack where the
// command-line list has XGKick.
const BitKey gamefixKeys[] = {
	{L"VuAddSubHack", Gamefix_VuAddSub},
	{L"VuClipFlagHack", Gamefix_VuClipFlag},
	{L"FpuCompareHack", Gamefix_FpuCompare},
	{L"FpuMulHack", Gamefix_FpuMul},
	{L"FpuNegDivHack", Gamefix_FpuNegDiv},
	{L"XgKickHack", Gamefix_XgKick},
	{L"IPUWaitHack", Gamefix_IpuWait},
	{L"EETimingHack", Gamefix_EETiming},
	{L"SkipMPEGHack", Gamefix_SkipMpeg},
	{L"OPHFlagHack", Gamefix_OPHFlag},
};

const BitKey profilerKeys[] = {
	{L"Enabled", Profiler_Enabled},
	{L"RecBlocks_EE", Profiler_RecBlocks_EE},
	{L"RecBlocks_IOP", Profiler_RecBlocks_IOP},
	{L"RecBlocks_VU0", Profiler_RecBlocks_VU0},
	{L"RecBlocks_VU1", Profiler_RecBlocks_VU1},
};

// The names of the command-line list, by game-fix bit.
const wchar_t* const gamefixShortNames[Gamefix_Count] = {
	L"VuAddSub", L"VuClipFlag", L"FpuCompare", L"FpuMul", L"FpuNegDiv",
	L"XGKick", L"IpuWait", L"EETiming", L"SkipMpeg", L"OPHFlag",
};

// The position in the list is the value of the MXCSR rounding field, 0 for nearest to 3 for chop,
// so the order is fixed; the null ends the list.
const wxChar* const roundModeNames[] = {L"Nearest", L"NegativeInfinity", L"PositiveInfinity", L"Chop", nullptr};
// Positions here must agree with the GsRegion values, which LoadSave passes as the index.
const wxChar* const regionModeNames[] = {L"ntsc", L"pal", nullptr};

// One bool key per bit; a missing key takes the bit of the default word.
template <class Word>
void loadSaveBits(IniAccess& ini, Word& word, u32 defaults, const BitKey* keys, size_t count)
{
	for (size_t i = 0; i < count; ++i)
	{
		// The current bit goes in so that a save writes it; after a load, on holds the stored
		// value or the default.
		bool on = word.Get(keys[i].bit);
		ini.Value(keys[i].key, on, ((defaults >> keys[i].bit) & 1) != 0);
		word.Set(on, keys[i].bit);
	}
}

// Takes the row count from the array type, so a table can grow without a count to keep in step.
template <class Word, size_t N>
void loadSaveBits(IniAccess& ini, Word& word, u32 defaults, const BitKey (&keys)[N])
{
	loadSaveBits(ini, word, defaults, keys, N);
}

bool bitOf(u32 word, u32 mask)
{
	return (word & mask) != 0;
}

u32 withBit(u32 word, u32 mask, bool on)
{
	return on ? (word | mask) : (word & ~mask);
}

// Only the denormal, flush and rounding bits are stored; the exception masks stay as they are.
void loadSaveMxcsr(IniAccess& ini, const wxString& prefix, u32& word, u32 defaults)
{
	// A word of 0xFFC0 is stored as both flags true and Chop, its rounding field being 3.
	bool daz = bitOf(word, MxcsrDenormalsAreZero);
	ini.Value(prefix + L".DenormalsAreZero", daz, bitOf(defaults, MxcsrDenormalsAreZero));
	bool ftz = bitOf(word, MxcsrFlushToZero);
	ini.Value(prefix + L".FlushToZero", ftz, bitOf(defaults, MxcsrFlushToZero));
	int round = static_cast<int>((word & MxcsrRoundMask) >> MxcsrRoundShift);
	ini.EnumValue(prefix + L".Roundmode", round, roundModeNames, static_cast<int>((defaults & MxcsrRoundMask) >> MxcsrRoundShift));
	word = withBit(word, MxcsrDenormalsAreZero, daz);
	word = withBit(word, MxcsrFlushToZero, ftz);
	// Masked again after the shift, so a rounding index above 3 cannot reach neighbouring bits.
	word = (word & ~MxcsrRoundMask) | ((static_cast<u32>(round) << MxcsrRoundShift) & MxcsrRoundMask);
}

void loadSaveUnsigned(IniAccess& ini, const wxChar* key, u32& value, u32 defaults)
{
	unsigned int v = value;
	ini.Value(key, v, defaults);
	value = v;
}

// The 8-bit cycle settings: a stored value outside 0-255 is clamped rather than wrapped.
void loadSaveByte(IniAccess& ini, const wxChar* key, u8& value, u8 defaults)
{
	// Read as an int, so that 300 or -5 can still be recognised and become 255 or 0.
	int v = value;
	ini.Value(key, v, static_cast<int>(defaults));
	if (v < 0 || v > 255)
	{
		const int clamped = v < 0 ? 0 : 255;
		ConsoleWarningW(MainConsole, L"(LoadSettings) Value %d of key '%ls' is out of range; using %d.", v, key, clamped);
		v = clamped;
	}
	value = static_cast<u8>(v);
}

// The ini reader keeps a fixed-point variable's value when its key is missing; a missing key of
// these groups takes the default instead, like every other key.
void loadSaveFixed(IniAccess& ini, const wxChar* key, FixedInt& value, const FixedInt& defaults)
{
	// Set before the read, so a missing key leaves the default; a save skips this, as it would
	// overwrite the value to be written.
	if (ini.IsLoading())
		value = defaults;
	ini.Value(key, value, defaults);
}

// The vsync timing divides by half a frame rate counted in hundredths, and the frame limiter by
// the limit scalar, so values that would make either zero take the default on load (the
// smallest usable rate would have the limiter wait most of a minute a frame).
void clampRate(const wxChar* key, FixedInt& rate, s32 minimum, const FixedInt& replacement)
{
	if (rate.raw >= minimum)
		return;
	ConsoleWarningW(MainConsole, L"(LoadSettings) %ls of %ls is unusable; using %ls.", key,
		static_cast<const wchar_t*>(rate.ToString().wc_str()), static_cast<const wchar_t*>(replacement.ToString().wc_str()));
	rate = replacement;
}

} // namespace

void EmuCoreConfig::LoadSave(IniAccess& ini)
{
	const EmuCoreConfig defaults;
	{
		// Each scope leaves its group when its block ends, so a key moved out of its block would
		// land in another group.
		IniGroupScope emuCore(ini, L"EmuCore");
		loadSaveBits(ini, options, defaults.options.Load(), optionKeys);
		{
			IniGroupScope group(ini, L"Speedhacks");
			loadSaveByte(ini, L"EECycleRate", speedhacks.EECycleRate, defaults.speedhacks.EECycleRate);
			loadSaveByte(ini, L"VUCycleSteal", speedhacks.VUCycleSteal, defaults.speedhacks.VUCycleSteal);
			loadSaveBits(ini, speedhacks, defaults.speedhacks.bits, speedhackKeys);
		}
		{
			IniGroupScope group(ini, L"CPU");
			loadSaveMxcsr(ini, L"FPU", cpu.fpuMxcsr, defaults.cpu.fpuMxcsr);
			loadSaveMxcsr(ini, L"VU", cpu.vuMxcsr, defaults.cpu.vuMxcsr);
			// Opened inside CPU, so the keys below lie in EmuCore/CPU/Recompiler while the FPU and
			// VU words stay in EmuCore/CPU.
			IniGroupScope recompilerGroup(ini, L"Recompiler");
			loadSaveBits(ini, cpu.recompiler, defaults.cpu.recompiler.bits, recompilerKeys);
		}
		{
			IniGroupScope group(ini, L"GS");
			ini.Value(L"SynchronousMTGS", gs.SynchronousMTGS, defaults.gs.SynchronousMTGS);
			ini.Value(L"DisableOutput", gs.DisableOutput, defaults.gs.DisableOutput);
			loadSaveUnsigned(ini, L"VsyncQueueSize", gs.VsyncQueueSize, defaults.gs.VsyncQueueSize);
			ini.Value(L"FrameLimitEnable", gs.FrameLimitEnable, defaults.gs.FrameLimitEnable);
			ini.Value(L"FrameSkipEnable", gs.FrameSkipEnable, defaults.gs.FrameSkipEnable);
			ini.Value(L"VsyncEnable", gs.VsyncEnable, defaults.gs.VsyncEnable);
			loadSaveFixed(ini, L"LimitScalar", gs.LimitScalar, defaults.gs.LimitScalar);
			loadSaveFixed(ini, L"FramerateNTSC", gs.FramerateNTSC, defaults.gs.FramerateNTSC);
			loadSaveFixed(ini, L"FrameratePAL", gs.FrameratePAL, defaults.gs.FrameratePAL);
			int region = gs.DefaultRegionMode;
			ini.EnumValue(L"DefaultRegionMode", region, regionModeNames, defaults.gs.DefaultRegionMode);
			// Anything but PAL counts as NTSC, so no other number gets into the field here.
			gs.DefaultRegionMode = region == GsRegion_PAL ? GsRegion_PAL : GsRegion_NTSC;
			loadSaveUnsigned(ini, L"FramesToDraw", gs.FramesToDraw, defaults.gs.FramesToDraw);
			loadSaveUnsigned(ini, L"FramesToSkip", gs.FramesToSkip, defaults.gs.FramesToSkip);
		}
		{
			IniGroupScope group(ini, L"Gamefixes");
			loadSaveBits(ini, gamefixes, defaults.gamefixes.bits, gamefixKeys);
		}
		{
			IniGroupScope group(ini, L"Profiler");
			loadSaveBits(ini, profiler, defaults.profiler.bits, profilerKeys);
		}
		{
			IniGroupScope group(ini, L"TraceLog");
			ini.Value(L"Enabled", traceLog.Enabled, defaults.traceLog.Enabled);
			loadSaveUnsigned(ini, L"EE.bitset", traceLog.EE, defaults.traceLog.EE);
			loadSaveUnsigned(ini, L"IOP.bitset", traceLog.IOP, defaults.traceLog.IOP);
		}
	}

	if (ini.IsLoading())
	{
		// The minimum is in hundredths: a raw rate of 1 (0.01) halves to 0 in integer division,
		// while 2 halves to 1. A lower rate takes the default rather than the minimum.
		clampRate(L"FramerateNTSC", gs.FramerateNTSC, 2, defaults.gs.FramerateNTSC);
		clampRate(L"FrameratePAL", gs.FrameratePAL, 2, defaults.gs.FrameratePAL);
		// The frame limiter reads a scalar of 0 or less as 1.00 (the default); store it that way.
		clampRate(L"LimitScalar", gs.LimitScalar, 1, defaults.gs.LimitScalar);
	}

	if (wxConfigBase* config = ini.GetConfig())
		config->Flush();
}

// A field added to GsConfig must be added here too, or ApplySettings misses a change to it alone
// and neither copies it nor renews the vsync timing.
bool GsConfig::operator==(const GsConfig& other) const
{
	return SynchronousMTGS == other.SynchronousMTGS
		&& DisableOutput == other.DisableOutput
		&& VsyncQueueSize == other.VsyncQueueSize
		&& FrameLimitEnable == other.FrameLimitEnable
		&& FrameSkipEnable == other.FrameSkipEnable
		&& VsyncEnable == other.VsyncEnable
		&& DefaultRegionMode == other.DefaultRegionMode
		&& FramesToDraw == other.FramesToDraw
		&& FramesToSkip == other.FramesToSkip
		&& LimitScalar == other.LimitScalar
		&& FramerateNTSC == other.FramerateNTSC
		&& FrameratePAL == other.FrameratePAL;
}

// ApplySettings returns early when this is true, so a field left out here would keep its old value
// if nothing else changed. biosFile counts although LoadSave does not store it.
bool EmuCoreConfig::operator==(const EmuCoreConfig& other) const
{
	return options == other.options
		&& cpu.recompiler == other.cpu.recompiler
		&& cpu.fpuMxcsr == other.cpu.fpuMxcsr
		&& cpu.vuMxcsr == other.cpu.vuMxcsr
		&& gs == other.gs
		&& speedhacks == other.speedhacks
		&& speedhacks.EECycleRate == other.speedhacks.EECycleRate
		&& speedhacks.VUCycleSteal == other.speedhacks.VUCycleSteal
		&& gamefixes == other.gamefixes
		&& profiler == other.profiler
		&& traceLog.Enabled == other.traceLog.Enabled
		&& traceLog.EE == other.traceLog.EE
		&& traceLog.IOP == other.traceLog.IOP
		&& biosFile == other.biosFile;
}

// Only switches fixes on: bits that were set before stay, and unknown names are passed over.
// "xgkick|EETiming" sets two bits, as case is ignored; a piece must otherwise match in full,
// spaces included.
void GamefixConfig::SetByList(const wxString& list)
{
	wxStringTokenizer pieces(list, L",|", wxTOKEN_STRTOK);
	while (pieces.HasMoreTokens())
	{
		const wxString piece = pieces.GetNextToken();
		for (int fix = 0; fix < Gamefix_Count; ++fix)
		{
			if (piece.CmpNoCase(gamefixShortNames[fix]) == 0)
				Set(true, fix);
		}
	}
}

// Clamp modes build on each other: the extra mode needs the plain one, the top mode (FPU full
// mode, VU sign overflow) needs both.
static bool clampModesConsistent(const RecompilerConfig& rec, int plain, int extra, int top)
{
	// Top alone fails, as does extra alone; nothing set, plain alone, plain with extra, and all
	// three pass.
	if (rec.Get(top))
		return rec.Get(plain) && rec.Get(extra);
	return !rec.Get(extra) || rec.Get(plain);
}

// An inconsistent group falls back to its plain mode rather than gaining the missing bits, so
// extra alone becomes plain alone. The FPU and VU groups are settled independently, and a
// consistent group is left as it is.
void RecompilerConfig::ApplySanityCheck()
{
	if (!clampModesConsistent(*this, Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode))
	{
		Set(true, Rec_fpuOverflow);
		Set(false, Rec_fpuExtraOverflow);
		Set(false, Rec_fpuFullMode);
	}
	if (!clampModesConsistent(*this, Rec_vuOverflow, Rec_vuExtraOverflow, Rec_vuSignOverflow))
	{
		Set(true, Rec_vuOverflow);
		Set(false, Rec_vuExtraOverflow);
		Set(false, Rec_vuSignOverflow);
		// Underflow takes no part in the check but is cleared with the rest of the group.
		Set(false, Rec_vuUnderflow);
	}
}
