// Host layer: run-time loading of shared libraries (the plug-ins).
#pragma once

#include <wx/string.h>

namespace Host
{
	// One loaded shared library, released when the object goes away. Libraries are always opened
	// by absolute path: a bare name would make the loader search the library path instead.
	class DynamicLibrary
	{
	public:
		DynamicLibrary() = default;
		~DynamicLibrary();
		DynamicLibrary(const DynamicLibrary&) = delete;
		DynamicLibrary& operator=(const DynamicLibrary&) = delete;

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
}
