// The application's event sources and their notices (see AppEventSources.h). Notices travel
// through the GUI library's pending-event queue, which keeps a clone, so listeners see the
// events in posting order on the GUI thread.
#include "AppEventSources.h"

#include "FramerateMeter.h"
#include "BusyCursor.h"
#include "System/CoreThread.h"
#include "Utilities/IniAccess.h"

#include <wx/app.h>
#include <wx/utils.h>

// Carries status changes to the listeners that follow them. The two Post functions wrap a code in
// a notice and queue it on the application object; once invoked, the notice hands the code to the
// matching listener list, and each listener's DispatchEvent turns it into a virtual handler call.
// Settings and application status events skip the queue and reach their listeners before the
// dispatching function returns. Listeners join their list on construction and leave it on
// destruction.
wxIMPLEMENT_DYNAMIC_CLASS(CoreThreadEventNotice, rvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(PluginEventNotice, rvActionEvent);

ModifierKeysHeld modifierKeysHeld;

ListenerList<IEventListener_CoreThreadEvents>& CoreThreadEventSource()
{
	// Built on first use, so a listener with static lifetime can register whatever the order of
	// initialisation. The list is then complete before that listener is, hence destroyed after it,
	// and the listener's destructor can still remove itself.
	static ListenerList<IEventListener_CoreThreadEvents> source;
	return source;
}

ListenerList<IEventListener_PluginEvents>& PluginEventSource()
{
	static ListenerList<IEventListener_PluginEvents> source;
	return source;
}

ListenerList<IEventListener_AppEvents>& AppStatusEventSource()
{
	static ListenerList<IEventListener_AppEvents> source;
	return source;
}

IEventListener_CoreThreadEvents::IEventListener_CoreThreadEvents()
{
	// The derived part does not exist yet, so an event dispatched at this moment would reach only
	// the empty default handlers.
	CoreThreadEventSource().Add(*this);
}

IEventListener_CoreThreadEvents::~IEventListener_CoreThreadEvents()
{
	CoreThreadEventSource().Remove(*this);
}

void IEventListener_CoreThreadEvents::DispatchEvent(const CoreThreadEvent& event)
{
	switch (event)
	{
		case CoreThread_Started: OnCoreThreadStarted(); break;
		case CoreThread_Resumed: OnCoreThreadResumed(); break;
		case CoreThread_Suspended: OnCoreThreadSuspended(); break;
		case CoreThread_Reset: OnCoreThreadReset(); break;
		case CoreThread_Stopped: OnCoreThreadStopped(); break;
		// Indeterminate ends here without a handler; a listener that wants the plain refresh has
		// to override DispatchEvent.
		default: break;
	}
}

IEventListener_PluginEvents::IEventListener_PluginEvents()
{
	PluginEventSource().Add(*this);
}

IEventListener_PluginEvents::~IEventListener_PluginEvents()
{
	PluginEventSource().Remove(*this);
}

void IEventListener_PluginEvents::DispatchEvent(const PluginEventCode& event)
{
	switch (event)
	{
		case CorePlugins_Loaded: OnPluginsLoaded(); break;
		case CorePlugins_Init: OnPluginsInitialized(); break;
		case CorePlugins_Opening: OnPluginsOpening(); break;
		case CorePlugins_Opened: OnPluginsOpened(); break;
		case CorePlugins_Closing: OnPluginsClosing(); break;
		case CorePlugins_Closed: OnPluginsClosed(); break;
		case CorePlugins_Shutdown: OnPluginsShutdown(); break;
		case CorePlugins_Unloaded: OnPluginsUnloaded(); break;
	}
}

IEventListener_AppEvents::IEventListener_AppEvents()
{
	AppStatusEventSource().Add(*this);
}

IEventListener_AppEvents::~IEventListener_AppEvents()
{
	AppStatusEventSource().Remove(*this);
}

void IEventListener_AppEvents::DispatchEvent(const AppEventInfo& event)
{
	switch (event.kind)
	{
		case AppStatus_SettingsLoaded:
		// Both kinds share one handler, which gets the whole event and can tell loading from
		// saving by its kind.
		case AppStatus_SettingsSaved: OnUiSettingsLoadSave(event); break;
		case AppStatus_SettingsApplied: OnSettingsApplied(); break;
		case AppStatus_Exiting: OnAppExiting(); break;
	}
}

// ----------------------------------------------------------------------------------------

void CoreThreadEventNotice::Invoke()
{
	DispatchCoreThreadEvent(event);
}

void PluginEventNotice::Invoke()
{
	if (Threading::IsGuiThread())
		PluginEventSource().DispatchEvent(event);
}

void PostCoreThreadEvent(CoreThreadEvent event)
{
	if (wxTheApp)
		wxTheApp->AddPendingEvent(CoreThreadEventNotice(event));
}

void PostPluginEvent(PluginEventCode event)
{
	if (wxTheApp)
		wxTheApp->AddPendingEvent(PluginEventNotice(event));
}

void DispatchCoreThreadEvent(CoreThreadEvent event)
{
	// Suspending and resuming leave the frame times alone; only a start, reset or stop discards
	// them.
	if (event == CoreThread_Started || event == CoreThread_Reset || event == CoreThread_Stopped)
		ResetFrameTimeMonitor();
	// Every event, the plain refresh included, clears the flags; a key still held counts again
	// only once it is set anew.
	modifierKeysHeld = ModifierKeysHeld();
	CoreThreadEventSource().DispatchEvent(event);
	ResetDefaultCursorLevel();
	// The GUI's error handling reports what ended or broke the machine.
	coreThread.RethrowCapturedError();
}

void DispatchAppSettingsEvent(IniAccess& ini)
{
	if (!Threading::IsGuiThread())
		return;
	// The event holds only a pointer to the caller's object, so a listener must not keep it beyond
	// this call.
	AppStatusEventSource().DispatchEvent({ini.IsLoading() ? AppStatus_SettingsLoaded : AppStatus_SettingsSaved, &ini});
}

void DispatchAppStatusEvent(AppEventKind kind)
{
	// The ini pointer is null here, so the two settings load and save kinds belong to
	// DispatchAppSettingsEvent instead.
	AppStatusEventSource().DispatchEvent({kind, nullptr});
}
