// The main window's command handlers: booting, the ELF and disc-image file dialogs, the disc
// and disc-source questions, suspend and shutdown, savestate slots, the option items, the
// dialogs and the plug-in settings, and the reset of all settings (see MainFrame.h).
#include "MainFrame.h"

#include "AboutBoxDialog.h"
#include "AppConfig.h"
#include "AppCorePlugins.h"
#include "AppCoreThread.h"
#include "AppSaveStates.h"
#include "CoreThreadScopes.h"
#include "McdConfigDialog.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"
#include "ProgramLogFrame.h"
#include "RecentIsoList.h"
#include "SettingsDialogs.h"
#include "System/PluginManager.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/IniAccess.h"
#include "Utilities/Translation.h"
#include "iop/cdvd/IsoImage.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <cstring>

const wxChar* const DiscImageExtensions[] = {L"iso", L"mdf", L"nrg", L"bin", L"img", nullptr};

wxString JoinImageExtensions(const wxString& separator)
{
	wxString result;
	for (const wxChar* const* entry = DiscImageExtensions; *entry; ++entry)
	{
		if (!**entry)
			continue;
		if (!result.empty())
			result += separator;
		result += *entry;
	}
	return result;
}

wxString IsoFilterPatterns()
{
	wxString patterns;
	for (const wxChar* const* entry = DiscImageExtensions; *entry; ++entry)
	{
		if (!**entry)
			continue;
		if (!patterns.empty())
			patterns += L";";
		patterns += wxString::Format(L"*.%ls", *entry);
	}
	return patterns;
}

wxString IsoSelectedMessage()
{
	return TranslateText("You have selected the following ISO image into ORVEX:\n\n");
}

static wxString SourceName(int source)
{
	return source >= 0 && source < CdvdSource_Count ? wxString(cdvdSourceTypeNames[source]) : wxString();
}

static wxString Folder(const wxString& file)
{
	return wxFileName(file).GetPath();
}

wxString IsoDialogWildcard()
{
	const wxString patterns = IsoFilterPatterns();
	const wxString extensions = JoinImageExtensions(L" ");
	const wxString filters[] = {
		wxString::Format(TranslateText("All Supported (%s)"), extensions + L" .dump"), patterns + L";*.dump",
		wxString::Format(TranslateText("Disc Images (%s)"), patterns), patterns,
		wxString::Format(TranslateText("Blockdumps (%s)"), L".dump"), L"*.dump",
		TranslateText("All Files (*.*)"), L"*.*",
	};
	wxString wildcard;
	for (const wxString& part : filters)
		wildcard += (wildcard.empty() ? L"" : L"|") + part;
	return wildcard;
}

bool OpenIsoDialog(wxWindow* parent, wxString& path)
{
	wxFileDialog dialog(parent, TranslateText("Select CDVD source iso..."), appSettings.Folders.RunIso.ToPathString(),
		wxEmptyString, IsoDialogWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, L"filedlg");
	if (dialog.ShowModal() == wxID_CANCEL)
		return false;
	path = dialog.GetPath();
	appSettings.Folders.RunIso = wxDirName(Folder(path));
	return true;
}

bool OpenElfDialog(wxWindow* parent)
{
	const wxString wildcard = L"ELF Files (.elf)|*.elf;*.ELF|" + TranslateText("All Files (*.*)") + L"|*.*";
	wxFileDialog dialog(parent, TranslateText("Select ELF file..."), appSettings.Folders.RunELF.ToPathString(),
		wxEmptyString, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, L"filedlg");
	if (dialog.ShowModal() == wxID_CANCEL)
		return false;
	appSettings.Folders.RunELF = wxDirName(Folder(dialog.GetPath()));
	appSettings.CurrentELF = dialog.GetPath();
	return true;
}

bool IsCurrentDiscImage(const wxString& path)
{
	return appSettings.CdvdSource == CdvdSource_Iso && path == appSettings.CurrentIso;
}

bool IsDiscImageFile(const wxString& path)
{
	IsoImage image;
	std::strncpy(image.fileName, path.utf8_string().c_str(), IsoNameSize - 1);
	image.file = isoOpenFileHandle(image.fileName);
	if (!image.file)
		throw Exception::CannotCreateStream(path);
	// The probe takes anything it cannot place for an audio disc, which the drive cannot boot.
	return isoProbeFormat(&image) && image.mediaType != IsoMedia_AudioCd;
}

// Tells the user that the file is no disc image; nothing else changes.
static void ReportNotADiscImage(const wxString& path)
{
	ShowMessageDialog(TranslateText("Not a disc image"),
		TranslateText("The selected file is not a disc image that ORVEX can read:") + L"\n\n" + path,
		MessageBoxButtons().OK());
}

void SaveEmuOptions()
{
	if (wxConfigBase* config = CurrentIniConfig())
	{
		IniWriter writer(config);
		appSettings.EmuCore.LoadSave(writer);
		config->Flush();
	}
}

// ----------------------------------------------------------------------------------------
// Disc questions

static MessageBoxButtons SwapResetCancel()
{
	return MessageBoxButtons().Custom(TranslateText("Swap Disc")).Reset().Cancel();
}

int ConfirmIsoChange(wxWindow* parent, IScopedCoreThread& scope, const wxString& path, const wxString& message)
{
	if (appSettings.CdvdSource == CdvdSource_Iso && path == appSettings.CurrentIso)
	{
		scope.AllowResume();
		return wxID_CANCEL;
	}
	int result = wxID_CANCEL;
	if (coreThread.HasActiveMachine())
	{
		scope.DisallowResume();
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(parent, TranslateText("Confirm ISO image change"));
		dialog->GetSizer()->Add(dialog->AddHeading(message));
		dialog->GetSizer()->Add(dialog->AddWrappedText(path), wxSizerFlags().Centre());
		dialog->GetSizer()->Add(dialog->AddHeading(TranslateText("Do you want to swap discs or boot the new image (via system reset)?")));
		result = RunDisablableConfirmation(*dialog, SwapResetCancel(), L"DragDrop.BootSwapIso");
		dialog->Destroy();
		if (result == wxID_CANCEL)
		{
			scope.AllowResume();
			return wxID_CANCEL;
		}
	}
	appSettings.CurrentIso = path;
	if (MainFrame* frame = CurrentMainFrame())
		frame->SyncCdvdSourceMenu();
	if (result == wxID_RESET)
	{
		scope.DisallowResume();
		if (OrvexApp* app = GetOrvexApp())
			app->SysExecute(CdvdSource_Iso);
	}
	else
	{
		ConsoleIndentGuard indent(1);
		ConsoleWriteLine(MainConsole, "HotSwapping to new ISO src image!");
		appSettings.CdvdSource = CdvdSource_Iso;
		// The radio items and field 1 show the source now in force.
		if (MainFrame* frame = CurrentMainFrame())
			frame->SyncCdvdSourceMenu();
		scope.AllowResume();
	}
	return result;
}

int ConfirmCdvdSourceChange(wxWindow* parent, CdvdSourceType newSource)
{
	if (newSource == appSettings.CdvdSource)
		return wxID_CANCEL;
	CoreThreadPopupScope scope;
	int result = wxID_CANCEL;
	const int oldSource = appSettings.CdvdSource;
	if (coreThread.HasActiveMachine())
	{
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(parent, TranslateText("Confirm CDVD source change"));
		dialog->GetSizer()->Add(dialog->AddHeading(
			wxString::Format(TranslateText("You've selected to switch the CDVD source from %s to %s."), SourceName(oldSource),
				SourceName(newSource))
			+ L"\n\n" + TranslateText("Do you want to swap discs or boot the new image (system reset)?")));
		result = RunDisablableConfirmation(*dialog, SwapResetCancel(), L"DragDrop.BootSwapIso");
		dialog->Destroy();
		if (result == wxID_CANCEL)
		{
			scope.AllowResume();
			if (MainFrame* frame = CurrentMainFrame())
				frame->SyncCdvdSourceMenu();
			return wxID_CANCEL;
		}
	}
	appSettings.CdvdSource = newSource;
	if (result == wxID_RESET)
	{
		scope.DisallowResume();
		if (OrvexApp* app = GetOrvexApp())
			app->SysExecute(newSource);
	}
	else
	{
		ConsoleIndentGuard indent(1);
		ConsoleWriteLineW(MainConsole, L"(CdvdSource) HotSwapping CDVD source types from %ls to %ls.",
			SourceName(oldSource).wc_str(), SourceName(newSource).wc_str());
		if (MainFrame* frame = CurrentMainFrame())
			frame->SyncCdvdSourceMenu();
		scope.AllowResume();
	}
	return result;
}

// ----------------------------------------------------------------------------------------
// Dialogs

template <typename T>
static T* ShowDialogByName(wxWindow* parent)
{
	T* dialog = dynamic_cast<T*>(wxWindow::FindWindowByName(L"Dialog:" + T::NameKey()));
	if (!dialog)
		dialog = new T(parent);
	dialog->Show();
	dialog->SetFocus();
	return dialog;
}

static void SelectPage(wxWindow& dialog, const wxString& label)
{
	wxCommandEvent select(EvtSelectSettingsPage);
	select.SetString(label);
	dialog.GetEventHandler()->ProcessEvent(select);
}

void MainFrame::OnDialog(wxCommandEvent& event)
{
	switch (event.GetId())
	{
		case MenuId_Config_SysSettings: ShowDialogByName<SysConfigDialog>(this); break;
		case MenuId_Video_CoreSettings: SelectPage(*ShowDialogByName<SysConfigDialog>(this), L"GS"); break;
		case MenuId_Video_WindowSettings:
		case MenuId_Config_GSWindow: SelectPage(*ShowDialogByName<SysConfigDialog>(this), L"GS Window"); break;
		case MenuId_Config_McdSettings: ShowDialogByName<McdConfigDialog>(this); break;
		case MenuId_Config_AppSettings: ShowDialogByName<ComponentsConfigDialog>(this); break;
		case MenuId_Debug_Logging: ShowDialogByName<TraceLogSettingsDialog>(this); break;
		case MenuId_About: ShowDialogByName<AboutBoxDialog>(this); break;
		default: break;
	}
}

// ----------------------------------------------------------------------------------------
// Options

void MainFrame::OnOption(wxCommandEvent& event)
{
	wxMenuBar* bar = GetMenuBar();
	if (!bar)
		return;
	EmuOptionBits& options = appSettings.EmuCore.options;
	auto checked = [bar](int id) { return bar->FindItem(id) && bar->IsChecked(id); };
	switch (event.GetId())
	{
		case MenuId_EnablePatches: options.Set(checked(MenuId_EnablePatches), EmuOption_EnablePatches); break;
		case MenuId_EnableCheats: options.Set(checked(MenuId_EnableCheats), EmuOption_EnableCheats); break;
		case MenuId_EnableHostFs: options.Set(checked(MenuId_EnableHostFs), EmuOption_HostFs); break;
		case MenuId_Config_Multitap0Toggle:
		case MenuId_Config_Multitap1Toggle:
			options.Set(checked(MenuId_Config_Multitap0Toggle), EmuOption_MultitapPort0);
			options.Set(checked(MenuId_Config_Multitap1Toggle), EmuOption_MultitapPort1);
			if (OrvexApp* app = GetOrvexApp())
				app->ApplyAppSettings(nullptr);
			break;
		case MenuId_Console_Stdio: options.Set(consoleToStdioItem->IsChecked(), EmuOption_ConsoleToStdio); break;
		case MenuId_CDVD_Info:
			options.Set(checked(MenuId_CDVD_Info), EmuOption_CdvdVerboseReads);
			emuConfig.options.Set(checked(MenuId_CDVD_Info), EmuOption_CdvdVerboseReads);
			break;
		default: return;
	}
	SaveEmuOptions();
}

void MainFrame::OnShowConsole(wxCommandEvent&)
{
	appSettings.ProgramLog.Visible = showConsoleItem->IsChecked();
	if (ProgramLogFrame* log = GetProgramLogFrame())
	{
		wxCommandEvent command(wxEVT_MENU, appSettings.ProgramLog.Visible ? wxID_OPEN : wxID_CLOSE);
		log->GetEventHandler()->ProcessEvent(command);
	}
}

// ----------------------------------------------------------------------------------------
// Booting

void MainFrame::OnBootCdvd(wxCommandEvent&)
{
	appSettings.EmuCore.options.Set(false, EmuOption_FastBoot);
	BootCdvd();
}

void MainFrame::OnBootCdvdFast(wxCommandEvent&)
{
	appSettings.EmuCore.options.Set(true, EmuOption_FastBoot);
	BootCdvd();
}

void MainFrame::BootCdvd()
{
	CoreThreadPauseScope paused;
	if (appSettings.CdvdSource == CdvdSource_Iso)
	{
		const wxString& iso = appSettings.CurrentIso;
		if (iso.empty() || !wxFileExists(iso))
		{
			if (!iso.empty())
			{
				wxDialogWithHelpers* dialog = new wxDialogWithHelpers(this, TranslateText("ISO file not found!"));
				dialog->GetSizer()->Add(dialog->AddHeading(TranslateText("An error occurred while trying to open the file:\n\n")
					+ iso + L"\n\n"
					+ TranslateText("Error: The configured ISO file does not exist.  Click OK to select a new ISO source for CDVD.")));
				RunConfirmationDialog(MessageBoxButtons().OK(), *dialog);
				dialog->Destroy();
			}
			wxString path;
			if (!OpenIsoDialog(this, path))
			{
				paused.AllowResume();
				return;
			}
			SetCurrentIsoAndRefreshMenu(path);
		}
	}
	if (coreThread.HasActiveMachine())
	{
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(this, TranslateText("Confirm PS2 Reset"));
		dialog->GetSizer()->Add(dialog->AddHeading(TranslateKeyed(".Popup:ConfirmSysReset",
			"This action will reset the existing PS2 virtual machine state; all current progress will be lost.  Are you sure?")));
		const int result = RunDisablableConfirmation(*dialog, MessageBoxButtons().Yes().Cancel(), L"BootCdvd.ConfirmReset");
		dialog->Destroy();
		if (result == wxID_CANCEL)
		{
			paused.AllowResume();
			return;
		}
	}
	if (OrvexApp* app = GetOrvexApp())
		app->SysExecute(CdvdSourceType(appSettings.CdvdSource));
}

void MainFrame::OnRunElf(wxCommandEvent&)
{
	CoreThreadCloseScope stopped;
	if (OpenElfDialog(this))
	{
		appSettings.EmuCore.options.Set(true, EmuOption_FastBoot);
		if (OrvexApp* app = GetOrvexApp())
			app->SysExecute(CdvdSourceType(appSettings.CdvdSource), appSettings.CurrentELF);
	}
	stopped.AllowResume();
}

void MainFrame::OnIsoBrowse(wxCommandEvent&)
{
	CoreThreadPopupScope scope;
	wxString path;
	if (!OpenIsoDialog(this, path))
	{
		scope.AllowResume();
		return;
	}
	// The image in use is held open by the drive: it is not probed again.
	if (!IsCurrentDiscImage(path) && !IsDiscImageFile(path))
	{
		ReportNotADiscImage(path);
		scope.AllowResume();
		return;
	}
	ConfirmIsoChange(this, scope, path, IsoSelectedMessage());
	SaveAppSettings();
}

void MainFrame::OnCdvdSource(wxCommandEvent& event)
{
	const int id = event.GetId();
	ConfirmCdvdSourceChange(this, id == MenuId_Src_Iso ? CdvdSource_Iso : id == MenuId_Src_Plugin ? CdvdSource_Plugin : CdvdSource_NoDisc);
}

// ----------------------------------------------------------------------------------------
// The machine

void SysExecEvent_ToggleSuspendResume::Invoke()
{
	const SysThreadMode mode = coreThread.GetMode();
	if (!coreThread.IsRunning() || mode == ThreadMode_NoThread || mode == ThreadMode_Suspended)
		appCoreThread.Resume();
	else
		appCoreThread.Suspend();
}

void MainFrame::OnSuspendResume(wxCommandEvent&)
{
	if (!coreThread.HasActiveMachine())
		return;
	if (wxMenuBar* bar = GetMenuBar())
		bar->Enable(MenuId_Sys_SuspendResume, false);
	if (rvEvtHandler* queue = AppExecutorQueue())
		queue->Post(SysExecEvent_ToggleSuspendResume());
}

void MainFrame::OnRestart(wxCommandEvent&)
{
	UiDisableRestart();
	if (OrvexApp* app = GetOrvexApp())
		app->SysExecuteDefault();
}

void MainFrame::OnShutdown(wxCommandEvent&)
{
	UiDisableShutdown();
	appCoreThread.Reset();
}

void MainFrame::OnExit(wxCommandEvent&)
{
	Close(false);
}

void MainFrame::OnLoadSlot(wxCommandEvent& event)
{
	saveSlot = event.GetId() - (MenuId_State_Load + 1);
	SelectSaveSlot();
	States_DefrostCurrentSlot();
}

void MainFrame::OnSaveSlot(wxCommandEvent& event)
{
	saveSlot = event.GetId() - (MenuId_State_Save + 1);
	SelectSaveSlot();
	States_FreezeCurrentSlot();
}

void MainFrame::OnLoadOther(wxCommandEvent&)
{
	ConsoleWriteLine(MainConsole, "If this were hooked up, it would load a savestate file.");
}

void MainFrame::OnSaveOther(wxCommandEvent&)
{
	ConsoleWriteLine(MainConsole, "If this were hooked up, it would save a savestate file.");
}

void MainFrame::OnPluginSettings(wxCommandEvent& event)
{
	const int offset = event.GetId() - MenuId_PluginBase_Settings;
	if (offset < 0 || offset % 16 != 0 || offset / 16 >= int(PluginId_Count))
		return;
	const PluginId id = PluginId(offset / 16);
	wxWindowDisabler disabled;
	CoreThreadPauseScope paused(new SysExecEvent_SaveSinglePlugin(id));
	corePlugins.Configure(id);
}

void MainFrame::OnResetAllSettings(wxCommandEvent&)
{
	if (IsBeingDeleted())
		return;
	const wxString name = wxTheApp ? wxTheApp->GetAppName() : wxString(L"ORVEX");
	{
		CoreThreadPopupScope scope;
		const bool confirmed = MsgOkCancel(TranslateText("Reset all settings?"),
			wxString::Format(TranslateKeyed(".Popup:DeleteSettings",
								 "This command clears %s settings and allows you to re-run the First-Time Wizard.  You will "
								 "need to manually restart %s after this operation.\n\nWARNING!!  Click OK to delete *ALL* "
								 "settings for %s and force-close the app, losing any current emulation progress.  Are you "
								 "absolutely sure?\n\n(note: settings for plugins are unaffected)"),
				name, name, name));
		if (!confirmed)
		{
			scope.AllowResume();
			return;
		}
	}
	OrvexApp* app = GetOrvexApp();
	if (!app)
		return;
	app->ShutdownCleanup();
	app->FreeResources();
	wxRemoveFile(SettingsFilePath());
	if (recentIsoList)
		recentIsoList->Clear();
	appSettings = AppSettings();
	DetachIsoSelector();
	app->SendExitCommandToMainFrame();
}

// ----------------------------------------------------------------------------------------

void MainFrame::ConnectMenus()
{
	auto bind = [this](void (MainFrame::*handler)(wxCommandEvent&), int first, int last = -1) {
		Bind(wxEVT_MENU, handler, this, first, last == -1 ? first : last);
	};
	bind(&MainFrame::OnCdvdSource, MenuId_Src_Iso, MenuId_Src_Unused);
	bind(&MainFrame::OnIsoBrowse, MenuId_IsoBrowse);
	bind(&MainFrame::OnBootCdvd, MenuId_Boot_CDVD);
	bind(&MainFrame::OnBootCdvdFast, MenuId_Boot_CDVD2);
	bind(&MainFrame::OnRunElf, MenuId_Boot_ELF);
	bind(&MainFrame::OnSuspendResume, MenuId_Sys_SuspendResume);
	bind(&MainFrame::OnRestart, MenuId_Sys_Restart);
	bind(&MainFrame::OnShutdown, MenuId_Sys_Shutdown);
	bind(&MainFrame::OnExit, MenuId_Exit);
	// The ten slots exactly: one id further would name an eleventh.
	bind(&MainFrame::OnLoadSlot, MenuId_State_Load + 1, MenuId_State_Load + SaveSlotCount);
	bind(&MainFrame::OnSaveSlot, MenuId_State_Save + 1, MenuId_State_Save + SaveSlotCount);
	bind(&MainFrame::OnLoadOther, MenuId_State_LoadOther);
	bind(&MainFrame::OnSaveOther, MenuId_State_SaveOther);
	for (int id : {MenuId_EnablePatches, MenuId_EnableCheats, MenuId_EnableHostFs, MenuId_Config_Multitap0Toggle,
			 MenuId_Config_Multitap1Toggle, MenuId_Console_Stdio, MenuId_CDVD_Info})
		bind(&MainFrame::OnOption, id);
	bind(&MainFrame::OnShowConsole, MenuId_Console);
	for (int id : {MenuId_Config_SysSettings, MenuId_Video_CoreSettings, MenuId_Video_WindowSettings, MenuId_Config_GSWindow,
			 MenuId_Config_McdSettings, MenuId_Config_AppSettings, MenuId_Debug_Logging, MenuId_About})
		bind(&MainFrame::OnDialog, id);
	// Ids 89 to 96 come here too and do nothing.
	bind(&MainFrame::OnPluginSettings, MenuId_Config_GS, MenuId_Config_Patches);
	for (int id = 0; id < int(PluginId_Count); ++id)
		bind(&MainFrame::OnPluginSettings, MenuId_PluginBase_Settings + 16 * id);
	bind(&MainFrame::OnResetAllSettings, MenuId_Config_ResetAll);
}
