// The interpreted UNPACK loops of both VIFs, run as the data phase runs them (state left by the
// command phase, all data in hand): against the reference model over the whole grid, and the
// telling cases of the write rules as a hand table.
#include "MachineMemory.h"
#include "VifUnpackMachine.h"

#include "vif/VifUnpack.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Each test feeds UNPACK commands to the loops in vifUnpackLoopTable and compares VU data memory,
// the row registers and NUM with what the command should leave. Both go through RunUnpack, which
// loads a VifUnpackCase into the VIF's state and registers and then calls one loop with the source
// pointer. The grid test computes its expectation with VifUnpackModel and restores memory after
// each case, while the table test spells its expectation out and refills memory with MARK before
// each case. The VIF state and VU memories are global, so the fixture resets them before each
// test.
class VifUnpackTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		MachineMemory::Reset();
		nVifGenerateUnpackRoutines();
		vif0ResetState();
		vif1ResetState();
	}

	// What the command phase leaves, then the loop the data phase picks for the case.
	static void RunUnpack(const VifUnpackCase& c, const u8* src)
	{
		// Must come first: the loop is passed only the source pointer and takes the rest of the
		// command from this state.
		VifUnpackSetUpCommand(c);
		// Bit 0 of the index selects filling, bit 1 a nonzero MODE: CL 2, WL 4, MODE 2 gives 3. WL
		// 0 counts as 256, so CL 0 with WL 0 is filling too.
		vifUnpackLoopTable[c.vif][(c.Filling() ? 1 : 0) + (c.mode != 0 ? 2 : 0)](src);
	}
};
}

// Every vector of both memories and the row registers equal the model's; the other VIF's
// registers, record and memory stay as they were.
TEST_F(VifUnpackTest, LoopsMatchTheReferenceModelOverTheGrid)
{
	// The fixed seed makes a failing case reproducible.
	std::mt19937 random(38);
	// A source starts at offset 4095 at most and the largest command takes 256 x 16 = 4096 bytes;
	// the 64 extra bytes cover reads past the consumed data.
	std::vector<u8> pool(2 * 4096 + 64);
	for (u8& b : pool)
		b = static_cast<u8>(random());
	std::vector<u8> pristine[2];
	for (int vif = 0; vif < 2; ++vif)
	{
		pristine[vif].resize(16 * VifUnpackVectors(vif));
		for (u8& b : pristine[vif])
			b = static_cast<u8>(random());
		std::memcpy(VifUnpackDataMem(vif), pristine[vif].data(), pristine[vif].size());
	}

	int cases = 0;
	int failures = 0;
	std::vector<u8> expected;
	VifUnpackForEachGridCase(random, [&](const VifUnpackCase& c) {
		++cases;
		const int other = 1 - c.vif;
		VifState& otherState = vifState(other);
		VifRegisterBlock& otherRegs = vifRegs(other);
		// Random values in the other VIF make a loop that reads the wrong unit's registers show up
		// as a mismatch; the snapshots are taken after this.
		for (u32& w : otherState.row)
			w = random();
		for (u32& w : otherState.col)
			w = random();
		otherRegs.MASK = random();
		otherRegs.CYCLE = random() & 0xffff;
		otherRegs.MODE = random() & 3;
		otherRegs.NUM = 0;
		const VifState otherBefore = otherState;
		const VifRegisterBlock otherRegsBefore = otherRegs;

		const u8* src = pool.data() + random() % 4096;  // any alignment
		expected = pristine[c.vif];
		u32 row[4];
		// The model updates the row in MODE 2, so it gets a copy.
		std::memcpy(row, c.row, sizeof(row));
		const u32 consumed = VifUnpackModel(c, src, expected.data(), VifUnpackVectors(c.vif), row);
		RunUnpack(c, src);

		// Commands owe whole words: seven S-8 vectors consume 7 bytes, which rounds up to 2 words.
		const bool same = (consumed + 3) / 4 == VifUnpackCmdSize(c)
			&& std::memcmp(expected.data(), VifUnpackDataMem(c.vif), expected.size()) == 0
			&& std::memcmp(row, vifState(c.vif).row, sizeof(row)) == 0 && vifRegs(c.vif).NUM == 0
			&& std::memcmp(&otherBefore, &otherState, sizeof(VifState)) == 0
			&& std::memcmp(&otherRegsBefore, &otherRegs, sizeof(VifRegisterBlock)) == 0
			&& std::memcmp(pristine[other].data(), VifUnpackDataMem(other), pristine[other].size()) == 0;
		// The increment runs for each mismatch, so the total stays right though only the first ten
		// are described.
		if (!same && ++failures <= 10)
			ADD_FAILURE() << VifUnpackDescribe(c) << ": words consumed " << (consumed + 3) / 4 << ", owed "
						  << VifUnpackCmdSize(c);
		std::memcpy(VifUnpackDataMem(c.vif), pristine[c.vif].data(), pristine[c.vif].size());
	});
	EXPECT_EQ(0, failures) << "of " << cases;
	// VIFs, formats, usn, mask bit, MODEs, cycle settings, NUMs and starts: 22464 cases, so a
	// shrunken grid fails.
	EXPECT_EQ(2 * 13 * 2 * 2 * 4 * 9 * 3 * 2, cases);
}

namespace
{
typedef std::array<u32, 4> Lanes;

struct HandCase
{
	const char* what;
	VifUnpackCase c;
	std::vector<u32> source;                    // little-endian words
	std::vector<std::pair<u32, Lanes>> writes;  // vector, lanes; every other vector is untouched
	u32 owedWords;
	Lanes rowAfter;
};

// Stands for an untouched lane, so it must differ from the values the table expects to be written.
const u32 MARK = 0xeeeeeeee;
const Lanes ROW = {0x100, 0x200, 0x300, 0x400};
const Lanes COL = {0x1000, 0x2000, 0x3000, 0x4000};

VifUnpackCase Case(int vif, int format, bool usn, bool masked, u32 mode, u32 cl, u32 wl, u32 num, u32 addr, u32 mask)
{
	VifUnpackCase c = {vif, format, usn, masked, mode, cl, wl, num, addr, mask, {}, {}};
	std::copy(ROW.begin(), ROW.end(), c.row);
	std::copy(COL.begin(), COL.end(), c.col);
	return c;
}

// Source vector i of a V4-32 command: words 16i+1 ... 16i+4.
Lanes S(u32 i)
{
	return {16 * i + 1, 16 * i + 2, 16 * i + 3, 16 * i + 4};
}

std::vector<u32> V4Source(u32 vectors)
{
	std::vector<u32> words;
	for (u32 i = 0; i < vectors; ++i)
		for (u32 w : S(i))
			words.push_back(w);
	return words;
}
}

TEST_F(VifUnpackTest, WriteRulesHandTable)
{
	// 12 >> 2 is 3, so four elements; 12 & 3 is 0, so four bytes each.
	const int v4_32 = 12;
	// The column register is chosen by cycle position, not by lane, so one value fills the vector.
	const Lanes c3All = {COL[3], COL[3], COL[3], COL[3]};
	// MASK has one byte per cycle position, two bits per lane with x lowest. 0xb1 is 10 11 00 01:
	// x takes the row, y data, z is kept, w takes the column. In the CL 2, WL 4 case, fills read
	// the next source vector without consuming it, so S(2) appears at 6, 7 and again at 8.
	const HandCase cases[] = {
		{"CL 4, WL 2 skips two vectors after each two", Case(1, v4_32, false, false, 0, 4, 2, 5, 4, 0), V4Source(5),
			{{4, S(0)}, {5, S(1)}, {8, S(2)}, {9, S(3)}, {12, S(4)}}, 20, ROW},
		{"CL 2, WL 4 fills with the next vector", Case(1, v4_32, false, false, 0, 2, 4, 6, 4, 0), V4Source(4),
			{{4, S(0)}, {5, S(1)}, {6, S(2)}, {7, S(2)}, {8, S(2)}, {9, S(3)}}, 16, ROW},
		{"CL 0, WL 2 writes every vector from the first", Case(0, v4_32, false, false, 0, 0, 2, 3, 10, 0), V4Source(1),
			{{10, S(0)}, {11, S(0)}, {12, S(0)}}, 0, ROW},
		{"WL above 4 takes cycle row 3 and C3", Case(1, v4_32, false, true, 0, 1, 6, 6, 0, 0xaa555500), V4Source(2),
			{{0, S(0)}, {1, ROW}, {2, ROW}, {3, c3All}, {4, c3All}, {5, c3All}}, 4, ROW},
		{"VIF0 wraps after vector 255", Case(0, v4_32, false, false, 0, 1, 1, 4, 254, 0), V4Source(4),
			{{254, S(0)}, {255, S(1)}, {0, S(2)}, {1, S(3)}}, 16, ROW},
		{"VIF1 wraps after vector 1023", Case(1, v4_32, false, false, 0, 1, 1, 4, 1022, 0), V4Source(4),
			{{1022, S(0)}, {1023, S(1)}, {0, S(2)}, {1, S(3)}}, 16, ROW},
		{"S-8 0x80 sign-extended", Case(0, 2, false, false, 0, 1, 1, 1, 3, 0), {0x80},
			{{3, {0xffffff80, 0xffffff80, 0xffffff80, 0xffffff80}}}, 1, ROW},
		{"S-8 0x80 zero-extended", Case(0, 2, true, false, 0, 1, 1, 1, 3, 0), {0x80}, {{3, {0x80, 0x80, 0x80, 0x80}}},
			1, ROW},
		{"V2-16 1 and 0xffff", Case(1, 5, false, false, 0, 1, 1, 1, 7, 0), {0xffff0001},
			{{7, {1, 0xffffffff, 1, 0xffffffff}}}, 1, ROW},
		{"V4-5 0x801f and 0x7fff", Case(0, 15, false, false, 0, 1, 1, 2, 0, 0), {0x7fff801f},
			{{0, {0xf8, 0, 0, 0x80}}, {1, {0xf8, 0xf8, 0xf8, 0}}}, 1, ROW},
		{"V4-5 leaves the row in difference mode", Case(1, 15, true, false, 2, 1, 1, 2, 0, 0), {0x7fff801f},
			{{0, {0xf8, 0, 0, 0x80}}, {1, {0xf8, 0xf8, 0xf8, 0}}}, 1, ROW},
		{"difference mode with fields row, data, keep, column", Case(1, v4_32, false, true, 2, 1, 1, 1, 20, 0xb1),
			V4Source(1), {{20, {ROW[0], ROW[1] + 2, MARK, COL[0]}}}, 4, {ROW[0], ROW[1] + 2, ROW[2], ROW[3]}},
		{"V3-32 puts the next word in w", Case(0, 8, false, false, 0, 1, 1, 2, 5, 0), {1, 2, 3, 4, 5, 6, 7},
			{{5, {1, 2, 3, 4}}, {6, {4, 5, 6, 7}}}, 6, ROW},
	};

	for (const HandCase& h : cases)
	{
		SCOPED_TRACE(h.what);
		const int vif = h.c.vif;
		u32* mem = reinterpret_cast<u32*>(VifUnpackDataMem(vif));
		std::fill(mem, mem + 4 * VifUnpackVectors(vif), MARK);
		std::vector<u32> source = h.source;
		// V3-32 takes w from the word after its vector, so reads can pass the owed words; the
		// zeros keep them inside the buffer.
		source.resize(source.size() + 8, 0);
		EXPECT_EQ(h.owedWords, VifUnpackCmdSize(h.c));
		RunUnpack(h.c, reinterpret_cast<const u8*>(source.data()));

		// Starting from MARK everywhere makes a stray write to any vector fail.
		std::vector<Lanes> expected(VifUnpackVectors(vif), Lanes{MARK, MARK, MARK, MARK});
		for (const auto& write : h.writes)
			expected[write.first] = write.second;
		for (u32 v = 0; v < VifUnpackVectors(vif); ++v)
		{
			const Lanes got = {mem[4 * v], mem[4 * v + 1], mem[4 * v + 2], mem[4 * v + 3]};
			EXPECT_EQ(expected[v], got) << "vector " << v;
		}
		const Lanes row = {vifState(vif).row[0], vifState(vif).row[1], vifState(vif).row[2], vifState(vif).row[3]};
		EXPECT_EQ(h.rowAfter, row);
		EXPECT_EQ(0u, vifRegs(vif).NUM);
	}
}
