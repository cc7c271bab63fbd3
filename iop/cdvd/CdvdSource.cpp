// The choice and opening of the disc source, disc-type detection, the sector reads with the
// block dump, and the empty drive. The plug-in manager opens and closes the active source; the
// drive and the ISO9660 reader read through the wrappers here.
#include "CdvdSource.h"

#include "CdvdDrive.h"
#include "IsoFs.h"
#include "IsoImage.h"
#include "System/EmuConfig.h"
#include "System/PluginManager.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cstring>

const wxChar* const cdvdSourceTypeNames[CdvdSource_Count + 1] = {L"Iso", L"Plugin", L"NoDisc", nullptr};

CdvdSourceApi cdvdPluginApi = {};
CdvdSourceApi* cdvdActiveApi = &cdvdNoDiscApi;
CdvdSourceType cdvdSourceKind = CdvdSource_NoDisc;
wxString cdvdSourceFileNames[CdvdSource_Count];
bool cdvdSkipTrayOpen = true;
int cdvdDiscTypeCache = -1;
uint32_t cdvdLastReadSector = 0;
uint32_t cdvdLastReadSize = 0;
IsoImage* cdvdBlockDumpImage = nullptr;

namespace
{
	// Receives sector 16 during detection. It is one shared buffer, so two detections must not run
	// at the same time.
	u8 cdvdDetectBuffer[2048];

	// Bytes that a read of each mode delivers.
	const uint32_t cdvdModeSizes[] = {2352, 2340, 2328, 2048};

	// SYSTEM.CNF is a few lines; the type needs only its start.
	constexpr int SystemCnfPrefix = 64 * 1024;

	// The dump's flag picks the writer: isoWriteDumpBlock appends an entry that carries its sector
	// number, while isoWriteBlock places the block by its sector. A failed write is only logged,
	// so the read that supplied the data still succeeds.
	void cdvdDumpBlock(const uint8_t* buffer, uint32_t length, uint32_t sector)
	{
		const bool written = (cdvdBlockDumpImage->flags & IsoFlag_BlockDumpV3)
			? isoWriteDumpBlock(buffer, length, sector, cdvdBlockDumpImage)
			: isoWriteBlock(sector, cdvdBlockDumpImage, buffer, length);
		if (!written)
			ConsoleError(MainConsole, "Block dump: writing block %u to %s failed.", sector, cdvdBlockDumpImage->fileName);
	}

	// The dump's name: the source file's base name (or "Untitled") in the working folder, with
	// the local date and time.
	wxString cdvdDumpFileName(const wxString& sourceName)
	{
		// GetName drops the folder and the extension, so "games/disc.iso" gives "disc".
		wxString base = wxFileName(sourceName).GetName();
		if (sourceName.IsEmpty() || base.IsEmpty())
			base = L"Untitled";
		const wxDateTime now = wxDateTime::Now();
		// wxDateTime counts months from 0, so March arrives as 2 and is written as 03. Hyphens
		// separate the time because Windows file names cannot hold colons.
		const wxString stamp = wxString::Format(L" (%04d-%02d-%02d %02d-%02d-%02d)", now.GetYear(),
			static_cast<int>(now.GetMonth()) + 1, now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());
		return wxFileName(wxGetCwd(), base + stamp + L".dump").GetFullPath();
	}

	void cdvdStartBlockDump(const wxString& sourceName, int discType)
	{
		// The pointer is cleared without a release, so the previous dump must already have been
		// released by the CDVD close. Clearing it before the early returns keeps later reads from
		// writing to a dump that is gone.
		cdvdBlockDumpImage = nullptr;
		if (!emuConfig.options.Get(EmuOption_CdvdDumpBlocks) || discType == CdvdDisc_None)
			return;
		cdvdBlockDumpImage = isoCreate(cdvdDumpFileName(sourceName).utf8_str().data());
		if (!cdvdBlockDumpImage)
			return;
		// The start of track 0 is taken as the disc's sector count. If the source does not fill it
		// in, the header records 0 blocks.
		CdvdTrackInfo td = {};
		cdvdActiveApi->getTD(0, &td);
		const bool dvd = discType == CdvdDisc_Dvd || discType == CdvdDisc_DvdDl || discType == CdvdDisc_Ps2Dvd
			|| discType == CdvdDisc_VideoDvd;
		// Discs other than DVDs get 2448-byte blocks, large enough for every read mode. A
		// 2352-byte read is stored with 96 zero bytes after it.
		if (!isoWriteDumpHeader(cdvdBlockDumpImage, dvd ? 2048 : 2448, td.lsn))
			ConsoleError(MainConsole, "Block dump: writing the header of %s failed.", cdvdBlockDumpImage->fileName);
	}

	bool cdvdDiscHasFile(IsoFsCdvdReader& reader, const wxChar* path)
	{
		try
		{
			IsoFsFile file(reader, path);
			return true;
		}
		catch (const Exception::FileNotFound&)
		{
			return false;
		}
	}
}

// ---------------------------------------------------------------------------------------
// Selecting and opening

void cdvdSelectSource(CdvdSourceType kind)
{
	// The close comes before the table is switched, so it still reaches the source that was open.
	corePlugins.Close(PluginId_CDVD);
	if (!cdvdSkipTrayOpen)
		cdvdTrayOpen();
	cdvdSkipTrayOpen = false;
	cdvdSourceKind = kind;
	switch (kind)
	{
		case CdvdSource_Iso: cdvdActiveApi = &cdvdIsoApi; break;
		case CdvdSource_Plugin: cdvdActiveApi = &cdvdPluginApi; break;
		// The kind is corrected along with the table, since cdvdSourceOpen uses it as an index
		// into the file names.
		default: cdvdSourceKind = CdvdSource_NoDisc; cdvdActiveApi = &cdvdNoDiscApi; break;
	}
}

bool cdvdSourceOpen()
{
	// The plug-in's table stays empty until a CDVD library is bound.
	if (!cdvdActiveApi->open)
		return false;
	// The callback is registered before the open, so the source already has it when open runs.
	if (cdvdActiveApi->newDiskCB)
		cdvdActiveApi->newDiskCB(cdvdNewDiskCallback);
	const wxString& name = cdvdSourceFileNames[cdvdSourceKind];
	const wxScopedCharBuffer utf8 = name.utf8_str();
	// An empty name is passed as null. The UTF-8 buffer is a named local because its pointer must
	// stay valid for the whole call.
	const int32_t result = cdvdActiveApi->open(name.IsEmpty() ? nullptr : utf8.data());
	if (result < 0)
		return false;
	if (result == 1)
		throw Exception::CancelEvent(L"User canceled the CDVD plugin's open dialog.");
	// The type is determined before the dump is created, so sectors read by detection do not land
	// in the new dump.
	cdvdStartBlockDump(name, cdvdGetDiscType());
	return true;
}

// ---------------------------------------------------------------------------------------
// Detection

int cdvdGetDiscType()
{
	if (cdvdDiscTypeCache >= 0)
		return cdvdDiscTypeCache;
	// An open tray or an empty drive is cached as no disc, without reading a sector.
	if (cdvdActiveApi->getTrayStatus() == 1 || cdvdActiveApi->getDiskType() == CdvdDisc_None)
		cdvdDiscTypeCache = CdvdDisc_None;
	else
		cdvdDiscTypeCache = cdvdDetectDiscType();
	return cdvdDiscTypeCache;
}

int cdvdDetectDiscType()
{
	CdvdTrackNumbers tn = {};
	cdvdActiveApi->getTN(&tn);
	int type;
	// More than one track already means a CD. With a single track the sector count decides next,
	// and sector 16 is read only when the disc is small enough to be either.
	if (tn.firstTrack != tn.lastTrack)
		type = CdvdDisc_Cd;
	else
	{
		CdvdTrackInfo td = {};
		cdvdActiveApi->getTD(0, &td);
		if (td.lsn > 452849)
			type = CdvdDisc_Dvd;
		else if (cdvdSourceReadSector(cdvdDetectBuffer, 16) != 0)
			type = -1;
		else
		{
			// The low half of the root directory's size in the primary volume descriptor: a CD's
			// root fits one sector.
			const u32 rootLength = cdvdDetectBuffer[166] | (cdvdDetectBuffer[167] << 8);
			// Bytes 0x00 and 0x08 give 2048, a CD; 0x00 and 0x10 give 4096, a DVD.
			type = rootLength == 2048 ? CdvdDisc_Cd : CdvdDisc_Dvd;
		}
	}
	if (type == CdvdDisc_Dvd)
	{
		int32_t dualType = 0;
		uint32_t layer1Start = 0;
		// A source that fails here or reports 0 leaves the type at single layer or unknown.
		if (cdvdActiveApi->getDualInfo(&dualType, &layer1Start) == 0 && dualType > 0)
			type = CdvdDisc_DvdDl;
	}

	const int first = tn.firstTrack;
	const int last = tn.lastTrack;
	switch (type)
	{
		case CdvdDisc_Cd:
			ConsoleWriteLine(MainConsole, " * CDVD Disk Open: CD, %d tracks (%d to %d):", last - first + 1, first, last);
			break;
		case CdvdDisc_Dvd: ConsoleWriteLine(MainConsole, " * CDVD Disk Open: DVD, Single layer or unknown:"); break;
		case CdvdDisc_DvdDl: ConsoleWriteLine(MainConsole, " * CDVD Disk Open: DVD, Double layer:"); break;
		default: break;
	}

	bool audio = false;
	bool data = false;
	for (int track = first; track <= last; ++track)
	{
		CdvdTrackInfo td = {};
		CdvdTrackInfo next = {};
		cdvdActiveApi->getTD(static_cast<uint8_t>(track), &td);
		// Track 0 stands for the end of the disc, which closes the last track: one starting at
		// 200000 on a disc ending at 250000 has 50000 sectors.
		cdvdActiveApi->getTD(static_cast<uint8_t>(track == last ? 0 : track + 1), &next);
		const int sectors = static_cast<int>(next.lsn - td.lsn);
		if (td.type == 0x01)
		{
			ConsoleWriteLine(MainConsole, " * * Track %d: Audio (%d sectors)", track, sectors);
			audio = true;
		}
		else
		{
			ConsoleWriteLine(MainConsole, " * * Track %d: Data (Mode %d) (%d sectors)", track, td.type == 0x41 ? 1 : 2,
				sectors);
			data = true;
		}
	}
	if (data)
		type = cdvdDetectFileSystem(type);
	// This runs after the file-system check because it refines that answer. With an audio track,
	// anything but a PS1 or PS2 CD becomes an audio CD, even a disc judged illegal.
	if (audio)
	{
		if (type == CdvdDisc_Ps1Cd)
			type = CdvdDisc_Ps1CdAudio;
		else if (type == CdvdDisc_Ps2Cd)
			type = CdvdDisc_Ps2CdAudio;
		else
			type = CdvdDisc_AudioCd;
	}
	return type;
}

// SYSTEM.CNF decides when it exists; the other two files are tried only when it is missing. The
// type passed in matters only for telling a PS2 CD from a PS2 DVD.
int cdvdDetectFileSystem(int detectedType)
{
	IsoFsCdvdReader reader;
	try
	{
		IsoFsFile file(reader, L"SYSTEM.CNF;1");
		// The extra zero byte ends the text for strstr even when the file fills the whole prefix.
		std::vector<char> text(SystemCnfPrefix + 1, 0);
		file.Read(text.data(), SystemCnfPrefix);
		// BOOT2 must be tested first, since a search for BOOT also matches inside it and would
		// call a PS2 disc a PS1 one.
		if (std::strstr(text.data(), "BOOT2"))
			return detectedType == CdvdDisc_Cd ? CdvdDisc_Ps2Cd : CdvdDisc_Ps2Dvd;
		if (std::strstr(text.data(), "BOOT"))
			return CdvdDisc_Ps1Cd;
		return CdvdDisc_Illegal;
	}
	catch (const Exception::FileNotFound&)
	{
	}
	if (cdvdDiscHasFile(reader, L"PSX.EXE;1"))
		return CdvdDisc_Ps1Cd;
	if (cdvdDiscHasFile(reader, L"VIDEO_TS/VIDEO_TS.IFO;1"))
		return CdvdDisc_VideoDvd;
	return CdvdDisc_Illegal;
}

// ---------------------------------------------------------------------------------------
// Reads

int cdvdSourceReadTrack(uint32_t lsn, int mode)
{
	// Sector and size are kept for cdvdSourceFetchBuffer, which labels the dumped block with them.
	// Starting another read before the fetch would change that label. A mode outside 0 to 3 leaves
	// the previous size in place.
	cdvdLastReadSector = lsn;
	if (mode >= 0 && mode <= 3)
		cdvdLastReadSize = cdvdModeSizes[mode];
	return cdvdActiveApi->readTrack(lsn, mode);
}

int cdvdSourceFetchBuffer(uint8_t* buffer)
{
	const int32_t result = cdvdActiveApi->getBuffer2(buffer);
	if (result == 0 && cdvdBlockDumpImage)
		cdvdDumpBlock(buffer, cdvdLastReadSize, cdvdLastReadSector);
	return result;
}

int cdvdSourceReadSector(uint8_t* buffer, uint32_t lsn)
{
	const int32_t result = cdvdActiveApi->readSector(buffer, lsn, CdvdRead_User2048);
	// The dump gets this call's own sector and size, so a track read still waiting for its fetch
	// keeps its values.
	if (result == 0 && cdvdBlockDumpImage)
		cdvdDumpBlock(buffer, 2048, lsn);
	return result;
}

// ---------------------------------------------------------------------------------------
// The empty drive

namespace
{
	void PS2E_CALLBACK noDiscClose() {}
	int32_t PS2E_CALLBACK noDiscOpen(const char*) { return 0; }
	int32_t PS2E_CALLBACK noDiscReadTrack(uint32_t, int) { return -1; }
	uint8_t* PS2E_CALLBACK noDiscGetBuffer() { return nullptr; }
	int32_t PS2E_CALLBACK noDiscReadSubQ(uint32_t, CdvdSubQ*) { return -1; }
	int32_t PS2E_CALLBACK noDiscGetTN(CdvdTrackNumbers*) { return -1; }
	int32_t PS2E_CALLBACK noDiscGetTD(uint8_t, CdvdTrackInfo*) { return -1; }
	int32_t PS2E_CALLBACK noDiscGetTOC(uint8_t*) { return -1; }
	// Serves the disc type, the tray status and both tray controls. As a disc type, 0 is
	// CdvdDisc_None, so cdvdGetDiscType stops before detection.
	int32_t PS2E_CALLBACK noDiscAnswerZero() { return 0; }
	void PS2E_CALLBACK noDiscNewDiskCB(PluginCallbackFn*) {}
	int32_t PS2E_CALLBACK noDiscReadSector(uint8_t*, uint32_t, int) { return -1; }
	int32_t PS2E_CALLBACK noDiscGetBuffer2(uint8_t*) { return -1; }
	int32_t PS2E_CALLBACK noDiscGetDualInfo(int32_t*, uint32_t*) { return -1; }
}

// The entries are matched by position, so their order must follow the members of CdvdSourceApi.
CdvdSourceApi cdvdNoDiscApi = {
	noDiscClose, noDiscOpen, noDiscReadTrack, noDiscGetBuffer, noDiscReadSubQ, noDiscGetTN, noDiscGetTD,
	noDiscGetTOC, noDiscAnswerZero, noDiscAnswerZero, noDiscAnswerZero, noDiscAnswerZero, noDiscNewDiskCB,
	noDiscReadSector, noDiscGetBuffer2, noDiscGetDualInfo,
};
