// SIO2 as the IOP's pad and card drivers use it: command-word framing, the collected answers
// and their limit, the status words, DMA channels 11 and 12 inside IOP RAM, and an IOP guest
// driver reading a card page through both channels.
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"

#include "CardComponent.h"
#include "ConsoleCapture.h"
#include "DamagedState.h"
#include "IopGuestMachine.h"
#include "MachineMemory.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// Hardware page addresses for DMA channels 11 and 12. The start routines leave MADR just past
	// the last byte moved, and the completion routines clear the busy bit in CHCR.
	const u32 DMA11_MADR = 0x1f801540;
	const u32 DMA12_MADR = 0x1f801550;
	const u32 DMA12_CHCR = 0x1f801558;

	// Fixture that starts each test with cleared memory, a reset processor and a zeroed SIO2
	// record, which means an empty command list and no collected answers. Tests fill send3, feed
	// bytes through the FIFO or DMA, and inspect the shared sio2State and sioState.
	class Sio2Test : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			std::memset(&sio2State, 0, sizeof(sio2State));
		}
		// Starting a channel schedules its completion event, which these tests inspect but do not
		// run, so it is dropped here.
		void TearDown() override { iopRegs.pendingEvents = 0; }

		static void Fifo(const std::vector<u8>& bytes)
		{
			for (u8 b : bytes)
				sio2FifoIn(b);
		}
		// An event id is the number of its bit in pendingEvents.
		static bool Pending(IopEventId id) { return (iopRegs.pendingEvents >> id) & 1; }
	};
}

TEST_F(Sio2Test, CommandWordsSelectThePortOfTheirBytes)
{
	// 0x401: port 1 for 4 bytes; then 0x300: port 0 for 3; a zero word ends the list.
	sio2State.send3[0] = 0x00000401;
	sio2State.send3[1] = 0x00000300;
	// The control value carries the port in bit 13: 0x2002 for port 1, 0x0002 for port 0. Only
	// entries 0 and 4, where a command begins, are compared with the register.
	const u16 expected[] = {0x2002, 0x2002, 0x2002, 0x2002, 0x0002, 0x0002, 0x0002};
	for (u32 i = 0; i < 7; ++i)
	{
		// Clearing the register before each byte shows which byte wrote it: the first of a command
		// does, and the following ones leave it at 0.
		sioState.ctrlReg = 0;
		sio2FifoIn(0x00);
		EXPECT_EQ(i == 0 || i == 4 ? expected[i] : 0, sioState.ctrlReg) << "byte " << i;
	}
	EXPECT_EQ(2u, sio2State.cmdIndex);
	sio2FifoIn(0x00);
	EXPECT_EQ(2u, sio2State.cmdIndex) << "the zero word ends the list";
	// The eighth byte had no command, yet its answer is still collected.
	EXPECT_EQ(8u, sio2State.bufSize);
}

TEST_F(Sio2Test, SixteenCommandWordsAreTheWholeList)
{
	for (u32& word : sio2State.send3)
		word = 0x101;  // port 1, one byte
	// A nonzero word here would pass for a seventeenth command if the index ran past the list.
	sio2State.cardResponse = 0x8c;  // the word after send3
	Fifo(std::vector<u8>(16, 0));
	ASSERT_EQ(16u, sio2State.cmdIndex);
	// This marker would be overwritten by any further port selection.
	sioState.ctrlReg = 0x1234;
	sio2FifoIn(0);
	EXPECT_EQ(16u, sio2State.cmdIndex);
	EXPECT_EQ(0x1234, sioState.ctrlReg) << "no seventeenth command";
}

TEST_F(Sio2Test, TheAnswerBufferDropsWhatIsBeyondItsSize)
{
	struct Case
	{
		const char* what;
		void (*in)(u8);
	};
	const Case cases[] = {{"FIFO", sio2FifoIn}, {"DMA", sio2DmaByte}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		sio2State.bufSize = 0;
		ConsoleCapture log;
		// One byte more than the buffer holds: the first 8448 answers are kept silently, and the
		// last is dropped with a message.
		for (u32 i = 0; i < SIO2_BUFFER_SIZE + 1; ++i)
			c.in(0);
		EXPECT_EQ(SIO2_BUFFER_SIZE, sio2State.bufSize);
		EXPECT_EQ(1, log.Count("*ORVEX*: sendSize >= 8448")) << "the 8449th answer";
	}
}

TEST_F(Sio2Test, TheCardResponseIsReportedOnceThenThePacketSize)
{
	Fifo({0x81, 0x11});
	EXPECT_EQ(0x8cu, sio2ReadRecv3());
	EXPECT_EQ(0x8cu << 16, sio2ReadRecv3()) << "the response became the packet size";
	// This write ends the unfinished 0x11 transfer. Without it the next 0x81 would count as one
	// more byte of that command instead of starting a new one.
	sio2WriteCtrl(0);
	Fifo({0x81, 0x26});
	EXPECT_EQ(0x83u, sio2ReadRecv3());
}

TEST_F(Sio2Test, ControlBit0RaisesTheInterruptAndTheRestResetsTheTransfer)
{
	Fifo({0x01, 0x42, 0x00});
	sio2State.readPos = 3;
	sio2WriteCtrl(0x3bd);
	EXPECT_EQ(1u << 17, iopHwLoad<u32>(IOP_HW_I_STAT) & (1u << 17));
	EXPECT_EQ(0x3bcu, sio2State.ctrl);
	EXPECT_EQ(0u, sio2State.readPos);
	EXPECT_EQ(3u, sio2State.bufSize) << "the answers stay for reading";

	// Without bit 0 the write discards the answers and returns the SIO to idle.
	sio2WriteCtrl(0x3bc);
	EXPECT_EQ(0u, sio2State.bufSize);
	EXPECT_EQ(0u, sioState.padState);
	EXPECT_EQ(0x40, sioState.ctrlReg);
	EXPECT_EQ(5, sioState.statReg);
}

TEST_F(Sio2Test, Channel11PushesItsBlocksThroughTheSio)
{
	// A card size query in a block of 16 bytes (its 13 bytes, then idle padding that the SIO
	// ignores until the next block starts).
	const u8 query[16] = {0x81, 0x26};
	std::memcpy(iopRam + 0x1000, query, sizeof(query));
	std::memcpy(iopRam + 0x1010, query, sizeof(query));
	// The length sits from bit 8 up, so 0x1000 is a 16-byte command for port 0, one per DMA block.
	sio2State.send3[0] = 0x1000;
	sio2State.send3[1] = 0x1000;
	ConsoleCapture log;
	sio2Dma11Start(0x00020004, 0x1000, 0x01000200);
	EXPECT_EQ(0u, sio2State.bufSize) << "another control value does nothing";
	EXPECT_FALSE(Pending(IopEvent_Sio2In));

	// The block count 0x00020004 means 2 blocks of 4 words: 2 x 4 x 4 = 32 bytes, which takes MADR
	// from 0x1000 to 0x1020.
	sio2Dma11Start(0x00020004, 0x1000, 0x01000201);
	ASSERT_EQ(32u, sio2State.bufSize);
	// The 0x52 is the XOR of the eight bytes after 0x2b: 02 ^ 10 ^ 40.
	const u8 answer[13] = {0xff, 0xff, 0x2b, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0x52, 0x55};
	for (u32 block = 0; block < 2; ++block)
	{
		SCOPED_TRACE(block);
		EXPECT_EQ(0, std::memcmp(answer, sio2State.buffer + 16 * block, sizeof(answer)));
		EXPECT_EQ(std::vector<u8>(3, 0xff), std::vector<u8>(sio2State.buffer + 16 * block + 13, sio2State.buffer + 16 * block + 16));
	}
	EXPECT_EQ(0x1020u, iopHwLoad<u32>(DMA11_MADR));
	EXPECT_TRUE(Pending(IopEvent_Sio2In));
	EXPECT_EQ(2u, iopRegs.eventDelta[IopEvent_Sio2In]) << "size x count / 4";
	EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Sio2Test, Channel12WritesTheAnswersAndZerosPastThemInsideIopRam)
{
	struct Case
	{
		const char* what;
		u32 collected;
		u32 madr;
		u32 bcr;
		u32 written;
		bool overrun;
	};
	// The first row asks for 16 bytes but ends after the six answers. With nothing collected the
	// 16 bytes are zeros and an overrun is logged. The third row starts 4 bytes before the end of
	// RAM, so its last 4 bytes land at address 0 and MADR ends at 4. The giant count is cut to one
	// pass over RAM, leaving MADR at 0.
	const Case cases[] = {
		{"the answers", 6, 0x2000, 0x00010004, 6, false},
		{"nothing collected: zeros", 0, 0x2000, 0x00010004, 16, true},
		{"across the end of RAM", 8, 0x1ffffc, 0x00010002, 8, false},
		// 17 GB asked for: no more than RAM holds is written.
		{"a giant count", 0, 0x0, 0xffffffff, IOP_RAM_SIZE, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The fill value is neither an answer nor zero, so an untouched byte can be recognised.
		std::memset(iopRam, 0xee, IOP_RAM_SIZE);
		for (u32 i = 0; i < c.collected; ++i)
			sio2State.buffer[i] = static_cast<u8>(0x10 + i);
		sio2State.bufSize = c.collected;
		ConsoleCapture log;
		sio2Dma12Start(c.bcr, c.madr, 0x41000200);
		for (u32 i = 0; i < c.written && i < 16; ++i)
			EXPECT_EQ(i < c.collected ? 0x10 + i : 0u, iopRam[(c.madr + i) & (IOP_RAM_SIZE - 1)]) << i;
		// After a whole pass over RAM the next address wraps onto a byte that was written, so
		// there is nothing untouched to check.
		if (c.written < IOP_RAM_SIZE)
		{
			EXPECT_EQ(0xee, iopRam[(c.madr + c.written) & (IOP_RAM_SIZE - 1)]) << "nothing past the transfer";
		}
		EXPECT_EQ(c.overrun ? 1 : 0, log.Count("*ORVEX*: buffer overrun")) << "once per transfer";
		EXPECT_EQ((c.madr + c.written) & (IOP_RAM_SIZE - 1), iopHwLoad<u32>(DMA12_MADR));
		EXPECT_TRUE(Pending(IopEvent_Sio2Out));
		iopRegs.pendingEvents = 0;
	}
	sio2State.bufSize = 0;
	sio2Dma12Start(0x00010004, 0x2000, 0x41000201);
	EXPECT_FALSE(Pending(IopEvent_Sio2Out)) << "another control value does nothing";
}

TEST_F(Sio2Test, ChannelCompletionsClearBusyAndRaiseTheirDmaInterrupts)
{
	// Channel 11 has enable bit 20 and flag bit 28, channel 12 bits 21 and 29. The second
	// completion adds its flag to the first: 0x10300000 becomes 0x30300000.
	iopHwStore<u32>(IOP_HW_DICR2, 0x00300000);  // channels 11 and 12 enabled
	iopHwStore<u32>(0x1f801548, 0x01000201);
	iopHwStore<u32>(DMA12_CHCR, 0x41000200);
	sio2Dma11Done();
	// Only busy bit 24 is cleared; the rest of the control word stays.
	EXPECT_EQ(0x201u, iopHwLoad<u32>(0x1f801548));
	EXPECT_EQ(0x10300000u, iopHwLoad<u32>(IOP_HW_DICR2));
	sio2Dma12Done();
	EXPECT_EQ(0x40000200u, iopHwLoad<u32>(DMA12_CHCR));
	EXPECT_EQ(0x30300000u, iopHwLoad<u32>(IOP_HW_DICR2));
}

TEST_F(Sio2Test, DamagedSio2SectionsFailToLoad)
{
	// Each entry breaks a single field, so a rejected load can be traced to that field's check.
	const DamagedStateCase<Sio2State> cases[] = {
		{"bufSize", [](Sio2State& s) { s.bufSize = SIO2_BUFFER_SIZE + 1; }},
		{"readPos", [](Sio2State& s) { s.readPos = SIO2_BUFFER_SIZE + 1; }},
		{"cmdIndex", [](Sio2State& s) { s.cmdIndex = 17; }},
		{"cmdLength", [](Sio2State& s) { s.cmdLength = 0x200; }},
	};
	ExpectDamagedStatesFailToLoad(sio2State, sio2StateFreeze, cases);
}

TEST_F(Sio2Test, AnIopDriverReadsACardPageThroughChannels11And12)
{
	TempDir dir;
	CardComponent cards(dir);
	const std::vector<u8> card = RandomBytes(8650752, 9);
	// The file is written before the component opens, so the guest reads this content.
	WriteBytesFile(cards.CardPath(0), card);
	cards.Open();
	IopGuestMachine machine("sio2_card_read");
	const u32 page = 1000;
	// The results area also carries the input: the guest finds the page number in its first word.
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR, page);
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR + 4, 0);

	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.Run(4000000));
	EXPECT_LT(machine.ResultWord(4), 0x100000u) << "channel 11 completed";
	// Two blocks of 136 bytes were moved, 272 in all.
	EXPECT_EQ(0x80000u + 272, machine.ResultWord(5));
	EXPECT_EQ(1u << 17, machine.ResultWord(6)) << "the SIO2 interrupt line";
	EXPECT_EQ(0x1100u, machine.ResultWord(7)) << "a card is present";
	EXPECT_LT(machine.ResultWord(8), 0x100000u) << "channel 12 completed";
	EXPECT_EQ(0x90000u + 272, machine.ResultWord(9));
	EXPECT_EQ(0x40000200u, machine.ResultWord(10));

	// The read command's answers fill the second block: 2B, the page's bytes, their XOR, 55.
	const u8* answers = iopRam + 0x90000 + 136;
	EXPECT_EQ(0x2b, answers[3]);
	// A page takes 528 bytes in the file, so page 1000 begins at byte 528000.
	EXPECT_EQ(0, std::memcmp(answers + 4, card.data() + page * 528, 128));
	u8 sum = 0;
	for (u32 i = 0; i < 128; ++i)
		sum ^= card[page * 528 + i];
	EXPECT_EQ(sum, answers[132]);
	EXPECT_EQ(0x55, answers[133]);
}
