// AppSysCorePlugins, the class of the program's corePlugins: one plug-in is loaded, unloaded,
// initialised and shut down on the GUI thread only; the folders reach the plug-ins before each
// load, initialisation and opening; every change is announced to the plug-in listeners. Also
// the executor events that load, unload, shut down and reload plug-ins, and the file lists.
#pragma once

#include "AppEvents.h"
#include "CoreThreadScopes.h"
#include "System/PluginManager.h"

#include <wx/arrstr.h>

class AppSysCorePlugins : public SysCorePlugins
{
public:
	// Elsewhere than on the GUI thread the single-plug-in operations run there, the caller
	// waiting (and rethrowing its error), then sleeping 5 ms.
	void Load(const wxString (&fileNames)[PluginId_Count]) override;
	void Load(PluginId id, const wxString& fileName) override;
	void Unload(PluginId id) override;
	void Unload() override;
	void Init(PluginId id) override;
	bool Init() override;
	void Shutdown() override;
	void Shutdown(PluginId id) override;
	void Open() override;
	void Close() override;

	using SysCorePlugins::Close;
	using SysCorePlugins::Open;

protected:
	bool OpenPlugin_GS() override;
	void ClosePlugin_GS() override;
};

// Set while a "SaveSinglePlugin" event runs: the GS window is then not opened.
extern bool singlePluginReload;

class LoadSinglePluginEvent : public rvActionEvent
{
public:
	explicit LoadSinglePluginEvent(PluginId id = PluginId_GS, const wxString& file = wxString()) : id(id), file(file) {}
	wxEvent* Clone() const override { return new LoadSinglePluginEvent(*this); }
	void Invoke() override;

private:
	PluginId id;
	wxString file;
	wxDECLARE_DYNAMIC_CLASS(LoadSinglePluginEvent);
};

class SinglePluginMethodEvent : public rvActionEvent
{
public:
	typedef void (SysCorePlugins::*Method)(PluginId);
	explicit SinglePluginMethodEvent(Method method = nullptr, PluginId id = PluginId_GS) : method(method), id(id) {}
	wxEvent* Clone() const override { return new SinglePluginMethodEvent(*this); }
	void Invoke() override;

private:
	Method method;
	PluginId id;
	wxDECLARE_DYNAMIC_CLASS(SinglePluginMethodEvent);
};

typedef wxString PluginFileList[PluginId_Count];

class SysExecEvent_LoadCorePlugins : public SysExecEvent
{
public:
	explicit SysExecEvent_LoadCorePlugins(const PluginFileList& files);
	SysExecEvent_LoadCorePlugins* Clone() const override { return new SysExecEvent_LoadCorePlugins(*this); }
	wxString Name() const override { return L"LoadCorePlugins"; }
	wxString Message() const override;

protected:
	void Invoke() override;

private:
	PluginFileList files;
};

class SysExecEvent_UnloadPlugins : public SysExecEvent
{
public:
	SysExecEvent_UnloadPlugins* Clone() const override { return new SysExecEvent_UnloadPlugins(*this); }
	wxString Name() const override { return L"UnloadPlugins"; }
	bool RunsWhenQuitting() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void Invoke() override;
};

class SysExecEvent_ShutdownPlugins : public SysExecEvent
{
public:
	SysExecEvent_ShutdownPlugins* Clone() const override { return new SysExecEvent_ShutdownPlugins(*this); }
	wxString Name() const override { return L"ShutdownPlugins"; }
	bool RunsWhenQuitting() const override { return true; }
	bool IsCancelable() const override { return false; }

protected:
	void Invoke() override;
};

// Reloads one plug-in around the code of the pause scope it is handed to (its configuration
// dialog), carrying the plug-in's state across when a machine is active.
class SysExecEvent_SaveSinglePlugin : public CoreThreadControlEvent
{
public:
	explicit SysExecEvent_SaveSinglePlugin(PluginId id = PluginId_GS) : id(id) {}
	SysExecEvent_SaveSinglePlugin* Clone() const override { return new SysExecEvent_SaveSinglePlugin(*this); }
	wxString Name() const override { return L"SaveSinglePlugin"; }

protected:
	void Invoke() override;
	void Finish() override;

private:
	PluginId id;
};

// GUI thread: copies the log and settings folders for the openings on the core thread.
void PublishPluginFolders();

void FillPluginFileList(PluginFileList& files);
void LoadPluginsPassive();
void LoadPluginsNow();
void PostUnloadPlugins();
void PostShutdownPlugins();
// The regular ".so" files directly in the folder (0 when it does not exist), appended to the
// list when one is given.
int CountPluginFilesInFolder(wxArrayString* list, const wxString& folder);

// An owned string list and its holder.
void OwnedStringArrayReset(std::unique_ptr<wxArrayString>& holder);
void DeleteStringArray(wxArrayString*& list);
