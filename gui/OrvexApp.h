// OrvexApp, the application object: start-up (OnInit and its steps), the command line and its
// two records, the three top-level windows it keeps by id, and the end of the program.
#pragma once

#include "AppHelpers.h"
#include "SysExecutor.h"
#include "System/EmuConfig.h"
#include "System/PluginInfo.h"
#include "Utilities/Path.h"
#include "iop/cdvd/CdvdSource.h"

#include <functional>
#include <memory>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/timer.h>

struct AppSettings;
class AcceleratorMap;
class GlobalCommandMap;
class ProgramLogFrame;
struct RecentIsoMenuHolder;
class SysAllocVM;
class SysCpuProviderPack;
class wxKeyEvent;
class wxWindowDestroyEvent;

// What the command line asks of this run; never saved.
struct StartupOptions
{
	bool forceWizard = false;
	bool forceConsole = false;
	bool noFastBoot = false;
	wxString isoFile;
	int cdvdSource = 2; // CdvdSourceType: NoDisc
	bool sysAutoRun = false;
	wxString elfFile; // "--elf": booted with the configured disc source
};

// What the command line overrides of the saved settings until the program exits.
struct CommandLineOverrides
{
	wxFileName filenames[PluginId_Count + 1]; // the plug-ins in table order, then the BIOS
	wxDirName settingsFolder;
	wxFileName settingsFile;
	bool disableSpeedhacks = false;
	GamefixConfig gamefixes;
	bool applyCustomGamefixes = false;
	int gsWindowMode = 0; // 0 the setting, 1 windowed, 2 full screen
};

class OrvexApp : public wxAppWithHelpers
{
public:
	typedef void (OrvexApp::*Method)();

	OrvexApp();
	~OrvexApp() override;

	bool OnInit() override;
	int OnExit() override;
	void CleanUp() override;
	void OnInitCmdLine(wxCmdLineParser& parser) override;
	bool OnCmdLineParsed(wxCmdLineParser& parser) override;
	bool OnExceptionInMainLoop() override;
	void OnUnhandledException() override;
	wxAppTraits* CreateTraits() override;
	// Every handler call on the GUI thread, inside the recovery from the core's errors.
	void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
	// The same recovery around work that the toolkit calls outside an event handler.
	void RunWithRecovery(const std::function<void()>& work) const;

	// Boot requests: any thread; the boot runs on the executor.
	void SysExecute(CdvdSourceType source, const wxString& elfOverride = wxString());
	void SysExecuteDefault();

	void CheckCpuAndSetUpUserMode();
	void AllocateCoreStuff();
	void ApplyAppSettings(const AppSettings* previous);

	// The commands by id (from construction) and the application-wide keys (from start-up).
	void InitGlobalCommandMap();
	void InitGlobalAccelerators();
	const AcceleratorMap* GlobalAccelerators() const { return globalAccels.get(); }
	RecentIsoMenuHolder* RecentIsoMenu() const { return recentIsoMenu.get(); }

	// Windows. Each opens itself on the GUI thread; a second request while the window exists
	// does nothing.
	void OpenMainFrame();
	void OpenProgramLog();
	void OpenGsFrame();
	void ForgetProgramLogWindow(int id);
	void ForgetMainFrame(int id);
	// When the id is the GS window's: forgets the id; for a window the user closed, also
	// suspends the machine and, without the main window, begins the shutdown.
	void ForgetGsFrame(int id, bool closedByUser = true);
	void SendExitCommandToMainFrame();
	// Frames per second of the last logical vsyncs (0 until 32 since the last reset).
	double MeasuredFramerate() const;
	wxWindow* GetMainFrame() const;
	wxWindow* GetGsFrame() const;
	ProgramLogFrame* GetProgramLog() const { return programLogFrame; }
	// The log window found by its id, or null.
	ProgramLogFrame* GetProgramLogFrame() const;
	Mutex& ProgramLogMutex() { return programLogMutex; }

	// False on the GUI thread (the caller calls the method itself).
	bool InvokeOnGuiThread(Method method);
	bool InvokeOnGuiThreadAsync(Method method);
	void PostMethodOnGuiThread(Method method);
	void PostCpuCheckAndUserModeSetUp();

	// The end of the program.
	void BeginShutdown();
	void StartPendingSave();
	void ClearPendingSave();
	void CleanupOnExit();
	// Stops the core thread and the executor, runs the idle queue, saves the settings.
	void ShutdownCleanup();
	void FreeResources();

	rvEvtHandler& ExecutorQueue() { return executor.Handler(); }
	bool UsesGui() const { return useGui; }
	bool IsExitScheduled() const { return exitScheduled; }
	int PendingSaves() const { return pendingSaves; }

	StartupOptions startupOptions;
	CommandLineOverrides overrides;

protected:
	bool ParseValueOptions(wxCmdLineParser& parser);
	void OnWindowDestroyed(wxWindowDestroyEvent& event);
	void OnEmuKeyDown(wxKeyEvent& event);
	void OnTerminationTimer(wxTimerEvent& event);
	// The boot the command line asked for, at the end of start-up.
	void BootFromCommandLine();

	SysExecutorThread executor;
	std::unique_ptr<GlobalCommandMap> globalCommands;
	std::unique_ptr<AcceleratorMap> globalAccels;
	std::unique_ptr<RecentIsoMenuHolder> recentIsoMenu;
	std::unique_ptr<SysCpuProviderPack> cpuProviders;
	std::unique_ptr<wxTimer> terminationTimer;
	int mainFrameId = -1;
	int gsFrameId = -1;
	int programLogId = -1;
	ProgramLogFrame* programLogFrame = nullptr;
	Mutex programLogMutex;
	int pendingSaves = 0;
	bool exitScheduled = false;
	bool shutdownBegun = false;
	bool useGui = false;
};

// The application object, or null when the program's application is another (the GUI tests').
OrvexApp* GetOrvexApp();

// The program log window and the main window as the log window and its writers find them: the
// application object's, or, in a program whose application is another (the GUI tests, the
// benchmark), the ones that program registered.
Mutex& ProgramLogMutex();
// The log window's pointer, which writers read under that mutex; null when none exists.
ProgramLogFrame* CurrentProgramLogFrame();
// By window id, on the GUI thread; null when absent.
ProgramLogFrame* GetProgramLogFrame();
wxWindow* FindMainFrame();
void ForgetProgramLogWindow(int id);
// Without the application object: the log window and the main window standing for its own.
void RegisterProgramLogWindow(ProgramLogFrame* frame);
extern int registeredMainFrameId;

// A translated text whose one "%s" is the application name.
wxString FormatWithAppName(const wxString& format);
// " >>  ORVEX  --  A Playstation2 Emulator for the PC  <<".
wxString ConsoleBanner();
// The usage text of the command-line parser, as a dialog (or a plain box).
void ShowCommandLineHelp(const wxString& text);

// Stores the path as the current disc image and lets the main frame refresh its source menu.
void SetCurrentIsoAndRefreshMenu(const wxString& path);

// The boot: saves the settings, resets the machine, selects the source, gives the ELF, resumes.
class SysExecEvent_SysExecute : public SysExecEvent
{
public:
	SysExecEvent_SysExecute() = default;
	SysExecEvent_SysExecute(CdvdSourceType source, const wxString& elf)
		: useCdvdSource(true)
		, useElfOverride(true)
		, cdvdSource(source)
		, elfOverride(elf)
	{
	}
	SysExecEvent_SysExecute* Clone() const override { return new SysExecEvent_SysExecute(*this); }
	wxString Name() const override { return L"SysExecute"; }
	wxString Message() const override;

protected:
	void Invoke() override;

private:
	bool useCdvdSource = false;
	bool useElfOverride = false;
	CdvdSourceType cdvdSource = CdvdSource_NoDisc;
	wxString elfOverride;
};

// A plug-in error from a handler, offered to the user from the idle queue: the plug-in
// settings, or the warning that the system has no plug-ins. Clones share the error.
class PluginErrorEvent : public rvActionEvent
{
public:
	explicit PluginErrorEvent(Exception::BaseException* error = nullptr)
		: error(std::make_shared<std::unique_ptr<Exception::BaseException>>(error))
	{
	}
	wxEvent* Clone() const override { return new PluginErrorEvent(*this); }
	void Invoke() override;

protected:
	virtual const char* RefusalText() const;

private:
	std::shared_ptr<std::unique_ptr<Exception::BaseException>> error;
	wxDECLARE_DYNAMIC_CLASS(PluginErrorEvent);
};

class PluginInitErrorEvent : public PluginErrorEvent
{
public:
	using PluginErrorEvent::PluginErrorEvent;
	wxEvent* Clone() const override { return new PluginInitErrorEvent(*this); }

protected:
	const char* RefusalText() const override;

private:
	wxDECLARE_DYNAMIC_CLASS(PluginInitErrorEvent);
};

// Carries an OrvexApp method to the GUI thread.
class OrvexAppMethodEvent : public rvActionEvent
{
public:
	explicit OrvexAppMethodEvent(OrvexApp::Method method = nullptr, CrossThreadWaitState* state = nullptr)
		: rvActionEvent(state)
		, method(method)
	{
	}
	wxEvent* Clone() const override { return new OrvexAppMethodEvent(*this); }
	void Invoke() override;

private:
	OrvexApp::Method method;
	wxDECLARE_DYNAMIC_CLASS(OrvexAppMethodEvent);
};

// The recompilers that failed to allocate, as the report lists them, with the settings
// changed to match; empty when none the settings enable failed.
wxString RecompilerFailureReport(const SysCpuProviderPack& pack, RecompilerConfig& recompiler);

// Test seam: the host feature bits start-up checks (null: the identified CPU's).
extern u32 (*startupCpuFeatures)();

// The executor in effect: the application's (tests without one set their own; null: none).
extern SysExecutorThread* appExecutorThread;
// Its queue, or null when there is no executor.
rvEvtHandler* AppExecutorQueue();

// The machine's host memory, reserved by the first resume and kept until the program ends.
extern std::unique_ptr<SysAllocVM> vmMemory;
void AllocateCoreLazily();

// The command line's plug-in files as the loader takes them (empty: none given).
extern wxFileName commandLinePluginFiles[PluginId_Count];

// Asks the application for the GS window (nothing without one); the requests are counted.
void OpenGsFrame();
extern int gsFrameOpenRequests;
