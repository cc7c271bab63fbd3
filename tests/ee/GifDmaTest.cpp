// The GIF channel started through its CHCR: normal and chain transfers reaching the GS, CALL and
// RET depth, path arbitration with the path-1 queue, stall control, held SIGNALs, the FIFO
// port, the MFIFO drain, the SIF events, and the "GIFdma" block.
#include "ConsoleCapture.h"
#include "DmaTestMachine.h"
#include "GsThreadSession.h"
#include "GuestMachine.h"
#include "Watchdog.h"

#include "ee/GifDma.h"
#include "ee/InterpCore.h"
#include "ee/SprDma.h"
#include "ee/Vtlb.h"
#include "iop/IopMemory.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const u32 GIF = 0x1000a000;
const u32 CHCR_NORMAL = 0x100;
const u32 CHCR_CHAIN = 0x104;
const u32 GIF_STAT_IP3 = 1u << 5;
const u32 GIF_STAT_P1Q = 1u << 8;

class GifDmaTest : public DmaTestMachine
{
protected:
	void SetUp() override
	{
		DmaTestMachine::SetUp();
		gifChainDone = 0;
		gifCycleCount = gifStallCycles = 0;
		gifMfifoState = gifMfifoQwc = 0;
		gsSignalQueued = 0;
	}

	void Start(u32 chcr, u32 madr, u32 qwc, u32 tadr = 0)
	{
		Reg(GIF + 0x10) = madr;
		Reg(GIF + 0x20) = qwc;
		Reg(GIF + 0x30) = tadr;
		vtlbWrite32(Kseg1(GIF), chcr);
	}

	// An IMAGE packet of n qwords (its tag and n - 1 data qwords) at dest.
	static void PutImagePacket(u8* dest, u32 n, u32 seed)
	{
		const GifQword tag = GifTag(n - 1, true, 2, 0, 0);
		std::memcpy(dest, &tag, 16);
		FillQwords(dest + 16, seed, n - 1);
	}

	static int RunGif() { return RunEvents(EeEventGif, gifDmaEventHandler); }

	static void SetPath3Nibble(u32 value) { gifPathStatus = (gifPathStatus & ~0xf00u) | (value << 8); }

	// The sizes of the path packets (command, qwords) in the ring since a position.
	static std::vector<std::pair<u32, u32>> PacketsSince(u32 from)
	{
		std::vector<std::pair<u32, u32>> packets;
		for (u32 pos = from; pos != mtgsThread.WritePos();)
		{
			const u32 command = mtgsRing[pos].word[0];
			const u32 size = command <= MtgsPath3Data ? mtgsRing[pos].word[1] : 0;
			packets.push_back({command, size});
			pos = (pos + 1 + size) & MtgsRingMask;
		}
		return packets;
	}

	// The path-3 data qwords in the ring since a position, packet after packet.
	static std::vector<GifQword> Path3DataSince(u32 from)
	{
		std::vector<GifQword> data;
		for (u32 pos = from; pos != mtgsThread.WritePos();)
		{
			const u32 command = mtgsRing[pos].word[0];
			const u32 size = command <= MtgsPath3Data ? mtgsRing[pos].word[1] : 0;
			for (u32 n = 1; n <= size && command == MtgsPath3Data; ++n)
			{
				GifQword qword;
				std::memcpy(&qword, &mtgsRing[(pos + n) & MtgsRingMask], 16);
				data.push_back(qword);
			}
			pos = (pos + 1 + size) & MtgsRingMask;
		}
		return data;
	}

	static std::string Transfer(const u8* data, u32 qwords)
	{
		return "GSgifTransfer3 " + std::to_string(qwords) + " " + GsThreadSession::GifCrc(data, qwords);
	}
};
} // namespace

TEST_F(GifDmaTest, NormalTransferSendsTheBlockAndFinishesAtTheNextEvent)
{
	Reg(HW_D_STAT) = 1u << 18;  // CIM2
	PutImagePacket(Ram(0x10000), 20, 1);
	const u32 from = mtgsThread.WritePos();
	Start(CHCR_NORMAL, 0x10000, 20);
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{MtgsPath3Data, 1}, {MtgsPath3Data, 19}}), PacketsSince(from));
	EXPECT_EQ(0u, Reg(GIF + 0x20));
	EXPECT_EQ(0x10000u + 20 * 16, Reg(GIF + 0x10));
	ASSERT_TRUE(Pending(EeEventGif));
	EXPECT_EQ(40u, Delay(EeEventGif));
	EXPECT_EQ(1u << 15, gsRegister32(GS_CSR) & (3u << 14)) << "FIFO not empty while running";
	eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
	EXPECT_EQ(1, RunGif());
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(1u << 2, Reg(HW_D_STAT) & (1u << 2));
	EXPECT_EQ(1u << 14, gsRegister32(GS_CSR) & (3u << 14));
	EXPECT_EQ(4u, NextEventDistance()) << "the DMAC interrupt";
}

TEST_F(GifDmaTest, ChainOfEveryTagKindReachesThePluginInChainOrder)
{
	Watchdog watchdog(60, "a GIF chain through the GS thread");
	GsThreadSession gs;
	// CNT, NEXT, REF, REFS, CALL (into a RET), END; every block a 2-qword packet.
	PutTag(Ram(0x1000), DmaTagCnt, 2, 0);
	PutImagePacket(Ram(0x1010), 2, 10);
	PutTag(Ram(0x1030), DmaTagNext, 2, 0x2000);
	PutImagePacket(Ram(0x1040), 2, 20);
	PutTag(Ram(0x2000), DmaTagRef, 2, 0x5000);
	PutImagePacket(Ram(0x5000), 2, 30);
	PutTag(Ram(0x2010), DmaTagRefs, 2, 0x5100);
	PutImagePacket(Ram(0x5100), 2, 40);
	PutTag(Ram(0x2020), DmaTagCall, 2, 0x3000);
	PutImagePacket(Ram(0x2030), 2, 50);
	PutTag(Ram(0x3000), DmaTagRet, 2, 0);
	PutImagePacket(Ram(0x3010), 2, 60);
	PutTag(Ram(0x2050), DmaTagEnd, 2, 0);
	PutImagePacket(Ram(0x2060), 2, 70);
	gs.ClearCalls();
	Start(CHCR_CHAIN, 0, 0, 0x1000);
	RunGif();
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(0u, (Reg(GIF) >> 4) & 3) << "the RET emptied the call stack";
	std::vector<std::string> expected;
	for (u32 block : {0x1010u, 0x1040u, 0x5000u, 0x5100u, 0x2030u, 0x3010u, 0x2060u})
	{
		// Path 3 packets end after their tag.
		expected.push_back(Transfer(Ram(block), 1));
		expected.push_back(Transfer(Ram(block + 16), 1));
	}
	EXPECT_EQ(expected, gs.Calls({"GSgifTransfer3"}));
}

TEST_F(GifDmaTest, CallPastDepthTwoAndRetAtDepthZeroEndTheChain)
{
	struct DepthCase
	{
		const char* what;
		u32 id;
		u32 asp;
		const char* warning;
	};
	const DepthCase cases[] = {
		{"CALL at ASP 2", DmaTagCall, 2, "Call Stack Overflow (report if it fixes/breaks anything)"},
		{"RET at ASP 0", DmaTagRet, 0, nullptr},
	};
	for (const DepthCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		ConsoleCapture console;
		PutTag(Ram(0x1000), c.id, 2, 0x3000);
		PutImagePacket(Ram(0x1010), 2, 5);
		// What a chain that went on would read next.
		PutTag(Ram(0x1030), DmaTagEnd, 2, 0);
		PutTag(Ram(0x3000), DmaTagEnd, 2, 0);
		const u32 from = mtgsThread.WritePos();
		Start(CHCR_CHAIN | (c.asp << 4), 0, 0, 0x1000);
		RunGif();
		EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
		EXPECT_EQ(2u, PacketsSince(from).size()) << "only the tag's own block";
		EXPECT_EQ(c.asp, (Reg(GIF) >> 4) & 3);
		if (c.warning)
		{
			EXPECT_TRUE(console.Contains(c.warning));
		}
	}
}

TEST_F(GifDmaTest, IntermittentPath3InsideImageYieldsToQueuedPath1Data)
{
	Reg(HW_GIF_MODE) = 1u << 2;  // IMT
	SetPath3Nibble(GifPath_Image);
	const GifQword path1 = GifTag(0, true, 0, 1, 0);
	ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(&path1), 1));
	Reg(HW_GIF_STAT) |= GIF_STAT_P1Q;
	PutImagePacket(Ram(0x10000), 2, 3);
	const u32 from = mtgsThread.WritePos();
	Start(CHCR_NORMAL, 0x10000, 2);
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{MtgsPath1Data, 1}}), PacketsSince(from));
	EXPECT_EQ(GIF_STAT_IP3, Reg(HW_GIF_STAT) & (GIF_STAT_IP3 | GIF_STAT_P1Q));
	EXPECT_EQ(0u, gifPath1Queue.writePos);
	EXPECT_EQ(16u, Delay(EeEventGif));
	EXPECT_EQ(2u, Reg(GIF + 0x20));
	// Back 16 cycles later path 3 goes on.
	eeRegs.pendingEvents &= ~(1u << EeEventGif);
	gifDmaEventHandler();
	EXPECT_EQ(0u, Reg(HW_GIF_STAT) & GIF_STAT_IP3);
	EXPECT_EQ(3u, PacketsSince(from).size());
	EXPECT_EQ(0u, Reg(GIF + 0x20));
}

// Intermittent mode lets path 3 go on inside its IMAGE while no other path waits and the GIF is
// idle or already its own; a path 1 or 2 holding the GIF makes it yield.
TEST_F(GifDmaTest, IntermittentPath3InsideImageGoesOnWhileNoOtherPathHoldsTheGif)
{
	const struct
	{
		u32 apath;
		bool goesOn;
	} cases[] = {{0, true}, {3, true}, {1, false}, {2, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.apath);
		eeRegs.pendingEvents = 0;
		Reg(GIF) = 0;
		gifPathClear(2);
		SetPath3Nibble(GifPath_Image);
		Reg(HW_GIF_MODE) = 1u << 2;  // IMT
		Reg(HW_GIF_STAT) = c.apath << 10;
		PutImagePacket(Ram(0x10000), 2, 3);
		const u32 from = mtgsThread.WritePos();
		Start(CHCR_NORMAL, 0x10000, 2);
		EXPECT_EQ(c.goesOn ? 2u : 0u, PacketsSince(from).size());
		EXPECT_EQ(c.goesOn ? 0u : GIF_STAT_IP3, Reg(HW_GIF_STAT) & GIF_STAT_IP3);
		EXPECT_EQ(c.goesOn ? 0u : 2u, Reg(GIF + 0x20));
	}
}

TEST_F(GifDmaTest, RefsPastTheStallAddressWaitsWithSisAndRereadsTheTag)
{
	Reg(HW_D_CTRL) = 1 | (2u << 6);  // STD: GIF
	Reg(HW_D_STADR) = 0x5000;
	PutTag(Ram(0x1000), DmaTagRefs, 2, 0x5000);
	PutImagePacket(Ram(0x5000), 2, 9);
	PutTag(Ram(0x1010), DmaTagEnd, 0, 0);
	const u32 from = mtgsThread.WritePos();
	Start(CHCR_CHAIN, 0, 0, 0x1000);
	EXPECT_EQ(1u << 13, Reg(HW_D_STAT) & (1u << 13));
	EXPECT_EQ(0x1000u, Reg(GIF + 0x30));
	EXPECT_EQ(0u, Reg(GIF + 0x20));
	// Still stalled at the next event.
	RunEvents(EeEventGif, gifDmaEventHandler, 3);
	EXPECT_EQ(0x1000u, Reg(GIF + 0x30));
	EXPECT_TRUE(PacketsSince(from).empty());
	// The stall address moves past the block: the same tag is read again and its block sent.
	Reg(HW_D_STADR) = 0x6000;
	RunGif();
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(2u, PacketsSince(from).size());
}

TEST_F(GifDmaTest, BlockFromRamsLastQwordReadsNoFurtherThanRam)
{
	// An IMAGE tag in RAM's last qword with QWC 0xffff: RAM gives that qword only; the rest
	// of the block lies in unconnected space, which reads the dummy area.
	const GifQword tag = GifTag(0x7fff, true, 2, 0, 0);
	std::memcpy(Ram(0x01fffff0), &tag, 16);
	const u32 from = mtgsThread.WritePos();
	Start(CHCR_NORMAL, 0x01fffff0, 0xffff);
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{MtgsPath3Data, 1}}), PacketsSince(from));
	EXPECT_EQ(0xfffeu, Reg(GIF + 0x20));
	EXPECT_EQ(0x02000000u, Reg(GIF + 0x10));
	eeRegs.pendingEvents &= ~(1u << EeEventGif);
	gifDmaEventHandler();
	u32 sent = 0;
	for (const auto& packet : PacketsSince(from))
		sent += packet.second;
	EXPECT_EQ(0xffffu, sent);
	EXPECT_EQ(0u, Reg(GIF + 0x20));
}

TEST_F(GifDmaTest, EmptyEndTagFinishesTheChain)
{
	PutTag(Ram(0x1000), DmaTagEnd, 0, 0);
	Start(CHCR_CHAIN, 0, 0, 0x1000);
	EXPECT_EQ(1u, gifChainDone);
	EXPECT_EQ(1, RunGif());
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(1u << 2, Reg(HW_D_STAT) & (1u << 2));
}

TEST_F(GifDmaTest, HeldSignalHoldsTheChannelBack)
{
	for (bool timingHack : {false, true})
	{
		emuConfig.gamefixes.Set(timingHack, Gamefix_EETiming);
		gsSignalQueued = 1;
		Reg(GIF) = CHCR_NORMAL;
		eeRegs.pendingEvents = 0;
		gifDmaEventHandler();
		EXPECT_EQ(timingHack ? 8u : 128u, Delay(EeEventGif));
		EXPECT_EQ(CHCR_NORMAL, Reg(GIF));
	}
}

TEST_F(GifDmaTest, FifoPortSendsOneQuadword)
{
	const GifQword tag = GifTag(0, true, 0, 1, 0);
	const u32 from = mtgsThread.WritePos();
	vtlbWrite128(Kseg1(0x10006000), reinterpret_cast<const R5900Quad*>(&tag));
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{MtgsPath3Data, 1}}), PacketsSince(from));
	EXPECT_EQ(0, std::memcmp(&mtgsRing[from + 1], &tag, 16));
	GifQword back;
	vtlbRead128(Kseg1(0x10006000), reinterpret_cast<R5900Quad*>(&back));
	EXPECT_EQ(0, std::memcmp(&back, &tag, 16));
}

TEST_F(GifDmaTest, MaskedPath3ReadsOneSelfLinkedEmptyTagPerEvent)
{
	Watchdog watchdog(20, "self-linked empty tags");
	Reg(HW_GIF_MODE) = 1;  // M3R
	SetPath3Nibble(GifPath_Path3Masked);
	PutTag(Ram(0x1000), DmaTagNext, 0, 0x1000);
	Start(CHCR_CHAIN, 0, 0, 0x1000);
	ASSERT_TRUE(Pending(EeEventGif));
	EXPECT_EQ(2u, Delay(EeEventGif));
	EXPECT_EQ(0x1000u, Reg(GIF + 0x30));
	EXPECT_EQ(5, RunEvents(EeEventGif, gifDmaEventHandler, 5));
	EXPECT_NE(0u, Reg(GIF) & DMA_CHCR_STR);
}

// A guest suspends the DMAC inside a masked chain, rewrites the running CHCR as normal mode
// (a suspended write keeps STR) and clears QWC: no tag to read and nothing to send. The step
// ends the transfer as a normal one of QWC 0 instead of going round again.
TEST_F(GifDmaTest, MaskedNormalModeWithNothingToSendFinishesTheChannel)
{
	Watchdog watchdog(20, "a masked GIF step with nothing to do");
	Reg(HW_GIF_MODE) = 1;  // M3R
	SetPath3Nibble(GifPath_Path3Masked);
	PutTag(Ram(0x1000), DmaTagCnt, 2, 0);
	Start(CHCR_CHAIN, 0, 0, 0x1000);
	ASSERT_EQ(2u, Reg(GIF + 0x20)) << "the block waits for path 3";
	vtlbWrite32(Kseg1(HW_D_ENABLEW), 1u << 16);
	vtlbWrite32(Kseg1(GIF), CHCR_NORMAL);
	vtlbWrite32(Kseg1(HW_D_ENABLEW), 0);
	vtlbWrite32(Kseg1(GIF + 0x20), 0);
	ASSERT_EQ(CHCR_NORMAL, Reg(GIF) & 0xffff);
	ASSERT_EQ(0, gifChainDone);

	gifDmaEventHandler();
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(1u << 2, Reg(HW_D_STAT) & (1u << 2));
}

TEST_F(GifDmaTest, DrainStopsAtAHeldSignalAndKeepsTheRestQueued)
{
	Watchdog watchdog(20, "a drain with a held SIGNAL");
	gsRegister32(GS_CSR) |= 1;  // a first SIGNAL not yet acknowledged
	vtlbWrite32(Kseg1(0x12000000 + GS_IMR), 0);
	const std::vector<GifQword> packet = {GifTag(3, true, 0, 1, 0xe), AdWrite(0x60, 0xff00000001ull),
		AdWrite(0x60, 0xff00000002ull), AdWrite(0x62, 0xff00000003ull)};
	ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(packet.data()), 4));
	Reg(HW_GIF_STAT) |= GIF_STAT_P1Q;
	gifPath1DrainQueue();
	EXPECT_EQ(1, gsSignalQueued);
	EXPECT_EQ(2u, gifPath1Queue.readPos);
	EXPECT_EQ(4u, gifPath1Queue.writePos);
	EXPECT_EQ(GIF_STAT_P1Q, Reg(HW_GIF_STAT) & GIF_STAT_P1Q);
}

TEST_F(GifDmaTest, Path1QueueRefusesWhatItCannotHold)
{
	ConsoleCapture console;
	std::vector<GifQword> data(GIF_PATH1_QUEUE_QWORDS + 1, GifTag(0, true, 0, 1, 0));
	EXPECT_FALSE(gifPath1QueueAppend(reinterpret_cast<const u8*>(data.data()), GIF_PATH1_QUEUE_QWORDS + 1));
	EXPECT_EQ(0u, gifPath1Queue.writePos);
	EXPECT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(data.data()), GIF_PATH1_QUEUE_QWORDS));
	EXPECT_FALSE(gifPath1QueueAppend(reinterpret_cast<const u8*>(data.data()), 1));
	EXPECT_TRUE(console.Contains("GIF path 1 queue full"));
}

TEST_F(GifDmaTest, MfifoWaitsOnAnEmptyRingWithMeisAndResumesWhenFed)
{
	Reg(HW_D_CTRL) = 1 | (3u << 2);
	Reg(HW_D_RBOR) = 0x100000;
	Reg(HW_D_RBSR) = 0x3f0;
	Reg(0x1000d010) = 0x1003e0;  // fromSPR's write position
	Start(CHCR_CHAIN, 0, 0, 0x1003e0);
	EXPECT_EQ(1u << 14, Reg(HW_D_STAT) & (1u << 14));
	EXPECT_EQ(GIF_MFIFO_WAITING, gifMfifoState & GIF_MFIFO_WAITING);
	EXPECT_FALSE(Pending(EeEventGifMfifo));

	// The producer writes an END tag at the ring's last qword but one and its packet across
	// the ring's end.
	PutTag(Ram(0x1003e0), DmaTagEnd, 2, 0);
	u8 packet[32];
	PutImagePacket(packet, 2, 77);
	std::memcpy(Ram(0x1003f0), packet, 16);
	std::memcpy(Ram(0x100000), packet + 16, 16);
	Reg(0x1000d010) = 0x100010;
	const u32 from = mtgsThread.WritePos();
	gifMfifoTransfer(3);
	EXPECT_EQ(0, gifMfifoState & GIF_MFIFO_WAITING);
	EXPECT_EQ(2u, PacketsSince(from).size());
	EXPECT_EQ(0, std::memcmp(&mtgsRing[from + 1], packet, 16));
	EXPECT_EQ(0, std::memcmp(&mtgsRing[from + 3], packet + 16, 16));
	EXPECT_EQ(0, gifMfifoQwc);
	ASSERT_TRUE(Pending(EeEventGifMfifo));
	RunEvents(EeEventGifMfifo, gifMfifoEventHandler);
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(1u << 2, Reg(HW_D_STAT) & (1u << 2));
}

// A guest count larger than the ring: the block runs to the ring's end and then at most once
// round the ring from its start, never into the memory behind it.
TEST_F(GifDmaTest, MfifoBatchLargerThanTheRingSendsNothingFromPastItsEnd)
{
	// A ring of 4 qwords: a CNT tag of 10 qwords, then an IMAGE packet long enough to take
	// everything that follows as its data.
	Reg(HW_D_CTRL) = 1 | (3u << 2);
	Reg(HW_D_RBOR) = 0x100000;
	Reg(HW_D_RBSR) = 0x30;
	Reg(0x1000d010) = 0x100030;  // fromSPR's write position, away from TADR
	PutTag(Ram(0x100000), DmaTagCnt, 10, 0);
	const GifQword image = GifTag(0x7fff, true, 2, 0, 0);
	std::memcpy(Ram(0x100010), &image, 16);
	FillQwords(Ram(0x100020), 40, 2);
	FillQwords(Ram(0x100040), 90, 4);  // behind the ring
	gifMfifoQwc = 11;
	const u32 from = mtgsThread.WritePos();
	Start(CHCR_CHAIN, 0, 0, 0x100000);

	std::vector<GifQword> expected;
	for (u32 offset : {0x10u, 0x20u, 0x30u, 0x00u, 0x10u, 0x20u, 0x30u})
	{
		GifQword qword;
		std::memcpy(&qword, Ram(0x100000 + offset), 16);
		expected.push_back(qword);
	}
	const std::vector<GifQword> sent = Path3DataSince(from);
	ASSERT_EQ(expected.size(), sent.size());
	EXPECT_EQ(0, std::memcmp(expected.data(), sent.data(), sent.size() * 16));
	EXPECT_EQ(3u, Reg(GIF + 0x20)) << "the rest of the block waits for the producer";
	EXPECT_EQ(3, gifMfifoQwc);
}

// A size mask with bits 4-31 set makes the ring reach past RAM: the tag at 0x02880000 (the IOP
// RAM behind EE memory) is not read, and nothing of what lies there reaches the GS.
TEST_F(GifDmaTest, MfifoRingOfEveryMaskBitReadsNoTagOutsideRam)
{
	PutTag(iopRam, DmaTagCnt, 2, 0);
	PutImagePacket(iopRam + 16, 2, 8);
	for (u32 rbsr : {0xfffffff0u, 0xffffffffu})
	{
		SCOPED_TRACE(testing::Message() << std::hex << "D_RBSR " << rbsr);
		Reg(GIF) = 0;
		Reg(HW_D_CTRL) = 0xd;  // DMAE, the GIF drains the ring
		Reg(HW_D_RBOR) = 0;
		Reg(HW_D_RBSR) = rbsr;
		Reg(0x1000d010) = 0;  // fromSPR's write position, away from TADR
		gifMfifoQwc = 4;
		gifMfifoState = 0;
		ConsoleCapture console;
		const u32 from = mtgsThread.WritePos();
		Start(CHCR_CHAIN, 0, 0, 0x02880000);
		EXPECT_TRUE(PacketsSince(from).empty());
		EXPECT_TRUE(console.Contains("*ORVEX*: DMA error: 00000000"));
		EXPECT_TRUE(console.Contains("GIF dmaChain error"));
		EXPECT_EQ(0u, Reg(GIF + 0x20)) << "no tag loaded";
		EXPECT_EQ(GIF_MFIFO_DONE, gifMfifoState);
	}
}

// The machine reset empties the path-1 queue and forgets the counts of the GIF and scratchpad
// channels: the first packet queued after it is the only one that reaches the GS.
TEST_F(GifDmaTest, ResetEmptiesThePath1QueueAndClearsTheChannelCounts)
{
	const GifQword before[2] = {GifTag(1, true, 0, 1, 0xe), AdWrite(0x3f, 1)};
	ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(before), 2));
	Reg(HW_GIF_STAT) |= GIF_STAT_P1Q;
	gifMfifoState = GIF_MFIFO_WAITING;
	gifMfifoQwc = 7;
	gifMfifoEmpty = 1;
	gifChainDone = 1;
	gifCycleCount = 9;
	gifStallCycles = 12;
	spr0Finished = spr1Finished = 1;
	spr0MfifoPending = 5;

	eeCpuReset();
	EXPECT_EQ(gifPath1Queue.readPos, gifPath1Queue.writePos);
	EXPECT_EQ(0, gifMfifoState);
	EXPECT_EQ(0, gifMfifoQwc);
	EXPECT_EQ(0, gifMfifoEmpty);
	EXPECT_EQ(0, gifChainDone);
	EXPECT_EQ(0, gifCycleCount);
	EXPECT_EQ(0, gifStallCycles);
	EXPECT_EQ(0, spr0Finished);
	EXPECT_EQ(0, spr1Finished);
	EXPECT_EQ(0, spr0MfifoPending);

	const GifQword after[2] = {GifTag(1, true, 0, 1, 0xe), AdWrite(0x3f, 2)};
	const u32 from = mtgsThread.WritePos();
	ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(after), 2));
	gifPath1DrainQueue();
	ASSERT_EQ((std::vector<std::pair<u32, u32>>{{MtgsPath1Data, 2}}), PacketsSince(from));
	EXPECT_EQ(0, std::memcmp(&mtgsRing[(from + 1) & MtgsRingMask], after, sizeof(after)));
}

TEST_F(GifDmaTest, SifEventsSetTheirStatBitTestTheInterruptAndStop)
{
	struct SifCase
	{
		u32 channel;
		void (*handler)();
	};
	for (const SifCase& c : {SifCase{DmaSif0, sif0DmaEventHandler}, SifCase{DmaSif1, sif1DmaEventHandler}})
	{
		SCOPED_TRACE(c.channel);
		Reg(HW_D_STAT) = 1u << (16 + c.channel);
		Reg(dmaChannelBase[c.channel]) = DMA_CHCR_STR;
		eeScheduleEvent(c.channel, 10);
		ASSERT_TRUE(Pending(c.channel));
		eeRegs.pendingEvents &= ~(1u << c.channel);
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		c.handler();
		EXPECT_EQ(1u << c.channel, Reg(HW_D_STAT) & 0xffff);
		EXPECT_EQ(0u, Reg(dmaChannelBase[c.channel]) & DMA_CHCR_STR);
		EXPECT_EQ(4u, NextEventDistance());
	}
}

TEST_F(GifDmaTest, FreezeRestoresTheQueueAtItsStartAndRefusesBadLengths)
{
	const std::vector<GifQword> data = {Filler(1), Filler(2), Filler(3), Filler(4), Filler(5)};
	ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(data.data()), 5));
	gifPath1Queue.readPos = 2;
	gifMfifoQwc = 7;
	gifChainDone = 1;
	SafeArray<u8> buffer(L"GifDmaFreeze");
	StateWriter writer(buffer);
	gifDmaFreeze(writer);

	gifPath1Queue.readPos = gifPath1Queue.writePos = 0;
	std::memset(gifPath1Queue.data, 0, sizeof(gifPath1Queue.data));
	gifMfifoQwc = 0;
	gifChainDone = 0;
	{
		StateReader reader(buffer);
		gifDmaFreeze(reader);
	}
	EXPECT_EQ(0u, gifPath1Queue.readPos);
	EXPECT_EQ(3u, gifPath1Queue.writePos);
	EXPECT_EQ(0, std::memcmp(gifPath1Queue.data, &data[2], 3 * 16));
	EXPECT_EQ(7, gifMfifoQwc);
	EXPECT_EQ(1, gifChainDone);

	// The length follows the tag (32 bytes) and four fields (4 + 4 + 1 + 4).
	for (s32 length : {1025, -1})
	{
		SCOPED_TRACE(length);
		std::memcpy(buffer.GetPtr() + 32 + 13, &length, 4);
		gifMfifoQwc = 99;
		StateReader reader(buffer);
		EXPECT_THROW(gifDmaFreeze(reader), Exception::SaveStateLoadError);
		EXPECT_EQ(99, gifMfifoQwc) << "a refused block is not taken";
		EXPECT_EQ(3u, gifPath1Queue.writePos);
	}
}

TEST_F(GifDmaTest, GuestChainsReachTheScratchpadAndThePluginInChainOrder)
{
	Watchdog watchdog(60, "the DMA guest program");
	GuestMachine machine("dma_guest");
	GsThreadSession gs;
	gs.ClearCalls();
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	EXPECT_EQ((1u << 18) | (1u << 25), machine.ResultWord(10) & 0xffff0000);
	// The events the channels scheduled, run as the event test would.
	EXPECT_EQ(9u * 16, machine.ResultWord(11)) << "interleave MADR";
	EXPECT_EQ(6u, machine.ResultWord(12)) << "interleaved qwords copied";
	EXPECT_EQ(3u, machine.ResultWord(13)) << "skipped qwords untouched";
	for (int round = 0; round < 64 && (Pending(EeEventGif) || Pending(EeEventToSpr) || Pending(EeEventFromSpr)); ++round)
	{
		RunEvents(EeEventToSpr, spr1EventHandler, 1);
		RunEvents(EeEventFromSpr, spr0EventHandler, 1);
		RunEvents(EeEventGif, gifDmaEventHandler, 1);
	}
	EXPECT_EQ(0u, Reg(GIF) & DMA_CHCR_STR);
	EXPECT_EQ(0u, Reg(0x1000d400) & DMA_CHCR_STR);
	EXPECT_EQ(0u, Reg(0x1000d000) & DMA_CHCR_STR);
	const u32 done = (1u << 2) | (1u << 8) | (1u << 9);
	EXPECT_EQ(done, Reg(HW_D_STAT) & done);

	std::vector<std::string> expected;
	for (u32 slot = 0; slot < 7; ++slot)
	{
		const u8* block = GuestRam(machine.ResultWord(slot));
		expected.push_back(Transfer(block, 1));
		expected.push_back(Transfer(block + 16, 1));
	}
	EXPECT_EQ(expected, gs.Calls({"GSgifTransfer3"}));
	EXPECT_EQ(0, std::memcmp(Spr(0x00), GuestRam(machine.ResultWord(7)), 6 * 16));
	EXPECT_EQ(0, std::memcmp(Spr(0x60), GuestRam(machine.ResultWord(8)), 16));
	EXPECT_EQ(0, std::memcmp(Spr(0x70), GuestRam(machine.ResultWord(9)), 16));
}
