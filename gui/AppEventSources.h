// The application's three event sources (core-thread status, plug-in status, application
// status), the notices that carry their events from any thread to the GUI thread, and the
// listener interfaces through which windows follow them. Listeners run on the GUI thread only.
#pragma once

#include "AppEvents.h"
#include "Utilities/ListenerList.h"

class IniAccess;

enum CoreThreadEvent
{
	CoreThread_Indeterminate = 0, // a plain refresh request
	CoreThread_Started,
	CoreThread_Resumed,
	CoreThread_Suspended,
	CoreThread_Reset,
	CoreThread_Stopped,
};

enum PluginEventCode
{
	CorePlugins_Loaded = 0,
	CorePlugins_Init,
	CorePlugins_Opening,
	CorePlugins_Opened,
	CorePlugins_Closing,
	CorePlugins_Closed,
	CorePlugins_Shutdown,
	CorePlugins_Unloaded,
};

enum AppEventKind
{
	AppStatus_SettingsLoaded = 0,
	AppStatus_SettingsSaved,
	AppStatus_SettingsApplied,
	AppStatus_Exiting,
};

// For SettingsApplied and Exiting only the kind means something.
struct AppEventInfo
{
	AppEventKind kind;
	IniAccess* ini;
};

class IEventListener_CoreThreadEvents : public IEventDispatcher<CoreThreadEvent>
{
public:
	typedef CoreThreadEvent EvtParams;
	IEventListener_CoreThreadEvents();
	~IEventListener_CoreThreadEvents() override;
	void DispatchEvent(const CoreThreadEvent& event) override;

protected:
	virtual void OnCoreThreadStarted() {}
	virtual void OnCoreThreadResumed() {}
	virtual void OnCoreThreadSuspended() {}
	virtual void OnCoreThreadReset() {}
	virtual void OnCoreThreadStopped() {}
};

class IEventListener_PluginEvents : public IEventDispatcher<PluginEventCode>
{
public:
	typedef PluginEventCode EvtParams;
	IEventListener_PluginEvents();
	~IEventListener_PluginEvents() override;
	void DispatchEvent(const PluginEventCode& event) override;

protected:
	virtual void OnPluginsLoaded() {}
	virtual void OnPluginsInitialized() {}
	virtual void OnPluginsOpening() {}
	virtual void OnPluginsOpened() {}
	virtual void OnPluginsClosing() {}
	virtual void OnPluginsClosed() {}
	virtual void OnPluginsShutdown() {}
	virtual void OnPluginsUnloaded() {}
};

class IEventListener_AppEvents : public IEventDispatcher<AppEventInfo>
{
public:
	typedef AppEventInfo EvtParams;
	IEventListener_AppEvents();
	~IEventListener_AppEvents() override;
	void DispatchEvent(const AppEventInfo& event) override;

protected:
	virtual void OnUiSettingsLoadSave(const AppEventInfo&) {}
	virtual void OnSettingsApplied() {}
	virtual void OnAppExiting() {}
};

// The application object's sources (they move into it when it exists).
ListenerList<IEventListener_CoreThreadEvents>& CoreThreadEventSource();
ListenerList<IEventListener_PluginEvents>& PluginEventSource();
ListenerList<IEventListener_AppEvents>& AppStatusEventSource();

// The application object's modifier-key flags, set by the pad key handling.
struct ModifierKeysHeld
{
	bool control = false;
	bool shift = false;
	bool alt = false;
};
extern ModifierKeysHeld modifierKeysHeld;

class CoreThreadEventNotice : public rvActionEvent
{
public:
	explicit CoreThreadEventNotice(CoreThreadEvent event = CoreThread_Indeterminate) : event(event) {}
	wxEvent* Clone() const override { return new CoreThreadEventNotice(*this); }
	void Invoke() override;

private:
	CoreThreadEvent event;
	wxDECLARE_DYNAMIC_CLASS(CoreThreadEventNotice);
};

class PluginEventNotice : public rvActionEvent
{
public:
	explicit PluginEventNotice(PluginEventCode event = CorePlugins_Loaded) : event(event) {}
	wxEvent* Clone() const override { return new PluginEventNotice(*this); }
	void Invoke() override;

private:
	PluginEventCode event;
	wxDECLARE_DYNAMIC_CLASS(PluginEventNotice);
};

// Any thread; nothing without an application object.
void PostCoreThreadEvent(CoreThreadEvent event);
void PostPluginEvent(PluginEventCode event);
// GUI thread.
void DispatchCoreThreadEvent(CoreThreadEvent event);
// GUI thread only (elsewhere nothing): SettingsLoaded or SettingsSaved by the access's kind.
void DispatchAppSettingsEvent(IniAccess& ini);
// GUI thread: SettingsApplied, Exiting.
void DispatchAppStatusEvent(AppEventKind kind);
