// The EE block compiler and the services every EE translator uses: the translation step,
// the call preparation, the block exit with the access exits, the branch-state save and the
// calls into the interpreter. A record whose recompile slot is empty is translated as a call of its
// interpreter routine (branches run their delay slot there).
#pragma once

#include "x86/RecAllocator.h"
#include "x86/RecBlockIndex.h"
#include "x86/RecPlatform.h"

#include "ee/R5900.h"

#include <functional>
#include <vector>

// The JIT-compile entry's target: compiles the block at pc.
u32 eeRecCompileBlock(u32 pc);
void recTranslateNextOp(bool inDelaySlot);

enum RecFlushFlags : u32
{
	RecFlush_Constants = 0x001,
	RecFlush_XmmKeep = 0x002,
	RecFlush_XmmFree = 0x004,
	RecFlush_MmxKeep = 0x008,
	RecFlush_MmxFree = 0x010,
	RecFlush_StorePc = 0x200,
	RecFlush_DelaySlotFlag = 0x400,
	RecFlush_StoreCode = 0x800,
	RecFlush_BlockEnd = 0x1FF,
	RecFlush_MemoryAccess = 0x7FF,
	RecFlush_Interpreter = 0xFFF,
};
void recFlushBeforeCall(u32 flags);

void eeRecEmitBlockExit(u32 target);

// Access exits, for a guest exception raised inside a memory handler or an interpreter routine.
// The block compiler brackets every block with the first two.
void recAccessExitsBegin();
void recAccessExitsEmit();
// After a call: when the pc is no longer eeRecCurrentPc, the block is left at once with the
// cycles counted so far and the dispatch leads to the exception vector.
void recLeaveIfPcMoved();
// The complete run-time access (ECX = address, EDX as for vtlbEmitRead/vtlbEmitWrite):
// the handler path, out of line, stores the pc and returns to a continuation that leaves
// the block when the handler raised an exception, so the code after it (a register write)
// is skipped. The direct path stores no pc.
void recEmitCheckedRead(int sizeIndex, bool isSigned);
// The handler path of the last checked read loads XMM register xmm from address before it
// rejoins, so that the register holds what the direct path left in it.
void recResumeReloadsXmm(int xmm, uptr address);
void recEmitCheckedWrite(int sizeIndex);
// The handler path of the last checked access rejoins here instead of right after it.
void recResumeAfterHere();
// A rarely taken path placed after the block's code, so that the direct path falls through:
// the rel32 jumps in `sites` lead to it and `emit` writes it, jump back included (see
// recJumpBack). It runs when the block's code is done, so it uses registers its caller fixed
// and allocates nothing.
void recOutOfLine(std::vector<u32*> sites, std::function<void()> emit);
void recJumpBack(const u8* join);
void recBranchToImm(u32 target);

// A self-looping block whose last SQ stores the quadword that its first LQs read back on the
// next pass hands the value over in an XMM register instead of through memory. A run-time tag
// holds the host address the register stands for: the SQ sets it, the block's entry from
// elsewhere, every handler path and any store that may overlap clear it, and the LQ takes the
// register only when its own host address equals the tag.
// Before the checked read of the LQ being translated into XMM register target (-1: none):
// the read told which register to take when the tag matches, if this is the planned LQ.
void eeRecForwardPrepareLoad(int target);
// After a SQ's checked write from XMM register source (-1: from memory; ECX = its host address
// on the direct path): the tag set when this is the planned store, else checked as any store.
void eeRecForwardAfterStore(int source);
// After any other checked store of bytes bytes (ECX = its host address on the direct path):
// the tag cleared when the store may overlap the quadword.
void eeRecForwardStoreCheck(int bytes);
// The tag cleared: after an access whose handler runs inline.
void eeRecForwardClear();
void recBranchStateSave();
void recBranchStateRestore();
void eeFlushIdleGprs();
void eeGprLoadToReg(int gpr, int x86reg);
void eeGprStoreTo(int gpr, uptr address);
void eeGprStoreEaxSignExtended(int gpr, bool highOnly);
// The pc the instruction being translated stores before its calls: past it, or past the
// delay slot while a slot is translated.
u32 eeRecCurrentPc();
void recCallInterpreter(void (*routine)());
void recCallInterpreterAndTest(void (*routine)());
// Instructions of the block between the last one before the current that writes GPR gpr and
// the current (0: the one just before); 1 << 20 when none does.
int eeRecInstructionsSinceWrite(int gpr);
u32 eeRecScaleBlockCycles();
u32 eeRecBlockCyclesAtLeast1();

// Translation state of the block being compiled.
extern u32 eeRecCompilePc;
extern u32 eeRecBlockEnd;
extern u32 eeRecBranchTarget;
extern bool eeRecIdleLoop;
extern u32 eeRecBlockEndKind;
extern u32 eeRecBlockCycles;
extern bool eeRecInDelaySlot;
extern bool eeRecPcStored;
extern bool eeRecCodeStored;
extern bool eeRecCauseBdSet;
extern const u8* eeRecCurCodeAddr;
extern BASEBLOCK* eeRecCurBlockSlot;
extern u32 eeRecCurBlockStart;
extern bool eeRecFlushToggle;

// The instruction-info array: kept across blocks, grown by the compiler.
void eeRecInstInfoReserve();
void eeRecInstInfoRelease();
void eeRecInstInfoClear();
extern u32 eeRecInstInfoCapacity;
