// SysCorePlugins, the plug-in manager: owns the seven plug-in libraries and the internal
// memory-card component and moves them through load, init, open, close, shutdown and unload;
// freezes each plug-in into the savestate stream; hands folders and key events to them.
#pragma once

#include "Plugins.h"

#include "Utilities/Threading.h"

#include <atomic>
#include <memory>

class StateStream;
struct McdComponentLibrary;
struct McdComponentApi;

// The host window handle of the GS output; every open entry but the GS's receives its address.
extern GsWindowHandle gsWindowHandle;
// The internal memory-card component instance: created by Init, deleted by Shutdown.
extern McdComponentApi* mcdComponent;

class SysCorePlugins
{
public:
	SysCorePlugins();
	virtual ~SysCorePlugins();
	SysCorePlugins(const SysCorePlugins&) = delete;
	SysCorePlugins& operator=(const SysCorePlugins&) = delete;

	virtual void Load(const wxString (&fileNames)[PluginId_Count]);
	virtual void Load(PluginId id, const wxString& fileName);
	virtual void Unload(PluginId id);
	virtual void Unload();
	virtual void Init(PluginId id);
	virtual bool Init();
	virtual void Shutdown();
	virtual void Shutdown(PluginId id);
	virtual void Open(PluginId id);
	virtual void Open();
	virtual void Close();
	virtual void Close(PluginId id);
	virtual bool IsOpen(PluginId id) const;
	virtual bool IsInitialized(PluginId id) const;
	virtual bool IsLoaded(PluginId id) const;
	virtual void Freeze(PluginId id, StateStream& stream);
	virtual bool DoFreeze(PluginId id, int mode, PluginFreezeData* data);
	virtual bool SendKeyEvent(const PluginKeyEvent& event);
	virtual void Configure(PluginId id);
	virtual void SetSettingsFolder(const wxString& path);
	virtual void SetLogFolder(const wxString& path);
	virtual void SendSettingsFolder();
	virtual void SendLogFolder();
	virtual bool NeedsClose() const;
	virtual bool NeedsOpen() const;
	virtual bool NeedsShutdown() const;
	virtual bool NeedsInit() const;
	virtual bool NeedsLoad() const;
	virtual bool NeedsUnload() const;

	bool AreLoaded() const;
	bool AreAnyInitialized() const;
	wxString GetName(PluginId id) const;
	wxString GetVersion(PluginId id) const;

protected:
	virtual bool OpenPlugin_GS();
	virtual bool OpenPlugin_CDVD();
	virtual bool OpenPlugin_PAD();
	virtual bool OpenPlugin_SPU2();
	virtual bool OpenPlugin_DEV9();
	virtual bool OpenPlugin_USB();
	virtual bool OpenPlugin_FW();
	virtual void OpenPlugin_Mcd();
	virtual void ClosePlugin_GS();
	virtual void ClosePlugin_CDVD();
	virtual void ClosePlugin_PAD();
	virtual void ClosePlugin_SPU2();
	virtual void ClosePlugin_DEV9();
	virtual void ClosePlugin_USB();
	virtual void ClosePlugin_FW();
	virtual void ClosePlugin_Mcd();

	const McdComponentLibrary* mcdLibrary = nullptr;
	wxString pluginSettingsFolder;
	wxString pluginLogFolder;
	mutable RecursiveMutex statusMutex;
	std::atomic<u32> mcdOpen{0};
	std::unique_ptr<PluginStatus> records[PluginId_Count];

private:
	bool AnyPlugin(bool (SysCorePlugins::*status)(PluginId) const, bool wanted) const;
	bool OpenOne(PluginId id);
	void CloseOne(PluginId id);
	void SendFolder(const wxString& folder, PluginSetDirFn* PluginCommonEntries::*entry);
};

// The program's object is the application's manager, the core's test programs' the base one
// (CoreInstances.cpp): each program links exactly one definition.
extern SysCorePlugins& corePlugins;
