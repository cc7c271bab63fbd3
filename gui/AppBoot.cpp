// Boot requests and the recovery from the errors that the core throws into event handlers:
// the "SysExecute" executor event, the application's boot calls, the recovery table that wraps
// every handler call on the GUI thread, the BIOS dialog and the plug-in error events.
#include "OrvexApp.h"

#include "AppConfig.h"
#include "AppCorePlugins.h"
#include "AppCoreThread.h"
#include "MessageBoxes.h"
#include "SettingsDialogs.h"
#include "MainFrame.h"
#include "System/PluginExceptions.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Translation.h"
#include "iop/cdvd/CdvdSource.h"

// Boots the virtual machine on request and turns exceptions that escape event handlers into log
// lines, dialogs or another boot. The boot calls post a SysExecEvent_SysExecute to the executor
// queue, and its Invoke resets the core, picks the disc source and resumes. CallEventHandler sends
// handler calls through RunWithRecovery, which deals with an error on the spot or queues a plug-in
// error event carrying a clone of it. That event later asks the user to configure the plug-ins.
// The BIOS dialog can end in a new boot request.
wxIMPLEMENT_DYNAMIC_CLASS(PluginErrorEvent, rvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(PluginInitErrorEvent, PluginErrorEvent);

wxString SysExecEvent_SysExecute::Message() const
{
	return _("Executing PS2 Virtual Machine...");
}

void SysExecEvent_SysExecute::Invoke()
{
	// Comes before the plug-in check, so the save is asked for even when no boot follows.
	if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->RunSaveSettingsOnGuiThread();
	if (!corePlugins.AreLoaded())
		return;
	// Reset first and Resume last: the disc source and the ELF override have to be in place when
	// the machine starts.
	appCoreThread.Reset();
	// Refreshed at each boot, whichever source is selected below, so the ISO slot follows the
	// settings.
	cdvdSourceFileNames[CdvdSource_Iso] = AppSettingsSnapshot().CurrentIso;
	// A source given with the request wins. Otherwise the active one stays, and the empty tray is
	// chosen only if none is active yet.
	if (useCdvdSource)
		cdvdSelectSource(cdvdSource);
	else if (!cdvdActiveApi)
		cdvdSelectSource(CdvdSource_NoDisc);
	// The override is handed over only while no machine is active.
	if (useElfOverride && !coreThread.HasActiveMachine())
		coreThread.SetElfOverride(elfOverride);
	appCoreThread.Resume();
}

void OrvexApp::SysExecute(CdvdSourceType source, const wxString& elfOverride)
{
	// The settings' source is the one every resume switches to, so it follows the request, as
	// the main window's source menu makes it follow the user's choice.
	if (Threading::IsGuiThread())
		appSettings.CdvdSource = source;
	ExecutorQueue().Post(SysExecEvent_SysExecute(source, elfOverride));
}

void OrvexApp::SysExecuteDefault()
{
	ExecutorQueue().Post(SysExecEvent_SysExecute());
}

void SetCurrentIsoAndRefreshMenu(const wxString& path)
{
	// Stored first, so the path is kept even when there is no main window whose menu could be
	// synced.
	appSettings.CurrentIso = path;
	if (OrvexApp* app = GetOrvexApp())
		if (wxWindow* frame = app->GetMainFrame())
			SyncCdvdSourceMenu(*frame);
}

// ------------------------------------------------------------------------------------------
// Recovery

static void ShowBiosDialog(const Exception::BaseException& error)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, TranslateText("PS2 BIOS Error"));
	const wxString text = error.FormatForUser()
		+ TranslateKeyed(".Popup:BiosDumpRequired",
			"\n\nORVEX requires a PS2 BIOS in order to run.  For legal reasons, you *must* obtain \na BIOS from an "
			"actual PS2 unit that you own (borrowing doesn't count).\nPlease consult the FAQs and Guides for further "
			"instructions.\n")
		+ TranslateText("\nPress Ok to go to the BIOS Configuration Panel.");
	dialog->GetSizer()->Add(dialog->AddHeading(text), wxSizerFlags().Expand());
	const int answer = RunConfirmationDialog(MessageBoxButtons().OKCancel(), *dialog);
	// Windows are released through Destroy, which lets the toolkit finish their pending events;
	// the answer has been read by then.
	dialog->Destroy();
	if (answer != wxID_OK)
	{
		ConsoleWarning(MainConsole, "User denied option to re-configure BIOS.");
		return;
	}
	// A boot follows only if both this dialog and the question before it end with OK.
	if (OpenDialogByName<BiosSelectorDialog>() != wxID_OK)
	{
		ConsoleWarning(MainConsole, "User canceled BIOS configuration.");
		return;
	}
	// Posts a request instead of booting here, as this code still runs inside the recovery's catch
	// clause.
	if (OrvexApp* app = GetOrvexApp())
		app->SysExecuteDefault();
}

static void LogDiagnostic(bool asError, const Exception::BaseException& error)
{
	if (asError)
		ConsoleErrorW(MainConsole, L"%ls", error.FormatDiagnostic().wc_str());
	else
		ConsoleWarningW(MainConsole, L"%ls", error.FormatDiagnostic().wc_str());
}

void OrvexApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
	// The toolkit calls this hook to run a handler, so an error caught here does not unwind the
	// event loop.
	RunWithRecovery([&] { wxAppWithHelpers::CallEventHandler(handler, functor, event); });
}

void OrvexApp::RunWithRecovery(const std::function<void()>& work) const
{
	// The toolkit declares the hook const, but exiting and queueing events change the application
	// object.
	OrvexApp& self = const_cast<OrvexApp&>(*this);
	// The order matters: each line's class derives from those below it.
	try
	{
		work();
	}
	catch (const Exception::StartupAborted& ex)
	{
		LogDiagnostic(false, ex);
		self.Exit();
	}
	catch (const Exception::BiosLoadFailed& ex)
	{
		ShowBiosDialog(ex);
	}
	catch (const Exception::SaveStateLoadError& ex)
	{
		LogDiagnostic(false, ex);
		// A failed state load does not end the session: it is logged as a warning and the core is
		// resumed.
		appCoreThread.Resume();
	}
	catch (const Exception::PluginOpenError& ex)
	{
		LogDiagnostic(true, ex);
		// The exception dies with this catch clause, so the event takes a clone. The question
		// waits for idle time instead of interrupting the failed handler.
		self.QueueIdleEvent(PluginInitErrorEvent(ex.Clone()));
	}
	catch (const Exception::PluginInitError& ex)
	{
		// The three plug-in clauses differ in clean-up: a failed open posts none, a failed init
		// posts a shutdown, and other plug-in errors post an unload.
		PostShutdownPlugins();
		LogDiagnostic(true, ex);
		self.QueueIdleEvent(PluginInitErrorEvent(ex.Clone()));
	}
	catch (const Exception::PluginError& ex)
	{
		PostUnloadPlugins();
		LogDiagnostic(true, ex);
		self.QueueIdleEvent(PluginErrorEvent(ex.Clone()));
	}
	catch (const Exception::CancelEvent& ex)
	{
		// A cancelled action is logged as a warning and shows no dialog.
		LogDiagnostic(false, ex);
	}
	catch (const Exception::RuntimeError& ex)
	{
		LogDiagnostic(true, ex);
		ShowMessageDialog(L"ORVEX Message", ex.FormatForUser(), MessageBoxButtons().OK());
	}
}

void PluginErrorEvent::Invoke()
{
	// Takes the exception out of its holder, so it is freed on each way out, and a second Invoke
	// on the same holder finds nothing and returns.
	std::unique_ptr<Exception::BaseException> taken(error ? error->release() : nullptr);
	if (!taken)
		return;
	bool refused = ShowMessageDialog(L"ORVEX Message",
					   taken->FormatForUser() + TranslateText("\n\nPress Ok to go to the Plugin Configuration Panel."),
					   MessageBoxButtons().OKCancel())
		!= wxID_OK;
	if (!refused)
	{
		// The recovery is about plug-ins: the dialog opens on their page, whichever was last.
		const wxString page = L"Plugins";
		// Written before the dialog opens; one that is already open is switched by the event
		// below, which is processed at once.
		appSettings.AppSettingsTabName = page;
		if (wxWindow* open = wxWindow::FindWindowByName(L"Dialog:" + ComponentsConfigDialog::NameKey()))
		{
			wxCommandEvent select(EvtSelectSettingsPage);
			select.SetString(page);
			open->GetEventHandler()->ProcessEvent(select);
		}
		refused = OpenDialogByName<ComponentsConfigDialog>() != wxID_OK;
	}
	if (!refused)
		return;
	// Reached when either the question or the configuration dialog was not answered with OK. The
	// virtual call picks the log line for the kind of error.
	ConsoleError(MainConsole, "%s", RefusalText());
	ShowMessageDialog(L"ORVEX Message",
		TranslateText("Warning!  System plugins have not been loaded.  ORVEX may be inoperable."),
		MessageBoxButtons().OK());
}

const char* PluginErrorEvent::RefusalText() const
{
	return "User-canceled plugin configuration; Plugins not loaded!";
}

const char* PluginInitErrorEvent::RefusalText() const
{
	return "User-canceled plugin configuration after plugin initialization failure.  Plugins unloaded.";
}
