// "GameIndex.dbf" and the per-game settings (see GameIndexDatabase.h). The database is written
// only while it loads, under the game-database mutex; readers after that take no lock.
#include "GameIndexDatabase.h"

#include "AppConfig.h"
#include "AppHelpers.h"
#include "AppResources.h"

#include "System/Patch.h"
#include "System/SysCpuProviders.h"
#include "Utilities/Console.h"
#include "Utilities/HostThreads.h"
#include "Utilities/HostTimer.h"
#include "emitter/CpuDetect.h"
#include "iop/cdvd/CdvdDrive.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdio>
#include <memory>
#include <string>

// Turns the text of the game database into records, and the running game's record into settings.
// The loader gathers the leading comment lines as the header, then files key=value pairs and
// bracketed blocks under the game opened last. GetGameDatabase() does this once under a mutex,
// whichever thread asks first. PrepareGameSettings() works on a copy: the application's switches
// and the command line come first, then, with patches enabled, the game's record, which wins where
// both set the same value.
GameSettingsOverrides gameSettingsOverrides;

namespace
{
	// Reads lines ending in CR, LF or CR LF; a line with a byte of 0x80 or above is UTF-8, any
	// other (or one that does not decode) one byte per character.
	class LineReader
	{
	public:
		explicit LineReader(std::FILE* file) : file(file) {}

		bool Next(wxString& line)
		{
			// A null file reads as an empty one, so a file that could not be opened gives a
			// database without games.
			if (!file)
				return false;
			std::string bytes;
			// An int, so that a byte of 0xFF stays distinct from EOF.
			int c;
			while ((c = std::fgetc(file)) != EOF)
			{
				if (c == '\n')
					break;
				if (c == '\r')
				{
					// One byte of look-ahead: a LF after the CR is swallowed, anything else goes
					// back as the start of the next line. Both "A\r\nB" and "A\rB" give the lines
					// A and B.
					const int next = std::fgetc(file);
					if (next != '\n' && next != EOF)
						std::ungetc(next, file);
					break;
				}
				bytes.push_back(static_cast<char>(c));
			}
			// A last line without a line end is still returned. An empty line inside the file also
			// returns true, since c is then the line end and not EOF.
			if (c == EOF && bytes.empty())
				return false;
			bool wide = false;
			for (unsigned char b : bytes)
				wide |= b >= 0x80;
			if (wide)
				line = wxString::FromUTF8(bytes.data(), bytes.size());
			// A line that is not UTF-8 after all keeps its text byte by byte rather than vanish.
			if (!wide || line.empty())
				line = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
			return true;
		}

	private:
		std::FILE* file;
	};

	bool IsComment(const wxString& trimmed)
	{
		return trimmed.StartsWith(L"--") || trimmed.StartsWith(L"//") || trimmed.StartsWith(L";");
	}

	void BadData(const wxString& line)
	{
		ConsoleErrorW(MainConsole, L"GameDatabase: Bad file data [%ls]", line.wc_str());
	}

	// ReadHeader() must run before ReadRecords(), as both read on from where the last line ended.
	// ReadBlock() draws on the same reader, so the outer loop resumes after the block's end line.
	class Loader
	{
	public:
		Loader(GameIndexDatabase& db, std::FILE* file) : db(db), lines(file) {}

		wxString ReadHeader()
		{
			wxString header;
			header.reserve(2048);
			while (lines.Next(line))
			{
				const wxString trimmed = wxString(line).Trim(true).Trim(false);
				if (!trimmed.empty() && !IsComment(trimmed))
				{
					// The line that ends the header is the first data line and has been consumed,
					// so it would be lost if it were not parsed here.
					Parse(trimmed);
					break;
				}
				header += line + L"\n";
			}
			return header;
		}

		void ReadRecords()
		{
			// Cancellable between lines only: never inside a read that holds the file's lock.
			HostCancelDisabledScope noCancel;
			Threading::rvThread* self = Threading::GetCurrentThread();
			while (lines.Next(line))
			{
				if (self)
				{
					HostSetCancelEnabled(true);
					self->TestCancel();
					HostSetCancelEnabled(false);
				}
				const wxString trimmed = wxString(line).Trim(true).Trim(false);
				if (trimmed.empty() || IsComment(trimmed))
					continue;
				Parse(trimmed);
			}
		}

	private:
		void Parse(const wxString& trimmed)
		{
			if (trimmed.StartsWith(L"[") && trimmed.EndsWith(L"]"))
			{
				ReadBlock(trimmed);
				return;
			}
			// Only reported: the line goes on as a pair, so "[a=b" is logged and then stored under
			// the key "[a".
			if (trimmed.StartsWith(L"["))
				BadData(trimmed);
			// Split at the first '=', so a value may contain others: "a=b=c" gives the key a and
			// the value b=c.
			const int eq = trimmed.Find(L'=');
			if (eq == wxNOT_FOUND)
			{
				BadData(trimmed);
				return;
			}
			const wxString key = trimmed.Left(eq).Trim(true).Trim(false);
			const wxString value = trimmed.Mid(eq + 1).Trim(true).Trim(false);
			if (value.empty())
			{
				BadData(trimmed);
				return;
			}
			Store(key, value);
		}

		void ReadBlock(const wxString& opening)
		{
			// The part after '=' does not belong to the end line: "[patches=ABCD]" is closed by
			// "[/patches]", in upper or lower case. Without an end line the block takes the rest
			// of the file.
			const wxString name = opening.Mid(1, opening.length() - 2).BeforeFirst(L'=').Trim(true).Trim(false);
			const wxString end = wxString::Format(L"[/%ls]", name.wc_str());
			wxString value;
			// Block lines stand as written: an end line with a trailing blank does not close it.
			while (lines.Next(line))
			{
				if (line.IsSameAs(end, false))
					break;
				value += line + L"\n";
			}
			Store(opening, value);
		}

		void Store(const wxString& key, const wxString& value)
		{
			// The base key opens a game, and so does the very first pair, whatever its key. Once
			// started is set, a null from AddNewGame() makes the following pairs be dropped until
			// the next base key.
			if (key.IsSameAs(db.GetBaseKey(), false) || (!current && !started))
				current = db.AddNewGame(value);
			started = true;
			if (current)
				current->WriteString(key, value);
		}

		GameIndexDatabase& db;
		LineReader lines;
		wxString line;
		GameRecord* current = nullptr;
		bool started = false;
	};

	Mutex& GameDatabaseMutex()
	{
		// Never freed, so it remains usable by code that still runs while statics are destroyed.
		static Mutex* mutex = new Mutex;
		return *mutex;
	}

	// Keys compare without case; an absent key reads as empty.
	u32 RecordInt(const GameRecord& game, const wxString& key)
	{
		// Base 0 accepts C prefixes: "0x10" reads as 16 and "010" as 8. Text that is no number
		// gives 0 just as an absent key does, so test KeyExists() where 0 is a real setting.
		unsigned long value = 0;
		if (!game.GetString(key).ToULong(&value, 0))
			return 0;
		return static_cast<u32>(value);
	}

	bool RecordBool(const GameRecord& game, const wxString& key)
	{
		long value = 0;
		// Only a decimal number other than 0 counts as true; a word such as "true" reads as false.
		return game.GetString(key).ToLong(&value, 10) && value != 0;
	}

	// Indexed by the number passed to gamefixes.Set(), so the order must follow that enumeration.
	// The database key adds "Hack", as in "FpuMulHack".
	const wxChar* const gameFixNames[Gamefix_Count] = {L"VuAddSub", L"VuClipFlag", L"FpuCompare", L"FpuMul",
		L"FpuNegDiv", L"XGKick", L"IpuWait", L"EETiming", L"SkipMpeg", L"OPHFlag"};

	// The apply state kept between calls: the game whose "(GameDB)" lines were printed last.
	wxString currentGameKey;
}

GameIndexDatabase::~GameIndexDatabase()
{
	ConsoleWriteLine(MainConsole, "(GameDB) Unloading...");
}

void GameIndexDatabase::Load(const wxString& fileName)
{
	if (!wxFileExists(fileName))
	{
		ConsoleErrorW(MainConsole, L"(GameDB) Database Not Found! [%ls]", fileName.wc_str());
		return;
	}
	std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.utf8_str().data(), "rb"), std::fclose);
	if (!file)
		ConsoleErrorW(MainConsole, L"(GameDB) Could not access file (permission denied?) [%ls]", fileName.wc_str());
	const s64 start = HostTicks();
	Loader loader(*this, file.get());
	header = loader.ReadHeader();
	loader.ReadRecords();
	const s64 elapsed = HostTicks() - start;
	// Multiplied before dividing, to keep the fraction of a second: 250000 ticks at 1000000 per
	// second give 250 ms.
	ConsoleWriteLine(MainConsole, "(GameDB) %d games on record (loaded in %ums)", Count(),
		static_cast<unsigned>(elapsed * 1000 / static_cast<s64>(HostTickFrequencyGet())));
}

wxString GameIndexPath()
{
	return ProgramFolderPath().JoinFile(wxFileName(L"GameIndex.dbf")).GetFullPath();
}

GameIndexDatabase& GetGameDatabase()
{
	AppImageResources& resources = ImageResources();
	MutexLock lock(GameDatabaseMutex());
	if (!resources.gameDatabase)
	{
		// Published only after Load() has returned. If the load is broken off, the pointer stays
		// null and the next caller starts afresh.
		std::unique_ptr<GameIndexDatabase> db(new GameIndexDatabase);
		db->Load(GameIndexPath());
		resources.gameDatabase = std::move(db);
	}
	return *resources.gameDatabase;
}

void WaitForGameDatabaseLoad()
{
	GameDatabaseMutex().Wait();
}

GameDatabaseLoader::GameDatabaseLoader() : rvThread(L"GameDatabaseLoader")
{
}

GameDatabaseLoader::~GameDatabaseLoader()
{
	// The thread must be over before the object it runs on is taken apart.
	Cancel(true);
	WaitForEndInDestructor();
}

void GameDatabaseLoader::ExecuteTask()
{
	wxMilliSleep(2);
	GetGameDatabase();
}

void GameDatabaseLoader::LeaveThread()
{
	rvThread::LeaveThread();
	// The last step: once handed over, the object may be deleted, so nothing here may touch it
	// afterwards.
	if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->ScheduleThreadDeletion(this);
}

wxString GameCompatName(int compat)
{
	switch (compat)
	{
		case 1: return L"Nothing";
		case 2: return L"Intro";
		case 3: return L"Menu";
		case 4: return L"In-Game";
		case 5: return L"Playable";
		case 6: return L"Perfect";
		default: return L"Unknown";
	}
}

int ApplyGameDbOverrides(EmuCoreConfig& config, const GameRecord& game, bool verbose)
{
	int applied = 0;
	struct RoundKey
	{
		const wxChar* key;
		u32 CpuConfig::*word;
		const char* message;
	};
	const RoundKey rounding[] = {
		{L"eeRoundMode", &CpuConfig::fpuMxcsr, "(GameDB) Changing EE/FPU roundmode to %d [%s]"},
		{L"vuRoundMode", &CpuConfig::vuMxcsr, "(GameDB) Changing VU0/VU1 roundmode to %d [%s]"},
	};
	for (const RoundKey& r : rounding)
	{
		if (!game.KeyExists(r.key))
			continue;
		const u32 mode = RecordInt(game, r.key);
		// Modes 0 to 3 are taken; a larger number leaves the word alone and is not counted.
		if (mode > 3)
			continue;
		if (verbose)
			ConsoleWriteLine(MainConsole, r.message, (int)mode, wxString(MxcsrRoundingModeName(mode)).utf8_str().data());
		config.cpu.*r.word = MxcsrWord(config.cpu.*r.word).WithRoundingMode(mode).bitmask;
		++applied;
	}
	struct ClampKey
	{
		const wxChar* key;
		int bits[3];
		const char* message;
	};
	const ClampKey clamping[] = {
		{L"eeClampMode", {Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode}, "(GameDB) Changing EE/FPU clamp mode [mode=%d]"},
		{L"vuClampMode", {Rec_vuOverflow, Rec_vuExtraOverflow, Rec_vuSignOverflow}, "(GameDB) Changing VU0/VU1 clamp mode [mode=%d]"},
	};
	for (const ClampKey& c : clamping)
	{
		if (!game.KeyExists(c.key))
			continue;
		const u32 mode = RecordInt(game, c.key);
		if (verbose)
			ConsoleWriteLine(MainConsole, c.message, (int)mode);
		// The mode is the number of bits switched on, in the table's order, and the others are
		// cleared. Mode 2 sets the first two and clears the third; 0 clears all three, and 3 or
		// more sets them all.
		for (u32 level = 0; level < 3; ++level)
			config.cpu.recompiler.Set(mode > level, c.bits[level]);
		++applied;
	}
	for (int fix = 0; fix < Gamefix_Count; ++fix)
	{
		const wxString key = wxString(gameFixNames[fix]) + L"Hack";
		if (!game.KeyExists(key))
			continue;
		// A key that is present can also switch a fix off, whereas an absent key leaves the
		// configured state.
		const bool on = RecordBool(game, key);
		config.gamefixes.Set(on, fix);
		if (verbose)
			ConsoleWriteLineW(MainConsole, L"(GameDB) %ls Gamefix: %ls", on ? L"Enabled" : L"Disabled", key.wc_str());
		++applied;
	}
	return applied;
}

EmuCoreConfig PrepareGameSettings(const EmuCoreConfig& config)
{
	EmuCoreConfig working = config;
	if (gameSettingsOverrides.disableSpeedHacks || !appSettings.EnableSpeedHacks)
	{
		working.speedhacks.bits = 0;
		working.speedhacks.EECycleRate = 0;
		working.speedhacks.VUCycleSteal = 0;
	}
	// The command line's fixes apply even when the application's own switch for game fixes is off.
	if (gameSettingsOverrides.hasGameFixes)
		working.gamefixes = gameSettingsOverrides.gameFixes;
	else if (!appSettings.EnableGameFixes)
		working.gamefixes.bits = 0;

	// A CRC of 0 gives an empty text, any other eight lower-case digits: 0x1A2B becomes
	// "00001a2b".
	const wxString crc = bootElfCrc ? wxString::Format(L"%8.8x", bootElfCrc) : wxString();
	const wxString serial = cdvdDiscSerial.empty() ? wxString() : L" [" + cdvdDiscSerial + L"]";
	wxString name = L"Unknown", status, fixes, patches, cheats;

	const wxString gameKey = SysGetDiscId();
	// The record's messages are printed when the game changes, not each time the settings are
	// prepared again.
	const bool verbose = gameKey != currentGameKey;
	currentGameKey = gameKey;

	GameIndexDatabase& db = GetGameDatabase();
	GameRecord game;
	if (db.FindGame(game, gameKey))
	{
		const int compat = static_cast<int>(RecordInt(game, L"Compat"));
		name = game.GetString(L"Name") + L" (" + game.GetString(L"Region") + L")";
		status = L" [Status = " + GameCompatName(compat) + L"]";
	}
	// A record that was not found is empty and applies nothing.
	if (emuConfig.options.Get(EmuOption_EnablePatches))
	{
		const int count = patchLoadFromGameDb(game, crc);
		if (count > 0)
		{
			patches = wxString::Format(L" [%d Patches]", count);
			if (verbose)
				ConsoleWriteLineColored(MainConsole, 1, "(GameDB) Patches Loaded: %d", count);
		}
		// Runs after the switches above, so a fix named in the record takes effect even with
		// EnableGameFixes off.
		const int applied = ApplyGameDbOverrides(working, game, verbose);
		if (applied > 0)
			fixes = wxString::Format(L" [%d Fixes]", applied);
	}
	if (emuConfig.options.Get(EmuOption_EnableCheats))
	{
		const int count = cheatLoadFromFile(crc);
		if (count > 0)
			cheats = wxString::Format(L" [%d Cheats]", count);
	}
	if (MainConsole->SetTitle)
		MainConsole->SetTitle(name + serial + status + fixes + patches + cheats);
	return working;
}
