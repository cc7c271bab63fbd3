// The GS privileged registers through the memory map: SMODE1's video mode, the CSR reset with
// and without the plug-in's soft reset, SIGNAL held and released, the IMR unmask, FINISH at a
// packet's end, BUSDIR and the window's aliasing.
#include "GsTestMachine.h"

#include "ee/Counters.h"
#include "ee/Vtlb.h"

namespace
{
class GsRegistersTest : public GsTestMachine
{
};

const u32 GS_BASE = 0x12000000;

void PS2E_CALLBACK SoftResetPresent(uint32_t)
{
}

// A CSR write of the value at one store width through the memory map.
enum class Width
{
	Byte,
	Half,
	Word,
	Double,
	Quad
};

void CsrWrite(Width width, u32 value)
{
	const u32 addr = Kseg1(GS_BASE + GS_CSR);
	switch (width)
	{
		case Width::Byte:
			for (u32 n = 0; n < 4; ++n)
				if ((value >> (n * 8)) & 0xff)
					vtlbWrite8(addr + n, static_cast<u8>(value >> (n * 8)));
			break;
		case Width::Half: vtlbWrite16(addr, static_cast<u16>(value)); break;
		case Width::Word: vtlbWrite32(addr, value); break;
		case Width::Double:
		{
			const u64 wide = value;
			vtlbWrite64(addr, &wide);
			break;
		}
		case Width::Quad:
		{
			R5900Quad wide = {};
			wide.UL[0] = value;
			vtlbWrite128(addr, &wide);
			break;
		}
	}
}

const Width allWidths[] = {Width::Byte, Width::Half, Width::Word, Width::Double, Width::Quad};

// Sends one PACKED A+D packet of path 2 that writes the given GS registers.
u32 SendAd(const std::vector<GifQword>& writes)
{
	std::vector<GifQword> packet = {GifTag(static_cast<u32>(writes.size()), true, 0, 1, 0xe)};
	packet.insert(packet.end(), writes.begin(), writes.end());
	return gifPathParse(1, reinterpret_cast<const u8*>(packet.data()), static_cast<u32>(packet.size()));
}
} // namespace

TEST_F(GsRegistersTest, Smode1SwitchesToPalOnceAtEveryWidth)
{
	struct SmodeWrite
	{
		const char* what;
		void (*write)(u32 value);
	};
	const SmodeWrite writes[] = {
		{"16 bits", [](u32 v) { vtlbWrite16(Kseg1(GS_BASE + 0x10), static_cast<u16>(v)); }},
		{"32 bits", [](u32 v) { vtlbWrite32(Kseg1(GS_BASE + 0x10), v); }},
		{"64 bits", [](u32 v) { const u64 w = v; vtlbWrite64(Kseg1(GS_BASE + 0x10), &w); }},
		{"128 bits", [](u32 v) { R5900Quad w = {}; w.UL[0] = v; vtlbWrite128(Kseg1(GS_BASE + 0x10), &w); }},
	};
	for (const SmodeWrite& w : writes)
	{
		SCOPED_TRACE(w.what);
		gsVideoMode = 0;
		UpdateVSyncRate();
		w.write(0x6000);
		EXPECT_EQ(1u, gsVideoMode);
		EXPECT_EQ(2500u, eeVsyncTiming.framerate) << "the video timing follows the mode";
		eeVsyncTiming.framerate = 0;
		w.write(0x6000);
		EXPECT_EQ(0u, eeVsyncTiming.framerate) << "the same mode again recomputes nothing";
		w.write(0x4000);
		EXPECT_EQ(0u, gsVideoMode) << "both bits make PAL";
		EXPECT_EQ(2997u, eeVsyncTiming.framerate);
		EXPECT_EQ(0x4000u, vtlbRead32(Kseg1(GS_BASE + 0x10)));
	}

	vtlbWrite32(Kseg1(GS_BASE + 0x20), 3);
	EXPECT_EQ(1u, gsInterlaced);
	vtlbWrite16(Kseg1(GS_BASE + 0x20), 2);
	EXPECT_EQ(0u, gsInterlaced);
}

TEST_F(GsRegistersTest, CsrResetSoftResetsEveryPathWhenThePluginCan)
{
	for (Width width : allWidths)
	{
		SCOPED_TRACE(static_cast<int>(width));
		GSgifSoftReset = SoftResetPresent;
		for (GifPathState& state : gifPathStates)
			state.nloop = 4;
		gifPathStatus = 0x121;
		vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0);
		gsRegister32(GS_CSR) = 0x1f;
		gsRegister32(GS_CSR + 4) = 0x12345678;
		gsSignalQueued = 1;
		const u32 from = mtgsThread.WritePos();

		CsrWrite(width, 0x200);
		const std::vector<std::vector<u32>> expected = {{MtgsSoftReset, 1, 0}, {MtgsSoftReset, 2, 0}, {MtgsSoftReset, 4, 0}};
		EXPECT_EQ(expected, RingCommandsSince(from));
		EXPECT_EQ(0x555u, gifPathStatus);
		for (const GifPathState& state : gifPathStates)
			EXPECT_TRUE(state.IsIdle());
		u64 csr;
		vtlbRead64(Kseg1(GS_BASE + GS_CSR), &csr);
		EXPECT_EQ(0x551b4000u, csr);
		EXPECT_EQ(0x7f00u, vtlbRead32(Kseg1(GS_BASE + GS_IMR)));
		EXPECT_EQ(0, gsSignalQueued);
	}
}

TEST_F(GsRegistersTest, CsrResetWithoutSoftResetPostsOneResetAndKeepsThePaths)
{
	for (Width width : allWidths)
	{
		SCOPED_TRACE(static_cast<int>(width));
		for (GifPathState& state : gifPathStates)
			state.nloop = 4;
		gifPathStatus = 0x121;
		const u32 from = mtgsThread.WritePos();
		CsrWrite(width, 0x200);
		const std::vector<std::vector<u32>> expected = {{MtgsReset, 0, 0}};
		EXPECT_EQ(expected, RingCommandsSince(from));
		EXPECT_EQ(0x121u, gifPathStatus);
		for (const GifPathState& state : gifPathStates)
			EXPECT_EQ(4u, state.nloop);
		EXPECT_EQ(0x551b4000u, vtlbRead32(Kseg1(GS_BASE + GS_CSR)));
		EXPECT_EQ(0x7f00u, vtlbRead32(Kseg1(GS_BASE + GS_IMR)));
	}
}

TEST_F(GsRegistersTest, SecondSignalIsHeldUntilCsrSignalIsWrittenAndAThirdIsDropped)
{
	vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0);  // SIGMSK clear
	ASSERT_EQ(2u, SendAd({AdWrite(0x60, 0x000000ff00000011ull)}));
	EXPECT_EQ(0x11u, gsRegister32(GS_SIGLBLID));
	EXPECT_EQ(1u, gsRegister32(GS_CSR) & 1);
	EXPECT_TRUE(GsInterruptRaised());

	// The second stops the parser after its own qword; the LABEL behind it waits.
	ClearGsInterrupt();
	EXPECT_EQ(2u, SendAd({AdWrite(0x60, 0x000000f000000020ull), AdWrite(0x62, 0xffffffff00000077ull)}));
	EXPECT_EQ(1, gsSignalQueued);
	EXPECT_EQ(0x11u, gsRegister32(GS_SIGLBLID));
	EXPECT_EQ(0u, gsRegister32(GS_SIGLBLID + 4));
	EXPECT_FALSE(GsInterruptRaised());
	const GifQword label = AdWrite(0x62, 0xffffffff00000077ull);
	EXPECT_EQ(1u, gifPathParse(1, reinterpret_cast<const u8*>(&label), 1));
	EXPECT_EQ(0x77u, gsRegister32(GS_SIGLBLID + 4));

	// While one is held every packet stops after its tag; a third signal is dropped.
	ASSERT_EQ(1u, SendAd({AdWrite(0x60, 0xffffffff00000099ull)}));
	const GifQword third = AdWrite(0x60, 0xffffffff00000099ull);
	EXPECT_EQ(1u, gifPathParse(1, reinterpret_cast<const u8*>(&third), 1));
	EXPECT_TRUE(gifPathStates[1].IsIdle());
	EXPECT_EQ(0x20u, gsPendingSignal.data);
	EXPECT_EQ(0x11u, gsRegister32(GS_SIGLBLID));

	// Acknowledging applies the held one and leaves CSR.SIGNAL set.
	vtlbWrite32(Kseg1(GS_BASE + GS_CSR), 1);
	EXPECT_EQ(0x21u, gsRegister32(GS_SIGLBLID)) << "(0x11 & ~0xf0) | (0x20 & 0xf0)";
	EXPECT_TRUE(GsInterruptRaised());
	EXPECT_EQ(1u, gsRegister32(GS_CSR) & 1);
	EXPECT_EQ(0, gsSignalQueued);

	// With nothing held, the write clears CSR.SIGNAL.
	ClearGsInterrupt();
	vtlbWrite32(Kseg1(GS_BASE + GS_CSR), 1);
	EXPECT_EQ(0u, gsRegister32(GS_CSR) & 1);
	EXPECT_FALSE(GsInterruptRaised());
}

TEST_F(GsRegistersTest, SignalWriteRunsThePath1QueueOnlyWhenPath3DoesNotHoldTheGif)
{
	const struct
	{
		u32 gifStat;
		u32 drains;
	} cases[] = {{0x100, 1}, {0x500, 1}, {0x900, 0}, {0xd00, 0}, {0x000, 0}};
	for (const auto& c : cases)
	{
		// One queued qword: an empty packet that ends (EOP).
		const u32 eopTag[4] = {0x8000, 0, 0, 0};
		gifPath1Queue.readPos = gifPath1Queue.writePos = 0;
		ASSERT_TRUE(gifPath1QueueAppend(reinterpret_cast<const u8*>(eopTag), 1));
		Reg(HW_GIF_STAT) = c.gifStat;
		vtlbWrite32(Kseg1(GS_BASE + GS_CSR), 1);
		EXPECT_EQ(c.drains, 1 - gifPath1Queue.writePos) << std::hex << c.gifStat;
	}
}

TEST_F(GsRegistersTest, ImrUnmaskRaisesAPendingEventAtOnce)
{
	ASSERT_EQ(0x7f00u, gsRegister32(GS_IMR));
	gsRegister32(GS_CSR) |= 2;  // FINISH pending, masked
	vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x1f00);
	EXPECT_FALSE(GsInterruptRaised());
	EXPECT_EQ(0x7f00u, gsRegister32(GS_IMR));
	vtlbWrite16(Kseg1(GS_BASE + GS_IMR), 0x1d00);
	EXPECT_TRUE(GsInterruptRaised());
	EXPECT_EQ(0x7d00u, gsRegister32(GS_IMR));

	// A held signal is let through when SIGMSK clears.
	gsRegister32(GS_CSR) = 0;
	vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x1f00);
	gsSignalQueued = 1;
	ClearGsInterrupt();
	const u64 unmask = 0x1e00;
	vtlbWrite64(Kseg1(GS_BASE + GS_IMR), &unmask);
	EXPECT_EQ(1u, gsRegister32(GS_CSR) & 1);
	EXPECT_TRUE(GsInterruptRaised());

	// Every event of CSR bits 0-4 (SIGNAL, FINISH, HSINT, VSINT, EDWINT) raises line 0 when its
	// own mask (IMR bits 8-12) clears, and not when another's does.
	gsSignalQueued = 0;
	for (u32 event = 0; event < 5; ++event)
	{
		SCOPED_TRACE(event);
		vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x1f00);
		gsRegister32(GS_CSR) = (gsRegister32(GS_CSR) & ~0x1fu) | (1u << event);
		ClearGsInterrupt();
		vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x1f00 & ~(0x100u << ((event + 1) % 5)));
		EXPECT_FALSE(GsInterruptRaised());
		vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x1f00 & ~(0x100u << event));
		EXPECT_TRUE(GsInterruptRaised());
	}
}

TEST_F(GsRegistersTest, FinishRaisesOnlyAtThePacketEndWithEveryPathIdle)
{
	vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0);
	// FINISH in the first loop of a two-loop packet: nothing until the packet ends.
	const std::vector<GifQword> packet = {GifTag(2, true, 0, 1, 0xe), AdWrite(0x61, 0), AdWrite(0x3f, 0)};
	EXPECT_EQ(2u, gifPathParse(1, reinterpret_cast<const u8*>(packet.data()), 2));
	EXPECT_EQ(2u, gsRegister32(GS_CSR) & 2);
	EXPECT_FALSE(GsInterruptRaised());
	EXPECT_EQ(1u, gifPathParse(1, reinterpret_cast<const u8*>(&packet[2]), 1));
	EXPECT_TRUE(GsInterruptRaised());

	// Another path in the middle of a packet holds it back.
	ClearGsInterrupt();
	gifPathStates[0].nloop = 3;
	EXPECT_EQ(3u, gifPathParse(1, reinterpret_cast<const u8*>(packet.data()), 3));
	EXPECT_FALSE(GsInterruptRaised());
	gifPathStates[0].nloop = 0;

	// So does a queued path.
	Reg(HW_GIF_STAT) |= 0x40;
	EXPECT_EQ(3u, gifPathParse(1, reinterpret_cast<const u8*>(packet.data()), 3));
	EXPECT_FALSE(GsInterruptRaised());
	Reg(HW_GIF_STAT) &= ~0x40u;

	// And IMR.FINISHMSK: the event is noted in CSR, the line stays quiet.
	gsRegister32(GS_CSR) &= ~2u;
	vtlbWrite32(Kseg1(GS_BASE + GS_IMR), 0x200);
	ClearGsInterrupt();
	EXPECT_EQ(3u, gifPathParse(1, reinterpret_cast<const u8*>(packet.data()), 3));
	EXPECT_EQ(2u, gsRegister32(GS_CSR) & 2);
	EXPECT_FALSE(GsInterruptRaised());
}

TEST_F(GsRegistersTest, BusDirSetsTheGifDirectionBit)
{
	const u64 toHost = 1;
	vtlbWrite64(Kseg1(GS_BASE + GS_BUSDIR), &toHost);
	EXPECT_EQ(0x1000u, Reg(HW_GIF_STAT) & 0x1000);
	EXPECT_EQ(1u, gsRegister32(GS_BUSDIR));
	const u64 toGs = 0;
	vtlbWrite64(Kseg1(GS_BASE + GS_BUSDIR), &toGs);
	EXPECT_EQ(0u, Reg(HW_GIF_STAT) & 0x1000);
}

TEST_F(GsRegistersTest, TheWindowAliasesByTheMask13ff)
{
	vtlbWrite32(Kseg1(GS_BASE + 0x2010), 0x6000);  // SMODE1
	EXPECT_EQ(1u, gsVideoMode);
	EXPECT_EQ(0x6000u, vtlbRead32(Kseg1(GS_BASE + 0x10)));
	vtlbWrite32(Kseg1(GS_BASE + 0xf080), 0xabcd);  // SIGLBLID
	EXPECT_EQ(0xabcdu, vtlbRead32(Kseg1(GS_BASE + 0x1080)));
	EXPECT_EQ(0xabcdu, vtlbRead32(Kseg1(GS_BASE + 0x3080)));
	gsRegister32(GS_CSR) = 0x1f;
	vtlbWrite32(Kseg1(GS_BASE + 0x3000), 0x200);  // CSR reset through an alias
	EXPECT_EQ(0x551b4000u, vtlbRead32(Kseg1(GS_BASE + 0x1000)));
}
