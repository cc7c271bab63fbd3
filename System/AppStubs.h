// Stand-ins for what the system core uses of the application framework until it exists: the
// settings that the BIOS loader and the memory-card component read, the settings folder, the
// alert box and the NTFS compression switch; delete with it.
#pragma once

#include "Utilities/Path.h"
#include "Utilities/Types.h"

#include <wx/string.h>

#include <vector>

struct AppSettings
{
	wxString biosFolder;
	wxString biosFileName;
	wxString savestatesFolder;
	// The settings folder ("LayerBreakCache.ini" lies there); empty: the working folder.
	wxString settingsFolder;

	// The full path of the configured BIOS: the BIOS folder joined with the file name.
	wxString BiosPath() const;

	struct MemoryCard
	{
		wxString fileName;
		bool enabled;
	};
	wxString mcdFolder;
	MemoryCard memoryCards[8];
	bool mcdCompressNtfs = false;

	AppSettings();
	// The card's file: the memory-card folder joined with its file name.
	wxString McdPath(u32 index) const;
};

extern AppSettings appSettings;

// The settings folder in use.
wxDirName SettingsFolderInEffect();

// The alert box: prints the message and remembers it (tests look at appStubAlerts).
void MsgAlert(const wxString& text, const wxString& caption);
extern std::vector<wxString> appStubAlerts;

// Compression of a file on NTFS volumes: nothing to do on Linux.
void NtfsSetCompression(const wxString& path, bool compress);
