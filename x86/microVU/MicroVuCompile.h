// The block compiler's records and routines: the per-pair analysis record, the pipeline
// bookkeeping, the flag instances, the pair emitter, the block compiler with its block ends
// and the translator tables of both instruction words.
#pragma once

#include "MicroVu.h"

#include "emitter/Emitter.h"
#include "vu/VuRegisters.h"

// What the lower and upper translators of one pair start (latencies) and write.
struct MicroVuOpTemp
{
	u8 vfStall0[4];
	u8 vfStall1[4];
	u8 vfReg0;
	u8 vfReg1;
	u8 viStall;
	u8 viReg;
	u8 q;
	u8 p;
	u8 r;
	u8 xgkick;
};
static_assert(sizeof(MicroVuOpTemp) == 16, "MicroVuOpTemp layout");

struct MicroVuVfUse
{
	u8 reg, x, y, z, w;
};

struct MicroVuFlagUse
{
	u8 doFlag;    // the pair updates the flag
	u8 keep;      // the update is read later
	u8 writeInst; // instance written
	u8 prevInst;  // instance written before
	u8 readInst;  // instance read
};

// One per pair of micro memory; cleared before the pair is analysed.
struct MicroVuPairInfo
{
	u8 cycles; // stall cycles: the pair costs 1 + this
	u8 illegalOp;
	u8 blockEnd;
	u8 branchEnd;
	u8 lowerFirst;
	u8 backupVf;
	u8 xgkickDue;
	u8 divFlagDue;
	u32 qRead, qWrite, pRead, pWrite;
	MicroVuFlagUse status, mac, clip;
	u8 eBit, iBit, mBit;
	MicroVuVfUse upperWrite, upperRead[2];
	u8 spare57[3];
	MicroVuVfUse lowerWrite, lowerRead[2];
	u8 viWritten;
	u8 viWriteDelayed;
	u8 viRead1[2], viRead2[2];
	u8 spare81[11];
	u32 branchType;
	u8 firstOfTwo, secondOfTwo, skipLower, setsStatus, keepLowerFirst, viBackupHere, viDelayS, viDelayT;
	u8 viFromFlags;
	u8 spare105[3];
};
static_assert(sizeof(MicroVuPairInfo) == 108 && offsetof(MicroVuPairInfo, branchType) == 92
		&& offsetof(MicroVuPairInfo, viFromFlags) == 104 && offsetof(MicroVuPairInfo, viWritten) == 75,
	"MicroVuPairInfo layout");

struct MicroVuViConst
{
	u8 valid;
	s32 value;
};

// Per block, on the compile loop's stack: when each flag instance is written (-1 never), the
// next instance to write and the running cycle.
struct MicroVuFlagTable
{
	enum
	{
		Status,
		Mac,
		Clip
	};
	s32 written[3][4];
	u32 counter[3];
	s32 cur;
};

// The state of one block being compiled; a nested compile keeps its own.
struct MicroVuCompileRecord
{
	MicroVuPipelineState curState;
	MicroVuBlock* curBlock;
	MicroVuOpTemp opTemp;
	MicroVuViConst viConst[16];
	u32 branch;
	u32 blockCycles;
	u32 pairCount;
	u32 curPC;
	u32 startPC;
	u32 statusFlagHack;
	u32 code;
	u32 qInstance;
	u32 pInstance;
};

// Branch kinds.
enum MicroVuBranchKind : u32
{
	MicroVuBranch_None,
	MicroVuBranch_B,
	MicroVuBranch_BAL,
	MicroVuBranch_IBEQ,
	MicroVuBranch_IBGEZ,
	MicroVuBranch_IBGTZ,
	MicroVuBranch_IBLEZ,
	MicroVuBranch_IBLTZ,
	MicroVuBranch_IBNE,
	MicroVuBranch_JR,
	MicroVuBranch_JALR,
};

// Passes of a translator.
static const int MicroVuPassAnalyse = 0;
static const int MicroVuPassEmit = 1;
static const int MicroVuPassLookAhead = 3;

typedef void (*MicroVuOp)(MicroVuInstance& mvu, int pass);

// The compile state of the unit (one per instance, generated code never reads it).
MicroVuCompileRecord& mVUrec(MicroVuInstance& mvu);
MicroVuPairInfo* mVUpairInfos(MicroVuInstance& mvu);
// The record of the pair whose word curPC indexes.
MicroVuPairInfo& mVUpair(MicroVuInstance& mvu);
MicroVuPairInfo& mVUpairAt(MicroVuInstance& mvu, u32 wordPc);
inline u32 mVUword(MicroVuInstance& mvu, u32 wordPc)
{
	return reinterpret_cast<const u32*>(mVUregs(mvu).microMem)[wordPc & mvu.progWordMask];
}
// Byte address of the current pair.
inline u32 mVUpairAddress(MicroVuInstance& mvu)
{
	return ((mVUrec(mvu).curPC / 2) * 8) & (mvu.microMemSize - 8);
}

// Pipeline bookkeeping (MicroVuAnalysis.cpp).
void mVUincCycles(MicroVuInstance& mvu, u32 x);
void mVUsetCycles(MicroVuInstance& mvu);
void mVUtickState(MicroVuInstance& mvu);
bool mVUvfOverlap(const MicroVuVfUse& a, const MicroVuVfUse& b);
// Bits 0-2 of curState.needExactMatch for the code reached from pc (bytes).
void mVUflagLookAheadStart(MicroVuInstance& mvu, u32 pc);
int mVUlatestInstance(s32 cycle, const s32 (&written)[4]);
int mVUinstancesForCycles(s32 cycle, const s32 (&written)[4], int (&out)[4]);
void mVUinitFlagTable(MicroVuInstance& mvu, MicroVuFlagTable& table);
void mVUassignFlagInstances(MicroVuInstance& mvu, MicroVuFlagTable& table);
void mVUnormalizeFlags(MicroVuInstance& mvu, const MicroVuFlagTable& table);
void mVUemitPair(MicroVuInstance& mvu);

// The host register of status instance i: ebx, ebp, esi, edi.
xReg32 mVUstatusReg(int instance);
// The VU's 12-bit status value from the internal word in src, into dst (dst != src; src is
// changed).
void mVUemitStatusToVu(const xReg32& dst, const xReg32& src);
// The internal word from the 12-bit value in src, into dst (dst != src; src is changed).
void mVUemitStatusFromVu(const xReg32& dst, const xReg32& src);
// The internal word of a 12-bit value, at translation time.
u32 mVUstatusFromVu(u32 status);

// Upper and lower translators (MicroVuUpper.cpp, MicroVuLower.cpp).
void mVUupper(MicroVuInstance& mvu, int pass);
void mVUlower(MicroVuInstance& mvu, int pass);
void mVUundefined(MicroVuInstance& mvu, int pass);
// Common lower analysis of a VI read and a VI write; the write's code.
void mVUanalyseViRead(MicroVuInstance& mvu, u32 reg);
void mVUanalyseViWrite(MicroVuInstance& mvu, u32 reg, u8 latency);
void mVUemitViWrite(MicroVuInstance& mvu, u32 reg, const xReg16& value);
// A branch's target in bytes: the pair at pc + 8 + 8 * imm11.
u32 mVUbranchTarget(MicroVuInstance& mvu);
void mVUbranchViDelay(MicroVuInstance& mvu, u32 reg, u8& out);

// Block compiler (MicroVuCompile.cpp).
u8* mVUtranslateBlock(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& wanted);
// The cycle-budget exit (0), the normal end (1) and the end inside a conditional exit (2).
void mVUendProgram(MicroVuInstance& mvu, const MicroVuFlagTable& table, int mode);
void mVUclearLastState(MicroVuInstance& mvu);
// Code room a block is given before it is compiled; a cache with less left is grown or reset.
static constexpr u32 MicroVuBlockRoom = 1 * MicroVuMB;
// Nested compiles of fall-throughs and successors beyond this end with the dynamic exit.
static constexpr u32 MicroVuNestLimit = 64;
bool mVUhasRoom(const MicroVuInstance& mvu);
// The call of mVUrunXgkick for the pending kick, all registers flushed, xmm7 kept.
void mVUemitXgkick(MicroVuInstance& mvu);
