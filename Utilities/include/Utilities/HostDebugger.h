// Host layer: the debugger's output channel and break. The debugger output is a duplicate
// of standard error taken at load time, before any redirection of the standard streams.
#pragma once

#include <cstddef>

// Whether a debugger (a tracer) is attached to the process now.
bool HostDebuggerAttached();

// Writes the bytes to the original standard error, retrying short writes; errors are
// ignored (there is nowhere left to report them).
void HostWriteOriginalStderr(const char* bytes, std::size_t length);

// Traps into the attached debugger.
void HostDebugBreak();
