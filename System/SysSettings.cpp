// The application's published folders and card slots (see SysSettings.h).
#include "SysSettings.h"

#include "MemoryCardFile.h"
#include "Utilities/Threading.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace
{
	// A function-local static is set up once, even when several threads make the first call
	// together.
	Mutex& PathsLock()
	{
		static Mutex* lock = new Mutex; // never destroyed: read until the process ends
		return *lock;
	}

	// Hands out the shared record itself, so callers must hold PathsLock() while they use it.
	SysAppPaths& Published()
	{
		static SysAppPaths* paths = new SysAppPaths;
		return *paths;
	}
}

SysAppPaths::SysAppPaths()
{
	for (u32 i = 0; i < 8; ++i)
		memoryCards[i].fileName = McdDefaultFileName(i);
}

wxString SysAppPaths::McdPath(u32 index) const
{
	// The index must be 0 to 7; it is not checked.
	return memoryCards[index].fileName.IsEmpty() ? wxString() : wxFileName(mcdFolder, memoryCards[index].fileName).GetFullPath();
}

SysAppPaths sysAppPaths()
{
	MutexLock lock(PathsLock());
	// The copy is made before the lock is released.
	return Published();
}

void sysAppPathsPublish(const SysAppPaths& paths)
{
	MutexLock lock(PathsLock());
	Published() = paths;
}

wxDirName sysSettingsFolder()
{
	const wxString folder = sysAppPaths().settingsFolder;
	return wxDirName(folder.IsEmpty() ? wxGetCwd() : folder);
}

void NtfsSetCompression(const wxString&, bool)
{
}
