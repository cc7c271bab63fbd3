// The application object's construction and start-up: OnInit's steps in their order, the host
// CPU check, the allocation of the execution engines with the report of failed recompilers.
#include "OrvexApp.h"

#include "AppAssert.h"
#include "AppConfig.h"
#include "AppCorePlugins.h"
#include "AppHost.h"
#include "GameIndexDatabase.h"
#include "GlobalCommands.h"
#include "RecentIsoList.h"
#include "MessageBoxes.h"
#include "ConsoleWriters.h"
#include "MainFrame.h"
#include "System/PageFaultSource.h"
#include "System/SysCpuProviders.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostTimer.h"
#include "Utilities/Translation.h"
#include "emitter/HostCpu.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

// Builds the application object and brings the emulator up. OnInit installs the fault handler, log
// writers and default settings, lets the base class parse the command line, then checks the CPU,
// sets up the user's settings, opens the windows and allocates the execution engines, with a boot
// from the command line as the last step. The order matters, since later steps read what earlier
// ones set. An error of the handled kinds in the guarded part is reported, cleaned up after and
// turned into a false return, which ends the program.
wxIMPLEMENT_DYNAMIC_CLASS(OrvexAppMethodEvent, rvActionEvent);

// Points at the application's executor member without owning it; set by the constructor and
// cleared by the destructor.
SysExecutorThread* appExecutorThread = nullptr;

rvEvtHandler* AppExecutorQueue()
{
	// Null while no application object exists, so callers must check.
	return appExecutorThread ? &appExecutorThread->Handler() : nullptr;
}

std::unique_ptr<SysAllocVM> vmMemory;

void AllocateCoreLazily()
{
	// Later calls keep the existing memory object.
	if (!vmMemory)
		vmMemory.reset(new SysAllocVM);
}

// When set, its result replaces the detected feature bits in both CPU checks below; null means the
// host's own bits are used.
u32 (*startupCpuFeatures)() = nullptr;

OrvexApp* GetOrvexApp()
{
	return dynamic_cast<OrvexApp*>(wxTheApp);
}

wxString FormatWithAppName(const wxString& format)
{
	// Also works before the application object exists, with the fixed name.
	return Exception::SubstituteName(format, wxTheApp ? wxTheApp->GetAppName() : wxString(L"ORVEX"));
}

wxString ConsoleBanner()
{
	return FormatWithAppName(L" >>  %s  --  A Playstation2 Emulator for the PC  <<");
}

void OrvexAppMethodEvent::Invoke()
{
	// Without an OrvexApp or a method nothing runs, but RunGuarded still releases the waiter.
	if (OrvexApp* app = GetOrvexApp())
		if (method)
			(app->*method)();
}

OrvexApp::OrvexApp()
	: executor(new SysExecutorEvtHandler)
{
	SetAppName(L"ORVEX");
	SetAppDisplayName(L"ORVEX");
	appExecutorThread = &executor;
	InitGlobalCommandMap();
}

OrvexApp::~OrvexApp()
{
	AssertHandler = nullptr;
	// Cleared only if they still point into this object, so pointers that another application
	// object has since set are left alone.
	if (appExecutorThread == &executor)
		appExecutorThread = nullptr;
	if (appCommandMap == globalCommands.get())
		appCommandMap = nullptr;
}

bool OrvexApp::OnInit()
{
	// Writes to guest pages that hold translated code fault; the handler lets them through.
	SysInstallPageFaultHandler();
	InstallLogWriters();
	ConsoleWriteLine(MainConsole, "Interface is initializing.  Entering OrvexApp::OnInit!");
	HostTickFrequency();
	AssertHandler = AppAssertHandler;
	// Starts again from defaults, so nothing carries over from an earlier application object in
	// the same process.
	appSettings = AppSettings();

	wxImage::AddHandler(new wxPNGHandler);
	wxImage::AddHandler(new wxJPEGHandler);
	wxImage::AddHandler(new wxICOHandler);
	wxImage::AddHandler(new wxCURHandler);
	wxImage::AddHandler(new wxANIHandler);
	wxImage::AddHandler(new wxTGAHandler);

	// Before the settings are first read: the list fills from them.
	recentIsoMenu.reset(new RecentIsoMenuHolder);
	// A plain pointer into the holder, valid only as long as recentIsoMenu keeps that holder.
	recentIsoList = recentIsoMenu->list.get();

	ConsoleWriteLine(MainConsole, "Begin parsing commandline...");
	// Binds the base handlers and parses the command line, so startupOptions is read only below
	// this point. A false result leaves before the executor has been started.
	if (!wxAppWithHelpers::OnInit())
		return false;

	// The library keeps its lookup prefixes for the whole process, so a second application object
	// must not add the folder again.
	static bool prefixAdded = false;
	if (!prefixAdded)
	{
		wxLocale::AddCatalogLookupPathPrefix(wxGetCwd());
		prefixAdded = true;
	}

	Bind(wxEVT_DESTROY, &OrvexApp::OnWindowDestroyed, this);
	Bind(wxEVT_KEY_DOWN, &OrvexApp::OnEmuKeyDown, this, EmuKeyDownId);

	try
	{
		InitGlobalAccelerators();
		// The GUI library's own messages go to the console.
		delete wxLog::SetActiveTarget(new WxLogForwarder);
		EnableDwmMmcss();
		executor.Start();
		// Comes before any window or engine, as it throws when the CPU lacks MMX or SSE.
		CheckCpuAndSetUpUserMode();

		terminationTimer.reset(new wxTimer(this));
		Bind(wxEVT_TIMER, &OrvexApp::OnTerminationTimer, this, terminationTimer->GetId());
		// Otherwise the library would end the main loop when the last top-level window closes.
		SetExitOnFrameDelete(false);

		// Applied after the settings folder has been switched to and before the log opens, so the
		// command line has the last word.
		if (startupOptions.forceConsole)
			appSettings.ProgramLog.Visible = true;
		OpenProgramLog();
		AllocateCoreStuff();
		if (useGui)
			OpenMainFrame();
		(new GameDatabaseLoader)->Start();
		if (startupOptions.sysAutoRun)
			BootFromCommandLine();
		return true;
	}
	catch (const Exception::StartupAborted& ex)
	{
		ConsoleWarningW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
	catch (const Exception::HardwareDeficiency& ex)
	{
		ShowMessageDialog(TranslateText("ORVEX Error: Hardware Deficiency"),
			ex.FormatForUser() + FormatWithAppName(TranslateText("\n\nPress OK to close %s.")), MessageBoxButtons().OK());
	}
	catch (const Exception::RuntimeError& ex)
	{
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
		ShowMessageDialog(FormatWithAppName(TranslateText("%s Critical Error")),
			ex.FormatForUser() + FormatWithAppName(TranslateText("\n\nPress OK to close %s.")), MessageBoxButtons().OK());
	}
	// The library does not call OnExit when OnInit returns false, so the cleanup has to happen
	// here.
	CleanupOnExit();
	return false;
}

void OrvexApp::BootFromCommandLine()
{
	// Fast boot is off only when noFastBoot is set and no ELF is given: noFastBoot together with
	// an ELF still turns it on.
	const StartupOptions& options = startupOptions;
	// An ELF is only given to the machine through the boot hook.
	appSettings.EmuCore.options.Set(!options.noFastBoot || !options.elfFile.empty(), EmuOption_FastBoot);
	// Without a disc image on the command line the one of the settings stays.
	if (!options.isoFile.empty())
		SetCurrentIsoAndRefreshMenu(options.isoFile);
	// With an ELF the disc source comes from the settings; without one it comes from the command
	// line.
	if (!options.elfFile.empty())
		SysExecute(CdvdSourceType(appSettings.CdvdSource), options.elfFile);
	else
		SysExecute(CdvdSourceType(options.cdvdSource));
}

void OrvexApp::CheckCpuAndSetUpUserMode()
{
	hostCpu.Identify();
	hostCpu.CountCores();
	hostCpu.ProbeMxcsrMask();
	const u32 features = startupCpuFeatures ? startupCpuFeatures() : hostCpu.FeatureBits;
	// Both bits are required; a missing MMX bit alone ends in the same SSE message.
	if (!(features & HostCpu_MMX) || !(features & HostCpu_SSE))
	{
		Exception::HardwareDeficiency error;
		error.diagnosticMsg = L"Critical Failure: SSE Extensions not available.";
		error.userMsg = TranslateText(
			"SSE extensions are not available.  ORVEX requires a cpu that supports the SSE instruction set.");
		throw error;
	}
	// Reached only on a usable CPU, so a refused start never gets as far as the user's settings.
	UserModeSetUp();
	SwitchSettingsFolder(false);
}

// Once per run, unless the user switched it off.
static void WarnNoSse2()
{
	static bool shown = false;
	const u32 features = startupCpuFeatures ? startupCpuFeatures() : hostCpu.FeatureBits;
	if ((features & HostCpu_SSE2) || shown)
		return;
	// Set before the dialog opens: its modal loop dispatches events, and a nested call must not
	// open a second one.
	shown = true;
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, TranslateText("ORVEX - SSE2 Recommended"));
	dialog->GetSizer()->Add(dialog->AddHeading(TranslateKeyed(".Popup:Startup:NoSSE2",
								"Warning: Your computer does not support SSE2, which is required by many ORVEX recompilers "
								"and plugins. Your options will be limited and emulation will be *very* slow.")),
		wxSizerFlags().Expand());
	RunDisablableConfirmation(*dialog, MessageBoxButtons().OK(), L"Error.Startup.NoSSE2");
	dialog->Destroy();
	// Changes the settings in memory only, on the first call that finds no SSE2. The IOP
	// recompiler is left as configured.
	RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	rec.Set(false, Rec_EnableEE);
	rec.Set(false, Rec_EnableVU0);
	rec.Set(false, Rec_EnableVU1);
}

wxString RecompilerFailureReport(const SysCpuProviderPack& pack, RecompilerConfig& rec)
{
	// An empty text tells the caller that there is nothing to show.
	if (!pack.HadSomeFailures(rec))
		return wxString();
	const VuCpuProviderSet& vu = *pack.vuProviders;
	wxString text;
	auto add = [&text](const wchar_t* label, const Exception::BaseException& error) {
		text += wxString(L"* ") + label + L"\n\t" + error.FormatDiagnostic() + L"\n\n";
	};
	if (pack.eeRecError)
	{
		add(L"R5900 (EE)", *pack.eeRecError);
		rec.Set(false, Rec_EnableEE);
	}
	if (pack.iopRecError)
	{
		add(L"R3000A (IOP)", *pack.iopRecError);
		rec.Set(false, Rec_EnableIOP);
	}
	// A failed VU recompiler falls back to the other kind if that one has a provider. With
	// microVU0 failed and SuperVU0 present, Rec_UseMicroVU0 goes off and Rec_EnableVU0 keeps its
	// value; with both failed, Rec_EnableVU0 ends up false. It is never switched on here, since
	// each new value is ANDed with the old one.
	if (vu.microVu0.allocError)
	{
		add(L"microVU0", *vu.microVu0.allocError);
		rec.Set(false, Rec_UseMicroVU0);
		rec.Set(rec.Get(Rec_EnableVU0) && vu.superVu0.provider, Rec_EnableVU0);
	}
	if (vu.microVu1.allocError)
	{
		add(L"microVU1", *vu.microVu1.allocError);
		rec.Set(false, Rec_UseMicroVU1);
		rec.Set(rec.Get(Rec_EnableVU1) && vu.superVu1.provider, Rec_EnableVU1);
	}
	// The mirror case: microVU0 is selected if it has a provider, and the enable flag then depends
	// on that choice, so the two lines must stay in this order.
	if (vu.superVu0.allocError)
	{
		add(L"SuperVU0", *vu.superVu0.allocError);
		rec.Set(bool(vu.microVu0.provider), Rec_UseMicroVU0);
		rec.Set(rec.Get(Rec_EnableVU0) && rec.Get(Rec_UseMicroVU0), Rec_EnableVU0);
	}
	if (vu.superVu1.allocError)
	{
		add(L"SuperVU1", *vu.superVu1.allocError);
		rec.Set(bool(vu.microVu1.provider), Rec_UseMicroVU1);
		rec.Set(rec.Get(Rec_EnableVU1) && rec.Get(Rec_UseMicroVU1), Rec_EnableVU1);
	}
	return text;
}

static void ShowRecompilerReport(const wxString& text)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, TranslateText("ORVEX Recompiler Error(s)"));
	wxSizer& sizer = *dialog->GetSizer();
	sizer.AddSpacer(12);
	sizer.Add(dialog->AddHeading(TranslateKeyed(".Popup:RecompilerInit:Header",
				  "Warning: Some of the configured PS2 recompilers failed to initialize and have been disabled:")),
		wxSizerFlags().Expand());
	sizer.AddSpacer(6);
	auto* field = new wxTextCtrl(dialog, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
		wxTE_READONLY | wxTE_MULTILINE | wxTE_WORDWRAP, wxDefaultValidator, L"text");
	// Proportion 1 gives the text field the spare height; the headings keep theirs.
	sizer.Add(field, wxSizerFlags(1).Expand().Border(wxALL, 16));
	sizer.Add(dialog->AddHeading(TranslateKeyed(".Popup:RecompilerInit:Footer",
				  "Note: Recompilers are not necessary for ORVEX to run, however they typically improve emulation "
				  "speed substantially. You may have to manually re-enable the recompilers listed above, if you "
				  "resolve the errors.")),
		wxSizerFlags().Expand());
	RunConfirmationDialog(MessageBoxButtons().OK(), *dialog);
	dialog->Destroy();
}

void OrvexApp::AllocateCoreStuff()
{
	// Off the GUI thread the method posts itself there and returns at once, so such a caller must
	// not expect the engines to exist yet.
	if (InvokeOnGuiThreadAsync(&OrvexApp::AllocateCoreStuff))
		return;
	// Runs before the settings are applied, so the recompilers it switches off are already off in
	// what gets applied.
	WarnNoSse2();
	SysLogMachineCaps();
	ApplyAppSettings(nullptr);
	// The providers are created once; later calls only apply the settings and load the plugins
	// again.
	if (!cpuProviders)
	{
		cpuProviders.reset(new SysCpuProviderPack);
		sysCpuProviders = cpuProviders.get();
		// Besides building the text, this switches the failed recompilers off in the settings.
		const wxString report = RecompilerFailureReport(*cpuProviders, appSettings.EmuCore.cpu.recompiler);
		if (!report.empty())
			ShowRecompilerReport(report);
	}
	LoadPluginsPassive();
}

// The leading :: picks the free function; without it the method would call itself without end.
void OrvexApp::ApplyAppSettings(const AppSettings* previous)
{
	::ApplyAppSettings(previous);
}
