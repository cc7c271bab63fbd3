// The null GS plug-in: accepts every GS entry and draws nothing; GSopen leaves the window handle
// untouched, so the system keeps its own window (or none). The drawing variant paints four
// coloured quadrants into the system's window at every vsync, through its own X connection.
#include "NullPlugin.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#ifdef ORVEX_PLUGIN_RECORDING
#include <zlib.h>

// The zlib CRC-32 of a transfer's bytes, so that tests see what arrived without a dump.
static unsigned long TransferCrc(const uint32_t* data, uint32_t qwords)
{
	return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), qwords * 16);
}
#endif

#ifdef ORVEX_GS_DRAW
#include <X11/Xlib.h>
#include <pthread.h>

// The system may cancel the GS thread; Xlib's waits and the call log's file calls are
// cancellation points, and an unwind out of one would leave the connection locked and skip the
// entry's own frames. Cancellation waits until the entry is done.
struct NoCancel
{
	int previous;
	NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous); }
	~NoCancel() { pthread_setcancelstate(previous, NULL); }
};

// Opened by GSopen2, used and closed on the GS thread only.
static Display* drawDisplay;
static Window drawWindow;
static GC drawGc;
// Top left, top right, bottom left, bottom right.
static const unsigned short quadrantRgb[4][3] = {
	{0xffff, 0, 0}, {0, 0xffff, 0}, {0, 0, 0xffff}, {0xffff, 0xffff, 0}};
static unsigned long quadrantPixels[4];

static int DrawOpen(GsWindowHandle handle)
{
	drawWindow = (Window)(uintptr_t)handle;
	if (!drawWindow || !(drawDisplay = XOpenDisplay(NULL)))
		return -1;
	drawGc = XCreateGC(drawDisplay, drawWindow, 0, NULL);
	Colormap colormap = DefaultColormap(drawDisplay, DefaultScreen(drawDisplay));
	for (int i = 0; i < 4; i++)
	{
		XColor color = {};
		color.red = quadrantRgb[i][0];
		color.green = quadrantRgb[i][1];
		color.blue = quadrantRgb[i][2];
		XAllocColor(drawDisplay, colormap, &color);
		quadrantPixels[i] = color.pixel;
	}
	return 0;
}

static void DrawFrame(void)
{
	XWindowAttributes attributes;
	if (!drawDisplay || !XGetWindowAttributes(drawDisplay, drawWindow, &attributes))
		return;
	const int halfWidth = attributes.width / 2, halfHeight = attributes.height / 2;
	for (int i = 0; i < 4; i++)
	{
		XSetForeground(drawDisplay, drawGc, quadrantPixels[i]);
		const int left = i & 1 ? halfWidth : 0, top = i & 2 ? halfHeight : 0;
		XFillRectangle(drawDisplay, drawWindow, drawGc, left, top,
			i & 1 ? attributes.width - halfWidth : halfWidth, i & 2 ? attributes.height - halfHeight : halfHeight);
	}
	XSync(drawDisplay, False);
}

void GsDrawClose(void)
{
	if (!drawDisplay)
		return;
	NoCancel noCancel;
	XFreeGC(drawDisplay, drawGc);
	XCloseDisplay(drawDisplay);
	drawDisplay = NULL;
}
#endif

PS2E_EXPORT GSopenFn GSopen;
PS2E_EXPORT GSvsyncFn GSvsync;
PS2E_EXPORT GSgifTransfer1Fn GSgifTransfer1;
PS2E_EXPORT GSgifTransfer2Fn GSgifTransfer2;
PS2E_EXPORT GSgifTransfer3Fn GSgifTransfer3;
PS2E_EXPORT GSreadFIFO2Fn GSreadFIFO2;
PS2E_EXPORT GSmakeSnapshotFn GSmakeSnapshot;
PS2E_EXPORT GSprintfFn GSprintf;
PS2E_EXPORT GSsetBaseMemFn GSsetBaseMem;
PS2E_EXPORT GSwriteCSRFn GSwriteCSR;
PS2E_EXPORT GSsetGameCRCFn GSsetGameCRC;
PS2E_EXPORT GSsetFrameSkipFn GSsetFrameSkip;
PS2E_EXPORT GSsetVsyncFn GSsetVsync;
PS2E_EXPORT GSsetExclusiveFn GSsetExclusive;
PS2E_EXPORT GSchangeSaveStateFn GSchangeSaveState;
PS2E_EXPORT GSgetTitleInfoFn GSgetTitleInfo;
PS2E_EXPORT GSopen2Fn GSopen2;
PS2E_EXPORT GSresetFn GSreset;
PS2E_EXPORT GSsetupRecordingFn GSsetupRecording;
PS2E_EXPORT GSmakeSnapshot2Fn GSmakeSnapshot2;
PS2E_EXPORT GSgifSoftResetFn GSgifSoftReset;
PS2E_EXPORT GSreadFIFOFn GSreadFIFO;

int32_t PS2E_CALLBACK GSopen(GsWindowHandle* dsp, const char* title, int multithread)
{
	RECORD("%s %d", title ? title : "(null)", multithread);
	return 0;
}

int32_t PS2E_CALLBACK GSopen2(GsWindowHandle* dsp, uint32_t flags)
{
#ifdef ORVEX_GS_DRAW
	NoCancel noCancel;
#endif
	RECORD("%u", flags);
#ifdef ORVEX_GS_DRAW
	return DrawOpen(dsp ? *dsp : NULL);
#else
	return 0;
#endif
}

void PS2E_CALLBACK GSvsync(int field)
{
#ifdef ORVEX_GS_DRAW
	NoCancel noCancel;
#endif
	RECORD("%d", field);
#ifdef ORVEX_GS_DRAW
	DrawFrame();
#endif
}

// Each transfer logs its size in qwords and the CRC-32 of its bytes; path 1's data runs from
// vuMem + addr to the end of the 16 KB VU1 memory window.
void PS2E_CALLBACK GSgifTransfer1(uint32_t* vuMem, uint32_t addr)
{
	RECORD("%u %08lx", (0x4000 - addr) / 16, TransferCrc(vuMem + addr / 4, (0x4000 - addr) / 16));
}

void PS2E_CALLBACK GSgifTransfer2(uint32_t* data, uint32_t size)
{
	RECORD("%u %08lx", size, TransferCrc(data, size));
}

void PS2E_CALLBACK GSgifTransfer3(uint32_t* data, uint32_t size)
{
	RECORD("%u %08lx", size, TransferCrc(data, size));
}

// Nothing is ever drawn, so the download data is zeros.
void PS2E_CALLBACK GSreadFIFO2(uint64_t* mem, int qwc)
{
	RECORD("%d", qwc);
	if (mem && qwc > 0)
		memset(mem, 0, (size_t)qwc * 16);
}

void PS2E_CALLBACK GSreadFIFO(uint64_t* mem)
{
	RECORD("");
	if (mem)
		memset(mem, 0, 16);
}

void PS2E_CALLBACK GSmakeSnapshot(const char* path)
{
	RECORD("%s", path ? path : "(null)");
}

void PS2E_CALLBACK GSmakeSnapshot2(const char* path, int* snapdone, int savejpg)
{
	RECORD("%s %d", path ? path : "(null)", savejpg);
	if (snapdone)
		*snapdone = 1;
}

NULL_PLUGIN_SET_CALLBACK(GSirqCallback, PluginSetCallbackFn, PluginCallbackFn)

void PS2E_CDECL GSprintf(int timeout, const char* fmt, ...)
{
#ifdef ORVEX_PLUGIN_RECORDING
	char text[512];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt ? fmt : "", args);
	va_end(args);
	RECORD("%d %s", timeout, text);
#endif
}

void PS2E_CALLBACK GSsetBaseMem(void* privRegs)
{
	RECORD("%s", privRegs ? "set" : "null");
}

void PS2E_CALLBACK GSwriteCSR(uint32_t csr)
{
	RECORD("0x%x", csr);
}

void PS2E_CALLBACK GSsetGameCRC(uint32_t crc, int options)
{
	RECORD("0x%08x %d", crc, options);
}

void PS2E_CALLBACK GSsetFrameSkip(int frameskip)
{
	RECORD("%d", frameskip);
}

void PS2E_CALLBACK GSsetVsync(int enabled)
{
	RECORD("%d", enabled);
}

void PS2E_CALLBACK GSsetExclusive(int exclusive)
{
	RECORD("%d", exclusive);
}

void PS2E_CALLBACK GSchangeSaveState(int slot, const char* fileName)
{
	RECORD("%d %s", slot, fileName ? fileName : "(null)");
}

void PS2E_CALLBACK GSgetTitleInfo(char* dest)
{
	RECORD("");
	if (dest)
		snprintf(dest, GsTitleInfoSize, "%s", PLUGIN_LIB_NAME);
}

void PS2E_CALLBACK GSreset(void)
{
	RECORD("");
}

int32_t PS2E_CALLBACK GSsetupRecording(int start, void* data)
{
	RECORD("%d", start);
	return 0;
}

void PS2E_CALLBACK GSgifSoftReset(uint32_t mask)
{
	RECORD("0x%x", mask);
}
