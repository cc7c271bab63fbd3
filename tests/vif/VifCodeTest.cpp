// The VIFcode processor of both VIFs, fed word streams built here: the register commands, the
// i-bit and error rules, the codes each VIF refuses, the words each command owes, stalls and
// their resumption, the micro-program starts with the double buffer, MPG's invalidation and its
// wrap, DIRECT's split qwords, and one stream cut every way that must end the same.
#include "ConsoleCapture.h"
#include "VifCodeMachine.h"
#include "Watchdog.h"

#include <functional>
#include <random>
#include <string>

namespace
{
class VifCodeTest : public VifCodeMachine
{
};

// A stream handed over in the given calls (each a run of words), then what it must leave.
struct StreamCase
{
	const char* what;
	int vif;
	std::vector<std::vector<u32>> calls;
	std::function<void()> before;
	std::function<void(const std::vector<bool>& results, const ConsoleCapture&)> after;
};
} // namespace

TEST_F(VifCodeTest, CommandsFollowTheirRules)
{
	VifRegisterBlock& r0 = vifRegs(0);
	VifRegisterBlock& r1 = vifRegs(1);
	const StreamCase cases[] = {
		{"STCYCL sets CL and WL", 0, {{VifCode(VifCmdStcycl, 0, 0x0c03)}}, nullptr,
			[&](const std::vector<bool>& ok, const ConsoleCapture&) {
				EXPECT_TRUE(ok[0]);
				EXPECT_EQ(0x0c03u, r0.CYCLE);
				EXPECT_EQ(0, vif0State.cmd);
			}},
		{"STMOD keeps two bits", 1, {{VifCode(VifCmdStmod, 0, 0xffff)}}, nullptr,
			[&](const std::vector<bool>&, const ConsoleCapture&) { EXPECT_EQ(3u, r1.MODE); }},
		{"STMASK takes the next word", 1, {{VifCode(VifCmdStmask), 0xdeadbeef, VifCode(VifCmdStmod, 0, 1)}}, nullptr,
			[&](const std::vector<bool>&, const ConsoleCapture&) {
				EXPECT_EQ(0xdeadbeefu, r1.MASK);
				EXPECT_EQ(1u, r1.MODE);
			}},
		{"ITOP keeps ten bits", 0, {{VifCode(VifCmdItop, 0, 0xffff)}}, nullptr,
			[&](const std::vector<bool>&, const ConsoleCapture&) { EXPECT_EQ(0x3ffu, r0.ITOPS); }},
		{"BASE, then OFFSET clears DBF and sets TOPS to BASE", 1,
			{{VifCode(VifCmdBase, 0, 0xfc12), VifCode(VifCmdOffset, 0, 0xfc34)}},
			[&] {
				r1.STAT |= VIF_STAT_DBF;
				r1.TOPS = 0x77;
			},
			[&](const std::vector<bool>&, const ConsoleCapture&) {
				EXPECT_EQ(0x012u, r1.BASE);
				EXPECT_EQ(0x034u, r1.OFST);
				EXPECT_EQ(0x012u, r1.TOPS);
				EXPECT_EQ(0u, r1.STAT & VIF_STAT_DBF);
			}},
		{"MARK sets MARK and STAT.MRK", 0, {{VifCode(VifCmdMark, 0, 0xbeef)}}, nullptr,
			[&](const std::vector<bool>&, const ConsoleCapture&) {
				EXPECT_EQ(0xbeefu, r0.MARK);
				EXPECT_NE(0u, r0.STAT & VIF_STAT_MRK);
			}},
		{"STROW with the i-bit counts after the fourth word", 1,
			{{VifCode(VifCmdStrow, 0, 0, true), 11, 22}, {33}, {44, VifCode(VifCmdStmod, 0, 2)}}, nullptr,
			[&](const std::vector<bool>& ok, const ConsoleCapture&) {
				EXPECT_TRUE(ok[0]);
				EXPECT_TRUE(ok[1]);
				// Counted after 44: the STMOD behind it waits, the VIF halts on VIS.
				EXPECT_FALSE(ok[2]);
				EXPECT_EQ(1, vif1State.irqPending);
				EXPECT_EQ((std::vector<u32>{11, 22, 33, 44}), std::vector<u32>(vif1State.row, vif1State.row + 4));
				EXPECT_EQ(0u, r1.R0);
				EXPECT_EQ(0u, r1.MODE);
				EXPECT_NE(0u, r1.STAT & VIF_STAT_VIS);
				EXPECT_EQ(1u, vif1State.stalled);
			}},
		{"STCOL split 2 + 2 fills the columns in order", 0, {{VifCode(VifCmdStcol), 5, 6}, {7, 8}}, nullptr,
			[&](const std::vector<bool>&, const ConsoleCapture&) {
				EXPECT_EQ((std::vector<u32>{5, 6, 7, 8}), std::vector<u32>(vif0State.col, vif0State.col + 4));
				EXPECT_EQ(0u, vif0State.cmdSize);
			}},
		{"MARK with the i-bit stops the loop without VIS", 1,
			{{VifCode(VifCmdMark, 0, 5, true), VifCode(VifCmdStmod, 0, 1)}}, nullptr,
			[&](const std::vector<bool>& ok, const ConsoleCapture&) {
				EXPECT_FALSE(ok[0]);
				EXPECT_EQ(1, vif1State.irqPending);
				EXPECT_EQ(0u, r1.STAT & VIF_STAT_VIS);
				EXPECT_EQ(0u, r1.MODE);
				EXPECT_EQ(1u, vif1State.packetWords);
			}},
		{"ERR.MII ignores i-bits", 0, {{VifCode(VifCmdNop, 0, 0, true), VifCode(VifCmdStcycl, 0, 0x0101)}},
			[&] { r0.ERR = 1; },
			[&](const std::vector<bool>& ok, const ConsoleCapture&) {
				EXPECT_TRUE(ok[0]);
				EXPECT_EQ(0, vif0State.irqPending);
				EXPECT_EQ(0x0101u, r0.CYCLE);
			}},
		{"ERR.ME1 skips an undefined code silently", 1, {{0x08000000, VifCode(VifCmdStcycl, 0, 0x0202)}},
			[&] { r1.ERR = 4; },
			[&](const std::vector<bool>& ok, const ConsoleCapture& console) {
				EXPECT_TRUE(ok[0]);
				EXPECT_EQ(0u, r1.STAT & VIF_STAT_ER1);
				EXPECT_EQ(0x0202u, r1.CYCLE);
				EXPECT_FALSE(console.Contains("Unknown VifCmd"));
			}},
		{"an undefined code sets ER1 and stalls; the next call clears ER1 and goes on", 1,
			{{0x08000000, VifCode(VifCmdStcycl, 0, 0x0202)}}, nullptr,
			[&](const std::vector<bool>& ok, const ConsoleCapture& console) {
				EXPECT_FALSE(ok[0]);
				EXPECT_NE(0u, r1.STAT & VIF_STAT_ER1);
				EXPECT_EQ(0u, r1.CYCLE);
				EXPECT_TRUE(console.Contains("Vif1: Unknown VifCmd! [8]"));
				const u32 rest = VifCode(VifCmdStcycl, 0, 0x0202);
				EXPECT_TRUE(vif1TransferData(&rest, 1));
				EXPECT_EQ(0u, r1.STAT & VIF_STAT_ER1);
				EXPECT_EQ(0x0202u, r1.CYCLE);
			}},
		{"a data-phase resume of an undefined code (a loaded state) ends the command", 0,
			{{VifCode(VifCmdStmod, 0, 3)}},
			[&] {
				vif0State.cmd = 0x08;
				vif0State.cmdSize = 4;
			},
			[&](const std::vector<bool>& ok, const ConsoleCapture& console) {
				EXPECT_TRUE(ok[0]);
				EXPECT_EQ(1, console.Count("Vif0 bad vifcode! [CMD = 8]"));
				EXPECT_EQ(3u, r0.MODE);
			}},
	};
	for (const StreamCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		if (c.before)
			c.before();
		ConsoleCapture console;
		std::vector<bool> results;
		for (const std::vector<u32>& call : c.calls)
		{
			dmaChannel(c.vif ? DmaVif1 : DmaVif0).qwc = 0x100;
			// A stalled stream is offered its remaining words again, as the DMA does.
			results.push_back(Transfer(c.vif, call.data(), static_cast<u32>(call.size())));
		}
		c.after(results, console);
	}
}

TEST_F(VifCodeTest, EachVifRefusesTheCodesItLacks)
{
	const u32 vif0Only[] = {VifCmdOffset, VifCmdBase, VifCmdMskpath3, VifCmdFlush, VifCmdFlusha, VifCmdDirect,
		VifCmdDirectHl};
	const u32 neither[] = {0x08, 0x12, 0x16, 0x21, 0x4b, 0x52, 0x63, 0x67, 0x6b, 0x73, 0x77, 0x7b};
	const u32 both[] = {0x6f, 0x7f, 0x60, 0x7e};
	auto refused = [this](int vif, u32 cmd) {
		SetUp();
		const u32 code = VifCode(cmd, 1, 0);
		Transfer(vif, &code, 1);
		return (vifRegs(vif).STAT & VIF_STAT_ER1) != 0;
	};
	for (u32 cmd : vif0Only)
	{
		EXPECT_TRUE(refused(0, cmd)) << std::hex << cmd;
		EXPECT_FALSE(refused(1, cmd)) << std::hex << cmd;
	}
	for (u32 cmd : neither)
	{
		EXPECT_TRUE(refused(0, cmd)) << std::hex << cmd;
		EXPECT_TRUE(refused(1, cmd)) << std::hex << cmd;
	}
	for (u32 cmd : both)
	{
		EXPECT_FALSE(refused(0, cmd)) << std::hex << cmd;
		EXPECT_FALSE(refused(1, cmd)) << std::hex << cmd;
	}
}

TEST_F(VifCodeTest, CommandsOweTheirDataWords)
{
	struct OweCase
	{
		const char* what;
		int vif;
		u32 cycle;
		u32 code;
		u32 words;
	};
	const OweCase cases[] = {
		{"MPG NUM 0 owes 512 words", 1, 0x0101, VifCode(VifCmdMpg, 0, 0), 512},
		{"MPG NUM 3", 0, 0x0101, VifCode(VifCmdMpg, 3, 0), 6},
		{"DIRECT IMMEDIATE 0 owes 65536 qwords", 1, 0x0101, VifCode(VifCmdDirect, 0, 0), 65536 * 4},
		{"DIRECTHL IMMEDIATE 5", 1, 0x0101, VifCode(VifCmdDirectHl, 0, 5), 20},
		{"UNPACK V4-32 CL 2 WL 4 NUM 7", 1, 0x0402, VifCode(0x6c, 7, 0), 16},
		{"UNPACK V3-8 NUM 5 (15 bytes)", 0, 0x0101, VifCode(0x6a, 5, 0), 4},
		{"UNPACK S-16 NUM 0 is 256 vectors", 0, 0x0101, VifCode(0x61, 0, 0), 128},
		{"UNPACK V2-16 CL 4 WL 2 skipping NUM 3", 1, 0x0204, VifCode(0x65, 3, 0), 3},
		{"UNPACK V4-5 NUM 3", 1, 0x0101, VifCode(0x6f, 3, 0), 2},
		{"STROW", 0, 0x0101, VifCode(VifCmdStrow), 4},
		{"STMASK", 1, 0x0101, VifCode(VifCmdStmask), 1},
	};
	for (const OweCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		vifRegs(c.vif).CYCLE = c.cycle;
		Transfer(c.vif, &c.code, 1);
		EXPECT_EQ(c.words, vifState(c.vif).cmdSize);
		EXPECT_EQ(static_cast<s32>(c.code >> 24), vifState(c.vif).cmd);
	}
}

// Eight words (two qwords) whose fifth stalls the VIF: the consumed qword leaves the channel.
TEST_F(VifCodeTest, AStallKeepsTheWordOffsetAndMovesTheChannelByWholeQwords)
{
	DmaChannelRegs& channel = dmaChannel(DmaVif0);
	channel.qwc = 2;
	channel.madr = 0x1000;
	vif0State.progress = 1;
	const u32 words[8] = {0, 0, 0, 0, 0x08000000, VifCode(VifCmdStcycl, 0, 0x0303), 0, 0};
	EXPECT_FALSE(vif0TransferData(words, 8));
	EXPECT_EQ(1u, vif0State.stallOffset);
	EXPECT_EQ(1u, vif0State.stalled);
	EXPECT_EQ(1u, channel.qwc);
	EXPECT_EQ(0x1010u, channel.madr);
	EXPECT_EQ(2u, vifDmaCycles);  // 5 words

	// The next call is made with the sixth word and the 3 words left.
	EXPECT_TRUE(vif0TransferData(words + 5, 3));
	EXPECT_EQ(0x0303u, vifRegs(0).CYCLE);
	EXPECT_EQ(0u, vif0State.stallOffset);
	EXPECT_EQ(0u, channel.qwc);
	EXPECT_EQ(0x1020u, channel.madr);
	EXPECT_EQ(0u, vif0State.progress & 1u);
}

TEST_F(VifCodeTest, MicroProgramStartsWalkTheDoubleBuffer)
{
	VifRegisterBlock& r1 = vifRegs(1);
	std::vector<u32> mpg = {VifCode(VifCmdMpg, 4, 0)};
	const std::vector<u32> program = VifTestVu1Program();
	mpg.insert(mpg.end(), program.begin(), program.end());
	Feed(1, mpg, {});
	r1.BASE = 0x10;
	r1.OFST = 0x20;
	r1.TOPS = 0x5;

	struct Step
	{
		u32 code;
		u32 tops, top;
		bool dbf;
	};
	const Step steps[] = {
		{VifCode(VifCmdMscal, 0, 0), 0x30, 0x5, true},
		{VifCode(VifCmdMscal, 0, 0), 0x10, 0x30, false},
		{VifCode(VifCmdMscalf, 0, 0), 0x30, 0x10, true},
		{VifCode(VifCmdOffset, 0, 0x20), 0x10, 0x10, false},
		{VifCode(VifCmdMscnt, 0, 0), 0x30, 0x10, true},
	};
	for (const Step& s : steps)
	{
		SCOPED_TRACE(s.code);
		Vu1Data(500)[0] = 0;
		Feed(1, {s.code}, {});
		EXPECT_EQ(s.tops, r1.TOPS);
		EXPECT_EQ(s.top, r1.TOP);
		EXPECT_EQ(s.dbf, (r1.STAT & VIF_STAT_DBF) != 0);
		if ((s.code >> 24) != VifCmdOffset)
		{
			// The program ran to its end inside the start.
			EXPECT_EQ(0x1234u, Vu1Data(500)[0]);
			EXPECT_EQ(0u, vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 0x100);
		}
	}
}

TEST_F(VifCodeTest, MscalChargesTheProgramToTheNextStartAndSetsItop)
{
	std::vector<u32> stream = {VifCode(VifCmdMpg, 4, 0)};
	const std::vector<u32> program = VifTestVu1Program();
	stream.insert(stream.end(), program.begin(), program.end());
	stream.push_back(VifCode(VifCmdItop, 0, 0x155));
	Feed(1, stream, {});
	// The start alone: one word, no VIF time to take off the program's.
	vifDmaCycles = 0;
	const u32 before = vu1Regs.cycle;
	Feed(1, {VifCode(VifCmdMscal, 0, 0)}, {});
	EXPECT_EQ(0x155u, vifRegs(1).ITOP);
	const u32 cyclesRun = vu1Regs.cycle - before;
	EXPECT_LT(0u, cyclesRun);
	EXPECT_EQ(2 * cyclesRun, vif1VuCycles);
	// A FLUSH right after the start (no VIF time in between) charges all of it.
	vifDmaCycles = 0;
	const u32 flush = VifCode(VifCmdFlush);
	vif1TransferData(&flush, 1);
	EXPECT_EQ(0u, vif1VuCycles);
	// Plus one cycle for the two words of the qword so far.
	EXPECT_EQ(2 * cyclesRun + 1, vifDmaCycles);

	// Words the VIF runs between the start and the FLUSH overlap the program: one cycle per two
	// words comes off what it owes, down to nothing.
	const u32 owed = 2 * cyclesRun;
	for (u32 nops : {2u, 2 * owed + 2})
	{
		SCOPED_TRACE(testing::Message() << nops << " NOPs before the FLUSH");
		vifDmaCycles = 0;
		Feed(1, {VifCode(VifCmdMscal, 0, 0)}, {});
		ASSERT_EQ(owed, vif1VuCycles);
		std::vector<u32> words(nops, VifCode(VifCmdNop));
		words.push_back(flush);
		const u32 offset = vif1State.stalled ? vif1State.stallOffset : 0;
		vifDmaCycles = 0;
		vif1TransferData(words.data(), static_cast<u32>(words.size()));
		const u32 overlap = nops / 2;
		EXPECT_EQ((owed > overlap ? owed - overlap : 0) + (offset + nops + 1) / 2, vifDmaCycles);
		EXPECT_EQ(0u, vif1VuCycles);
	}
}

TEST_F(VifCodeTest, MpgInvalidatesOnlyChangedWordsAndWrapsAtTheEndOfMicroMemory)
{
	const std::vector<u32> mpg = {VifCode(VifCmdMpg, 2, 0x10), 1, 2, 3, 4};
	Feed(1, mpg, {});
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{0x80, 4}}), vu1.invalidated);
	EXPECT_EQ(3u, reinterpret_cast<u32*>(vu1Regs.microMem)[0x80 / 4 + 2]);

	vu1.invalidated.clear();
	Feed(1, mpg, {});
	EXPECT_TRUE(vu1.invalidated.empty());

	// Split in two calls, only the changed half is named.
	vu1.invalidated.clear();
	Feed(1, {VifCode(VifCmdMpg, 2, 0x10), 1, 2, 9, 4}, {3, 2});
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{0x88, 2}}), vu1.invalidated);

	// From the last pair of micro memory, the second pair lands at its start.
	vu1.invalidated.clear();
	u32* micro = reinterpret_cast<u32*>(vu1Regs.microMem);
	ConsoleCapture console;
	DevelLogEnabled = true;
	Feed(1, {VifCode(VifCmdMpg, 2, 0x7ff), 5, 6, 7, 8}, {});
	EXPECT_EQ(5u, micro[0x3ff8 / 4]);
	EXPECT_EQ(6u, micro[0x3ffc / 4]);
	EXPECT_EQ(7u, micro[0]);
	EXPECT_EQ(8u, micro[1]);
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{0x3ff8, 2}, {0, 2}}), vu1.invalidated);
	EXPECT_TRUE(console.Contains("Vif1 MPG Split Overflow"));
	EXPECT_EQ(0, vif1State.cmd);

	// VIF0's 4 KB memory wraps the same way, its address field being nine bits.
	u32* micro0 = reinterpret_cast<u32*>(vu0Regs.microMem);
	Feed(0, {VifCode(VifCmdMpg, 1, 0x3ff), 5, 6, VifCode(VifCmdMpg, 1, 0x1ff), 7, 8}, {2, 1, 3});
	EXPECT_EQ(7u, micro0[0xff8 / 4]);
	EXPECT_EQ(8u, micro0[0xffc / 4]);
	EXPECT_EQ(0u, micro0[0]);
}

// A loaded hardware image can hold WL 0 with CL above 0 while a loaded record is in an UNPACK's
// data phase: the data phase ends the command, inside VU memory, and the next VIFcode runs.
TEST_F(VifCodeTest, UnpackDataPhaseUnderALoadedWlZeroRunsSafely)
{
	for (int vif = 0; vif < 2; ++vif)
		for (u32 vector : {4u, vif ? 1023u : 255u})
		{
			SCOPED_TRACE(testing::Message() << "VIF" << vif << " at vector " << vector);
			SetUp();
			VifState& state = vifState(vif);
			VifRegisterBlock& regs = vifRegs(vif);
			regs.CYCLE = 0x0002;  // CL 2, WL 0
			regs.CODE = VifCode(0x6c, 2, vector);
			regs.NUM = 2;
			state.cmd = 0x6c;  // V4-32
			state.cmdAddr = 16 * vector;
			state.cmdSize = 8;
			const u32 words[9] = {1, 2, 3, 4, 5, 6, 7, 8, VifCode(VifCmdMark, 0, 0x55)};
			Transfer(vif, words, 9);
			EXPECT_EQ(0, state.cmd);
			EXPECT_EQ(0x55u, regs.MARK);
			const u32* mem = reinterpret_cast<const u32*>((vif ? vu1Regs : vu0Regs).dataMem);
			EXPECT_EQ(0, std::memcmp(mem + 4 * vector, words, 16)) << "the first vector";
			if (vector == 4)
			{
				EXPECT_EQ(0, std::memcmp(mem + 4 * (vector + 1), words + 4, 16)) << "the second, as the block writes it";
			}
		}
}

// WL 0 stands for 256: an UNPACK of 8 vectors lies in one write cycle whatever CL is, so it
// fills from the CL-th vector on, its write-cycle row counting 0, 1, 2, 3 and staying at 3, and
// it owes CL vectors of data; the VIFcode after them runs next. Row 0 of the mask takes lane x
// from the data, y from R1, z from the cycle row's column; the other rows put that column in x
// and z. w is never written. At vector 8 a block runs, near the end the interpreted loop.
TEST_F(VifCodeTest, WriteCycleLengthZeroStandsFor256)
{
	const u32 rows[4] = {0x1000, 0x2000, 0x3000, 0x4000}, cols[4] = {0xc0, 0xc1, 0xc2, 0xc3};
	const u32 mark = VifCode(VifCmdMark, 0, 0x77);
	for (int vif = 0; vif < 2; ++vif)
		for (u32 cl : {1u, 0u})
			for (u32 at : {8u, vif ? 1020u : 252u})
			{
				SCOPED_TRACE(testing::Message() << "VIF" << vif << " CL " << cl << " at vector " << at);
				SetUp();
				const u32 vectors = vif ? 1024 : 256;
				u32* mem = reinterpret_cast<u32*>((vif ? vu1Regs : vu0Regs).dataMem);
				for (u32 i = 0; i < 4 * vectors; ++i)
					mem[i] = 0xdddddddd;
				std::vector<u32> s = {VifCode(VifCmdStrow), rows[0], rows[1], rows[2], rows[3], VifCode(VifCmdStcol), cols[0],
					cols[1], cols[2], cols[3], VifCode(VifCmdStmask), 0xe6e6e6e4, VifCode(VifCmdStcycl, 0, cl),
					VifCode(0x7c, 8, at)};
				const u32 data[4] = {0xa0, 0xa1, 0xa2, 0xa3};
				if (cl == 1)
					s.insert(s.end(), data, data + 4);
				s.push_back(mark);
				s.insert(s.end(), 3, VifCode(VifCmdNop));
				Feed(vif, s, {});
				EXPECT_EQ(0x77u, vifRegs(vif).MARK) << "the VIFcode after the data ran as a command";
				EXPECT_EQ(0, vifState(vif).cmd);
				for (u32 k = 0; k < 8; ++k)
				{
					const u32* v = mem + 4 * ((at + k) % vectors);
					// A fill write reads the vector after the data without consuming it: with CL 0
					// that is the MARK VIFcode's qword, with CL 1 the qword after the data.
					const u32 x = k == 0 ? (cl == 1 ? data[0] : mark) : cols[std::min(k, 3u)];
					const u32 z = cols[std::min(k, 3u)];
					const u32 want[4] = {x, rows[1], z, 0xdddddddd};
					EXPECT_EQ(0, std::memcmp(v, want, 16)) << "write " << k << ": " << std::hex << v[0] << " " << v[1] << " "
														   << v[2] << " " << v[3];
				}
				EXPECT_EQ(0xddddddddu, mem[4 * ((at + 8) % vectors)]) << "NUM vectors, consecutive";
			}
}

// R0-R3 and C0-C3 read back the live row and column, whatever set them: STROW, STCOL, a MODE 2
// UNPACK's sums; through every access width, and only in each slot's value word.
TEST_F(VifCodeTest, RowAndColumnRegistersReadTheirLiveValues)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		SCOPED_TRACE(testing::Message() << "VIF" << vif);
		SetUp();
		const u32 base = Kseg1(vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE);
		Feed(vif, {VifCode(VifCmdStrow), 0x100, 0x200, 0x300, 0x400, VifCode(VifCmdStcol), 0x11, 0x22, 0x33, 0x44}, {});
		const u32 rows[4] = {0x100, 0x200, 0x300, 0x400}, cols[4] = {0x11, 0x22, 0x33, 0x44};
		for (u32 i = 0; i < 4; ++i)
		{
			EXPECT_EQ(rows[i], vtlbRead32(base + VifRegR0 + 16 * i)) << "R" << i;
			EXPECT_EQ(cols[i], vtlbRead32(base + VifRegC0 + 16 * i)) << "C" << i;
		}
		// MODE 2 adds each data lane into the row: the sums read back.
		Feed(vif, {VifCode(VifCmdStcycl, 0, 0x0101), VifCode(VifCmdStmod, 0, 2), VifCode(0x6c, 1, 0), 1, 2, 3, 0x7fffffff}, {});
		const u32 sums[4] = {0x101, 0x202, 0x303, 0x800003ff};
		for (u32 i = 0; i < 4; ++i)
			EXPECT_EQ(sums[i], vtlbRead32(base + VifRegR0 + 16 * i)) << "R" << i << " after MODE 2";
		EXPECT_EQ(0x03u, vtlbRead8(base + VifRegR0 + 0x20));
		EXPECT_EQ(0x80u, vtlbRead8(base + VifRegR0 + 0x33));
		EXPECT_EQ(0x8000u, vtlbRead16(base + VifRegR0 + 0x32));
		vifRegs(vif)._pad19[0] = 0xabcd;  // the rest of R3's slot is image
		u64 wide;
		vtlbRead64(base + VifRegR0 + 0x30, &wide);
		EXPECT_EQ(0x0000abcd800003ffull, wide);
		R5900Quad quad;
		vtlbRead128(base + VifRegC0 + 0x10, &quad);
		EXPECT_EQ(0x22u, quad.UL[0]);
		EXPECT_EQ(0u, quad.UL[1] | quad.UL[2] | quad.UL[3]);
		EXPECT_EQ(0u, vifRegs(vif).R0 | vifRegs(vif).C1) << "the image slots are not written";
	}
}

// Under CL 0 no write of an UNPACK takes data, so only a loaded record owes some: a piece of it
// is carried without walking the cycle for ever, and the command ends with its last piece.
TEST_F(VifCodeTest, LoadedUnpackOwingDataUnderClZeroEnds)
{
	Watchdog watchdog(30, "a split UNPACK under CL 0");
	for (u32 cycle : {0x0200u, 0x0000u})
	{
		SCOPED_TRACE(testing::Message() << "CYCLE " << std::hex << cycle);
		SetUp();
		VifRegisterBlock& regs = vifRegs(1);
		regs.CYCLE = cycle;
		regs.CODE = VifCode(0x6c, 2, 8);
		regs.NUM = 2;
		vif1State.cmd = 0x6c;
		vif1State.cmdAddr = 16 * 8;
		vif1State.cmdSize = 8;
		const u32 words[9] = {1, 2, 3, 4, 5, 6, 7, 8, VifCode(VifCmdMark, 0, 0x55)};
		Feed(1, std::vector<u32>(words, words + 9), {4, 5});
		EXPECT_EQ(0, vif1State.cmd);
		EXPECT_EQ(0x55u, regs.MARK);
		EXPECT_EQ(0u, vifUnpackState[1].carrySize);
	}
}

// A split UNPACK whose writes wrap past the end of VU1 memory runs the interpreted loop over the
// carried data from its first vector: write cycle 0, whatever the pieces advanced it to. CL 3,
// WL 2 at vector 1022: 1022, 1023, then one skipped, then 1025, which wraps to 1.
TEST_F(VifCodeTest, SplitUnpackWrappingPastTheEndStartsItsCycleAfresh)
{
	for (const std::vector<u32>& pieces : {std::vector<u32>{}, std::vector<u32>{6, 8}, std::vector<u32>{2, 4, 9}})
	{
		SCOPED_TRACE(testing::Message() << pieces.size() << " pieces");
		SetUp();
		for (u32 v : {1021u, 1022u, 1023u, 0u, 1u, 2u})
			std::fill(Vu1Data(v), Vu1Data(v) + 4, 0xdddddddd);
		std::vector<u32> s = {VifCode(VifCmdStcycl, 0, 0x0203), VifCode(0x6c, 3, 1022)};
		for (u32 i = 0; i < 12; ++i)
			s.push_back(0x100 + i);
		s.push_back(VifCode(VifCmdMark, 0, 0x77));
		Feed(1, s, pieces);
		EXPECT_EQ(0x77u, vifRegs(1).MARK);
		const u32 untouched[4] = {0xdddddddd, 0xdddddddd, 0xdddddddd, 0xdddddddd};
		const u32 written[3][4] = {{0x100, 0x101, 0x102, 0x103}, {0x104, 0x105, 0x106, 0x107}, {0x108, 0x109, 0x10a, 0x10b}};
		EXPECT_EQ(0, std::memcmp(Vu1Data(1022), written[0], 16));
		EXPECT_EQ(0, std::memcmp(Vu1Data(1023), written[1], 16));
		EXPECT_EQ(0, std::memcmp(Vu1Data(1), written[2], 16));
		for (u32 v : {1021u, 0u, 2u})
			EXPECT_EQ(0, std::memcmp(Vu1Data(v), untouched, 16)) << "vector " << v;
	}
}

TEST_F(VifCodeTest, DirectSendsEveryQwordOnceWhateverThePieces)
{
	// One IMAGE packet of 3 qwords: its tag and two data qwords.
	const GifQword tag = GifTag(2, true, 2, 0, 0);
	std::vector<u32> packet(tag.word, tag.word + 4);
	for (u32 i = 0; i < 8; ++i)
		packet.push_back(0x1000 + i);
	std::vector<u8> expected(reinterpret_cast<const u8*>(packet.data()), reinterpret_cast<const u8*>(packet.data()) + 48);

	struct PieceCase
	{
		const char* what;
		std::vector<u32> pieces;
	};
	const PieceCase cases[] = {
		{"whole", {}},
		{"2 + 2 word pieces (chain tags' extra words)", {3, 2}},
		{"3 word pieces on a 12-byte carry", {4, 3}},
		{"single words", {1}},
		{"5 and 7", {5, 7}},
	};
	for (const PieceCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		std::vector<u32> stream = {VifCode(VifCmdDirect, 0, 3)};
		stream.insert(stream.end(), packet.begin(), packet.end());
		// The UNPACK after it must take only its own word.
		stream.push_back(VifCode(VifCmdStcycl, 0, 0x0101));
		stream.push_back(VifCode(0x60, 1, 7));
		stream.push_back(0xabcd1234);
		const u32 from = mtgsThread.WritePos();
		Feed(1, stream, c.pieces);
		EXPECT_EQ(expected, Path2DataSince(from));
		EXPECT_EQ(0, vif1State.cmd);
		EXPECT_EQ(0u, vifUnpackState[1].carrySize);
		EXPECT_EQ(0xabcd1234u, Vu1Data(7)[0]);
	}
}

TEST_F(VifCodeTest, DirectWaitsForThePathAndThePause)
{
	const GifQword tag = GifTag(0, true, 2, 0, 0);
	const u32 stream[5] = {VifCode(VifCmdDirect, 0, 1), tag.word[0], tag.word[1], tag.word[2], tag.word[3]};
	u32& gifStat = eeHwRegs.Word(HW_GIF_STAT);
	// Path 3 sends a packet: DIRECT holds with VGW, nothing reaches the ring.
	gifPathStatus = 0x255;
	u32 from = mtgsThread.WritePos();
	Feed(1, std::vector<u32>(stream, stream + 5), {5, 4, 4});
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_VGW);
	EXPECT_EQ(0u, vif1State.gifWait);
	EXPECT_TRUE(Path2DataSince(from).empty());
	EXPECT_NE(0u, gifStat & (1u << 7));  // P2Q

	// Intermittent mode lets DIRECT (not DIRECTHL) through an IMAGE transfer of path 3.
	gifPathStatus = 0x155;
	gifStat |= 1u << 2;
	vif1TransferData(stream + 1, 4);
	EXPECT_EQ(0u, vifRegs(1).STAT & VIF_STAT_VGW);
	EXPECT_EQ(16u, Path2DataSince(from).size());
	EXPECT_EQ(0u, gifStat & (1u << 7));

	// GIF_CTRL.PSE-driven GIF_STAT.PSE: the command phase says so and the data phase waits.
	SetUp();
	gifStat |= 1u << 3;
	ConsoleCapture console;
	from = mtgsThread.WritePos();
	vif1TransferData(stream, 5);
	vif1TransferData(stream + 1, 4);
	EXPECT_EQ(2, console.Count("Gif dma temp paused? VIF DIRECT"));
	EXPECT_EQ(3u, vif1State.gifWait);
	EXPECT_TRUE(Path2DataSince(from).empty());
}

TEST_F(VifCodeTest, Mskpath3WaitsForTheNextEventWhileTheChannelRuns)
{
	struct MaskCase
	{
		const char* what;
		bool running;
		u32 before;
		bool deferred;
	};
	const MaskCase cases[] = {
		{"channel idle", false, VifCode(VifCmdNop), false},
		{"channel running", true, VifCode(VifCmdNop), true},
		{"channel running after FLUSHA", true, VifCode(VifCmdFlusha), false},
	};
	for (const MaskCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		dmaChannel(DmaVif1).chcr = c.running ? DMA_CHCR_STR | DMA_CHCR_DIR : 0;
		const u32 stream[3] = {c.before, VifCode(VifCmdMskpath3, 0, 0x8000), VifCode(VifCmdStmod, 0, 1)};
		Feed(1, std::vector<u32>(stream, stream + 3), {});
		EXPECT_EQ(c.deferred ? 0x11u : 0u, vif1Path3MaskPending);
		EXPECT_EQ(c.deferred ? 0u : 1u, vifRegs(1).PATH3MASK);
		EXPECT_EQ(c.deferred ? 0u : 2u, eeHwRegs.Word(HW_GIF_STAT) & 2u);
		EXPECT_EQ(1u, vifRegs(1).MODE);
	}
}

// One stream of every kind of command, run whole, then cut at every word, in random pieces,
// qword by qword through the FIFO port and by normal and chain DMA (TTE tags of two words
// each): every run ends with the same memories, registers and GS data.
TEST_F(VifCodeTest, AStreamEndsTheSameHoweverItIsCut)
{
	const std::vector<u32> s = VifTestStream();
	const u32 qwords = static_cast<u32>(s.size() / 4);

	u32 from = mtgsThread.WritePos();
	const VifStreamOutcome whole = CaptureSince(Feed(1, s, {}), from);
	// What the stream must do, from the commands themselves.
	EXPECT_EQ(3, whole.interrupts);
	EXPECT_EQ(0x1234u, Vu1Data(500)[0]);
	EXPECT_EQ(9u, Vu1Data(0x100 + 5)[0]);
	EXPECT_EQ(12u, Vu1Data(0x100 + 8)[3]);
	EXPECT_EQ(0x4321u, whole.regs[0]);
	EXPECT_EQ(0x2aau, whole.regs[8]);
	EXPECT_EQ(0x180u, whole.regs[7]);  // TOPS after the one MSCAL: BASE + OFST
	EXPECT_EQ(48u, whole.gs.size());
	EXPECT_EQ(0xc0de0007u, *reinterpret_cast<const u32*>(&whole.gs[44]));

	for (u32 cut = 1; cut < s.size(); ++cut)
	{
		SCOPED_TRACE("cut at " + std::to_string(cut));
		SetUp();
		from = mtgsThread.WritePos();
		const std::vector<u32> first(s.begin(), s.begin() + cut), second(s.begin() + cut, s.end());
		int interrupts = Feed(1, first, {});
		interrupts += Feed(1, second, {});
		VifExpectSameOutcome(whole, CaptureSince(interrupts, from));
	}

	std::mt19937 random(40);
	for (int run = 0; run < 20; ++run)
	{
		SCOPED_TRACE("random pieces, run " + std::to_string(run));
		SetUp();
		std::vector<u32> pieces;
		for (int i = 0; i < 64; ++i)
			pieces.push_back(1 + random() % 7);
		from = mtgsThread.WritePos();
		VifExpectSameOutcome(whole, CaptureSince(Feed(1, s, pieces), from));
	}

	{
		SCOPED_TRACE("one qword at a time through the FIFO port");
		SetUp();
		from = mtgsThread.WritePos();
		int interrupts = 0;
		for (u32 q = 0; q < qwords; ++q)
		{
			vtlbWrite128(Kseg1(VIF1_FIFO), reinterpret_cast<const R5900Quad*>(&s[4 * q]));
			// The words of a stalled qword are handed over again, as the channel's events would.
			for (int tries = 0; vif1State.packetWords > 0 && tries < 16; ++tries)
			{
				interrupts += TakeInterrupts(1);
				const u32 left = vif1State.packetWords;
				vif1TransferData(&s[4 * q + 4 - left], left);
			}
			interrupts += TakeInterrupts(1);
		}
		VifExpectSameOutcome(whole, CaptureSince(interrupts, from));
	}

	auto runDma = [&](u32 chcr, u32 tadrOrMadr, u32 qwc) {
		Channel(DmaVif1).madr = tadrOrMadr;
		Channel(DmaVif1).tadr = tadrOrMadr;
		Channel(DmaVif1).qwc = qwc;
		vtlbWrite32(Kseg1(dmaChannelBase[DmaVif1]), chcr);
		int interrupts = 0;
		for (int events = 0; (Channel(DmaVif1).chcr & DMA_CHCR_STR) && events < 2000; ++events)
		{
			eeRegs.pendingEvents &= ~(1u << EeEventVif1);
			vif1EventHandler();
			interrupts += TakeRaised();
		}
		EXPECT_EQ(0u, Channel(DmaVif1).chcr & DMA_CHCR_STR);
		return interrupts;
	};
	{
		SCOPED_TRACE("normal DMA");
		SetUp();
		std::memcpy(Ram(0x20000), s.data(), 16 * qwords);
		from = mtgsThread.WritePos();
		VifExpectSameOutcome(whole, CaptureSince(runDma(DMA_CHCR_STR | DMA_CHCR_DIR, 0x20000, qwords), from));
	}
	{
		SCOPED_TRACE("chain DMA of TTE tags, two words each, with a qword of data behind every other");
		SetUp();
		// Every tag carries the next two words; every other one has the next qword as its data.
		u8* at = Ram(0x30000);
		size_t pos = 0;
		u32 k = 0;
		while (pos < s.size())
		{
			const bool withData = (k % 2 == 1) && s.size() - pos >= 6;
			const u32 words[4] = {(withData ? 1u : 0u) | (DmaTagCnt << 28), 0, s[pos], s[pos + 1]};
			std::memcpy(at, words, 16);
			pos += 2;
			at += 16;
			if (withData)
			{
				std::memcpy(at, &s[pos], 16);
				pos += 4;
				at += 16;
			}
			++k;
		}
		const u32 end[4] = {DmaTagEnd << 28, 0, VifCode(VifCmdNop), VifCode(VifCmdNop)};
		std::memcpy(at, end, 16);
		from = mtgsThread.WritePos();
		const int interrupts = runDma(DMA_CHCR_STR | DMA_CHCR_DIR | (1u << 2) | DMA_CHCR_TTE, 0x30000, 0);
		VifExpectSameOutcome(whole, CaptureSince(interrupts, from));
	}
}
