// The settings dialogs and the command-line override warnings (see SettingsDialogs.h).
#include "SettingsDialogs.h"

#include "AppConfig.h"
#include "AppResources.h"
#include "BusyCursor.h"
#include "CpuPanels.h"
#include "EnumListPanels.h"
#include "HackPanels.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"
#include "PluginSelectorPanel.h"
#include "TraceLogPanels.h"
#include "UserModePanels.h"
#include "VideoPanels.h"

#include "Utilities/Translation.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>

// Builds the settings dialogs from their panels and runs them modally. OpenDialogByName reuses a
// live window of the wanted name or creates one, and destroys it after its run. In the trace and
// BIOS dialogs, OK first applies the pages through applyState and skips the event only on success,
// so a refused apply keeps the dialog open. The two book dialogs look for command-line overrides
// at the end of construction and post a warning, which checks the overrides again when it runs.
static int ConfigIcon(ConfigIconId icon)
{
	return ImageResources().configIconIndex[icon];
}

SysConfigDialog::SysConfigDialog(wxWindow* parent)
	: BaseSettingsBookDialog(parent, wxString::Format(wxGetTranslation(L"Emulation Settings - %s"), GetAppDisplayName()), 580)
{
	BusyCursorScope busy(BusyCursorLevel::Wait);
	CreateListbook(GetConfigImageList());
	AddPage<EeIopCpuPanel>(L"EE/IOP", ConfigIcon(ConfigIcon_Cpu));
	AddPage<VuCpuPanel>(L"VUs", ConfigIcon(ConfigIcon_Cpu));
	AddPage<GsSettingsPanel>(L"GS", ConfigIcon(ConfigIcon_Cpu));
	AddPage<GSWindowPanel>(L"GS Window", ConfigIcon(ConfigIcon_Video));
	AddPage<SpeedhacksPanel>(L"Speedhacks", ConfigIcon(ConfigIcon_Speedhacks));
	AddPage<GamefixesPanel>(L"Game Fixes", ConfigIcon(ConfigIcon_Gamefixes));
	AddListbook();
	AddOkCancel();

	OrvexApp* app = GetOrvexApp();
	// Posted instead of called, because the dialog is still under construction here and the
	// warning wants to find it by name as its parent.
	if (app && (app->overrides.disableSpeedhacks || app->overrides.applyCustomGamefixes))
		app->PostFunctionCall(ShowSysConfigOverridesWarning);
}

// Returned by reference, so a page name assigned to the result lands directly in appSettings.
wxString& SysConfigDialog::LastPageSetting()
{
	return appSettings.SysSettingsTabName;
}

// An empty full path means that no override was given for that plug-in; a single filled one is
// enough. The constructor below and the posted warning share this test, so they agree on when to
// warn.
static bool HasPluginOverrides(const OrvexApp& app)
{
	for (int id = 0; id < int(PluginId_Count); ++id)
		if (!app.overrides.filenames[id].GetFullPath().empty())
			return true;
	return false;
}

ComponentsConfigDialog::ComponentsConfigDialog(wxWindow* parent)
	: BaseSettingsBookDialog(parent, wxString::Format(wxGetTranslation(L"Components Selectors - %s"), GetAppDisplayName()), 600)
{
	BusyCursorScope busy(BusyCursorLevel::Wait);
	CreateListbook(GetConfigImageList());
	AddPage<PluginSelectorPanel>(L"Plugins", ConfigIcon(ConfigIcon_Plugins));
	AddPage<BiosListPanel>(L"BIOS", ConfigIcon(ConfigIcon_Cpu));
	AddPage<FoldersPanel>(L"Folders", ConfigIcon(ConfigIcon_Paths));
	AddListbook();
	AddOkCancel();

	OrvexApp* app = GetOrvexApp();
	if (app && HasPluginOverrides(*app))
		app->PostFunctionCall(ShowComponentsOverridesWarning);
}

wxString& ComponentsConfigDialog::LastPageSetting()
{
	return appSettings.AppSettingsTabName;
}

// ----------------------------------------------------------------------------------------

TraceLogSettingsDialog::TraceLogSettingsDialog(wxWindow* parent)
	: BaseApplicableDialog(parent, wxGetTranslation(L"Trace Logging"), DialogStyleOptions().SetResize())
{
	panel = new TraceLogMiscPanel(this);
	GetSizer()->Add(panel, wxSizerFlags().Expand().Border(wxALL, 4));
	AddStandardButtons(*GetSizer(), true);
	// The button exists only after AddStandardButtons has run, and the result of FindWindow is
	// used unchecked, so this line cannot move up. Apply starts disabled because nothing has been
	// edited yet.
	FindWindow(wxID_APPLY)->Disable();
	Bind(wxEVT_BUTTON, &TraceLogSettingsDialog::OnOk, this, wxID_OK);
	Bind(wxEVT_BUTTON, &TraceLogSettingsDialog::OnApply, this, wxID_APPLY);
}

void TraceLogSettingsDialog::OnOk(wxCommandEvent& event)
{
	if (!applyState.ApplyPages())
		return;
	FindWindow(wxID_APPLY)->Disable();
	SaveAppSettings();
	// The helpers' OK handling closes the dialog and lets the stock handling end the loop.
	event.Skip();
}

void TraceLogSettingsDialog::OnApply(wxCommandEvent&)
{
	// When a page refuses its values, Apply stays enabled so the user can correct them and try
	// again.
	if (applyState.ApplyPages())
		FindWindow(wxID_APPLY)->Disable();
	SaveAppSettings();
}

// ----------------------------------------------------------------------------------------

BiosSelectorDialog::BiosSelectorDialog() : BaseApplicableDialog(nullptr, wxGetTranslation(L"BIOS Selector"))
{
	panel = new BiosListPanel(this);
	GetSizer()->Add(panel, wxSizerFlags().Expand().Border(wxALL, 4));
	AddStandardButtons(*GetSizer());
	Bind(wxEVT_BUTTON, &BiosSelectorDialog::OnOk, this, wxID_OK);
	Bind(wxEVT_LISTBOX_DCLICK, &BiosSelectorDialog::OnDoubleClick, this);
}

bool BiosSelectorDialog::Show(bool show)
{
	// Hiding needs no rescan, as the list is about to disappear.
	if (show)
		panel->RefreshIfStale();
	return BaseApplicableDialog::Show(show);
}

int BiosSelectorDialog::ShowModal()
{
	panel->RefreshIfStale();
	return BaseApplicableDialog::ShowModal();
}

void BiosSelectorDialog::OnOk(wxCommandEvent& event)
{
	// Returning without Skip stops the event here, so the dialog stays open for another choice.
	// Unlike the trace dialog, this one does not call SaveAppSettings itself.
	if (!applyState.ApplyPages())
		return;
	event.Skip();
}

void BiosSelectorDialog::OnDoubleClick(wxCommandEvent&)
{
	auto* ok = wxDynamicCast(FindWindow(wxID_OK), wxButton);
	if (!ok)
		return;
	// A double click is turned into a press of OK. The command event starts at the button and
	// propagates up to the dialog, so OnOk runs with the same apply check as for a real click.
	wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
	click.SetEventObject(ok);
	ok->GetEventHandler()->ProcessEvent(click);
}

// ----------------------------------------------------------------------------------------

static void ShowOverridesWarning(wxWindow* parent, const wxString& title, const wxString& text, const wxString& key)
{
	// The dialog lives on the stack and is gone when this function returns. Each caller passes its
	// own key, which keeps the two confirmations apart.
	wxDialogWithHelpers dialog(parent, title);
	dialog.GetSizer()->Add(dialog.AddWrappedText(text), wxSizerFlags().Expand());
	RunDisablableConfirmation(dialog, MessageBoxButtons().OK(), key);
}

void ShowSysConfigOverridesWarning()
{
	OrvexApp* app = GetOrvexApp();
	// Checked again because this runs some time after it was posted, and the overrides may have
	// been cleared by then.
	if (!app || (!app->overrides.disableSpeedhacks && !app->overrides.applyCustomGamefixes))
		return;
	// The name searched for is "Dialog:CoreSettings". If that dialog has already closed, the
	// search gives null and the warning appears without a parent.
	ShowOverridesWarning(wxWindow::FindWindowByName(L"Dialog:" + SysConfigDialog::NameKey()),
		wxGetTranslation(L"Config Overrides Warning"),
		TranslateKeyed(".Panel:HasHacksOverrides",
			"Warning!  You are running ORVEX with command line options that override your configured settings.  "
			"These command line options will not be reflected in the Settings dialog, and will be disabled if you "
			"apply any changes here."),
		L"Dialog.SysConfig.Overrides");
}

void ShowComponentsOverridesWarning()
{
	OrvexApp* app = GetOrvexApp();
	if (!app || !HasPluginOverrides(*app))
		return;
	ShowOverridesWarning(nullptr, wxGetTranslation(L"Components Overrides Warning"),
		TranslateKeyed(".Panel:HasPluginsOverrides",
			"Warning!  You are running ORVEX with command line options that override your configured plugin and/or "
			"folder settings.  These command line options will not be reflected in the settings dialog, and will be "
			"disabled when you apply settings changes here."),
		L"Dialog.ComponentsConfig.Overrides");
}

// ----------------------------------------------------------------------------------------

int OpenDialogByName(const wxString& nameKey, wxDialog* (*create)())
{
	wxWindow* window = wxWindow::FindWindowByName(L"Dialog:" + nameKey);
	// One closed a moment ago is still found until the next idle time: it is gone, not open.
	if (window && (window->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(window))))
		window = nullptr;
	if (window)
	{
		window->SetFocus();
		auto* dialog = wxDynamicCast(window, wxDialog);
		// A dialog already inside its modal loop must not enter a second one, so it only receives
		// the focus and the caller sees a cancel.
		if (!dialog || dialog->IsModal())
			return wxID_CANCEL;
		// One shown from the menu without a modal loop is taken over for this run.
		const int result = dialog->ShowModal();
		// Destroy, unlike delete, lets wxWidgets put off freeing a top-level window until its
		// pending events are handled. That delay is why the search above has to rule out windows
		// already on their way out.
		dialog->Destroy();
		return result;
	}
	// Reached only when no live window has the name, so at most one dialog per name is opened
	// through here.
	wxDialog* dialog = create();
	const int result = dialog->ShowModal();
	dialog->Destroy();
	return result;
}
