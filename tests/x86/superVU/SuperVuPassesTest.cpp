// superVU's passes after analysis on programs encoded by hand: liveness across blocks, the
// flag writes kept or dropped, and the host registers chosen for each pair's operands.
#include "SuperVuTestKit.h"

#include <tuple>

namespace
{
	class SuperVuPassesTest : public SuperVuTest
	{
	protected:
		static u32 Vector(const char* mnemonic, u32 fd, u32 fs, u32 ft, u32 dest = VU_XYZW)
		{
			return vuEncode(mnemonic, VuOperands().Dest(dest).Fd(fd).Fs(fs).Ft(ft));
		}
		static u32 Nop() { return vuEncode("NOP"); }

		static void Build(int unit, const VuProgram& program, u32 pc = 0)
		{
			vuLoadProgram(unit, pc, program);
			svuRecBuildGraph(pc, unit);
			svuRecRunPasses();
		}
	};

	const u32 statusAndMac = VU_USE_STATUS | VU_USE_MAC;
}

// Only the block cut at the length limit has neither children nor an end entry, so nothing
// is live after its last pair.
TEST_F(SuperVuPassesTest, FlagWritesNobodyReadsAreDroppedExceptAFlagOnlyFmacs)
{
	struct Case
	{
		const char* name;
		u32 at;         // pair index of the ADD; the block is cut after pair 1945
		u32 fd;
		bool dummyStays;
		u32 pairWrites;  // MAC and status left on the ADD's halves
	} cases[] = {
		{"at the block end", 1945, 1, false, 0},
		{"inside, writing a register", 1940, 1, false, 0},
		{"inside, writing only flags", 1940, 0, true, statusAndMac},
	};
	for (const Case& c : cases)
	{
		vu1.Reset();
		VuProgram program;
		AppendNops(program, c.at);
		program.Pair(Vector("ADD", c.fd, 2, 3), VU_LOWER_NOP);
		AppendNops(program, 1950 - c.at);
		AppendEnd(program);
		Build(1, program);
		ASSERT_EQ(1u, svuBlocks.size());
		SuperVUBlock* block = svuBlocks[0];
		SuperVUInst* add = Pairs(block)[c.at];
		int flagDummies = 0;
		for (const SuperVUInst& e : block->entries)
			if (e.kind & SVU_INST_FLAG_MASK)
				flagDummies++;
		EXPECT_EQ(c.dummyStays ? 1 : 0, flagDummies) << c.name;
		EXPECT_EQ(c.pairWrites, add->usage[1].viWrite & statusAndMac) << c.name;
		EXPECT_EQ(c.pairWrites, add->usage[0].viWrite & statusAndMac) << c.name;
		EXPECT_FALSE(block->entries.back().IsDummy()) << c.name;
	}
}

TEST_F(SuperVuPassesTest, LivenessReachesItsFixpointAroundALoop)
{
	// 0: MAX vf3 = vf1, vf2; 8: MAX vf1 = vf3, vf4 with B back to 0; 16 its slot. MAX writes no
	// flags, so no dummy entry makes everything live.
	VuProgram program;
	program.Pair(Vector("MAX", 3, 1, 2), VU_LOWER_NOP);
	program.Pair(Vector("MAX", 1, 3, 4), vuEncode("B", VuOperands().Imm(-2)));
	program.Pair(Nop(), VU_LOWER_NOP);
	ASSERT_EQ(0x2Bu, Vector("MAX", 3, 1, 2) & 0x3F);
	Build(1, program);
	ASSERT_EQ(1u, svuBlocks.size());
	SuperVUBlock* loop = svuBlocks[0];
	ASSERT_EQ(1u, loop->children.size());
	EXPECT_EQ(loop, loop->children[0]);
	std::vector<SuperVUInst*> pairs = Pairs(loop);
	ASSERT_EQ(3u, pairs.size());
	// live(16) = live(0); live(8) = live(16) - {1} + {3, 4}; live(0) = live(8) - {3} + {1, 2}.
	const u32 vf = SvuSet_Vf;
	EXPECT_EQ(0x16u, pairs[0]->live[vf]);
	EXPECT_EQ(0x1Cu, pairs[1]->live[vf]);
	EXPECT_EQ(0x16u, pairs[2]->live[vf]) << "only a second pass carries the loop back";
}

TEST_F(SuperVuPassesTest, ALowerReadOfTheUpperDestinationGetsASaveRegister)
{
	VuProgram program;
	program.Pair(Vector("ADD", 5, 1, 2), vuEncode("MOVE", VuOperands().Dest(VU_XYZW).Ft(6).Fs(5)), VU_E_BIT);
	program.Pair(Nop(), VU_LOWER_NOP);
	Build(1, program);
	const SuperVUInst* pair = Pairs(svuBlocks[0])[0];
	ASSERT_GE(pair->vfWrite[1], 0);
	EXPECT_EQ(pair->vfWrite[1], pair->vfRead0[0]) << "the lower half reads VF5 where the upper one writes it";
	ASSERT_GE(pair->vfSave[0], 0);
	EXPECT_NE(pair->vfWrite[1], pair->vfSave[0]);
	EXPECT_EQ(-1, pair->vfSave[1]);

	Build(1, VuProgram().Pair(Vector("ADD", 5, 1, 2), vuEncode("MOVE", VuOperands().Dest(VU_XYZW).Ft(6).Fs(7)),
		VU_E_BIT).Pair(Nop(), VU_LOWER_NOP));
	EXPECT_EQ(-1, Pairs(svuBlocks[0])[0]->vfSave[0]) << "no save without the overlap";
}

TEST_F(SuperVuPassesTest, AClipWriterGetsThreeTemporaries)
{
	VuProgram program;
	program.Pair(vuEncode("CLIP", VuOperands().Fs(1).Ft(2)), VU_LOWER_NOP, VU_E_BIT);
	program.Pair(Vector("ADD", 3, 1, 2), VU_LOWER_NOP);
	Build(1, program);
	std::vector<SuperVUInst*> pairs = Pairs(svuBlocks[0]);
	ASSERT_TRUE(pairs[0]->usage[1].viWrite & VU_USE_CLIP) << "the clip flag is live at the end";
	const u32 temps = pairs[0]->temps[1];
	EXPECT_FALSE(temps & 0x80000000u);
	const int t0 = temps & 0xF, t1 = (temps >> 8) & 0xFF, t2 = (temps >> 16) & 0xFF;
	EXPECT_NE(t0, t1);
	EXPECT_NE(t0, t2);
	EXPECT_NE(t1, t2);
	for (int t : {t0, t1, t2})
	{
		EXPECT_LT(t, 8);
		EXPECT_NE(pairs[0]->vfRead0[1], t);
		EXPECT_NE(pairs[0]->vfRead1[1], t);
	}
	// Any other upper op has one.
	EXPECT_EQ(0u, pairs[1]->temps[1] & 0xFFFF00u);
	EXPECT_FALSE(pairs[1]->temps[1] & 0x80000000u);
}

TEST_F(SuperVuPassesTest, AWholeDestinationReusesTheRegisterOfAnOperandThatDiesHere)
{
	struct Case
	{
		const char* name;
		VuProgram program;
		bool reusesRead0;
	};
	Case cases[] = {
		{"dying at this pair",
			VuProgram().Pair(Vector("ADD", 3, 1, 2), VU_LOWER_NOP, VU_E_BIT).Pair(Nop(), VU_LOWER_NOP), true},
		{"read again in the block",
			VuProgram()
				.Pair(Vector("ADD", 3, 1, 2), VU_LOWER_NOP)
				.Pair(Vector("ADD", 4, 1, 2), VU_LOWER_NOP, VU_E_BIT)
				.Pair(Nop(), VU_LOWER_NOP),
			false},
		// B to 16, whose block reads VF1: live beyond the block, written back, then reused.
		{"live only beyond the block",
			VuProgram()
				.Pair(Vector("ADD", 3, 1, 2), vuEncode("B", VuOperands().Imm(1)))
				.Pair(Nop(), VU_LOWER_NOP)
				.Pair(Vector("ADD", 4, 1, 1), VU_LOWER_NOP, VU_E_BIT)
				.Pair(Nop(), VU_LOWER_NOP),
			true},
	};
	for (const Case& c : cases)
	{
		vu1.Reset();
		Build(1, c.program);
		const SuperVUInst* add = Pairs(svuBlocks[0])[0];
		ASSERT_GE(add->vfWrite[1], 0) << c.name;
		if (c.reusesRead0)
			EXPECT_EQ(add->vfRead0[1], add->vfWrite[1]) << c.name;
		else
		{
			EXPECT_NE(add->vfRead0[1], add->vfWrite[1]) << c.name;
			EXPECT_NE(add->vfRead1[1], add->vfWrite[1]) << c.name;
		}
	}
	EXPECT_TRUE(svuBlocks[0]->entries.front().live[SvuSet_Vf] & 2) << "VF1 is live at the B pair";
}

TEST_F(SuperVuPassesTest, TheSameProgramBuiltTwiceGetsTheSameRegisters)
{
	VuProgram program;
	program.Pair(Vector("ADD", 5, 1, 2), vuEncode("MOVE", VuOperands().Dest(VU_XYZW).Ft(6).Fs(5)));
	program.Pair(vuEncode("CLIP", VuOperands().Fs(6).Ft(1)), VU_LOWER_NOP);
	program.Pair(Vector("MUL", 7, 5, 6, VU_X | VU_Y), vuEncode("IBNE", VuOperands().Ft(0).Fs(1).Imm(-3)));
	program.Pair(Vector("ADD", 8, 7, 2), VU_LOWER_NOP);
	AppendEnd(program);
	auto choices = [] {
		std::vector<std::tuple<u16, int, int, int, int, int, int, u32>> all;
		for (SuperVUBlock* block : svuBlocks)
			for (SuperVUInst* e : Pairs(block))
				for (int h = 0; h < 2; h++)
					all.emplace_back(block->startPc, h, e->vfWrite[h], e->vfRead0[h], e->vfRead1[h], e->vfAcc[h],
						e->vfSave[h], e->temps[h]);
		return all;
	};
	Build(1, program);
	const auto first = choices();
	EXPECT_GE(svuBlocks.size(), 2u);
	// Another program in between moves the allocator's counters on.
	Build(0, VuProgram().Pair(Vector("MUL", 9, 10, 11), VU_LOWER_NOP, VU_E_BIT).Pair(Nop(), VU_LOWER_NOP));
	Build(1, program);
	EXPECT_EQ(first, choices());
}
