// The ISO source: the disc-source table over a disc-image file, and the search for the second
// layer of a dual-layer DVD image with its cache "LayerBreakCache.ini". It reports failures only
// as log lines and -1 answers, never by throwing.
#include "CdvdSource.h"

#include "IsoImage.h"
#include "System/SysSettings.h"
#include "Utilities/Console.h"
#include "Utilities/IniAccess.h"
#include "Utilities/StringHash.h"

#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstring>
#include <memory>

IsoImage* isoSourceImage = nullptr;
int isoLayer1Start = -1;

namespace
{
	int isoDiscType = CdvdDisc_None;
	alignas(16) u8 isoSectorBuffer[IsoRawSectorSize];
	u8* isoSectorData = isoSectorBuffer;
	u32 isoSectorSize = 2048;

	// Where each mode's data begins in the raw sector buffer, and how long it is.
	struct ModeWindow
	{
		u32 offset;
		u32 size;
	};
	const ModeWindow isoModeWindows[] = {{0, 2352}, {12, 2340}, {24, 2328}, {24, 2048}};

	// A negative sector (as a signed number) counts from the end; false for sectors past the
	// end. The sector equal to the count passes, as the image layer checks it again.
	bool isoSourceSector(u32& lsn)
	{
		if (!isoSourceImage)
			return false;
		if (static_cast<s32>(lsn) < 0)
			lsn += isoSourceImage->blocks;
		return lsn <= isoSourceImage->blocks;
	}

	// Points the data of the last read at the mode's window; a version-3 dump holds only the
	// block's own bytes, from the buffer's start.
	void isoSetSectorData(int mode)
	{
		if (mode >= 0 && mode <= 3)
		{
			isoSectorData = isoSectorBuffer + isoModeWindows[mode].offset;
			isoSectorSize = isoModeWindows[mode].size;
		}
		else
			isoSectorData = isoSectorBuffer;
		if (isoSourceImage->flags & IsoFlag_BlockDumpV3)
			isoSectorData = isoSectorBuffer;
	}

	// Reads into the sector buffer; a failed read leaves zeros there, not the previous sector.
	bool isoSourceRead(u32 lsn, int mode)
	{
		const bool ok = isoReadBlock(isoSectorBuffer, isoSourceImage, lsn);
		if (!ok)
			std::memset(isoSectorBuffer, 0, sizeof(isoSectorBuffer));
		isoSetSectorData(mode);
		return ok;
	}

	bool isoBlockHasCD001(u32 sector, u8* buffer)
	{
		// A dump answers only for the sectors it holds: the layer search through a dump of a few
		// sectors must not ask for, and log, every one it lacks.
		if (isoSourceImage->IsBlockDump())
		{
			const auto& lookup = isoSourceImage->dumpLookup;
			const auto found = std::lower_bound(lookup.begin(), lookup.end(), sector,
				[](const std::pair<u32, u32>& entry, u32 value) { return entry.first < value; });
			if (found == lookup.end() || found->first != sector)
				return false;
		}
		return isoReadBlock(buffer, isoSourceImage, sector)
			&& std::memcmp(buffer + isoSourceImage->blockofs + 1, "CD001", 5) == 0;
	}

	wxString isoLayerCacheKey()
	{
		const u32 hash = SuperFastHash(static_cast<int>(std::strlen(isoSourceImage->fileName)), isoSourceImage->fileName);
		return wxString::Format(L"%X", hash);
	}

	wxString isoLayerCachePath()
	{
		return wxFileName(sysSettingsFolder().ToPathString(), L"LayerBreakCache.ini").GetFullPath();
	}

	// The cache read through a stream: a configuration bound to a file name would look for the
	// application's standard folders as well.
	std::unique_ptr<wxFileConfig> isoLoadLayerCache(const wxString& path)
	{
		if (wxFileName::FileExists(path))
		{
			wxFileInputStream in(path);
			if (in.IsOk())
				return std::unique_ptr<wxFileConfig>(new wxFileConfig(in));
			ConsoleError(MainConsole, "CDVDiso: %s cannot be read.", static_cast<const char*>(path.utf8_str()));
		}
		wxStringInputStream empty(wxEmptyString);
		return std::unique_ptr<wxFileConfig>(new wxFileConfig(empty));
	}

	void isoSaveLayerCache(wxFileConfig& cache, const wxString& path)
	{
		wxFileOutputStream out(path);
		if (!out.IsOk() || !cache.Save(out))
			ConsoleError(MainConsole, "CDVDiso: %s cannot be written.", static_cast<const char*>(path.utf8_str()));
	}

	// ---------------------------------------------------------------------------------------
	// The table's entries

	void PS2E_CALLBACK isoSourceClose()
	{
		isoRelease(isoSourceImage);
		isoSourceImage = nullptr;
	}

	int32_t PS2E_CALLBACK isoSourceOpen(const char* fileName)
	{
		isoSourceClose();
		if (!fileName || !*fileName)
		{
			ConsoleError(MainConsole, "CDVDiso Error: No filename specified.");
			return -1;
		}
		isoSourceImage = isoOpen(fileName);
		if (!isoSourceImage)
		{
			ConsoleError(MainConsole, "CDVDiso Error: Failed loading  %s", fileName);
			return -1;
		}
		switch (isoSourceImage->mediaType)
		{
			case IsoMedia_Dvd: isoDiscType = CdvdDisc_Ps2Dvd; break;
			case IsoMedia_AudioCd: isoDiscType = CdvdDisc_AudioCd; break;
			default: isoDiscType = CdvdDisc_Ps2Cd; break;
		}
		isoLayer1Start = -1;
		return 0;
	}

	int32_t PS2E_CALLBACK isoSourceReadTrack(uint32_t lsn, int mode)
	{
		if (!isoSourceSector(lsn))
			return -1;
		return isoSourceRead(lsn, mode) ? 0 : -1;
	}

	uint8_t* PS2E_CALLBACK isoSourceGetBuffer()
	{
		return isoSectorData;
	}

	int32_t PS2E_CALLBACK isoSourceReadSubQ(uint32_t lsn, CdvdSubQ* subq)
	{
		const u32 track = lsn + 150;
		const u32 disc = lsn + 300;
		subq->ctrlAdr = 0x14;
		subq->trackNum = 1;
		subq->trackIndex = 1;
		subq->trackM = isoToBcd(track / 4500);
		subq->trackS = isoToBcd((track / 75) % 60);
		subq->trackF = isoToBcd(track % 75);
		subq->pad = 0;
		subq->discM = isoToBcd(disc / 4500);
		subq->discS = isoToBcd((disc / 75) % 60);
		subq->discF = isoToBcd(disc % 75);
		return 0;
	}

	int32_t PS2E_CALLBACK isoSourceGetTN(CdvdTrackNumbers* tn)
	{
		tn->firstTrack = 1;
		tn->lastTrack = 1;
		return 0;
	}

	int32_t PS2E_CALLBACK isoSourceGetTD(uint8_t track, CdvdTrackInfo* td)
	{
		if (track == 0)
			td->lsn = isoSourceImage ? isoSourceImage->blocks : 0;
		else
		{
			td->lsn = 0;
			td->type = 0x41;
		}
		return 0;
	}

	int32_t PS2E_CALLBACK isoSourceGetTOC(uint8_t* toc)
	{
		switch (isoDiscType)
		{
			case CdvdDisc_Ps1Cd:
			case CdvdDisc_Ps1CdAudio:
			case CdvdDisc_Ps2Cd:
			case CdvdDisc_Ps2CdAudio:
			case CdvdDisc_AudioCd:
			{
				std::memset(toc, 0, 1024);
				const u32 end = (isoSourceImage ? isoSourceImage->blocks : 0) + 150;
				toc[0] = 0x41;
				toc[1] = 0;
				toc[2] = 0xA0;
				toc[7] = 1;
				toc[12] = 0xA1;
				toc[17] = 1;
				toc[22] = 0xA2;
				toc[27] = isoToBcd(end / 4500);
				toc[28] = isoToBcd((end / 75) % 60);
				toc[40] = 0x41;
				toc[42] = 1;
				toc[47] = 0;
				toc[48] = 2;
				toc[49] = 0;
				return 0;
			}
			case CdvdDisc_Ps2Dvd:
			case CdvdDisc_VideoDvd:
			{
				std::memset(toc, 0, 2048);
				isoSourceFindLayer1();
				toc[1] = 0x02;
				toc[2] = 0xF2;
				toc[3] = 0;
				toc[16] = 0;
				toc[17] = 0x03;
				toc[18] = 0;
				toc[19] = 0;
				if (isoLayer1Start < 0)
				{
					toc[0] = 0x04;
					toc[4] = 0x86;
					toc[5] = 0x72;
				}
				else
				{
					toc[0] = 0x24;
					toc[4] = 0x41;
					toc[5] = 0x95;
					toc[14] = 0x60;
					const u32 end = static_cast<u32>(isoLayer1Start) + 0x2FFFF;
					toc[20] = static_cast<u8>(end >> 24);
					toc[21] = static_cast<u8>(end >> 16);
					toc[22] = static_cast<u8>(end >> 8);
					toc[23] = static_cast<u8>(end);
				}
				return 0;
			}
			default: return -1;
		}
	}

	int32_t PS2E_CALLBACK isoSourceGetDiskType()
	{
		return isoDiscType;
	}

	int32_t PS2E_CALLBACK isoSourceAnswerZero()
	{
		return 0;
	}

	void PS2E_CALLBACK isoSourceNewDiskCB(PluginCallbackFn*)
	{
	}

	int32_t PS2E_CALLBACK isoSourceReadSector(uint8_t* buffer, uint32_t lsn, int mode)
	{
		if (!isoSourceSector(lsn))
			return -1;
		if (mode == CdvdRead_Raw2352)
		{
			// The raw block may be 2448 bytes with its sub-channel data; the caller gets 2352.
			u8 raw[IsoRawSectorSize];
			const bool ok = isoReadBlock(raw, isoSourceImage, lsn);
			if (!ok)
				std::memset(raw, 0, sizeof(raw));
			std::memcpy(buffer, raw, 2352);
			return ok ? 0 : -1;
		}
		const bool ok = isoSourceRead(lsn, mode);
		std::memcpy(buffer, isoSectorData, isoSectorSize);
		return ok ? 0 : -1;
	}

	int32_t PS2E_CALLBACK isoSourceGetBuffer2(uint8_t* buffer)
	{
		std::memcpy(buffer, isoSectorData, isoSectorSize);
		return 0;
	}

	int32_t PS2E_CALLBACK isoSourceGetDualInfo(int32_t* dualType, uint32_t* layer1Start)
	{
		if (!isoSourceImage || !isoSourceFindLayer1())
			return -1;
		if (isoLayer1Start < 0)
		{
			*dualType = 0;
			*layer1Start = isoSourceImage->blocks;
		}
		else
		{
			*dualType = 1;
			*layer1Start = static_cast<u32>(isoLayer1Start);
		}
		return 0;
	}
}

CdvdSourceApi cdvdIsoApi = {
	isoSourceClose, isoSourceOpen, isoSourceReadTrack, isoSourceGetBuffer, isoSourceReadSubQ, isoSourceGetTN,
	isoSourceGetTD, isoSourceGetTOC, isoSourceGetDiskType, isoSourceAnswerZero, isoSourceAnswerZero,
	isoSourceAnswerZero, isoSourceNewDiskCB, isoSourceReadSector, isoSourceGetBuffer2, isoSourceGetDualInfo,
};

// Dual-layer images are larger than any single-layer disc; the second layer starts with its
// own volume descriptor, searched outwards from the middle of the image.
bool isoSourceFindLayer1()
{
	if (!isoSourceImage)
		return false;
	if (isoLayer1Start != -1 || isoSourceImage->blocks < 2295104)
		return true;
	ConsoleWriteLine(MainConsole, "CDVDiso: searching for layer1...");

	u8 buffer[IsoRawSectorSize];
	const wxString key = isoLayerCacheKey();
	const wxString cachePath = isoLayerCachePath();
	std::unique_ptr<wxFileConfig> cache = isoLoadLayerCache(cachePath);
	{
		IniReader reader(cache.get());
		int cached = -1;
		reader.Value(key, cached, -1);
		if (cached != -1)
		{
			// A sector outside the image is as obsolete as one without a descriptor.
			if (cached >= 0 && static_cast<u32>(cached) < isoSourceImage->blocks
				&& isoBlockHasCD001(static_cast<u32>(cached), buffer))
			{
				ConsoleWriteLine(MainConsole, "CDVDiso: loaded second layer from settings cache, sector=0x%8.8x", cached);
				isoLayer1Start = cached;
			}
			else
				ConsoleWarning(MainConsole, "CDVDiso: second layer info in the settings cache appears to be obsolete or invalid.");
		}
		else if (DevelLogEnabled)
			ConsoleWriteLine(DevelConsole, "CDVDiso: no cached info for second layer found.");
	}
	if (isoLayer1Start != -1)
		return true;

	const u32 mid = (isoSourceImage->blocks / 2) & ~15u;
	for (u32 off = 0; off < mid - 16; off += 16)
	{
		u32 sector = mid - off;
		bool found = isoBlockHasCD001(sector, buffer);
		if (!found)
		{
			sector = mid + off;
			found = isoBlockHasCD001(sector, buffer);
		}
		if (!found)
			continue;
		isoLayer1Start = static_cast<int>(sector);
		const u8 type = buffer[isoSourceImage->blockofs];
		if (type != 1)
			ConsoleError(MainConsole, "CDVDiso: Invalid partition type on layer 1!? (type=0x%x)", type);
		break;
	}
	if (isoLayer1Start == -1)
	{
		ConsoleWarning(MainConsole, "CDVDiso: Couldn't find second layer... ignoring");
		return false;
	}
	ConsoleWriteLine(MainConsole, "CDVDiso: second layer found at sector 0x%8.8x", isoLayer1Start);
	{
		IniWriter writer(cache.get());
		int value = isoLayer1Start;
		writer.Value(key, value, -1);
	}
	isoSaveLayerCache(*cache, cachePath);
	return true;
}
