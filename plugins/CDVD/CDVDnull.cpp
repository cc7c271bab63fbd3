// The null CDVD plug-in: an empty drive with its tray closed; every read fails.
#include "NullPlugin.h"

PS2E_EXPORT CDVDopenFn CDVDopen;
PS2E_EXPORT CDVDreadTrackFn CDVDreadTrack;
PS2E_EXPORT CDVDgetBufferFn CDVDgetBuffer;
PS2E_EXPORT CDVDreadSubQFn CDVDreadSubQ;
PS2E_EXPORT CDVDgetTNFn CDVDgetTN;
PS2E_EXPORT CDVDgetTDFn CDVDgetTD;
PS2E_EXPORT CDVDgetTOCFn CDVDgetTOC;
PS2E_EXPORT CDVDgetDiskTypeFn CDVDgetDiskType;
PS2E_EXPORT CDVDgetTrayStatusFn CDVDgetTrayStatus;
PS2E_EXPORT CDVDctrlTrayFn CDVDctrlTrayOpen;
PS2E_EXPORT CDVDctrlTrayFn CDVDctrlTrayClose;
PS2E_EXPORT CDVDreadSectorFn CDVDreadSector;
PS2E_EXPORT CDVDgetBuffer2Fn CDVDgetBuffer2;
PS2E_EXPORT CDVDgetDualInfoFn CDVDgetDualInfo;

int32_t PS2E_CALLBACK CDVDopen(const char* fileName)
{
	RECORD("%s", fileName ? fileName : "(null)");
	return 0;
}

int32_t PS2E_CALLBACK CDVDreadTrack(uint32_t lsn, int mode)
{
	RECORD("%u %d", lsn, mode);
	return -1;
}

uint8_t* PS2E_CALLBACK CDVDgetBuffer(void)
{
	RECORD("");
	return 0;
}

int32_t PS2E_CALLBACK CDVDreadSubQ(uint32_t lsn, CdvdSubQ* subq)
{
	RECORD("%u", lsn);
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetTN(CdvdTrackNumbers* tn)
{
	RECORD("");
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetTD(uint8_t track, CdvdTrackInfo* td)
{
	RECORD("%u", track);
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetTOC(uint8_t* toc)
{
	RECORD("");
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetDiskType(void)
{
	RECORD("");
	return 0;    // no disc
}

int32_t PS2E_CALLBACK CDVDgetTrayStatus(void)
{
	RECORD("");
	return 0;    // closed
}

int32_t PS2E_CALLBACK CDVDctrlTrayOpen(void)
{
	RECORD("");
	return 0;
}

int32_t PS2E_CALLBACK CDVDctrlTrayClose(void)
{
	RECORD("");
	return 0;
}

NULL_PLUGIN_SET_CALLBACK(CDVDnewDiskCB, PluginSetCallbackFn, PluginCallbackFn)

int32_t PS2E_CALLBACK CDVDreadSector(uint8_t* buffer, uint32_t lsn, int mode)
{
	RECORD("%u %d", lsn, mode);
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetBuffer2(uint8_t* buffer)
{
	RECORD("");
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetDualInfo(int32_t* dualType, uint32_t* layer1Start)
{
	RECORD("");
	return -1;
}
