// The VU instruction list: one row per instruction of the upper and lower sets and of COP2's own
// instructions, with the slot its word decodes to. The micro-mode interpreter, the COP2 macro
// interpreter, the register-usage analysis and both disassemblers build their tables from these
// rows, each with a routine per row (a missing one does not compile); a new engine adds its
// routines, a new instruction one row.
//
// Row: ROW(name, slot, usage, mode, kind)
//   usage  the register-usage row of VuUsage.cpp
//   mode   Cop2 where COP2 has the instruction as V<name> at the same slot of its special1 or
//          special2 table, Micro where only micro mode has it
//   kind   what the interpreters run: FMAC(op, operand form, Fd or Acc), MAXMINI(max, form),
//          ITOF(shift), FTOI(shift), OPMSUB, OPMULA, ABS, CLIP or NOP for the upper rows; LOWER (the
//          body vu<name>), FDIV (the same, whose results COP2 commits at once) or WAIT (nothing but
//          the stall before it) for the lower rows
#pragma once

#include <array>
#include <cstddef>

// Upper, by bits 5-0; slots 60-63 lead to the FD rows. COP2's special1 has them at the same slots.
#define VU_UPPER_OPS(ROW) \
	ROW(ADDx, 0x00, addBc, Cop2, FMAC(Add, X, Fd)) ROW(ADDy, 0x01, addBc, Cop2, FMAC(Add, Y, Fd)) \
	ROW(ADDz, 0x02, addBc, Cop2, FMAC(Add, Z, Fd)) ROW(ADDw, 0x03, addBc, Cop2, FMAC(Add, W, Fd)) \
	ROW(SUBx, 0x04, addBc, Cop2, FMAC(Sub, X, Fd)) ROW(SUBy, 0x05, addBc, Cop2, FMAC(Sub, Y, Fd)) \
	ROW(SUBz, 0x06, addBc, Cop2, FMAC(Sub, Z, Fd)) ROW(SUBw, 0x07, addBc, Cop2, FMAC(Sub, W, Fd)) \
	ROW(MADDx, 0x08, maddBc, Cop2, FMAC(Madd, X, Fd)) ROW(MADDy, 0x09, maddBc, Cop2, FMAC(Madd, Y, Fd)) \
	ROW(MADDz, 0x0a, maddBc, Cop2, FMAC(Madd, Z, Fd)) ROW(MADDw, 0x0b, maddW, Cop2, FMAC(Madd, W, Fd)) \
	ROW(MSUBx, 0x0c, msubBc, Cop2, FMAC(Msub, X, Fd)) ROW(MSUBy, 0x0d, msubBc, Cop2, FMAC(Msub, Y, Fd)) \
	ROW(MSUBz, 0x0e, msubBc, Cop2, FMAC(Msub, Z, Fd)) ROW(MSUBw, 0x0f, msubBc, Cop2, FMAC(Msub, W, Fd)) \
	ROW(MAXx, 0x10, maxBc, Cop2, MAXMINI(true, X)) ROW(MAXy, 0x11, maxBc, Cop2, MAXMINI(true, Y)) \
	ROW(MAXz, 0x12, maxBc, Cop2, MAXMINI(true, Z)) ROW(MAXw, 0x13, maxBc, Cop2, MAXMINI(true, W)) \
	ROW(MINIx, 0x14, addBc, Cop2, MAXMINI(false, X)) ROW(MINIy, 0x15, addBc, Cop2, MAXMINI(false, Y)) \
	ROW(MINIz, 0x16, addBc, Cop2, MAXMINI(false, Z)) ROW(MINIw, 0x17, addBc, Cop2, MAXMINI(false, W)) \
	ROW(MULx, 0x18, mulBc, Cop2, FMAC(Mul, X, Fd)) ROW(MULy, 0x19, mulBc, Cop2, FMAC(Mul, Y, Fd)) \
	ROW(MULz, 0x1a, mulBc, Cop2, FMAC(Mul, Z, Fd)) ROW(MULw, 0x1b, mulW, Cop2, FMAC(Mul, W, Fd)) \
	ROW(MULq, 0x1c, byQ, Cop2, FMAC(Mul, Q, Fd)) ROW(MAXi, 0x1d, byI, Cop2, MAXMINI(true, I)) \
	ROW(MULi, 0x1e, byI, Cop2, FMAC(Mul, I, Fd)) ROW(MINIi, 0x1f, byI, Cop2, MAXMINI(false, I)) \
	ROW(ADDq, 0x20, byQ, Cop2, FMAC(Add, Q, Fd)) ROW(MADDq, 0x21, accumulateByQ, Cop2, FMAC(Madd, Q, Fd)) \
	ROW(ADDi, 0x22, byI, Cop2, FMAC(Add, I, Fd)) ROW(MADDi, 0x23, accumulateByI, Cop2, FMAC(Madd, I, Fd)) \
	ROW(SUBq, 0x24, byQ, Cop2, FMAC(Sub, Q, Fd)) ROW(MSUBq, 0x25, accumulateByQ, Cop2, FMAC(Msub, Q, Fd)) \
	ROW(SUBi, 0x26, byI, Cop2, FMAC(Sub, I, Fd)) ROW(MSUBi, 0x27, accumulateByI, Cop2, FMAC(Msub, I, Fd)) \
	ROW(ADD, 0x28, laneByLane, Cop2, FMAC(Add, Vector, Fd)) \
	ROW(MADD, 0x29, accumulateLaneByLane, Cop2, FMAC(Madd, Vector, Fd)) \
	ROW(MUL, 0x2a, laneByLane, Cop2, FMAC(Mul, Vector, Fd)) ROW(MAX, 0x2b, laneByLane, Cop2, MAXMINI(true, Vector)) \
	ROW(SUB, 0x2c, laneByLane, Cop2, FMAC(Sub, Vector, Fd)) \
	ROW(MSUB, 0x2d, accumulateLaneByLane, Cop2, FMAC(Msub, Vector, Fd)) ROW(OPMSUB, 0x2e, opmsub, Cop2, OPMSUB) \
	ROW(MINI, 0x2f, laneByLane, Cop2, MAXMINI(false, Vector))

// Upper FD rows, by (bits 10-6) * 4 + bits 1-0, the index of COP2's special2 table.
#define VU_UPPER_FD_OPS(ROW) \
	ROW(ADDAx, 0, addaBc, Cop2, FMAC(Add, X, Acc)) ROW(ADDAy, 1, addaBc, Cop2, FMAC(Add, Y, Acc)) \
	ROW(ADDAz, 2, addaBc, Cop2, FMAC(Add, Z, Acc)) ROW(ADDAw, 3, addaBc, Cop2, FMAC(Add, W, Acc)) \
	ROW(SUBAx, 4, addaBc, Cop2, FMAC(Sub, X, Acc)) ROW(SUBAy, 5, addaBc, Cop2, FMAC(Sub, Y, Acc)) \
	ROW(SUBAz, 6, addaBc, Cop2, FMAC(Sub, Z, Acc)) ROW(SUBAw, 7, addaBc, Cop2, FMAC(Sub, W, Acc)) \
	ROW(MADDAx, 8, maddaBc, Cop2, FMAC(Madd, X, Acc)) ROW(MADDAy, 9, maddaBc, Cop2, FMAC(Madd, Y, Acc)) \
	ROW(MADDAz, 10, maddaBc, Cop2, FMAC(Madd, Z, Acc)) ROW(MADDAw, 11, maddaBc, Cop2, FMAC(Madd, W, Acc)) \
	ROW(MSUBAx, 12, maddaBc, Cop2, FMAC(Msub, X, Acc)) ROW(MSUBAy, 13, maddaBc, Cop2, FMAC(Msub, Y, Acc)) \
	ROW(MSUBAz, 14, maddaBc, Cop2, FMAC(Msub, Z, Acc)) ROW(MSUBAw, 15, maddaBc, Cop2, FMAC(Msub, W, Acc)) \
	ROW(ITOF0, 16, fsToFt, Cop2, ITOF(0)) ROW(ITOF4, 17, fsToFt, Cop2, ITOF(4)) \
	ROW(ITOF12, 18, fsToFt, Cop2, ITOF(12)) ROW(ITOF15, 19, fsToFt, Cop2, ITOF(15)) \
	ROW(FTOI0, 20, fsToFt, Cop2, FTOI(0)) ROW(FTOI4, 21, fsToFt, Cop2, FTOI(4)) \
	ROW(FTOI12, 22, fsToFt, Cop2, FTOI(12)) ROW(FTOI15, 23, fsToFt, Cop2, FTOI(15)) \
	ROW(MULAx, 24, mulaBc, Cop2, FMAC(Mul, X, Acc)) ROW(MULAy, 25, mulaBc, Cop2, FMAC(Mul, Y, Acc)) \
	ROW(MULAz, 26, mulaBc, Cop2, FMAC(Mul, Z, Acc)) ROW(MULAw, 27, mulaW, Cop2, FMAC(Mul, W, Acc)) \
	ROW(MULAq, 28, accByQ, Cop2, FMAC(Mul, Q, Acc)) ROW(ABS, 29, fsToFt, Cop2, ABS) \
	ROW(MULAi, 30, accByI, Cop2, FMAC(Mul, I, Acc)) ROW(CLIP, 31, clip, Cop2, CLIP) \
	ROW(ADDAq, 32, accByQ, Cop2, FMAC(Add, Q, Acc)) ROW(MADDAq, 33, accAccumulateByQ, Cop2, FMAC(Madd, Q, Acc)) \
	ROW(ADDAi, 34, accByI, Cop2, FMAC(Add, I, Acc)) ROW(MADDAi, 35, accAccumulateByI, Cop2, FMAC(Madd, I, Acc)) \
	ROW(SUBAq, 36, accByQ, Cop2, FMAC(Sub, Q, Acc)) ROW(MSUBAq, 37, accAccumulateByQ, Cop2, FMAC(Msub, Q, Acc)) \
	ROW(SUBAi, 38, accByI, Cop2, FMAC(Sub, I, Acc)) ROW(MSUBAi, 39, accAccumulateByI, Cop2, FMAC(Msub, I, Acc)) \
	ROW(ADDA, 40, accLaneByLane, Cop2, FMAC(Add, Vector, Acc)) \
	ROW(MADDA, 41, accAccumulateLaneByLane, Cop2, FMAC(Madd, Vector, Acc)) \
	ROW(MULA, 42, accLaneByLane, Cop2, FMAC(Mul, Vector, Acc)) ROW(SUBA, 44, accLaneByLane, Cop2, FMAC(Sub, Vector, Acc)) \
	ROW(MSUBA, 45, accAccumulateLaneByLane, Cop2, FMAC(Msub, Vector, Acc)) ROW(OPMULA, 46, opmula, Cop2, OPMULA) \
	ROW(NOP, 47, nop, Cop2, NOP)

// Lower, by bits 31-25; slot 0x40 leads to the SPECIAL1 rows.
#define VU_LOWER_OPS(ROW) \
	ROW(LQ, 0x00, lq, Micro, LOWER) ROW(SQ, 0x01, sq, Micro, LOWER) ROW(ILW, 0x04, ilw, Micro, LOWER) \
	ROW(ISW, 0x05, isw, Micro, LOWER) ROW(IADDIU, 0x08, iaddiu, Micro, LOWER) ROW(ISUBIU, 0x09, iaddiu, Micro, LOWER) \
	ROW(FCEQ, 0x10, clipTest, Micro, LOWER) ROW(FCSET, 0x11, fcset, Micro, LOWER) \
	ROW(FCAND, 0x12, clipTest, Micro, LOWER) ROW(FCOR, 0x13, clipTest, Micro, LOWER) \
	ROW(FSEQ, 0x14, statusTest, Micro, LOWER) ROW(FSSET, 0x15, fsset, Micro, LOWER) \
	ROW(FSAND, 0x16, statusTest, Micro, LOWER) ROW(FSOR, 0x17, statusTest, Micro, LOWER) \
	ROW(FMEQ, 0x18, macTest, Micro, LOWER) ROW(FMAND, 0x1a, macTest, Micro, LOWER) ROW(FMOR, 0x1b, macTest, Micro, LOWER) \
	ROW(FCGET, 0x1c, fcget, Micro, LOWER) ROW(B, 0x20, branch, Micro, LOWER) ROW(BAL, 0x21, bal, Micro, LOWER) \
	ROW(JR, 0x24, branchOnIs, Micro, LOWER) ROW(JALR, 0x25, jalr, Micro, LOWER) \
	ROW(IBEQ, 0x28, branchOnIsIt, Micro, LOWER) ROW(IBNE, 0x29, branchOnIsIt, Micro, LOWER) \
	ROW(IBLTZ, 0x2c, branchOnIs, Micro, LOWER) ROW(IBGTZ, 0x2d, branchOnIs, Micro, LOWER) \
	ROW(IBLEZ, 0x2e, branchOnIs, Micro, LOWER) ROW(IBGEZ, 0x2f, branchOnIs, Micro, LOWER)

// Lower SPECIAL1 rows, by bits 5-0 (COP2's special1 slots); slots 0x3c-0x3f lead to SPECIAL2.
#define VU_LOWER_SPECIAL1_OPS(ROW) \
	ROW(IADD, 0x30, iadd, Cop2, LOWER) ROW(ISUB, 0x31, iadd, Cop2, LOWER) ROW(IADDI, 0x32, iaddiu, Cop2, LOWER) \
	ROW(IAND, 0x34, iadd, Cop2, LOWER) ROW(IOR, 0x35, iadd, Cop2, LOWER)

// Lower SPECIAL2 rows, by (bits 10-6) * 4 + bits 1-0, the index of COP2's special2 table.
#define VU_LOWER_SPECIAL2_OPS(ROW) \
	ROW(MOVE, 48, fsToFt, Cop2, LOWER) ROW(MR32, 49, mr32, Cop2, LOWER) ROW(LQI, 52, lqi, Cop2, LOWER) \
	ROW(SQI, 53, sqi, Cop2, LOWER) ROW(LQD, 54, lqi, Cop2, LOWER) ROW(SQD, 55, sqi, Cop2, LOWER) \
	ROW(DIV, 56, div, Cop2, FDIV) ROW(SQRT, 57, sqrt, Cop2, FDIV) ROW(RSQRT, 58, rsqrt, Cop2, FDIV) \
	ROW(WAITQ, 59, waitq, Cop2, WAIT) ROW(MTIR, 60, mtir, Cop2, LOWER) ROW(MFIR, 61, mfir, Cop2, LOWER) \
	ROW(ILWR, 62, ilw, Cop2, LOWER) ROW(ISWR, 63, isw, Cop2, LOWER) ROW(RNEXT, 64, rnext, Cop2, LOWER) \
	ROW(RGET, 65, rget, Cop2, LOWER) ROW(RINIT, 66, rinit, Cop2, LOWER) ROW(RXOR, 67, rxor, Cop2, LOWER) \
	ROW(MFP, 100, mfp, Micro, LOWER) ROW(XTOP, 104, xtop, Micro, LOWER) ROW(XITOP, 105, xtop, Micro, LOWER) \
	ROW(XGKICK, 108, xgkick, Micro, LOWER) ROW(ESADD, 112, esadd, Micro, LOWER) ROW(ERSADD, 113, ersadd, Micro, LOWER) \
	ROW(ELENG, 114, ersadd, Micro, LOWER) ROW(ERLENG, 115, erleng, Micro, LOWER) \
	ROW(EATANxy, 116, eatanVector, Micro, LOWER) ROW(EATANxz, 117, eatanVector, Micro, LOWER) \
	ROW(ESUM, 118, esum, Micro, LOWER) ROW(ESQRT, 120, esqrt, Micro, LOWER) ROW(ERSQRT, 121, ersqrt, Micro, LOWER) \
	ROW(ERCPR, 122, esqrt, Micro, LOWER) ROW(WAITP, 123, waitp, Micro, WAIT) ROW(ESIN, 124, esin, Micro, LOWER) \
	ROW(EATAN, 125, eatan, Micro, LOWER) ROW(EEXP, 126, eexp, Micro, LOWER)

// COP2's own instructions: ROW(name, slot) by bits 25-21, by bits 17-16 of a BC2 word, and in
// special1 by bits 5-0 (slots 16-31 of the first, 60-63 of special1 lead on).
#define VU_COP2_OPS(ROW) ROW(QMFC2, 1) ROW(CFC2, 2) ROW(QMTC2, 5) ROW(CTC2, 6)
#define VU_COP2_BC2_OPS(ROW) ROW(BC2F, 0) ROW(BC2T, 1) ROW(BC2FL, 2) ROW(BC2TL, 3)
#define VU_COP2_SPECIAL1_OPS(ROW) ROW(VCALLMS, 56) ROW(VCALLMSR, 57)

// Keeps a row's entry for COP2 only where the row has a COP2 form: VU_IF_##mode(entry).
#define VU_IF_Cop2(...) __VA_ARGS__
#define VU_IF_Micro(...)

// The micro-mode tables index the FD and SPECIAL2 rows [bits 1-0][bits 10-6]; the lists and
// COP2 index them (bits 10-6) * 4 + bits 1-0.
template <typename Entry>
constexpr std::array<std::array<Entry, 32>, 4> vuSplitSubTables(const std::array<Entry, 128>& byIndex)
{
	std::array<std::array<Entry, 32>, 4> tables{};
	for (std::size_t i = 0; i < 128; ++i)
		tables[i & 3][i >> 2] = byIndex[i];
	return tables;
}
