// Stand-ins for what the system core uses of the application framework until it exists: the
// settings that the BIOS loader reads, the settings folder and the built-in memory-card
// component; delete with it.
#pragma once

#include "Utilities/Path.h"
#include "Utilities/Types.h"

#include <wx/string.h>

struct AppSettings
{
	wxString biosFolder;
	wxString biosFileName;
	wxString savestatesFolder;
	// The settings folder ("LayerBreakCache.ini" lies there); empty: the working folder.
	wxString settingsFolder;

	// The full path of the configured BIOS: the BIOS folder joined with the file name.
	wxString BiosPath() const;
};

extern AppSettings appSettings;

// The settings folder in use.
wxDirName SettingsFolderInEffect();

// The internal memory-card component's tables, as far as the plug-in manager uses them, and a
// stand-in of the built-in library whose instances have no cards.
struct McdComponentApi
{
	void (*Open)(McdComponentApi* instance, void* param);
	void (*Close)(McdComponentApi* instance);
};

struct McdComponentLibrary
{
	const char* (*GetName)();
	u32 (*GetVersion)(u32 type);
	s32 (*Test)(u32 type);
	// An instance for type 8 only; null for other types or when allocation fails.
	McdComponentApi* (*NewInstance)(u32 type);
	void (*DeleteInstance)(McdComponentApi* instance);
};

extern const McdComponentLibrary mcdLibraryBuiltin;
