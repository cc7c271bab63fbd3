// The binary interface between Orvex and its plug-in libraries: calling conventions, the shared
// records and the function type of every exported entry. Both the system and our plug-ins include it.
#pragma once

#include <stdint.h>

// Every entry and every callback that crosses the library boundary uses the callee-cleans
// convention (stdcall on i386); only the variadic GSprintf keeps cdecl, since a callee cannot pop
// arguments whose count it does not know. ELF does not decorate stdcall names, so the exported
// symbols are the plain entry names.
#if defined(__i386__)
#define PS2E_CALLBACK __attribute__((stdcall))
#define PS2E_CDECL __attribute__((cdecl))
#else
#define PS2E_CALLBACK
#define PS2E_CDECL
#endif

// Declares an exported entry from its function type: PS2E_EXPORT GSvsyncFn GSvsync; the definition
// that follows inherits the linkage, the visibility and the convention, and the compiler rejects a
// definition whose signature differs from the type.
#ifdef __cplusplus
#define PS2E_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define PS2E_EXPORT extern __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The host handle of the GS output window: the X11 window id of its render panel, or null.
// Every open entry receives the address of the system's one handle; GSopen may store its own
// window there, GSopen2 finds the system's window in it.
typedef void* GsWindowHandle;

// A key event passed from the PAD plug-in to the system and from the system to the other plug-ins.
typedef struct PluginKeyEvent
{
	uint32_t key;
	uint32_t evt;    // PluginKeyEvent_Press or PluginKeyEvent_Release
} PluginKeyEvent;

enum
{
	PluginKeyEvent_Press = 1,
	PluginKeyEvent_Release = 2,
};

// State exchanged with a plug-in's freeze entry.
typedef struct PluginFreezeData
{
	int32_t size;
	uint8_t* data;
} PluginFreezeData;

enum
{
	PluginFreezeMode_Load = 0,
	PluginFreezeMode_Save = 1,
	PluginFreezeMode_Size = 2,
};

// Records of the disc interface (the CDVD plug-in and the system's other disc sources).
typedef struct CdvdSubQ
{
	uint8_t ctrlAdr;
	uint8_t trackNum;
	uint8_t trackIndex;
	uint8_t trackM, trackS, trackF;    // track-relative position, BCD
	uint8_t pad;
	uint8_t discM, discS, discF;       // absolute position, BCD
} CdvdSubQ;

typedef struct CdvdTrackNumbers
{
	uint8_t firstTrack;
	uint8_t lastTrack;
} CdvdTrackNumbers;

typedef struct CdvdTrackInfo
{
	uint32_t lsn;    // start sector; for track 0 the total sector count
	uint8_t type;    // 0x01 audio, 0x41 data mode 1, other values data mode 2
} CdvdTrackInfo;

// A table of contents is at least this many bytes.
enum { CdvdTocSize = 2064 };
// GSgetTitleInfo writes at most this many bytes, terminator included.
enum { GsTitleInfoSize = 128 };

// Callbacks the system hands to the plug-ins.
typedef void PS2E_CALLBACK PluginCallbackFn(void);
typedef void PS2E_CALLBACK PluginCyclesCallbackFn(int cycles);
// Returned by USBirqHandler and DEV9irqHandler: non-zero when the interrupt is to be raised.
typedef int PS2E_CALLBACK PluginIrqHandlerFn(void);

// Entry types that several plug-ins share.
typedef int32_t PS2E_CALLBACK PluginOpenFn(GsWindowHandle* dsp);
typedef uint8_t PS2E_CALLBACK PluginRead8Fn(uint32_t addr);
typedef uint16_t PS2E_CALLBACK PluginRead16Fn(uint32_t addr);
typedef uint32_t PS2E_CALLBACK PluginRead32Fn(uint32_t addr);
typedef void PS2E_CALLBACK PluginWrite8Fn(uint32_t addr, uint8_t value);
typedef void PS2E_CALLBACK PluginWrite16Fn(uint32_t addr, uint16_t value);
typedef void PS2E_CALLBACK PluginWrite32Fn(uint32_t addr, uint32_t value);
typedef void PS2E_CALLBACK PluginSetCallbackFn(PluginCallbackFn* callback);
typedef void PS2E_CALLBACK PluginSetCyclesCallbackFn(PluginCyclesCallbackFn* callback);
typedef PluginIrqHandlerFn* PS2E_CALLBACK PluginGetIrqHandlerFn(void);
typedef void PS2E_CALLBACK PluginAsyncFn(uint32_t cycles);

// Identification entries.
typedef const char* PS2E_CALLBACK PS2EgetLibNameFn(void);
typedef uint32_t PS2E_CALLBACK PS2EgetLibVersion2Fn(uint32_t typeBit);
typedef void PS2E_CALLBACK PS2EsetEmuVersionFn(const char* emuId, uint32_t version);
typedef uint32_t PS2E_CALLBACK PS2EgetLibTypeFn(void);

// Common entries, exported by every plug-in as its short name followed by the suffix.
typedef int32_t PS2E_CALLBACK PluginInitFn(void);
typedef void PS2E_CALLBACK PluginCloseFn(void);
typedef void PS2E_CALLBACK PluginShutdownFn(void);
typedef void PS2E_CALLBACK PluginKeyEventFn(PluginKeyEvent* ev);
typedef void PS2E_CALLBACK PluginSetDirFn(const char* dir);
typedef int32_t PS2E_CALLBACK PluginFreezeFn(int mode, PluginFreezeData* data);
typedef int32_t PS2E_CALLBACK PluginTestFn(void);
typedef void PS2E_CALLBACK PluginConfigureFn(void);
typedef void PS2E_CALLBACK PluginAboutFn(void);
// The PAD's init takes the ports to initialise (bit 0 port 1, bit 1 port 2), and its "keyEvent"
// name is the per-type PADkeyEvent below: neither may be called through the common types.
typedef int32_t PS2E_CALLBACK PADinitFn(uint32_t flags);

// GS
typedef int32_t PS2E_CALLBACK GSopenFn(GsWindowHandle* dsp, const char* title, int multithread);
typedef int32_t PS2E_CALLBACK GSopen2Fn(GsWindowHandle* dsp, uint32_t flags);
typedef void PS2E_CALLBACK GSvsyncFn(int field);
typedef void PS2E_CALLBACK GSgifTransfer1Fn(uint32_t* vuMem, uint32_t addr);
typedef void PS2E_CALLBACK GSgifTransfer2Fn(uint32_t* data, uint32_t size);
typedef void PS2E_CALLBACK GSgifTransfer3Fn(uint32_t* data, uint32_t size);
typedef void PS2E_CALLBACK GSreadFIFO2Fn(uint64_t* mem, int qwc);
typedef void PS2E_CALLBACK GSreadFIFOFn(uint64_t* mem);
typedef void PS2E_CALLBACK GSmakeSnapshotFn(const char* path);
typedef void PS2E_CALLBACK GSmakeSnapshot2Fn(const char* path, int* snapdone, int savejpg);
typedef void PS2E_CDECL GSprintfFn(int timeout, const char* fmt, ...);
typedef void PS2E_CALLBACK GSsetBaseMemFn(void* privRegs);
typedef void PS2E_CALLBACK GSwriteCSRFn(uint32_t csr);
typedef void PS2E_CALLBACK GSsetGameCRCFn(uint32_t crc, int options);
typedef void PS2E_CALLBACK GSsetFrameSkipFn(int frameskip);
typedef void PS2E_CALLBACK GSsetVsyncFn(int enabled);
typedef void PS2E_CALLBACK GSsetExclusiveFn(int exclusive);
typedef void PS2E_CALLBACK GSchangeSaveStateFn(int slot, const char* fileName);
typedef void PS2E_CALLBACK GSgetTitleInfoFn(char* dest);
typedef void PS2E_CALLBACK GSresetFn(void);
typedef int32_t PS2E_CALLBACK GSsetupRecordingFn(int start, void* data);
typedef void PS2E_CALLBACK GSgifSoftResetFn(uint32_t mask);

// PAD
typedef uint8_t PS2E_CALLBACK PADstartPollFn(int pad);
typedef uint8_t PS2E_CALLBACK PADpollFn(uint8_t value);
typedef uint32_t PS2E_CALLBACK PADqueryFn(void);
typedef PluginKeyEvent* PS2E_CALLBACK PADkeyEventFn(void);
typedef int32_t PS2E_CALLBACK PADsetSlotFn(uint8_t port, uint8_t slot);
typedef int32_t PS2E_CALLBACK PADqueryMtapFn(uint8_t port);
typedef void PS2E_CALLBACK PADupdateFn(int pad);

// SPU2
typedef void PS2E_CALLBACK SPU2resetFn(void);
typedef void PS2E_CALLBACK SPU2writeFn(uint32_t mem, uint16_t value);
typedef uint16_t PS2E_CALLBACK SPU2readFn(uint32_t mem);
typedef void PS2E_CALLBACK SPU2dmaMemFn(uint16_t* mem, uint32_t size);    // size in 16-bit units
typedef void PS2E_CALLBACK SPU2interruptDMAFn(void);
typedef uint32_t PS2E_CALLBACK SPU2ReadMemAddrFn(int core);
typedef void PS2E_CALLBACK SPU2WriteMemAddrFn(int core, uint32_t value);
typedef void PS2E_CALLBACK SPU2irqCallbackFn(PluginCallbackFn* spu2Irq, PluginCallbackFn* dma4Irq, PluginCallbackFn* dma7Irq);
typedef void PS2E_CALLBACK SPU2setClockPtrFn(uint32_t* cycle);
typedef void PS2E_CALLBACK SPU2setDMABaseAddrFn(void* base);
typedef int32_t PS2E_CALLBACK SPU2setupRecordingFn(int start, void* data);

// CDVD: the disc-source interface
typedef void PS2E_CALLBACK CDVDcloseFn(void);
typedef int32_t PS2E_CALLBACK CDVDopenFn(const char* fileName);
typedef int32_t PS2E_CALLBACK CDVDreadTrackFn(uint32_t lsn, int mode);
typedef uint8_t* PS2E_CALLBACK CDVDgetBufferFn(void);
typedef int32_t PS2E_CALLBACK CDVDreadSubQFn(uint32_t lsn, CdvdSubQ* subq);
typedef int32_t PS2E_CALLBACK CDVDgetTNFn(CdvdTrackNumbers* tn);
typedef int32_t PS2E_CALLBACK CDVDgetTDFn(uint8_t track, CdvdTrackInfo* td);
typedef int32_t PS2E_CALLBACK CDVDgetTOCFn(uint8_t* toc);
typedef int32_t PS2E_CALLBACK CDVDgetDiskTypeFn(void);
typedef int32_t PS2E_CALLBACK CDVDgetTrayStatusFn(void);
typedef int32_t PS2E_CALLBACK CDVDctrlTrayFn(void);
typedef int32_t PS2E_CALLBACK CDVDreadSectorFn(uint8_t* buffer, uint32_t lsn, int mode);
typedef int32_t PS2E_CALLBACK CDVDgetBuffer2Fn(uint8_t* buffer);
typedef int32_t PS2E_CALLBACK CDVDgetDualInfoFn(int32_t* dualType, uint32_t* layer1Start);

// DEV9 (USB and FW have only shared entry types)
typedef void PS2E_CALLBACK DEV9dmaMemFn(uint32_t* mem, int size);    // size in bytes

#ifdef __cplusplus
}
#endif
