// superVU's program analysis on programs encoded by hand: the block graph, the pipeline
// simulation's issue cycles, deferred flag and Q results and the branch-delay chains, each
// worked out from the instruction set's timing (FMAC results after 4 cycles, DIV/SQRT after
// 7, RSQRT after 13).
#include "ConsoleCapture.h"
#include "SuperVuTestKit.h"

#include "Utilities/Console.h"

#include <cstring>

namespace
{
	// Builds short programs pair by pair, loads them into a unit's micro memory and has Graph
	// analyse them from a start pc. The results are read from shared globals: svuBlocks holds the
	// blocks, and svuBlockHeaders maps a pair to its block. A block's entries mix real pairs with
	// dummies that carry late results, so tests index Pairs() for instructions and walk entries
	// for the dummies. Loading has to come before Graph. The last two tests leave Graph out: one
	// builds through svuRecGetProgram, the other feeds the pipeline simulator by hand.
	class SuperVuAnalysisTest : public SuperVuTest
	{
	protected:
		// The offset counts pairs from the pair after the branch, so the target is pc + 8 + offset
		// * 8.
		static u32 Ibgtz(u32 is, s32 offset) { return vuEncode("IBGTZ", VuOperands().Fs(is).Imm(offset)); }
		static u32 Iaddiu(u32 it, u32 is, s32 imm) { return vuEncode("IADDIU", VuOperands().Ft(it).Fs(is).Imm(imm)); }
		static u32 Nop() { return vuEncode("NOP"); }
	};
}

TEST_F(SuperVuAnalysisTest, AnIBitPairAnalysesOnlyItsUpperHalf)
{
	// The lower word is data that would decode as B: it must not end the block as a branch.
	VuProgram program;
	program.Pair(Nop(), vuEncode("B", VuOperands().Imm(4)), VU_I_BIT);
	AppendEnd(program);
	vuLoadProgram(1, 0, program);
	Graph(1);
	ASSERT_EQ(1u, svuBlocks.size());
	SuperVUBlock* block = svuBlocks[0];
	EXPECT_EQ(SvuBlock_EndsBelow | SvuBlock_EndsProgram | SvuBlock_Entry, block->kind);
	// The I-bit pair at 0, the E pair at 8 and its delay slot at 16 make one block, and endPc is
	// exclusive: 3 * 8 = 24. Had the data been taken for B, the block would have ended at 16.
	EXPECT_EQ(24, block->endPc);
	const VuRegUsage& lower = Pairs(block)[0]->usage[0];
	const VuRegUsage zero = {};
	// An all-zero record means the lower half reads and writes nothing, so the data word can cause
	// no stall or dependency. usage[0] is the lower half and usage[1] the upper.
	EXPECT_EQ(0, std::memcmp(&zero, &lower, sizeof(zero)));
	EXPECT_EQ(VuPipe::NONE, lower.pipe);
}

TEST_F(SuperVuAnalysisTest, ABranchWhoseDelaySlotEndsTheProgramHasNoSuccessors)
{
	VuProgram program;
	// The target would be 0 + 8 + 3 * 8 = 32, but the E bit in the slot at 8 ends the program
	// before any block is made there.
	program.Pair(Nop(), vuEncode("B", VuOperands().Imm(3)));
	program.Pair(Nop(), VU_LOWER_NOP, VU_E_BIT);
	AppendEnd(program);
	vuLoadProgram(1, 0, program);
	Graph(1);
	ASSERT_EQ(1u, svuBlocks.size());
	SuperVUBlock* block = svuBlocks[0];
	EXPECT_TRUE(block->children.empty());
	// The end falls right after the branch's slot; the pair at 16, which would otherwise be the E
	// bit's own delay slot, stays out.
	EXPECT_EQ(16, block->endPc);
	EXPECT_TRUE(block->kind & SvuBlock_EndsProgram);
	// A block that ends the program closes with a dummy entry, so its last instruction is not
	// entries.back().
	EXPECT_EQ(SvuInst_Dummy, block->entries.back().kind);
	EXPECT_TRUE(Pairs(block)[1]->kind & SvuInst_DelaySlot);
}

TEST_F(SuperVuAnalysisTest, AConditionalBranchWithBInItsSlotGoesToBothTargetsOnly)
{
	// 0: IBEQ vi0, vi0 to 0 + 8 + 3 * 8 = 32; 8: B to 8 + 8 + 1 * 8 = 24; 16 is never reached.
	VuProgram program;
	program.Pair(Nop(), vuEncode("IBEQ", VuOperands().Ft(0).Fs(0).Imm(3)));
	program.Pair(Nop(), vuEncode("B", VuOperands().Imm(1)));
	program.Pair(Nop(), VU_LOWER_NOP, VU_E_BIT);
	AppendEnd(program);  // 24 and its slot 32
	AppendEnd(program);  // 40 and 48
	vuLoadProgram(1, 0, program);
	Graph(1);
	SuperVUBlock* entry = BlockAt(0);
	ASSERT_TRUE(entry);
	EXPECT_EQ(16, entry->endPc);
	ASSERT_EQ(2u, entry->children.size());
	EXPECT_EQ(32, entry->children[0]->startPc) << "the taken target first";
	EXPECT_EQ(24, entry->children[1]->startPc) << "then the target of the slot's B";
	EXPECT_EQ(nullptr, BlockAt(16)) << "no fall-through";
	// The link has to run both ways: the child names the block that jumps to it as its parent.
	EXPECT_EQ(entry, entry->children[1]->parents.at(0));
}

TEST_F(SuperVuAnalysisTest, ALoopIntoTheFirstBlockSplitsIt)
{
	// 0-16 three IADDIUs, 24: IBNE vi1, vi0 back to 24 + 8 - 3 * 8 = 8, 32 its slot, then the end.
	VuProgram program;
	program.Pair(Nop(), Iaddiu(1, 0, 1)).Pair(Nop(), Iaddiu(2, 0, 2)).Pair(Nop(), Iaddiu(3, 0, 3));
	program.Pair(Nop(), vuEncode("IBNE", VuOperands().Ft(0).Fs(1).Imm(-3)));
	program.Pair(Nop(), VU_LOWER_NOP);
	AppendEnd(program);
	vuLoadProgram(1, 0, program);
	Graph(1);
	ASSERT_EQ(3u, svuBlocks.size());
	// The blocks are expected in address order: the part cut off before the loop target, the loop,
	// then the code after it.
	SuperVUBlock* head = svuBlocks[0];
	SuperVUBlock* body = svuBlocks[1];
	SuperVUBlock* exit = svuBlocks[2];
	EXPECT_EQ(0, head->startPc);
	EXPECT_EQ(8, head->endPc);
	EXPECT_EQ(1, head->cycles);
	ASSERT_EQ(1u, head->children.size());
	EXPECT_EQ(body, head->children[0]);
	// The head now simply runs on into the body, so apart from the entry mark it may carry no
	// flag, neither of a branch nor of an end.
	EXPECT_EQ(0, head->kind & ~SvuBlock_Entry);

	// Five pairs of one cycle each: the tail keeps four, rebased, plus the cycle it loops by.
	EXPECT_EQ(8, body->startPc);
	EXPECT_EQ(40, body->endPc);
	EXPECT_EQ(5, body->cycles);
	std::vector<SuperVUInst*> pairs = Pairs(body);
	ASSERT_EQ(4u, pairs.size());
	for (size_t i = 0; i < pairs.size(); i++)
		EXPECT_EQ(static_cast<s32>(i), pairs[i]->timing.cycle);
	// Headers are indexed by pc / 8, so slots 1 to 3 are the pairs at 8, 16 and 24. After the
	// split they must point to the body and no longer to the block they were first scanned into.
	for (u32 slot = 1; slot <= 3; slot++)
		EXPECT_EQ(body, svuBlockHeaders[1][slot].block) << slot;
	EXPECT_EQ(nullptr, svuBlockHeaders[1][4].block) << "a delay slot belongs to no block";
	EXPECT_EQ(head, svuBlockHeaders[1][0].block);
	// The taken target comes first, here the body itself, and the fall-through at 40 second.
	ASSERT_EQ(2u, body->children.size());
	EXPECT_EQ(body, body->children[0]);
	EXPECT_EQ(exit, body->children[1]);
	EXPECT_EQ(40, exit->startPc);
}

TEST_F(SuperVuAnalysisTest, AQResultBecomesVisibleAfterItsLatencyAndDiesAtTheBlockEnd)
{
	struct Case
	{
		const char* name;
		u32 lower;
		// Cycles from the issue of the instruction until Q holds its result.
		s32 latency;
	} cases[] = {
		{"DIV", vuEncode("DIV", VuOperands().Fs(1).Ft(2).Fsf(VU_FX).Ftf(VU_FY)), 7},
		{"SQRT", vuEncode("SQRT", VuOperands().Ft(2).Ftf(VU_FY)), 7},
		{"RSQRT", vuEncode("RSQRT", VuOperands().Fs(1).Ft(2).Fsf(VU_FX).Ftf(VU_FY)), 13},
	};
	for (const Case& c : cases)
	{
		for (const bool longEnough : {true, false})
		{
			vu1.Reset();
			VuProgram program;
			program.Pair(Nop(), c.lower);
			// With 15 NOPs and the end the block issues 18 pairs in cycles 0 to 17, past even
			// RSQRT's 13. With one NOP it has four pairs, cycles 0 to 3, and is over before the
			// shortest latency of 7.
			AppendNops(program, longEnough ? 15 : 1);
			AppendEnd(program);
			vuLoadProgram(1, 0, program);
			Graph(1);
			SuperVUBlock* block = svuBlocks[0];
			EXPECT_EQ(c.latency, Pairs(block)[0]->qpLatency) << c.name;
			SuperVUInst* q = nullptr;
			const SuperVUInst* before = nullptr;
			// Looks for the entry that carries the Q write and the one right behind it. Taking
			// std::next is valid because a real pair has to follow the write.
			for (auto it = block->entries.begin(); it != block->entries.end(); ++it)
			{
				if (it->kind & SvuInst_WritesQ)
				{
					q = &*it;
					before = &*std::next(it);
				}
			}
			if (!longEnough)
			{
				EXPECT_EQ(nullptr, q) << c.name << ": a Q result never crosses the block end";
				continue;
			}
			ASSERT_TRUE(q) << c.name;
			// The entry names the pc of the instruction it came from, although it sits several
			// pairs further on.
			EXPECT_EQ(0, q->parentPc);
			EXPECT_EQ(c.latency, q->timing.cycle) << c.name;
			EXPECT_EQ(c.latency, before->timing.cycle) << c.name << ": inserted before the pair of that cycle";
			EXPECT_FALSE(before->IsDummy());
		}
	}
}

TEST_F(SuperVuAnalysisTest, IntegerWritesRightBeforeABranchAreCachedForIt)
{
	// The delay reports are developer lines and need this switch. It is restored on the last line,
	// so a fatal ASSERT in between would return early and leave it on for later tests.
	const bool savedDevel = DevelLogEnabled;
	DevelLogEnabled = true;
	struct Case
	{
		const char* name;
		int writers;
		// The first number matches, in hex, the pc after the branch: with one writer the branch is
		// at 8 and the line says 10, with two it is at 0x10 and the line says 18.
		const char* line;
	} cases[] = {
		{"one writer", 1, "supervu: 1 cycle branch delay detected: 10 0"},
		{"two in consecutive cycles", 2, "supervu: 2 cycle branch delay detected: 18 0"},
	};
	for (const Case& c : cases)
	{
		vu1.Reset();
		// IADDIU vi3 (and IADDIU vi3, vi3) then IBGTZ vi3 to its slot's successor.
		VuProgram program;
		program.Pair(Nop(), Iaddiu(3, 0, 5));
		if (c.writers == 2)
			program.Pair(Nop(), Iaddiu(3, 3, 1));
		program.Pair(Nop(), Ibgtz(3, 1));
		program.Pair(Nop(), VU_LOWER_NOP);
		AppendEnd(program);
		vuLoadProgram(1, 0, program);
		ConsoleCapture console;
		Graph(1);
		std::vector<SuperVUInst*> pairs = Pairs(svuBlocks[0]);
		// The writers come first, so their count is also the branch's index.
		SuperVUInst* branch = pairs[c.writers];
		// The branch must see VI3 from before the whole chain. Saving it at the second writer
		// would catch the value the first had already changed.
		EXPECT_TRUE(pairs[0]->kind & SvuInst_SavesVi) << c.name << ": the earliest of the chain";
		EXPECT_EQ(3, pairs[0]->cachedVi) << c.name;
		EXPECT_EQ(3, branch->cachedVi) << c.name;
		if (c.writers == 2)
		{
			EXPECT_FALSE(pairs[1]->kind & SvuInst_SavesVi);
			// A cachedVi of -1 means the pair has no part in the caching.
			EXPECT_EQ(-1, pairs[1]->cachedVi);
		}
		EXPECT_TRUE(console.Contains(c.line)) << c.name;
	}
	DevelLogEnabled = savedDevel;
}

TEST_F(SuperVuAnalysisTest, AScanPastMicroMemoryEndsTheProgramThere)
{
	VuProgram program;
	// 32 pairs of 8 bytes from 0xF00 reach exactly 0x1000, the end of VU0's micro memory, without
	// an E bit on the way.
	AppendNops(program, 32);
	vuLoadProgram(0, 0xF00, program);
	ConsoleCapture console;
	Graph(0, 0xF00);
	EXPECT_TRUE(console.Contains("inf vu0 prog f00"));
	ASSERT_EQ(1u, svuBlocks.size());
	EXPECT_EQ(0x1000, svuBlocks[0]->endPc);
	EXPECT_TRUE(svuBlocks[0]->kind & SvuBlock_EndsProgram);
	// A program ended by running out of memory is closed with a dummy, just as one ended by an E
	// bit.
	EXPECT_EQ(SvuInst_Dummy, svuBlocks[0]->entries.back().kind);
}

TEST_F(SuperVuAnalysisTest, ABlockOverTheLimitIsCutWithoutSuccessorOrEnd)
{
	VuProgram program;
	// 1952 pairs take 15616 bytes and fit VU1's 16 KB of micro memory, so it is the length limit
	// that cuts the block and not the end of memory.
	AppendNops(program, 1950);
	AppendEnd(program);
	vuLoadProgram(1, 0, program);
	ConsoleCapture console;
	Graph(1);
	EXPECT_TRUE(console.Contains("VuRec base block doesn't terminate!"));
	EXPECT_FALSE(console.Contains("inf vu0 prog"));
	ASSERT_EQ(1u, svuBlocks.size());
	SuperVUBlock* block = svuBlocks[0];
	EXPECT_EQ(1946 * 8, block->endPc) << "1945 pairs before the last";
	EXPECT_TRUE(block->children.empty());
	// The cut is neither a branch nor an end, so the block must not claim either, and no closing
	// dummy is added.
	EXPECT_FALSE(block->kind & (SvuBlock_EndsProgram | SvuBlock_EndsBelow));
	EXPECT_FALSE(block->entries.back().IsDummy());
}

TEST_F(SuperVuAnalysisTest, FlagResultsAreDeferredFourCyclesToAnEntryOfTheirOwn)
{
	// ADD writes MAC and status: a dummy at cycle 4 carries them, the pair keeps none.
	VuProgram program;
	program.Pair(vuEncode("ADD", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3)), VU_LOWER_NOP);
	AppendNops(program, 5);
	AppendEnd(program);
	vuLoadProgram(1, 0, program);
	Graph(1);
	SuperVUBlock* block = svuBlocks[0];
	auto it = block->entries.begin();
	// Entries 0 to 3 are the pairs of cycles 0 to 3, which puts the deferred write fifth, ahead of
	// the pair that issues in cycle 4.
	std::advance(it, 4);
	ASSERT_TRUE(it->IsDummy());
	EXPECT_EQ(SvuInst_WritesStatus | SvuInst_WritesMac, it->kind);
	EXPECT_EQ(0, it->parentPc);
	EXPECT_EQ(4, it->timing.cycle);
	EXPECT_EQ(VU_USE_STATUS | VU_USE_MAC, it->usage[1].viWrite);
	// The bits move to the dummy and are not copied; left on the ADD as well, the flags would
	// count as written in cycle 0 too.
	EXPECT_EQ(0u, block->entries.front().usage[1].viWrite & (VU_USE_STATUS | VU_USE_MAC));
	EXPECT_EQ(4, std::next(it)->timing.cycle);
}

TEST_F(SuperVuAnalysisTest, ReadingAnFmacResultStallsUntilItIsReady)
{
	// MUL vf1 at cycle 0; ADD reads vf1 and issues at 4; the NOPs follow one a cycle.
	VuProgram program;
	program.Pair(vuEncode("MUL", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3)), VU_LOWER_NOP);
	program.Pair(vuEncode("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(1).Ft(2)), VU_LOWER_NOP);
	AppendEnd(program);
	vuLoadProgram(0, 0, program);
	Graph(0);
	std::vector<SuperVUInst*> pairs = Pairs(svuBlocks[0]);
	ASSERT_EQ(4u, pairs.size());
	EXPECT_EQ(0, pairs[0]->timing.cycle);
	EXPECT_EQ(4, pairs[1]->timing.cycle);
	EXPECT_EQ(5, pairs[2]->timing.cycle);
	// The two end pairs issue at 5 and 6, so the block takes 7 cycles although it has only four
	// pairs.
	EXPECT_EQ(7, svuBlocks[0]->cycles);
}

// The interpreters' pair step owns the record's pipeline slots; a build must leave them.
TEST_F(SuperVuAnalysisTest, ABuildLeavesTheRecordsPipelineSlotsAlone)
{
	for (VuRegisters* regs : {&vu0Regs, &vu1Regs})
	{
		u8* slots = reinterpret_cast<u8*>(regs->fmacSlots);
		// Covers everything from fmacSlots to the end of the record, so a field added behind it
		// falls under the check too.
		const size_t size = sizeof(VuRegisters) - offsetof(VuRegisters, fmacSlots);
		for (size_t i = 0; i < size; i++)
			slots[i] = static_cast<u8>(0x5A ^ i);
	}
	// The snapshot is taken once the pattern is in and before anything is loaded or built.
	std::vector<u8> before0(reinterpret_cast<u8*>(vu0Regs.fmacSlots), reinterpret_cast<u8*>(&vu0Regs + 1));
	std::vector<u8> before1(reinterpret_cast<u8*>(vu1Regs.fmacSlots), reinterpret_cast<u8*>(&vu1Regs + 1));
	VuProgram program;
	// MUL and DIV issue together, the ADD then waits for vf1 and IADDIU writes an integer
	// register, so the build has to track several kinds of pipe.
	program.Pair(vuEncode("MUL", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3)),
		vuEncode("DIV", VuOperands().Fs(1).Ft(2).Fsf(VU_FX).Ftf(VU_FY)));
	program.Pair(vuEncode("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(1).Ft(2)), Iaddiu(2, 0, 1));
	AppendEnd(program);
	vuLoadProgram(0, 0, program);
	vuLoadProgram(1, 0, program);
	// svuRecGetProgram takes the pc first and the unit second, the reverse of vuLoadProgram.
	svuRecGetProgram(0, 0);
	svuRecGetProgram(0, 1);
	EXPECT_EQ(before0, std::vector<u8>(reinterpret_cast<u8*>(vu0Regs.fmacSlots), reinterpret_cast<u8*>(&vu0Regs + 1)));
	EXPECT_EQ(before1, std::vector<u8>(reinterpret_cast<u8*>(vu1Regs.fmacSlots), reinterpret_cast<u8*>(&vu1Regs + 1)));
}

TEST_F(SuperVuAnalysisTest, ANinthResultInFlightIsLoggedOnceAndDropped)
{
	ConsoleCapture console;
	svuRecBuildGraph(0, 0);  // a build resets the once-only reports
	svuSimPipes = SuperVUPipelines();
	// A marker behind the FMAC slots: a ninth result written out of bounds would disturb it.
	svuSimPipes.fdiv.value = 0xFEEDu;
	svuAnalysisCycle = 0;
	// Ten results against eight slots overflow twice, at 9 and 10, yet a single line is expected.
	// All are issued in cycle 0, so none can retire and free a slot.
	for (int reg = 1; reg <= 10; reg++)
		svuSimAddFmac(reg, VU_XYZW);
	for (u32 reg = 1; reg <= 10; reg++)
		svuSimAddIalu(reg, 3);
	EXPECT_EQ(1, console.Count("*ORVEX*: error , out of fmacs"));
	EXPECT_EQ(1, console.Count("*ORVEX*: error , out of ialus"));
	for (int i = 0; i < 8; i++)
	{
		// The first eight keep their places in order of issue; a late result does not displace an
		// earlier one.
		EXPECT_EQ(i + 1, svuSimPipes.fmac[i].reg);
		EXPECT_EQ(static_cast<u32>(i + 1), svuSimPipes.ialu[i].reg);
	}
	EXPECT_EQ(0xFEEDu, svuSimPipes.fdiv.value) << "nothing written past the eight FMAC slots";
	EXPECT_EQ(0u, svuSimPipes.fdiv.enabled);
	EXPECT_EQ(0u, svuSimPipes.efu.enabled);
}
