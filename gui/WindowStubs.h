// Stand-ins for the windows and log groups that the settings use before those exist: the
// first-run wizard, the log-source groups of the settings file and the log-file writers.
#pragma once

class IniAccess;

// The first-run wizard; the stand-in finishes at once with the defaults (true), or is
// cancelled when a test says so.
bool RunFirstTimeWizard(bool firstTime);
extern bool windowStubWizardCancels;
extern int windowStubWizardRuns;

// The "ConsoleLogSources" and "TraceLogSources" groups: the stand-ins store nothing.
void ConsoleLogSourcesLoadSave(IniAccess& ini);
void TraceLogSourcesLoadSave(IniAccess& ini);

// The console writers of the log file: nothing to install yet.
void InstallLogWriters();
void StopLogFileWriting();
