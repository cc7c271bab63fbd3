// Plug-in libraries: the component table, the binding of one library (PluginStatus) and the global
// entry points through which emulation code calls the plug-ins directly.
#pragma once

#include "PluginAbi.h"
#include "PluginInfo.h"
#include "Utilities/HostDynamicLibrary.h"
#include "Utilities/Types.h"

#include <wx/string.h>

// "%d.%d.%d" of bits 8-15, 0-7 and 24-31 of a library's version word.
wxString PluginVersionText(u32 versionWord);
// What PS2EsetEmuVersion is told: major, minor and patch of this build in bits 24-31, 16-23, 8-15.
u32 PluginEmuVersionWord();

// The entries every plug-in exports as its short name followed by the suffix, in that order. The
// PAD's init really takes the ports to initialise (PADinitFn) and its keyEvent is the per-type
// PADkeyEvent: neither may be called through these types.
struct PluginCommonEntries
{
	PluginInitFn* init;
	PluginCloseFn* close;
	PluginShutdownFn* shutdown;
	PluginKeyEventFn* keyEvent;
	PluginSetDirFn* setSettingsDir;
	PluginSetDirFn* setLogDir;
	PluginFreezeFn* freeze;
	PluginTestFn* test;
	PluginConfigureFn* configure;
	PluginAboutFn* about;
};

// One loaded and bound plug-in library. The constructor loads and validates the library, binds its
// entries (with the built-in fallbacks for those it may omit) and only then writes the global entry
// points of its type, or throws and leaves the globals and the process as they were.
class PluginStatus
{
public:
	PluginStatus(PluginId id, const wxString& fileName);
	// Releases the library; the global entry points that this record published are cleared
	// first, so that none of them is left pointing into the released library.
	~PluginStatus();
	PluginStatus(const PluginStatus&) = delete;
	PluginStatus& operator=(const PluginStatus&) = delete;

	PluginId pluginId;
	bool isInitialized = false;
	bool isOpened = false;
	wxString fileName;
	wxString displayName;
	wxString versionText;
	PluginCommonEntries common = {};

private:
	HostDynamicLibrary library;
};

// The per-type entry points: one global pointer per entry, bound from the loaded library of that
// type. Required entries are never null once a library is bound; optional ones are null when the
// library lacks them, and callers skip the feature then. The CDVD entries are bound into
// cdvdPluginApi (iop/cdvd/CdvdSource.h).
extern GSopenFn* GSopen;
extern GSvsyncFn* GSvsync;
extern GSgifTransfer1Fn* GSgifTransfer1;
extern GSgifTransfer2Fn* GSgifTransfer2;
extern GSgifTransfer3Fn* GSgifTransfer3;
extern GSreadFIFO2Fn* GSreadFIFO2;
extern GSmakeSnapshotFn* GSmakeSnapshot;
extern PluginSetCallbackFn* GSirqCallback;
extern GSprintfFn* GSprintf;
extern GSsetBaseMemFn* GSsetBaseMem;
extern GSwriteCSRFn* GSwriteCSR;
extern GSsetGameCRCFn* GSsetGameCRC;
extern GSsetFrameSkipFn* GSsetFrameSkip;
extern GSsetVsyncFn* GSsetVsync;
extern GSsetExclusiveFn* GSsetExclusive;
extern GSchangeSaveStateFn* GSchangeSaveState;
extern GSgetTitleInfoFn* GSgetTitleInfo;
extern GSopen2Fn* GSopen2;
extern GSresetFn* GSreset;
extern GSsetupRecordingFn* GSsetupRecording;
extern GSmakeSnapshot2Fn* GSmakeSnapshot2;
extern GSgifSoftResetFn* GSgifSoftReset;
extern GSreadFIFOFn* GSreadFIFO;

extern PluginOpenFn* PADopen;
extern PADstartPollFn* PADstartPoll;
extern PADpollFn* PADpoll;
extern PADqueryFn* PADquery;
extern PADkeyEventFn* PADkeyEvent;
extern PADsetSlotFn* PADsetSlot;
extern PADqueryMtapFn* PADqueryMtap;
extern PADupdateFn* PADupdate;

extern PluginOpenFn* SPU2open;
extern SPU2resetFn* SPU2reset;
extern SPU2writeFn* SPU2write;
extern SPU2readFn* SPU2read;
extern SPU2dmaMemFn* SPU2readDMA4Mem;
extern SPU2dmaMemFn* SPU2readDMA7Mem;
extern SPU2dmaMemFn* SPU2writeDMA4Mem;
extern SPU2dmaMemFn* SPU2writeDMA7Mem;
extern SPU2interruptDMAFn* SPU2interruptDMA4;
extern SPU2interruptDMAFn* SPU2interruptDMA7;
extern SPU2ReadMemAddrFn* SPU2ReadMemAddr;
extern SPU2irqCallbackFn* SPU2irqCallback;
extern SPU2setClockPtrFn* SPU2setClockPtr;
extern PluginAsyncFn* SPU2async;
extern SPU2WriteMemAddrFn* SPU2WriteMemAddr;
extern SPU2setDMABaseAddrFn* SPU2setDMABaseAddr;
extern SPU2setupRecordingFn* SPU2setupRecording;

extern PluginOpenFn* USBopen;
extern PluginRead8Fn* USBread8;
extern PluginRead16Fn* USBread16;
extern PluginRead32Fn* USBread32;
extern PluginWrite8Fn* USBwrite8;
extern PluginWrite16Fn* USBwrite16;
extern PluginWrite32Fn* USBwrite32;
extern PluginSetCyclesCallbackFn* USBirqCallback;
extern PluginGetIrqHandlerFn* USBirqHandler;
extern PluginAsyncFn* USBasync;

extern PluginOpenFn* FWopen;
extern PluginRead32Fn* FWread32;
extern PluginWrite32Fn* FWwrite32;
extern PluginSetCallbackFn* FWirqCallback;

extern PluginOpenFn* DEV9open;
extern PluginRead8Fn* DEV9read8;
extern PluginRead16Fn* DEV9read16;
extern PluginRead32Fn* DEV9read32;
extern PluginWrite8Fn* DEV9write8;
extern PluginWrite16Fn* DEV9write16;
extern PluginWrite32Fn* DEV9write32;
extern DEV9dmaMemFn* DEV9readDMA8Mem;
extern DEV9dmaMemFn* DEV9writeDMA8Mem;
extern PluginSetCyclesCallbackFn* DEV9irqCallback;
extern PluginGetIrqHandlerFn* DEV9irqHandler;
