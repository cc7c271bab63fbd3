// The load and store translators: widths and extensions with constant and register bases
// (values worked by hand), the quadword alignment, accesses that reach a recording handler,
// the unaligned forms seeing registers cached in host registers, a loop's stored quadword read
// back by its next pass, and guest TLB misses raised inside an access, in and out of delay slots.
#include "EeRecHarness.h"
#include "GuestMachine.h"
#include "HandlerPage.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCore.h"

#include "ee/Vtlb.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using namespace MipsEncode;


	enum : u32
	{
		LB = 32, LH = 33, LWL = 34, LW = 35, LBU = 36, LHU = 37, LWU = 39, SB = 40, SH = 41, SW = 43, LD = 55, SD = 63,
		LQ = 30, SQ = 31, LQC2 = 54, SQC2 = 62, LWC1 = 49, SWC1 = 57, ORI = 13, BEQ = 4, DSLL = 0x38,
	};

	const u64 Data = 0xFFFFFFFF80310000ull; // the harness's data area in kseg0
	const u64 Quad = 0xFFFFFFFF80100000ull; // an aligned quadword of RAM
	const u64 Upper = 0x1122334455667788ull;

	const std::vector<EeRecHandCase>& accessCases()
	{
		static const std::vector<EeRecHandCase> cases = {
			{"LB and LBU of 0x80 keep rt's upper 64 bits",
				{iType(ORI, 0, 5, 0x80), iType(SB, 4, 5, 3), iType(LB, 4, 2, 3), iType(LBU, 4, 3, 3)},
				{{4, Data}, {64 + 2, Upper}, {64 + 3, Upper}},
				{{2, 0xFFFFFFFFFFFFFF80ull}, {3, 0x80}, {64 + 2, Upper}, {64 + 3, Upper}}},
			{"LH and LHU of 0x8001", {iType(SH, 4, 5, 6), iType(LH, 4, 2, 6), iType(LHU, 4, 3, 6)}, {{4, Data}, {5, 0x8001}},
				{{2, 0xFFFFFFFFFFFF8001ull}, {3, 0x8001}}},
			{"LW and LWU of 0x80000001", {iType(SW, 4, 5, 0x24), iType(LW, 4, 2, 0x24), iType(LWU, 4, 3, 0x24)},
				{{4, Data}, {5, 0x80000001}}, {{2, 0xFFFFFFFF80000001ull}, {3, 0x80000001}}},
			{"SD of a 64-bit value and LD back, negative offset", {iType(SD, 4, 5, 0xFFF8), iType(LD, 4, 2, 0xFFF8)},
				{{4, Data + 0x40}, {5, 0x8000000180000002ull}}, {{2, 0x8000000180000002ull}}},
			{"LQ and SQ at 0x100008 reach the quadword at 0x100000",
				{iType(SQ, 4, 5, 0), iType(LD, 6, 3, 0), iType(LD, 6, 7, 8), iType(LQ, 4, 2, 0)},
				{{4, Quad + 8}, {6, Quad}, {5, 0x0102030405060708ull}, {64 + 5, Upper}},
				{{3, 0x0102030405060708ull}, {7, Upper}, {2, 0x0102030405060708ull}, {64 + 2, Upper}}},
			{"LQC2 at 0x100004 and SQC2 move the aligned quadword through VF3",
				{iType(SQ, 6, 5, 0), iType(LQC2, 6, 3, 4), iType(SQC2, 6, 3, 0x20), iType(LQ, 6, 2, 0x20)},
				{{6, Quad}, {5, 0x0A0B0C0D0E0F1011ull}, {64 + 5, Upper}},
				{{2, 0x0A0B0C0D0E0F1011ull}, {64 + 2, Upper}}},
			{"LQ to GPR 0 drops the value", {iType(LQ, 4, 0, 0)}, {{4, Data}}, {{0, 0}, {64, 0}}},
			{"LWC1 and SWC1 through a register base",
				{iType(SW, 4, 5, 0x30), iType(LWC1, 4, 7, 0x30), iType(SWC1, 4, 7, 0x34), iType(LW, 4, 2, 0x34)},
				{{4, Data}, {5, 0x3F800001}}, {{2, 0x3F800001}}},
			// rs and rt live in MMX registers (64-bit shifts leave them there) when LWL runs in
			// the interpreter: k = 1 merges the word's low half over rt's low half.
			{"LWL sees rs and rt cached in host registers",
				{iType(SW, 4, 6, 0x10), rType(0, 4, 8, 0, DSLL), rType(0, 9, 5, 0, DSLL), iType(LWL, 8, 5, 0x11)},
				{{4, Data}, {6, 0x11223344}, {9, 0x0123456789ABCDEFull}}, {{5, 0x3344CDEFull}, {8, Data}}},
		};
		return cases;
	}

	class EeRecLoadStoreTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

TEST_F(EeRecLoadStoreTest, AccessesGiveTheInstructionSetsResults)
{
	std::mt19937 rng(107);
	for (const EeRecHandCase& c : accessCases())
		for (bool constant : {false, true})
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant));
}

// The same widths through the scratchpad, with a constant and a register base.
TEST_F(EeRecLoadStoreTest, ScratchpadAccessesGiveTheInstructionSetsResults)
{
	vtlbMapScratchpad(0x70000000);
	const u64 scratchpad = 0x70000100;
	const std::vector<EeRecHandCase> cases = {
		{"SB/LB/LBU", {iType(SB, 4, 5, 1), iType(LB, 4, 2, 1), iType(LBU, 4, 3, 1)}, {{4, scratchpad}, {5, 0xFE}},
			{{2, ~1ull}, {3, 0xFE}}},
		{"SH/LH", {iType(SH, 4, 5, 2), iType(LH, 4, 2, 2)}, {{4, scratchpad}, {5, 0x8000}}, {{2, 0xFFFFFFFFFFFF8000ull}}},
		{"SW/LWU", {iType(SW, 4, 5, 4), iType(LWU, 4, 2, 4)}, {{4, scratchpad}, {5, 0xFFFFFFFF}}, {{2, 0xFFFFFFFFull}}},
		{"SD/LD", {iType(SD, 4, 5, 8), iType(LD, 4, 2, 8)}, {{4, scratchpad}, {5, 0x8877665544332211ull}},
			{{2, 0x8877665544332211ull}}},
		{"SQ/LQ at an offset of 0x1C", {iType(SQ, 4, 5, 0x1C), iType(LQ, 4, 2, 0x10)},
			{{4, scratchpad}, {5, 0x0102030405060708ull}, {64 + 5, Upper}}, {{2, 0x0102030405060708ull}, {64 + 2, Upper}}},
	};
	std::mt19937 rng(0x7000);
	for (const EeRecHandCase& c : cases)
		for (bool constant : {false, true})
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant));
}

// LWL ... SDR at every offset inside their unit: through a register base with rt cached in
// an MMX register by a 64-bit shift, and through a constant base with rt a known constant
// (read again after the access): the interpreter's results.
TEST_F(EeRecLoadStoreTest, UnalignedFormsAtEveryOffsetMatchTheInterpreter)
{
	// LWL, LWR, LDL, LDR, SWL, SWR, SDL, SDR
	const u32 unaligned[] = {LWL, 38, 26, 27, 42, 46, 44, 45};
	std::mt19937 rng(0x1D1);
	for (u32 op : unaligned)
		for (u32 k = 0; k < 8; k++)
			for (bool constant : {false, true})
			{
				EeRecSnapshot start;
				eeRecRandomSnapshot(rng, start);
				std::vector<u32> words;
				if (constant)
				{
					eeRecLoadConstantWords(words, EeRecHarnessBase, Data);
					eeRecLoadConstantWords(words, 5, 0x0123456789ABCDEFull);
				}
				else
					words.push_back(rType(0, 9, 5, 0, DSLL));
				words.push_back(iType(op, EeRecHarnessBase, 5, 0x40 + k));
				// The memory and rt as the next instructions see them.
				words.push_back(iType(LD, EeRecHarnessBase, 6, 0x40));
				words.push_back(rType(5, 0, 7, 0, 0x2D));
				EXPECT_EQ("", eeRecCompareBlock(words, start, op * 100 + k)) << op << " k " << k << " constant " << constant;
			}
}

// VF3 holds the loaded quadword itself; VF0 is never written.
TEST_F(EeRecLoadStoreTest, Lqc2LoadsTheAlignedQuadwordIntoVf)
{
	const u32 words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
	for (u32 n = 0; n < 4; n++)
		GuestWrite32(0x100000 + 4 * n, words[n]);
	std::memset(&vu0Regs.VF[0], 0, 16);
	eeRegs.gpr[6].SD[0] = static_cast<s64>(Quad);
	eeRecPlaceBlock({iType(LQC2, 6, 3, 4), iType(LQC2, 6, 0, 4)});
	eeRegs.pc = 0x80000000u | EeRecHarnessCode;
	ASSERT_TRUE(EeRecMachine::RunRecompiled(0x80000000u | EeRecHarnessStop));
	u32 vf3[4], vf0[4];
	std::memcpy(vf3, &vu0Regs.VF[3], 16);
	std::memcpy(vf0, &vu0Regs.VF[0], 16);
	for (u32 n = 0; n < 4; n++)
	{
		EXPECT_EQ(words[n], vf3[n]) << n;
		EXPECT_EQ(0u, vf0[n]) << n;
	}
}

// A load to GPR 0 through a handler page still calls the handler, with a constant and with
// a register base, and changes no register.
TEST_F(EeRecLoadStoreTest, LoadToGprZeroStillReachesTheHandler)
{
	const u32 id = HandlerPage::Register();
	vtlbMapHandlerPages(id, 0x10020000, 0x1000);
	vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
	const EeRecHandCase c = {"LW to GPR 0 through a handler", {iType(LW, 4, 0, 0x10)}, {{4, 0xFFFFFFFFB0020000ull}}, {{0, 0}}};
	std::mt19937 rng(1);
	for (bool constant : {false, true})
	{
		HandlerPage::lastAddress = 0;
		EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant, false));
		EXPECT_EQ(0x10020010u, HandlerPage::lastAddress) << constant;
	}
}

// LQ through a handler page, an MMI read of its register right after (its XMM copy) and SQ of
// it back to the page: what the handler path loaded reaches both.
TEST_F(EeRecLoadStoreTest, QuadwordLoadedThroughAHandlerReachesTheNextInstructions)
{
	const u32 id = HandlerPage::Register();
	vtlbMapHandlerPages(id, 0x10020000, 0x1000);
	vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
	const u64 low = 0x0123456789ABCDEFull, high = 0xFEDCBA9876543210ull;
	const EeRecHandCase c = {"LQ through a handler, POR of its register, SQ back",
		{iType(LQ, 4, 2, 0x40), MipsEncode::mmi(2, 0, 3, 18, 0x29), iType(SQ, 4, 2, 0x80)},
		{{4, 0xFFFFFFFFB0020000ull}}, {{2, low}, {64 + 2, high}, {3, low}, {64 + 3, high}}};
	std::mt19937 rng(1);
	for (bool constant : {false, true})
	{
		std::memset(HandlerPage::bytes + 0x80, 0, 16);
		std::memcpy(HandlerPage::bytes + 0x40, &low, 8);
		std::memcpy(HandlerPage::bytes + 0x48, &high, 8);
		EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant, false));
		EXPECT_EQ(0, std::memcmp(HandlerPage::bytes + 0x40, HandlerPage::bytes + 0x80, 16)) << constant;
	}
}

namespace
{
	enum : u32
	{
		ADDIU = 9, BNE = 5, PADDW = 0x08,
	};

	// The words of 32-bit lanes, as PADDW adds them.
	struct Lanes
	{
		u32 w[4];
	};

	Lanes lanesOf(u64 low, u64 high)
	{
		return {{static_cast<u32>(low), static_cast<u32>(low >> 32), static_cast<u32>(high), static_cast<u32>(high >> 32)}};
	}

	// A loop that branches back to its own start: LQ of 16(a0) (after an LQ of 0(leadingBase)
	// when leadingBase is not 0), PADDW of t2 into it, SQ back, then the store under test, and a
	// count in t3 down to 0. Before it, an SQ of t5 sets the quadword; after it, an LQ reads it
	// back into t6.
	std::vector<u32> storeLoadLoop(u32 storeUnderTest, u32 leadingBase)
	{
		std::vector<u32> words = {iType(SQ, 4, 13, 16)};
		if (leadingBase)
			words.push_back(iType(LQ, leadingBase, 8, 0));
		words.insert(words.end(), {iType(LQ, 4, 9, 16), MipsEncode::mmi(9, 10, 9, 0, PADDW), iType(SQ, 4, 9, 16), storeUnderTest,
									  iType(ADDIU, 11, 11, 0xFFFF)});
		const u32 branch = static_cast<u32>(words.size());
		words.push_back(iType(BNE, 11, 0, 1 - static_cast<s32>(branch + 1)));
		words.push_back(0);
		words.push_back(iType(LQ, 4, 14, 16));
		return words;
	}

	// What the loop leaves: t1 (the last sum) and the quadword (t6) after count passes, each
	// pass adding the step to the quadword after the store under test wrote bytes [offset,
	// offset + size) of it from the value's low bytes (size 0: no write into the quadword).
	void runStoreLoadLoop(Lanes& sum, Lanes& memory, const Lanes& start, const Lanes& step, int count, u32 offset,
		u32 size, u64 value)
	{
		memory = start;
		for (int pass = 0; pass < count; pass++)
		{
			for (int k = 0; k < 4; k++)
				sum.w[k] = memory.w[k] + step.w[k];
			memory = sum;
			u8 bytes[16];
			std::memcpy(bytes, memory.w, 16);
			for (u32 b = 0; b < size; b++)
				bytes[offset + b] = static_cast<u8>(value >> (8 * b));
			std::memcpy(memory.w, bytes, 16);
		}
	}

	EeRecHandCase storeLoadCase(const char* name, u32 storeUnderTest, u64 base, u32 offset, u32 size, u32 leadingBase,
		std::vector<EeRecRegValue> extraInputs = {})
	{
		const u64 startLow = 0x7FFFFFFF00000001ull, startHigh = 0x80000000FFFFFFF0ull;
		const u64 stepLow = 0x0000000300000005ull, stepHigh = 0x0000001100000007ull;
		const u64 value = 0xA1B2C3D4E5F60718ull;
		const int count = 5;
		Lanes sum, memory;
		runStoreLoadLoop(sum, memory, lanesOf(startLow, startHigh), lanesOf(stepLow, stepHigh), count, offset, size, value);
		auto low = [](const Lanes& l) { return l.w[0] | static_cast<u64>(l.w[1]) << 32; };
		auto high = [](const Lanes& l) { return l.w[2] | static_cast<u64>(l.w[3]) << 32; };
		std::vector<EeRecRegValue> inputs = {{4, base}, {10, stepLow}, {64 + 10, stepHigh}, {11, count}, {12, value},
			{13, startLow}, {64 + 13, startHigh}};
		inputs.insert(inputs.end(), extraInputs.begin(), extraInputs.end());
		return {name, storeLoadLoop(storeUnderTest, leadingBase), inputs,
			{{9, low(sum)}, {64 + 9, high(sum)}, {14, low(memory)}, {64 + 14, high(memory)}, {11, 0}}};
	}
}

// A loop whose SQ feeds the next pass's LQ of the same quadword: a store between them into
// that quadword (through the same base, a kseg1 mirror or another register) reaches the load,
// one beside it changes nothing, a quadword on a handler page goes through the handler, and
// a leading LQ through a handler page (whose routine spoils every XMM register) leaves the
// load reading memory. The sums are worked on the host, lane by lane.
TEST_F(EeRecLoadStoreTest, LoopSeesStoresIntoTheQuadwordItStoredAndLoadsBack)
{
	const u32 id = HandlerPage::Register();
	vtlbMapHandlerPages(id, 0x10020000, 0x1000);
	vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
	const u64 handler = 0xFFFFFFFFB0020000ull;
	const u64 mirror = Data - 0x80000000ull + 0xA0000000ull;
	const std::vector<EeRecHandCase> cases = {
		storeLoadCase("no store between", 0, Data, 0, 0, 0),
		storeLoadCase("SW into word 1", iType(SW, 4, 12, 20), Data, 4, 4, 0),
		storeLoadCase("SW into word 3", iType(SW, 4, 12, 28), Data, 12, 4, 0),
		storeLoadCase("SH into halfword 0", iType(SH, 4, 12, 16), Data, 0, 2, 0),
		storeLoadCase("SB into the last byte", iType(SB, 4, 12, 31), Data, 15, 1, 0),
		storeLoadCase("SW into word 2 through the kseg1 mirror", iType(SW, 15, 12, 8), Data, 8, 4, 0, {{15, mirror + 16}}),
		storeLoadCase("SW into word 1 through another register", iType(SW, 15, 12, 4), Data, 4, 4, 0, {{15, Data + 16}}),
		storeLoadCase("SW into the next quadword", iType(SW, 4, 12, 32), Data, 0, 0, 0),
		storeLoadCase("SW into the quadword before", iType(SW, 4, 12, 12), Data, 0, 0, 0),
		storeLoadCase("SW into word 1 after a leading LQ", iType(SW, 4, 12, 20), Data, 4, 4, 4),
		storeLoadCase("no store between, after a leading LQ", 0, Data, 0, 0, 4),
		storeLoadCase("no store between, after a leading LQ through a handler page", 0, Data, 0, 0, 16, {{16, handler}}),
		storeLoadCase("SW into word 1 on a handler page", iType(SW, 4, 12, 20), handler, 4, 4, 4),
		storeLoadCase("no store between on a handler page", 0, handler, 0, 0, 0),
	};
	std::mt19937 rng(0x5171);
	for (const EeRecHandCase& c : cases)
		for (bool constant : {false, true})
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant));
}

// The same loop left at an event test halfway (the cycle limit), its quadword rewritten
// meanwhile as a DMA transfer would, then run on: the load after the re-entry reads memory.
TEST_F(EeRecLoadStoreTest, LoopLeftAtAnEventReadsTheQuadwordAnewOnReentry)
{
	for (bool leadingLoad : {false, true})
	{
		const int count = 200;
		EeRecHandCase c = storeLoadCase("", 0, Data, 0, 0, leadingLoad ? 4 : 0);
		std::vector<u32> words(EeRecHandCaseOffset / 4, 0);
		words.insert(words.end(), c.words.begin(), c.words.end());
		eeRecPlaceBlock(words);
		EeRecSnapshot start;
		std::mt19937 rng(0x5172);
		eeRecRandomSnapshot(rng, start);
		for (const EeRecRegValue& in : c.inputs)
			eeRecSnapshotReg(start, in.reg) = in.value;
		eeRecSnapshotReg(start, 11) = count;
		eeRecLoadSnapshot(start);
		eeRegs.pc = 0x80000000u | EeRecHarnessCode;
		const u32 stop = 0x80000000u | EeRecHarnessStop;
		ASSERT_FALSE(EeRecMachine::RunRecompiled(stop, 1000)) << leadingLoad;
		EeRecSnapshot halfway;
		eeRecTakeSnapshot(halfway);
		const u32 left = halfway.gpr[11].UL[0];
		ASSERT_GT(left, 0u) << leadingLoad;
		ASSERT_LT(left, static_cast<u32>(count - 1)) << leadingLoad;
		const Lanes fresh = {{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
		std::memcpy(halfway.data + 16, fresh.w, 16);
		eeRecLoadSnapshot(halfway);
		ASSERT_TRUE(EeRecMachine::RunRecompiled(stop)) << leadingLoad;
		EeRecSnapshot end;
		eeRecTakeSnapshot(end);
		const Lanes step = lanesOf(0x0000000300000005ull, 0x0000001100000007ull);
		Lanes sum, memory;
		runStoreLoadLoop(sum, memory, fresh, step, static_cast<int>(left), 0, 0, 0);
		for (int k = 0; k < 4; k++)
		{
			EXPECT_EQ(sum.w[k], end.gpr[9].UL[k]) << "lane " << k << (leadingLoad ? " after a leading LQ" : "");
			EXPECT_EQ(sum.w[k], end.gpr[14].UL[k]) << "lane " << k << (leadingLoad ? " after a leading LQ" : "");
		}
	}
}

namespace
{
	struct MissCase
	{
		const char* name;
		std::vector<u32> words; // at the case start
		u32 raiser;             // word index of the access
		bool inDelaySlot;
		bool store;
	};

	// kseg1 0xB8000000 is unconnected physical space: its handlers raise the TLB miss.
	const u64 Unconnected = 0xFFFFFFFFB8000000ull;

	EeRecExceptionState runMiss(const MissCase& c, bool constantBase, bool recompiled)
	{
		std::vector<u32> prefix;
		if (constantBase)
			eeRecLoadConstantWords(prefix, 4, Unconnected);
		return eeRecRunToVector(prefix, c.words, {{4, Unconnected}, {5, 0x5555}}, recompiled);
	}
}

// Cause, EPC and BadVAddr as the exception entry defines them, the load's destination kept,
// nothing after the access run (GPR 6 stays 0), the same under both engines.
TEST_F(EeRecLoadStoreTest, TlbMissInsideAnAccessLeavesTheBlockAtOnce)
{
	const u32 marker = iType(ORI, 0, 6, 1);
	const std::vector<MissCase> cases = {
		{"LW", {iType(LW, 4, 5, 0x10), marker}, 0, false, false},
		{"LB", {iType(LB, 4, 5, 0x10), marker}, 0, false, false},
		{"LD", {iType(LD, 4, 5, 0x10), marker}, 0, false, false},
		{"LQ", {iType(LQ, 4, 5, 0x10), marker}, 0, false, false},
		{"SW", {iType(SW, 4, 5, 0x10), marker}, 0, false, true},
		{"SQ", {iType(SQ, 4, 5, 0x10), marker}, 0, false, true},
		{"LWL", {iType(LWL, 4, 5, 0x11), marker}, 0, false, false},
		{"LW after other work", {iType(ORI, 0, 7, 3), 0, iType(LW, 4, 5, 0x10), marker}, 2, false, false},
		{"LW in a delay slot", {iType(BEQ, 0, 0, 2), iType(LW, 4, 5, 0x10), 0, marker}, 1, true, false},
		{"SD in a delay slot", {iType(BEQ, 0, 0, 2), iType(SD, 4, 5, 0x10), 0, marker}, 1, true, true},
	};
	for (const MissCase& c : cases)
		for (bool constant : {false, true})
		{
			const EeRecExceptionState interp = runMiss(c, constant, false);
			const EeRecExceptionState rec = runMiss(c, constant, true);
			const u32 raiserPc = EeRecHandCaseStart + 4 * c.raiser;
			const std::string name = std::string(c.name) + (constant ? " (constant base)" : " (register base)");
			EXPECT_EQ((c.store ? 12u : 8u) | (c.inDelaySlot ? 0x80000000u : 0), rec.cause) << name;
			EXPECT_EQ(c.inDelaySlot ? raiserPc - 4 : raiserPc, rec.epc) << name;
			// The unconnected space's handler reports the physical address it was given.
			EXPECT_EQ(0x18000010u, rec.badVAddr) << name;
			EXPECT_EQ(0x5555u, rec.gpr[5].UD[0]) << name;
			EXPECT_EQ(0u, rec.gpr[6].UD[0]) << name;
			EXPECT_EQ(interp.cause, rec.cause) << name;
			EXPECT_EQ(interp.epc, rec.epc) << name;
			EXPECT_EQ(interp.badVAddr, rec.badVAddr) << name;
			EXPECT_EQ(interp.status, rec.status) << name;
			EXPECT_EQ(0, std::memcmp(interp.gpr, rec.gpr, sizeof(rec.gpr))) << name;
		}
}
