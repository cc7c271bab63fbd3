// microVU's XGKICK into the real GS ring: the GS thread hands each packet to the recording GS
// plug-in, which logs its size and CRC-32. Packets are checked against sizes worked out by hand
// from their GIF tags and against what the interpreter's XGKICK sends from the same memory,
// sent at once or queued for path 1 and drained later; then when a kick falls due in a program.
#include "ConsoleCapture.h"
#include "GsThreadSession.h"
#include "MicroVuHarness.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "VuXgkickKit.h"
#include "Watchdog.h"

#include "x86/microVU/MicroVu.h"

#include "System/EmuConfig.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "vu/VuLower.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	const u32 GIF_STAT_PSE = 1u << 3;
	const u32 GIF_STAT_IP3 = 1u << 5;
	const u32 GIF_STAT_P1Q = 1u << 8;
	const u32 GIF_STAT_APATH2 = 2u << 10;
	const u32 GIF_STAT_APATH3 = 3u << 10;

	u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }
	u8* qword(u32 q) { return vu1Regs.dataMem + (q & 0x3FF) * 16; }

	enum Flg : u32
	{
		Packed = 0,
		Reglist = 1,
		Image = 2
	};

	// A GIF tag at a data-memory qword; nreg 16 is stored as 0.
	void tag(u32 q, u32 nloop, bool eop, Flg flg, u32 nreg = 1, u32 regs = 0)
	{
		const u32 t[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), (static_cast<u32>(flg) << 26) | ((nreg & 15) << 28), regs, 0};
		std::memcpy(qword(q), t, 16);
	}

	// The GS transfer line of count qwords of data memory from qword first on, wrapping at its end.
	std::string transferOf(u32 first, u32 count)
	{
		std::vector<u8> bytes(count * 16);
		for (u32 q = 0; q < count; ++q)
			std::memcpy(&bytes[q * 16], qword(first + q), 16);
		return "GSgifTransfer1 " + std::to_string(count) + " " + GsThreadSession::GifCrc(bytes.data(), count);
	}

	void kickInterpreted(u16 address)
	{
		vu1Regs.VI[3].US[0] = address;
		vu1Regs.code = vuEncode("XGKICK", VuOperands().Fs(3));
		vuXGKICK(vu1Regs);
	}

	class MicroVuXgkickTest : public testing::Test
	{
	protected:
		Watchdog watchdog{60, "microVU XGKICK into the GS ring"};
		MicroVuMachine machine;
		GsThreadSession gs;

		void SetUp() override { Reset(); }
		void TearDown() override { Reset(); }

		static void Reset() { vuXgkickReset(); }

		std::vector<std::string> Sent() { return gs.Calls({"GSgifTransfer1"}); }
	};

	struct PacketCase
	{
		const char* what;
		u32 start;
		u32 size; // from the tags, by hand
		void (*place)(u32 start);
	};

	const PacketCase packetCases[] = {
		{"IMAGE wrapping 16 + 16", 0x3F0, 0x20, [](u32 s) { tag(s, 0x1F, true, Image); }},
		{"PACKED wrapping 2 + 3", 0x3FE, 5, [](u32 s) { tag(s, 2, true, Packed, 2, 0x21); }},
		{"PACKED 2 loops of 3", 0x40, 7, [](u32 s) { tag(s, 2, true, Packed, 3, 0x321); }},
		{"PACKED through A+D", 0x80, 7, [](u32 s) { tag(s, 3, true, Packed, 2, 0xE1); }},
		{"PACKED NREG 0 is 16", 0x300, 17, [](u32 s) { tag(s, 1, true, Packed, 16, 0); }},
		{"REGLIST 9 registers in 5 qwords", 0x100, 6, [](u32 s) { tag(s, 3, true, Reglist, 3, 0x321); }},
		{"a chain through an empty tag", 0x200, 9,
			[](u32 s) {
				tag(s, 2, false, Packed);
				tag(s + 3, 0, false, Image);
				tag(s + 4, 4, true, Image);
				tag(s + 9, 4, true, Image); // after the end: not part of the packet
			}},
	};

	// Sent at once, the packet is the interpreter's. While path 3 owns the GIF the walk finds the
	// same size, the packet waits in the path-1 queue, and the drain sends it as it was.
	TEST_F(MicroVuXgkickTest, SendsThePacketOfItsTagsAsTheInterpreterDoesAtOnceOrQueued)
	{
		for (const PacketCase& c : packetCases)
		{
			SCOPED_TRACE(c.what);
			Reset();
			c.place(c.start);
			const std::vector<std::string> expected = {transferOf(c.start, c.size)};
			gs.ClearCalls();
			kickInterpreted(static_cast<u16>(c.start));
			EXPECT_EQ(expected, Sent()) << "interpreter";

			gifPathReset();
			gs.ClearCalls();
			mVUrunXgkick(c.start | 0xFC00); // only the low 10 bits select the qword
			EXPECT_EQ(expected, Sent()) << "microVU";
			EXPECT_EQ(0u, gifStat() & (GIF_STAT_APATH3 | (1u << 9))) << "path 1 idle: OPH and APATH cleared";

			gifPathReset();
			gs.ClearCalls();
			gifStat() = GIF_STAT_APATH3;
			mVUrunXgkick(c.start);
			EXPECT_TRUE(Sent().empty());
			EXPECT_EQ(c.size, gifPath1Queue.writePos);
			EXPECT_EQ(GIF_STAT_APATH3 | GIF_STAT_P1Q, gifStat()) << "only P1Q added: the walk leaves the GIF status";
			EXPECT_EQ(0x555u, gifPathStatus);
			for (u32 q = 0; q < c.size; ++q)
				ASSERT_EQ(0, std::memcmp(gifPath1Queue.data + q * 16, qword(c.start + q), 16)) << "queued qword " << q;
			gifStat() &= ~GIF_STAT_APATH3;
			gifPath1DrainQueue();
			EXPECT_EQ(expected, Sent()) << "microVU queued";
			EXPECT_EQ(0u, gifPath1Queue.writePos);
			EXPECT_EQ(0u, gifStat() & GIF_STAT_P1Q);
		}
	}

	// Who owns the GIF decides: path 1 itself or nobody, or an interrupted path 3 without a
	// held SIGNAL, let the packet go now.
	TEST_F(MicroVuXgkickTest, SendsNowOnlyWhenPath1MayTransfer)
	{
		struct Owner
		{
			const char* what;
			u32 stat;
			u8 signal;
			bool direct;
		};
		const Owner owners[] = {
			{"idle", 0, 0, true},
			{"path 1", 1u << 10, 0, true},
			{"path 2", GIF_STAT_APATH2, 0, false},
			{"path 3", GIF_STAT_APATH3, 0, false},
			{"path 3 interrupted", GIF_STAT_APATH3 | GIF_STAT_IP3, 0, true},
			{"path 3 interrupted, SIGNAL held", GIF_STAT_APATH3 | GIF_STAT_IP3, 1, false},
		};
		for (const Owner& o : owners)
		{
			SCOPED_TRACE(o.what);
			Reset();
			tag(0x20, 3, true, Image);
			gs.ClearCalls();
			gifStat() = o.stat;
			gsSignalQueued = o.signal;
			mVUrunXgkick(0x20);
			gsSignalQueued = 0;
			EXPECT_EQ(o.direct ? std::vector<std::string>{transferOf(0x20, 4)} : std::vector<std::string>{}, Sent());
			EXPECT_EQ(o.direct ? 0u : 4u, gifPath1Queue.writePos);
		}
	}

	TEST_F(MicroVuXgkickTest, ADirectKickDrainsTheQueueFirst)
	{
		tag(0x10, 2, true, Image);
		tag(0x20, 5, true, Image);
		gifStat() = GIF_STAT_APATH3;
		mVUrunXgkick(0x10);
		ASSERT_EQ(3u, gifPath1Queue.writePos);
		gifStat() &= ~GIF_STAT_APATH3;
		mVUrunXgkick(0x20);
		EXPECT_EQ((std::vector<std::string>{transferOf(0x10, 3), transferOf(0x20, 6)}), Sent());
		EXPECT_EQ(0u, gifPath1Queue.writePos);
		EXPECT_EQ(0u, gifStat() & GIF_STAT_P1Q);
	}

	// GIF_CTRL pauses path 1: the drain sends nothing and keeps P1Q, so the kick must not wait
	// for it; its packet goes behind the queued data and both follow once the pause ends.
	TEST_F(MicroVuXgkickTest, AKickWhilePath1IsPausedQueuesBehindTheHeldData)
	{
		tag(0x10, 2, true, Image);
		tag(0x20, 5, true, Image);
		gifStat() = GIF_STAT_APATH3;
		mVUrunXgkick(0x10);
		gifStat() = GIF_STAT_PSE | GIF_STAT_P1Q;
		mVUrunXgkick(0x20);
		EXPECT_TRUE(Sent().empty());
		EXPECT_EQ(9u, gifPath1Queue.writePos);
		EXPECT_EQ(GIF_STAT_P1Q, gifStat() & GIF_STAT_P1Q);

		gifStat() &= ~GIF_STAT_PSE;
		gifPath1DrainQueue();
		EXPECT_EQ((std::vector<std::string>{transferOf(0x10, 3), transferOf(0x20, 6)}), Sent());
	}

	// The queue holds 1024 qwords: a packet that does not fit is refused whole with the queue's
	// warning and nothing is written past its end.
	TEST_F(MicroVuXgkickTest, AFullQueueRefusesThePacketWithItsWarning)
	{
		struct Fill
		{
			u32 packet;
			bool taken;
		};
		for (const Fill f : {Fill{24, true}, Fill{25, false}})
		{
			SCOPED_TRACE(f.packet);
			Reset();
			std::vector<u8> held(1000 * 16, 0x5A);
			ASSERT_TRUE(gifPath1QueueAppend(held.data(), 1000));
			tag(0x40, f.packet - 1, true, Image);
			gifStat() = GIF_STAT_APATH3 | GIF_STAT_P1Q;
			ConsoleCapture console;
			mVUrunXgkick(0x40);
			EXPECT_EQ(f.taken ? 1024u : 1000u, gifPath1Queue.writePos);
			EXPECT_EQ(f.taken ? 0 : 1, console.Count("GIF path 1 queue full"));
			EXPECT_EQ(0x5A, gifPath1Queue.data[1000 * 16 - 1]);
			EXPECT_TRUE(Sent().empty());
		}
	}

	// Tags that never end: the walk stops at the whole memory with the parser's warning, both
	// when the packet is sent and when it is queued.
	TEST_F(MicroVuXgkickTest, ATagChainWithoutEopStopsAtTheWholeMemory)
	{
		for (const u32 stat : {0u, GIF_STAT_APATH3})
		{
			SCOPED_TRACE(stat);
			Reset();
			tag(0, 0x7FFF, false, Image);
			const std::string expected = transferOf(0, 0x400);
			ConsoleCapture console;
			gs.ClearCalls();
			gifStat() = stat;
			mVUrunXgkick(0);
			EXPECT_EQ(1, console.Count("GIFTAG error, size exceeded VU memory size 400"));
			if (stat)
			{
				EXPECT_EQ(0x400u, gifPath1Queue.writePos);
				gifStat() = 0;
				gifPath1DrainQueue();
			}
			EXPECT_EQ(std::vector<std::string>{expected}, Sent());
		}
	}

	// ---------------------------------------------------------------------------------------
	// Kicks in programs

	class MicroVuXgkickProgramTest : public MicroVuXgkickTest
	{
	protected:
		// Runs the lower words on VU1 under microVU, one pair each, the E bit on the last but one.
		// The game fix is read at translation: the programs translated before are dropped.
		void Run(const std::vector<u32>& lowers, bool gameFix)
		{
			GamefixConfig saved = emuConfig.gamefixes;
			emuConfig.gamefixes.Set(gameFix, Gamefix_XgKick);
			mVUresetInstance(mVUinstance(1));
			mVUharnessPlace(1, vuXgkickProgram(lowers));
			EXPECT_TRUE(mVUharnessRun(1, true, 0));
			emuConfig.gamefixes = saved;
		}

		static void Registers()
		{
			std::mt19937 rng(3);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(1, rng, start);
			mVUharnessLoad(1, start);
			Reset();
			vu1Regs.VI[1].US[0] = 0x10;
			vu1Regs.VI[2].US[0] = 0x20;
			const u32 stored[4] = {0xAAAA0001, 0xAAAA0002, 0x01, 0xAAAA0004};
			std::memcpy(&vu1Regs.VF[2], stored, 16);
			tag(0x10, 1, true, Image);
			tag(0x20, 1, true, Image);
		}

		// The transfer of the one-qword IMAGE packet at q with its data as given.
		static std::string packetWith(u32 q, const void* data)
		{
			u8 bytes[32];
			std::memcpy(bytes, qword(q), 16);
			std::memcpy(bytes + 16, data, 16);
			return "GSgifTransfer1 2 " + GsThreadSession::GifCrc(bytes, 2);
		}
	};

	u32 kick(u32 vi) { return vuEncode("XGKICK", VuOperands().Fs(vi)); }
	u32 store(u32 q) { return vuEncode("SQ", VuOperands().Dest(15).Fs(2).Ft(0).Imm(q)); }

	// The kick is made after the pair it falls due at: a store in that pair still reaches the
	// packet, one a pair later does not.
	TEST_F(MicroVuXgkickProgramTest, FallsDueOnePairLaterOrThreeWithTheGameFix)
	{
		struct Due
		{
			bool gameFix;
			u32 storePair;
			bool sent;
		};
		const Due cases[] = {{false, 1, true}, {false, 2, false}, {true, 3, true}, {true, 4, false}};
		for (const Due& d : cases)
		{
			SCOPED_TRACE(testing::Message() << "game fix " << d.gameFix << ", store in pair " << d.storePair);
			Registers();
			u8 before[16];
			std::memcpy(before, qword(0x11), 16);
			const std::string expected = packetWith(0x10, d.sent ? static_cast<const void*>(&vu1Regs.VF[2]) : before);
			std::vector<u32> lowers(6, LowerNop);
			lowers[0] = kick(1);
			lowers[d.storePair] = store(0x11);
			gs.ClearCalls();
			Run(lowers, d.gameFix);
			EXPECT_EQ(std::vector<std::string>{expected}, Sent());
		}
	}

	// The second kick makes the first at its own pair, before the store of the next pair, then
	// records its own address; neither kick is lost and they go in order.
	TEST_F(MicroVuXgkickProgramTest, TwoKicksOnePairApartBothGoInOrder)
	{
		for (const bool gameFix : {false, true})
		{
			SCOPED_TRACE(gameFix);
			Registers();
			const std::string first = packetWith(0x10, qword(0x11));
			// Due a pair after the second kick, before the store to its data; three with the fix.
			const std::string second = packetWith(0x20, gameFix ? static_cast<const void*>(&vu1Regs.VF[2]) : qword(0x21));
			gs.ClearCalls();
			Run({kick(1), kick(2), store(0x11), store(0x21), LowerNop, LowerNop, LowerNop}, gameFix);
			EXPECT_EQ((std::vector<std::string>{first, second}), Sent());
		}
	}

	// A kick still pending when the program ends is made at its end.
	TEST_F(MicroVuXgkickProgramTest, AKickPendingAtTheEndIsMadeThere)
	{
		Registers();
		gs.ClearCalls();
		Run({LowerNop, kick(2)}, true);
		EXPECT_EQ(std::vector<std::string>{transferOf(0x20, 2)}, Sent());
	}

	// The kick is a call out of translated code: Q and P under way in the PQ register survive it.
	TEST_F(MicroVuXgkickProgramTest, QAndPUnderWaySurviveTheKick)
	{
		Registers();
		vu1Regs.VF[1].UL[0] = 0x41000000; // 8
		vu1Regs.VF[3].UL[0] = 0x40000000; // 2
		gs.ClearCalls();
		Run({vuEncode("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(3).Ftf(VU_FX)), vuEncode("ERCPR", VuOperands().Fs(3).Fsf(VU_FX)),
				kick(2), LowerNop, vuEncode("WAITQ"), vuEncode("WAITP")},
			false);
		EXPECT_EQ(std::vector<std::string>{transferOf(0x20, 2)}, Sent());
		EXPECT_EQ(0x40800000u, vu1Regs.VI[VU_REG_Q].UL[0]); // 8 / 2
		EXPECT_EQ(0x3F000000u, vu1Regs.VI[VU_REG_P].UL[0]); // 1 / 2
	}
}
