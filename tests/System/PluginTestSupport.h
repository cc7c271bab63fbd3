// Shared by the plug-in tests: where our plug-ins are built, the call log of the recording
// variants, a snapshot of the global entry points and whether a library is still in the process.
#pragma once

#include "PluginCallLog.h"
#include "Plugins.h"
#include "cdvd/CdvdSource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

struct PluginComponent
{
	PluginId id;
	const char* prefix;
	const char* missingEntry;     // the one mandatory entry the "missing" variant lacks
	bool missingIsCommon;         // it is one of the common entries
};

inline const PluginComponent pluginComponents[] = {
	{PluginId_GS, "GS", "GSclose", true},
	{PluginId_PAD, "PAD", "PADpoll", false},
	{PluginId_SPU2, "SPU2", "SPU2write", false},
	{PluginId_CDVD, "CDVD", "CDVDreadTrack", false},
	{PluginId_USB, "USB", "USBirqHandler", false},
	{PluginId_FW, "FW", "FWwrite32", false},
	{PluginId_DEV9, "DEV9", "DEV9read8", false},
};

// A path or name of the tests' own (UTF-8) as the system's text.
inline wxString Text(const std::string& s)
{
	return wxString::FromUTF8(s.c_str());
}

inline void PrintTo(const PluginComponent& comp, std::ostream* os)
{
	*os << comp.prefix;
}

inline std::string TestPluginPath(const char* prefix, const char* variant)
{
	return std::string(ORVEX_TEST_PLUGIN_DIR) + "/" + prefix + "null-" + variant + ".so";
}

inline std::string NullPluginPath(const char* prefix)
{
	return std::string(ORVEX_PLUGIN_DIR) + "/" + prefix + "null.so";
}

// Whether the dynamic loader still holds the library (without loading it when it does not).
inline bool IsLibraryInProcess(const std::string& path)
{
	void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (!handle)
		return false;
	dlclose(handle);
	return true;
}

template <typename F>
void* EntryAddress(F* entry)
{
	return reinterpret_cast<void*>(entry);
}

// Every global entry point of one plug-in type, in the order of its lists.
inline std::vector<void*> EntryPointsOf(PluginId id)
{
	switch (id)
	{
		case PluginId_GS:
			return {EntryAddress(GSopen), EntryAddress(GSvsync), EntryAddress(GSgifTransfer1),
				EntryAddress(GSgifTransfer2), EntryAddress(GSgifTransfer3), EntryAddress(GSreadFIFO2),
				EntryAddress(GSmakeSnapshot), EntryAddress(GSirqCallback), EntryAddress(GSprintf),
				EntryAddress(GSsetBaseMem), EntryAddress(GSwriteCSR), EntryAddress(GSsetGameCRC),
				EntryAddress(GSsetFrameSkip), EntryAddress(GSsetVsync), EntryAddress(GSsetExclusive),
				EntryAddress(GSchangeSaveState), EntryAddress(GSgetTitleInfo), EntryAddress(GSopen2),
				EntryAddress(GSreset), EntryAddress(GSsetupRecording), EntryAddress(GSmakeSnapshot2),
				EntryAddress(GSgifSoftReset), EntryAddress(GSreadFIFO)};
		case PluginId_PAD:
			return {EntryAddress(PADopen), EntryAddress(PADstartPoll), EntryAddress(PADpoll),
				EntryAddress(PADquery), EntryAddress(PADkeyEvent), EntryAddress(PADsetSlot),
				EntryAddress(PADqueryMtap), EntryAddress(PADupdate)};
		case PluginId_SPU2:
			return {EntryAddress(SPU2open), EntryAddress(SPU2reset), EntryAddress(SPU2write),
				EntryAddress(SPU2read), EntryAddress(SPU2readDMA4Mem), EntryAddress(SPU2readDMA7Mem),
				EntryAddress(SPU2writeDMA4Mem), EntryAddress(SPU2writeDMA7Mem),
				EntryAddress(SPU2interruptDMA4), EntryAddress(SPU2interruptDMA7),
				EntryAddress(SPU2ReadMemAddr), EntryAddress(SPU2irqCallback), EntryAddress(SPU2setClockPtr),
				EntryAddress(SPU2async), EntryAddress(SPU2WriteMemAddr), EntryAddress(SPU2setDMABaseAddr),
				EntryAddress(SPU2setupRecording)};
		case PluginId_CDVD:
			return {EntryAddress(cdvdPluginApi.close), EntryAddress(cdvdPluginApi.open),
				EntryAddress(cdvdPluginApi.readTrack), EntryAddress(cdvdPluginApi.getBuffer),
				EntryAddress(cdvdPluginApi.readSubQ), EntryAddress(cdvdPluginApi.getTN),
				EntryAddress(cdvdPluginApi.getTD), EntryAddress(cdvdPluginApi.getTOC),
				EntryAddress(cdvdPluginApi.getDiskType), EntryAddress(cdvdPluginApi.getTrayStatus),
				EntryAddress(cdvdPluginApi.ctrlTrayOpen), EntryAddress(cdvdPluginApi.ctrlTrayClose),
				EntryAddress(cdvdPluginApi.newDiskCB), EntryAddress(cdvdPluginApi.readSector),
				EntryAddress(cdvdPluginApi.getBuffer2), EntryAddress(cdvdPluginApi.getDualInfo)};
		case PluginId_USB:
			return {EntryAddress(USBopen), EntryAddress(USBread8), EntryAddress(USBread16),
				EntryAddress(USBread32), EntryAddress(USBwrite8), EntryAddress(USBwrite16),
				EntryAddress(USBwrite32), EntryAddress(USBirqCallback), EntryAddress(USBirqHandler),
				EntryAddress(USBasync)};
		case PluginId_FW:
			return {EntryAddress(FWopen), EntryAddress(FWread32), EntryAddress(FWwrite32),
				EntryAddress(FWirqCallback)};
		case PluginId_DEV9:
			return {EntryAddress(DEV9open), EntryAddress(DEV9read8), EntryAddress(DEV9read16),
				EntryAddress(DEV9read32), EntryAddress(DEV9write8), EntryAddress(DEV9write16),
				EntryAddress(DEV9write32), EntryAddress(DEV9readDMA8Mem), EntryAddress(DEV9writeDMA8Mem),
				EntryAddress(DEV9irqCallback), EntryAddress(DEV9irqHandler)};
		default:
			return {};
	}
}
