// The records of a superVU program build: the block graph with its analysed pairs and deferred
// flag/Q writebacks (SuperVuAnalysis.cpp), the passes over it (SuperVuPasses.cpp) and the
// code generation that replays them (SuperVuCompile.cpp).
#pragma once

#include "SuperVu.h"

#include "vu/VuUsage.h"
#include "x86/RecAllocator.h"

#include <list>
#include <vector>

// Kind bits of an entry. Any of SVU_INST_DUMMY_MASK marks a dummy (flag or Q result) entry.
enum SuperVuInstKind : u16
{
	SvuInst_ReadsQ = 0x0001,
	SvuInst_ReadsP = 0x0002,
	SvuInst_DelaySlot = 0x0004,
	SvuInst_WritesClip = 0x0040,
	SvuInst_WritesStatus = 0x0080,
	SvuInst_WritesMac = 0x0100,
	SvuInst_WritesQ = 0x0200,
	SvuInst_SavesVi = 0x0400,
	SvuInst_Dummy = 0x8000,
};
static const u16 SVU_INST_DUMMY_MASK = 0x83C0;
static const u16 SVU_INST_FLAG_MASK = SvuInst_WritesClip | SvuInst_WritesStatus | SvuInst_WritesMac;

enum SuperVuBlockKind : u16
{
	SvuBlock_EndsBelow = 0x01,  // the block or one of its successors ends the program
	SvuBlock_Entry = 0x02,
	SvuBlock_EndsProgram = 0x04,
	SvuBlock_ReadsFlags = 0x08,
	SvuBlock_Visited = 0x40,    // analysed, then assigned, then compiled
};

// The register sets of the live/added/used/kept words.
enum SuperVuSet
{
	SvuSet_Vi = 0,  // VI0-15, flags, ACC (bit 19) as in VuRegUsage
	SvuSet_Vf = 1,  // bit n = VFn
};

struct SuperVUInstTiming
{
	s32 cycle;     // issue cycle relative to the block start
	s32 cycles;    // latency of the Q or P result written
	u8 statusUse;  // 2 read, 4 written
	u8 macUse;
	u8 clipUse;
	u8 spare;
	u8 qUse;       // 2 read, 4 written, 9 an FDIV op that neither reads nor writes Q
	u8 pUse;
	u16 latencyIndex;
};

struct SuperVUWriteback
{
	s32 parentPc;
	s32 cycle;
	u32 viWrite[2];  // lower, upper
	u32 viRead[2];
};

struct SuperVUInst
{
	s32 parentPc = -1;
	SuperVUInstTiming timing = {};
	VuRegUsage usage[2] = {};  // [0] lower, [1] upper
	u32 live[2] = {};
	u32 added[2] = {};
	u32 used[2] = {};
	u32 kept[2] = {};
	u16 qpLatency = 0;
	u16 kind = 0;
	void* clipWrite = nullptr;
	void* macWrite = nullptr;
	void* statusWrite = nullptr;
	u32 temps[2] = {};
	s8 vfWrite[2] = {};
	s8 vfRead0[2] = {};
	s8 vfRead1[2] = {};
	s8 vfAcc[2] = {};
	s8 vfSave[2] = {};
	s8 cachedVi = -1;
	SuperVUInst* previous = nullptr;

	bool IsDummy() const { return (kind & SVU_INST_DUMMY_MASK) != 0; }
};

// The VU record's pipeline fields, in their layout: the analysis simulates in a copy, since
// the interpreters' pair step owns the record's own slots.
struct SuperVUPipelines
{
	VuFmacSlot fmac[8];
	VuFdivSlot fdiv;
	VuEfuSlot efu;
	VuIaluSlot ialu[8];
};

struct SuperVUPipelineState
{
	SuperVUPipelines pipes = {};  // start cycles relative to the block entry
	std::vector<SuperVUWriteback> writebacks;
};

struct SuperVUBlock
{
	u16 kind = 0;
	u16 startPc = 0;
	u16 endPc = 0;  // first pc after the block
	u8* code = nullptr;
	u8* codeEnd = nullptr;
	s32 cycles = 0;
	std::list<SuperVUInst> entries;
	std::vector<SuperVUBlock*> parents;
	std::vector<SuperVUBlock*> children;  // taken target, fall-through, delay-slot target
	u32* childJumps[4] = {};
	XmmSlotRecord entryRegs[8] = {};
};

extern std::vector<SuperVUBlock*> svuBlocks;
extern u32 svuAnalysisCycle;
extern SuperVUPipelines svuSimPipes;

SuperVUProgram* svuRecBuildProgram(u32 pc, int vu);
// The parts of a build: the block graph of the program at pc (in svuBlocks), then the passes.
void svuRecBuildGraph(u32 pc, int vu);
void svuRecRunPasses();
SuperVUBlock* svuRecBuildBlocks(SuperVUBlock* parent, u32 pc, const SuperVUPipelineState& state);
// The upper instruction writes neither MAC nor status (NOP, MAX, MINI, ABS, CLIP, FTOI, ITOF ...).
bool svuUpperKeepsFlags(u32 upper);
void svuRecAnalyzeOp(SuperVUInstTiming& timing, VuRegUsage usage[2]);
SuperVUInst* svuRecCheckBranchDelay(SuperVUInst* branch);
void svuRecAddWritebacks(SuperVUBlock* block, const std::vector<SuperVUWriteback>& writebacks);
SuperVUInst svuRecWritebackToInst(const SuperVUWriteback& writeback, s32 cycle);
SuperVUInst* svuRecInstAtPc(SuperVUBlock* block, u32 pc);
void svuRecInstsAtPc(SuperVUBlock* block, u32 pc, std::vector<SuperVUInst*>& out);
// Destroys the graph of the build (svuBlocks).
void svuRecFreeBlocks();

// Pipeline simulation on svuSimPipes.
void svuSimFmacStall(u32 xyzw, s32 reg);
void svuSimIaluStall(u32 reg);
void svuSimAddFmac(s32 reg, u32 xyzw);
void svuSimAddIalu(u32 reg, u32 cycles);

// The passes between analysis and code generation.
void svuRecInitLiveness(SuperVUBlock* block);
void svuRecLiveness();
void svuRecEliminateFlagWrites();
void svuRecAssignRegs();
void svuRecAssignVFRegs(SuperVUBlock* block);
