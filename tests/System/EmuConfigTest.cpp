// The emulation configuration: ini groups and keys against hand-written ini text, round trips,
// the load-time clamps, the game-fix list, the clamp-bit rule and concurrent option flips.
#include "EmuConfig.h"

#include "ConsoleCapture.h"
#include "Watchdog.h"
#include "Utilities/IniAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <wx/arrstr.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

namespace
{
// The text is parsed inside the wxFileConfig constructor, so the local stream may go away
// afterwards. Empty text gives a configuration without entries.
std::unique_ptr<wxFileConfig> configFromText(const wxString& text)
{
	wxStringInputStream in(text);
	return std::make_unique<wxFileConfig>(in);
}

// The start record is taken by value, so the caller's copy stays as it was. It matters for state
// the file has no key for: such bits come through from start, while absent keys get their
// defaults.
EmuCoreConfig loadFromText(const wxString& text, EmuCoreConfig start = EmuCoreConfig())
{
	std::unique_ptr<wxFileConfig> config = configFromText(text);
	{
		IniReader reader(config.get());
		// LoadSave serves both directions; the reader or writer passed in decides whether the
		// record is filled or stored.
		start.LoadSave(reader);
	}
	return start;
}

// Every entry of the configuration by its full path.
void collectEntries(wxFileConfig& config, std::map<wxString, wxString>& entries)
{
	wxString name;
	long cookie;
	// Names are returned relative to the current group, so the path is put in front to keep equal
	// names apart, such as Enabled under Profiler and under TraceLog.
	for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
		entries[config.GetPath() + L"/" + name] = config.Read(name, wxString());
	// Group names are gathered before descending, because the enumeration works on the current
	// path and the recursion changes that path.
	std::vector<wxString> groups;
	for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
		groups.push_back(name);
	for (const wxString& group : groups)
	{
		// The group name is relative, so the parent path must be restored before the next sibling
		// is entered.
		const wxString old = config.GetPath();
		config.SetPath(group);
		collectEntries(config, entries);
		config.SetPath(old);
	}
}

// The record is a copy because LoadSave also fills records and so needs one it can modify. The
// result is sorted by path; file order is checked through savedText instead.
std::map<wxString, wxString> savedEntries(EmuCoreConfig cfg)
{
	std::unique_ptr<wxFileConfig> config = configFromText(wxString());
	{
		IniWriter writer(config.get());
		cfg.LoadSave(writer);
	}
	std::map<wxString, wxString> entries;
	// Collection must begin at the root, wherever the path was left after writing.
	config->SetPath(L"/");
	collectEntries(*config, entries);
	return entries;
}

// Gives the ini text as it would be written to disk, which keeps the order of groups and keys that
// the map of savedEntries loses.
wxString savedText(EmuCoreConfig cfg)
{
	std::unique_ptr<wxFileConfig> config = configFromText(wxString());
	{
		IniWriter writer(config.get());
		cfg.LoadSave(writer);
	}
	wxStringOutputStream out;
	config->Save(out);
	return out.GetString();
}

// Defaults as the settings file spells them.
const std::map<wxString, wxString> defaultEntries = {
	{L"/EmuCore/CdvdVerboseReads", L"disabled"},
	{L"/EmuCore/CdvdDumpBlocks", L"disabled"},
	{L"/EmuCore/EnablePatches", L"enabled"},
	{L"/EmuCore/EnableCheats", L"disabled"},
	{L"/EmuCore/ConsoleToStdio", L"disabled"},
	{L"/EmuCore/HostFs", L"disabled"},
	{L"/EmuCore/McdEnableEjection", L"enabled"},
	{L"/EmuCore/MultitapPort0_Enabled", L"disabled"},
	{L"/EmuCore/MultitapPort1_Enabled", L"disabled"},
	{L"/EmuCore/Speedhacks/EECycleRate", L"0"},
	{L"/EmuCore/Speedhacks/VUCycleSteal", L"0"},
	{L"/EmuCore/Speedhacks/fastCDVD", L"disabled"},
	{L"/EmuCore/Speedhacks/IntcStat", L"enabled"},
	{L"/EmuCore/Speedhacks/WaitLoop", L"enabled"},
	{L"/EmuCore/Speedhacks/vuFlagHack", L"enabled"},
	{L"/EmuCore/Speedhacks/vuBlockHack", L"disabled"},
	{L"/EmuCore/Speedhacks/vuMinMax", L"disabled"},
	{L"/EmuCore/CPU/FPU.DenormalsAreZero", L"enabled"},
	{L"/EmuCore/CPU/FPU.FlushToZero", L"enabled"},
	{L"/EmuCore/CPU/FPU.Roundmode", L"Chop"},
	{L"/EmuCore/CPU/VU.DenormalsAreZero", L"enabled"},
	{L"/EmuCore/CPU/VU.FlushToZero", L"enabled"},
	{L"/EmuCore/CPU/VU.Roundmode", L"Chop"},
	{L"/EmuCore/CPU/Recompiler/EnableEE", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/EnableIOP", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/EnableVU0", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/EnableVU1", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/UseMicroVU0", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/UseMicroVU1", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/vuOverflow", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/vuExtraOverflow", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/vuSignOverflow", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/vuUnderflow", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/fpuOverflow", L"enabled"},
	{L"/EmuCore/CPU/Recompiler/fpuExtraOverflow", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/fpuFullMode", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/StackFrameChecks", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/PreBlockCheckEE", L"disabled"},
	{L"/EmuCore/CPU/Recompiler/PreBlockCheckIOP", L"disabled"},
	{L"/EmuCore/GS/SynchronousMTGS", L"disabled"},
	{L"/EmuCore/GS/DisableOutput", L"disabled"},
	{L"/EmuCore/GS/VsyncQueueSize", L"2"},
	{L"/EmuCore/GS/FrameLimitEnable", L"enabled"},
	{L"/EmuCore/GS/FrameSkipEnable", L"disabled"},
	{L"/EmuCore/GS/VsyncEnable", L"disabled"},
	{L"/EmuCore/GS/LimitScalar", L"1.00"},
	{L"/EmuCore/GS/FramerateNTSC", L"59.94"},
	{L"/EmuCore/GS/FrameratePAL", L"50.00"},
	{L"/EmuCore/GS/DefaultRegionMode", L"ntsc"},
	{L"/EmuCore/GS/FramesToDraw", L"2"},
	{L"/EmuCore/GS/FramesToSkip", L"2"},
	{L"/EmuCore/Gamefixes/VuAddSubHack", L"disabled"},
	{L"/EmuCore/Gamefixes/VuClipFlagHack", L"disabled"},
	{L"/EmuCore/Gamefixes/FpuCompareHack", L"disabled"},
	{L"/EmuCore/Gamefixes/FpuMulHack", L"disabled"},
	{L"/EmuCore/Gamefixes/FpuNegDivHack", L"disabled"},
	{L"/EmuCore/Gamefixes/XgKickHack", L"disabled"},
	{L"/EmuCore/Gamefixes/IPUWaitHack", L"disabled"},
	{L"/EmuCore/Gamefixes/EETimingHack", L"disabled"},
	{L"/EmuCore/Gamefixes/SkipMPEGHack", L"disabled"},
	{L"/EmuCore/Gamefixes/OPHFlagHack", L"disabled"},
	{L"/EmuCore/Profiler/Enabled", L"disabled"},
	{L"/EmuCore/Profiler/RecBlocks_EE", L"enabled"},
	{L"/EmuCore/Profiler/RecBlocks_IOP", L"enabled"},
	{L"/EmuCore/Profiler/RecBlocks_VU0", L"enabled"},
	{L"/EmuCore/Profiler/RecBlocks_VU1", L"enabled"},
	{L"/EmuCore/TraceLog/Enabled", L"disabled"},
	{L"/EmuCore/TraceLog/EE.bitset", L"0"},
	{L"/EmuCore/TraceLog/IOP.bitset", L"0"},
};

// Every key away from its default.
const wchar_t goldenIni[] =
	L"[EmuCore]\n"
	L"CdvdVerboseReads=enabled\n"
	L"CdvdDumpBlocks=enabled\n"
	L"EnablePatches=disabled\n"
	L"EnableCheats=enabled\n"
	L"ConsoleToStdio=enabled\n"
	L"HostFs=enabled\n"
	L"McdEnableEjection=disabled\n"
	L"MultitapPort0_Enabled=enabled\n"
	L"MultitapPort1_Enabled=enabled\n"
	L"[EmuCore/Speedhacks]\n"
	L"EECycleRate=2\n"
	L"VUCycleSteal=3\n"
	L"fastCDVD=enabled\n"
	L"IntcStat=disabled\n"
	L"WaitLoop=disabled\n"
	L"vuFlagHack=disabled\n"
	L"vuBlockHack=enabled\n"
	L"vuMinMax=enabled\n"
	L"[EmuCore/CPU]\n"
	L"FPU.DenormalsAreZero=disabled\n"
	L"FPU.FlushToZero=disabled\n"
	L"FPU.Roundmode=Nearest\n"
	L"VU.DenormalsAreZero=disabled\n"
	L"VU.FlushToZero=enabled\n"
	L"VU.Roundmode=PositiveInfinity\n"
	L"[EmuCore/CPU/Recompiler]\n"
	L"EnableEE=disabled\n"
	L"EnableIOP=disabled\n"
	L"EnableVU0=disabled\n"
	L"EnableVU1=disabled\n"
	L"UseMicroVU0=disabled\n"
	L"UseMicroVU1=disabled\n"
	L"vuOverflow=disabled\n"
	L"vuExtraOverflow=enabled\n"
	L"vuSignOverflow=enabled\n"
	L"vuUnderflow=enabled\n"
	L"fpuOverflow=disabled\n"
	L"fpuExtraOverflow=enabled\n"
	L"fpuFullMode=enabled\n"
	L"StackFrameChecks=enabled\n"
	L"PreBlockCheckEE=enabled\n"
	L"PreBlockCheckIOP=enabled\n"
	L"[EmuCore/GS]\n"
	L"SynchronousMTGS=enabled\n"
	L"DisableOutput=enabled\n"
	L"VsyncQueueSize=5\n"
	L"FrameLimitEnable=disabled\n"
	L"FrameSkipEnable=enabled\n"
	L"VsyncEnable=enabled\n"
	L"LimitScalar=1.50\n"
	L"FramerateNTSC=60.00\n"
	L"FrameratePAL=49.5\n"
	L"DefaultRegionMode=pal\n"
	L"FramesToDraw=3\n"
	L"FramesToSkip=4\n"
	L"[EmuCore/Gamefixes]\n"
	L"VuAddSubHack=enabled\n"
	L"VuClipFlagHack=enabled\n"
	L"FpuCompareHack=enabled\n"
	L"FpuMulHack=enabled\n"
	L"FpuNegDivHack=enabled\n"
	L"XgKickHack=enabled\n"
	L"IPUWaitHack=enabled\n"
	L"EETimingHack=enabled\n"
	L"SkipMPEGHack=enabled\n"
	L"OPHFlagHack=enabled\n"
	L"[EmuCore/Profiler]\n"
	L"Enabled=enabled\n"
	L"RecBlocks_EE=disabled\n"
	L"RecBlocks_IOP=disabled\n"
	L"RecBlocks_VU0=disabled\n"
	L"RecBlocks_VU1=disabled\n"
	L"[EmuCore/TraceLog]\n"
	L"Enabled=enabled\n"
	L"EE.bitset=5\n"
	L"IOP.bitset=15\n";

// The groups and key names of an ini text, in their order.
std::vector<wxString> keyOrder(const wxString& text)
{
	std::vector<wxString> names;
	// The zero escape character turns off wxSplit's backslash handling, so a backslash in a value
	// cannot join two lines.
	for (const wxString& line : wxSplit(text, L'\n', 0))
	{
		if (line.IsEmpty())
			continue;
		// Group headers stay whole with their brackets, so a key that moves to another group
		// changes the list. "EECycleRate=2" becomes "EECycleRate"; values play no part.
		names.push_back(line.StartsWith(L"[") ? line : line.BeforeFirst(L'='));
	}
	return names;
}

TEST(EmuConfigTest, FreshRecordHasTheDefaultWords)
{
	const EmuCoreConfig cfg;
	// 0x24 is bits 2 and 5, for the two options that default to enabled: EnablePatches and
	// McdEnableEjection.
	EXPECT_EQ(0x24u, cfg.options.Load());
	// 0x047F is bits 0 to 6 and bit 10: the six engine choices, vuOverflow and fpuOverflow.
	EXPECT_EQ(0x047Fu, cfg.cpu.recompiler.bits);
	// 0xFFC0 is flush to zero (0x8000), round mode chop (0x6000), the six exception masks (0x1F80)
	// and denormals are zero (0x0040).
	EXPECT_EQ(0xFFC0u, cfg.cpu.fpuMxcsr);
	EXPECT_EQ(0xFFC0u, cfg.cpu.vuMxcsr);
	// 0x0E is bits 1 to 3, for IntcStat, WaitLoop and vuFlagHack.
	EXPECT_EQ(0x0Eu, cfg.speedhacks.bits);
	EXPECT_EQ(0u, cfg.gamefixes.bits);
	// Bit 0 is the Enabled switch and is the only one clear. The bits above the four RecBlocks
	// flags have no key and stay set.
	EXPECT_EQ(0xFFFFFFFEu, cfg.profiler.bits);
	// The defaults used for absent keys must agree with those of the constructor; loading empty
	// text compares the two.
	EXPECT_EQ(cfg, loadFromText(wxString()));
	EXPECT_TRUE(cfg == cfg);
}

TEST(EmuConfigTest, SavedDefaultsUseTheGroupAndKeySpelling)
{
	const std::map<wxString, wxString> saved = savedEntries(EmuCoreConfig());
	// The first loop finds missing and misspelt values, the second finds keys nobody listed. A new
	// setting therefore has to be added to defaultEntries. Failures are added without stopping, so
	// one run shows them all.
	for (const auto& entry : defaultEntries)
	{
		const auto it = saved.find(entry.first);
		if (it == saved.end())
			ADD_FAILURE() << "missing " << entry.first;
		else
			EXPECT_EQ(entry.second, it->second) << entry.first;
	}
	for (const auto& entry : saved)
		EXPECT_TRUE(defaultEntries.count(entry.first)) << "unexpected key " << entry.first;
}

TEST(EmuConfigTest, GoldenIniLoadsToTheExpectedRecord)
{
	const EmuCoreConfig cfg = loadFromText(goldenIni);
	// 0x3CB is bits 0, 1, 3 and 6 to 9, the seven options the text enables. Bits 2 and 5 went off,
	// and bit 4 has no key in the file.
	EXPECT_EQ(0x3CBu, cfg.options.Load());
	// With all sixteen keys flipped, the word is the 16-bit complement of the default: 0xFFFF -
	// 0x047F = 0xFB80.
	EXPECT_EQ(0xFB80u, cfg.cpu.recompiler.bits);
	// Both switches are off and Nearest is round mode 0, so just the exception masks 0x1F80
	// remain.
	EXPECT_EQ(0x1F80u, cfg.cpu.fpuMxcsr);
	// 0x8000 for flush to zero, 0x4000 for rounding up and 0x1F80 for the masks add up to 0xDF80.
	EXPECT_EQ(0xDF80u, cfg.cpu.vuMxcsr);
	EXPECT_EQ(0x31u, cfg.speedhacks.bits);
	EXPECT_EQ(2, cfg.speedhacks.EECycleRate);
	EXPECT_EQ(3, cfg.speedhacks.VUCycleSteal);
	EXPECT_TRUE(cfg.gs.SynchronousMTGS);
	EXPECT_TRUE(cfg.gs.DisableOutput);
	EXPECT_EQ(5u, cfg.gs.VsyncQueueSize);
	EXPECT_FALSE(cfg.gs.FrameLimitEnable);
	EXPECT_TRUE(cfg.gs.FrameSkipEnable);
	EXPECT_TRUE(cfg.gs.VsyncEnable);
	// These values are held in hundredths: 1.50 is 150. The text 49.5 with a single decimal must
	// still come out as 4950.
	EXPECT_EQ(150, cfg.gs.LimitScalar.raw);
	EXPECT_EQ(6000, cfg.gs.FramerateNTSC.raw);
	EXPECT_EQ(4950, cfg.gs.FrameratePAL.raw);
	EXPECT_EQ(GsRegion_PAL, cfg.gs.DefaultRegionMode);
	EXPECT_EQ(3u, cfg.gs.FramesToDraw);
	EXPECT_EQ(4u, cfg.gs.FramesToSkip);
	EXPECT_EQ(0x3FFu, cfg.gamefixes.bits);
	// Bit 0 is now set and bits 1 to 4 are clear; the keyless bits above them are still set, which
	// gives 0xFFFFFFE1.
	EXPECT_EQ(0xFFFFFFE1u, cfg.profiler.bits);
	EXPECT_TRUE(cfg.traceLog.Enabled);
	EXPECT_EQ(5u, cfg.traceLog.EE);
	EXPECT_EQ(15u, cfg.traceLog.IOP);

	// Keys missing from a file take their defaults, whatever the record held before.
	EXPECT_EQ(EmuCoreConfig(), loadFromText(wxString(), cfg));
}

TEST(EmuConfigTest, RoundTripsThroughTheIni)
{
	const EmuCoreConfig golden = loadFromText(goldenIni);
	const wxString saved = savedText(golden);
	const EmuCoreConfig reloaded = loadFromText(saved);
	EXPECT_EQ(golden, reloaded);
	// The golden text lists every group and key in the order the file is written.
	EXPECT_EQ(keyOrder(goldenIni), keyOrder(saved));
	// If loading returned plain defaults both times, the equality above would hold without proving
	// anything; this rules that out.
	EXPECT_NE(EmuCoreConfig(), reloaded);

	EmuCoreConfig copy;
	copy = golden;
	EXPECT_EQ(golden, copy);
	// biosFile and the FastBoot option have no key in the ini text, so the round trip cannot show
	// whether they are compared. Changing each one on its own shows that operator== covers them.
	copy.biosFile = wxFileName(L"/bios/scph10000.bin");
	EXPECT_NE(golden, copy);
	copy = golden;
	copy.options.Set(true, EmuOption_FastBoot);
	EXPECT_NE(golden, copy);
}

TEST(EmuConfigTest, ControlWordsKeepTheirExceptionMasks)
{
	EmuCoreConfig cfg;
	cfg.cpu.fpuMxcsr = 0x1F80 | MxcsrDenormalsAreZero;  // round to nearest, no flush
	// This gives 0x8000 + 0x2000 + 0x1F80 = 0xBF80. Round mode 1, toward negative infinity, is the
	// one that neither the defaults nor the golden text use.
	cfg.cpu.vuMxcsr = (0xFFC0 & ~(MxcsrDenormalsAreZero | MxcsrRoundMask)) | (1u << MxcsrRoundShift);
	const EmuCoreConfig reloaded = loadFromText(savedText(cfg));
	EXPECT_EQ(cfg.cpu.fpuMxcsr, reloaded.cpu.fpuMxcsr);
	EXPECT_EQ(cfg.cpu.vuMxcsr, reloaded.cpu.vuMxcsr);

	// Only the stored bits change when a file is loaded over a word.
	EmuCoreConfig start;
	// Clearing 0x0280 drops two exception masks, leaving 0xFD40. The ini has no key for them, so
	// they can survive only by being kept from the start record.
	start.cpu.fpuMxcsr = 0xFFC0 & ~0x0280u;
	start.cpu.vuMxcsr = 0x0D00 | MxcsrFlushToZero;
	const EmuCoreConfig loaded = loadFromText(savedText(start), start);
	EXPECT_EQ(start.cpu.fpuMxcsr, loaded.cpu.fpuMxcsr);
	EXPECT_EQ(start.cpu.vuMxcsr, loaded.cpu.vuMxcsr);
	const EmuCoreConfig nearest = loadFromText(L"[EmuCore/CPU]\nFPU.Roundmode=Nearest\n", start);
	// Just the rounding bits go: 0xFD40 becomes 0x9D40. The two absent switches take their enabled
	// default, which start already had.
	EXPECT_EQ((0xFFC0u & ~0x0280u) & ~MxcsrRoundMask, nearest.cpu.fpuMxcsr);
	// The same text over a fresh record keeps all masks: 0xFFC0 without 0x6000 is 0x9FC0.
	EXPECT_EQ(0x9FC0u, loadFromText(L"[EmuCore/CPU]\nFPU.Roundmode=Nearest\n").cpu.fpuMxcsr);
}

TEST(EmuConfigTest, UnusableRatesTakeTheDefaultOnLoadWithAWarning)
{
	// The expected numbers are hundredths. The last case fixes the lower edges: a frame rate of
	// 0.01 is refused but 0.02 is kept, while a LimitScalar of 0.01 is still usable. A null logged
	// text means that nothing at all may be logged.
	const struct
	{
		const wchar_t* ini;
		s32 ntsc, pal, scalar;
		const char* logged;
	} cases[] = {
		{L"[EmuCore/GS]\nFramerateNTSC=0.01\n", 5994, 5000, 100, "FramerateNTSC of 0.01 is unusable; using 59.94."},
		{L"[EmuCore/GS]\nFrameratePAL=0\n", 5994, 5000, 100, "FrameratePAL of 0.00 is unusable; using 50.00."},
		{L"[EmuCore/GS]\nFrameratePAL=-50\n", 5994, 5000, 100, "FrameratePAL"},
		{L"[EmuCore/GS]\nLimitScalar=0.00\n", 5994, 5000, 100, "LimitScalar of 0.00 is unusable; using 1.00."},
		{L"[EmuCore/GS]\nFramerateNTSC=0.02\nLimitScalar=0.01\n", 2, 5000, 1, nullptr},
	};
	for (const auto& c : cases)
	{
		// A new capture for each case keeps a warning from an earlier one from satisfying this
		// one.
		ConsoleCapture capture;
		const EmuCoreConfig cfg = loadFromText(c.ini);
		EXPECT_EQ(c.ntsc, cfg.gs.FramerateNTSC.raw) << c.ini;
		EXPECT_EQ(c.pal, cfg.gs.FrameratePAL.raw) << c.ini;
		EXPECT_EQ(c.scalar, cfg.gs.LimitScalar.raw) << c.ini;
		if (c.logged)
			EXPECT_TRUE(capture.Contains(c.logged)) << testing::PrintToString(capture.Lines());
		else
			EXPECT_TRUE(capture.Lines().empty()) << testing::PrintToString(capture.Lines());
	}
}

TEST(EmuConfigTest, OutOfRangeValuesFallBack)
{
	ConsoleCapture capture;
	// Region names are matched with their letter case: the golden text's "pal" is accepted, "PAL"
	// falls back to ntsc with a message. The cycle settings are clamped instead, 300 to 255 and -4
	// to 0.
	const EmuCoreConfig cfg = loadFromText(L"[EmuCore/GS]\nDefaultRegionMode=PAL\n[EmuCore/Speedhacks]\nEECycleRate=300\nVUCycleSteal=-4\n");
	EXPECT_EQ(GsRegion_NTSC, cfg.gs.DefaultRegionMode);
	EXPECT_TRUE(capture.Contains("Unrecognized value 'PAL'")) << testing::PrintToString(capture.Lines());
	EXPECT_EQ(255, cfg.speedhacks.EECycleRate);
	EXPECT_EQ(0, cfg.speedhacks.VUCycleSteal);
}

TEST(EmuConfigTest, SetByListTurnsOnTheNamedFixesOnly)
{
	// Names are split at '|' and ',' and matched without letter case. Spaces are not trimmed and
	// the "Hack" ending of the ini keys is not part of the name, so " FpuMul" and "FpuMulHack"
	// match nothing. Empty and unknown parts are skipped. 0x3E0 is bits 5 to 9, the five fixes of
	// its list.
	const struct
	{
		const wchar_t* list;
		u32 bits;
	} cases[] = {
		{L"vuaddsub|FPUMUL,,nonsense", (1u << 0) | (1u << 3)},
		{L" FpuMul", 0},
		{L"FpuMulHack", 0},
		{L"XGKICK|ipuwait|EETiming|SkipMpeg|ophflag", 0x3E0},
		{L"VuClipFlag,FpuCompare,FpuNegDiv", (1u << 1) | (1u << 2) | (1u << 4)},
		{L"", 0},
		{L",|,", 0},
	};
	for (const auto& c : cases)
	{
		GamefixConfig fixes;
		fixes.SetByList(c.list);
		EXPECT_EQ(c.bits, fixes.bits) << c.list;
	}
	GamefixConfig fixes;
	fixes.Set(true, Gamefix_EETiming);
	fixes.SetByList(L"VuAddSub");
	EXPECT_TRUE(fixes.Get(Gamefix_EETiming));  // nothing is turned off
	EXPECT_TRUE(fixes.Get(Gamefix_VuAddSub));
}

TEST(EmuConfigTest, ApplySanityCheckMakesTheClampBitsConsistent)
{
	const u32 fpuOverflow = 1u << Rec_fpuOverflow, fpuExtra = 1u << Rec_fpuExtraOverflow, fpuFull = 1u << Rec_fpuFullMode;
	const u32 vuOverflow = 1u << Rec_vuOverflow, vuExtra = 1u << Rec_vuExtraOverflow, vuSign = 1u << Rec_vuSignOverflow,
			  vuUnder = 1u << Rec_vuUnderflow;
	// Each clamp level needs the levels below it. When one is missing, that unit's bits fall back
	// to plain overflow clamping: vuSign with vuUnder lacks vuOverflow and vuExtra, so only
	// vuOverflow is left and vuUnder is dropped too. vuUnder alone breaks no level and stays. The
	// FPU and VU groups are settled separately, as the last case shows.
	const struct
	{
		u32 before, after;
		const char* what;
	} cases[] = {
		{fpuFull, fpuOverflow, "fpuFullMode alone"},
		{fpuFull | fpuOverflow | fpuExtra, fpuFull | fpuOverflow | fpuExtra, "full FPU clamping"},
		{fpuExtra, fpuOverflow, "fpuExtraOverflow without fpuOverflow"},
		{fpuOverflow | fpuExtra, fpuOverflow | fpuExtra, "extra FPU clamping"},
		{0, 0, "no clamping"},
		{vuUnder, vuUnder, "vuUnderflow alone"},
		{vuSign | vuUnder, vuOverflow, "vuSignOverflow with vuUnderflow"},
		{vuSign | vuOverflow | vuExtra | vuUnder, vuSign | vuOverflow | vuExtra | vuUnder, "full VU clamping"},
		{vuExtra | vuUnder, vuOverflow, "vuExtraOverflow without vuOverflow"},
		{fpuFull | vuSign, fpuOverflow | vuOverflow, "both inconsistent"},
	};
	for (const auto& c : cases)
	{
		RecompilerConfig rec;
		rec.bits = c.before | 0x3F;  // the engine choices are left alone
		rec.ApplySanityCheck();
		EXPECT_EQ(c.after | 0x3F, rec.bits) << c.what;
	}
}

// The GUI flips the verbose-reads bit of the live record while the core thread works on the
// same word; no flip of one bit may undo a flip of another.
TEST(EmuConfigTest, OptionBitsSurviveConcurrentFlips)
{
	Watchdog watchdog(60, "the concurrent option flips");
	EmuCoreConfig cfg;
	const int rounds = 1000000;
	std::atomic<int> started{0};
	// Each thread has its own bit and its own lost counter, so the counter needs no locking; the
	// option word is the one thing they contend for.
	auto flipper = [&cfg, &started](int bit, int* lost) {
		// Start together so that the flips overlap; give up waiting after a few seconds.
		++started;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		// The 2 is the number of threads started below and must change along with it.
		while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
		{
		}
		for (int i = 0; i < rounds; ++i)
		{
			// No one else touches this bit, so reading back a different value means the other
			// thread wrote an old copy of the word. With a plain read and write, one thread could
			// read 0x24, the other set its bit, and the first then store 0x24 plus its own bit,
			// losing the other's flip.
			cfg.options.Set(true, bit);
			if (!cfg.options.Get(bit))
				++*lost;
			cfg.options.Set(false, bit);
			if (cfg.options.Get(bit))
				++*lost;
		}
	};
	int lostA = 0, lostB = 0;
	std::thread a(flipper, EmuOption_CdvdVerboseReads, &lostA);
	std::thread b(flipper, EmuOption_HostFs, &lostB);
	// Both threads must have ended before their counters are read.
	a.join();
	b.join();
	EXPECT_EQ(0, lostA);
	EXPECT_EQ(0, lostB);
	// Every round ends with the bit cleared, so the word must be back at its default.
	EXPECT_EQ(0x24u, cfg.options.Load());
}
} // namespace
