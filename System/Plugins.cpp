// Plug-in libraries: the component table, the global entry points and the binding of one library
// (PluginStatus construction). The manager owns the records and drives their life cycle.
#include "Plugins.h"

#include "PluginFallbacks.h"
#include "PluginExceptions.h"
#include "cdvd/CdvdSource.h"
#include "Utilities/StringUtils.h"
#include "Utilities/Translation.h"

#include <wx/filename.h>

#include <string>

// Turns a shared library on disk into callable entry points, and takes them away again when its
// record dies. Constant tables pair export names with the pointer variables they fill, and the
// PluginStatus constructor walks the table chosen by its id. Common entries land in the record
// itself, while per-type entries land in globals shared by the whole program. A small array
// remembers which record last filled the globals of each type, and the destructor consults it
// before clearing them. A record must therefore exist before the globals of its type are called,
// and must outlive those calls.
wxString PluginVersionText(u32 versionWord)
{
	// The middle byte, bits 16-23, is ignored. For example 0x03000105 gives 1 from bits 8-15, 5
	// from bits 0-7 and 3 from bits 24-31, so the text is "1.5.3".
	return wxString::Format("%d.%d.%d", int((versionWord >> 8) & 0xff), int(versionWord & 0xff),
		int((versionWord >> 24) & 0xff));
}

u32 PluginEmuVersionWord()
{
	// This layout differs from the one PluginVersionText reads, so the two must not be combined.
	// Version 1.4.2 would give 0x01040200, with the low byte left zero. Each part has to stay
	// below 256 or it spills into its neighbour, and the u32 casts keep the shift by 24 out of the
	// sign bit.
	return (u32(ORVEX_VERSION_MAJOR) << 24) | (u32(ORVEX_VERSION_MINOR) << 16) | (u32(ORVEX_VERSION_PATCH) << 8);
}

// Static storage makes these pointers null until a library is bound. The tables below take their
// addresses, so a new entry needs a definition here, an extern in the header and a table row.
GSopenFn* GSopen;
GSvsyncFn* GSvsync;
GSgifTransfer1Fn* GSgifTransfer1;
GSgifTransfer2Fn* GSgifTransfer2;
GSgifTransfer3Fn* GSgifTransfer3;
GSreadFIFO2Fn* GSreadFIFO2;
GSmakeSnapshotFn* GSmakeSnapshot;
PluginSetCallbackFn* GSirqCallback;
GSprintfFn* GSprintf;
GSsetBaseMemFn* GSsetBaseMem;
GSwriteCSRFn* GSwriteCSR;
GSsetGameCRCFn* GSsetGameCRC;
GSsetFrameSkipFn* GSsetFrameSkip;
GSsetVsyncFn* GSsetVsync;
GSsetExclusiveFn* GSsetExclusive;
GSchangeSaveStateFn* GSchangeSaveState;
GSgetTitleInfoFn* GSgetTitleInfo;
GSopen2Fn* GSopen2;
GSresetFn* GSreset;
GSsetupRecordingFn* GSsetupRecording;
GSmakeSnapshot2Fn* GSmakeSnapshot2;
GSgifSoftResetFn* GSgifSoftReset;
GSreadFIFOFn* GSreadFIFO;

PluginOpenFn* PADopen;
PADstartPollFn* PADstartPoll;
PADpollFn* PADpoll;
PADqueryFn* PADquery;
PADkeyEventFn* PADkeyEvent;
PADsetSlotFn* PADsetSlot;
PADqueryMtapFn* PADqueryMtap;
PADupdateFn* PADupdate;

PluginOpenFn* SPU2open;
SPU2resetFn* SPU2reset;
SPU2writeFn* SPU2write;
SPU2readFn* SPU2read;
SPU2dmaMemFn* SPU2readDMA4Mem;
SPU2dmaMemFn* SPU2readDMA7Mem;
SPU2dmaMemFn* SPU2writeDMA4Mem;
SPU2dmaMemFn* SPU2writeDMA7Mem;
SPU2interruptDMAFn* SPU2interruptDMA4;
SPU2interruptDMAFn* SPU2interruptDMA7;
SPU2ReadMemAddrFn* SPU2ReadMemAddr;
SPU2irqCallbackFn* SPU2irqCallback;
SPU2setClockPtrFn* SPU2setClockPtr;
PluginAsyncFn* SPU2async;
SPU2WriteMemAddrFn* SPU2WriteMemAddr;
SPU2setDMABaseAddrFn* SPU2setDMABaseAddr;
SPU2setupRecordingFn* SPU2setupRecording;

PluginOpenFn* USBopen;
PluginRead8Fn* USBread8;
PluginRead16Fn* USBread16;
PluginRead32Fn* USBread32;
PluginWrite8Fn* USBwrite8;
PluginWrite16Fn* USBwrite16;
PluginWrite32Fn* USBwrite32;
PluginSetCyclesCallbackFn* USBirqCallback;
PluginGetIrqHandlerFn* USBirqHandler;
PluginAsyncFn* USBasync;

PluginOpenFn* FWopen;
PluginRead32Fn* FWread32;
PluginWrite32Fn* FWwrite32;
PluginSetCallbackFn* FWirqCallback;

PluginOpenFn* DEV9open;
PluginRead8Fn* DEV9read8;
PluginRead16Fn* DEV9read16;
PluginRead32Fn* DEV9read32;
PluginWrite8Fn* DEV9write8;
PluginWrite16Fn* DEV9write16;
PluginWrite32Fn* DEV9write32;
DEV9dmaMemFn* DEV9readDMA8Mem;
DEV9dmaMemFn* DEV9writeDMA8Mem;
PluginSetCyclesCallbackFn* DEV9irqCallback;
PluginGetIrqHandlerFn* DEV9irqHandler;

namespace
{
	// One entry to look up: where it goes, and what happens when the library lacks it.
	struct EntryBinding
	{
		// A full export name in the per-type tables, but just the suffix in the constructor's
		// common table.
		const char* name;
		// The typed pointer variable seen as a void*, so one loop can fill slots of different
		// function types. This relies on function and object pointers sharing a representation, as
		// dlsym itself does.
		void** slot;
		void* fallback;  // taken when the entry is missing
		bool optional;   // missing leaves the slot null; otherwise missing without fallback fails
	};

	// The helpers tie each slot to an entry of its own type.
	template <typename F>
	EntryBinding Required(const char* name, F** slot)
	{
		// A null fallback together with optional being false is what makes the constructor throw
		// when the name is missing.
		return {name, reinterpret_cast<void**>(slot), nullptr, false};
	}

	template <typename F>
	EntryBinding WithFallback(const char* name, F** slot, F* fallback)
	{
		// F is deduced from both the slot and the fallback, so a fallback with a different
		// signature does not compile.
		return {name, reinterpret_cast<void**>(slot), reinterpret_cast<void*>(fallback), false};
	}

	template <typename F>
	EntryBinding Optional(const char* name, F** slot)
	{
		// The null is written on publishing too. Replacing a library that has GSreset by one that
		// lacks it thus leaves GSreset null instead of pointing into the old library.
		return {name, reinterpret_cast<void**>(slot), nullptr, true};
	}

	// Per type: the required entries in list order, then the optional ones.
	const EntryBinding gsEntries[] = {
		Required("GSopen", &GSopen),
		Required("GSvsync", &GSvsync),
		Required("GSgifTransfer1", &GSgifTransfer1),
		Required("GSgifTransfer2", &GSgifTransfer2),
		Required("GSgifTransfer3", &GSgifTransfer3),
		Required("GSreadFIFO2", &GSreadFIFO2),
		WithFallback("GSmakeSnapshot", &GSmakeSnapshot, FallbackGSmakeSnapshot),
		WithFallback("GSirqCallback", &GSirqCallback, FallbackGSirqCallback),
		WithFallback("GSprintf", &GSprintf, FallbackGSprintf),
		Required("GSsetBaseMem", &GSsetBaseMem),
		Required("GSwriteCSR", &GSwriteCSR),
		WithFallback("GSsetGameCRC", &GSsetGameCRC, FallbackGSsetGameCRC),
		WithFallback("GSsetFrameSkip", &GSsetFrameSkip, FallbackGSsetFrameSkip),
		WithFallback("GSsetVsync", &GSsetVsync, FallbackGSsetVsync),
		WithFallback("GSsetExclusive", &GSsetExclusive, FallbackGSsetExclusive),
		WithFallback("GSchangeSaveState", &GSchangeSaveState, FallbackGSchangeSaveState),
		WithFallback("GSgetTitleInfo", &GSgetTitleInfo, FallbackGSgetTitleInfo),
		Optional("GSopen2", &GSopen2),
		Optional("GSreset", &GSreset),
		Optional("GSsetupRecording", &GSsetupRecording),
		Optional("GSmakeSnapshot2", &GSmakeSnapshot2),
		Optional("GSgifSoftReset", &GSgifSoftReset),
		Optional("GSreadFIFO", &GSreadFIFO),
	};

	// PADkeyEvent is required here although the common keyEvent has a fallback, so a PAD library
	// without it is still refused.
	const EntryBinding padEntries[] = {
		Required("PADopen", &PADopen),
		Required("PADstartPoll", &PADstartPoll),
		Required("PADpoll", &PADpoll),
		Required("PADquery", &PADquery),
		Required("PADkeyEvent", &PADkeyEvent),
		WithFallback("PADsetSlot", &PADsetSlot, FallbackPADsetSlot),
		WithFallback("PADqueryMtap", &PADqueryMtap, FallbackPADqueryMtap),
		Optional("PADupdate", &PADupdate),
	};

	const EntryBinding spu2Entries[] = {
		Required("SPU2open", &SPU2open),
		WithFallback("SPU2reset", &SPU2reset, FallbackSPU2reset),
		Required("SPU2write", &SPU2write),
		Required("SPU2read", &SPU2read),
		Required("SPU2readDMA4Mem", &SPU2readDMA4Mem),
		Required("SPU2readDMA7Mem", &SPU2readDMA7Mem),
		Required("SPU2writeDMA4Mem", &SPU2writeDMA4Mem),
		Required("SPU2writeDMA7Mem", &SPU2writeDMA7Mem),
		Required("SPU2interruptDMA4", &SPU2interruptDMA4),
		Required("SPU2interruptDMA7", &SPU2interruptDMA7),
		Required("SPU2ReadMemAddr", &SPU2ReadMemAddr),
		Required("SPU2irqCallback", &SPU2irqCallback),
		Optional("SPU2setClockPtr", &SPU2setClockPtr),
		Optional("SPU2async", &SPU2async),
		Optional("SPU2WriteMemAddr", &SPU2WriteMemAddr),
		Optional("SPU2setDMABaseAddr", &SPU2setDMABaseAddr),
		Optional("SPU2setupRecording", &SPU2setupRecording),
	};

	// Into the disc layer's plug-in table; looked up open and close first.
	const EntryBinding cdvdEntries[] = {
		Required("CDVDopen", &cdvdPluginApi.open),
		Required("CDVDclose", &cdvdPluginApi.close),
		Required("CDVDreadTrack", &cdvdPluginApi.readTrack),
		Required("CDVDgetBuffer", &cdvdPluginApi.getBuffer),
		Required("CDVDreadSubQ", &cdvdPluginApi.readSubQ),
		Required("CDVDgetTN", &cdvdPluginApi.getTN),
		Required("CDVDgetTD", &cdvdPluginApi.getTD),
		Required("CDVDgetTOC", &cdvdPluginApi.getTOC),
		Required("CDVDgetDiskType", &cdvdPluginApi.getDiskType),
		Required("CDVDgetTrayStatus", &cdvdPluginApi.getTrayStatus),
		Required("CDVDctrlTrayOpen", &cdvdPluginApi.ctrlTrayOpen),
		Required("CDVDctrlTrayClose", &cdvdPluginApi.ctrlTrayClose),
		WithFallback("CDVDnewDiskCB", &cdvdPluginApi.newDiskCB, FallbackCDVDnewDiskCB),
		WithFallback("CDVDreadSector", &cdvdPluginApi.readSector, FallbackCDVDreadSector),
		WithFallback("CDVDgetBuffer2", &cdvdPluginApi.getBuffer2, FallbackCDVDgetBuffer2),
		WithFallback("CDVDgetDualInfo", &cdvdPluginApi.getDualInfo, FallbackCDVDgetDualInfo),
	};

	const EntryBinding usbEntries[] = {
		Required("USBopen", &USBopen),
		Required("USBread8", &USBread8),
		Required("USBread16", &USBread16),
		Required("USBread32", &USBread32),
		Required("USBwrite8", &USBwrite8),
		Required("USBwrite16", &USBwrite16),
		Required("USBwrite32", &USBwrite32),
		Required("USBirqCallback", &USBirqCallback),
		Required("USBirqHandler", &USBirqHandler),
		Optional("USBasync", &USBasync),
	};

	const EntryBinding fwEntries[] = {
		Required("FWopen", &FWopen),
		Required("FWread32", &FWread32),
		Required("FWwrite32", &FWwrite32),
		Required("FWirqCallback", &FWirqCallback),
	};

	// No row has a fallback or is optional, so a library lacking a single one of these names is
	// rejected.
	const EntryBinding dev9Entries[] = {
		Required("DEV9open", &DEV9open),
		Required("DEV9read8", &DEV9read8),
		Required("DEV9read16", &DEV9read16),
		Required("DEV9read32", &DEV9read32),
		Required("DEV9write8", &DEV9write8),
		Required("DEV9write16", &DEV9write16),
		Required("DEV9write32", &DEV9write32),
		Required("DEV9readDMA8Mem", &DEV9readDMA8Mem),
		Required("DEV9writeDMA8Mem", &DEV9writeDMA8Mem),
		Required("DEV9irqCallback", &DEV9irqCallback),
		Required("DEV9irqHandler", &DEV9irqHandler),
	};

	// Upper bound for the constructor's stack array. The largest table, the GS one, has 23 rows,
	// and Entries stops the build if a table outgrows the bound.
	constexpr size_t maxEntries = 32;

	// Drops the array length from the type so that tables of different sizes can sit in one array.
	struct TypeEntries
	{
		const EntryBinding* entries;
		size_t count;
	};

	template <size_t N>
	constexpr TypeEntries Entries(const EntryBinding (&entries)[N])
	{
		static_assert(N <= maxEntries, "the binding's scratch set is too small");
		return {entries, N};
	}

	// Indexed by PluginId, so the order here must match that enumeration; a swap would look up one
	// type's names in another type's library. The rows are not constant expressions, so a
	// PluginStatus must not be built from another file's static initialiser, which could run
	// before they are filled.
	const TypeEntries typeEntries[PluginId_Count] = {
		Entries(gsEntries), Entries(padEntries), Entries(spu2Entries), Entries(cdvdEntries),
		Entries(usbEntries), Entries(fwEntries), Entries(dev9Entries),
	};

	// The record whose library the global entry points of each type currently point into.
	const PluginStatus* entryPublisher[PluginId_Count];


	// Returns the error instead of throwing it, which keeps the throw visible at the call site.
	// Only the user text is translated, and a %s in either text passes through unfilled.
	Exception::PluginLoadError LoadError(PluginId id, const wxString& file, const wxString& diagnostic, const char* user)
	{
		Exception::PluginLoadError error(id);
		error.diagnosticMsg = diagnostic;
		error.userMsg = TranslateText(user);
		error.SetStreamName(file);
		return error;
	}
}

// A throw from this body means the destructor never runs, but the members already built are
// destroyed, the library among them. No init entry is called here, so a new record is bound but
// neither initialised nor opened.
PluginStatus::PluginStatus(PluginId id, const wxString& file)
	: pluginId(id)
	, fileName(file)
{
	const PluginInfo& info = pluginInfoTable[id];

	// This case throws a PluginInitError with no user text set, unlike the failures below, which
	// go through LoadError.
	if (file.IsEmpty())
	{
		Exception::PluginInitError error(id);
		error.diagnosticMsg = "Empty plugin filename";
		throw error;
	}

	// Checked apart from loading so that a missing file is not reported as an invalid library.
	if (!wxFileName::FileExists(file))
	{
		const char* text = "The configured %s plugin file was not found";
		throw LoadError(id, file, text, text);
	}

	if (!library.Load(file))
	{
		const char* text = "The configured %s plugin file is not a valid dynamic library";
		throw LoadError(id, file, text, text);
	}

	// dlsym logs nothing for a missing name, so no logging needs switching off around look-ups.
	auto getLibName = reinterpret_cast<PS2EgetLibNameFn*>(library.GetSymbol("PS2EgetLibName"));
	auto getLibVersion2 = reinterpret_cast<PS2EgetLibVersion2Fn*>(library.GetSymbol("PS2EgetLibVersion2"));
	auto setEmuVersion = reinterpret_cast<PS2EsetEmuVersionFn*>(library.GetSymbol("PS2EsetEmuVersion"));

	// Tested before any function of the library is called, so a file without these two names is
	// turned away first. PS2EsetEmuVersion may be absent.
	if (!getLibName || !getLibVersion2)
		throw LoadError(id, file, "%s plugin init failed: Method binding failure on GetLibName or GetLibVersion2.",
			"The configured %s plugin is not a Orvex plugin, or is for an older unsupported version of Orvex.");

	// Runs before the remaining look-ups, so a library rejected further down may already have
	// received this call.
	if (setEmuVersion)
		setEmuVersion("ORVEX", PluginEmuVersionWord());

	// A library may answer no name at all; it then has an empty display name.
	const char* libName = getLibName();
	displayName = libName ? FromUtf8(libName) : wxString();
	// The version is requested for this plug-in type, identified by its bit.
	versionText = PluginVersionText(getLibVersion2(info.typeBit));

	// Built locally because the slots lie inside this record. They can be written directly, since
	// a failure discards the record along with them.
	const EntryBinding commonEntries[] = {
		Required("init", &common.init),
		Required("close", &common.close),
		Required("shutdown", &common.shutdown),
		WithFallback("keyEvent", &common.keyEvent, FallbackKeyEvent),
		WithFallback("setSettingsDir", &common.setSettingsDir, FallbackSetDir),
		WithFallback("setLogDir", &common.setLogDir, FallbackSetDir),
		WithFallback("freeze", &common.freeze, FallbackFreeze),
		WithFallback("test", &common.test, FallbackTest),
		WithFallback("configure", &common.configure, FallbackConfigure),
		WithFallback("about", &common.about, FallbackAbout),
	};
	for (const EntryBinding& entry : commonEntries)
	{
		// The short name GS and the suffix init give "GSinit".
		const std::string name = std::string(info.shortName) + entry.name;
		void* address = library.GetSymbol(name.c_str());
		if (!address)
			address = entry.fallback;
		// The optional flag is not consulted, since no common row sets it; after this loop no
		// pointer in common is null.
		if (!address)
			throw LoadError(id, file, wxString::Format("\nMethod binding failure on: %s\n", name.c_str()),
				"Configured plugin is not a Orvex plugin, or is for an older unsupported version of Orvex.");
		*entry.slot = address;
	}

	// The type's entries go into a scratch set first: the global entry points must never point
	// into a library that a later step rejects and releases.
	const TypeEntries& entries = typeEntries[id];
	// Left uninitialised: the filling and publishing loops both stop at entries.count, so unused
	// elements are never read.
	void* scratch[maxEntries];
	for (size_t i = 0; i < entries.count; ++i)
	{
		const EntryBinding& entry = entries.entries[i];
		void* address = library.GetSymbol(entry.name);
		if (!address)
			address = entry.fallback;
		// For SPU2, a missing SPU2reset has already become its fallback, a missing SPU2async
		// passes as null, and a missing SPU2write throws. The first such gap in table order is the
		// one reported.
		if (!address && !entry.optional)
			throw LoadError(id, file,
				wxString::Format("\n%s plugin init error; Method binding failed: %s\n", info.shortName, entry.name),
				"Configured %s plugin is not a valid Orvex plugin, or is for an older unsupported version of Orvex.");
		scratch[i] = address;
	}

	// Runs after every name is resolved but before publishing, so a nonzero result leaves the
	// previous library's globals in place. A library without a test entry gets FallbackTest.
	const s32 testResult = common.test();
	if (testResult != 0)
		throw LoadError(id, file, wxString::Format("Plugin Test failure, return code: %d", testResult),
			"The plugin reports that your hardware or software/drivers are not supported.");

	// Nothing from here on throws, so the globals change as a complete set or not at all.
	for (size_t i = 0; i < entries.count; ++i)
		*entries.entries[i].slot = scratch[i];
	// Takes ownership from any earlier record of this type, whose destructor will then leave the
	// globals alone.
	entryPublisher[id] = this;
}

PluginStatus::~PluginStatus()
{
	// If record B was bound while record A of the same type still existed, destroying A finds B
	// here and skips the clearing, which would otherwise wipe B's live entries.
	if (entryPublisher[pluginId] == this)
	{
		const TypeEntries& entries = typeEntries[pluginId];
		// Slots holding built-in fallbacks are nulled as well, so afterwards no entry of this type
		// may be called until another library is bound.
		for (size_t i = 0; i < entries.count; ++i)
			*entries.entries[i].slot = nullptr;
		entryPublisher[pluginId] = nullptr;
	}
}
