// Host layer: run-time loading of shared libraries (the plug-ins).
#pragma once

#include <wx/string.h>

// One loaded shared library, released when the object goes away. Libraries are always opened by
// absolute path: a bare name would make the loader search the library path instead.
class HostDynamicLibrary
{
public:
	HostDynamicLibrary() = default;
	~HostDynamicLibrary();
	HostDynamicLibrary(const HostDynamicLibrary&) = delete;
	HostDynamicLibrary& operator=(const HostDynamicLibrary&) = delete;

	// Loads the library with every symbol resolved now, so that a library with unresolvable
	// dependencies fails here instead of at its first call. False on failure.
	bool Load(const wxString& path);
	void Unload();
	bool IsLoaded() const { return handle != nullptr; }
	// The address of an exported name, or null when the library does not export it.
	void* GetSymbol(const char* name) const;

private:
	void* handle = nullptr;
};
