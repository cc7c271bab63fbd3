// The null CDVD plug-in: an empty drive with its tray closed; every read fails.
// Built with ORVEX_CDVD_IMAGE_FILE it is instead a test drive serving the 2048-byte image that the
// environment variable ORVEX_TEST_CDVD_IMAGE names, whose exported CDVDtestChangeDisc calls the
// disc-change callback from a thread of its own, as a real plug-in may.
#include "NullPlugin.h"

// Declares the disc entries once from the shared function types, then defines them in one of two
// sets chosen by ORVEX_CDVD_IMAGE_FILE. In the first set the entries log the call and return a
// constant, leaving output arguments unwritten. In the image set CDVDopen must come first: it sets
// the file handle and block count that readBlock checks. CDVDreadTrack fills a shared sector
// buffer that CDVDgetBuffer and CDVDgetBuffer2 hand out, while CDVDreadSector reads straight into
// the caller's memory.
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

#ifndef ORVEX_CDVD_IMAGE_FILE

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

// Null matches CDVDreadTrack, which never has a sector to hand out.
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

// The macro declares and defines the entry, so it is absent from the list at the top.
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

#else

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

PS2E_EXPORT void CDVDtestChangeDisc(void);

namespace
{
	std::FILE* image = nullptr;
	// Whole blocks in the image; valid sectors run from 0 to imageBlocks - 1.
	uint32_t imageBlocks = 0;
	uint8_t sector[2048];
	PluginCallbackFn* newDisc = nullptr;

	// With imageBlocks 10, lsn 9 seeks to byte 18432 and lsn 10 is refused before any seek.
	bool readBlock(uint8_t* buffer, uint32_t lsn)
	{
		if (!image || lsn >= imageBlocks || std::fseek(image, long(lsn) * 2048, SEEK_SET) != 0)
			return false;
		// A short read counts as failure, though part of the buffer may already be overwritten.
		return std::fread(buffer, 1, 2048, image) == 2048;
	}
}

int32_t PS2E_CALLBACK CDVDopen(const char*)
{
	// The common close entry keeps the file; a new open replaces it.
	if (image)
		std::fclose(image);
	const char* path = std::getenv("ORVEX_TEST_CDVD_IMAGE");
	// Assigned on both paths, so the handle closed above is never used again.
	image = path ? std::fopen(path, "rb") : nullptr;
	if (!image)
		return -1;
	std::fseek(image, 0, SEEK_END);
	// The division drops a partial last block: 5000 bytes give 2 blocks.
	imageBlocks = uint32_t(std::ftell(image) / 2048);
	return 0;
}

// Only user-data reads (mode 3) are served.
int32_t PS2E_CALLBACK CDVDreadTrack(uint32_t lsn, int mode)
{
	// The mode is tested first, so a refused mode leaves the sector buffer as it was.
	return mode == 3 && readBlock(sector, lsn) ? 0 : -1;
}

uint8_t* PS2E_CALLBACK CDVDgetBuffer(void)
{
	return sector;
}

int32_t PS2E_CALLBACK CDVDreadSubQ(uint32_t, CdvdSubQ*)
{
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetTN(CdvdTrackNumbers* tn)
{
	tn->firstTrack = 1;
	tn->lastTrack = 1;
	return 0;
}

int32_t PS2E_CALLBACK CDVDgetTD(uint8_t track, CdvdTrackInfo* td)
{
	// Track 0 stands for the whole disc and gets its length; other track numbers get start sector
	// 0.
	td->lsn = track == 0 ? imageBlocks : 0;
	td->type = 0x14;
	return 0;
}

int32_t PS2E_CALLBACK CDVDgetTOC(uint8_t*)
{
	return -1;
}

int32_t PS2E_CALLBACK CDVDgetDiskType(void)
{
	return image ? 20 : 0;  // a PS2 DVD
}

int32_t PS2E_CALLBACK CDVDgetTrayStatus(void)
{
	return 0;
}

int32_t PS2E_CALLBACK CDVDctrlTrayOpen(void)
{
	return 0;
}

int32_t PS2E_CALLBACK CDVDctrlTrayClose(void)
{
	return 0;
}

PS2E_EXPORT PluginSetCallbackFn CDVDnewDiskCB;
void PS2E_CALLBACK CDVDnewDiskCB(PluginCallbackFn* callback)
{
	// Kept for CDVDtestChangeDisc; a later call replaces it, and null turns the notification off.
	newDisc = callback;
}

int32_t PS2E_CALLBACK CDVDreadSector(uint8_t* buffer, uint32_t lsn, int mode)
{
	return mode == 3 && readBlock(buffer, lsn) ? 0 : -1;
}

int32_t PS2E_CALLBACK CDVDgetBuffer2(uint8_t* buffer)
{
	// Copies the full 2048 bytes whatever the last read returned, so the caller needs that much
	// room and should check CDVDreadTrack's result first.
	std::memcpy(buffer, sector, sizeof(sector));
	return 0;
}

int32_t PS2E_CALLBACK CDVDgetDualInfo(int32_t* dualType, uint32_t* layer1Start)
{
	*dualType = 0;
	*layer1Start = 0;
	return 0;
}

void CDVDtestChangeDisc(void)
{
	std::thread plugin([] {
		if (newDisc)
			newDisc();
	});
	// Waits for the callback to return, so the caller must not hold a lock that the callback
	// needs.
	plugin.join();
}

#endif
