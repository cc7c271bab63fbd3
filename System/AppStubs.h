// Stand-in for the application settings that the BIOS loader reads, until the application
// framework brings AppSettings; delete with it.
#pragma once

#include <wx/string.h>

struct AppSettings
{
	wxString biosFolder;
	wxString biosFileName;

	// The full path of the configured BIOS: the BIOS folder joined with the file name.
	wxString BiosPath() const;
};

extern AppSettings appSettings;
