// OrvexApp, the application object: start-up (OnInit and its steps), the command line and its
// two records, the three top-level windows it keeps by id, and the end of the program.
#pragma once

#include "AppHelpers.h"
#include "SysExecutor.h"
#include "System/EmuConfig.h"
#include "System/PluginInfo.h"
#include "Utilities/Path.h"

#include <memory>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/timer.h>

struct AppSettings;
class ProgramLogFrame;
class SysAllocVM;
class SysCpuProviderPack;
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

	void CheckCpuAndSetUpUserMode();
	void AllocateCoreStuff();
	void ApplyAppSettings(const AppSettings* previous);

	// Windows. Each opens itself on the GUI thread; a second request while the window exists
	// does nothing.
	void OpenMainFrame();
	void OpenProgramLog();
	void OpenGsFrame();
	void ForgetProgramLogWindow(int id);
	void SendExitCommandToMainFrame();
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
	void OnTerminationTimer(wxTimerEvent& event);
	void ShutdownCleanup();

	SysExecutorThread executor;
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
