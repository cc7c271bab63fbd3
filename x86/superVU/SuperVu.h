// superVU, the older VU recompiler: its two providers, the shared code cache, the per-VU
// program caches and the entry into and exit from generated code. The system core's provider
// pack owns the providers; SuperVuAnalysis.h builds the programs this cache hands out.
#pragma once

#include "vu/VuCpuProvider.h"
#include "vu/VuRegisters.h"

#include <deque>
#include <list>
#include <vector>

// The VU whose program is being built or run (vu0Regs or vu1Regs). The register allocator's VF
// and ACC slots take their home from it, so it is one variable for both.
extern VuRegisters* superVuCurrentRegs;

static const u32 SVU_CODE_CACHE_SIZE = 0x800000;
static const u32 SVU_SCRATCH_SIZE = 0x4000;
// Less than 256 KB left empties every program before the next build.
static const u32 SVU_CACHE_RESERVE = 0x40000;
static const u32 SVU_CACHE_FULL_MARK = SVU_CODE_CACHE_SIZE - SVU_CACHE_RESERVE;
static const size_t SVU_MAX_RETIRED = 30;

struct SuperVUProgramRange
{
	u16 start;  // byte address in micro memory
	u16 size;
	u8* copy;   // the bytes the block was built from
};

struct SuperVUProgram
{
	s32 startPc = -1;
	u8* code = nullptr;
	std::vector<SuperVUProgramRange> ranges;

	SuperVUProgram() = default;
	SuperVUProgram(const SuperVUProgram&) = delete;
	SuperVUProgram& operator=(const SuperVUProgram&) = delete;
	~SuperVUProgram();
};

// Bytes of micro memory and pairs per VU.
inline u32 svuMemSize(int vu) { return vu ? VU1_MEMORY_SIZE : VU0_MEMORY_SIZE; }
inline u32 svuSlotCount(int vu) { return svuMemSize(vu) / 8; }
inline VuRegisters& svuVuRegs(int vu) { return (vu & 1) ? vu1Regs : vu0Regs; }

struct SuperVUBlock;
struct SuperVuBlockHeader
{
	SuperVUBlock* block;  // the block that owns the slot during a build
	u32 spare;
};

extern u8* svuCodeCache;
extern u8* svuCodeWritePos;
// Where generated code must end, and the room below it that a build wants free before it
// starts: the whole cache and SVU_CACHE_RESERVE, smaller in tests.
extern u8* svuCodeCacheEnd;
extern u32 svuCodeCacheReserve;
extern u8* svuScratch;
extern u8* svuScratchPos;
extern u8* svuScratchEnd;
// Makes the scratch area hold at least cells flag cells. A larger area replaces it; the old one
// stays allocated until the release, since programs compiled before address their cells there.
void svuRecReserveCells(u32 cells);
extern SuperVUProgram** svuEntryProgram[2];
extern SuperVuBlockHeader* svuBlockHeaders[2];
extern std::deque<SuperVUProgram*>* svuRetiredPrograms[2];
extern std::list<SuperVUProgram*> svuCurrentPrograms[2];
extern s32 svuCurVuIndex;
extern SuperVUProgram* svuCurProgram;
// The budget of the unit's Run, which its budget tests compare the cycles booked with.
extern u32 svuVu0RunCycles;
extern u32 svuVu1RunCycles;

// Shared with generated code, which addresses them absolutely.
extern "C" {
extern u32 svuTotalCycles;
extern s32 svuQPending;
extern s32 svuPPending;
extern u8* svuReturnAddress;
extern u32 svuSavedEsi, svuSavedEdi, svuSavedEbx, svuSavedEbp, svuSavedEsp;
// The target of every jump by which generated code ends a run.
void svuRecEndProgram();
}

void SuperVUAlloc(int vu);
// A negative vu frees both units and then the shared cache and scratch area, as does the
// release of the last unit allocated.
void svuRecRelease(int vu);
// A negative vu rewinds the code cache instead of forgetting programs.
void svuRecReset(int vu);
void svuRecClear(u32 address, u32 sizeInWords, int vu);
u8* svuRecGetProgram(u32 pc, int vu);
bool svuRecProgramMatches(const SuperVUProgram& program, const u8* microMem);
void svuRecExecuteProgram(u32 pc, int vu);
void svuRecCleanupProgram(u32 pc, int vu);
// Forgets both units' programs and rewinds the cache.
void svuRecEmptyCache();
// Empties both units' programs and rewinds the cache when less than 256 KB are left; false
// when that happened while a program runs (the build must not go on).
bool svuRecMakeRoom();

class SuperVuProvider : public VuCpuProvider
{
public:
	explicit SuperVuProvider(int index) { vuIndex = index; }
	const char* ShortName() const override { return vuIndex ? "sVU1" : "sVU0"; }
	wxString LongName() const override { return vuIndex ? L"SuperVU1 Recompiler" : L"SuperVU0 Recompiler"; }
	void Allocate() override { SuperVUAlloc(vuIndex); }
	void Release() override { svuRecRelease(vuIndex); }
	void Reset() override { svuRecReset(vuIndex); }
	void StepOne() override {}
	void Invalidate(u32 address, u32 size) override { svuRecClear(address, size, vuIndex); }
	void Vsync() override {}
};

class SuperVU0Provider : public SuperVuProvider
{
public:
	SuperVU0Provider() : SuperVuProvider(0) {}
	void Run(u32 cycles) override;
};

class SuperVU1Provider : public SuperVuProvider
{
public:
	SuperVU1Provider() : SuperVuProvider(1) {}
	void Run(u32 cycles) override;
};
