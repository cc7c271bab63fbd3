// Stand-in log sources (see LogSourceStubs.h).
#include "LogSourceStubs.h"

// Defines two console log sources from constant descriptors; both use Color_Current, and the
// EErecPerf descriptor carries no description text.
static const LogSourceDescriptor elfLogDescriptor = {L"ELF", L"ELF", L"Dumps detailed information for PS2 executables (ELFs)."};
static const LogSourceDescriptor eeRecPerfDescriptor = {L"EErecPerf", L"EErec Performance", nullptr};

ConsoleLogSource ConLog_ELF(elfLogDescriptor, Color_Current);
ConsoleLogSource TraceLog_EErecPerf(eeRecPerfDescriptor, Color_Current);
