// The IPU commands through CMD writes and register reads: their starts, their bodies as far as the
// FIFOs allow, their results in CMD and TOP and the IPU interrupt at their end.
#include "IpuCommandTest.h"

#include "ConsoleCapture.h"

#include <cstring>

// Drives the IPU as a program would: Start writes a command word, Queue supplies input, and a CTRL
// read or ipuRunBusyCommand lets a waiting command go on. The tests then look at the results in
// CMD and TOP, the decoder tables, the output, the busy bits and the interrupt. Command, bit
// window and FIFOs are global state that persists from one Start to the next, so tests either
// build on what the previous command left or call ipuResetState between cases.
TEST_F(IpuCommandTest, BitstreamClearEmptiesTheInputAndSetsThePosition)
{
	// Decoded output waiting for a stopped fromIPU channel is not the bitstream's.
	const std::vector<u8> decoded = Qwords(4, 0x40);
	ASSERT_EQ(4, ipuOutFifoWrite(decoded.data(), 4));
	Start(0x40000000);  // an FDEC waiting for input
	Queue(Qwords(5));
	// Moves input into the bit window without giving the FDEC a turn, so the command is still busy
	// and the clear has both the window and the FIFO to empty.
	ASSERT_TRUE(ipuFillWindow(32));
	ASSERT_NE(0u, Ctrl() & IPU_CTRL_BUSY);
	Start(0x00000025);
	EXPECT_EQ(0u, ipuBits.inCount);
	EXPECT_EQ(0u, ipuBits.fill);
	// The low bits of the command word become the new position: 0x25 is 37.
	EXPECT_EQ(37u, ipuBits.bitPos);
	EXPECT_EQ(0u, Ctrl() & (IPU_CTRL_BUSY | IPU_CTRL_IFC));
	EXPECT_EQ(0u, Reg(IPU_CMD_HI) & IPU_HI_BUSY);
	EXPECT_TRUE(IpuInterrupt());
	ASSERT_EQ(4u, OutCount());
	std::vector<u8> drained(decoded.size());
	ipuOutFifoRead(drained.data(), 4);
	EXPECT_TRUE(drained == decoded);
}

TEST_F(IpuCommandTest, ThresholdsAndUnknownOpsEndAtOnce)
{
	for (u32 word : {0x9f12ab34u, 0xa0000000u, 0xf1234567u})
	{
		SCOPED_TRACE(word);
		Queue(Qwords(1));
		// One macroblock needs 24 qwords and one is queued, so the next word is written over a
		// command that is still busy.
		Start(0x70000001);  // a CSC waiting for input
		ClearIpuInterrupt();
		Start(word);
		EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
		EXPECT_TRUE(IpuInterrupt());
		ClearIpuInterrupt();
		ipuRunBusyCommand();
		EXPECT_FALSE(IpuInterrupt()) << "raised once";
		if (word >> 28 == 9)
		{
			// TH0 is the lowest byte of 0x9f12ab34 and TH1 the byte at bits 16 to 23; the 0xab
			// between them is ignored.
			EXPECT_EQ(0x34, ipuThresholds[0]);
			EXPECT_EQ(0x12, ipuThresholds[1]);
		}
		// Drops the queued qword, so the next word starts from an empty FIFO.
		ipuResetState();
	}
}

TEST_F(IpuCommandTest, DecodeStartsTakeTheQuantiserScaleThroughTheScaleType)
{
	struct Case
	{
		u32 op, qst;
		s32 scale;
	};
	// Scale code 10 doubles to 20 on the linear scale and maps to 12 on the non-linear one, which
	// bit 22 of CTRL selects.
	for (const Case& c : {Case{1, 1, 12}, Case{1, 0, 20}, Case{2, 1, 12}, Case{2, 0, 20}})
	{
		ipuResetState();
		Ctrl() = c.qst << 22;
		Start((c.op << 28) | (10u << 16));
		EXPECT_EQ(c.scale, ipuDecoder.quantizerScale) << c.op << " " << c.qst;
		EXPECT_NE(0u, Ctrl() & IPU_CTRL_BUSY);
	}
}

TEST_F(IpuCommandTest, CommandWriteWhileBusyRestartsWithTheWindowKept)
{
	Queue(Qwords(1));
	Start(0x50000000);  // SETIQ takes the qword as two chunks and waits
	ASSERT_EQ(2u, ipuCommand.stage);
	const IpuBitWindow before = ipuBits;
	Start(0x70000001);
	EXPECT_EQ(0x70000001u, ipuCommand.command);
	EXPECT_EQ(0u, ipuCommand.stage);
	EXPECT_EQ(0, std::memcmp(&before, &ipuBits, sizeof(ipuBits)));
	EXPECT_NE(0u, Ctrl() & IPU_CTRL_BUSY);
}

TEST_F(IpuCommandTest, SetIqWaitsForItsLastChunks)
{
	const std::vector<u8> matrix = Qwords(4, 0x40);
	Queue(std::vector<u8>(matrix.begin(), matrix.begin() + 48));
	Start(0x50000000);
	// SETIQ counts 8-byte chunks: 48 of the 64 bytes make stage 6, and the last qword brings the
	// remaining two.
	EXPECT_EQ(6u, ipuCommand.stage);
	EXPECT_FALSE(IpuInterrupt());
	Queue(std::vector<u8>(matrix.begin() + 48, matrix.end()));
	Read32(IPU_CTRL);
	EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
	EXPECT_TRUE(IpuInterrupt());
	EXPECT_EQ(0, std::memcmp(ipuDecoder.intraQuantMatrix, matrix.data(), 64));

	// IQM 1 loads the non-intra matrix; SETVQ the colour table.
	const std::vector<u8> more = Qwords(6, 0x90);
	// Six qwords serve both commands: the matrix takes the first 64 bytes, and SETVQ goes on at
	// byte 64 because a new command keeps the unread input.
	Queue(more);
	Start(0x58000000);
	EXPECT_EQ(0, std::memcmp(ipuDecoder.nonIntraQuantMatrix, more.data(), 64));
	Start(0x60000000);
	EXPECT_EQ(0, std::memcmp(ipuVqClut, more.data() + 64, 32));
	EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
}

TEST_F(IpuCommandTest, ConvertCommandsReadAndWriteTheirSizes)
{
	struct Case
	{
		const char* what;
		u32 word;
		size_t inQwords, outQwords;
		int vqLines;
	};
	// Sizes grow with the macroblock count in the low bits. A CSC macroblock is 384 bytes in, or
	// 24 qwords, and 64 qwords out as RGB32 or 32 as RGB16, so two take 48 and give 128 or 64.
	const Case cases[] = {
		{"CSC of no macroblocks", 0x70000000, 0, 0, 0},
		{"CSC RGB32", 0x70000002, 48, 128, 0},
		{"CSC RGB16", 0x78000002, 48, 64, 0},
		{"PACK indexed", 0x80000003, 12, 24, 0},
		{"PACK RGB16", 0x88000002, 8, 64, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ipuResetState();
		ClearIpuInterrupt();
		ConsoleCapture console;
		// Three spare qwords show up a command that reads too far, since Consumed leaves out what
		// still waits in the FIFO and window. Draining 5 at a time makes the output stop and
		// resume at uneven places.
		const RunResult r = RunCommand(c.word, Qwords(static_cast<int>(c.inQwords) + 3), 5);
		EXPECT_TRUE(r.done);
		EXPECT_EQ(c.inQwords, Consumed(r));
		EXPECT_EQ(0u, ipuBits.bitPos);
		EXPECT_EQ(16 * c.outQwords, r.output.size());
		EXPECT_EQ(c.vqLines, console.Count("IPU: VQ not implemented"));
		EXPECT_TRUE(IpuInterrupt());
	}
}

TEST_F(IpuCommandTest, CscOutputIsTheConversionOfItsInput)
{
	// The second macroblock's bytes differ from the first's by 384 * 7 mod 256 = 128, so swapped
	// or repeated macroblocks would be noticed.
	std::vector<u8> input(384 * 2);
	for (size_t i = 0; i < input.size(); i++)
		input[i] = static_cast<u8>(i * 7 + 3);
	const RunResult r = RunCommand(0x70000002, input, 3);
	ASSERT_TRUE(r.done);
	ASSERT_EQ(2u * 1024, r.output.size());
	for (int mb = 0; mb < 2; mb++)
	{
		std::memcpy(ipuDecoder.mb8, &input[384 * mb], 384);
		ipuColourConvert(ipuDecoder, false, false);
		EXPECT_EQ(0, std::memcmp(&r.output[1024 * mb], ipuDecoder.rgb32, 1024)) << mb;
	}
}

TEST_F(IpuCommandTest, VdecAndFdecReportTheirCodesAndTheNextBits)
{
	// VDEC TBL 2 on 011 (motion code -1), then the next 32 bits in TOP.
	Queue(Bits("011 1010 0101 1010 0101 1100 0011 1100 0011", 2));
	Start(0x38000000);
	// The low half, 0xffff, is the motion code -1 in 16 bits.
	EXPECT_EQ(0x1ffffu, Reg(IPU_CMD));
	EXPECT_EQ(0xa5a5c3c3u, Reg(IPU_TOP));
	EXPECT_EQ(0u, (Reg(IPU_CMD_HI) | Reg(IPU_TOP_HI)) & IPU_HI_BUSY);
	EXPECT_EQ(3u, ipuBits.bitPos);
	EXPECT_TRUE(IpuInterrupt());

	// Two FDECs with FB 0 see the same bits; FB 4 skips them first.
	for (int n = 0; n < 2; n++)
	{
		Start(0x40000000);
		EXPECT_EQ(0xa5a5c3c3u, Reg(IPU_CMD));
		EXPECT_EQ(0xa5a5c3c3u, Reg(IPU_TOP));
	}
	Start(0x40000004);
	// Skipping 4 bits drops the leading a, and the final 0 comes from the zero bits after the
	// written text.
	EXPECT_EQ(0x5a5c3c30u, Reg(IPU_CMD));
}

TEST_F(IpuCommandTest, WaitingCommandRunsOnRegisterReadsAndStaysBusy)
{
	Start(0x40000000);  // FDEC with nothing queued
	EXPECT_NE(0u, Reg(IPU_CMD_HI) & IPU_HI_BUSY);
	EXPECT_NE(0u, Read32(IPU_CTRL) & IPU_CTRL_BUSY);
	EXPECT_FALSE(IpuInterrupt());
	Queue(Bits("1100 1010 1111 1110 1011 1010 1011 1110", 1));
	// The CTRL read is what gives the waiting FDEC its turn; Reg looks at the stored register
	// without running anything.
	EXPECT_EQ(0u, Read32(IPU_CTRL) & IPU_CTRL_BUSY);
	EXPECT_EQ(0xcafebabeu, Reg(IPU_CMD));
	EXPECT_TRUE(IpuInterrupt());
}

TEST_F(IpuCommandTest, SkipWaitsForTheQwordItPasses)
{
	// BCLR leaves the position at bit 100 of a qword still to come; FB 40 crosses into the next.
	Start(0x00000064);
	Start(0x40000028);
	EXPECT_NE(0u, Ctrl() & IPU_CTRL_BUSY);
	// Position 100 plus a skip of 40 is bit 140, which is bit 12 of the second qword, so the skip
	// cannot finish on the first alone.
	std::string stream(140, '0');
	stream += "1101 1110 1010 1101 1011 1110 1110 1111";
	Queue(Bits(stream, 2));
	Read32(IPU_CTRL);
	EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
	EXPECT_EQ(0xdeadbeefu, Reg(IPU_TOP));
}

TEST_F(IpuCommandTest, EveryCommandRaisesTheInterruptOnceAtItsEnd)
{
	// Each word with the input that completes it; every one waits first with nothing queued.
	const std::string flatMacroblock = "1 100 10 100 10 100 10 100 10 00 10 00 10 0000 0000 0000 0000 0000 0001";
	struct Case
	{
		const char* what;
		u32 word;
		std::vector<u8> input;
	};
	const Case cases[] = {
		{"IDEC", 0x10000000, Bits(flatMacroblock, 2)},
		{"BDEC", 0x28000000, Bits(flatMacroblock.substr(2), 2)},
		{"VDEC", 0x30000000, Bits("1", 2)},
		{"FDEC", 0x40000000, Bits("1", 1)},
		{"SETIQ", 0x50000000, Qwords(4)},
		{"SETVQ", 0x60000000, Qwords(2)},
		{"CSC", 0x70000001, Qwords(24)},
		{"PACK", 0x80000001, Qwords(4)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ipuResetState();
		ClearIpuInterrupt();
		// With no input RunCommand gives up after four rounds without progress, leaving the
		// command busy for the loop below to feed.
		const RunResult waited = RunCommand(c.word, {}, 8);
		EXPECT_FALSE(waited.done);
		EXPECT_FALSE(IpuInterrupt()) << "not while waiting";
		for (size_t at = 0; at < c.input.size() && (Ctrl() & IPU_CTRL_BUSY); at += 16)
		{
			// A full output FIFO would hold the command up however much input arrives, so it is
			// emptied first.
			if (OutCount() == IPU_FIFO_QWORDS)
			{
				std::vector<u8> drained(16 * IPU_FIFO_QWORDS);
				ipuOutFifoRead(drained.data(), IPU_FIFO_QWORDS);
			}
			ASSERT_EQ(1, ipuInFifoWrite(&c.input[at], 1));
			EXPECT_FALSE(IpuInterrupt());
			Read32(IPU_CTRL);
		}
		// After the last input a command may still be waiting for room for its output.
		while ((Ctrl() & IPU_CTRL_BUSY) && OutCount() > 0)
		{
			std::vector<u8> drained(16 * IPU_FIFO_QWORDS);
			ipuOutFifoRead(drained.data(), static_cast<int>(OutCount()));
			Read32(IPU_CTRL);
		}
		EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
		EXPECT_TRUE(IpuInterrupt());
		ClearIpuInterrupt();
		// Another run after the end must not raise the interrupt again.
		Read32(IPU_CTRL);
		EXPECT_FALSE(IpuInterrupt());
	}
}
