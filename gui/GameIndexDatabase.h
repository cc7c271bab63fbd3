// The game database file "GameIndex.dbf" (beside the executable): its loader, the database the
// application keeps for the run, the thread that loads it at start-up, and what a record of the
// running game changes in the settings the machine runs with.
#pragma once

#include "AppEventSources.h"
#include "System/EmuConfig.h"
#include "System/GameDatabase.h"
#include "Utilities/rvThread.h"

class GameIndexDatabase : public GameDatabaseBase
{
public:
	~GameIndexDatabase() override;

	// Reads the file into the records; errors are logged, never thrown.
	void Load(const wxString& fileName);
	const wxString& Header() const { return header; }
	int Count() const { return static_cast<int>(serialIndex.size()); }

private:
	wxString header;
};

// The database, loaded on first use (any thread; a second caller waits for the first load).
GameIndexDatabase& GetGameDatabase();
// Returns once no load of the database is running.
void WaitForGameDatabaseLoad();
// "GameIndex.dbf" beside the executable.
wxString GameIndexPath();

// The start-up thread that loads the database once; it hands itself to the application for
// deletion when it ends.
class GameDatabaseLoader : public Threading::rvThread, public IEventListener_AppEvents
{
public:
	GameDatabaseLoader();
	~GameDatabaseLoader() override;

protected:
	void ExecuteTask() override;
	void LeaveThread() override;
	// The program waits for the load to end before it goes.
	void OnAppExiting() override { Block(); }
};

// "Nothing", "Intro", "Menu", "In-Game", "Playable", "Perfect", else "Unknown".
wxString GameCompatName(int compat);

// The record's rounding, clamping and game-fix settings into the configuration; the number
// applied. Messages only when verbose.
int ApplyGameDbOverrides(EmuCoreConfig& config, const GameRecord& game, bool verbose);

// What the command line overrides of the settings the game sees.
struct GameSettingsOverrides
{
	bool disableSpeedHacks = false;
	bool hasGameFixes = false;
	GamefixConfig gameFixes;
};
extern GameSettingsOverrides gameSettingsOverrides;

// The settings the machine runs the current game with: the application's switches, the
// command line, the game's record (its patches loaded, the overrides applied) and its cheats;
// sets the console title. GUI thread.
EmuCoreConfig PrepareGameSettings(const EmuCoreConfig& config);
