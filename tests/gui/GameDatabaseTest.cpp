// "GameIndex.dbf": the loader as a table of small files and what they give, the loader thread,
// one load for two threads, and the settings a game's record makes with the console title.
#include "GuiHarness.h"

#include "gui/AppConfig.h"
#include "gui/AppResources.h"
#include "gui/GameIndexDatabase.h"

#include "ConsoleCapture.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "System/Patch.h"
#include "Utilities/Console.h"
#include "emitter/CpuDetect.h"
#include "iop/cdvd/CdvdDrive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace
{
	// Writes the bytes unchanged, which the cases with CR line ends and with bytes that are not
	// UTF-8 depend on.
	void WriteText(const std::string& path, const std::string& text)
	{
		WriteBytesFile(path, std::vector<uint8_t>(text.begin(), text.end()));
	}

	// A missing game gives "<no record>", so it cannot be mistaken for a game whose value is
	// empty.
	std::string Value(GameIndexDatabase& db, const char* serial, const char* key)
	{
		GameRecord record;
		if (!db.FindGame(record, wxString::FromUTF8(serial)))
			return "<no record>";
		return record.GetString(wxString::FromUTF8(key)).utf8_string();
	}

	std::vector<std::string> titles;
	void RecordTitle(const wxString& text)
	{
		titles.push_back(text.utf8_string());
	}

	// The console's title as the console writer is told it; lines go on to the capture.
	struct TitleCapture
	{
		ConsoleWriter saved;
		// Starts from a copy of the current writer and replaces just its title function, so the
		// other output goes where it went before. A ConsoleCapture in the same test has to be
		// created first to be part of that copy.
		TitleCapture() : saved(MainConsole.Get())
		{
			titles.clear();
			ConsoleWriter writer = saved;
			writer.SetTitle = RecordTitle;
			InstallConsoleWriter(writer);
		}
		~TitleCapture() { InstallConsoleWriter(saved); }
	};

	class GameDatabaseTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The program folder is where the shared database looks for "GameIndex.dbf". Releasing
			// the resources drops a database loaded earlier, so the next request reads the file of
			// this test.
			programFolderOverride = wxDirName(wxString::FromUTF8(folder.Path()));
			ReleaseImageResources();
		}
		void TearDown() override
		{
			ReleaseImageResources();
			programFolderOverride = wxDirName();
		}
		std::string Index() const { return folder.File("GameIndex.dbf"); }

		TempDir folder;
	};
}

TEST_F(GameDatabaseTest, FilesParseIntoTheirRecordsAndLines)
{
	struct Case
	{
		const char* name;
		std::string text;
		// The value of a record's first pair, whatever its key: "Name = Lead" at the start makes a
		// game found under "Lead".
		const char* serial;
		// For a block this is its whole opening line, brackets included, and the value is the text
		// up to the end line with its line breaks and indentation kept.
		const char* key;
		const char* value;
		// The text before the first pair, with blank lines and the final line break kept; empty
		// when the file starts with a pair.
		const char* header;
		// Counts complaints, not lost lines. "[oops = 7" gets one and still stores "7" under
		// "[oops", while "[broken" gets two although the line after it is still read as Name = h.
		int badLines;
		int games;
	};
	const Case cases[] = {
		{"header lines, LF", "-- top\n\n// two\n; three\nSerial = SLUS-1\nName = One\n", "SLUS-1", "Name", "One",
			"-- top\n\n// two\n; three\n", 0, 1},
		{"CR LF and CR line ends", "Serial = A\r\nName = Cr Lf\rRegion = NTSC-U\r\n", "A", "Region", "NTSC-U", "", 0, 1},
		{"a first Serial line: no header", "Serial = B\nCompat = 5\n", "B", "Compat", "5", "", 0, 1},
		{"the first pair starts a record whatever its key", "Name = Lead\nRegion = PAL\n", "Lead", "Region", "PAL", "",
			0, 1},
		{"comments and blanks between records", "Serial = C\n  -- note\n\nName = x\nSerial = D\nName = y\n", "D", "Name",
			"y", "", 0, 2},
		{"a block closed by its end line in capitals", "Serial = E\n[patches = 1a2b3c4d]\n  patch=1,EE,0,word,1\n[/PATCHES]\nName = after\n",
			"E", "[patches = 1a2b3c4d]", "  patch=1,EE,0,word,1\n", "", 0, 1},
		{"an end line with a trailing blank does not close it", "Serial = F\n[patches]\nline\n[/patches] \nName = in\n",
			"F", "[patches]", "line\n[/patches] \nName = in\n", "", 0, 1},
		{"a block line without its bracket is read as a pair", "Serial = G\n[oops = 7\n", "G", "[oops", "7", "", 1, 1},
		{"without '=' it is dropped with a second line", "Serial = H\n[broken\nName = h\n", "H", "Name", "h", "", 2, 1},
		{"an empty value is bad data", "Serial = I\nName =\n", "I", "Name", "", "", 1, 1},
		{"UTF-8 lines, and single-byte ones that do not decode", "Serial = J\nName = Caf\xe9\nRegion = \xc3\x89t\xc3\xa9\n", "J", "Name",
			"Caf\xc3\xa9", "", 0, 1},
	};
	for (const Case& c : cases)
	{
		WriteText(Index(), c.text);
		// A new capture for each case, so that the counts of bad lines start from zero.
		ConsoleCapture console;
		GameIndexDatabase db;
		db.Load(wxString::FromUTF8(Index()));
		EXPECT_EQ(Value(db, c.serial, c.key), c.value) << c.name;
		EXPECT_EQ(db.Header().utf8_string(), c.header) << c.name;
		EXPECT_EQ(console.Count("GameDatabase: Bad file data ["), c.badLines) << c.name;
		EXPECT_TRUE(console.Contains("(GameDB) " + std::to_string(c.games) + " games on record (loaded in ")) << c.name;
	}
	// The UTF-8 line of the last case.
	GameIndexDatabase db;
	db.Load(wxString::FromUTF8(Index()));
	// Decoding is decided line by line. The Name line with its lone byte 0xE9 is read as single
	// bytes, while this one, in the same file, is valid UTF-8 and comes through unchanged.
	EXPECT_EQ(Value(db, "J", "Region"), "\xc3\x89t\xc3\xa9");
}

TEST_F(GameDatabaseTest, AMissingFileOrAFolderIsNotFound)
{
	// The folder exists but is no file to read. Both paths give the same message and an empty
	// database.
	for (const std::string& path : {folder.File("absent.dbf"), folder.Path()})
	{
		ConsoleCapture console;
		GameIndexDatabase db;
		db.Load(wxString::FromUTF8(path));
		EXPECT_TRUE(console.Contains("(GameDB) Database Not Found! [" + path + "]")) << path;
		EXPECT_EQ(db.Count(), 0);
	}
}

TEST_F(GameDatabaseTest, TwoThreadsLoadTheDatabaseOnceAndShareIt)
{
	Watchdog watchdog(30, "two loads");
	WriteText(Index(), "Serial = K\nName = Shared\n");
	ConsoleCapture console;
	// Each thread writes its own slot and the slots are read after both joins, so the test itself
	// needs no lock.
	GameIndexDatabase* seen[2] = {};
	std::thread a([&] { seen[0] = &GetGameDatabase(); });
	std::thread b([&] { seen[1] = &GetGameDatabase(); });
	a.join();
	b.join();
	EXPECT_EQ(seen[0], seen[1]);
	// Equal addresses alone would not rule out a second load into the same object; the single
	// "games on record" line does.
	EXPECT_EQ(console.Count("games on record"), 1);
	EXPECT_EQ(Value(*seen[0], "K", "Name"), "Shared");
}

namespace
{
	// Atomic, so the count can be read while polling whichever thread runs the destructor. Both
	// loader tests set it back to zero before they start a loader.
	std::atomic<int> loadersDestroyed{0};
	class CountedLoader : public GameDatabaseLoader
	{
	public:
		~CountedLoader() override { ++loadersDestroyed; }
	};
}

TEST_F(GameDatabaseTest, TheLoaderThreadLoadsAndIsDeletedThroughTheIdleQueue)
{
	Watchdog watchdog(30, "loader thread");
	WriteText(Index(), "Serial = L\nName = Loaded\n");
	loadersDestroyed = 0;
	// Owned by nobody in the test: once started, the loader must not be deleted here, because the
	// idle queue does that.
	auto* loader = new CountedLoader;
	loader->Start();
	// The finished thread hands itself to the idle queue, which deletes it.
	ASSERT_TRUE(PumpUntil([] { return loadersDestroyed.load() == 1; }, 10000));
	EXPECT_EQ(Value(GetGameDatabase(), "L", "Name"), "Loaded");
}

TEST_F(GameDatabaseTest, CancellingTheLoaderStopsBetweenLines)
{
	Watchdog watchdog(60, "loader cancel");
	{
		// The inner scope closes the stream, so all 60000 records, 180000 lines, are in the file
		// before the loader opens it.
		std::ofstream big(Index());
		for (int i = 0; i < 60000; ++i)
			big << "Serial = S" << i << "\nName = Game " << i << "\nRegion = NTSC\n";
	}
	loadersDestroyed = 0;
	auto* loader = new CountedLoader;
	loader->Start();
	// Gives the loader time to get into the file, so that the cancel meets a load in progress.
	wxMilliSleep(30);
	const auto start = std::chrono::steady_clock::now();
	// The time is taken around the call because Cancel(true) waits for the thread. Staying under
	// two seconds shows that the loader notices the cancel along the way.
	loader->Cancel(true);
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
	// A cancelled loader goes through the idle queue like a finished one, so its destructor must
	// still run.
	ASSERT_TRUE(PumpUntil([] { return loadersDestroyed.load() == 1; }, 10000));
	// Cut short, the load left no database: the next caller loads it whole.
	EXPECT_EQ(Value(GetGameDatabase(), "S59999", "Name"), "Game 59999");
}

namespace
{
	// A record-driven apply: the emulation settings the game gets, the log and the title.
	class GameSettingsTest : public GameDatabaseTest
	{
	protected:
		void SetUp() override
		{
			GameDatabaseTest::SetUp();
			// The tests change these globals directly, so they are saved before the first change
			// and restored in TearDown.
			savedConfig = emuConfig;
			savedSettings = appSettings;
			savedCrc = bootElfCrc;
			savedSerial = cdvdDiscSerial;
			// A common starting point: fixes, speed hacks and patches on, cheats off, no
			// command-line overrides. Tests switch off what they need from here.
			appSettings.EnableGameFixes = true;
			appSettings.EnableSpeedHacks = true;
			gameSettingsOverrides = GameSettingsOverrides();
			emuConfig.options.Set(true, EmuOption_EnablePatches);
			emuConfig.options.Set(false, EmuOption_EnableCheats);
		}
		void TearDown() override
		{
			emuConfig = savedConfig;
			appSettings = savedSettings;
			bootElfCrc = savedCrc;
			cdvdDiscSerial = savedSerial;
			gameSettingsOverrides = GameSettingsOverrides();
			GameDatabaseTest::TearDown();
		}
		// Each call is another game: a new serial makes the apply verbose.
		EmuCoreConfig ApplyFor(const std::string& serial, const std::string& record)
		{
			WriteText(Index(), "Serial = " + serial + "\n" + record);
			// Must come after the file is written and before the settings are prepared, or the
			// lookup would use the database loaded for the previous game.
			ReleaseImageResources();
			cdvdDiscSerial = wxString::FromUTF8(serial);
			return PrepareGameSettings(emuConfig);
		}

		EmuCoreConfig savedConfig;
		AppSettings savedSettings;
		u32 savedCrc = 0;
		wxString savedSerial;
	};
}

TEST_F(GameSettingsTest, RecordsMakeTheGamesSettingsAndTitle)
{
	ConsoleCapture console;
	TitleCapture title;

	// Two values outside their range: a Compat of 7 has no name of its own and reads as "Unknown",
	// and a rounding mode fits two bits, 0 to 3, so 4 changes nothing and is not logged.
	EmuCoreConfig c = ApplyFor("SLUS-20001", "Name = Alpha\nRegion = NTSC-U\nCompat = 7\neeRoundMode = 4\n");
	EXPECT_EQ(titles.back(), "Alpha (NTSC-U) [SLUS-20001] [Status = Unknown]");
	EXPECT_EQ(c.cpu.fpuMxcsr, emuConfig.cpu.fpuMxcsr) << "a rounding mode of 4 is ignored";
	EXPECT_FALSE(console.Contains("roundmode"));

	c = ApplyFor("SLUS-20002", "Name = Beta\nRegion = PAL\nCompat = 5\neeClampMode = 9\nvuRoundMode = 0x2\nXGKickHack = 1\n");
	// A clamp mode of 9 is accepted and turns on all three clamping flags.
	EXPECT_TRUE(c.cpu.recompiler.Get(Rec_fpuOverflow) && c.cpu.recompiler.Get(Rec_fpuExtraOverflow)
		&& c.cpu.recompiler.Get(Rec_fpuFullMode));
	EXPECT_EQ(MxcsrWord(c.cpu.vuMxcsr).RoundingMode(), 2u);
	EXPECT_TRUE(console.Contains("(GameDB) Changing VU0/VU1 roundmode to 2 [PositiveInfinity]"));
	EXPECT_TRUE(console.Contains("(GameDB) Changing EE/FPU clamp mode [mode=9]"));
	EXPECT_TRUE(console.Contains("(GameDB) Enabled Gamefix: XGKickHack"));
	EXPECT_TRUE(c.gamefixes.Get(Gamefix_XgKick));
	// The three fixes are the clamp mode, the rounding mode and XGKickHack: in the title, mode
	// changes count along with named fixes.
	EXPECT_EQ(titles.back(), "Beta (PAL) [SLUS-20002] [Status = Playable] [3 Fixes]");

	// The same game again: its lines are not printed twice.
	console.Clear();
	// The serial stays the same and the database is not released, so this is a repeat and not a
	// new game. The log stays silent, but the record's fixes must be applied again.
	cdvdDiscSerial = L"SLUS-20002";
	c = PrepareGameSettings(emuConfig);
	EXPECT_FALSE(console.Contains("(GameDB)"));
	EXPECT_TRUE(c.gamefixes.Get(Gamefix_XgKick));
}

TEST_F(GameSettingsTest, SwitchesAndTheCommandLineShapeWhatTheRecordAdds)
{
	TitleCapture title;
	// Configured values that the steps below have to remove; starting from zero, their absence
	// would show nothing.
	emuConfig.gamefixes.Set(true, Gamefix_FpuMul);
	emuConfig.speedhacks.Set(true, Speedhack_IntcStat);
	emuConfig.speedhacks.EECycleRate = 2;
	emuConfig.speedhacks.VUCycleSteal = 1;

	// Game fixes off without a command-line list: the configured ones go, the record's apply.
	appSettings.EnableGameFixes = false;
	EmuCoreConfig c = ApplyFor("SLES-1", "Name = G\nRegion = PAL\nVuAddSubHack = 1\n");
	EXPECT_FALSE(c.gamefixes.Get(Gamefix_FpuMul));
	EXPECT_TRUE(c.gamefixes.Get(Gamefix_VuAddSub));

	// A command-line list replaces the configured fixes.
	gameSettingsOverrides.hasGameFixes = true;
	// EnableGameFixes is still false here, so the command-line list takes effect even with the
	// configured fixes switched off.
	gameSettingsOverrides.gameFixes.Set(true, Gamefix_IpuWait);
	c = ApplyFor("SLES-2", "Name = G\nRegion = PAL\n");
	EXPECT_TRUE(c.gamefixes.Get(Gamefix_IpuWait));
	EXPECT_FALSE(c.gamefixes.Get(Gamefix_FpuMul));

	// "nohacks" clears every speed hack and both rates.
	gameSettingsOverrides.disableSpeedHacks = true;
	c = ApplyFor("SLES-3", "Name = G\nRegion = PAL\n");
	// EnableSpeedHacks is still true, so it is the command-line switch that brings the rates from
	// 2 and 1 down to zero.
	EXPECT_EQ(c.speedhacks.bits, 0u);
	EXPECT_EQ(c.speedhacks.EECycleRate, 0);
	EXPECT_EQ(c.speedhacks.VUCycleSteal, 0);

	// Patches off: no patches and no overrides, the title keeps name and status.
	emuConfig.options.Set(false, EmuOption_EnablePatches);
	c = ApplyFor("SLES-4", "Name = Quiet\nRegion = PAL\nCompat = 6\neeClampMode = 3\n[patches]\npatch=1,EE,00100000,word,1\n[/patches]\n");
	// The record's clamp mode of 3 must leave no trace, so each flag is compared with the
	// configured one and not with a fixed value.
	for (int bit : {Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode})
		EXPECT_EQ(c.cpu.recompiler.Get(bit), emuConfig.cpu.recompiler.Get(bit));
	EXPECT_EQ(titles.back(), "Quiet (PAL) [SLES-4] [Status = Perfect]");

	// Patches on: the block's patch is loaded and counted in the title.
	emuConfig.options.Set(true, EmuOption_EnablePatches);
	// The returned settings are not needed, as the title shows the result. Without a Compat line
	// the status is "Unknown".
	ApplyFor("SLES-5", "Name = Loud\nRegion = PAL\n[patches]\npatch=1,EE,00100000,word,1\n[/patches]\n");
	EXPECT_EQ(titles.back(), "Loud (PAL) [SLES-5] [Status = Unknown] [1 Patches]");
}

TEST(GameCompatNameTest, CompatValuesName)
{
	// Indexed by the Compat value. The last entry lies beyond the named range and falls back to
	// the same text as 0.
	const char* names[] = {"Unknown", "Nothing", "Intro", "Menu", "In-Game", "Playable", "Perfect", "Unknown"};
	for (int compat = 0; compat < 8; ++compat)
		EXPECT_EQ(GameCompatName(compat).utf8_string(), names[compat]) << compat;
}
