// Console writers of the program's own, used until the program log window exists: one
// to the log file, one to the original standard error.
#pragma once

#include "Utilities/Console.h"

// Everything to EmuLogFile as UTF-8 with CR LF line ends; colours are ignored.
extern const ConsoleWriter ConsoleWriter_File;

// Everything to the original standard error as UTF-8 (the standard streams may be
// redirected into the log later, so the copy taken at load time is used).
extern const ConsoleWriter ConsoleWriter_Stderr;
