// The profiler registry: named ranges of host code (the recompilers' code caches), registered
// when a cache is reserved and removed when it is released. Not locked: the recompilers reserve
// and release their caches one at a time.
#pragma once

#include "Utilities/Types.h"

#include <vector>
#include <wx/string.h>

struct ProfilerSource
{
	uptr start;
	uptr end;  // start + size - 1
	u32 size;
	wxString name;
};

// Appends the range unless a source of that name (exact comparison) is already registered.
void ProfilerRegisterSource(const char* utf8Name, const void* start, u32 size);
// Removes the source of that name, keeping the others in order.
void ProfilerTerminateSource(const char* utf8Name);

const std::vector<ProfilerSource>& ProfilerSources();
