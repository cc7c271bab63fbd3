// printf-style formatting that appends to a growing std::string; used by the disassemblers
// and trace texts. Its own conversions, not the C library's (see StdStringFormat.cpp).
#pragma once

#include <cstdarg>
#include <string>

// Appends the formatted text to `out`. Beyond printf: %Lx etc. take a 64-bit integer,
// %hs a pointer to a std::string, %a / %la an IPv4 / Ethernet address from a byte pointer;
// %p is eight hex digits, floating-point exponents have three digits.
void StdStringVFormat(const char* format, std::string& out, va_list args);

void StdStringAppendFormat(std::string& out, const char* format, ...);

// Clears `out` first (keeping a 96-character reserve, one disassembly line).
void StdStringFormat(std::string& out, const char* format, ...);
