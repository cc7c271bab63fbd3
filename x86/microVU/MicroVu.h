// The microVU recompiler's frame: the instance record of each vector unit with its code cache,
// the two providers the system runs the units through, the dispatchers that enter and leave
// translated code, and the program cache that finds translated blocks by micro memory contents.
// The block compiler and the translators hang off the records declared here.
#pragma once

#include "vu/VuCpuProvider.h"
#include "x86/RecPlatform.h"

#include <cstddef>
#include <list>

class MicroVuXmmAllocator;

// The pipeline model carried from block to block; part of the key of a compiled block.
struct alignas(16) MicroVuPipelineState
{
	u32 vi15;            // bit 31: VI15 known at entry, low 16 bits its value
	u8 needExactMatch;   // bits 0-2: status, MAC, clip flag read soon after the block: compare all
	u8 q;
	u8 p;
	u8 flagInfo;
	u8 xgkick;
	u8 viBackup;
	u8 blockType;
	u8 r;
	u8 viStall[16];
	u8 vfStall[32][4];
	u8 zero[4];
};
static_assert(sizeof(MicroVuPipelineState) == 160 && offsetof(MicroVuPipelineState, vfStall) == 28,
	"MicroVuPipelineState layout");

// Byte addresses of the first and last pair of a compiled stretch; end -1 while it is open.
struct MicroVuRange
{
	s32 start;
	s32 end;
};

struct alignas(16) MicroVuBlock
{
	MicroVuPipelineState entryState;
	MicroVuPipelineState endState;
	u8* hostCode;
	MicroVuBlock* next;
};

// The blocks compiled for one start pc of one program, oldest first.
struct MicroVuBlockList
{
	MicroVuBlock* first = nullptr;
	MicroVuBlock* last = nullptr;
	s32 count = 0;

	~MicroVuBlockList();
	// The block whose entry state matches wanted's, or null.
	MicroVuBlock* Search(const MicroVuPipelineState& wanted) const;
	// The matching block, or a copy of the template appended to the list.
	MicroVuBlock* Insert(const MicroVuBlock& blockTemplate);
};

// A snapshot of micro memory with the stretches compiled from it: the program is reused while
// those stretches still hold the same words.
struct alignas(64) MicroVuProgram
{
	u32 data[4096];
	MicroVuBlockList* blockLists[2048];
	std::list<MicroVuRange>* ranges;  // newest first
	u32 startPos;
	u32 number;
};

typedef std::list<MicroVuProgram*> MicroVuProgramList;

struct MicroVuQuickRef
{
	MicroVuBlockList* blockList;
	MicroVuProgram* program;
};

// One per unit. Generated code addresses its fields directly.
struct alignas(16) MicroVuInstance
{
	u32 macFlagInstances[4];
	u32 clipFlagInstances[4];
	u8 clampSpill[16];
	u8 xmmSpill[8][16];
	u32 index;
	u32 cop2Mode;
	u32 dataMemSize;
	u32 microMemSize;
	u32 progWords;
	u32 progWordMask;
	u32 cacheSize;
	// Allocate zeroes from here up to allocator.
	MicroVuProgramList* programLists[2048];  // by start pc / 8
	MicroVuQuickRef quickRefs[2048];
	MicroVuProgram* curProgram;
	s32 programCount;
	s32 isSame;
	s32 cleared;
	u8* emitPos;
	u8* cacheStart;
	u8* cacheLimit;
	MicroVuPipelineState lastState;
	MicroVuXmmAllocator* allocator;
	u8* cache;
	u8* dispatcherPage;
	const u8* entryDispatcher;
	const u8* exitDispatcher;
	// Where a run-time routine that kept an error sends generated code: out of the frame the
	// entry dispatcher built, without booking cycles.
	const u8* faultExit;
	u32 totalCycles;
	s32 cycles;
	// Written by generated code.
	u32 statusDivSticky;    // division flags to merge into the status flag
	u32 viBackupValue;      // a VI register's old value, for a branch that must not see the new one
	u32 xgkickAddress;      // operand of a pending XGKICK
	u32 branchValue;        // a conditional branch's value, or the JR/JALR target in bytes
	u32 firstBranchTarget;  // of a branch whose delay slot holds a branch
	u32 secondBranchTarget; // of the branch in that delay slot
	// Block compiles nested in the current one.
	u32 compileDepth;
	// The jump-entry stub on the dispatcher page: ECX = target, EDX = wanted state.
	const u8* jumpStub;
};

extern MicroVuInstance mVUinstance0;
extern MicroVuInstance mVUinstance1;

inline MicroVuInstance& mVUinstance(int index)
{
	return index ? mVUinstance1 : mVUinstance0;
}

// The unit's register record (vu0Regs or vu1Regs).
struct VuRegisters;
VuRegisters& mVUregs(const MicroVuInstance& mvu);

static constexpr u32 MicroVuMB = 1024 * 1024;
// Blocks compiled during a run may pass cacheLimit by this much before the exit sees it.
static constexpr u32 MicroVuCacheMargin = 3 * MicroVuMB;
// The programs an instance holds before a new one resets it like a full cache. Each takes
// about 25 KB of heap (the snapshot and the block-list table) and every search walks a start
// position's whole list, while a game swaps among a few dozen programs per unit: 512 covers
// that many times over and keeps both units' stores near 25 MB of a 32-bit heap.
static constexpr s32 MicroVuProgramLimit = 512;

// ---------------------------------------------------------------------------------------
// Providers

class MicroVuProvider : public VuCpuProvider
{
public:
	explicit MicroVuProvider(int index);
	~MicroVuProvider() override;
	const char* ShortName() const override { return vuIndex ? "mVU1" : "mVU0"; }
	wxString LongName() const override { return vuIndex ? L"microVU1 Recompiler" : L"microVU0 Recompiler"; }
	void Allocate() override;
	void Release() override;
	void Reset() override;
	void Run(u32 cycles) override;
	void StepOne() override {}
	void Invalidate(u32 address, u32 size) override;
	void Vsync() override {}
};

class MicroVU0Provider : public MicroVuProvider
{
public:
	MicroVU0Provider() : MicroVuProvider(0) {}
};

class MicroVU1Provider : public MicroVuProvider
{
public:
	MicroVU1Provider() : MicroVuProvider(1) {}
};

// ---------------------------------------------------------------------------------------
// Instance life cycle (MicroVu.cpp)

// Allocates or grows the code cache to size bytes (at most the unit's limit) and resets.
void mVUcacheReset(MicroVuInstance& mvu, u32 size);
void mVUcacheClose(MicroVuInstance& mvu);
// Empties the program store and rewinds the code cache; the dispatchers stay as built.
void mVUresetInstance(MicroVuInstance& mvu);

// 10 MB for VU0, 15 MB for VU1.
u32 mVUcacheGrowthStep(const MicroVuInstance& mvu);

// The code cache comes from here; tests put a failing allocator in its place.
extern u8* (*mVUcacheAlloc)(u32 size, uptr preferred, const char* name);

// ---------------------------------------------------------------------------------------
// Dispatchers and run-time routines (MicroVuDispatch.cpp)

// Emit at the emit cursor.
void mVUbuildEntryDispatcher(MicroVuInstance& mvu);
void mVUbuildExitDispatcher(MicroVuInstance& mvu);
// Builds the dispatcher page of the unit and, the first time, the state-compare page.
void mVUbuildDispatchPage(MicroVuInstance& mvu);
void mVUbuildStateCompare();

// ECX = start pc, EDX = cycle budget; returns to Run once the program has left.
typedef void(REC_CALL* MicroVuEntry)(u32 pc, u32 cycles);
// ECX, EDX = two pipeline states; 0xF when all 160 bytes are equal.
typedef u32(REC_CALL* MicroVuStateCompare)(const void* wanted, const void* block);
extern MicroVuStateCompare mVUstateCompare;

// Books the cycles of the run that just ended; returns them capped at 3000.
u32 mVUrunExit(MicroVuInstance& mvu);

// ---------------------------------------------------------------------------------------
// XGKICK (MicroVuXgkick.cpp)

// The GIF transfer of a pending XGKICK of the packet at quadword address (its low 10 bits) of
// VU1 data memory, called by generated code with ECX = the address: sent to the GS ring when
// path 1 may transfer now, else queued for path 1. superVU's XGKICK sends through it too.
void REC_CALL mVUrunXgkick(u32 address);

// ---------------------------------------------------------------------------------------
// Program cache (MicroVuProgram.cpp)

// The host code of the block for pc and the run's start state; compiles it when missing.
u8* mVUrunEntry(MicroVuInstance& mvu, u32 pc, u32 budget);
// The same for a successor known only at run time, entered with the caller's end state.
u8* mVUjumpEntry(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& state);
void mVUrangeUpdate(MicroVuInstance& mvu, u32 pc, bool isStart);
// Whether a block compiled for block's entry state serves wanted.
bool mVUstateMatches(const MicroVuPipelineState& wanted, const MicroVuPipelineState& block);
void mVUdeleteProgram(MicroVuProgram* program);

// Programs come from here; tests put a failing allocator in its place. Null on failure.
extern MicroVuProgram* (*mVUprogramAlloc)();
