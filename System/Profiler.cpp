// The profiler registry of recompiled-code ranges.
#include "Profiler.h"

#include "Utilities/StringUtils.h"

#include <algorithm>

namespace
{
std::vector<ProfilerSource>& registry()
{
	// The vector is built on the first call, so a registration made while other files' statics are
	// still initialising already finds it constructed.
	static std::vector<ProfilerSource> sources;
	return sources;
}

std::vector<ProfilerSource>::iterator findSource(const wxString& name)
{
	std::vector<ProfilerSource>& sources = registry();
	return std::find_if(sources.begin(), sources.end(), [&name](const ProfilerSource& s) { return s.name == name; });
}
} // namespace

void ProfilerRegisterSource(const char* utf8Name, const void* start, u32 size)
{
	const wxString name = FromUtf8(utf8Name);
	if (findSource(name) != registry().end())
		return;
	const uptr first = reinterpret_cast<uptr>(start);
	// The stored end is inclusive: start 0x1000 with size 0x100 gives end 0x10FF.
	registry().push_back({first, first + size - 1, size, name});
}

void ProfilerTerminateSource(const char* utf8Name)
{
	const std::vector<ProfilerSource>::iterator it = findSource(FromUtf8(utf8Name));
	if (it != registry().end())
		registry().erase(it);
}

const std::vector<ProfilerSource>& ProfilerSources()
{
	// This is the live vector: a later register or terminate call can invalidate iterators into
	// it.
	return registry();
}
