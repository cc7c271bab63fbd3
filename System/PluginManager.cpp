// SysCorePlugins: the life cycle of the seven plug-in libraries and the memory-card component,
// their freeze sections, folders and key events. Plug-in entries for init, shutdown, freeze,
// configure, key events and folders run under statusMutex; the open entries run without it.
#include "PluginManager.h"

#include "MemoryCardFile.h"
#include "ee/GsThread.h"
#include "PluginExceptions.h"
#include "SaveState.h"
#include "cdvd/CdvdDrive.h"
#include "cdvd/CdvdSource.h"
#include "cdvd/IsoImage.h"
#include "IopMemory.h"
#include "IopPluginCallbacks.h"
#include "iop/R3000.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/Translation.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

GsWindowHandle gsWindowHandle = nullptr;
McdComponentApi* mcdComponent = nullptr;

namespace
{
	// The collective messages of the manager.
	constexpr ConsoleColor Color_Plugins = 13;

	// The PAD's own init takes the ports to initialise; the record's common init entry is this
	// wrapper, which asks for both ports (a call through the common type would pass none and
	// unbalance the callee-cleans stack).
	PADinitFn* padInitEntry = nullptr;

	s32 PS2E_CALLBACK padInitBothPorts()
	{
		return padInitEntry(3);
	}

	const char* ShortName(PluginId id)
	{
		return pluginInfoTable[id].shortName;
	}

	// Loops over all plug-ins: forward for load, init and open, backward for the rest.
	const PluginId forwardOrder[PluginId_Count] = {
		PluginId_GS, PluginId_PAD, PluginId_SPU2, PluginId_CDVD, PluginId_USB, PluginId_FW, PluginId_DEV9,
	};
}

SysCorePlugins::SysCorePlugins() = default;

SysCorePlugins::~SysCorePlugins()
{
	try
	{
		Unload();
	}
	DestructorCatchAll("SysCorePlugins::~SysCorePlugins")
}

// ------------------------------------------------------------------------------------------
// Load and unload

void SysCorePlugins::Load(const wxString (&fileNames)[PluginId_Count])
{
	if (!NeedsLoad())
		return;

	wxLogNull noGuiLog;
	ConsoleWriteLineColored(MainConsole, Color_Plugins, "\nLoading plugins...");
	// Each "Binding" line is indented by the single load.
	for (PluginId id : forwardOrder)
	{
		Load(id, fileNames[id]);
		// A cancelled loader stops between plug-ins.
		wxMilliSleep(2);
		if (Threading::rvThread* thread = Threading::GetCurrentThread())
			thread->TestCancel();
	}

	if (cdvdPluginApi.newDiskCB)
		cdvdPluginApi.newDiskCB(cdvdNewDiskCallback);

	ConsoleWriteLineColored(MainConsole, Color_Plugins, "Plugins loaded successfully.\n");

	mcdLibrary = &mcdLibraryBuiltin;
	SendLogFolder();
	SendSettingsFolder();
}

void SysCorePlugins::Load(PluginId id, const wxString& fileName)
{
	MutexLock lock(statusMutex);
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(MainConsole, "Binding %s\t: %s ", ShortName(id), static_cast<const char*>(fileName.utf8_str()));
	}
	std::unique_ptr<PluginStatus> record(new PluginStatus(id, fileName));
	// Here rather than after the whole set: a PAD loaded on its own (a single plug-in
	// reloaded) must get the wrapper too.
	if (id == PluginId_PAD)
	{
		padInitEntry = reinterpret_cast<PADinitFn*>(reinterpret_cast<void*>(record->common.init));
		record->common.init = padInitBothPorts;
	}
	records[id] = std::move(record);
	// Init needs the memory-card library also when the plug-ins were loaded one by one.
	if (!mcdLibrary)
		mcdLibrary = &mcdLibraryBuiltin;
}

void SysCorePlugins::Unload(PluginId id)
{
	MutexLock lock(statusMutex);
	std::unique_ptr<PluginStatus> record(std::move(records[id]));
}

void SysCorePlugins::Unload()
{
	if (AreAnyInitialized())
		ConsoleWarning(MainConsole, "(SysCorePlugins) Warning: Unloading plugins prior to shutdown!");
	if (!NeedsUnload())
		return;
	for (int i = PluginId_Count - 1; i >= 0; --i)
		Unload(forwardOrder[i]);
}

// ------------------------------------------------------------------------------------------
// Init and shutdown

void SysCorePlugins::Init(PluginId id)
{
	MutexLock lock(statusMutex);
	PluginStatus* record = records[id].get();
	if (!record || record->isInitialized)
		return;
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(MainConsole, "Init %s", ShortName(id));
	}
	if (record->common.init() != 0)
		throw Exception::PluginInitError(id);
	record->isInitialized = true;
}

bool SysCorePlugins::Init()
{
	if (!NeedsInit())
		return false;

	ConsoleWriteLineColored(MainConsole, Color_Plugins, "\nInitializing plugins...");
	for (PluginId id : forwardOrder)
		Init(id);

	if (!mcdComponent)
	{
		mcdComponent = mcdLibrary ? mcdLibrary->NewInstance(PluginId_Mcd) : nullptr;
		if (!mcdComponent)
		{
			Exception::PluginInitError error(PluginId_Mcd);
			error.SetMessages("Internal Memorycard Plugin failed to initialize.");
			throw error;
		}
	}

	ConsoleWriteLineColored(MainConsole, Color_Plugins, "Plugins initialized successfully.\n");
	return true;
}

void SysCorePlugins::Shutdown(PluginId id)
{
	MutexLock lock(statusMutex);
	PluginStatus* record = records[id].get();
	if (!record || !record->isInitialized)
		return;
	if (DevelLogEnabled)
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(DevelConsole, "Shutdown %s", ShortName(id));
	}
	record->isInitialized = false;
	record->common.shutdown();
}

void SysCorePlugins::Shutdown()
{
	if (!NeedsShutdown())
		return;
	OrvexAssertMsg(!NeedsClose(), L"Plugins must be closed before they are shut down.");

	mtgsThread.Cancel(true);
	for (int i = PluginId_Count - 1; i >= 0; --i)
		Shutdown(forwardOrder[i]);

	if (mcdComponent)
	{
		if (mcdLibrary)
			mcdLibrary->DeleteInstance(mcdComponent);
		mcdComponent = nullptr;
	}
}

// ------------------------------------------------------------------------------------------
// Open and close

void SysCorePlugins::Open(PluginId id)
{
	if (IsOpen(id))
		return;
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(MainConsole, "Opening %s", ShortName(id));
	}
	// An entry of a library that is not bound is a null pointer.
	if (!IsLoaded(id) || !OpenOne(id))
		throw Exception::PluginOpenError(id);

	MutexLock lock(statusMutex);
	if (PluginStatus* record = records[id].get())
		record->isOpened = true;
}

void SysCorePlugins::Open()
{
	Init();
	if (!NeedsOpen())
		return;

	ConsoleWriteLineColored(MainConsole, Color_Plugins, "Opening plugins...");
	SendSettingsFolder();

	for (PluginId id : forwardOrder)
	{
		Open(id);
		// A GS without GSopen2 opens its own window, which the PAD's open already needs.
		if (id == PluginId_GS && !GSopen2)
			mtgsThread.WaitUntilOpen();
	}
	if (GSopen2)
		mtgsThread.WaitUntilOpen();

	if (mcdOpen.exchange(1) == 0)
		OpenPlugin_Mcd();

	ConsoleWriteLineColored(MainConsole, Color_Plugins, "Plugins opened successfully.");
}

bool SysCorePlugins::OpenOne(PluginId id)
{
	switch (id)
	{
		case PluginId_GS: return OpenPlugin_GS();
		case PluginId_PAD: return OpenPlugin_PAD();
		case PluginId_SPU2: return OpenPlugin_SPU2();
		case PluginId_CDVD: return OpenPlugin_CDVD();
		case PluginId_USB: return OpenPlugin_USB();
		case PluginId_FW: return OpenPlugin_FW();
		case PluginId_DEV9: return OpenPlugin_DEV9();
		default: return false;
	}
}

void SysCorePlugins::CloseOne(PluginId id)
{
	switch (id)
	{
		case PluginId_GS: ClosePlugin_GS(); break;
		case PluginId_PAD: ClosePlugin_PAD(); break;
		case PluginId_SPU2: ClosePlugin_SPU2(); break;
		case PluginId_CDVD: ClosePlugin_CDVD(); break;
		case PluginId_USB: ClosePlugin_USB(); break;
		case PluginId_FW: ClosePlugin_FW(); break;
		case PluginId_DEV9: ClosePlugin_DEV9(); break;
		default: break;
	}
}

bool SysCorePlugins::OpenPlugin_GS()
{
	// Starting the thread again drops what the last one captured: an error nobody has seen
	// yet comes out here instead.
	mtgsThread.RethrowCapturedError();
	mtgsThread.Resume();
	return true;
}

bool SysCorePlugins::OpenPlugin_CDVD()
{
	return cdvdSourceOpen();
}

bool SysCorePlugins::OpenPlugin_PAD()
{
	return PADopen(&gsWindowHandle) == 0;
}

bool SysCorePlugins::OpenPlugin_SPU2()
{
	if (SPU2open(&gsWindowHandle) != 0)
		return false;
	SPU2irqCallback(psxSpu2IrqCallback, psxDmaSpu2Core0Done, psxDmaSpu2Core1Done);
	if (SPU2setDMABaseAddr)
		SPU2setDMABaseAddr(iopRam);
	if (SPU2setClockPtr)
		SPU2setClockPtr(&iopRegs.cycle);
	return true;
}

namespace
{
	// DEV9 and USB: the stored interrupt handler is cleared first, then taken from the opened
	// library once it has the IOP's callback.
	bool OpenWithInterruptHandler(PluginOpenFn* open, PluginSetCyclesCallbackFn* setCallback,
		PluginCyclesCallbackFn* callback, PluginGetIrqHandlerFn* getHandler, PluginIrqHandlerFn*& handler)
	{
		handler = nullptr;
		if (open(&gsWindowHandle) != 0)
			return false;
		setCallback(callback);
		handler = getHandler();
		return true;
	}
}

bool SysCorePlugins::OpenPlugin_DEV9()
{
	return OpenWithInterruptHandler(DEV9open, DEV9irqCallback, psxDev9IrqCallback, DEV9irqHandler, dev9IrqHandler);
}

bool SysCorePlugins::OpenPlugin_USB()
{
	return OpenWithInterruptHandler(USBopen, USBirqCallback, psxUsbIrqCallback, USBirqHandler, usbIrqHandler);
}

bool SysCorePlugins::OpenPlugin_FW()
{
	if (FWopen(&gsWindowHandle) != 0)
		return false;
	FWirqCallback(psxFwIrqCallback);
	return true;
}

void SysCorePlugins::OpenPlugin_Mcd()
{
	MutexLock lock(statusMutex);
	if (mcdComponent)
		mcdComponent->Open(mcdComponent, nullptr);
}

void SysCorePlugins::Close()
{
	if (!NeedsClose())
		return;
	if (mcdOpen.exchange(0) != 0)
		ClosePlugin_Mcd();
	for (int i = PluginId_Count - 1; i >= 0; --i)
		Close(forwardOrder[i]);
}

void SysCorePlugins::Close(PluginId id)
{
	if (!IsOpen(id))
		return;
	if (!mtgsThread.IsCurrentThread())
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(MainConsole, "Closing %s", ShortName(id));
	}
	CloseOne(id);

	MutexLock lock(statusMutex);
	if (PluginStatus* record = records[id].get())
		record->isOpened = false;
}

void SysCorePlugins::ClosePlugin_GS()
{
	if (mtgsThread.IsCurrentThread())
	{
		MutexLock lock(statusMutex);
		if (PluginStatus* record = records[PluginId_GS].get())
			record->common.close();
		return;
	}
	// A GS that owns its window takes the PAD's input with it.
	if (!GSopen2)
		Close(PluginId_PAD);
	mtgsThread.Suspend(true);
}

void SysCorePlugins::ClosePlugin_CDVD()
{
	isoRelease(cdvdBlockDumpImage);
	cdvdBlockDumpImage = nullptr;
	if (cdvdActiveApi && cdvdActiveApi->close)
		cdvdActiveApi->close();
	cdvdDiscTypeCache = -1;
}

#define ORVEX_CLOSE_COMMON(name, id) \
	void SysCorePlugins::name() \
	{ \
		MutexLock lock(statusMutex); \
		if (PluginStatus* record = records[id].get()) \
			record->common.close(); \
	}

ORVEX_CLOSE_COMMON(ClosePlugin_PAD, PluginId_PAD)
ORVEX_CLOSE_COMMON(ClosePlugin_SPU2, PluginId_SPU2)
ORVEX_CLOSE_COMMON(ClosePlugin_DEV9, PluginId_DEV9)
ORVEX_CLOSE_COMMON(ClosePlugin_USB, PluginId_USB)
ORVEX_CLOSE_COMMON(ClosePlugin_FW, PluginId_FW)

#undef ORVEX_CLOSE_COMMON

void SysCorePlugins::ClosePlugin_Mcd()
{
	MutexLock lock(statusMutex);
	if (mcdComponent)
		mcdComponent->Close(mcdComponent);
}

// ------------------------------------------------------------------------------------------
// Status

bool SysCorePlugins::IsOpen(PluginId id) const
{
	MutexLock lock(statusMutex);
	const PluginStatus* record = records[id].get();
	return record && record->isInitialized && record->isOpened;
}

bool SysCorePlugins::IsInitialized(PluginId id) const
{
	MutexLock lock(statusMutex);
	const PluginStatus* record = records[id].get();
	return record && record->isInitialized;
}

bool SysCorePlugins::IsLoaded(PluginId id) const
{
	MutexLock lock(statusMutex);
	return records[id] != nullptr;
}

// Whether some plug-in's status answer is the wanted one.
bool SysCorePlugins::AnyPlugin(bool (SysCorePlugins::*status)(PluginId) const, bool wanted) const
{
	MutexLock lock(statusMutex);
	for (PluginId id : forwardOrder)
		if ((this->*status)(id) == wanted)
			return true;
	return false;
}

bool SysCorePlugins::NeedsClose() const
{
	return AnyPlugin(&SysCorePlugins::IsOpen, true);
}

bool SysCorePlugins::NeedsOpen() const
{
	return AnyPlugin(&SysCorePlugins::IsOpen, false);
}

bool SysCorePlugins::NeedsShutdown() const
{
	return AnyPlugin(&SysCorePlugins::IsInitialized, true);
}

bool SysCorePlugins::NeedsInit() const
{
	return AnyPlugin(&SysCorePlugins::IsInitialized, false);
}

bool SysCorePlugins::NeedsLoad() const
{
	return AnyPlugin(&SysCorePlugins::IsLoaded, false);
}

bool SysCorePlugins::NeedsUnload() const
{
	return AnyPlugin(&SysCorePlugins::IsLoaded, true);
}

bool SysCorePlugins::AreLoaded() const
{
	MutexLock lock(statusMutex);
	return !NeedsLoad();
}

bool SysCorePlugins::AreAnyInitialized() const
{
	return NeedsShutdown();
}

wxString SysCorePlugins::GetName(PluginId id) const
{
	MutexLock lock(statusMutex);
	if (const PluginStatus* record = records[id].get())
		return record->displayName;
	return TranslateText("Unloaded Plugin");
}

wxString SysCorePlugins::GetVersion(PluginId id) const
{
	MutexLock lock(statusMutex);
	if (const PluginStatus* record = records[id].get())
		return record->versionText;
	return L"0.0";
}

// ------------------------------------------------------------------------------------------
// Freeze

// Not under statusMutex: a GS freeze waits for the GS thread, which takes it.
void SysCorePlugins::Freeze(PluginId id, StateStream& stream)
{
	{
		ConsoleIndentGuard indent;
		ConsoleWriteLine(MainConsole, "%s %s", stream.IsSaving() ? "Saving" : "Loading", ShortName(id));
	}

	PluginFreezeData data = {0, nullptr};
	if (!DoFreeze(id, PluginFreezeMode_Size, &data))
		data.size = 0;
	const s32 reported = data.size;
	// A plug-in that cannot say how much it saves fails the save; nothing is written for it.
	if (stream.IsSaving() && reported < 0)
		throw Exception::FreezePluginFailure(id);

	s32 size = reported;
	stream.Freeze(size);
	if (stream.IsLoading() && size == 0)
	{
		if (reported != 0)
			ConsoleWarning(MainConsole, "Warning: No data for this plugin was found. Plugin status may be unpredictable.");
		return;
	}
	if (size == 0)
		return;

	// A stored size is outside data: PrepBlock refuses one that is negative or larger than
	// what the buffer holds.
	stream.PrepBlock(size);
	data.size = size;
	data.data = stream.GetBlockPtr();

	if (stream.IsSaving())
	{
		if (!DoFreeze(id, PluginFreezeMode_Save, &data))
			throw Exception::FreezePluginFailure(id);
	}
	else if (!DoFreeze(id, PluginFreezeMode_Load, &data))
		throw Exception::ThawPluginFailure(id);

	// The plug-in may leave a smaller size, never more than the block it was given.
	if (data.size < 0 || data.size > size)
	{
		if (stream.IsSaving())
			throw Exception::FreezePluginFailure(id);
		throw Exception::ThawPluginFailure(id);
	}
	stream.CommitBlock(data.size);
}

bool SysCorePlugins::DoFreeze(PluginId id, int mode, PluginFreezeData* data)
{
	if (!IsLoaded(id))
		return true;

	if (id == PluginId_GS && !mtgsThread.IsCurrentThread())
	{
		// The GS library is frozen on its own thread, which must have it open.
		Open(PluginId_GS);
		// A request the GS thread never ran reads as failed.
		MtgsFreezeRequest request = {data, -1};
		mtgsThread.PostPointerCommand(mode, &request);
		mtgsThread.Resume();
		mtgsThread.WaitForIdle();
		return request.result != -1;
	}

	MutexLock lock(statusMutex);
	PluginStatus* record = records[id].get();
	return !record || record->common.freeze(mode, data) != -1;
}

// ------------------------------------------------------------------------------------------
// Key events, configuration and folders

bool SysCorePlugins::SendKeyEvent(const PluginKeyEvent& event)
{
	MutexLock lock(statusMutex);
	for (PluginId id : forwardOrder)
	{
		if (id == PluginId_PAD || !records[id])
			continue;
		PluginKeyEvent copy = event;
		records[id]->common.keyEvent(&copy);
	}
	return false;
}

void SysCorePlugins::Configure(PluginId id)
{
	MutexLock lock(statusMutex);
	if (PluginStatus* record = records[id].get())
		record->common.configure();
}

namespace
{
	void StoreFolder(wxString& stored, const wxString& path)
	{
		wxString folder = path;
		if (!folder.IsEmpty() && !wxFileName::IsPathSeparator(folder.Last()))
			folder += wxFileName::GetPathSeparator();
		if (folder != stored)
			stored = folder;
	}
}

void SysCorePlugins::SetSettingsFolder(const wxString& path)
{
	MutexLock lock(statusMutex);
	StoreFolder(pluginSettingsFolder, path);
}

void SysCorePlugins::SetLogFolder(const wxString& path)
{
	MutexLock lock(statusMutex);
	StoreFolder(pluginLogFolder, path);
}

void SysCorePlugins::SendFolder(const wxString& folder, PluginSetDirFn* PluginCommonEntries::*entry)
{
	MutexLock lock(statusMutex);
	if (folder.IsEmpty())
		return;
	const wxScopedCharBuffer utf8 = folder.utf8_str();
	for (PluginId id : forwardOrder)
		if (PluginStatus* record = records[id].get())
			(record->common.*entry)(utf8.data());
}

void SysCorePlugins::SendSettingsFolder()
{
	SendFolder(pluginSettingsFolder, &PluginCommonEntries::setSettingsDir);
}

void SysCorePlugins::SendLogFolder()
{
	SendFolder(pluginLogFolder, &PluginCommonEntries::setLogDir);
}
