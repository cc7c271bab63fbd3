// Host layer: shared libraries through dlopen/dlsym/dlclose.
#include "Utilities/HostDynamicLibrary.h"

#include <wx/filename.h>

#include <dlfcn.h>

HostDynamicLibrary::~HostDynamicLibrary()
{
	Unload();
}

bool HostDynamicLibrary::Load(const wxString& path)
{
	Unload();
	wxFileName name(path);
	name.MakeAbsolute();
	// Local symbols: two plug-ins that export the same names must not bind to each other.
	handle = dlopen(name.GetFullPath().fn_str(), RTLD_NOW | RTLD_LOCAL);
	return handle != nullptr;
}

void HostDynamicLibrary::Unload()
{
	if (handle)
		dlclose(handle);
	handle = nullptr;
}

void* HostDynamicLibrary::GetSymbol(const char* name) const
{
	return handle ? dlsym(handle, name) : nullptr;
}
