// Interface languages for the GUI tests: host locales built with localedef into the test's own
// LOCPATH and message catalogs compiled with msgfmt: French with both catalogs, German with
// only its identification, U.S. English with a catalog that must never be used.
#pragma once

#include <string>

// Builds them below the folder and makes the process look there; false when a tool failed.
bool BuildTestLanguages(const std::string& folder);
