// Stand-ins for windows and log groups not built yet (see WindowStubs.h).
#include "WindowStubs.h"

#include "AppConfig.h"

#include <wx/utils.h>

bool windowStubWizardCancels = false;
int windowStubWizardRuns = 0;

bool RunFirstTimeWizard(bool)
{
	++windowStubWizardRuns;
	if (windowStubWizardCancels)
		return false;
	// The pages' defaults: documents in the user's folder, settings in its "inis".
	documentsFolderMode = DocsFolder_User;
	if (!customDocumentsFolder.IsOk() || customDocumentsFolder.GetFullPath().empty())
		customDocumentsFolder = wxDirName(PathNormalize(wxGetCwd()));
	appSettings.StoreFolder(AppSettings::DefaultFolderPath(FolderId_Settings), FolderId_Settings, true);
	return true;
}

int windowStubShowLogChecked = -1;

void CheckMainFrameShowLog(bool checked)
{
	windowStubShowLogChecked = checked;
}

void TraceLogSourcesLoadSave(IniAccess&)
{
}

void InstallLogWriters()
{
}

void StopLogFileWriting()
{
}
