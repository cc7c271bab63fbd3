// The disc sources: the CDVD plug-in, the disc image and the empty drive all answer the emulated
// drive through one table in the CDVD plug-in's entry order. Also the choice and opening of the
// source, disc-type detection and the sector reads that feed the block dump.
#pragma once

#include "PluginAbi.h"

#include <stdint.h>
#include <wx/string.h>

struct IsoImage;

struct CdvdSourceApi
{
	CDVDcloseFn* close;
	CDVDopenFn* open;
	CDVDreadTrackFn* readTrack;
	CDVDgetBufferFn* getBuffer;
	CDVDreadSubQFn* readSubQ;
	CDVDgetTNFn* getTN;
	CDVDgetTDFn* getTD;
	CDVDgetTOCFn* getTOC;
	CDVDgetDiskTypeFn* getDiskType;
	CDVDgetTrayStatusFn* getTrayStatus;
	CDVDctrlTrayFn* ctrlTrayOpen;
	CDVDctrlTrayFn* ctrlTrayClose;
	PluginSetCallbackFn* newDiskCB;
	CDVDreadSectorFn* readSector;
	CDVDgetBuffer2Fn* getBuffer2;
	CDVDgetDualInfoFn* getDualInfo;
};

enum CdvdSourceType
{
	CdvdSource_Iso = 0,
	CdvdSource_Plugin = 1,
	CdvdSource_NoDisc = 2,
	CdvdSource_Count
};

// "Iso", "Plugin", "NoDisc" and a null entry.
extern const wxChar* const cdvdSourceTypeNames[CdvdSource_Count + 1];

// The disc types that sources answer and the drive reports to the guest.
enum CdvdDiscType
{
	CdvdDisc_None = 0,
	CdvdDisc_Detecting = 1,
	CdvdDisc_Cd = 2,        // detection in progress
	CdvdDisc_Dvd = 3,       // single layer or undetermined, detection in progress
	CdvdDisc_DvdDl = 4,     // detection in progress
	CdvdDisc_Ps1Cd = 16,
	CdvdDisc_Ps1CdAudio = 17,
	CdvdDisc_Ps2Cd = 18,
	CdvdDisc_Ps2CdAudio = 19,
	CdvdDisc_Ps2Dvd = 20,
	CdvdDisc_AudioCd = 253,
	CdvdDisc_VideoDvd = 254,
	CdvdDisc_Illegal = 255,
};

// Read modes of readTrack and readSector.
enum CdvdReadMode
{
	CdvdRead_Raw2352 = 0,
	CdvdRead_NoSync2340 = 1,
	CdvdRead_NoHeader2328 = 2,
	CdvdRead_User2048 = 3,
};

// The plug-in's table, filled by the plug-in binding from the loaded CDVD library.
extern CdvdSourceApi cdvdPluginApi;
// The disc image's and the empty drive's tables.
extern CdvdSourceApi cdvdIsoApi;
extern CdvdSourceApi cdvdNoDiscApi;
// The table in use; the empty drive's until a source is selected.
extern CdvdSourceApi* cdvdActiveApi;
extern CdvdSourceType cdvdSourceKind;
// One file name per source kind; the application writes the disc image's path into entry 0.
extern wxString cdvdSourceFileNames[CdvdSource_Count];
// Only the first selection after start leaves the virtual tray closed.
extern bool cdvdSkipTrayOpen;
// The detected disc type, -1 until determined.
extern int cdvdDiscTypeCache;

// Sector and byte size of the last read started on the active source.
extern uint32_t cdvdLastReadSector;
extern uint32_t cdvdLastReadSize;
// The block dump being written, or null; released by the plug-in manager's CDVD close.
extern IsoImage* cdvdBlockDumpImage;

// Makes the kind the active source; the core thread stands meanwhile.
void cdvdSelectSource(CdvdSourceType kind);
// Opens the active source, detects the disc and starts the block dump when it is enabled.
// False when the source fails to open; throws Exception::CancelEvent when the user cancelled.
bool cdvdSourceOpen();
// The cached disc type, detected on first use.
int cdvdGetDiscType();
// Detection without the cache (the drive calls it on a disc change).
int cdvdDetectDiscType();
// The disc type from the disc's files, given the type detected so far.
int cdvdDetectFileSystem(int detectedType);
// Starts a read on the active source.
int cdvdSourceReadTrack(uint32_t lsn, int mode);
// Copies the last read's data out of the active source, into the block dump as well.
int cdvdSourceFetchBuffer(uint8_t* buffer);
// A synchronous 2048-byte read, into the block dump as well.
int cdvdSourceReadSector(uint8_t* buffer, uint32_t lsn);

// The ISO source's image (null while closed) and its second layer's start (-1: none or not
// searched yet).
extern IsoImage* isoSourceImage;
extern int isoLayer1Start;
// Looks for the second layer of a dual-layer DVD image; false when a search found none.
bool isoSourceFindLayer1();
