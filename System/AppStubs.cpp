// Stand-in application settings (see AppStubs.h).
#include "AppStubs.h"
#include "MemoryCardFile.h"

#include "Utilities/Console.h"

#include <wx/filename.h>
#include <wx/utils.h>


AppSettings appSettings;

wxString AppSettings::BiosPath() const
{
	return wxFileName(biosFolder, biosFileName).GetFullPath();
}

wxDirName SettingsFolderInEffect()
{
	return wxDirName(appSettings.settingsFolder.IsEmpty() ? wxGetCwd() : appSettings.settingsFolder);
}

AppSettings::AppSettings()
{
	for (u32 i = 0; i < 8; ++i)
		memoryCards[i] = {McdDefaultFileName(i), true};
}

wxString AppSettings::McdPath(u32 index) const
{
	return memoryCards[index].fileName.IsEmpty() ? wxString() : wxFileName(mcdFolder, memoryCards[index].fileName).GetFullPath();
}

std::vector<wxString> appStubAlerts;

void MsgAlert(const wxString& text, const wxString& caption)
{
	appStubAlerts.push_back(text);
	ConsoleError(MainConsole, "%s: %s", static_cast<const char*>(caption.utf8_str()), static_cast<const char*>(text.utf8_str()));
}

void NtfsSetCompression(const wxString&, bool)
{
}
