// The MMI translators under each host feature set (SSE2 only, SSSE3, SSE4.1; the bits are
// cleared in hostCpu and the recompiler reset): random MMI blocks against the interpreter,
// and the instruction set's edge values worked by hand, with rd distinct from and equal to
// the sources, operands loaded from memory and already held in XMM registers.
#include "ConsoleCapture.h"
#include "EeRecHarness.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCore.h"

#include "emitter/HostCpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
	struct FeatureSet
	{
		const char* name;
		u32 cleared;
	};
	const FeatureSet featureSets[] = {
		{"SSE2 only", HostCpu_SSSE3 | HostCpu_SSE41},
		{"SSSE3", HostCpu_SSE41},
		{"SSE4.1", 0},
	};

	const u32 Entry = 0x80000000u | EeRecHarnessCode;
	const u32 Stop = 0x80000000u | EeRecHarnessStop;

	// MMI-class word: funct selects the class (0x08 MMI0, 0x28 MMI1, 0x09 MMI2, 0x29 MMI3) or
	// the instruction, sa the sub-function or the shift amount.
	u32 mmiWord(u32 funct, u32 sa, u32 rs, u32 rt, u32 rd)
	{
		return MipsEncode::mmi(rs, rt, rd, sa, funct);
	}

	R5900Quad quad(u32 w0, u32 w1, u32 w2, u32 w3)
	{
		R5900Quad q;
		q.UL[0] = w0;
		q.UL[1] = w1;
		q.UL[2] = w2;
		q.UL[3] = w3;
		return q;
	}

	std::string hex(const R5900Quad& q)
	{
		char text[48];
		std::snprintf(text, sizeof(text), "%08x_%08x_%08x_%08x", q.UL[3], q.UL[2], q.UL[1], q.UL[0]);
		return text;
	}

	class EeRecMmiTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
		const u32 hostBits = hostCpu.FeatureBits;

		void TearDown() override
		{
			hostCpu.FeatureBits = hostBits;
			eeRecJustReset = 0;
			eeRecReset();
		}

		// Translation reads the bits; blocks translated under the previous set are thrown away.
		void Use(const FeatureSet& set)
		{
			hostCpu.FeatureBits = hostBits & ~set.cleared;
			eeRecJustReset = 0;
			eeRecReset();
		}

		EeRecSnapshot Start(u32 seed)
		{
			std::mt19937 rng(seed);
			EeRecSnapshot start;
			eeRecRandomSnapshot(rng, start);
			return start;
		}

		// The block run from the snapshot under the recompiler; the state it leaves.
		EeRecSnapshot RunRecompiled(const std::vector<u32>& words, const EeRecSnapshot& start)
		{
			eeRecPlaceBlock(words);
			eeRecLoadSnapshot(start);
			eeRegs.pc = Entry;
			EXPECT_TRUE(EeRecMachine::RunRecompiled(Stop));
			EeRecSnapshot end;
			eeRecTakeSnapshot(end);
			return end;
		}
	};

	// POR r, r, 0: r's value moves into a dirty XMM register before the instruction tested.
	u32 intoXmm(u32 r) { return mmiWord(0x29, 18, r, 0, r); }
}

TEST_F(EeRecMmiTest, RandomMmiBlocksMatchTheInterpreterUnderEveryFeatureSet)
{
	for (const FeatureSet& set : featureSets)
	{
		Use(set);
		const auto mmiCase = [](std::mt19937& rng, EeRecSnapshot& start) {
			eeRecRandomSnapshot(rng, start);
			return eeRecRandomMmiBlock(rng, 4 + static_cast<int>(rng() % 40));
		};
		recCompareSeeds<EeRecEngines>(1, 2000, 3, mmiCase,
			[&set](const std::string& report) { ADD_FAILURE() << set.name << "\n" << report; });
	}
}

// Lane-wise edge values: rs in GPR 1 (or 0 where the case says), rt in GPR 2; rd is GPR 3,
// then rt, then rs, each with the operands in memory, in XMM registers, and in memory with
// XMM0 taken by another GPR (so that the operands land in other registers).
TEST_F(EeRecMmiTest, EdgeValuesGiveTheArchitectedLanes)
{
	struct Case
	{
		const char* name;
		u32 funct, sa, rs;
		R5900Quad s, t, expect;
	};
	const Case cases[] = {
		{"PADDSW", 0x08, 16, 1, quad(0x7FFFFFFF, 0x80000000, 5, 0xFFFFFFFF), quad(1, 0xFFFFFFFF, 7, 1),
			quad(0x7FFFFFFF, 0x80000000, 12, 0)},
		{"PSUBSW", 0x08, 17, 1, quad(0x80000000, 0x7FFFFFFF, 5, 0), quad(1, 0xFFFFFFFF, 7, 0x80000000),
			quad(0x80000000, 0x7FFFFFFF, 0xFFFFFFFE, 0x7FFFFFFF)},
		{"PADDUW", 0x28, 16, 1, quad(0xFFFFFFFF, 1, 0x80000000, 0), quad(1, 2, 0x80000000, 0),
			quad(0xFFFFFFFF, 3, 0xFFFFFFFF, 0)},
		{"PSUBUW", 0x28, 17, 1, quad(1, 5, 0x80000000, 0xFFFFFFFF), quad(2, 3, 1, 0xFFFFFFFF),
			quad(0, 2, 0x7FFFFFFF, 0)},
		{"PABSW", 0x28, 1, 1, quad(9, 9, 9, 9), quad(0x80000000, 0xFFFFFFFF, 5, 0x80000001),
			quad(0x7FFFFFFF, 1, 5, 0x7FFFFFFF)},
		{"PABSH", 0x28, 5, 1, quad(9, 9, 9, 9), quad(0xFFFF8000, 0x7FFF0003, 0x00008001, 0xFFFE0001),
			quad(0x00017FFF, 0x7FFF0003, 0x00007FFF, 0x00020001)},
		{"PSUBB", 0x08, 9, 1, quad(0x10203040, 0, 0x80808080, 0xFFFFFFFF), quad(0x01020304, 0x01010101, 0x01FF7F80, 0x01020304),
			quad(0x0F1E2D3C, 0xFFFFFFFF, 0x7F810100, 0xFEFDFCFB)},
		{"PCGTW", 0x08, 2, 1, quad(1, 0xFFFFFFFF, 0x80000000, 5), quad(0, 0, 0x7FFFFFFF, 5),
			quad(0xFFFFFFFF, 0, 0, 0)},
		{"PADSBH", 0x28, 4, 1, quad(0x00050003, 0x80000001, 0x00010002, 0x7FFF0003),
			quad(0x00010004, 0x00010001, 0x00030004, 0x00010005), quad(0x0004FFFF, 0x7FFF0000, 0x00040006, 0x80000008)},
		{"PEXTLW rs=0", 0x08, 18, 0, quad(0, 0, 0, 0), quad(0x11111111, 0x22222222, 0x33333333, 0x44444444),
			quad(0x11111111, 0, 0x22222222, 0)},
		{"PPACB", 0x08, 27, 1, quad(0x44332211, 0x88776655, 0xCCBBAA99, 0x00FFEEDD),
			quad(0x80FF7F01, 0x12345678, 0xFEDCBA98, 0x76543210), quad(0x3478FF01, 0x5410DC98, 0x77553311, 0xFFDDBB99)},
		{"PPACB rs=0", 0x08, 27, 0, quad(0, 0, 0, 0), quad(0x80FF7F01, 0x12345678, 0xFEDCBA98, 0x76543210),
			quad(0x3478FF01, 0x5410DC98, 0, 0)},
	};
	for (const FeatureSet& set : featureSets)
	{
		Use(set);
		for (const Case& c : cases)
			for (const u32 rd : {3u, 2u, c.rs})
				for (const int placing : {0, 1, 2})
				{
					if (rd == 0)
						continue;
					EeRecSnapshot start = Start(49);
					start.gpr[c.rs] = c.s;
					start.gpr[2] = c.t;
					std::vector<u32> words;
					if (placing == 1)
						words = {intoXmm(c.rs), intoXmm(2)};
					else if (placing == 2)
						words.push_back(intoXmm(20));
					words.push_back(mmiWord(c.funct, c.sa, c.rs, 2, rd));
					const EeRecSnapshot end = RunRecompiled(words, start);
					const char* const where[] = {"", " operands in XMM", " XMM0 taken"};
					EXPECT_EQ(hex(c.expect), hex(end.gpr[rd])) << set.name << " " << c.name << " rd=" << rd << where[placing];
				}
	}
}

// PLZCW counts the bits after bit 31 equal to it, per low word; rd's upper half stays.
TEST_F(EeRecMmiTest, PlzcwCountsLeadingSignBitsOfBothLowWords)
{
	const struct
	{
		u32 w0, w1, c0, c1;
	} cases[] = {{1, 0x80000000, 30, 0}, {0, 0xFFFFFFFF, 31, 31}, {0x00008000, 0xFFFF0000, 15, 15}};
	for (const auto& c : cases)
		for (const u32 rd : {3u, 1u})
		{
			EeRecSnapshot start = Start(7);
			start.gpr[1] = quad(c.w0, c.w1, 0xAAAA0001, 0xAAAA0002);
			const R5900Quad before = start.gpr[rd];
			const EeRecSnapshot end = RunRecompiled({mmiWord(0x04, 0, 1, 0, rd)}, start);
			EXPECT_EQ(hex(quad(c.c0, c.c1, before.UL[2], before.UL[3])), hex(end.gpr[rd])) << std::hex << c.w0 << " " << c.w1;
		}
}

// PMFHL.SH saturates the words of LO and HI to halfwords, in the order LO.w0, LO.w1, HI.w0,
// HI.w1, LO.w2, LO.w3, HI.w2, HI.w3.
TEST_F(EeRecMmiTest, PmfhlShSaturatesToSignedHalfwords)
{
	EeRecSnapshot start = Start(3);
	start.lo = quad(0x00012345, 0xFFFF0000, 5, 0xFFFFFFFF);
	start.hi = quad(0x7FFF, 0x8000, 0xFFFF8000, 0x80000000);
	const EeRecSnapshot end = RunRecompiled({mmiWord(0x30, 4, 0, 0, 3)}, start);
	EXPECT_EQ(hex(quad(0x80007FFF, 0x7FFF7FFF, 0xFFFF0005, 0x80008000)), hex(end.gpr[3]));
}

// Undefined forms change nothing, as under the interpreter; PMFHL says so when translated.
TEST_F(EeRecMmiTest, UndefinedPmfhlAndPmthlFormsChangeNothing)
{
	for (u32 sa = 5; sa < 32; sa++)
	{
		const EeRecSnapshot start = Start(sa);
		ConsoleCapture console;
		const EeRecSnapshot end = RunRecompiled({mmiWord(0x30, sa, 1, 2, 3)}, start);
		EXPECT_EQ("", eeRecCompareSnapshots(start, end)) << "PMFHL sa " << sa;
		EXPECT_TRUE(console.Contains("PMFHL??  *orvex head esplode!*")) << sa;
	}
	for (u32 sa = 1; sa < 32; sa++)
	{
		const EeRecSnapshot start = Start(sa);
		const EeRecSnapshot end = RunRecompiled({mmiWord(0x31, sa, 1, 2, 3)}, start);
		EXPECT_EQ("", eeRecCompareSnapshots(start, end)) << "PMTHL sa " << sa;
	}
}

// rd = the 16 bytes SA bytes into rt (low) : rs (high), with rs = rt + 1 (one load from the
// register file) and not; an SA beyond 15 (a loaded state may hold one) counts modulo 16.
TEST_F(EeRecMmiTest, QfsrvFunnelsBytesByTheMaskedShiftAmount)
{
	const R5900Quad t = quad(0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C);
	const R5900Quad s = quad(0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C);
	const struct
	{
		u32 sa;
		R5900Quad expect;
	} cases[] = {
		{0, t},
		{8, quad(t.UL[2], t.UL[3], s.UL[0], s.UL[1])},
		{0x1234, quad(t.UL[1], t.UL[2], t.UL[3], s.UL[0])},
		{0xFFFFFFFF, quad(0x1211100F, 0x16151413, 0x1A191817, 0x1E1D1C1B)},
	};
	for (const auto& c : cases)
		for (const u32 rt : {4u, 6u})
			for (const u32 rd : {9u, 5u, 4u})
			{
				EeRecSnapshot start = Start(5);
				start.gpr[rt] = t;
				start.gpr[5] = s;
				start.sa = c.sa;
				const EeRecSnapshot end = RunRecompiled({mmiWord(0x28, 27, 5, rt, rd)}, start);
				EXPECT_EQ(hex(c.expect), hex(end.gpr[rd])) << "sa " << c.sa << " rt " << rt << " rd " << rd;
			}
}

// Signed word products: the SSE4.1 form and the interpreter call agree with the hand values.
TEST_F(EeRecMmiTest, PmultwGivesTheSameProductsWithAndWithoutSse41)
{
	for (const FeatureSet& set : featureSets)
	{
		Use(set);
		EeRecSnapshot start = Start(11);
		start.gpr[1] = quad(0xFFFFFFFE, 0x12345678, 3, 0x9ABCDEF0);
		start.gpr[2] = quad(3, 0x0FEDCBA9, 0x80000000, 0x87654321);
		const EeRecSnapshot end = RunRecompiled({mmiWord(0x09, 12, 1, 2, 3)}, start);
		EXPECT_EQ(hex(quad(0xFFFFFFFA, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFE)), hex(end.gpr[3])) << set.name;
		EXPECT_EQ(hex(quad(0xFFFFFFFA, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF)), hex(end.lo)) << set.name;
		EXPECT_EQ(hex(quad(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF)), hex(end.hi)) << set.name;
	}
}

// The HI/LO moves with values the MMI translators left in XMM registers.
TEST_F(EeRecMmiTest, HiLoMovesKeepTheUpperHalvesHeldInXmm)
{
	EeRecSnapshot start = Start(13);
	start.gpr[1] = quad(1, 2, 3, 4);
	start.gpr[2] = quad(0x10, 0x20, 0x30, 0x40);
	start.lo = quad(0xA0, 0xA1, 0xA2, 0xA3);
	// PADDW 3, 1, 2 leaves rd in XMM with a live upper half; MFLO 3 replaces only the low one.
	EeRecSnapshot end = RunRecompiled({mmiWord(0x08, 0, 1, 2, 3), 0x00001812}, start);
	EXPECT_EQ(hex(quad(0xA0, 0xA1, 0x33, 0x44)), hex(end.gpr[3]));
	// PMTLO 2 puts LO in XMM, PADDW 4 = 1 + 2 in XMM; MTLO 4 then gives LO rs's low and LO's
	// own upper 64 bits.
	end = RunRecompiled({mmiWord(0x29, 9, 2, 0, 0), mmiWord(0x08, 0, 1, 2, 4), 0x00800013}, start);
	EXPECT_EQ(hex(quad(0x11, 0x22, 0x30, 0x40)), hex(end.lo));
	EXPECT_EQ(hex(quad(0x11, 0x22, 0x33, 0x44)), hex(end.gpr[4]));
	// DSLL 3, 1, 1 leaves rd in MMX, PMTLO 2 puts LO in XMM: MFLO 3 moves register to register
	// and rd's upper half stays in memory.
	end = RunRecompiled({(1u << 16) | (3u << 11) | (1u << 6) | 0x38, mmiWord(0x29, 9, 2, 0, 0), 0x00001812}, start);
	EXPECT_EQ(hex(quad(0x10, 0x20, start.gpr[3].UL[2], start.gpr[3].UL[3])), hex(end.gpr[3]));
}

// The single-load QFSRV reads its neighbours from the register file: a constant rt and an
// rs whose newest value is in a dirty XMM register are stored there first.
TEST_F(EeRecMmiTest, QfsrvFromNeighbourRegistersSeesConstantsAndXmmCopies)
{
	EeRecSnapshot start = Start(17);
	start.gpr[4] = quad(0x11, 0x22, 0x33, 0x44);
	start.gpr[5] = quad(0x100, 0x200, 0x300, 0x400);
	start.sa = 4;
	// LUI 4, 0x8001; PADDW 5, 5, 5; QFSRV 9, 5, 4
	const EeRecSnapshot end = RunRecompiled(
		{(15u << 26) | (4u << 16) | 0x8001, mmiWord(0x08, 0, 5, 5, 5), mmiWord(0x28, 27, 5, 4, 9)}, start);
	EXPECT_EQ(hex(quad(0xFFFFFFFF, 0x33, 0x44, 0x200)), hex(end.gpr[9]));
}

// An instruction left to the interpreter writes rd behind a known constant: the next
// instruction must read what it wrote (PMFHL.SLW everywhere, PMULTW without SSE4.1).
TEST_F(EeRecMmiTest, InterpretedFormsOverwriteAKnownConstant)
{
	for (const FeatureSet& set : featureSets)
	{
		Use(set);
		EeRecSnapshot start = Start(19);
		start.lo = quad(5, 0, 0, 0);
		start.hi = quad(0, 0, 1, 0);
		start.gpr[1] = quad(7, 0, 0, 0);
		start.gpr[2] = quad(6, 0, 0, 0);
		// LUI 3, 0x1234; PMFHL.SLW 3; ADDIU 4, 3, 1; LUI 5, 0x1234; PMULTW 5, 1, 2; ADDIU 6, 5, 1
		const EeRecSnapshot end = RunRecompiled({(15u << 26) | (3u << 16) | 0x1234, mmiWord(0x30, 2, 0, 0, 3),
			(9u << 26) | (3u << 21) | (4u << 16) | 1, (15u << 26) | (5u << 16) | 0x1234, mmiWord(0x09, 12, 1, 2, 5),
			(9u << 26) | (5u << 21) | (6u << 16) | 1}, start);
		EXPECT_EQ(hex(quad(5, 0, 0x7FFFFFFF, 0)), hex(end.gpr[3])) << set.name;
		EXPECT_EQ(6u, end.gpr[4].UL[0]) << set.name;
		EXPECT_EQ(43u, end.gpr[6].UL[0]) << set.name;
	}
}

// Host instructions are chosen by the feature bits read at translation time: the compiled
// block of the feature-dependent forms holds SSSE3 and SSE4.1 instructions (named by GNU
// objdump) exactly when the set has them.
TEST_F(EeRecMmiTest, FeatureBitsSelectTheHostInstructions)
{
	// GPR 20 in XMM0 and PADDSW of GPRs 1 and 2 (its blend needs XMM0 free of operands), then PABSW,
	// PABSH, PMAXW, PMINW, PMTHL, PSRAVW, PMULTW, PMADDW, PMSUBW, PMULTUW, PMADDUW, PPACB, PSUBUW
	const std::vector<u32> words = {intoXmm(20), mmiWord(0x08, 16, 1, 2, 15), mmiWord(0x28, 1, 0, 2, 3),
		mmiWord(0x28, 5, 0, 2, 4), mmiWord(0x08, 3, 1, 2, 5), mmiWord(0x28, 3, 1, 2, 6), mmiWord(0x31, 0, 1, 0, 0),
		mmiWord(0x29, 3, 1, 2, 7), mmiWord(0x09, 12, 1, 2, 8), mmiWord(0x09, 0, 1, 2, 9), mmiWord(0x09, 4, 1, 2, 10),
		mmiWord(0x29, 12, 1, 2, 11), mmiWord(0x29, 0, 1, 2, 12), mmiWord(0x08, 27, 1, 2, 13), mmiWord(0x28, 17, 1, 2, 14)};
	const char* const ssse3[] = {"pabsd", "pabsw", "pshufb"};
	const char* const sse41[] = {"pmaxsd", "pminsd", "blendps", "pmovsxdq", "pmuldq", "pmaxud", "blendvps"};
	TempDir dir;
	for (const FeatureSet& set : featureSets)
	{
		Use(set);
		RunRecompiled(words, Start(23));
		const int found = eeRecBlockIndex.FindLast(EeRecHarnessCode);
		ASSERT_GE(found, 0);
		const RecBlockEntry& block = eeRecBlockIndex.blockList[found];
		ASSERT_EQ(EeRecHarnessCode, block.startPc);
		const u8* code = reinterpret_cast<const u8*>(static_cast<uptr>(block.hostCode));
		WriteBytesFile(dir.File("block.bin"), std::vector<uint8_t>(code, code + block.hostSize));
		const std::string command = std::string(ORVEX_GNU_OBJDUMP) + " -D -b binary -mi386 -M intel " + dir.File("block.bin")
			+ " > " + dir.File("block.txt");
		ASSERT_EQ(0, std::system(command.c_str()));
		const std::string text = ReadTextFile(dir.File("block.txt"));
		for (const char* name : ssse3)
			EXPECT_EQ(!(set.cleared & HostCpu_SSSE3), text.find(std::string("\t") + name + " ") != std::string::npos)
				<< set.name << " " << name;
		for (const char* name : sse41)
			EXPECT_EQ(!(set.cleared & HostCpu_SSE41), text.find(std::string("\t") + name + " ") != std::string::npos)
				<< set.name << " " << name;
	}
}
