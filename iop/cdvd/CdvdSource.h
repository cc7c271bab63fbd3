// The disc-source table: the CDVD plug-in, the disc image and the empty drive all answer the
// emulated drive through one table in the CDVD plug-in's entry order.
#pragma once

#include "PluginAbi.h"

#include <stdint.h>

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

// The plug-in's table, filled by the plug-in binding from the loaded CDVD library.
extern CdvdSourceApi cdvdPluginApi;
// The table in use.
extern CdvdSourceApi* cdvdActiveApi;

// Sector and byte size of the last read started on the active source.
extern uint32_t cdvdLastReadSector;
extern uint32_t cdvdLastReadSize;
