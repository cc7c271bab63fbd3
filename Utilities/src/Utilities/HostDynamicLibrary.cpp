// Host layer: shared libraries through dlopen/dlsym/dlclose.
#include "Utilities/HostDynamicLibrary.h"

#include <wx/filename.h>

#include <dlfcn.h>

namespace Host
{
	DynamicLibrary::~DynamicLibrary()
	{
		Unload();
	}

	bool DynamicLibrary::Load(const wxString& path)
	{
		Unload();
		wxFileName name(path);
		name.MakeAbsolute();
		// Local symbols: two plug-ins that export the same names must not bind to each other.
		handle = dlopen(name.GetFullPath().fn_str(), RTLD_NOW | RTLD_LOCAL);
		return handle != nullptr;
	}

	void DynamicLibrary::Unload()
	{
		if (handle)
			dlclose(handle);
		handle = nullptr;
	}

	void* DynamicLibrary::GetSymbol(const char* name) const
	{
		return handle ? dlsym(handle, name) : nullptr;
	}
}
