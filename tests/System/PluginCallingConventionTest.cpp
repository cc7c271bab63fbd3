// Every entry point, called many times with its system-side type, must leave the stack pointer
// where it was: a library or fallback with another calling convention (or argument list) than
// the ABI header gives would move it by its argument bytes at every call.
#include "PluginTestSupport.h"

#include "ConsoleCapture.h"

#include <memory>

namespace
{
	// Read inline in the test body: a helper function would hide the drift behind its own frame.
#define READ_STACK_POINTER(var) asm volatile("mov %%esp, %0" : "=r"(var) : : "memory")

	// Adds up the drift: a single entry that is off by 4 bytes per call moves the stack pointer by
	// 256 bytes over the loop.
	const int repeats = 64;

	// Data the entries get pointers to; static so that a moved stack cannot make them dangle.
	u32 vuMemory[4096];
	u64 fifo[32];
	char title[GsTitleInfoSize];
	u16 spuMemory[64];
	u32 dev9Memory[64];
	u8 sector[2352];
	u8 toc[CdvdTocSize];
	u32 iopCycle;
	u32 gsPrivRegs[2048];
	GsWindowHandle windowHandle;
	PluginKeyEvent keyEvent = {1, PluginKeyEvent_Press};
	u8 freezeBuffer[4096];

	// The libraries may call these back, so they need the ABI's calling convention just as the
	// entries do.
	void PS2E_CALLBACK Callback() {}
	// Takes an argument, unlike Callback; the USB and DEV9 interrupt callbacks have this type.
	void PS2E_CALLBACK CyclesCallback(int cycles) {}

	// A disc source for the CDVD fallbacks to read through.
	s32 PS2E_CALLBACK FakeReadTrack(u32 lsn, int mode) { return 0; }
	// Hands out static memory, so the pointer stays valid after the call.
	u8* PS2E_CALLBACK FakeGetBuffer() { return sector; }
	s32 PS2E_CALLBACK FakeGetBuffer2(u8* buffer) { return 0; }
	s32 PS2E_CALLBACK FakeGetTOC(u8* buffer) { return 0; }

	class PluginCallingConventionTest : public testing::TestWithParam<const char*>
	{
	protected:
		const char* variant = GetParam();
		// Value-initialised, so the members that SetUp does not fill are null.
		CdvdSourceApi fakeDisc = {};
		// Read while the fixture is built, before SetUp replaces the pointer.
		CdvdSourceApi* savedActive = cdvdActiveApi;
		// Keeps the GS fallback's messages off the test's output.
		ConsoleCapture console;

		void SetUp() override
		{
			fakeDisc.readTrack = FakeReadTrack;
			fakeDisc.getBuffer = FakeGetBuffer;
			fakeDisc.getBuffer2 = FakeGetBuffer2;
			fakeDisc.getTOC = FakeGetTOC;
			// Points into the fixture, so TearDown has to put the old source back before this
			// object is destroyed.
			cdvdActiveApi = &fakeDisc;
		}

		void TearDown() override
		{
			cdvdActiveApi = savedActive;
		}

		// The caller must keep the record until its last call, since releasing it clears the entry
		// points.
		std::unique_ptr<PluginStatus> Bind(PluginId id, const char* prefix)
		{
			return std::make_unique<PluginStatus>(id, Text(TestPluginPath(prefix, variant)));
		}
	};

	// The PAD's init takes the ports, and its keyEvent name is the per-type PADkeyEvent.
	void CallCommonEntries(const PluginStatus& status, PluginFreezeData& data)
	{
		// Calling the PAD's init through the common type would pass no argument to a function that
		// expects one.
		if (status.pluginId == PluginId_PAD)
		{
			// The pointer is turned back into its real type, so the ports argument is pushed as
			// the library expects it.
			reinterpret_cast<PADinitFn*>(reinterpret_cast<void*>(status.common.init))(3);
		}
		else
		{
			status.common.init();
			status.common.keyEvent(&keyEvent);
		}
		status.common.setSettingsDir("/nonexistent/inis/");
		status.common.setLogDir("/nonexistent/logs/");
		data = {0, nullptr};
		status.common.freeze(PluginFreezeMode_Size, &data);
		// Set afresh because the size query may have changed the field. Save and load then share
		// one buffer, so load gets what save left there.
		data = {int32_t(sizeof(freezeBuffer)), freezeBuffer};
		status.common.freeze(PluginFreezeMode_Save, &data);
		status.common.freeze(PluginFreezeMode_Load, &data);
		status.common.test();
		status.common.configure();
		status.common.about();
		status.common.close();
		// The type's own entries are called after this, on a plug-in that is already shut down.
		// Only the stack balance counts here, not what the calls achieve.
		status.common.shutdown();
	}
}

TEST_P(PluginCallingConventionTest, GsEntriesKeepTheStackPointer)
{
	auto status = Bind(PluginId_GS, "GS");
	PluginFreezeData data;
	uintptr_t before, after;
	// Read after the record is bound, so only the loop lies between the two readings.
	READ_STACK_POINTER(before);
	for (int i = 0; i < repeats; ++i)
	{
		CallCommonEntries(*status, data);
		GSopen(&windowHandle, "ORVEX", 1);
		GSvsync(i & 1);
		GSgifTransfer1(vuMemory, 0x100);
		GSgifTransfer2(vuMemory, 4);
		GSgifTransfer3(vuMemory, 4);
		GSreadFIFO2(fifo, 2);
		GSmakeSnapshot("/nonexistent/snaps/");
		GSirqCallback(Callback);
		// Variadic: the callee cannot know how much was pushed, so the caller has to remove the
		// arguments.
		GSprintf(10, "%d %s %d", i, "frame", i * 2);
		GSsetBaseMem(gsPrivRegs);
		GSwriteCSR(0x100);
		GSsetGameCRC(0x12345678, 0);
		GSsetFrameSkip(0);
		GSsetVsync(1);
		GSsetExclusive(0);
		GSchangeSaveState(i, "slot");
		GSgetTitleInfo(title);
		// From here on the entries are optional. They have no fallback, so a library without them
		// leaves the pointer null.
		if (GSopen2)
			GSopen2(&windowHandle, 1);
		if (GSreset)
			GSreset();
		if (GSsetupRecording)
			GSsetupRecording(0, nullptr);
		if (GSmakeSnapshot2)
		{
			// Static for the same reason as the data above: its address does not depend on the
			// stack.
			static int done;
			GSmakeSnapshot2("/nonexistent/snaps/", &done, 0);
		}
		if (GSgifSoftReset)
			GSgifSoftReset(7);
		if (GSreadFIFO)
			GSreadFIFO(fifo);
	}
	READ_STACK_POINTER(after);
	EXPECT_EQ(before, after);
}

TEST_P(PluginCallingConventionTest, PadEntriesKeepTheStackPointer)
{
	auto status = Bind(PluginId_PAD, "PAD");
	PluginFreezeData data;
	uintptr_t before, after;
	READ_STACK_POINTER(before);
	for (int i = 0; i < repeats; ++i)
	{
		CallCommonEntries(*status, data);
		PADopen(&windowHandle);
		PADstartPoll(1);
		PADpoll(0x42);
		PADquery();
		// CallCommonEntries leaves out the PAD's keyEvent, so it is called here with its own
		// argument list.
		PADkeyEvent();
		PADsetSlot(1, 1);
		PADqueryMtap(2);
		if (PADupdate)
			PADupdate(0);
	}
	READ_STACK_POINTER(after);
	EXPECT_EQ(before, after);
}

TEST_P(PluginCallingConventionTest, Spu2EntriesKeepTheStackPointer)
{
	auto status = Bind(PluginId_SPU2, "SPU2");
	PluginFreezeData data;
	uintptr_t before, after;
	READ_STACK_POINTER(before);
	for (int i = 0; i < repeats; ++i)
	{
		CallCommonEntries(*status, data);
		SPU2open(&windowHandle);
		SPU2reset();
		SPU2write(0x1f900400, 0x1234);
		SPU2read(0x1f900400);
		SPU2readDMA4Mem(spuMemory, 16);
		SPU2readDMA7Mem(spuMemory, 16);
		SPU2writeDMA4Mem(spuMemory, 16);
		SPU2writeDMA7Mem(spuMemory, 16);
		SPU2interruptDMA4();
		SPU2interruptDMA7();
		SPU2ReadMemAddr(1);
		SPU2irqCallback(Callback, Callback, Callback);
		// The optional entries start here; each may be null and is called only when bound.
		if (SPU2setClockPtr)
			SPU2setClockPtr(&iopCycle);
		if (SPU2async)
			SPU2async(768);
		if (SPU2WriteMemAddr)
			SPU2WriteMemAddr(0, 0x2000);
		if (SPU2setDMABaseAddr)
			SPU2setDMABaseAddr(spuMemory);
		if (SPU2setupRecording)
			SPU2setupRecording(0, nullptr);
	}
	READ_STACK_POINTER(after);
	EXPECT_EQ(before, after);
}

TEST_P(PluginCallingConventionTest, CdvdEntriesKeepTheStackPointer)
{
	auto status = Bind(PluginId_CDVD, "CDVD");
	PluginFreezeData data;
	CdvdSubQ subq;
	CdvdTrackNumbers tn;
	CdvdTrackInfo td;
	s32 dualType;
	u32 layer1Start;
	uintptr_t before, after;
	READ_STACK_POINTER(before);
	for (int i = 0; i < repeats; ++i)
	{
		CallCommonEntries(*status, data);
		// These entries sit in a table instead of separate pointers. In the minimal variant some
		// are fallbacks, which read through cdvdActiveApi and so reach the fake disc.
		cdvdPluginApi.open(nullptr);
		cdvdPluginApi.readTrack(16, 3);
		cdvdPluginApi.getBuffer();
		cdvdPluginApi.readSubQ(16, &subq);
		cdvdPluginApi.getTN(&tn);
		cdvdPluginApi.getTD(0, &td);
		cdvdPluginApi.getTOC(toc);
		cdvdPluginApi.getDiskType();
		cdvdPluginApi.getTrayStatus();
		cdvdPluginApi.ctrlTrayOpen();
		cdvdPluginApi.ctrlTrayClose();
		cdvdPluginApi.newDiskCB(Callback);
		cdvdPluginApi.readSector(sector, 16, 3);
		// The fallback for this entry can use the fake source's getBuffer2 or getBuffer; both are
		// set.
		cdvdPluginApi.getBuffer2(sector);
		cdvdPluginApi.getDualInfo(&dualType, &layer1Start);
		cdvdPluginApi.close();
	}
	READ_STACK_POINTER(after);
	EXPECT_EQ(before, after);
}

TEST_P(PluginCallingConventionTest, UsbFwDev9EntriesKeepTheStackPointer)
{
	// Three libraries are bound at once, each with its own entry points, and all three records
	// live until the test ends.
	auto usb = Bind(PluginId_USB, "USB");
	auto fw = Bind(PluginId_FW, "FW");
	auto dev9 = Bind(PluginId_DEV9, "DEV9");
	PluginFreezeData data;
	uintptr_t before, after;
	READ_STACK_POINTER(before);
	for (int i = 0; i < repeats; ++i)
	{
		// The common entries are taken from each record, so every library gets its own calls.
		for (PluginStatus* status : {usb.get(), fw.get(), dev9.get()})
		{
			CallCommonEntries(*status, data);
		}
		USBopen(&windowHandle);
		USBread8(0x1f801600);
		USBread16(0x1f801600);
		USBread32(0x1f801600);
		USBwrite8(0x1f801600, 1);
		USBwrite16(0x1f801600, 2);
		USBwrite32(0x1f801600, 3);
		USBirqCallback(CyclesCallback);
		// Two calls in one line: the first returns the handler, the second runs it. Both have to
		// leave the stack balanced.
		USBirqHandler()();
		if (USBasync)
			USBasync(100);
		FWopen(&windowHandle);
		FWread32(0x1f808400);
		FWwrite32(0x1f808400, 5);
		FWirqCallback(Callback);
		DEV9open(&windowHandle);
		DEV9read8(0x10000000);
		DEV9read16(0x10000002);
		DEV9read32(0x10000004);
		DEV9write8(0x10000000, 1);
		DEV9write16(0x10000002, 2);
		DEV9write32(0x10000004, 3);
		DEV9readDMA8Mem(dev9Memory, 64);
		DEV9writeDMA8Mem(dev9Memory, 64);
		DEV9irqCallback(CyclesCallback);
		// As with USB, this checks the entry and also the handler it returns.
		DEV9irqHandler()();
	}
	READ_STACK_POINTER(after);
	EXPECT_EQ(before, after);
}

// The recording variants export every entry; the minimal ones leave the fallbacks to be called.
INSTANTIATE_TEST_SUITE_P(Variants, PluginCallingConventionTest, testing::Values("recording", "minimal"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
