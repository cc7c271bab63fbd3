// Built-in replacements for plug-in entries that a library may omit. They are called through the
// same entry points as the library's own entries, so they keep the plug-in calling convention.
#include "PluginFallbacks.h"

#include "Plugins.h"
#include "cdvd/CdvdSource.h"
#include "Utilities/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void PS2E_CALLBACK FallbackKeyEvent(PluginKeyEvent* ev)
{
}

void PS2E_CALLBACK FallbackSetDir(const char* dir)
{
}

// A library without state: it has nothing to save and accepts any state.
s32 PS2E_CALLBACK FallbackFreeze(int mode, PluginFreezeData* data)
{
	if (mode == PluginFreezeMode_Size && data)
		data->size = 0;
	return 0;
}

s32 PS2E_CALLBACK FallbackTest(void)
{
	return 0;
}

void PS2E_CALLBACK FallbackConfigure(void)
{
}

void PS2E_CALLBACK FallbackAbout(void)
{
}

void PS2E_CALLBACK FallbackGSmakeSnapshot(const char* path)
{
}

void PS2E_CALLBACK FallbackGSirqCallback(PluginCallbackFn* callback)
{
}

// The on-screen message of a GS without one goes to the log instead.
void PS2E_CDECL FallbackGSprintf(int timeout, const char* fmt, ...)
{
	char text[512];
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	ConsoleWriteLine(MainConsole, "%s", text);
}

void PS2E_CALLBACK FallbackGSsetGameCRC(u32 crc, int options)
{
}

void PS2E_CALLBACK FallbackGSsetFrameSkip(int frameskip)
{
}

void PS2E_CALLBACK FallbackGSsetVsync(int enabled)
{
}

void PS2E_CALLBACK FallbackGSsetExclusive(int exclusive)
{
}

void PS2E_CALLBACK FallbackGSchangeSaveState(int slot, const char* fileName)
{
}

void PS2E_CALLBACK FallbackGSgetTitleInfo(char* dest)
{
	std::strcpy(dest, "GS");
}

// Without multitap support no slot holds a pad.
s32 PS2E_CALLBACK FallbackPADsetSlot(u8 port, u8 slot)
{
	return 0;
}

s32 PS2E_CALLBACK FallbackPADqueryMtap(u8 port)
{
	return 0;
}

// Reset through the registers: the core attribute registers of both SPU2 cores.
void PS2E_CALLBACK FallbackSPU2reset(void)
{
	SPU2write(0x1f90019a, 0x8000);
	SPU2write(0x1f90059a, 0x8000);
}

void PS2E_CALLBACK FallbackCDVDnewDiskCB(PluginCallbackFn* callback)
{
}

// A synchronous read made of a started read and a copy of its data.
s32 PS2E_CALLBACK FallbackCDVDreadSector(u8* buffer, u32 lsn, int mode)
{
	if (cdvdActiveApi->readTrack(lsn, mode) < 0)
		return -1;
	static const u32 blockSizes[4] = {2352, 2340, 2328, 2048};
	if (mode >= 0 && mode < 4)
		cdvdLastReadSize = blockSizes[mode];
	cdvdLastReadSector = lsn;
	return cdvdActiveApi->getBuffer2(buffer);
}

s32 PS2E_CALLBACK FallbackCDVDgetBuffer2(u8* buffer)
{
	const u8* data = cdvdActiveApi->getBuffer();
	if (!data)
		return -2;
	std::memcpy(buffer, data, cdvdLastReadSize);
	return 0;
}

// The layer break from the table of contents. Answers like every disc source (0 ok, -1 failure),
// not 1 for success and 0 for a missing table: the disc-type detection reads only 0 as an answer,
// so it would never see a dual-layer disc, and would trust unwritten results. Without a table of
// contents it reports a single-layer disc rather than leaving the results unwritten.
s32 PS2E_CALLBACK FallbackCDVDgetDualInfo(s32* dualType, u32* layer1Start)
{
	u8 toc[CdvdTocSize] = {};
	if (cdvdActiveApi->getTOC(toc) != 0)
	{
		*dualType = 0;
		*layer1Start = 0;
		return -1;
	}
	const u8 b = toc[14];
	const u8* start;
	if ((b & 0x60) && (b & 0x10))
	{
		*dualType = 2;
		start = &toc[25];
	}
	else
	{
		*dualType = (b & 0x60) ? 1 : 0;
		start = &toc[21];
	}
	*layer1Start = ((u32(start[0]) << 16) | (u32(start[1]) << 8) | start[2]) - 0x2FFFF;
	return 0;
}
