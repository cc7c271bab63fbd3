// Stand-ins for windows not built yet (see WindowStubs.h).
#include "WindowStubs.h"

#include "AppConfig.h"
#include "CoreThreadScopes.h"
#include "OrvexApp.h"
#include "System/SysLogSources.h"

#include <wx/frame.h>

#include <wx/utils.h>

bool windowStubWizardCancels = false;
int windowStubWizardRuns = 0;

bool RunFirstTimeWizard(bool)
{
	// Counted before the cancel check, so cancelled runs count too; a cancel leaves the settings
	// untouched.
	++windowStubWizardRuns;
	if (windowStubWizardCancels)
		return false;
	// The pages' defaults: documents in the user's folder, settings in its "inis".
	documentsFolderMode = DocsFolder_User;
	// A folder already chosen is kept; only an unset one falls back to the working directory.
	if (!customDocumentsFolder.IsOk() || customDocumentsFolder.GetFullPath().empty())
		customDocumentsFolder = wxDirName(PathNormalize(wxGetCwd()));
	appSettings.StoreFolder(AppSettings::DefaultFolderPath(FolderId_Settings), FolderId_Settings, true);
	return true;
}

int windowStubShowLogChecked = -1;

void CheckMainFrameShowLog(bool checked)
{
	// Stored as 0 or 1, which keeps it distinct from the initial -1.
	windowStubShowLogChecked = checked;
}

namespace
{
	class StandInMainFrame : public wxFrame
	{
	public:
		explicit StandInMainFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title)
		{
			Bind(wxEVT_CLOSE_WINDOW, &StandInMainFrame::OnClose, this);
		}

	private:
		void OnClose(wxCloseEvent& event)
		{
			if (OrvexApp* app = GetOrvexApp())
				app->PostMethodOnGuiThread(&OrvexApp::BeginShutdown);
			// Lets the default close handler run too; it destroys the frame.
			event.Skip();
		}
	};
}

wxFrame* CreateMainFrame(const wxString& title)
{
	// The frame is still hidden here: the caller has to show it.
	return new StandInMainFrame(title);
}

void SyncCdvdSourceMenu(wxWindow&)
{
}

void UiEnableStateMenus(bool)
{
}

void UiDisableRestartShutdown()
{
}

int windowStubIsoChangeRequests = 0;

void ConfirmIsoChange(wxWindow*, IScopedCoreThread& scope, const wxString&, const wxString&)
{
	++windowStubIsoChangeRequests;
	scope.AllowResume();
}
