// AppSysCorePlugins and the plug-in executor events (see AppCorePlugins.h). Libraries are
// loaded and unloaded on the GUI thread only; opening and closing all plug-ins happen on the
// core thread, in its resume and suspend hooks.
#include "AppCorePlugins.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "AppEventSources.h"
#include "AppHelpers.h"
#include "GlobalCommands.h"
#include "OrvexApp.h"
#include "System/SaveState.h"
#include "System/Plugins.h"
#include "ee/GsThread.h"
#include "Utilities/Console.h"
#include "Utilities/HostFile.h"

#include <wx/dir.h>
#include <wx/intl.h>
#include <wx/utils.h>

// Keeps plug-in operations on their proper thread and announces their results. A single-plug-in
// call made off the GUI thread becomes an event that calls back into the same object there, while
// loading, initialising or opening the whole set first hands the folders over and then posts a
// notice. The executor events drive the same object from the queue, with paths supplied by the
// file-list functions. The flag below is shared by the single-plug-in reload, which raises it, and
// the GS opening, which reads it.
bool singlePluginReload = false;

wxIMPLEMENT_DYNAMIC_CLASS(LoadSinglePluginEvent, rvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(SinglePluginMethodEvent, rvActionEvent);

void LoadSinglePluginEvent::Invoke()
{
	// Re-enters the override on the GUI thread, where RanOnGuiThread returns false and the base
	// class does the loading.
	corePlugins.Load(id, file);
}

void SinglePluginMethodEvent::Invoke()
{
	// The methods are virtual, so a pointer to SysCorePlugins::Unload still lands in the override
	// here. That override now finds itself on the GUI thread and calls the base class, which ends
	// the round trip. A default-constructed event has a null method and does nothing.
	if (method)
		(corePlugins.*method)(id);
}

// From a thread other than the GUI thread (once its id is known) the event runs there while
// the caller waits; false when the caller is to act itself.
static bool RanOnGuiThread(rvActionEvent&& event)
{
	wxAppWithHelpers* app = GetAppWithHelpers();
	if (!app || Threading::IsGuiThread())
		return false;
	event.PostAndWait(*app);
	wxMilliSleep(5);
	return true;
}

static void SetAndSendFolders(SysCorePlugins& plugins)
{
	// Each folder is set before its send call, which takes no argument and so depends on the
	// stored value.
	plugins.SetLogFolder(PluginLogFolder().ToPathString());
	plugins.SendLogFolder();
	plugins.SetSettingsFolder(SettingsFolderInEffect().ToPathString());
	plugins.SendSettingsFolder();
}

// Folder values are read on the GUI thread.
static void SetAndSendFoldersOnGuiThread()
{
	wxAppWithHelpers* app = GetAppWithHelpers();
	if (app && app->InvokeOnMainThread(SetAndSendFoldersOnGuiThread))
		return;
	SetAndSendFolders(corePlugins);
}

void AppSysCorePlugins::Load(const wxString (&fileNames)[PluginId_Count])
{
	// Stops a repeated load from sending the folders and posting Loaded again. If the base load
	// throws, the notice is skipped too.
	if (!NeedsLoad())
		return;
	SetAndSendFoldersOnGuiThread();
	SysCorePlugins::Load(fileNames);
	PostPluginEvent(CorePlugins_Loaded);
}

void AppSysCorePlugins::Load(PluginId id, const wxString& fileName)
{
	if (!RanOnGuiThread(LoadSinglePluginEvent(id, fileName)))
		SysCorePlugins::Load(id, fileName);
}

void AppSysCorePlugins::Unload(PluginId id)
{
	if (!RanOnGuiThread(SinglePluginMethodEvent(&SysCorePlugins::Unload, id)))
		SysCorePlugins::Unload(id);
}

void AppSysCorePlugins::Unload()
{
	SysCorePlugins::Unload();
	PostPluginEvent(CorePlugins_Unloaded);
}

void AppSysCorePlugins::Init(PluginId id)
{
	// Without an application object nothing is initialised, whereas Load and Unload of one plug-in
	// then act on the calling thread.
	if (!wxTheApp)
		return;
	if (!RanOnGuiThread(SinglePluginMethodEvent(&SysCorePlugins::Init, id)))
		SysCorePlugins::Init(id);
}

bool AppSysCorePlugins::Init()
{
	// False means either that nothing needed initialising or that the base class failed; true
	// comes only together with a posted Init notice.
	if (!NeedsInit())
		return false;
	SetAndSendFoldersOnGuiThread();
	if (!SysCorePlugins::Init())
		return false;
	PostPluginEvent(CorePlugins_Init);
	return true;
}

void AppSysCorePlugins::Shutdown()
{
	// Asked before and after the base call: the notice goes out only on a change from "needed" to
	// "not needed", so a second shutdown in a row stays silent.
	const bool any = NeedsShutdown();
	SysCorePlugins::Shutdown();
	if (any && !NeedsShutdown())
		PostPluginEvent(CorePlugins_Shutdown);
}

void AppSysCorePlugins::Shutdown(PluginId id)
{
	if (!RanOnGuiThread(SinglePluginMethodEvent(&SysCorePlugins::Shutdown, id)))
		SysCorePlugins::Shutdown(id);
}

namespace
{
	// The folders as the GUI thread last published them for the core thread's openings.
	struct PublishedFolders
	{
		// Guards both strings together, so a reader never pairs the log folder of one publication
		// with the settings folder of another.
		Mutex lock;
		wxString log;
		wxString settings;
	};

	PublishedFolders& OpeningFolders()
	{
		// Never deleted, so the lock and strings stay valid for other threads even while static
		// objects are destroyed at exit.
		static PublishedFolders* folders = new PublishedFolders;
		return *folders;
	}
}

void PublishPluginFolders()
{
	const wxString log = PluginLogFolder().ToPathString();
	const wxString settings = SettingsFolderInEffect().ToPathString();
	PublishedFolders& folders = OpeningFolders();
	MutexLock lock(folders.lock);
	folders.log = log;
	folders.settings = settings;
}

void AppSysCorePlugins::Open()
{
	// The folder functions read the GUI's settings, which the GUI thread may be saving at
	// this moment (every resume posts a save): off the GUI thread, its published copies.
	if (Threading::IsGuiThread())
		PublishPluginFolders();
	wxString log, settings;
	{
		// The lock covers only the copying; held across the opening, it would make a publishing
		// GUI thread wait for all plug-ins to open.
		PublishedFolders& folders = OpeningFolders();
		MutexLock lock(folders.lock);
		log = folders.log;
		settings = folders.settings;
	}
	// An empty copy, as before the first publication, leaves the folder set earlier in place.
	if (!log.empty())
		SetLogFolder(log);
	if (!settings.empty())
		SetSettingsFolder(settings);
	if (!NeedsOpen())
		return;
	// Posting does not wait, so listeners may hear of Opening when the base call is already under
	// way or finished.
	PostPluginEvent(CorePlugins_Opening);
	SysCorePlugins::Open();
	PostPluginEvent(CorePlugins_Opened);
}

void AppSysCorePlugins::Close()
{
	if (!NeedsClose())
		return;
	PostPluginEvent(CorePlugins_Closing);
	SysCorePlugins::Close();
	PostPluginEvent(CorePlugins_Closed);
}

bool AppSysCorePlugins::OpenPlugin_GS()
{
	if (GSopen2 && !singlePluginReload)
		OpenGsFrame();
	SysCorePlugins::OpenPlugin_GS();
	if (frameLimiterMode == 1 && GSsetVsync)
		GSsetVsync(0);
	return true;
}

void AppSysCorePlugins::ClosePlugin_GS()
{
	SysCorePlugins::ClosePlugin_GS();
}

// ----------------------------------------------------------------------------------------
// Executor events

SysExecEvent_LoadCorePlugins::SysExecEvent_LoadCorePlugins(const PluginFileList& source)
{
	// Arrays cannot be assigned whole. The event needs its own strings because the source may be a
	// local of the poster, as in LoadPluginsPassive.
	for (int id = 0; id < int(PluginId_Count); ++id)
		files[id] = source[id];
}

wxString SysExecEvent_LoadCorePlugins::Message() const
{
	return _("Loading PS2 system plugins...");
}

void SysExecEvent_LoadCorePlugins::Invoke()
{
	corePlugins.Load(files);
}

void SysExecEvent_UnloadPlugins::Invoke()
{
	// The core thread has to end first, since its resume and suspend hooks open and close these
	// plug-ins. The qualified call below bypasses the override, so the notice is posted here.
	coreThread.Cancel(true);
	corePlugins.SysCorePlugins::Unload();
	PostPluginEvent(CorePlugins_Unloaded);
}

void SysExecEvent_ShutdownPlugins::Invoke()
{
	coreThread.Cancel(true);
	// Repeats the before-and-after test of AppSysCorePlugins::Shutdown, which the qualified call
	// bypasses.
	const bool any = corePlugins.NeedsShutdown();
	corePlugins.SysCorePlugins::Shutdown();
	if (any && !corePlugins.NeedsShutdown())
		PostPluginEvent(CorePlugins_Shutdown);
}

void SysExecEvent_SaveSinglePlugin::Invoke()
{
	singlePluginReload = true;
	CoreThreadPauseScope paused;
	if (corePlugins.AreLoaded())
	{
		// Stays null without an active machine, and that later decides whether there is a state to
		// restore.
		std::unique_ptr<SafeArray<u8>> saved;
		const wxString name = PluginShortName(id);
		if (coreThread.HasActiveMachine())
		{
			ConsoleWriteLineColored(MainConsole, 1, "Suspending single plugin: %s", static_cast<const char*>(name.utf8_str()));
			saved.reset(new SafeArray<u8>(L"StateCopy_SinglePlugin"));
			StateWriter writer(*saved);
			corePlugins.Freeze(id, writer);
		}
		corePlugins.Close(id);

		// The plug-in is closed while the scope's code runs; the saved state waits in this
		// function's buffer meanwhile.
		SignalAndAwaitResume(paused);

		if (saved)
		{
			ConsoleWriteLineColored(MainConsole, 1, "Recovering single plugin: %s", static_cast<const char*>(name.utf8_str()));
			StateReader reader(*saved);
			corePlugins.Freeze(id, reader);
			// The resume reopens it like all the others.
			corePlugins.Close(id);
		}
	}
	// Lowered before the resume is allowed, so that the opening it brings can call OpenGsFrame
	// again.
	singlePluginReload = false;
	paused.AllowResume();
}

void SysExecEvent_SaveSinglePlugin::Finish()
{
	// An exception in Invoke skips the reset there, so it is repeated here before completion is
	// signalled.
	singlePluginReload = false;
	SignalDone();
}

// ----------------------------------------------------------------------------------------
// File lists

void FillPluginFileList(PluginFileList& files)
{
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		const wxFileName& given = commandLinePluginFiles[id];
		// A missing command-line file falls back quietly to the configured one.
		if (given.IsOk() && !given.GetFullPath().empty() && given.FileExists() && !wxDirExists(given.GetFullPath()))
			files[id] = given.GetFullPath();
		else
			files[id] = appSettings.PluginPath(PluginId(id));
	}
}

void LoadPluginsPassive()
{
	// Merely spares a needless event: the plug-ins may get loaded while it is queued, and
	// NeedsLoad decides again when it runs.
	if (corePlugins.AreLoaded())
		return;
	PluginFileList files;
	FillPluginFileList(files);
	if (rvEvtHandler* queue = AppExecutorQueue())
		queue->Post(SysExecEvent_LoadCorePlugins(files));
}

void LoadPluginsNow()
{
	if (corePlugins.AreLoaded())
		return;
	PluginFileList files;
	FillPluginFileList(files);
	corePlugins.Load(files);
}

void PostUnloadPlugins()
{
	if (rvEvtHandler* queue = AppExecutorQueue())
		queue->Post(SysExecEvent_UnloadPlugins());
}

void PostShutdownPlugins()
{
	if (rvEvtHandler* queue = AppExecutorQueue())
		queue->Post(SysExecEvent_ShutdownPlugins());
}

int CountPluginFilesInFolder(wxArrayString* list, const wxString& folder)
{
	if (!wxDirExists(folder))
		return 0;
	wxArrayString found;
	// The pattern becomes "*.so"; wxDIR_FILES without wxDIR_DIRS keeps the search out of
	// subfolders.
	wxDir::GetAllFiles(folder, &found, wxString::Format(L"*%s", L".so"), wxDIR_FILES);
	int count = 0;
	for (const wxString& path : found)
	{
		if (!HostIsRegularFile(path.utf8_str()))
			continue;
		// Counts this call's files, not the list's size: a list holding 2 paths that gains 3 ends
		// with 5, and the result is 3.
		++count;
		if (list)
			list->Add(path);
	}
	return count;
}

void OwnedStringArrayReset(std::unique_ptr<wxArrayString>& holder)
{
	holder.reset();
}

void DeleteStringArray(wxArrayString*& list)
{
	// The caller's own pointer is nulled through the reference, so a second call deletes null,
	// which does nothing.
	delete list;
	list = nullptr;
}
