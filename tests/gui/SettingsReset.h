// Puts the application's settings back to a first start's: no settings file open, the user
// mode's globals and the command line's overrides cleared, the record at its defaults (taken
// from the folder rules of the environment as it is now).
#pragma once

#include "gui/AppConfig.h"

inline void ResetSettingsGlobals()
{
	CloseIniConfig();
	documentsFolderMode = DocsFolder_User;
	useDefaultSettingsFolder = true;
	customDocumentsFolder = wxDirName();
	settingsFolder = wxDirName();
	settingsOverrides = SettingsOverrides();
	appSettings = AppSettings();
}
