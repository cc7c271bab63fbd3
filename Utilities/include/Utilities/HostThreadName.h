// Host layer: names of threads as debuggers and the system's tools show them.
#pragma once

// Names the calling thread; the host keeps at most 15 bytes, cut at a character boundary.
void HostSetThreadName(const char* utf8Name);

// The calling thread's host name ("" when the host cannot tell).
const char* HostGetThreadName(char* buffer, int bufferSize);
