// The register-usage analysis against records written by hand from the instruction set's rules:
// words come from the kit's encoder, each analysed into a record filled with a sentinel first, so
// the fields a routine must leave alone are checked too. Then every unassigned slot, and the two
// units' tables slot by slot.
#include "VuEncoder.h"
#include "vu/VuRegisters.h"
#include "vu/VuUsage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// The mask bits as the instruction set defines them, written out here rather than taken from
	// the header.
	const u32 ST = 1u << 16, MAC = 1u << 17, CLIP = 1u << 18, ACC = 1u << 19, R = 1u << 20, I = 1u << 21, Q = 1u << 22,
			  P = 1u << 23, VF0 = 1u << 24;
	// Bit n stands for VIn, and VI0 has a bit as well. Only 0 to 15 name integer registers here;
	// from 16 upward the bits are the special ones above.
	u32 vi(int n)
	{
		return 1u << n;
	}

	// Negative, so it can't be mistaken for a real mask or count, including the mask 0 that SQRT
	// writes and the 0xff of the conversions.
	const int K = -1;  // a lane mask or cycle count the routine must not write
	// No row expects this value in any field, so a field still holding it was not written.
	const u8 SENTINEL_BYTE = 0xa5;

	// The pipe numbers superVU and the interpreters agree on.
	const VuPipe NONE = VuPipe(0), FMAC = VuPipe(1), FDIV = VuPipe(2), EFU = VuPipe(3), IALU = VuPipe(4), BRANCH = VuPipe(5),
				 XGKICK = VuPipe(6);

	typedef VuOperands Ops;

	// One hand-written row, filled by position. Register fields and the two VI masks are compared
	// in every row; K is meaningful only for the lane masks and the cycle count.
	struct UsageCase
	{
		const char* mnemonic;
		Ops ops;
		VuPipe pipe;
		// Register 0 means either VF0 or no VF target. Lane masks run 8 for x, 4 for y, 2 for z, 1
		// for w.
		int vfWrite, vfWriteLanes;
		int vfRead0, vfRead0Lanes;
		int vfRead1, vfRead1Lanes;
		// Besides integer registers these masks carry the flags, ACC, R, I, Q, P and, in viRead, a
		// bit for reads of VF0 that count.
		u32 viWrite, viRead;
		// K where the routine leaves the count alone, which is not the same as 0: IADDIU writes 0,
		// LQ writes nothing.
		int cycles;
	};

	VuRegUsage sentinelRecord()
	{
		VuRegUsage r;
		// Filling the bytes of the whole object, padding too, lets the unassigned-slot test
		// compare entire records with memcmp.
		std::memset(&r, SENTINEL_BYTE, sizeof(r));
		return r;
	}

	VuRegUsage expectedRecord(const UsageCase& c)
	{
		// Starting from the sentinel makes a K field expect 0xa5, so the comparison fails if the
		// routine writes there.
		VuRegUsage r = sentinelRecord();
		const auto lanes = [](int v, u8& field) {
			if (v != K)
				field = static_cast<u8>(v);
		};
		r.pipe = c.pipe;
		r.vfWrite = static_cast<u8>(c.vfWrite);
		r.vfRead0 = static_cast<u8>(c.vfRead0);
		r.vfRead1 = static_cast<u8>(c.vfRead1);
		lanes(c.vfWriteLanes, r.vfWriteLanes);
		lanes(c.vfRead0Lanes, r.vfRead0Lanes);
		lanes(c.vfRead1Lanes, r.vfRead1Lanes);
		r.viWrite = c.viWrite;
		r.viRead = c.viRead;
		if (c.cycles != K)
			r.cycles = c.cycles;
		return r;
	}

	VuHalf halfOf(const std::string& mnemonic)
	{
		// The half comes from the encoder's own table, so rows need not state it. A misspelt
		// mnemonic throws and fails the test instead of being analysed as some other instruction.
		for (const VuInstructionInfo& info : vuInstructionTable())
			if (info.mnemonic == mnemonic)
				return info.half;
		throw std::invalid_argument("unknown VU mnemonic " + mnemonic);
	}

	VuRegUsage analyse(VuRegisters& unit, VuHalf half, u32 word)
	{
		VuRegUsage r = sentinelRecord();
		// The usage routines take the instruction from the unit's code register, not from an
		// argument, so it has to be set before the call. It stays changed afterwards.
		unit.code = word;
		if (half == VuHalf::Upper)
			vuUsageUpper(unit, r);
		else
			vuUsageLower(unit, r);
		return r;
	}

	void expectRecord(const VuRegUsage& expected, const VuRegUsage& actual, const std::string& what)
	{
		// Fields are compared one by one, not with memcmp, so that a failure names the field; the
		// casts let the pipe print as a number.
		EXPECT_EQ(static_cast<int>(expected.pipe), static_cast<int>(actual.pipe)) << what << ": pipe";
		EXPECT_EQ(expected.vfWrite, actual.vfWrite) << what << ": vfWrite";
		EXPECT_EQ(expected.vfWriteLanes, actual.vfWriteLanes) << what << ": vfWriteLanes";
		EXPECT_EQ(expected.vfRead0, actual.vfRead0) << what << ": vfRead0";
		EXPECT_EQ(expected.vfRead0Lanes, actual.vfRead0Lanes) << what << ": vfRead0Lanes";
		EXPECT_EQ(expected.vfRead1, actual.vfRead1) << what << ": vfRead1";
		EXPECT_EQ(expected.vfRead1Lanes, actual.vfRead1Lanes) << what << ": vfRead1Lanes";
		EXPECT_EQ(expected.viWrite, actual.viWrite) << what << ": viWrite";
		EXPECT_EQ(expected.viRead, actual.viRead) << what << ": viRead";
		EXPECT_EQ(expected.cycles, actual.cycles) << what << ": cycles";
	}

	void checkCases(const std::vector<UsageCase>& cases)
	{
		// The index counts from 0 within the list passed in, and with the encoded word it
		// identifies a row when a mnemonic occurs several times.
		for (size_t i = 0; i < cases.size(); ++i)
		{
			const UsageCase& c = cases[i];
			const u32 word = vuEncode(c.mnemonic, c.ops);
			char what[96];
			std::snprintf(what, sizeof(what), "case %zu, %s (%08x)", i, c.mnemonic, word);
			// Rows are analysed on VU0 only; the last test in the file ties VU1's records to
			// VU0's.
			expectRecord(expectedRecord(c), analyse(vu0Regs, halfOf(c.mnemonic), word), what);
		}
	}

	Ops ops()
	{
		// Operands not set encode as 0, and rows lean on this: MULw with only Dest given has fd,
		// fs and ft all VF0.
		return Ops();
	}
}

TEST(VuUsageTest, UpperArithmeticRows)
{
	checkCases({
		// Broadcast forms: ft's lane is the opcode's bc.
		{"ADDx", ops().Dest(15).Fd(1).Fs(2).Ft(3), FMAC, 1, 15, 2, 15, 3, 8, 0, 0, K},
		{"SUBy", ops().Dest(12).Fd(4).Fs(5).Ft(6), FMAC, 4, 12, 5, 12, 6, 4, 0, 0, K},
		{"MINIw", ops().Dest(1).Fd(7).Fs(0).Ft(7), FMAC, 7, 1, 0, 1, 7, 1, 0, VF0, K},
		{"ADDx", ops().Dest(15).Fd(1).Fs(3).Ft(0), FMAC, 1, 15, 3, 15, 0, 8, 0, VF0, K},
		{"MADDx", ops().Dest(15).Fd(1).Fs(3).Ft(0), FMAC, 1, 15, 3, 15, 0, 8, 0, ACC, K},
		{"MADDz", ops().Dest(2).Fd(9).Fs(0).Ft(2), FMAC, 9, 2, 0, 2, 2, 2, 0, ACC | VF0, K},
		{"MADDy", ops().Dest(15).Fd(9).Fs(0).Ft(0), FMAC, 9, 15, 0, 15, 0, 4, 0, ACC, K},
		{"MADDw", ops().Dest(15).Fd(9).Fs(0).Ft(0), FMAC, 9, 15, 0, 15, 0, 1, 0, ACC | VF0, K},
		{"MADDw", ops().Dest(15).Fd(9).Fs(3).Ft(0), FMAC, 9, 15, 3, 15, 0, 1, 0, ACC, K},
		{"MSUBy", ops().Dest(15).Fd(9).Fs(3).Ft(0), FMAC, 9, 15, 3, 15, 0, 4, 0, ACC | VF0, K},
		{"MSUBw", ops().Dest(3).Fd(10).Fs(11).Ft(12), FMAC, 10, 3, 11, 3, 12, 1, 0, ACC, K},
		// MAX of VF0 with itself reads VF0 for nothing.
		{"MAXx", ops().Dest(15).Fd(1).Fs(0).Ft(0), FMAC, 1, 15, 0, 15, 0, 8, 0, 0, K},
		{"MAXy", ops().Dest(15).Fd(1).Fs(0).Ft(5), FMAC, 1, 15, 0, 15, 5, 4, 0, VF0, K},
		{"MAXz", ops().Dest(15).Fd(1).Fs(5).Ft(0), FMAC, 1, 15, 5, 15, 0, 2, 0, VF0, K},
		{"MAXw", ops().Dest(15).Fd(1).Fs(5).Ft(6), FMAC, 1, 15, 5, 15, 6, 1, 0, 0, K},
		// MULw by VF0.w multiplies by 1: no zero-lane rule.
		{"MULw", ops().Dest(15), FMAC, 0, 15, 0, 15, 0, 1, 0, VF0, K},
		{"MULw", ops().Dest(4).Fd(2).Fs(3).Ft(0), FMAC, 2, 4, 3, 4, 0, 1, 0, 0, K},
		// Q and I forms have no second VF operand.
		{"MULq", ops().Dest(10).Fd(2).Fs(3), FMAC, 2, 10, 3, 10, 0, K, 0, Q, K},
		{"ADDq", ops().Dest(15).Fd(2).Fs(0), FMAC, 2, 15, 0, 15, 0, K, 0, Q | VF0, K},
		{"SUBq", ops().Dest(1).Fd(31).Fs(30), FMAC, 31, 1, 30, 1, 0, K, 0, Q, K},
		{"MADDq", ops().Dest(15).Fd(2).Fs(3), FMAC, 2, 15, 3, 15, 0, K, 0, ACC | Q, K},
		{"MSUBq", ops().Dest(15).Fd(2).Fs(0), FMAC, 2, 15, 0, 15, 0, K, 0, ACC | Q | VF0, K},
		{"MAXi", ops().Dest(8).Fd(2).Fs(3), FMAC, 2, 8, 3, 8, 0, K, 0, I, K},
		{"MULi", ops().Dest(15).Fd(2).Fs(0), FMAC, 2, 15, 0, 15, 0, K, 0, I | VF0, K},
		{"MINIi", ops().Dest(6).Fd(4).Fs(5), FMAC, 4, 6, 5, 6, 0, K, 0, I, K},
		{"ADDi", ops().Dest(15).Fd(4).Fs(5), FMAC, 4, 15, 5, 15, 0, K, 0, I, K},
		{"SUBi", ops().Dest(15).Fd(4).Fs(5), FMAC, 4, 15, 5, 15, 0, K, 0, I, K},
		{"MADDi", ops().Dest(15).Fd(4).Fs(5), FMAC, 4, 15, 5, 15, 0, K, 0, ACC | I, K},
		{"MSUBi", ops().Dest(2).Fd(4).Fs(0), FMAC, 4, 2, 0, 2, 0, K, 0, ACC | I | VF0, K},
		// Lane-by-lane forms read ft's dest lanes.
		{"ADD", ops().Dest(6).Fd(1).Fs(2).Ft(7), FMAC, 1, 6, 2, 6, 7, 6, 0, 0, K},
		{"MUL", ops().Dest(15).Fd(1).Fs(2).Ft(0), FMAC, 1, 15, 2, 15, 0, 15, 0, VF0, K},
		{"MAX", ops().Dest(15).Fd(1).Fs(0).Ft(0), FMAC, 1, 15, 0, 15, 0, 15, 0, VF0, K},
		{"SUB", ops().Dest(9).Fd(1).Fs(2).Ft(3), FMAC, 1, 9, 2, 9, 3, 9, 0, 0, K},
		{"MINI", ops().Dest(9).Fd(1).Fs(0).Ft(3), FMAC, 1, 9, 0, 9, 3, 9, 0, VF0, K},
		{"MADD", ops().Dest(15).Fd(1).Fs(2).Ft(3), FMAC, 1, 15, 2, 15, 3, 15, 0, ACC, K},
		{"MSUB", ops().Dest(5).Fd(1).Fs(2).Ft(0), FMAC, 1, 5, 2, 5, 0, 5, 0, ACC | VF0, K},
		{"OPMSUB", ops().Fd(1).Fs(2).Ft(3), FMAC, 1, 14, 2, 14, 3, 14, 0, ACC, K},
		{"OPMSUB", ops().Fd(1).Fs(0).Ft(3), FMAC, 1, 14, 0, 14, 3, 14, 0, ACC | VF0, K},
	});
}

TEST(VuUsageTest, UpperAccumulatorConversionAndClipRows)
{
	// A partial write keeps the accumulator's other lanes, so its old value matters: ADDAx into
	// all lanes reads no ACC, into x alone it does. OPMULA writes only x, y and z (14), so it
	// counts as partial too. Conversions and ABS store 0xff in the second lane mask, which differs
	// from leaving it alone. CLIP both reads and writes the clip flags, because it shifts the old
	// judgements along. NOP still writes its pipe, register and VI fields, so its record is not an
	// untouched one.
	checkCases({
		// ACC is read when the write is partial, or always when the instruction accumulates.
		{"ADDAx", ops().Dest(15).Fs(2).Ft(3), FMAC, 0, 15, 2, 15, 3, 8, ACC, 0, K},
		{"ADDAx", ops().Dest(8).Fs(2).Ft(3), FMAC, 0, 8, 2, 8, 3, 8, ACC, ACC, K},
		{"SUBAw", ops().Dest(15).Fs(0).Ft(3), FMAC, 0, 15, 0, 15, 3, 1, ACC, VF0, K},
		{"MADDAy", ops().Dest(15).Fs(2).Ft(3), FMAC, 0, 15, 2, 15, 3, 4, ACC, ACC, K},
		{"MSUBAz", ops().Dest(15).Fs(2).Ft(0), FMAC, 0, 15, 2, 15, 0, 2, ACC, ACC | VF0, K},
		{"MULAw", ops().Dest(15).Fs(1).Ft(0), FMAC, 0, 15, 1, 15, 0, 1, ACC, 0, K},
		{"MULAw", ops().Dest(14).Fs(0).Ft(2), FMAC, 0, 14, 0, 14, 2, 1, ACC, ACC | VF0, K},
		{"MULAq", ops().Dest(15).Fs(1), FMAC, 0, 15, 1, 15, 0, K, ACC, Q, K},
		{"MULAq", ops().Dest(3).Fs(1), FMAC, 0, 3, 1, 3, 0, K, ACC, ACC | Q, K},
		{"ADDAq", ops().Dest(15).Fs(0), FMAC, 0, 15, 0, 15, 0, K, ACC, Q | VF0, K},
		{"SUBAq", ops().Dest(4).Fs(6), FMAC, 0, 4, 6, 4, 0, K, ACC, ACC | Q, K},
		{"MADDAq", ops().Dest(15).Fs(6), FMAC, 0, 15, 6, 15, 0, K, ACC, ACC | Q, K},
		{"MSUBAq", ops().Dest(15).Fs(0), FMAC, 0, 15, 0, 15, 0, K, ACC, ACC | Q | VF0, K},
		{"MULAi", ops().Dest(15).Fs(0), FMAC, 0, 15, 0, 15, 0, K, ACC, I | VF0, K},
		{"ADDAi", ops().Dest(1).Fs(7), FMAC, 0, 1, 7, 1, 0, K, ACC, ACC | I, K},
		{"SUBAi", ops().Dest(15).Fs(7), FMAC, 0, 15, 7, 15, 0, K, ACC, I, K},
		{"MADDAi", ops().Dest(15).Fs(7), FMAC, 0, 15, 7, 15, 0, K, ACC, ACC | I, K},
		{"MSUBAi", ops().Dest(12).Fs(7), FMAC, 0, 12, 7, 12, 0, K, ACC, ACC | I, K},
		{"ADDA", ops().Dest(15).Fs(2).Ft(3), FMAC, 0, 15, 2, 15, 3, 15, ACC, 0, K},
		{"SUBA", ops().Dest(7).Fs(2).Ft(3), FMAC, 0, 7, 2, 7, 3, 7, ACC, ACC, K},
		{"MULA", ops().Dest(15).Fs(0).Ft(4), FMAC, 0, 15, 0, 15, 4, 15, ACC, VF0, K},
		{"MADDA", ops().Dest(15).Fs(2).Ft(3), FMAC, 0, 15, 2, 15, 3, 15, ACC, ACC, K},
		{"MSUBA", ops().Dest(2).Fs(2).Ft(0), FMAC, 0, 2, 2, 2, 0, 2, ACC, ACC | VF0, K},
		{"OPMULA", ops().Fs(2).Ft(3), FMAC, 0, 14, 2, 14, 3, 14, ACC, ACC, K},
		{"OPMULA", ops().Fs(2).Ft(0), FMAC, 0, 14, 2, 14, 0, 14, ACC, ACC | VF0, K},
		// Conversions read VF0 only into a real register.
		{"ITOF0", ops().Dest(15).Ft(4).Fs(0), FMAC, 4, 15, 0, 15, 0, 0xff, 0, VF0, K},
		{"ITOF4", ops().Dest(15).Ft(0).Fs(0), FMAC, 0, 15, 0, 15, 0, 0xff, 0, 0, K},
		{"ITOF12", ops().Dest(8).Ft(1).Fs(2), FMAC, 1, 8, 2, 8, 0, 0xff, 0, 0, K},
		{"ITOF15", ops().Dest(15).Ft(0).Fs(2), FMAC, 0, 15, 2, 15, 0, 0xff, 0, 0, K},
		{"FTOI0", ops().Dest(3).Ft(3).Fs(5), FMAC, 3, 3, 5, 3, 0, 0xff, 0, 0, K},
		{"FTOI4", ops().Dest(15).Ft(3).Fs(0), FMAC, 3, 15, 0, 15, 0, 0xff, 0, VF0, K},
		{"FTOI12", ops().Dest(15).Ft(3).Fs(5), FMAC, 3, 15, 5, 15, 0, 0xff, 0, 0, K},
		{"FTOI15", ops().Dest(1).Ft(31).Fs(30), FMAC, 31, 1, 30, 1, 0, 0xff, 0, 0, K},
		{"ABS", ops().Dest(15).Ft(0).Fs(0), FMAC, 0, 15, 0, 15, 0, 0xff, 0, 0, K},
		{"ABS", ops().Dest(15).Ft(2).Fs(0), FMAC, 2, 15, 0, 15, 0, 0xff, 0, VF0, K},
		{"CLIP", ops().Fs(4).Ft(5), FMAC, 0, K, 4, 14, 5, 1, CLIP, CLIP, K},
		{"CLIP", ops().Fs(0).Ft(5), FMAC, 0, K, 0, 14, 5, 1, CLIP, CLIP | VF0, K},
		{"NOP", ops(), NONE, 0, K, 0, K, 0, K, 0, 0, K},
	});
}

// MUL and MULA by x, y or z of VF0 into all lanes multiply by zero and read nothing.
TEST(VuUsageTest, ZeroBroadcastIntoAllLanesReadsNothing)
{
	// The rule needs ft to be VF0 and dest to be 15. MULy from VF3 then reports VF0 in place of
	// fs, with no read bit; MULz with dest 7 still reports VF3. With fs = 0, dest 14 or a real ft
	// brings the VF0 bit back, and MULAz into x alone reads both VF3 and the accumulator.
	checkCases({
		{"MULx", ops().Dest(15), FMAC, 0, 15, 0, 15, 0, 8, 0, 0, K},
		{"MULx", ops().Dest(14), FMAC, 0, 14, 0, 14, 0, 8, 0, VF0, K},
		{"MULy", ops().Dest(15).Fd(4).Fs(3), FMAC, 4, 15, 0, 15, 0, 4, 0, 0, K},
		{"MULz", ops().Dest(15).Fd(4).Fs(0).Ft(2), FMAC, 4, 15, 0, 15, 2, 2, 0, VF0, K},
		{"MULz", ops().Dest(7).Fd(4).Fs(3).Ft(0), FMAC, 4, 7, 3, 7, 0, 2, 0, 0, K},
		{"MULAx", ops().Dest(15).Fs(3), FMAC, 0, 15, 0, 15, 0, 8, ACC, 0, K},
		{"MULAy", ops().Dest(15).Fs(0), FMAC, 0, 15, 0, 15, 0, 4, ACC, 0, K},
		{"MULAz", ops().Dest(8).Fs(3), FMAC, 0, 8, 3, 8, 0, 2, ACC, ACC, K},
		{"MULAx", ops().Dest(15).Fs(0).Ft(1), FMAC, 0, 15, 0, 15, 1, 8, ACC, VF0, K},
	});
}

TEST(VuUsageTest, LowerMainTableRows)
{
	// Without the four-bit rule, Ft(18) would set bit 18, the clip flags' bit, instead of VI2.
	// Loads take their base from fs and stores from ft: SQ reads VF7 through fs and its address
	// from VI4. Only some integer rows write a cycle count: 3 for ILW, 0 for the arithmetic, none
	// for ISW. FCEQ, FCAND and FCOR write VI1 whatever the word says, while FCGET writes the
	// register named by ft. Equal sources, as in IAND, collapse into one bit.
	checkCases({
		{"LQ", ops().Dest(15).Ft(5).Fs(3).Imm(4), FMAC, 5, 15, 0, K, 0, K, 0, vi(3), K},
		{"LQ", ops().Dest(2).Ft(0).Fs(19), FMAC, 0, 2, 0, K, 0, K, 0, vi(3), K},
		{"SQ", ops().Dest(6).Fs(7).Ft(4), FMAC, 0, K, 7, 6, 0, K, 0, vi(4), K},
		{"ILW", ops().Dest(8).Ft(2).Fs(3), IALU, 0, K, 0, K, 0, K, vi(2), vi(3), 3},
		{"ISW", ops().Dest(8).Ft(2).Fs(3), IALU, 0, K, 0, K, 0, K, 0, vi(2) | vi(3), K},
		// Integer registers are named by the low four bits of their fields.
		{"IADDIU", ops().Ft(18).Fs(20).Imm(7), IALU, 0, K, 0, K, 0, K, vi(2), vi(4), 0},
		{"ISUBIU", ops().Ft(5).Fs(6), IALU, 0, K, 0, K, 0, K, vi(5), vi(6), 0},
		{"FCEQ", ops().Imm(0x123456), FMAC, 0, K, 0, K, 0, K, vi(1), CLIP, K},
		{"FCSET", ops().Imm(0xffffff), FMAC, 0, K, 0, K, 0, K, CLIP, 0, K},
		{"FCAND", ops().Imm(1), FMAC, 0, K, 0, K, 0, K, vi(1), CLIP, K},
		{"FCOR", ops(), FMAC, 0, K, 0, K, 0, K, vi(1), CLIP, K},
		{"FSEQ", ops().Ft(3).Imm(0x800), FMAC, 0, K, 0, K, 0, K, vi(3), ST, K},
		{"FSSET", ops().Imm(0xfc0), FMAC, 0, K, 0, K, 0, K, ST, 0, K},
		{"FSAND", ops().Ft(9), FMAC, 0, K, 0, K, 0, K, vi(9), ST, K},
		{"FSOR", ops().Ft(10), FMAC, 0, K, 0, K, 0, K, vi(10), ST, K},
		{"FMEQ", ops().Ft(4).Fs(5), FMAC, 0, K, 0, K, 0, K, vi(4), vi(5) | MAC, K},
		{"FMAND", ops().Ft(6).Fs(7), FMAC, 0, K, 0, K, 0, K, vi(6), vi(7) | MAC, K},
		{"FMOR", ops().Ft(8).Fs(8), FMAC, 0, K, 0, K, 0, K, vi(8), vi(8) | MAC, K},
		{"FCGET", ops().Ft(6), FMAC, 0, K, 0, K, 0, K, vi(6), CLIP, K},
		{"B", ops().Imm(-2), BRANCH, 0, K, 0, K, 0, K, 0, 0, K},
		{"BAL", ops().Ft(15).Imm(4), BRANCH, 0, K, 0, K, 0, K, vi(15), 0, K},
		{"JR", ops().Fs(7), BRANCH, 0, K, 0, K, 0, K, 0, vi(7), K},
		{"JALR", ops().Ft(1).Fs(2), BRANCH, 0, K, 0, K, 0, K, vi(1), vi(2), K},
		{"IBEQ", ops().Ft(3).Fs(4), BRANCH, 0, K, 0, K, 0, K, 0, vi(3) | vi(4), K},
		{"IBNE", ops().Ft(11).Fs(12).Imm(-1), BRANCH, 0, K, 0, K, 0, K, 0, vi(11) | vi(12), K},
		{"IBLTZ", ops().Fs(13), BRANCH, 0, K, 0, K, 0, K, 0, vi(13), K},
		{"IBGTZ", ops().Fs(14), BRANCH, 0, K, 0, K, 0, K, 0, vi(14), K},
		{"IBLEZ", ops().Fs(15), BRANCH, 0, K, 0, K, 0, K, 0, vi(15), K},
		{"IBEZ", ops().Fs(0), BRANCH, 0, K, 0, K, 0, K, 0, vi(0), K},  // IBGEZ
		// The special table.
		{"IADD", ops().Ft(1).Fs(2).Fd(17), IALU, 0, K, 0, K, 0, K, vi(1), vi(1) | vi(2), 0},
		{"ISUB", ops().Ft(3).Fs(4).Fd(5), IALU, 0, K, 0, K, 0, K, vi(5), vi(3) | vi(4), 0},
		{"IAND", ops().Ft(6).Fs(6).Fd(7), IALU, 0, K, 0, K, 0, K, vi(7), vi(6), 0},
		{"IOR", ops().Ft(8).Fs(9).Fd(10), IALU, 0, K, 0, K, 0, K, vi(10), vi(8) | vi(9), 0},
		{"IADDI", ops().Ft(3).Fs(4).Imm(-16), IALU, 0, K, 0, K, 0, K, vi(3), vi(4), 0},
	});
}

TEST(VuUsageTest, LowerMoveMemoryAndRandomRows)
{
	// MR32's read mask is dest rotated right by one: 9 (x and w) becomes 12 (y and x), and 1 (w)
	// becomes 8 (x). The forms that step their address, such as LQI and SQD, both read and write
	// the base register. MTIR, RINIT and RXOR read the single lane 8 >> fsf, so fsf 1 gives 4.
	// RINIT replaces R without reading it, whereas RXOR and RNEXT need its old value.
	checkCases({
		{"MOVE", ops().Dest(15).Ft(2).Fs(0), FMAC, 2, 15, 0, 15, 0, 0xff, 0, VF0, K},
		{"MOVE", ops().Dest(15).Ft(0).Fs(0), FMAC, 0, 15, 0, 15, 0, 0xff, 0, 0, K},
		{"MOVE", ops().Dest(3).Ft(4).Fs(5), FMAC, 4, 3, 5, 3, 0, 0xff, 0, 0, K},
		// MR32 reads each lane's right-hand neighbour, w reading x.
		{"MR32", ops().Dest(9).Ft(2).Fs(3), FMAC, 2, 9, 3, 12, 0, 0xff, 0, 0, K},
		{"MR32", ops().Dest(8).Ft(2).Fs(3), FMAC, 2, 8, 3, 4, 0, 0xff, 0, 0, K},
		{"MR32", ops().Dest(1).Ft(2).Fs(0), FMAC, 2, 1, 0, 8, 0, 0xff, 0, VF0, K},
		{"MR32", ops().Dest(15).Ft(0).Fs(0), FMAC, 0, 15, 0, 15, 0, 0xff, 0, 0, K},
		{"LQI", ops().Dest(15).Ft(4).Fs(5), FMAC, 4, 15, 0, K, 0, K, vi(5), vi(5), K},
		{"LQD", ops().Dest(1).Ft(4).Fs(21), FMAC, 4, 1, 0, K, 0, K, vi(5), vi(5), K},
		{"SQI", ops().Dest(7).Fs(4).Ft(5), FMAC, 0, K, 4, 7, 0, K, vi(5), vi(5), K},
		{"SQD", ops().Dest(15).Fs(0).Ft(6), FMAC, 0, K, 0, 15, 0, K, vi(6), vi(6), K},
		{"MTIR", ops().Fs(3).Fsf(1).Ft(4), FMAC, 0, K, 3, 4, 0, K, vi(4), 0, K},
		{"MTIR", ops().Fs(0).Fsf(3).Ft(4), FMAC, 0, K, 0, 1, 0, K, vi(4), VF0, K},
		{"MFIR", ops().Dest(15).Ft(6).Fs(7), FMAC, 6, 15, 0, K, 0, K, 0, vi(7), K},
		{"ILWR", ops().Dest(8).Ft(2).Fs(3), IALU, 0, K, 0, K, 0, K, vi(2), vi(3), 3},
		{"ISWR", ops().Dest(4).Ft(2).Fs(3), IALU, 0, K, 0, K, 0, K, 0, vi(2) | vi(3), K},
		{"RNEXT", ops().Dest(15).Ft(3), FMAC, 3, 15, 0, K, 0, K, R, R, K},
		{"RGET", ops().Dest(8).Ft(3), FMAC, 3, 8, 0, K, 0, K, 0, R, K},
		{"RINIT", ops().Fs(4).Fsf(3), FMAC, 0, K, 4, 1, 0, K, R, 0, K},
		{"RINIT", ops().Fs(0), FMAC, 0, K, 0, 8, 0, K, R, VF0, K},
		{"RXOR", ops().Fs(0).Fsf(2), FMAC, 0, K, 0, 2, 0, K, R, R | VF0, K},
		{"MFP", ops().Dest(2).Ft(7), FMAC, 7, 2, 0, K, 0, K, 0, P, K},
		{"XTOP", ops().Ft(3), IALU, 0, K, 0, K, 0, K, vi(3), 0, 0},
		{"XITOP", ops().Ft(19), IALU, 0, K, 0, K, 0, K, vi(3), 0, 0},
		{"XGKICK", ops().Fs(5), XGKICK, 0, K, 0, K, 0, K, 0, vi(5), K},
	});
}

TEST(VuUsageTest, DividerAndElementaryFunctionRows)
{
	// Selected lanes are again 8 >> fsf and 8 >> ftf, so DIV with 2 and 1 reads masks 2 and 4.
	// SQRT has no fs operand, but it writes 0 to both the first register and its mask, hence 0 and
	// not K. DIV, SQRT and RSQRT record their result in the Q bit of viWrite, the EFU functions in
	// the P bit. WAITQ and WAITP set only the pipe and empty register fields: no read of Q or P is
	// recorded and the cycle count is left alone.
	checkCases({
		{"DIV", ops().Fs(1).Fsf(2).Ft(3).Ftf(1), FDIV, 0, K, 1, 2, 3, 4, Q, 0, 6},
		{"DIV", ops().Fs(0).Ft(3), FDIV, 0, K, 0, 8, 3, 8, Q, VF0, 6},
		{"SQRT", ops().Ft(5).Ftf(3), FDIV, 0, K, 0, 0, 5, 1, Q, 0, 6},
		{"SQRT", ops().Ft(0).Ftf(3), FDIV, 0, K, 0, 0, 0, 1, Q, VF0, 6},
		{"RSQRT", ops().Fs(1).Fsf(3).Ft(2).Ftf(2), FDIV, 0, K, 1, 1, 2, 2, Q, 0, 12},
		{"RSQRT", ops().Fs(1).Ft(0), FDIV, 0, K, 1, 8, 0, 8, Q, VF0, 12},
		{"WAITQ", ops(), FDIV, 0, K, 0, K, 0, K, 0, 0, K},
		// The vector forms read the lanes their fixed dest names.
		{"ESADD", ops().Fs(2), EFU, 0, K, 2, 14, 0, K, P, 0, 10},
		{"ERSADD", ops().Fs(3), EFU, 0, K, 3, 14, 0, K, P, 0, 17},
		{"ELENG", ops().Fs(4), EFU, 0, K, 4, 14, 0, K, P, 0, 17},
		{"ERLENG", ops().Fs(5), EFU, 0, K, 5, 14, 0, K, P, 0, 23},
		{"EATANxy", ops().Fs(6), EFU, 0, K, 6, 12, 0, K, P, 0, 53},
		{"EATANxz", ops().Fs(0), EFU, 0, K, 0, 10, 0, K, P, VF0, 53},
		{"ESUM", ops().Fs(7), EFU, 0, K, 7, 15, 0, K, P, 0, 11},
		{"ESQRT", ops().Fs(3).Fsf(2), EFU, 0, K, 3, 2, 0, K, P, 0, 11},
		{"ERSQRT", ops().Fs(3).Fsf(1), EFU, 0, K, 3, 4, 0, K, P, 0, 17},
		{"ERCPR", ops().Fs(3), EFU, 0, K, 3, 8, 0, K, P, 0, 11},
		{"ESIN", ops().Fs(0).Fsf(3), EFU, 0, K, 0, 1, 0, K, P, VF0, 28},
		{"EATAN", ops().Fs(8), EFU, 0, K, 8, 8, 0, K, P, 0, 53},
		{"EEXP", ops().Fs(9).Fsf(2), EFU, 0, K, 9, 2, 0, K, P, 0, 43},
		{"WAITP", ops(), EFU, 0, K, 0, K, 0, K, 0, 0, K},
	});
}

namespace
{
	// Every slot of every table as (half, fixed bits, mask of the bits that select the slot),
	// with whether the instruction set assigns it.
	struct Slot
	{
		VuHalf half;
		// Lies wholly within selectMask, so operand bits can be added with OR without moving to
		// another slot.
		u32 bits;
		u32 selectMask;
		// A slot counts as assigned when its routine writes the record, so the upper NOP is
		// included.
		bool assigned;
	};

	std::vector<Slot> allSlots()
	{
		const std::set<u32> upperMain = [] {
			std::set<u32> s;
			for (u32 op = 0; op < 48; ++op)
				s.insert(op);
			return s;
		}();
		// Upper sub-tables: rows 0-11 of each, except row 10 of table 3.
		const std::set<u32> lowerMain = {0, 1, 4, 5, 8, 9, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 32, 33, 36, 37, 40, 41, 44, 45, 46, 47};
		const std::set<u32> lowerSpecial = {48, 49, 50, 52, 53};
		// Pairs of (row, table): the row is in bits 10 to 6 and the table in the low two bits, so
		// {31, 1} is the word 0x800007fd before its operands.
		const std::set<std::pair<u32, u32>> lowerSub = {
			{12, 0}, {12, 1}, {13, 0}, {13, 1}, {13, 2}, {13, 3}, {14, 0}, {14, 1}, {14, 2}, {14, 3}, {15, 0}, {15, 1}, {15, 2},
			{15, 3}, {16, 0}, {16, 1}, {16, 2}, {16, 3}, {25, 0}, {26, 0}, {26, 1}, {27, 0}, {28, 0}, {28, 1}, {28, 2},
			{28, 3}, {29, 0}, {29, 1}, {29, 2}, {30, 0}, {30, 1}, {30, 2}, {30, 3}, {31, 0}, {31, 1}, {31, 2}};

		std::vector<Slot> slots;
		// Opcodes 60 to 63 are left out because they lead to the four sub-tables, where five more
		// bits pick the entry; the loop after this one lists those.
		for (u32 op = 0; op < 60; ++op)
			slots.push_back({VuHalf::Upper, op, 0x3f, upperMain.count(op) != 0});
		for (u32 k = 0; k < 4; ++k)
			for (u32 j = 0; j < 32; ++j)
				slots.push_back({VuHalf::Upper, j << 6 | (60 + k), 0x7ff, j < 12 && !(k == 3 && j == 10)});
		// Opcode 64 gives 0x80000000, the escape to the special table, so it is not a slot itself;
		// the two loops below cover what lies behind it.
		for (u32 op = 0; op < 128; ++op)
			if (op != 64)
				slots.push_back({VuHalf::Lower, op << 25, 0xfe000000, lowerMain.count(op) != 0});
		// Here the top seven bits and the low six together choose the slot, and again 60 to 63 go
		// on to sub-tables.
		for (u32 op = 0; op < 60; ++op)
			slots.push_back({VuHalf::Lower, 0x80000000 | op, 0xfe00003f, lowerSpecial.count(op) != 0});
		// Together the five loops give 60 + 128 upper and 127 + 60 + 128 lower slots, 503 in all.
		for (u32 k = 0; k < 4; ++k)
			for (u32 j = 0; j < 32; ++j)
				slots.push_back({VuHalf::Lower, 0x80000000 | j << 6 | (60 + k), 0xfe0007ff, lowerSub.count({j, k}) != 0});
		return slots;
	}

	// The slot's word with the other bits drawn at random, and with all of them clear and set.
	std::vector<u32> sampleWords(const Slot& slot, std::mt19937& random)
	{
		// The two extremes reach the special cases that random words seldom hit: every register
		// field 0 with an empty dest, and every register field 31 with a full one.
		std::vector<u32> words = {slot.bits, slot.bits | ~slot.selectMask};
		// Clearing the selecting bits before the OR keeps the random word in its slot. The cast is
		// there because the generator's result type may be wider than 32 bits.
		for (int i = 0; i < 6; ++i)
			words.push_back(slot.bits | (static_cast<u32>(random()) & ~slot.selectMask));
		return words;
	}
}

TEST(VuUsageTest, UnassignedSlotsLeaveTheRecordUntouchedAndAssignedOnesWriteThePipe)
{
	// A fixed seed repeats the same words in each run; since all slots draw from one generator,
	// adding or reordering slots changes the words of those after them.
	std::mt19937 random(24);
	const VuRegUsage sentinel = sentinelRecord();
	for (const Slot& slot : allSlots())
	{
		for (u32 word : sampleWords(slot, random))
		{
			// Uses VU1, where the hand-written rows used VU0.
			const VuRegUsage r = analyse(vu1Regs, slot.half, word);
			// For an assigned slot this only shows that the routine wrote the pipe, whose values
			// stop at 6; the rows in the tests above check the contents. An unassigned slot must
			// leave every byte at the sentinel.
			if (slot.assigned)
				EXPECT_NE(SENTINEL_BYTE, static_cast<u8>(r.pipe)) << std::hex << word;
			else
				EXPECT_EQ(0, std::memcmp(&sentinel, &r, sizeof(r))) << "unassigned word " << std::hex << word;
		}
	}
}

// Each unit's tables read that unit's code; the other unit holds a different word meanwhile.
TEST(VuUsageTest, BothUnitsGiveIdenticalRecordsForEverySlot)
{
	std::mt19937 random(0x2424);
	for (const Slot& slot : allSlots())
	{
		for (u32 word : sampleWords(slot, random))
		{
			// The complement differs in every bit, so a routine that read the wrong unit's code
			// would analyse a different instruction and most likely give another record.
			vu1Regs.code = ~word;
			const VuRegUsage fromVu0 = analyse(vu0Regs, slot.half, word);
			// The call just made left the word in VU0's code register, so it has to be replaced
			// before VU1's turn.
			vu0Regs.code = ~word;
			const VuRegUsage fromVu1 = analyse(vu1Regs, slot.half, word);
			// Both records began as the same sentinel bytes, so this also demands that the two
			// units leave the same fields unwritten.
			EXPECT_EQ(0, std::memcmp(&fromVu0, &fromVu1, sizeof(fromVu0))) << std::hex << word;
		}
	}
}
