// The EE hardware registers through the memory map: the write rules of INTC, DMAC, SBUS and the
// memory controller at every width, the synthesised reads, GIF control, the "IntcStat" speed
// hack, the reset and the guest debug text.
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "HwTestMachine.h"
#include "IconvText.h"
#include "LogSourceSwitch.h"

#include "ee/Intc.h"
#include "ee/Vtlb.h"
#include "plugins/include/PluginAbi.h"
#include "System/Plugins.h"
#include "System/SysLogSources.h"

#include <string>
#include <vector>

namespace
{
// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class HwRegistersTest : public HwTestMachine
{
};

// One guest store. GuestWrite cuts the value down to the width, so a narrow row needs just its low
// bits to be meaningful.
struct Write
{
	int width;  // 8, 16, 32, 64 or 128 bits
	u32 addr;   // physical
	u64 value;  // 128-bit writes put it in the lowest doubleword and ~0 above
};

// Performs the store through the KSEG1 view of the physical address, so it reaches the register
// handler of that width instead of the stored image. A width that is not 8, 16, 32 or 64 takes the
// 128-bit branch, so a mistyped width in a table would not be caught here.
void GuestWrite(const Write& w)
{
	const u32 addr = Kseg1(w.addr);
	switch (w.width)
	{
		case 8: vtlbWrite8(addr, static_cast<u8>(w.value)); break;
		case 16: vtlbWrite16(addr, static_cast<u16>(w.value)); break;
		case 32: vtlbWrite32(addr, static_cast<u32>(w.value)); break;
		case 64: vtlbWrite64(addr, &w.value); break;
		default:
		{
			R5900Quad q;
			q.UD[0] = w.value;
			// The ones make a handler that looks above the lowest doubleword give itself away. In
			// the 128-bit INTC_STAT row, 0x3 written with 0x1 must leave 0x2.
			q.UD[1] = ~0ull;
			vtlbWrite128(addr, &q);
		}
	}
}

// A starting value that goes straight into the register image, so no write rule changes it on the
// way.
struct Preset
{
	u32 addr;
	u32 value;
};

// One row of the rule table: the presets, then the guest stores in order, then a single
// comparison.
struct RuleCase
{
	const char* what;
	std::vector<Preset> preset;  // written into the image first
	std::vector<Write> writes;
	// May differ from the address written. The D_ENABLEW rows look at D_ENABLER, and the 64-bit
	// D_CTRL row looks at the word above it.
	u32 readAddr;
	u32 expected;
	bool readImage = false;  // the register's reads are synthesised: look at what was stored
};

// Each expectation follows from the register's documented rule, worked by hand.
const RuleCase ruleCases[] = {
	{"INTC_STAT: writing one clears", {{HW_INTC_STAT, 0x0f0f}}, {{32, HW_INTC_STAT, 0x0101}}, HW_INTC_STAT, 0x0e0e},
	{"INTC_STAT 64-bit: the low word clears", {{HW_INTC_STAT, 0xf}}, {{64, HW_INTC_STAT, 0x0000000100000003ull}},
		HW_INTC_STAT, 0xc},
	{"INTC_STAT 128-bit: the lowest word clears", {{HW_INTC_STAT, 0x3}}, {{128, HW_INTC_STAT, 0x1}}, HW_INTC_STAT, 0x2},
	{"INTC_STAT 16-bit: stored as is", {{HW_INTC_STAT, 0x00ff00ff}}, {{16, HW_INTC_STAT, 0x0005}}, HW_INTC_STAT,
		0x00ff0005},
	{"INTC_STAT 8-bit: stored as is", {{HW_INTC_STAT, 0x00ff00ff}}, {{8, HW_INTC_STAT + 1, 0x12}}, HW_INTC_STAT,
		0x00ff12ff},
	{"INTC_MASK: 0x400 twice leaves line 10 off", {}, {{32, HW_INTC_MASK, 0x400}, {32, HW_INTC_MASK, 0x400}},
		HW_INTC_MASK, 0},
	{"INTC_MASK: writing one toggles, bits 16 up are dropped", {{HW_INTC_MASK, 0x401}},
		{{32, HW_INTC_MASK, 0xffff0400}}, HW_INTC_MASK, 0x0001},
	{"INTC_MASK 64-bit toggles with the low word", {{HW_INTC_MASK, 0x1}}, {{64, HW_INTC_MASK, 0x0000ffff00000003ull}},
		HW_INTC_MASK, 0x2},
	{"INTC_MASK 128-bit toggles with the lowest word", {{HW_INTC_MASK, 0x1}}, {{128, HW_INTC_MASK, 0x3}},
		HW_INTC_MASK, 0x2},
	{"INTC_MASK 16-bit: stored as is", {{HW_INTC_MASK, 0x400}}, {{16, HW_INTC_MASK, 0x400}}, HW_INTC_MASK, 0x400},
	{"INTC_MASK 8-bit: stored as is", {{HW_INTC_MASK, 0x400}}, {{8, HW_INTC_MASK + 1, 0x04}}, HW_INTC_MASK, 0x400},
	{"D_STAT: status bits clear, mask bits toggle", {{HW_D_STAT, 0x00020005}}, {{32, HW_D_STAT, 0x00030001}},
		HW_D_STAT, 0x00010004},
	{"D_STAT 64-bit: the low word", {{HW_D_STAT, 0x00020005}}, {{64, HW_D_STAT, 0xffffffff00030001ull}}, HW_D_STAT,
		0x00010004},
	{"D_STAT 16-bit: refused", {{HW_D_STAT, 0x00010005}}, {{16, HW_D_STAT, 0x0005}, {16, HW_D_STAT + 2, 0x0001}},
		HW_D_STAT, 0x00010005},
	{"D_STAT 8-bit: refused", {{HW_D_STAT, 0x00010005}}, {{8, HW_D_STAT, 0x05}, {8, HW_D_STAT + 2, 0x01}}, HW_D_STAT,
		0x00010005},
	{"D_ENABLEW writes D_ENABLER", {}, {{32, HW_D_ENABLEW, 0x00011201}}, HW_D_ENABLER, 0x00011201},
	{"D_ENABLEW 64-bit: the low word", {}, {{64, HW_D_ENABLEW, 0x1234567800011201ull}}, HW_D_ENABLER, 0x00011201},
	{"D_ENABLEW 128-bit: the lowest word", {}, {{128, HW_D_ENABLEW, 0x00011201}}, HW_D_ENABLER, 0x00011201},
	{"D_ENABLEW 16-bit upper halfword reaches D_ENABLER", {}, {{16, HW_D_ENABLEW + 2, 0x0001}}, HW_D_ENABLER,
		0x00011201},
	{"D_ENABLEW byte 2 reaches D_ENABLER", {}, {{8, HW_D_ENABLEW + 2, 0x01}}, HW_D_ENABLER, 0x00011201},
	{"SBUS_F220 ORs", {{HW_SBUS_F220, 0x1}}, {{32, HW_SBUS_F220, 0x10}, {16, HW_SBUS_F220, 0x100}}, HW_SBUS_F220,
		0x111},
	{"SBUS_F230 clears", {{HW_SBUS_F230, 0xff}}, {{32, HW_SBUS_F230, 0x0f}, {16, HW_SBUS_F230, 0x30}}, HW_SBUS_F230,
		0xc0},
	{"SBUS_F240 takes only bit 8 of a word", {{HW_SBUS_F240, 0x2000}}, {{32, HW_SBUS_F240, 0xffffffff}},
		HW_SBUS_F240, 0x2100, true},
	{"SBUS_F240 byte write clears bit 8", {{HW_SBUS_F240, 0x2100}}, {{8, HW_SBUS_F240, 0xff}}, HW_SBUS_F240, 0x2000,
		true},
	{"SBUS_F260 stays 0", {}, {{32, HW_SBUS_F260, 0x12345678}}, HW_SBUS_F260, 0, true},
	{"SBUS_F260 16-bit stays 0", {}, {{16, HW_SBUS_F260, 0x5678}}, HW_SBUS_F260, 0, true},
	{"the SIO status word ignores writes", {}, {{32, HW_SIO_STATUS, 0x1}, {64, HW_SIO_STATUS, 0x2}}, HW_SIO_STATUS, 0,
		true},
	{"MCH_RICM keeps 31 bits", {}, {{32, HW_MCH_RICM, 0xffffffff}}, HW_MCH_RICM, 0x7fffffff, true},
	{"MCH_RICM ignores 64-bit writes", {}, {{64, HW_MCH_RICM, 0x1234}}, HW_MCH_RICM, 0, true},
	{"D_CTRL 64-bit stores both words", {}, {{64, HW_D_CTRL, 0x1234567800000030ull}}, HW_D_CTRL + 4, 0x12345678},
};
} // namespace

// Runs each table row from a fresh reset and compares one register. SCOPED_TRACE names the row,
// and a mismatch does not stop the rows after it.
TEST_F(HwRegistersTest, RegistersFollowTheirWriteRulesAtEveryWidth)
{
	for (const RuleCase& c : ruleCases)
	{
		SCOPED_TRACE(c.what);
		// Keeps rows independent, and some rows build on the reset values. Writing 0x0001 to the
		// upper halfword of D_ENABLEW gives 0x00011201 because the reset left 0x1201 in the lower
		// one.
		eeHwRegistersReset();
		for (const Preset& p : c.preset)
			Reg(p.addr) = p.value;
		for (const Write& w : c.writes)
			GuestWrite(w);
		// A guest read would hide what was stored where reads are synthesised. SBUS_F240 holding
		// 0x2100 would read as 0xf0002102, so that row looks at the image.
		const u32 value = c.readImage ? Reg(c.readAddr) : vtlbRead32(Kseg1(c.readAddr));
		EXPECT_EQ(c.expected, value) << std::hex << "0x" << c.expected << " != 0x" << value;
	}
}

// A null entry point stands for the missing library: the reset has to get past it and still set
// its preset values.
TEST_F(HwRegistersTest, ResetPresetsSbusAndTheDmacEnableWordsAndSurvivesAMissingSpu2Library)
{
	SPU2resetFn* saved = SPU2reset;
	SPU2reset = nullptr;
	// Any nonzero value will do; it makes the later 0 proof that the reset cleared the mask.
	Reg(HW_INTC_MASK) = 0x1234;
	eeHwRegistersReset();
	// Put back before the expectations, so the null pointer does not outlast the one call that
	// needs it.
	SPU2reset = saved;
	EXPECT_EQ(0u, Reg(HW_INTC_MASK));
	// Checked in the image because guest reads of this register give 0. The rule table also
	// expects a guest write to turn this preset into 0.
	EXPECT_EQ(0x1d000060u, Reg(HW_SBUS_F260));
	EXPECT_EQ(0x1201u, Reg(HW_D_ENABLEW));
	EXPECT_EQ(0x1201u, Reg(HW_D_ENABLER));
}

namespace
{
// Lives as long as the test program, so a test has to zero it before counting.
int spu2ResetCalls = 0;
void PS2E_CALLBACK CountSpu2Reset() { spu2ResetCalls++; }
}

// The counterpart of the null case: a bound entry point is called exactly once per reset.
TEST_F(HwRegistersTest, ResetRunsTheSpu2ResetOfABoundLibrary)
{
	SPU2resetFn* saved = SPU2reset;
	SPU2reset = CountSpu2Reset;
	spu2ResetCalls = 0;
	eeHwRegistersReset();
	SPU2reset = saved;
	EXPECT_EQ(1, spu2ResetCalls);
}

// Checks that the fixed bits are added at read time and depend on the read width, and that a
// halfword read has a side effect on the stored value.
TEST_F(HwRegistersTest, SbusF240ReadsAddItsFixedBitsAndA16BitReadClearsBit14)
{
	EXPECT_EQ(0xf0000102u, vtlbRead32(Kseg1(HW_SBUS_F240)));
	EXPECT_EQ(0x102u, vtlbRead16(Kseg1(HW_SBUS_F240)));
	// The first halfword read gives 0x4000 | 0x102 = 0x4102 and clears bit 14 in the image, so the
	// next one gives 0x102. Another read placed between these lines would change the results.
	Reg(HW_SBUS_F240) = 0x4000;
	EXPECT_EQ(0x4102u, vtlbRead16(Kseg1(HW_SBUS_F240)));
	EXPECT_EQ(0u, Reg(HW_SBUS_F240));
	EXPECT_EQ(0x102u, vtlbRead16(Kseg1(HW_SBUS_F240)));
	// A byte read returns the stored byte without the fixed bits: 0x21, where adding 0x102 would
	// have given 0x23.
	Reg(HW_SBUS_F240) = 0x4321;
	EXPECT_EQ(0x21u, vtlbRead8(Kseg1(HW_SBUS_F240)));
	EXPECT_EQ(0u, vtlbRead8(Kseg1(HW_SBUS_F260)));
	EXPECT_EQ(0u, vtlbRead16(Kseg1(HW_SBUS_F260)));
	EXPECT_EQ(0u, vtlbRead32(Kseg1(HW_SBUS_F260)));
}

// Drives the memory controller as a guest does: a command written to MCH_RICM decides what the
// following MCH_DRD reads answer.
TEST_F(HwRegistersTest, RdramAnswersInitTwiceAndItsOtherCommandsByTheirCodes)
{
	struct DrdCase
	{
		const char* what;
		u32 ricm;
		u32 expected;
	};
	// INIT with bit 6 resets the count; the reads then come with bits 6-9 clear.
	vtlbWrite32(Kseg1(HW_MCH_RICM), 0x00210040);
	// This second INIT is needed because bit 6 in the first one would make the reads answer 0. It
	// leaves the count as it is.
	vtlbWrite32(Kseg1(HW_MCH_RICM), 0x00210000);
	// Each read moves the count on: two devices answer 0x1f, and from the third read on there is
	// none left to answer.
	const u32 answers[4] = {0x1f, 0x1f, 0, 0};
	for (u32 expected : answers)
		EXPECT_EQ(expected, vtlbRead32(Kseg1(HW_MCH_DRD)));

	// The last row is command 0x23 again with bit 7 set, so it answers 0 instead of 0x0d0d.
	const DrdCase cases[] = {
		{"command 0x23", 0x00230000, 0x0d0d},
		{"command 0x24", 0x00240000, 0x0090},
		{"command 0x40 answers the low five bits", 0x0040001b, 0x1b},
		{"an unknown command", 0x00330000, 0},
		{"bits 6-9 set", 0x00230080, 0},
	};
	for (const DrdCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The answer depends on the last command written, so each case writes its own before
		// reading.
		vtlbWrite32(Kseg1(HW_MCH_RICM), c.ricm);
		EXPECT_EQ(c.expected, vtlbRead32(Kseg1(HW_MCH_DRD)));
	}
}

// The two reads use up both device answers. Repeating INIT without bit 6 must not bring them back,
// so the third read gives 0.
TEST_F(HwRegistersTest, InitWithoutBit6DoesNotRestartTheCount)
{
	vtlbWrite32(Kseg1(HW_MCH_RICM), 0x00210040);
	vtlbWrite32(Kseg1(HW_MCH_RICM), 0x00210000);
	vtlbRead32(Kseg1(HW_MCH_DRD));
	vtlbRead32(Kseg1(HW_MCH_DRD));
	vtlbWrite32(Kseg1(HW_MCH_RICM), 0x00210000);
	EXPECT_EQ(0u, vtlbRead32(Kseg1(HW_MCH_DRD)));
}

// The value 0x9 holds the reset bit 0 and the pause bit 3. The reset clears GIF_STAT, GIF_CTRL and
// GIF_MODE, after which bit 3 shows in GIF_STAT for 32, 16 and 8-bit stores; the 64-bit store
// leaves 0.
TEST_F(HwRegistersTest, GifCtrlResetSetsThePauseBitOnlyFor32BitWrites)
{
	struct GifCase
	{
		int width;
		u32 expectedStat;
	};
	const GifCase cases[] = {{32, 0x8}, {64, 0}, {16, 0x8}, {8, 0x8}};
	for (const GifCase& c : cases)
	{
		SCOPED_TRACE(c.width);
		// Both registers start with bits set, so the cleared values can only come from the reset.
		Reg(HW_GIF_STAT) = 0x1f000f05;
		Reg(HW_GIF_MODE) = 0x5;
		GuestWrite({c.width, HW_GIF_CTRL, 0x9});
		EXPECT_EQ(c.expectedStat, Reg(HW_GIF_STAT));
		EXPECT_EQ(0u, Reg(HW_GIF_CTRL));
		EXPECT_EQ(0u, Reg(HW_GIF_MODE));
	}
	// Without the reset bit the pause bit follows the write and GIF_CTRL keeps only it.
	Reg(HW_GIF_STAT) = 0x100;
	// Bit 0 is clear, so nothing is reset: GIF_STAT becomes 0x100 | 0x8 = 0x108, and the other
	// bits of the value are dropped from GIF_CTRL.
	vtlbWrite32(Kseg1(HW_GIF_CTRL), 0xfffffff8);
	EXPECT_EQ(0x108u, Reg(HW_GIF_STAT));
	EXPECT_EQ(0x8u, Reg(HW_GIF_CTRL));
}

// Bits 0 and 2 of GIF_MODE are copied to the same places in GIF_STAT, leaving bit 9 alone. Going
// from 0xff to 0x4 turns 0x205 into 0x204, which shows that a clear bit is copied too, not just
// ORed in.
TEST_F(HwRegistersTest, GifModeSetsTheMaskAndIntermittentBitsOfGifStat)
{
	Reg(HW_GIF_STAT) = 0x200;
	vtlbWrite32(Kseg1(HW_GIF_MODE), 0xff);
	EXPECT_EQ(0x205u, Reg(HW_GIF_STAT));
	EXPECT_EQ(0xffu, Reg(HW_GIF_MODE));
	vtlbWrite32(Kseg1(HW_GIF_MODE), 0x4);
	EXPECT_EQ(0x204u, Reg(HW_GIF_STAT));
}

// With the fix on, a read itself flips bit 9, so the results alternate between 0x205 and 0x5. The
// number and order of the reads are part of the test.
TEST_F(HwRegistersTest, OphFlagFixTogglesTheOutputBitAtEveryGifStatRead)
{
	Reg(HW_GIF_STAT) = 0x5;
	EXPECT_EQ(0x5u, vtlbRead32(Kseg1(HW_GIF_STAT)));
	emuConfig.gamefixes.Set(true, Gamefix_OPHFlag);
	EXPECT_EQ(0x205u, vtlbRead32(Kseg1(HW_GIF_STAT)));
	EXPECT_EQ(0x5u, vtlbRead32(Kseg1(HW_GIF_STAT)));
	EXPECT_EQ(0x205u, vtlbRead32(Kseg1(HW_GIF_STAT)));
}

// Checks the refusals by their log text. The D_STAT messages carry the exact byte address, so
// offset 2 appears as 1000e012. That D_STAT keeps its value is covered by the rule table.
TEST_F(HwRegistersTest, GuestWritesToGifStatAndNarrowDStatAreRefusedWithTheirMessages)
{
	DevelLogEnabled = true;
	ConsoleCapture capture;
	Reg(HW_GIF_STAT) = 0x55;
	vtlbWrite32(Kseg1(HW_GIF_STAT), 0x1234);
	EXPECT_EQ(0x55u, Reg(HW_GIF_STAT));
	EXPECT_TRUE(capture.Contains("*ORVEX* GIFSTAT write value = 0x1234 (readonly, ignored)"));
	vtlbWrite16(Kseg1(HW_D_STAT + 2), 1);
	EXPECT_TRUE(capture.Contains("16bit dmac stat! 1000e012"));
	vtlbWrite8(Kseg1(HW_D_STAT + 1), 1);
	EXPECT_TRUE(capture.Contains("8bit dmac stat! 1000e011"));
}

// The source is in bits 4-5 and the destination in bits 6-7, so 0x90 means source 1 and
// destination 2. Each write is compared with the value the previous one left, so the steps cannot
// be reordered.
TEST_F(HwRegistersTest, StallChangesOfDCtrlAreReportedPerWidth)
{
	DevelLogEnabled = true;
	ConsoleCapture capture;
	vtlbWrite32(Kseg1(HW_D_CTRL), 0x90);
	EXPECT_TRUE(capture.Contains("32bit Stall Source Changed to 1"));
	EXPECT_TRUE(capture.Contains("32bit Stall Destination Changed to 2"));
	// 0xb0 moves the source to 3 but keeps destination 2, so no destination message may appear.
	vtlbWrite16(Kseg1(HW_D_CTRL), 0xb0);
	EXPECT_TRUE(capture.Contains("16bit Stall Source Changed to 3"));
	EXPECT_EQ(0, capture.Count("16bit Stall Destination"));
	const u64 wide = 0x40;
	vtlbWrite64(Kseg1(HW_D_CTRL), &wide);
	EXPECT_TRUE(capture.Contains("64bit Stall Source Changed to 0"));
	EXPECT_TRUE(capture.Contains("64bit Stall Destination Changed to 1"));
	// Byte 2 compares its own bits 0-1 and 2-3 and names their new values.
	vtlbWrite8(Kseg1(HW_D_CTRL + 2), 0x07);
	EXPECT_TRUE(capture.Contains("8bit Stall Source Changed to 3"));
	EXPECT_TRUE(capture.Contains("8bit Stall Destination Changed to 1"));
	EXPECT_EQ(0x00070040u, Reg(HW_D_CTRL));
	// The earlier messages have to go first, since the same byte is written again and must now
	// report nothing.
	capture.Clear();
	vtlbWrite8(Kseg1(HW_D_CTRL + 2), 0x07);
	EXPECT_EQ(0, capture.Count("8bit Stall"));
}

// Reading INTC_STAT moves the cycle counter forward to the next event, so a guest polling it does
// not spin until then.
TEST_F(HwRegistersTest, IntcStatHackJumpsToTheNextEventOnce)
{
	emuConfig.speedhacks.Set(true, Speedhack_IntcStat);
	// Installs the handlers again for the changed setting; the same call follows when the hack is
	// switched off below.
	memSetHwHandlersByConfig();
	const u32 start = eeRegs.cycle;
	eeNextEventCycle = start + 500;
	vtlbRead32(Kseg1(HW_INTC_MASK));
	EXPECT_EQ(start, eeRegs.cycle) << "only INTC_STAT jumps";
	vtlbRead32(Kseg1(HW_INTC_STAT));
	EXPECT_EQ(start + 500, eeRegs.cycle);
	// The counter already stands at the event, so a second read must not move it.
	vtlbRead32(Kseg1(HW_INTC_STAT));
	EXPECT_EQ(start + 500, eeRegs.cycle);
	// A new event 20 cycles on shows that the 64-bit read jumps as well, to start + 520.
	eeNextEventCycle = eeRegs.cycle + 20;
	u64 stat;
	vtlbRead64(Kseg1(HW_INTC_STAT), &stat);
	EXPECT_EQ(start + 520, eeRegs.cycle);

	emuConfig.speedhacks.Set(false, Speedhack_IntcStat);
	memSetHwHandlersByConfig();
	// The event is again 20 cycles ahead, so an unchanged counter shows that the hack is off and
	// not merely that there was nothing to jump to.
	eeNextEventCycle = eeRegs.cycle + 20;
	vtlbRead32(Kseg1(HW_INTC_STAT));
	EXPECT_EQ(start + 520, eeRegs.cycle);
}

namespace
{
// Sends one byte per store, as a guest does, so line ends and multi-byte characters reach the
// handler in pieces.
void SendDebugText(const std::string& bytes)
{
	for (char c : bytes)
		vtlbWrite8(Kseg1(HW_SIO_TRANSMIT), static_cast<u8>(c));
}
}

// A CR ends the line at once and an LF right after it is swallowed, so CR CR LF makes two line
// ends. Text without a line end prints when 1,023 bytes have gathered.
TEST_F(HwRegistersTest, DebugTextPrintsWholeLines)
{
	struct TextCase
	{
		const char* what;
		std::string bytes;
		std::vector<std::string> printed;
	};
	const TextCase cases[] = {
		{"CR LF is one line end", "AB\r\n", {"AB\n"}},
		{"a lone LF", "xy\n", {"xy\n"}},
		{"a lone CR", "xy\r", {"xy\n"}},
		{"empty lines after CR LF stay", "\r\n\n\n", {"\n", "\n", "\n"}},
		{"CR CR LF", "a\r\r\n", {"a\n", "\n"}},
		{"1,023 bytes print in one piece", std::string(1023, 'x'), {std::string(1023, 'x')}},
		{"1,024 bytes leave one behind", std::string(1024, 'y') + "\n", {std::string(1023, 'y'), "y\n"}},
	};
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, true);
	// The handler is not reset between cases, so each one has to leave no unprinted text behind.
	// The 1,024-byte case ends in LF for that reason: it flushes the one byte left over.
	for (const TextCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		ConsoleCapture capture;
		SendDebugText(c.bytes);
		EXPECT_EQ(c.printed, capture.Lines());
	}
}

// Converts the sample to Shift-JIS, sends it byte by byte and expects the same conversion
// backwards in the console.
TEST_F(HwRegistersTest, DebugTextIsDecodedFromShiftJis)
{
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, true);
	const std::string sjis = IconvConvert("SHIFT_JIS", "UTF-8", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe8\xa1\xa8\xe7\xa4\xba 1\n");
	// Stops here if the conversion gave too little, since comparing two nearly empty strings would
	// prove nothing.
	ASSERT_GT(sjis.size(), 8u);
	ConsoleCapture capture;
	SendDebugText(sjis);
	EXPECT_EQ(std::vector<std::string>{IconvConvert("UTF-8", "SHIFT_JIS", sjis)}, capture.Lines());
}

// Text sent while the source is off is dropped, not kept for later: after switching on, the
// capture holds just the second line.
TEST_F(HwRegistersTest, DebugTextPrintsNothingWhileEEoutIsOff)
{
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, false);
	ConsoleCapture capture;
	SendDebugText("hidden\r\n");
	EXPECT_TRUE(capture.Lines().empty());
	LogSourceSwitch on(sysConsoleLog.eeConsole, true);
	SendDebugText("shown\n");
	EXPECT_EQ(std::vector<std::string>{"shown\n"}, capture.Lines());
}

// Runs a guest program that stores what it reads into numbered result slots, then compares the
// slots with the table.
TEST_F(HwRegistersTest, GuestProgramSeesTheRegisterRulesAtEveryStoreWidth)
{
	struct Expected
	{
		u32 slot;
		u32 value;
		const char* rule;
	};
	// Worked by hand from each register's rule, in the order the program writes.
	const Expected table[] = {
		{0, 0x0000, "INTC_MASK: 0x400 toggled twice"},
		{1, 0x0401, "INTC_MASK: a word toggles its low 16 bits"},
		{2, 0x0400, "INTC_MASK: sh stores the halfword"},
		{3, 0x8000, "INTC_MASK: sb stores byte 1"},
		{4, 0x0001, "INTC_MASK: sd toggles with its low word"},
		{5, 0x0002, "INTC_MASK: sq toggles with its lowest word"},
		{6, 0xffff, "INTC_STAT: sh stores the halfword"},
		{7, 0xff0f, "INTC_STAT: sw clears the bits written"},
		{8, 0xf000, "INTC_STAT: sd clears with its low word"},
		{9, 0xe000, "INTC_STAT: sq clears with its lowest word"},
		{10, 0x1200, "INTC_STAT: sb stores byte 1"},
		{11, 0x0000, "SIF2 CHCR: STR cleared at once"},
		{12, 0x0080, "D_STAT: SIF2's status bit"},
		{13, 0x00800080, "D_STAT: sw toggles mask bit 23"},
		{14, 0x00800080, "D_STAT: sh is refused"},
		{15, 0x00800080, "D_STAT: sb is refused"},
		{16, 0x0000, "D_STAT: sd clears status bit 7 and toggles mask 23 off"},
		{17, 0x0100, "SIF2 CHCR: queued while DMAE is clear"},
		{18, 0x0100, "D_CTRL: sh sets DMAE without starting"},
		{19, 0x0000, "D_CTRL: sw setting DMAE starts the queued channel"},
		{20, 0x0080, "D_STAT: SIF2's status bit again"},
		{21, 0x00011201, "D_ENABLER follows D_ENABLEW"},
		{22, 0x0100, "SIF2 CHCR: queued while suspended"},
		{23, 0x0000, "D_ENABLEW: clearing bit 16 through sh starts it"},
		{24, 0x1201, "D_ENABLER follows the halfword"},
		{25, 0x0005, "D_CTRL: sd stores the upper word"},
		{26, 0x0111, "SBUS_F220: sw and sh set bits"},
		{27, 0x00f0, "SBUS_F230: sb stores, sw clears"},
		{28, 0xf0000102, "SBUS_F240: a word read adds 0xf0000102"},
		{29, 0x4102, "SBUS_F240: a halfword read adds 0x102"},
		{30, 0x0102, "SBUS_F240: ... and clears bit 14"},
		{31, 0x0000, "SBUS_F260 reads 0"},
		{32, 0x1f, "MCH_DRD: first device answers INIT"},
		{33, 0x1f, "MCH_DRD: second device answers INIT"},
		{34, 0x00, "MCH_DRD: no third device"},
		{35, 0x00, "MCH_DRD: still none"},
		{36, 0x0d0d, "MCH_DRD: command 0x23"},
		{37, 0x1b, "MCH_DRD: command 0x40 echoes the low five bits"},
		{38, 0x00, "MCH_RICM reads 0"},
	};
	GuestMachine machine("hw_regs_guest");
	// The slots mean something only if the program ran to its end, so any other outcome stops the
	// test here.
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	for (const Expected& e : table)
		EXPECT_EQ(e.value, machine.ResultSlot(e.slot)) << "slot " << e.slot << ": " << e.rule;
}
