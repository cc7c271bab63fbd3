// The IOP recompiler as an execution engine (iopRecompilerCpu): its host memory, the dispatcher
// page, the run entry with the EE-granted budget and invalidation (IopRecCore.cpp), the block
// compiler with its exits and constant propagation (IopRecCompiler.cpp). The translators of single instructions (IopRecTables.cpp and
// the family files beside it) call the routines declared here while a block is compiled.
#pragma once

#include "x86/RecBlockIndex.h"
#include "x86/RecPlatform.h"

#include "iop/IopMemory.h"
#include "iop/R3000.h"

extern const R3000CpuProvider iopRecompilerCpu;

void iopRecReserve();
void iopRecReset();
void iopRecRelease();
s32 iopRecRunBlock(s32 eeCycles);
void iopRecInvalidate(u32 address, u32 words);

static constexpr u32 IopRecCodeCacheSize = 0x800000;
// Once this much of the cache is used, the next compilation resets the recompiler first.
static constexpr u32 IopRecCacheResetMark = 0x7effff;
static constexpr u32 IopRecRamSlots = 0x80000;
static constexpr u32 IopRecRomSlots = 0x100000;
static constexpr u32 IopRecRom1Slots = 0x10000;
static constexpr u32 IopRecSlotCount = IopRecRamSlots + IopRecRomSlots + IopRecRom1Slots;
// A block stops taking instructions once its host code passes this many bytes, well inside
// the reset margin, so no block can run past the end of the cache.
static constexpr u32 IopRecBlockHostBound = 0x4000;
// Hardware addresses below this are IOP RAM's four mirrors.
static constexpr u32 IopRecRamKeyLimit = 0x800000;

extern u8* iopRecCodeCache;
extern BASEBLOCK* iopRecBlocks;
extern RecLookupTable iopRecLookupTable;
extern RecBlockIndex iopRecBlockIndex;
extern u8* iopRecNextBlockPos;
extern u32 iopRecMaxCompiledPc;

// The dispatcher page's entries.
extern const u8* iopRecDispatcher;
extern const u8* iopRecJitCompile;
extern const u8* iopRecJitCompileInBlock;
extern const u8* iopRecExitCode;
extern const u8* iopRecBadPc;

// Slot values of a pc not compiled yet: outside every block, or inside the block being compiled.
inline BASEBLOCK iopRecJitSlot()
{
	return static_cast<BASEBLOCK>(reinterpret_cast<uptr>(iopRecJitCompile));
}

inline BASEBLOCK iopRecInBlockSlot()
{
	return static_cast<BASEBLOCK>(reinterpret_cast<uptr>(iopRecJitCompileInBlock));
}

// The key of a pc in the block index: its hardware address, with IOP RAM folded to its 2 MB,
// so every mirror of a word names one block and one set of links.
inline u32 iopRecBlockKey(u32 pc)
{
	const u32 hw = iopRecLookupTable.HardwareAddress(pc);
	return hw < IopRecRamKeyLimit ? hw & (IOP_RAM_SIZE - 1) : hw;
}

// False when a word written at address holds no compiled code: above every compiled RAM block,
// or its slot was never compiled. Inline: every store of generated code asks.
inline bool iopRecMayHoldCode(u32 address)
{
	if (iopRecBlockKey(address) >= iopRecMaxCompiledPc)
		return false;
	const BASEBLOCK* slot = reinterpret_cast<const BASEBLOCK*>(static_cast<uptr>(iopRecLookupTable.lookup[address >> 16] + address));
	return *slot != static_cast<BASEBLOCK>(reinterpret_cast<uptr>(iopRecJitCompile));
}

// The index of the compiled block covering hardware address hw, or -1 (IopRecCore.cpp).
int iopRecFindCovering(u32 hw);

// ---------------------------------------------------------------------------------------
// The block compiler (IopRecCompiler.cpp)

// The JIT-compile entry's target: compiles the block at start.
void iopRecCompileBlock(u32 start);

// The instruction-info array: kept across blocks, grown by the compiler.
void iopRecInstInfoReserve();
void iopRecInstInfoClear();
void iopRecInstInfoRelease();

// Translation state

extern u32 iopRecCompilePc;
extern u32 iopRecEndPc;
extern u32 iopRecBranchTarget;
extern u32 iopRecBlockCycles;
extern u32 iopRecExtraCycles;
extern u32 iopRecBranchState;
extern bool iopRecIdleLoop;
extern u32 iopRecBlockStart;

extern u32 iopConstKnown;
extern u32 iopConstFlushed;
extern u32 iopConstValues[32];

// What EAX, ECX and EDX hold of the GPRs while a block is translated. Generated code still
// stores every result to iopRegs; the copies only spare reloading a value that was just
// written or read, which would otherwise wait on the store. Anything that changes a host
// register, a join of two code paths and every call forget them.
void iopHostForgetAll();
void iopHostForget(int hostReg);
void iopHostForgetGpr(u32 gpr);
// hostReg now equals the GPR's memory.
void iopHostHolds(int hostReg, u32 gpr);
// The host register holding the GPR, or -1.
int iopHostFind(u32 gpr);
// A scratch register other than the ones given (-1: none): an empty one, else the one whose
// copy was made longest ago, so the copies most likely to be read next survive.
int iopHostPick(int avoid0, int avoid1 = -1);
// hostReg = the GPR's memory (from a copy when there is one).
void iopEmitLoadGpr(int hostReg, u32 gpr);
// The GPR's memory = hostReg.
void iopEmitStoreGpr(u32 gpr, int hostReg);

inline bool iopConstIsKnown(u32 reg) { return (iopConstKnown >> reg) & 1; }
inline void iopConstSet(u32 reg, u32 value)
{
	iopHostForgetGpr(reg);
	iopConstKnown |= 1u << reg;
	iopConstFlushed &= ~(1u << reg);
	iopConstValues[reg] = value;
}
// The register is written at run time: its constant is gone.
inline void iopConstForget(u32 reg)
{
	if (reg)
	{
		iopConstKnown &= ~(1u << reg);
		iopConstFlushed &= ~(1u << reg);
	}
}

void iopConstFlushOne(u32 reg);
void iopConstFlushAll();
// Stores the constants the rest of the block does not keep using.
void iopFlushIdleRegs();
void iopRecBranchStateSave();
void iopRecBranchStateRestore();

// Fetches, counts and translates the instruction at iopRecCompilePc (a delay slot too).
void iopRecTranslateNext();
// Marks the current instruction as a delay slot while it is translated.
extern bool iopRecInDelaySlot;

// Block exits: the pc is already stored.
void iopRecBlockEnd(u32 target, bool hasTarget);
void iopRecSetBranchImm(u32 target);
// reg < 0: the pc is already stored.
void iopRecSetBranchReg(int reg);

// Addresses in iopRegs that generated code works on.
inline uptr iopGprAddr(u32 reg) { return reinterpret_cast<uptr>(&iopRegs.gpr[reg]); }
inline uptr iopHiAddr() { return reinterpret_cast<uptr>(&iopRegs.hi); }
inline uptr iopLoAddr() { return reinterpret_cast<uptr>(&iopRegs.lo); }
inline uptr iopPcAddr() { return reinterpret_cast<uptr>(&iopRegs.pc); }
inline uptr iopCodeAddr() { return reinterpret_cast<uptr>(&iopRegs.code); }
inline uptr iopCop0Addr(u32 reg) { return reinterpret_cast<uptr>(&iopRegs.cop0[reg]); }

// A call from generated code into a routine that may throw (through its trampoline), with the
// jump to the exit when the trampoline kept an error.
void iopRecEmitCall(const void* trampoline);

// The main translator table, by bits 26-31.
typedef void (*IopRecTranslator)();
extern const IopRecTranslator* const iopRecMainTable;
