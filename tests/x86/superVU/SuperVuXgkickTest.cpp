// superVU's XGKICK into the real GS ring: the GS thread hands each packet to the recording GS
// plug-in, which logs its size and CRC-32. The packets are the interpreter's from the same
// memory, sent at once or queued for path 1; a store in the pairs before the kick falls due
// reaches the packet, one after it does not.
#include "GsThreadSession.h"
#include "SuperVuHarness.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "VuXgkickKit.h"
#include "Watchdog.h"

#include "System/EmuConfig.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "vu/VuLower.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	const u32 LowerNop = 0x8000033C;
	const u32 GIF_STAT_APATH3 = 3u << 10;

	u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }
	u8* qword(u32 q) { return vu1Regs.dataMem + (q & 0x3FF) * 16; }

	// An IMAGE tag of nloop qwords at a data-memory qword.
	void imageTag(u32 q, u32 nloop, bool eop)
	{
		const u32 t[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), 2u << 26, 0, 0};
		std::memcpy(qword(q), t, 16);
	}

	u32 kick(u32 vi) { return vuEncode("XGKICK", VuOperands().Fs(vi)); }
	u32 store(u32 q) { return vuEncode("SQ", VuOperands().Dest(15).Fs(2).Ft(0).Imm(q)); }

	class SuperVuXgkickTest : public testing::Test
	{
	protected:
		Watchdog watchdog{60, "superVU XGKICK into the GS ring"};
		SuperVuMachine machine;
		GsThreadSession gs;

		void SetUp() override { Reset(); }
		void TearDown() override { Reset(); }

		static void Reset() { vuXgkickReset(); }

		// The lower words on VU1 under superVU, one pair each, the E bit on the last but one.
		static void Run(const std::vector<u32>& lowers, bool gameFix)
		{
			const GamefixConfig saved = emuConfig.gamefixes;
			emuConfig.gamefixes.Set(gameFix, Gamefix_XgKick);
			svuRecReset(1);
			mVUharnessPlace(1, vuXgkickProgram(lowers));
			EXPECT_TRUE(svuHarnessRun(1, true, 0));
			emuConfig.gamefixes = saved;
		}

		std::vector<std::string> Sent() { return gs.Calls({"GSgifTransfer1"}); }
	};
}

// A packet of two tags, at once and while path 3 owns the GIF (queued, then drained), wrapping
// past the end of VU1 memory in the last case: what the interpreter's XGKICK sends.
TEST_F(SuperVuXgkickTest, SendsTheInterpretersPacketAtOnceOrQueued)
{
	const u32 starts[] = {0x10, 0x3FE};
	for (const u32 start : starts)
	{
		for (const bool queued : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "qword " << start << (queued ? " queued" : " at once"));
			Reset();
			imageTag(start, 2, false);
			imageTag(start + 3, 1, true);
			gifStat() = queued ? GIF_STAT_APATH3 : 0;
			gs.ClearCalls();
			vu1Regs.VI[3].US[0] = static_cast<u16>(start);
			vu1Regs.code = kick(3);
			vuXGKICK(vu1Regs);
			if (queued)
			{
				gifStat() = 0;
				gifPath1DrainQueue();
			}
			const std::vector<std::string> expected = Sent();
			ASSERT_EQ(1u, expected.size());

			Reset();
			imageTag(start, 2, false);
			imageTag(start + 3, 1, true);
			gifStat() = queued ? GIF_STAT_APATH3 : 0;
			gs.ClearCalls();
			vu1Regs.VI[1].UL[0] = start;
			Run({kick(1), LowerNop, LowerNop}, false);
			if (queued)
			{
				EXPECT_NE(0u, gifPath1Queue.writePos);
				gifStat() = 0;
				gifPath1DrainQueue();
			}
			EXPECT_EQ(expected, Sent());
		}
	}
}

// The kick is made after the next pair, with the game fix after the fourth: a store in those
// pairs still reaches the packet, one a pair later does not.
TEST_F(SuperVuXgkickTest, FallsDueAfterTheNextPairOrLaterWithTheGameFix)
{
	const struct
	{
		bool gameFix;
		u32 storePair;
		bool sent;
	} cases[] = {{false, 1, true}, {false, 2, false}, {true, 3, true}, {true, 4, false}};
	for (const auto& d : cases)
	{
		SCOPED_TRACE(testing::Message() << "game fix " << d.gameFix << ", store in pair " << d.storePair);
		Reset();
		imageTag(0x10, 1, true);
		const u32 stored[4] = {0xAAAA0001, 0xAAAA0002, 0xAAAA0003, 0xAAAA0004};
		std::memcpy(&vu1Regs.VF[2], stored, 16);
		u8 bytes[32];
		std::memcpy(bytes, qword(0x10), 16);
		std::memcpy(bytes + 16, d.sent ? static_cast<const void*>(stored) : qword(0x11), 16);
		const std::string expected = "GSgifTransfer1 2 " + GsThreadSession::GifCrc(bytes, 2);
		std::vector<u32> lowers(6, LowerNop);
		lowers[0] = kick(1);
		lowers[d.storePair] = store(0x11);
		vu1Regs.VI[1].UL[0] = 0x10;
		gs.ClearCalls();
		Run(lowers, d.gameFix);
		EXPECT_EQ(std::vector<std::string>{expected}, Sent());
	}
}
