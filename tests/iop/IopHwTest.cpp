// The IOP hardware registers as IOP code and EE code reach them: the interrupt controller,
// DICR/DICR2, channel starts, the counters' byte accesses, the plug-in ports, SIO and SIO2 with
// their byte order, the IOP text console and the EE's handler slots.
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/Sio.h"
#include "iop/R3000.h"
#include "iop/Sio2.h"

#include "ConsoleCapture.h"
#include "IconvText.h"
#include "LogSourceSwitch.h"
#include "MachineMemory.h"
#include "PluginTestSupport.h"
#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "System/SysLogSources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// Drives the registers through the IOP bus calls (psxMemLoad/psxMemStore), or the EE's vtlb
	// calls, then checks what landed in the hardware page, in the unit's state struct or in a
	// captured log. Word and SetWord go to the page directly, so a test can plant a value or look
	// at one without setting off the register's own read or write behaviour. The state is global:
	// SetUp resets memory, the IOP map, the CPU and the SIO2 before a test, and the tests count on
	// that, for instance on a FIFO read position of zero.
	class IopHwTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			std::memset(&sio2State, 0, sizeof(sio2State));
		}

		// Devel logging is a global switch that a test may leave on; turning it off here also
		// covers a test that stops early.
		void TearDown() override { DevelLogEnabled = false; }

		static u32 Word(u32 addr) { return iopHwLoad<u32>(addr); }
		static void SetWord(u32 addr, u32 value) { iopHwStore<u32>(addr, value); }
	};
}

// The read itself clears the register, so it has to be planted again before the next width is
// tried.
TEST_F(IopHwTest, ReadingICtrlReturnsItAndDisablesInterrupts)
{
	SetWord(IOP_HW_I_CTRL, 0x12345678);
	EXPECT_EQ(0x12345678u, psxMemLoad32(0x1f801078));
	EXPECT_EQ(0u, Word(IOP_HW_I_CTRL));
	SetWord(IOP_HW_I_CTRL, 0x12345678);
	EXPECT_EQ(0x5678u, psxMemLoad16(0x1f801078));
	EXPECT_EQ(0u, Word(IOP_HW_I_CTRL));
	SetWord(IOP_HW_I_CTRL, 0x12345678);
	// Reading just the upper half still clears the whole word, not only the half that was read.
	EXPECT_EQ(0x1234u, psxMemLoad16(0x1f80107a));
	EXPECT_EQ(0u, Word(IOP_HW_I_CTRL));
}

TEST_F(IopHwTest, IStatWritesClearBitsAndHalfwordStoresZeroExtend)
{
	SetWord(IOP_HW_I_STAT, 0xffffffff);
	// The write is ANDed into the register. The halfword is widened to 0x000000f0 first, so
	// 0xffffffff & 0x000000f0 leaves 0xf0 and the pending bits 16-31 are lost.
	psxMemStore16(0x1f801070, 0x00f0);
	EXPECT_EQ(0x000000f0u, Word(IOP_HW_I_STAT)) << "a 16-bit write clears the upper half";
	SetWord(IOP_HW_I_STAT, 0xffff00ff);
	psxMemStore32(0x1f801070, 0x0f0f000f);
	EXPECT_EQ(0x0f0f000fu, Word(IOP_HW_I_STAT));

	// A plain register: 16 bits store over the word, 8 bits one byte.
	SetWord(0x1f801450, 0xffffffff);
	psxMemStore16(0x1f801450, 0x1234);
	EXPECT_EQ(0x00001234u, Word(0x1f801450));
	// Offset 3 is bits 24-31 of the little-endian word, so 0x00001234 becomes 0xab001234 and the
	// other three bytes stay.
	psxMemStore8(0x1f801453, 0xab);
	EXPECT_EQ(0xab001234u, Word(0x1f801450));
}

// The low 24 bits are replaced, while the top byte keeps the old flags that were not written as 1.
// From 0xff7f1234, writing 0x0f123456 gives flags 0xff & ~0x0f = 0xf0 and low bits 0x123456, so
// 0xf0123456.
TEST_F(IopHwTest, DicrWritesTakeTheEnablesAndClearTheFlagsWritten)
{
	struct Case
	{
		const char* what;
		u32 offset;  // from the register
		int width;
		u32 value;
		u32 expected;
		// A write at +2 acts as a zero-extended word store covering bytes +2 to +5, so it also
		// zeroes the low half of the next word: 0xaaaabbbb becomes 0xaaaa0000. The word-wide case
		// does the same, its upper 0xffff being dropped.
		u32 above;  // the word at +4 afterwards (0xaaaabbbb before)
	};
	const Case cases[] = {
		{"word 0xff000000 clears everything", 0, 32, 0xff000000, 0x00000000, 0xaaaabbbb},
		{"word: low 24 bits taken, flags cleared by 1s", 0, 32, 0x0f123456, 0xf0123456, 0xaaaabbbb},
		{"halfword at the base clears the enables", 0, 16, 0x00ff, 0xff0000ff, 0xaaaabbbb},
		{"upper half: the enables from the low byte", 2, 16, 0x0055, 0xff551234, 0xaaaa0000},
		{"upper half: flags cleared by the high byte", 2, 16, 0x0f00, 0xf0001234, 0xaaaa0000},
		{"upper half by word takes its low half", 2, 32, 0xffff8001, 0x7f011234, 0xaaaa0000},
	};
	for (u32 reg : {IOP_HW_DICR, IOP_HW_DICR2})
	{
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << std::hex << reg << ": " << c.what);
			SetWord(reg, 0xff7f1234);
			// The neighbour gets a recognisable pattern, so that a store spilling over from the
			// register shows up.
			SetWord(reg + 4, 0xaaaabbbb);
			if (c.width == 16)
				psxMemStore16(reg + c.offset, static_cast<u16>(c.value));
			else
				psxMemStore32(reg + c.offset, c.value);
			EXPECT_EQ(c.expected, Word(reg));
			EXPECT_EQ(c.above, Word(reg + 4));
		}
	}
}

TEST_F(IopHwTest, ChcrStoresStartEnabledChannelsWithTheirRegisters)
{
	// The SIO2 channels show their start by their event and the address they leave in MADR:
	// 16 words in 4 blocks, nothing collected for channel 12 (zeros written).
	struct Case
	{
		u32 channel;
		u32 chcr;
		IopEventId event;
		u32 delay;
	};
	const Case cases[] = {
		{11, 0x01000201, IopEvent_Sio2In, 16},
		{12, 0x41000200, IopEvent_Sio2Out, 64},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.channel);
		const u32 base = 0x1f801500 + 0x10 * (c.channel - 7);
		// Four bits per channel, counted from channel 7, with the enable as the top one: channel
		// 11 gives 8 << 16 = 0x80000 and channel 12 gives 0x800000.
		const u32 enable = 8u << (4 * (c.channel - 7));
		SetWord(base, 0x1000 + c.channel);
		SetWord(base + 4, 0x00040010);
		iopRegs.pendingEvents = 0;

		// All bits except this channel's enable are set, so a start that looked at another
		// channel's bit would be caught. The CHCR value must still be stored.
		SetWord(IOP_HW_DPCR2, ~enable);
		psxMemStore32(base + 8, c.chcr);
		EXPECT_EQ(c.chcr, Word(base + 8));
		EXPECT_EQ(0u, iopRegs.pendingEvents) << "DPCR off starts nothing";

		SetWord(IOP_HW_DPCR2, enable);
		psxMemStore32(base + 8, c.chcr & ~0x01000000u);
		EXPECT_EQ(0u, iopRegs.pendingEvents) << "no start bit";
		// Bit 24, the start bit, lies outside a halfword at the register's base, so only the word
		// store after this one carries it.
		psxMemStore16(base + 8, 0x0201);
		psxMemStore32(base + 8, c.chcr);
		// Comparing the whole mask, cleared at the top of the loop, also shows that no other event
		// was scheduled.
		EXPECT_EQ(1u << c.event, iopRegs.pendingEvents);
		EXPECT_EQ(c.delay, iopRegs.eventDelta[c.event]);
		EXPECT_EQ(0x1000 + c.channel + 256, Word(base)) << "MADR after the 256 bytes";
	}
	iopRegs.pendingEvents = 0;
}

TEST_F(IopHwTest, ByteAccessesOfCountersTouchOnlyThePage)
{
	ConsoleCapture capture;
	// Counter 0 gains one per cycle here, so it should stand at 100 (0x64). That differs from the
	// stored byte 0x55, which lets the byte reads below tell the page from the live count.
	iopRegs.cycle += 100;
	psxMemStore8(0x1f801100, 0x55);
	psxMemStore8(0x1f801484, 0x66);
	EXPECT_EQ(0x55u, iopHwLoad<u8>(0x1f801100));
	EXPECT_EQ(100u, psxCounterRead32(0)) << "the counter counts on";
	// 0x1f801484 is counter 3's mode register; the byte 0x66 stored there must not reach the
	// counter's real mode.
	EXPECT_EQ(0x400u, iopCounters[3].mode);
	EXPECT_EQ(0x55u, psxMemLoad8(0x1f801100));
	EXPECT_TRUE(capture.Lines().empty()) << "logged only with Devel";

	DevelLogEnabled = true;
	EXPECT_EQ(0x55u, psxMemLoad8(0x1f801100));
	EXPECT_EQ(0x66u, psxMemLoad8(0x1f801484));
	EXPECT_TRUE(capture.Contains("HwRead8 from Counter16 [ignored] @ 0x1f801100 = 0x55"));
	EXPECT_TRUE(capture.Contains("HwRead8 from Counter32 [ignored] @ 0x1f801484 = 0x66"));
}

TEST_F(IopHwTest, CounterRegistersAtEveryWidth)
{
	psxMemStore16(0x1f801108, 0x1234);
	EXPECT_EQ(0x1234u, psxMemLoad32(0x1f801108));
	psxMemStore32(0x1f801488, 0x89abcdef);
	EXPECT_EQ(0xcdefu, psxMemLoad16(0x1f801488));
	EXPECT_EQ(0x89abu, psxMemLoad16(0x1f80148a));
	EXPECT_EQ(0x89abcdefu, psxMemLoad32(0x1f801488));
	// The halfword is shifted up and replaces the whole target: 0x0042 << 16 = 0x00420000, so the
	// earlier low half 0xcdef is gone. The count register at +2 behaves the same way below.
	psxMemStore16(0x1f80148a, 0x0042);
	EXPECT_EQ(0x00420000u, psxMemLoad32(0x1f801488)) << "+0xa writes the target's upper half";
	psxMemStore16(0x1f801482, 0x0007);
	EXPECT_EQ(0x00070000u, psxMemLoad32(0x1f801480));
	EXPECT_EQ(0x0007u, psxMemLoad16(0x1f801482));
}

TEST_F(IopHwTest, PluginPortsReachTheirEntries)
{
	PluginCallLog log;
	PluginStatus spu2(PluginId_SPU2, Text(TestPluginPath("SPU2", "recording")));
	PluginStatus usb(PluginId_USB, Text(TestPluginPath("USB", "recording")));
	PluginStatus fw(PluginId_FW, Text(TestPluginPath("FW", "recording")));
	PluginStatus dev9(PluginId_DEV9, Text(TestPluginPath("DEV9", "recording")));
	// Drops whatever was logged while the plug-ins were being set up, leaving only the port
	// accesses for the comparison at the end.
	log.Clear();

	psxMemStore32(0x1f801c00, 0x11112222);
	EXPECT_EQ(0u, Word(0x1f801c00)) << "a word store to the SPU2 is ignored";
	psxMemStore16(0x1f801c02, 0x3333);
	psxMemLoad16(0x1f801c04);
	// A DMA address register, not a plug-in port: the store stays in the page and is also passed
	// to the SPU2, as the matching read at 0x1f801500 is asked of it.
	psxMemStore32(0x1f8010c0, 0x4000);
	psxMemLoad32(0x1f801500);
	psxMemLoad8(0x1f801600);
	psxMemLoad16(0x1f801602);
	psxMemLoad32(0x1f801604);
	psxMemStore8(0x1f801608, 1);
	psxMemStore16(0x1f80160a, 2);
	psxMemStore32(0x1f80160c, 3);
	psxMemLoad16(0x1f80146e);
	psxMemStore16(0x1f80146e, 0x77);
	psxMemLoad32(0x1f808400);
	psxMemStore32(0x1f808550, 9);
	EXPECT_EQ(0x4000u, Word(0x1f8010c0));
	EXPECT_EQ(0x77u, Word(0x1f80146e & ~3u) >> 16);

	// The whole log is compared, so order counts and an extra call fails the test. The ignored
	// word store to 0x1f801c00 must therefore have no entry here.
	const std::vector<std::string> expected = {
		"SPU2write 0x1f801c02 0x3333",
		"SPU2read 0x1f801c04",
		"SPU2WriteMemAddr 0 0x4000",
		"SPU2ReadMemAddr 1",
		"USBread8 0x1f801600",
		"USBread16 0x1f801602",
		"USBread32 0x1f801604",
		"USBwrite8 0x1f801608 0x1",
		"USBwrite16 0x1f80160a 0x2",
		"USBwrite32 0x1f80160c 0x3",
		"DEV9read16 0x1f80146e",
		"DEV9write16 0x1f80146e 0x77",
		"FWread32 0x1f808400",
		"FWwrite32 0x1f808550 0x9",
	};
	EXPECT_EQ(expected, log.Lines());
}

TEST_F(IopHwTest, SioRegistersKeepTheirWidthsAndByteOrder)
{
	// The card's size query (0x81 0x26) answers 2B 00 02 10 00 00 40 00 00 52 55 at positions
	// 2-12; a write advances the position, and the read at the last one ends the answer, so the
	// reads after it see 0xff.
	psxMemStore16(0x1f80104a, 0x0002);
	psxMemStore16(0x1f801040, 0x2681);
	EXPECT_EQ(99u, sioState.mcdState) << "the low byte first: 0x81 started, 0x26 taken as the command";
	EXPECT_EQ(0x26, sioState.mcdCommand);
	// Four bytes are sent, lowest first, moving the position from 1 to 5, where the answer holds
	// 0x10. The byte read that follows does not advance it, so seven more writes reach position
	// 12, the final 0x55.
	psxMemStore32(0x1f801040, 0x03020100);
	EXPECT_EQ(5u, sioState.pos);
	EXPECT_EQ(0x10u, psxMemLoad8(0x1f801040));
	for (int i = 0; i < 7; ++i)
		psxMemStore8(0x1f801040, 0);
	EXPECT_EQ(0xff55u, psxMemLoad16(0x1f801040)) << "the first byte in bits 0-7";

	// The two zero bytes above the command count as writes too: the position is 3 after this
	// store, and nine more bring it to 12.
	psxMemStore32(0x1f801040, 0x00002681);
	for (int i = 0; i < 9; ++i)
		psxMemStore8(0x1f801040, 0);
	EXPECT_EQ(0xffffff55u, psxMemLoad32(0x1f801040));

	// One word store sets two registers: the low half 0x0003 goes to the mode and the high half
	// 0x0045 to the control register.
	psxMemStore32(0x1f801048, 0x00450003);
	EXPECT_EQ(3, sioState.modeReg);
	EXPECT_EQ(0x45, sioState.ctrlReg);
	psxMemStore16(0x1f80104a, 0x0011);
	psxMemStore32(0x1f80104e, 0xffff0088);
	psxMemStore16(0x1f801044, 0x1234);
	sioState.statReg = 0x0205;
	EXPECT_EQ(0x00110003u, psxMemLoad32(0x1f801048));
	EXPECT_EQ(0x0003u, psxMemLoad16(0x1f801048));
	// A word read at the control register returns that register alone, zero-extended; it does not
	// run on into the next one.
	EXPECT_EQ(0x0011u, psxMemLoad32(0x1f80104a));
	EXPECT_EQ(0x0088u, psxMemLoad32(0x1f80104e));
	// The read comes from statReg, not from the 0x1234 stored at this address just before.
	EXPECT_EQ(0x0205u, psxMemLoad16(0x1f801044));
}

TEST_F(IopHwTest, Sio2RegistersReachTheFieldsAndTheUnit)
{
	psxMemStore32(0x1f808200, 0x401);
	// The command words lie four bytes apart, so offset 0x3c is index 15, the last one used here.
	// send1 and send2 alternate after them, which puts index 1 of each at 0x48 and 0x4c.
	psxMemStore32(0x1f80823c, 0x402);
	psxMemStore32(0x1f808248, 0x11);
	psxMemStore32(0x1f80824c, 0x22);
	psxMemStore32(0x1f808278, 0x33);
	psxMemStore32(0x1f808280, 0x44);
	EXPECT_EQ(0x401u, sio2State.send3[0]);
	EXPECT_EQ(0x402u, sio2State.send3[15]);
	EXPECT_EQ(0x11u, sio2State.send1[1]);
	EXPECT_EQ(0x22u, sio2State.send2[1]);
	EXPECT_EQ(0x22u, psxMemLoad32(0x1f80824c));
	EXPECT_EQ(0x33u, psxMemLoad32(0x1f808278));
	EXPECT_EQ(0x44u, psxMemLoad32(0x1f808280));
	// Nothing in this test or in the zeroed state supplies this value; the register answers 0xf by
	// itself.
	EXPECT_EQ(0xfu, psxMemLoad32(0x1f808270));
	sio2State.recv1 = 0x1100;
	EXPECT_EQ(0x1100u, psxMemLoad32(0x1f80826c));

	// The FIFO byte goes through the SIO on the port of command word 0x401; no card is there.
	psxMemStore8(0x1f808260, 0x81);
	EXPECT_EQ(0x2002, sioState.ctrlReg);
	EXPECT_EQ(0x1d100u, psxMemLoad32(0x1f80826c));
	EXPECT_EQ(1u, sio2State.bufSize);
	// The SIO's reply to the byte is collected in the buffer, and with no card that reply is 0xff.
	EXPECT_EQ(0xff, sio2State.buffer[0]);
	psxMemStore32(0x1f808268, 0x0c);
	EXPECT_EQ(0x0cu, psxMemLoad32(0x1f808268));
	EXPECT_EQ(0u, sio2State.bufSize) << "a control word without bit 0 resets the transfer";
	EXPECT_EQ(0x10000u, psxMemLoad32(0x1f808274)) << "no card response: the packet size << 16";
}

TEST_F(IopHwTest, Sio2FifoAnswersOnlyCollectedBytes)
{
	ConsoleCapture capture;
	sio2State.buffer[0] = 0xaa;
	sio2State.buffer[1] = 0xbb;
	sio2State.bufSize = 2;
	EXPECT_EQ(0xaau, psxMemLoad8(0x1f808264));
	EXPECT_EQ(0xbbu, psxMemLoad8(0x1f808264));
	EXPECT_TRUE(capture.Lines().empty());
	// The buffer was zeroed by SetUp, so the 0 alone would prove little; the overrun message is
	// what shows that the length was checked.
	EXPECT_EQ(0u, psxMemLoad8(0x1f808264)) << "the byte at the length was never collected";
	EXPECT_EQ(std::vector<std::string>{"*ORVEX*: buffer overrun"}, capture.Lines());

	// A full buffer ends at its last byte.
	sio2State.bufSize = SIO2_BUFFER_SIZE;
	sio2State.readPos = SIO2_BUFFER_SIZE - 1;
	sio2State.buffer[SIO2_BUFFER_SIZE - 1] = 0xcc;
	// A read that ran on into this field would return 0xdd instead of the expected 0.
	sio2State.reserved = 0xdddddddd;
	EXPECT_EQ(0xccu, psxMemLoad8(0x1f808264));
	EXPECT_EQ(0u, psxMemLoad8(0x1f808264));
}

TEST_F(IopHwTest, ConsolePortPrintsWholeLines)
{
	LogSourceSwitch iopOut(sysConsoleLog.iopConsole, true);
	struct Case
	{
		const char* what;
		std::string bytes;
		std::vector<std::string> printed;
	};
	// Output is held until a line feed or until 1,023 characters have gathered, which is why the
	// second case prints without any line end.
	const Case cases[] = {
		{"CR LF is one line", std::string("AB\r\n"), {"AB\n"}},
		{"1,023 characters are flushed", std::string(1023, 'x'), {std::string(1023, 'x')}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ConsoleCapture capture;
		for (char ch : c.bytes)
			psxMemStore8(0x1f80380c, static_cast<u8>(ch));
		EXPECT_EQ(c.printed, capture.Lines());
	}
	EXPECT_EQ('x', iopHwLoad<u8>(0x1f80380c)) << "the byte is stored too";

	// The port takes Shift-JIS one byte at a time and prints UTF-8. Characters can span two bytes,
	// so the text has to be converted from gathered bytes, not from single ones.
	const std::string sjis = IconvConvert("SHIFT_JIS", "UTF-8", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n");
	ConsoleCapture capture;
	for (char ch : sjis)
		psxMemStore8(0x1f80380c, static_cast<u8>(ch));
	EXPECT_EQ(std::vector<std::string>{"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n"}, capture.Lines());

	LogSourceSwitch off(sysConsoleLog.iopConsole, false);
	capture.Clear();
	for (char ch : std::string("hidden\n"))
		psxMemStore8(0x1f80380c, static_cast<u8>(ch));
	EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(IopHwTest, TheEeReachesTheSameRoutines)
{
	eeInEventTest = false;
	iopEventRequest = false;
	// The EE's next event is put far away so that the move to 16 cycles from now can be seen.
	eeNextEventCycle = eeRegs.cycle + 100000;
	SetWord(IOP_HW_I_STAT, 0x4);
	SetWord(IOP_HW_I_CTRL, 1);
	// The write to the mask sets off the interrupt test, so the status bit and I_CTRL must be in
	// place first; 0x4 & 0x4 then makes an interrupt pending. 0xbf801074 is the uncached alias of
	// 0x1f801074.
	vtlbWrite32(0xbf801074, 0x4);
	EXPECT_EQ(0x4u, Word(IOP_HW_I_MASK));
	EXPECT_EQ(eeRegs.cycle + 16, eeNextEventCycle) << "iopTestIntc ran";
	EXPECT_TRUE(iopEventRequest);

	sio2State.buffer[0] = 0x5a;
	sio2State.bufSize = 1;
	EXPECT_EQ(0x5au, vtlbRead8(0xbf808264));
	// The EE's read takes the byte out of the FIFO just as an IOP read would, advancing the shared
	// position.
	EXPECT_EQ(1u, sio2State.readPos);
	EXPECT_EQ(0x10u, vtlbRead8(0x1f803100));
	// Only the low 16 bits survive in this register: 0xabcd5678 reads back as 0x5678.
	vtlbWrite32(0x1f803204, 0xabcd5678);
	EXPECT_EQ(0x5678u, vtlbRead32(0x1f803204));
	// The byte lands at offset 1 of the word, so 0x12 appears as 0x12 << 8 = 0x1200.
	vtlbWrite8(0x1f802001, 0x12);
	EXPECT_EQ(0x1200u, Word(0x1f802000)) << "the plain page writers store zero-extended";
}
