// The GS thread with our recording GS plug-in: packets wrapping at the ring's end, many laps of
// random packets arriving whole and in order, commits that meet the consumer going idle, vsyncs
// against a paused consumer, errors and a missing thread, the output switch, frame skipping, the
// vsync register copy, the synchronous mode, the plug-in's open and freezes.
#include "ConsoleCapture.h"
#include "GsThreadSession.h"
#include "MachineMemory.h"
#include "Watchdog.h"

#include "ee/Gs.h"
#include "ee/InterpCore.h"
#include "ee/R5900.h"
#include "ee/R5900Exceptions.h"
#include "System/PluginExceptions.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "Utilities/Console.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace
{
	// Zero data for filling the ring up to a position.
	std::vector<MtgsRingEntry> fillerData(0x10000);

	// Sends Path2Data packets until the ring's next packet starts at pos.
	void FillRingTo(u32 pos)
	{
		while (mtgsThread.WritePos() != pos)
		{
			const u32 wp = mtgsThread.WritePos();
			ASSERT_LT(wp, pos);
			const u32 size = std::min<u32>(pos - wp - 1, 0xffff);
			GsThreadSession::SendPacket(MtgsPath2Data, fillerData.data(), size);
		}
	}

	std::vector<MtgsRingEntry> RandomQwords(std::mt19937& random, u32 n)
	{
		std::vector<MtgsRingEntry> data(n);
		for (MtgsRingEntry& entry : data)
			for (u32& word : entry.word)
				word = random();
		return data;
	}

	std::string TransferLine(const char* entry, const std::vector<MtgsRingEntry>& data)
	{
		return std::string(entry) + " " + std::to_string(data.size()) + " " +
			GsThreadSession::GifCrc(data.data(), static_cast<u32>(data.size()));
	}

	// Waits (under the test's watchdog) until the GS thread has emptied the ring, without
	// WaitForIdle and its register copy.
	void WaitUntilRingEmpty()
	{
		while (mtgsThread.ReadPos() != mtgsThread.WritePos())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	void PS2E_CALLBACK ThrowingTransfer(uint32_t*, uint32_t)
	{
		Exception::RuntimeError error;
		error.diagnosticMsg = "transfer failed";
		throw error;
	}

	// Ends the running GS thread by a transfer that throws; its error stays unseen.
	void EndGsThreadWithAnError()
	{
		GSgifTransfer3Fn* const saved = GSgifTransfer3;
		GSgifTransfer3 = ThrowingTransfer;
		GsThreadSession::SendPacket(MtgsPath3Data, fillerData.data(), 4);
		mtgsThread.PostVsync();  // wakes the consumer
		while (mtgsThread.IsRunning())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		GSgifTransfer3 = saved;
	}

	int32_t PS2E_CALLBACK FailingOpen(GsWindowHandle*, uint32_t)
	{
		return 5;
	}

	std::atomic<bool> openReleased{false};
	int32_t PS2E_CALLBACK BlockingOpen(GsWindowHandle*, uint32_t)
	{
		while (!openReleased.load())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return 0;
	}
}

TEST(GsThreadTest, PacketThatDoesNotFitRestartsTheRingAtZero)
{
	Watchdog watchdog(60, "a ring restart");
	GsThreadSession gs;
	FillRingTo(0x7fffa);
	gs.ClearCalls();

	std::mt19937 random(1);
	const std::vector<MtgsRingEntry> data = RandomQwords(random, 10);
	mtgsThread.BeginPacket(10, MtgsPath3Data);
	EXPECT_EQ(u32(MtgsRingRestart), mtgsRing[0x7fffa].word[0]);
	EXPECT_EQ(0x7fffau, mtgsThread.RingEnd());
	EXPECT_EQ(u32(MtgsPath3Data), mtgsRing[0].word[0]);
	EXPECT_EQ(10u, mtgsRing[0].word[1]);
	ASSERT_EQ(1u, mtgsThread.PacketStart());
	std::memcpy(&mtgsRing[1], data.data(), 10 * 16);
	mtgsThread.CommitPacket();
	EXPECT_EQ(11u, mtgsThread.WritePos());
	EXPECT_EQ(std::vector<std::string>{TransferLine("GSgifTransfer3", data)}, gs.Calls({"GSgifTransfer3"}));
}

TEST(GsThreadTest, PacketEndingAtTheRingsEndLeavesTheWritePositionAtZero)
{
	Watchdog watchdog(60, "a packet at the ring's end");
	GsThreadSession gs;
	FillRingTo(0x7fff0);
	gs.ClearCalls();

	std::mt19937 random(2);
	const std::vector<MtgsRingEntry> data = RandomQwords(random, 15);
	GsThreadSession::SendPacket(MtgsPath3Data, data.data(), 15);
	EXPECT_EQ(0u, mtgsThread.WritePos());
	EXPECT_EQ(0x80000u, mtgsThread.RingEnd());
	EXPECT_EQ(std::vector<std::string>{TransferLine("GSgifTransfer3", data)}, gs.Calls({"GSgifTransfer3"}));
}

TEST(GsThreadTest, RandomPacketsOverManyLapsArriveWholeAndInOrder)
{
	Watchdog watchdog(120, "many laps of the ring");
	GsThreadSession gs;
	std::mt19937 random(3);
	std::vector<std::string> expected;
	u64 entries = 0;
	for (int n = 0; entries < 3 * u64(MtgsRingSize); ++n)
	{
		const std::vector<MtgsRingEntry> data = RandomQwords(random, 1 + random() % 6000);
		GsThreadSession::SendPacket(MtgsPath2Data, data.data(), static_cast<u32>(data.size()));
		expected.push_back(TransferLine("GSgifTransfer2", data));
		entries += data.size() + 1;
		if (n % 40 == 39)
			mtgsThread.PostVsync();
	}
	EXPECT_EQ(expected, gs.Calls({"GSgifTransfer2"}));
}

TEST(GsThreadTest, Path1PacketFromVu1MemoryReachesThePluginWhole)
{
	Watchdog watchdog(60, "a path-1 packet");
	MachineMemory::Reset();
	GsThreadSession gs;
	// A tag and a qword before VU1 memory's end, two qwords at its start.
	u8* vu1 = vuMemory + VU1_DATA_OFFSET;
	std::mt19937 random(4);
	std::vector<MtgsRingEntry> packet = RandomQwords(random, 4);
	packet[0].word[0] = 0x8003;             // NLOOP 3, EOP
	packet[0].word[1] = 2u << 26;           // IMAGE
	std::memcpy(vu1 + 0x3fe0, &packet[0], 32);
	std::memcpy(vu1, &packet[2], 32);

	const u32 size = mtgsThread.PrepareGifPacket(0, vu1 + 0x3fe0, 2, true);
	ASSERT_EQ(4u, size);
	// The caller copies across VU1 memory's end.
	std::memcpy(&mtgsRing[mtgsThread.PacketStart()], vu1 + 0x3fe0, 32);
	std::memcpy(&mtgsRing[mtgsThread.PacketStart() + 2], vu1, 32);
	mtgsThread.CommitPacket();
	EXPECT_EQ(std::vector<std::string>{TransferLine("GSgifTransfer1", packet)}, gs.Calls({"GSgifTransfer1"}));
}

TEST(GsThreadTest, PacketCommittedAsTheConsumerGoesIdleIsNotLeftInTheRing)
{
	Watchdog watchdog(60, "packets committed while the GS thread goes idle");
	GsThreadSession gs;
	// Over the qwords after which a commit wakes an idle GS thread: each packet is taken either
	// by a consumer still busy or after the wake. The commit follows at once on the consumer's
	// last read position, so it meets the consumer leaving its busy section again and again
	// (the data is whatever the ring holds).
	const u32 wakingPacket = 0x2001;
	const size_t packets = 10000;
	for (size_t n = 0; n < packets; ++n)
	{
		mtgsThread.BeginPacket(wakingPacket, MtgsPath2Data);
		mtgsThread.CommitPacket();
		while (mtgsThread.ReadPos() != mtgsThread.WritePos())
			__builtin_ia32_pause();
	}
	EXPECT_EQ(packets, gs.Calls({"GSgifTransfer2"}).size());
}

TEST(GsThreadTest, PausedThreadHoldsTheSecondVsyncUntilResumed)
{
	Watchdog watchdog(60, "two vsyncs against a paused GS thread");
	GsThreadSession gs;
	ASSERT_EQ(0u, mtgsThread.ReadPos());
	ASSERT_EQ(0u, mtgsThread.WritePos());
	mtgsThread.Pause();
	mtgsThread.PostVsync();
	std::atomic<bool> done{false};
	std::thread producer([&done] {
		mtgsThread.PostVsync();
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(done.load()) << "the EE may run only about one frame ahead";
	mtgsThread.Resume();
	producer.join();
	EXPECT_TRUE(done.load());
	EXPECT_EQ(2u, gs.Calls({"GSvsync"}).size());
	EXPECT_EQ(0u, mtgsThread.WritePos()) << "the second vsync restarted the ring";
}

TEST(GsThreadTest, CapturedErrorComesOutOfTheWaitAndStopsTheCpu)
{
	Watchdog watchdog(60, "an error on the GS thread");
	GsThreadSession gs;
	EndGsThreadWithAnError();

	EXPECT_TRUE(mtgsThread.HasPendingError());
	EXPECT_THROW(eeInterpreterCpu.checkExitRequest(), Exception::ExitCpuExecute);
	EXPECT_THROW(mtgsThread.WaitForIdle(), Exception::RuntimeError);
	// Once reported, the ended thread blocks nobody.
	for (int n = 0; n < 3; ++n)
		mtgsThread.PostVsync();
	mtgsThread.WaitForIdle();
}

// A GS thread that ended with an error nobody has seen yet reports it when the GS is opened
// again, instead of starting a new thread that would drop it; the open after that starts one.
TEST(GsThreadTest, ErrorOfAnEndedThreadComesOutOfTheNextOpen)
{
	Watchdog watchdog(60, "an error on the GS thread before it is opened again");
	GsThreadSession gs;
	EndGsThreadWithAnError();

	corePlugins.Close(PluginId_GS);
	EXPECT_THROW(corePlugins.Open(PluginId_GS), Exception::RuntimeError);
	EXPECT_FALSE(mtgsThread.IsRunning());
	gs.Open();
	EXPECT_TRUE(mtgsThread.IsRunning());
}

TEST(GsThreadTest, WithoutAGsThreadNothingBlocks)
{
	Watchdog watchdog(60, "packets without a GS thread");
	// The warning comes once until the GS thread starts again: one that started and ended
	// here makes it due, whatever dropped packets before.
	{
		GsThreadSession ended;
	}
	ASSERT_FALSE(mtgsThread.IsRunning());
	ConsoleCapture console;
	for (int n = 0; n < 20; ++n)
		GsThreadSession::SendPacket(MtgsPath2Data, fillerData.data(), 0xffff);
	for (int n = 0; n < 4; ++n)
		mtgsThread.PostVsync();
	for (int n = 0; n < 0x90000; ++n)
		mtgsThread.PostCommand(MtgsFrameLimitChanged, 60, 0);
	mtgsThread.WaitForIdle();
	EXPECT_EQ(1, console.Count("the GS thread is not running"));
}

TEST(GsThreadTest, DisableOutputDropsEverythingWithoutBlocking)
{
	Watchdog watchdog(60, "DisableOutput");
	GsThreadSession gs;
	emuConfig.gs.DisableOutput = true;
	for (int n = 0; n < 20; ++n)
	{
		GsThreadSession::SendPacket(MtgsPath3Data, fillerData.data(), 0xffff);
		mtgsThread.PostVsync();
	}
	EXPECT_TRUE(gs.Calls({"GSgifTransfer3", "GSvsync"}).empty());

	// A freeze the GS thread never ran is no success.
	PluginFreezeData data = {};
	EXPECT_FALSE(corePlugins.DoFreeze(PluginId_GS, PluginFreezeMode_Size, &data));
}

TEST(GsThreadTest, FrameSkipDrawsThenSkipsInTurn)
{
	Watchdog watchdog(60, "frame skipping");
	GsThreadSession gs;
	emuConfig.gs.FrameSkipEnable = true;
	emuConfig.gs.FramesToDraw = 2;
	emuConfig.gs.FramesToSkip = 2;
	for (int n = 0; n < 6; ++n)
		mtgsThread.PostVsync();
	EXPECT_EQ((std::vector<std::string>{"GSsetFrameSkip 0", "GSsetFrameSkip 0", "GSsetFrameSkip 1", "GSsetFrameSkip 1",
		"GSsetFrameSkip 0", "GSsetFrameSkip 0"}), gs.Calls({"GSsetFrameSkip"}));

	// Switched off while the next frame would be skipped: one call turns skipping off.
	gs.ClearCalls();
	emuConfig.gs.FrameSkipEnable = false;
	mtgsThread.PostVsync();
	mtgsThread.PostVsync();
	EXPECT_EQ(std::vector<std::string>{"GSsetFrameSkip 0"}, gs.Calls({"GSsetFrameSkip"}));
}

TEST(GsThreadTest, VsyncCarriesTheRegistersAsTheyWereAtTheVsync)
{
	Watchdog watchdog(60, "the vsync registers");
	GsThreadSession gs;
	std::memset(gsPluginRegs, 0, sizeof(gsPluginRegs));
	mtgsThread.Pause();
	gsRegister32(0x00) = 0x1234;       // PMODE
	gsRegister32(0xe0) = 0xabcdef;     // BGCOLOR
	gsRegister32(GS_CSR) = 0x551b6001;  // FIELD and SIGNAL
	gsRegister32(GS_IMR) = 0x7e00;
	gsRegister32(GS_SIGLBLID) = 0x11;
	gsRegister32(GS_SIGLBLID + 4) = 0x22;
	gsRegister32(0xf0) = 0x99;          // past the 240 bytes: not carried
	mtgsThread.PostVsync();
	gsRegister32(0x00) = 0;
	gsRegister32(GS_SIGLBLID) = 0;
	mtgsThread.Resume();
	WaitUntilRingEmpty();

	const u32* plugin = reinterpret_cast<const u32*>(gsPluginRegs);
	EXPECT_EQ(0x1234u, plugin[0]);
	EXPECT_EQ(0xabcdefu, plugin[0xe0 / 4]);
	EXPECT_EQ(0u, plugin[0xf0 / 4]);
	EXPECT_EQ(0x551b6001u, plugin[GS_CSR / 4]);
	EXPECT_EQ(0x7e00u, plugin[GS_IMR / 4]);
	EXPECT_EQ(0x11u, plugin[GS_SIGLBLID / 4]);
	EXPECT_EQ(0x22u, plugin[GS_SIGLBLID / 4 + 1]);
	EXPECT_EQ(std::vector<std::string>{"GSvsync 8192"}, gs.Calls({"GSvsync"}));
}

TEST(GsThreadTest, SynchronousModeFinishesEveryPacketBeforeReturning)
{
	Watchdog watchdog(60, "SynchronousMTGS");
	GsThreadSession gs;
	emuConfig.gs.SynchronousMTGS = true;
	for (int n = 0; n < 50; ++n)
	{
		GsThreadSession::SendPacket(MtgsPath2Data, fillerData.data(), 1 + n);
		ASSERT_EQ(mtgsThread.WritePos(), mtgsThread.ReadPos()) << n;
	}
	mtgsThread.PostCommand(MtgsGameCrc, 0x1234abcd, 0);
	EXPECT_EQ(mtgsThread.WritePos(), mtgsThread.ReadPos());
	EXPECT_EQ(std::vector<std::string>{"GSsetGameCRC 0x1234abcd 0"}, gs.Calls({"GSsetGameCRC"}));
}

TEST(GsThreadTest, ResetsReachThePlugin)
{
	Watchdog watchdog(60, "GS resets");
	GsThreadSession gs;
	mtgsThread.ResetGS();
	mtgsThread.PostCommand(MtgsSoftReset, 4, 0);
	EXPECT_EQ((std::vector<std::string>{"GSreset", "GSsetFrameSkip 0", "GSgifSoftReset 0x4"}),
		gs.Calls({"GSreset", "GSsetFrameSkip", "GSgifSoftReset"}));
}

TEST(GsThreadTest, FailedOpenIsReportedToTheOpener)
{
	Watchdog watchdog(60, "a failing GS open");
	GsThreadSession gs("recording", false);
	const bool savedDevel = DevelLogEnabled;
	DevelLogEnabled = true;
	GSopen2Fn* const saved = GSopen2;
	GSopen2 = FailingOpen;
	mtgsThread.SetOpenTimeouts(200, 200);
	ConsoleCapture console;
	EXPECT_THROW(
		{
			corePlugins.Open(PluginId_GS);
			mtgsThread.WaitUntilOpen();
		},
		Exception::PluginOpenError);
	EXPECT_TRUE(console.Contains("GSopen Failed: return code: 0x5"));
	EXPECT_FALSE(mtgsThread.IsPluginOpened());
	GSopen2 = saved;
	DevelLogEnabled = savedDevel;
	mtgsThread.SetOpenTimeouts(2000, 12000);
}

TEST(GsThreadTest, OpenThatNeverFinishesTimesOut)
{
	Watchdog watchdog(60, "a GS open that blocks");
	GsThreadSession gs("recording", false);
	GSopen2Fn* const saved = GSopen2;
	GSopen2 = BlockingOpen;
	openReleased = false;
	mtgsThread.SetOpenTimeouts(50, 50);
	corePlugins.Open(PluginId_GS);
	try
	{
		mtgsThread.WaitUntilOpen();
		ADD_FAILURE() << "the wait returned";
	}
	catch (const Exception::PluginOpenError& error)
	{
		EXPECT_EQ(wxString("The MTGS thread has become unresponsive while waiting for the GS plugin to open."),
			error.diagnosticMsg);
	}
	openReleased = true;
	mtgsThread.SetOpenTimeouts(2000, 12000);
	mtgsThread.WaitUntilOpen();
	EXPECT_TRUE(mtgsThread.IsPluginOpened());
	GSopen2 = saved;
}

TEST(GsThreadTest, FreezeResultReachesDoFreeze)
{
	Watchdog watchdog(60, "GS freezes");
	u8 buffer[256] = {};
	{
		GsThreadSession gs("freezefail");
		PluginFreezeData data = {sizeof(buffer), buffer};
		EXPECT_FALSE(corePlugins.DoFreeze(PluginId_GS, PluginFreezeMode_Save, &data));
	}
	{
		GsThreadSession gs;
		PluginFreezeData data = {sizeof(buffer), buffer};
		EXPECT_TRUE(corePlugins.DoFreeze(PluginId_GS, PluginFreezeMode_Save, &data));
	}
}

TEST(GsThreadTest, CsrResetReachesThePluginAsItsResetEntriesAllow)
{
	Watchdog watchdog(60, "CSR resets through the plug-in");
	const struct
	{
		const char* variant;
		std::vector<std::string> calls;
	} cases[] = {
		{"recording", {"GSgifSoftReset 0x1", "GSgifSoftReset 0x2", "GSgifSoftReset 0x4"}},
		{"minimal", {}},  // one Reset packet, and no GSreset entry to call
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.variant);
		GsThreadSession gs(c.variant);
		gsWrite32(0x12001000, 0x200);
		EXPECT_EQ(c.calls, gs.Calls({"GSreset", "GSgifSoftReset"}));
		EXPECT_EQ(GS_CSR_RESET_VALUE, gsRead32(0x12001000));
	}
}
