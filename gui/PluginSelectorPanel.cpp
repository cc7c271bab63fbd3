// The plug-in selector page and the plug-in swap (see PluginSelectorPanel.h).
#include "PluginSelectorPanel.h"

#include "AppCorePlugins.h"
#include "AppCoreThread.h"
#include "AppHelpers.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"
#include "System/PluginExceptions.h"
#include "System/SaveState.h"

#include "Utilities/Console.h"
#include "Utilities/Path.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

// Fills one list per plug-in type from the events of a background probe, and on Apply stores the
// chosen files and swaps the plug-ins if a path has changed. Repopulate starts the probe,
// OnProgress adds items file by file, and OnEnumComplete drops the probe and shows the lists.
// Events and list items carry indices into fileList, so it must not change while they are in use.
// The swap runs on the executor behind ApplyPluginsDialog; both hold an ApplyPluginsLink, whose
// lock and dialog pointer allow either side to finish first.
wxDEFINE_EVENT(EvtShowStatusBar, wxCommandEvent);

// How long a closing page waits for its probe to finish the file it is on.
static const wxTimeSpan probeStopTimeout = wxTimeSpan::Seconds(5);

PluginSelectorPanel::StatusPanel::StatusPanel(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	gauge = new wxGauge(this, wxID_ANY, 10, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
		L"gauge");
	gauge->SetToolTip(TranslateText("I'm givin' her all she's got, Captain!"));
	label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, L"staticText");

	wxSizer* sizer = GetSizer();
	WrappedHeading* heading = AddHeading(TranslateText("Enumerating available plugins..."));
	heading->SetFont(heading->GetFont().Bold());
	sizer->Add(heading, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer->Add(gauge, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 32));
	sizer->Add(label, wxSizerFlags().Expand().Border(wxALL, 4));
	Fit();
}

void PluginSelectorPanel::StatusPanel::SetGaugeLength(int length)
{
	gauge->SetRange(length);
}

// Called once a file is done; the message names what comes next.
void PluginSelectorPanel::StatusPanel::AdvanceProgress(const wxString& message)
{
	label->SetLabel(message);
	++progress;
	// The count reaches the number of files, the range stays below it: the gauge stops full.
	gauge->SetValue(std::min(progress, gauge->GetRange()));
}

void PluginSelectorPanel::StatusPanel::Reset()
{
	progress = 0;
	gauge->SetValue(0);
	label->SetLabel(wxEmptyString);
}

PluginSelectorPanel::ComboBoxPanel::ComboBoxPanel(PluginSelectorPanel* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	auto* grid = new wxFlexGridSizer(PluginId_Count, 3, 16, 10);
	grid->SetFlexibleDirection(wxHORIZONTAL);
	grid->AddGrowableCol(1);
	for (const PluginInfo* info = pluginInfoTable; info->shortName; ++info)
	{
		combos[info->id] = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
			wxCB_READONLY, wxDefaultValidator, L"comboBox");
		// The toolkit sizes a combo box to its longest item: the page would grow past its
		// dialog with every long library name, pushing the buttons out of sight.
		combos[info->id]->SetMinSize(wxSize(200, -1));
		configButtons[info->id] = new wxButton(this, PluginConfigureButtonId, TranslateText("Configure..."),
			wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
		// The buttons share one window id, so the type travels as client data, an integer stored
		// in the pointer; OnConfigure_Clicked reads it back.
		configButtons[info->id]->SetClientData(reinterpret_cast<void*>(uptr(info->id)));
		grid->Add(AddLabel(wxString::FromUTF8(info->shortName)), wxSizerFlags().Border(wxLEFT | wxTOP, 2));
		grid->Add(combos[info->id], wxSizerFlags().Expand());
		grid->Add(configButtons[info->id]);
	}

	folderPicker = new DirPickerPanel(this, FolderId_Plugins, TranslateText("Plugins Search Path:"),
		TranslateText("Select a folder with Orvex plugins"));
	folderPicker->GetSizer()->Insert(0,
		folderPicker->AddHeading(TranslateText("Click the Browse button to select a different folder for Orvex plugins.")),
		wxSizerFlags().Expand());

	GetSizer()->Add(grid, wxSizerFlags().Expand());
	GetSizer()->Add(6, 6);
	GetSizer()->Add(folderPicker, wxSizerFlags().Expand().Border(wxALL, 4));
}

PluginSelectorPanel::PluginSelectorPanel(wxWindow* parent)
	: BaseEnumListPanel(parent)
	, pluginListener(*this)
{
	// This panel is not added to the page's sizer, so Layout does not place it; OnShowStatusBar
	// sets its size and position by hand.
	statusPanel = new StatusPanel(this);
	comboPanel = new ComboBoxPanel(this);
	GetSizer()->Add(comboPanel, wxSizerFlags().Expand().Border(wxALL, 4));
	// A hidden panel counts for nothing in its sizer: the page keeps the lists' room while
	// they wait for the enumeration, so that its dialog is laid out for them.
	SetMinSize(GetSizer()->CalcMin());
	comboPanel->Hide();
	statusPanel->Hide();

	Bind(EvtEnumeratedNext, &PluginSelectorPanel::OnProgress, this);
	Bind(EvtEnumerationFinished, &PluginSelectorPanel::OnEnumComplete, this);
	Bind(EvtShowStatusBar, &PluginSelectorPanel::OnShowStatusBar, this);
	Bind(wxEVT_COMBOBOX, &PluginSelectorPanel::OnPluginSelected, this);
	Bind(wxEVT_BUTTON, &PluginSelectorPanel::OnConfigure_Clicked, this, PluginConfigureButtonId);

	comboPanel->GetDirPicker().Reset();
}

PluginSelectorPanel::~PluginSelectorPanel()
{
	// A probe stuck inside a library's code is left to end on its own (and to be deleted from
	// the idle queue then): it no longer touches this page, and waiting would hang the GUI.
	if (enumerator && !enumerator->StopWithin(probeStopTimeout))
		(void)enumerator.release();
	// Deletes a probe that ended in time. After the release above the pointer is null and nothing
	// happens.
	enumerator.reset();
	fileList.reset();
}

void PluginSelectorPanel::OnSettingsChanged()
{
	comboPanel->GetDirPicker().Reset();
}

// An item's client data is the file's index, not a pointer. Index 0 looks like a null pointer and
// is still the first file, so whether there is a choice is judged by the selection alone.
wxString PluginSelectorPanel::SelectedFile(int id) const
{
	wxComboBox& combo = comboPanel->GetCombo(id);
	const int selected = combo.GetSelection();
	if (!fileList || selected == wxNOT_FOUND)
		return wxString();
	return (*fileList)[reinterpret_cast<uptr>(combo.GetClientData(selected))];
}

void PluginSelectorPanel::EnableForward(bool enable)
{
	if (wxWindow* grandParent = GetGrandParent())
		if (wxWindow* forward = grandParent->FindWindow(wxID_FORWARD))
			forward->Enable(enable);
}

// Rescans the folder and replaces the list, so the answer compares the new scan with the previous
// one. A folder without plug-ins leaves fileList null rather than empty, and therefore counts as
// not current the next time too.
bool PluginSelectorPanel::IsEnumerationCurrent()
{
	// The running probe's events index the list: it stays as it is until the probe has gone.
	if (enumerator)
		return true;

	std::unique_ptr<wxArrayString> found(new wxArrayString);
	const int count = CountPluginFilesInFolder(found.get(), comboPanel->GetDirPicker().GetPath().ToPathString());
	const bool same = fileList && *fileList == *found;
	if (count > 0)
	{
		fileList = std::move(found);
		// The range is set below the number of files, so the gauge is full a little before the
		// end: 16 files give 16 - 2 - 1 = 13, and 10 files give 8. One file would give 0 and is
		// raised to 1.
		const int range = count - count / 8 - 1;
		statusPanel->SetGaugeLength(range < 2 ? 1 : range);
	}
	else
		fileList.reset();
	return same;
}

// Empties the lists first, because their items index the previous file list, and then starts a new
// probe. The buttons stay disabled until a list has a selection again.
void PluginSelectorPanel::Repopulate()
{
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		wxComboBox& combo = comboPanel->GetCombo(id);
		combo.Clear();
		combo.SetSelection(wxNOT_FOUND);
		combo.SetValue(wxEmptyString);
		comboPanel->GetConfigButton(id).Disable();
	}

	if (!fileList)
	{
		// With no files there is no probe to post the end, so the completion handler is called
		// directly; it shows the empty lists and enables the forward button again.
		wxCommandEvent none;
		OnEnumComplete(none);
		return;
	}

	comboPanel->Hide();
	EnableForward(false);
	wxCommandEvent show(EvtShowStatusBar);
	AddPendingEvent(show);

	std::unique_ptr<PluginProbeThread> probe(new PluginProbeThread(*fileList, *this));
	// The assignment deletes an earlier probe, whose destructor stops it and waits. Both objects
	// exist until then, so their addresses differ and OnProgress can tell the old one's queued
	// events from the new one's.
	enumerator = std::move(probe);
	enumerator->Start();
}

void PluginSelectorPanel::OnShowStatusBar(wxCommandEvent& event)
{
	event.Skip();
	// The width the lists' panel has in the page's sizer (inside its border): a panel hidden
	// since construction has never been laid out and still has its default size.
	const int width = GetClientSize().GetWidth() - 8;
	// The second 8 leaves a small margin inside that width: a client width of 600 gives 592 for
	// the lists and 584 here. The lower bound keeps the width positive on a page that is still
	// tiny.
	statusPanel->SetSize(std::max(width - 8, 1), statusPanel->GetBestSize().GetHeight());
	statusPanel->CentreOnParent(wxBOTH);
	statusPanel->Show();
}

void PluginSelectorPanel::OnProgress(wxCommandEvent& event)
{
	// An event may still be queued when its probe has been replaced or dropped. Its index would
	// then refer to another list, so the sender must be the current probe.
	if (!fileList || !enumerator || event.GetClientData() != enumerator.get())
		return;
	const int index = int(event.GetExtraLong());
	const int count = int(fileList->GetCount());
	// The file at index is finished, so the label shows the following one: of 3 files, index 0
	// shows the second and index 2 the closing text.
	statusPanel->AdvanceProgress(index < count - 1 ? (*fileList)[index + 1] : TranslateText("Completing tasks..."));

	const PluginFileInfo& result = enumerator->Result(index);
	const wxString& path = (*fileList)[index];
	if (result.TypeMask == 0)
		ConsoleErrorW(MainConsole, L"%ls", (L"Some kinda plugin failure: " + path).wc_str());

	for (const PluginInfo* info = pluginInfoTable; info->shortName; ++info)
	{
		// A library can serve several types and then gets an item in each of their lists. One that
		// failed the probe serves none and leaves only the log line above.
		if (!result.Serves(*info))
			continue;
		wxComboBox& combo = comboPanel->GetCombo(info->id);
		const int item = combo.Append(wxString::Format(L"%s %s [%s]", result.Name, result.Version[info->id],
										  PathBaseName(path)),
			reinterpret_cast<void*>(uptr(index)));
		// The configured file is preselected when its own event arrives. Its button can be enabled
		// without asking whether plug-ins are loaded, since the path matches the settings.
		if (appSettings.IsPluginPath(info->id, path))
		{
			combo.SetSelection(item);
			comboPanel->GetConfigButton(info->id).Enable();
		}
	}
}

void PluginSelectorPanel::OnEnumComplete(wxCommandEvent& event)
{
	event.Skip();
	// Deleting the probe waits for its thread, which posts this event among its last steps. When
	// Repopulate calls directly, there may be no probe at all.
	enumerator.reset();
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		wxComboBox& combo = comboPanel->GetCombo(id);
		// Lists where no item matched the settings fall back to their first item. That file is not
		// the configured one, so its button is enabled only while no plug-ins are loaded.
		if (combo.GetCount() > 0 && combo.GetSelection() == wxNOT_FOUND)
		{
			combo.SetSelection(0);
			comboPanel->GetConfigButton(id).Enable(!corePlugins.AreLoaded());
		}
	}
	comboPanel->Show();
	statusPanel->Hide();
	statusPanel->Reset();
	Layout();
	EnableForward(true);
}

void PluginSelectorPanel::OnPluginSelected(wxCommandEvent& event)
{
	if (IsBeingDeleted() || comboPanel->IsBeingDeleted())
		return;
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		// One handler serves the combo boxes of all types; the window id tells which of them
		// changed.
		if (comboPanel->GetCombo(id).GetId() != event.GetId())
			continue;
		const bool enable = !corePlugins.AreLoaded() || appSettings.IsPluginPath(PluginId(id), SelectedFile(id));
		comboPanel->GetConfigButton(id).Enable(enable);
		// A choice the running set cannot configure concerns the enclosing dialog too.
		if (!enable)
			event.Skip();
		return;
	}
}

void PluginSelectorPanel::OnPluginsLoadedOrUnloaded()
{
	if (IsBeingDeleted())
		return;
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		// A type without a selection has no file to configure, and its button is left as it is.
		if (comboPanel->GetCombo(id).GetSelection() == wxNOT_FOUND)
			continue;
		const bool configured = fileList && !fileList->IsEmpty() && appSettings.IsPluginPath(PluginId(id), SelectedFile(id));
		comboPanel->GetConfigButton(id).Enable(configured);
	}
}

// Loads the selected library for the length of this call and runs its configuration entry. The
// earlier returns come before the core is paused, so a click that leads nowhere does not disturb a
// running machine.
void PluginSelectorPanel::OnConfigure_Clicked(wxCommandEvent& event)
{
	if (IsBeingDeleted())
		return;
	auto* button = dynamic_cast<wxEvtHandler*>(event.GetEventObject());
	if (!button)
		return;
	const PluginId id = PluginId(reinterpret_cast<uptr>(button->GetClientData()));
	if (id >= PluginId_Count)
		return;
	const wxString file = SelectedFile(id);
	if (file.empty())
		return;

	// While a set is loaded, only a file that matches the settings may be configured; another one
	// would be configured beside the plug-in in use.
	if (corePlugins.AreLoaded() && !appSettings.IsPluginPath(id, file))
	{
		ConsoleWarning(MainConsole, "(PluginSelector) Plugin name mismatch, configuration request ignored.");
		return;
	}

	HostDynamicLibrary library;
	if (!library.Load(file))
		return;
	// The entry's name starts with the type's short name: "GS" would give "GSconfigure".
	const std::string entry = std::string(pluginInfoTable[id].shortName) + "configure";
	auto configure = reinterpret_cast<void (*)()>(library.GetSymbol(entry.c_str()));
	if (!configure)
		return;
	// The plug-in may open its own window. Until this method returns the application's other
	// windows take no input, so the page cannot be changed or closed meanwhile.
	wxWindowDisabler disabled;
	CoreThreadPauseScope paused(new SysExecEvent_SaveSinglePlugin(id));
	configure();
	paused.AllowResume();
}

static wxString ApplyFailedText()
{
	const wxString name = GetAppDisplayName();
	// Both placeholders take the application's name; a translation has to keep the two of them.
	return wxString::Format(TranslateKeyed(".Error:PluginSelector:ApplyFailed",
								"All plugins must have valid selections for %s to run.  If you are unable to make a "
								"valid selection due to missing plugins or an incomplete install of %s, then press "
								"cancel to close the Configuration panel."),
		name, name);
}

void PluginSelectorPanel::Apply()
{
	if (!fileList)
		return;
	// A copy taken before the loop below writes to the settings; the old and new paths are
	// compared against it.
	const AppSettings before(appSettings);

	// Settings are written type by type. A refusal for a later type leaves the earlier ones
	// already changed, and rolling them back falls to the code that catches it.
	for (const PluginInfo* info = pluginInfoTable; info->shortName; ++info)
	{
		const wxString file = SelectedFile(info->id);
		if (file.empty())
		{
			const wxString shortName = wxString::FromUTF8(info->shortName);
			Exception::CannotApplySettings refused(this);
			refused.diagnosticMsg =
				wxString::Format(L"PluginSelectorPanel: Invalid or missing selection for the %s plugin.", shortName);
			refused.userMsg = wxString::Format(L"Please select a valid plugin for the %s.", shortName) + L"\n\n"
				+ ApplyFailedText();
			throw refused;
		}
		appSettings.Filenames.Plugins[info->id] = wxFileName(file);
	}
	appSettings.Folders.ResolveDefaults();

	// Paths are compared after the defaults are resolved. If none differs, the running set already
	// fits and the costly swap is skipped.
	bool changed = false;
	for (const PluginInfo* info = pluginInfoTable; info->shortName; ++info)
		changed |= before.PluginPath(info->id) != appSettings.PluginPath(info->id);
	if (!changed)
		return;

	int result;
	// ShowModal rethrows on this thread an error the swap has stored. A plug-in's failure is
	// turned into a refusal that names the plug-in; other exceptions, such as the refused shutdown
	// question, pass through unchanged.
	try
	{
		ApplyPluginsDialog dialog(this);
		result = dialog.ShowModal();
	}
	catch (const Exception::PluginError& failed)
	{
		Exception::CannotApplySettings refused(this);
		refused.diagnosticMsg = failed.FormatDiagnostic();
		refused.userMsg = wxString::Format(TranslateText("The selected %s plugin failed to load.\n\nReason: %s\n\n"),
							  PluginShortName(failed.pluginId), failed.FormatForUser())
			+ ApplyFailedText();
		throw refused;
	}
	if (result == wxID_CANCEL)
	{
		Exception::CannotApplySettings refused(this);
		refused.SuppressPopup();
		refused.diagnosticMsg = L"User canceled plugin load process.";
		throw refused;
	}
}

// ----------------------------------------------------------------------------------------
// The swap

wxIMPLEMENT_ABSTRACT_CLASS(ApplyPluginsDialog, WaitForTaskDialog);

ApplyPluginsDialog::ApplyPluginsDialog(PluginSelectorPanel* page)
	: WaitForTaskDialog(wxEmptyString, TranslateText("Applying settings..."))
	, page(page)
	, link(std::make_shared<ApplyPluginsLink>())
{
	// Must come before the event is built: its constructor takes the dialog's wait state through
	// this pointer.
	link->dialog = this;
	SysExecEvent_ApplyPlugins swap(link);
	if (rvEvtHandler* executor = AppExecutorQueue())
		executor->Post(swap);
}

ApplyPluginsDialog::~ApplyPluginsDialog()
{
	// Covers a dialog that is destroyed without its modal loop having run; after ShowModal it
	// merely clears the pointer again.
	Detach();
}

int ApplyPluginsDialog::ShowModal()
{
	const int result = wxDialogWithHelpers::ShowModal();
	// Before the stored error is read: a swap that goes on stores nothing here any more.
	Detach();
	sync.RethrowStoredError();
	return result;
}

void ApplyPluginsDialog::Detach()
{
	std::lock_guard<std::mutex> guard(link->lock);
	link->dialog = nullptr;
}

// A null link is replaced by an empty one, so the other methods can lock it without a test. An
// event made that way behaves like one whose dialog has ended.
SysExecEvent_ApplyPlugins::SysExecEvent_ApplyPlugins(std::shared_ptr<ApplyPluginsLink> link)
	: link(link ? std::move(link) : std::make_shared<ApplyPluginsLink>())
{
	// The parameter hides the member of the same name and may have been moved from, hence
	// this->link.
	SetSyncState(this->link->dialog ? &this->link->dialog->GetSyncState() : nullptr);
}

// The wait state is the dialog's: without the dialog, the waiter is gone and an error goes to
// the GUI thread.
void SysExecEvent_ApplyPlugins::SignalDone()
{
	// Held through the base call as well: Detach has to wait, so the dialog and its wait state
	// cannot go away while they are being signalled.
	std::lock_guard<std::mutex> guard(link->lock);
	if (!link->dialog)
		sync = nullptr;
	SysExecEvent::SignalDone();
}

s32 SysExecEvent_ApplyPlugins::ResultCode() const
{
	std::lock_guard<std::mutex> guard(link->lock);
	return link->dialog ? SysExecEvent::ResultCode() : 0;
}

void SysExecEvent_ApplyPlugins::StoreException(Exception::BaseException* error)
{
	std::lock_guard<std::mutex> guard(link->lock);
	if (!link->dialog)
		sync = nullptr;
	SysExecEvent::StoreException(error);
}

void SysExecEvent_ApplyPlugins::TellDialog()
{
	std::lock_guard<std::mutex> guard(link->lock);
	// Invoke tells the dialog after a successful swap and Finish calls again; the flag keeps the
	// second call from posting another event.
	if (told || !link->dialog)
		return;
	told = true;
	wxCommandEvent done(EvtTaskComplete, 0);
	link->dialog->GetEventHandler()->AddPendingEvent(done);
}

bool SysExecEvent_ApplyPlugins::Abandoned() const
{
	std::lock_guard<std::mutex> guard(link->lock);
	return !link->dialog;
}

// Asks first, saves the machine's state, and only then takes the old plug-ins down and brings the
// new ones up. A refusal thrown by the question therefore leaves the loaded set untouched.
void SysExecEvent_ApplyPlugins::Invoke()
{
	// Its caller has taken its refusal already and rolled the settings back.
	if (Abandoned())
		return;
	CoreThreadPauseScope paused;
	std::unique_ptr<SafeArray<u8>> saved;
	if (coreThread.HasActiveMachine())
	{
		// Resuming is permitted while the question is open, so that leaving by a refusal does not
		// hold the machine back. After consent the permission is withdrawn until the new set is
		// ready.
		paused.AllowResume();
		ConfirmPluginShutdownEvent confirm(link);
		GetAppWithHelpers()->ProcessActionEventOnGuiThread(confirm);
		paused.DisallowResume();

		// Saved while the old plug-ins are still loaded, since the close and shutdown below end
		// the machine. Without an active machine the pointer stays null and nothing is restored.
		saved.reset(new SafeArray<u8>(L"StateBuffer_ApplyNewPlugins"));
		StateWriter writer(*saved);
		writer.FreezeAll();
	}

	CoreThreadCloseScope closed;
	// The order matters: the old set is shut down before its libraries are unloaded, and the new
	// set is loaded and initialised before the saved state is given to it.
	corePlugins.Shutdown();
	corePlugins.Unload();
	LoadPluginsNow();
	corePlugins.Init();
	if (saved)
		coreThread.LoadStateFromBuffer(*saved);

	TellDialog();
	// Reached only when the steps above have succeeded; an exception from loading or restoring
	// leaves both scopes without this permission.
	closed.AllowResume();
	paused.AllowResume();
}

void SysExecEvent_ApplyPlugins::Finish()
{
	// After a successful Invoke this posts nothing more; otherwise it is what ends the dialog's
	// wait.
	TellDialog();
	SignalDone();
}

void ConfirmPluginShutdownEvent::Invoke()
{
	// Read under the lock; the dialog ends only on this thread, and not while this question's
	// loop runs above its own.
	ApplyPluginsDialog* dialog = nullptr;
	// Without a link the pointer stays null and the swap is refused, as for an ended dialog. The
	// lock is released before the question opens: held through a modal loop, it would block the
	// other users of the link.
	if (link)
	{
		std::lock_guard<std::mutex> guard(link->lock);
		dialog = link->dialog;
	}
	if (!dialog)
	{
		Exception::CannotApplySettings refused(nullptr);
		refused.SuppressPopup();
		refused.diagnosticMsg = L"Cannot apply settings: the apply was given up before the plugins were shut down.";
		throw refused;
	}
	wxDialogWithHelpers ask(dialog, TranslateText("Shutdown PS2 virtual machine?"));
	ask.GetSizer()->Add(ask.AddHeading(TranslateKeyed(".Popup:PluginSelector:ConfirmShutdown",
							"Warning!  Changing plugins requires a complete shutdown and reset of the PS2 virtual "
							"machine. Orvex will attempt to save and restore the state, but if the newly selected "
							"plugins are incompatible the recovery may fail, and current progress will be lost.\n\n"
							"Are you sure you want to apply settings now?")),
		wxSizerFlags().Expand());
	// Cancel throws before the plug-ins are touched. The refusal carries the applying page but
	// shows no message, as the user has just made the choice.
	if (RunDisablableConfirmation(ask, MessageBoxButtons().OKCancel(), L"PluginSelector.ConfirmShutdown") == wxID_CANCEL)
	{
		Exception::CannotApplySettings refused(dialog->GetApplyingPanel());
		refused.SuppressPopup();
		refused.diagnosticMsg =
			L"Cannot apply settings: canceled by user because plugins changed while the emulation state was active.";
		throw refused;
	}
}
