// Stand-ins for the "ELF" console log source and the "EErecPerf" trace source until the log
// sources of the system core arrive; delete with them.
#pragma once

#include "Utilities/LogSources.h"

extern ConsoleLogSource ConLog_ELF;
extern ConsoleLogSource TraceLog_EErecPerf;
