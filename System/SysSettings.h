// What the system core reads of the application's settings: the folders and the memory-card
// slots, as one copy that the application publishes whenever it applies its settings. The GUI
// thread assigns its record while the core, executor and savestate threads read, so readers
// take a copy under a short lock instead of touching the application's texts. The BIOS file
// reaches the core through the emulation configuration (emuConfig.biosFile).
#pragma once

#include "Utilities/Path.h"
#include "Utilities/Types.h"

#include <wx/string.h>

struct SysAppPaths
{
	wxString biosFolder;       // relative BIOS names lie here
	wxString savestatesFolder;
	wxString settingsFolder;   // "LayerBreakCache.ini" lies there; empty: the working folder
	wxString mcdFolder;

	struct MemoryCard
	{
		wxString fileName;
		bool enabled = true;
	};
	MemoryCard memoryCards[8];
	bool mcdCompressNtfs = false;

	// Every slot with its default file name.
	SysAppPaths();
	// The card's file: the memory-card folder joined with its file name; empty without a name.
	wxString McdPath(u32 index) const;
};

// A copy of what the application published last (the defaults before that).
SysAppPaths sysAppPaths();
void sysAppPathsPublish(const SysAppPaths& paths);

wxDirName sysSettingsFolder();

// Compression of a file or folder on NTFS volumes: Linux file systems have no such switch, so
// nothing happens.
void NtfsSetCompression(const wxString& path, bool compress);
