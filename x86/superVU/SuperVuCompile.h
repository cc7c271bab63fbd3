// superVU's code generation: the analysed block graph of one program into IA-32 code, block by
// block from the entry, with the block exits, the cycle budget test, the branch and XGKICK
// recompilers and the linking of the jumps between blocks. EE core thread, at compile time.
#pragma once

#include "SuperVuAnalysis.h"

#include "x86/RecPlatform.h"

extern SuperVUBlock* svuCurBlock;
extern u32 svuCurInfo;
// x86 slot holding the host address a conditional exit jumps to; 0 none, -1 spilled home.
extern s32 svuJumpReg;
// The child jump address the block's final rel32 jump fills.
extern u32 svuChildSlot;
// x86 slot of the pending XGKICK address (-1 none) and the pairs left before its call.
extern s32 svuXgkickReg;
extern u32 svuXgkickDelay;
// Set when emission ran into the cache's safety margin: the build is dropped.
extern bool svuRoomExhausted;
// The block holds a B or BAL to its own start or further back: its exit tests the budget.
extern bool svuBackwardJump;

extern "C" {
// Start pc of the last block that left through a jump to another block.
extern u32 svuLastBlockPc;
extern u32 svuEaxSave;
}

// Bytes kept free behind the emit position while a program is generated: more than one pair, a
// block exit or a link stub emit.
static const u32 SVU_EMIT_MARGIN = 0x1000;

// Generates the program in svuBlocks at the emit cursor and sets its host code entry; false
// when the room left in the cache ran out (nothing of it may run).
bool svuRecCompileProgram(SuperVUProgram& program);
void svuRecCompileBlock(SuperVUBlock* block);
void svuRecCompilePair(SuperVUInst& entry);
// Claims the half's host registers (1 upper, 0 lower) and builds its allocation word.
u32 svuRecOpInfo(SuperVUInst& entry, int half);
// Writes back the written XMM slots at a block exit.
void svuRecFlushXmm();
// The unit's budget test: ends the run once the cycles booked reach the Run's budget (TPC
// already holds where the next Run resumes).
void svuRecEmitCycleTest();
// The call of the pending XGKICK: every register written back first.
void svuRecEmitXgkick();
// The end of a run that ends the program: running bit and VIF's VEW bit cleared, TPC = pc.
void svuRecEmitProgramEnd(u32 pc);
// JMP to the end of the run; TPC and the running bit stay as the code before left them.
void svuRecEmitJumpToEnd();

// Flag routing and Q/P timing (SuperVuTiming.cpp). Q/P state of the block compiled: bit 0 a Q,
// bit 1 a P result may still have to be committed; the block-relative cycles at which the last
// Q and P results started in the block are ready (0 none).
extern u32 svuQPFlushPending;
extern s32 svuQReadyCycle;
extern s32 svuPReadyCycle;
// Flag cells the program in svuBlocks may take at most.
u32 svuRecCellsNeeded();
// A zeroed 4-byte flag cell of the scratch area.
void* svuRecTakeCell();
// A dummy entry: the read addresses of its flags from the pair that produced them.
void svuRecRouteFlags(SuperVUInst& dummy);
// The status, MAC and clip write addresses of a real pair, before its ops are compiled.
void svuRecPrepareFlagCells(SuperVUInst& entry);
void svuRecResetQPTiming();
// Before a pair (dummies included): the pending Q or P result a reader needs.
void svuRecFlushBeforePair(SuperVUInst& entry, u32 lower);
// The scheduling of a real pair at pc whose lower half starts a Q or P result, and WAITQ/WAITP.
void svuRecScheduleQP(SuperVUInst& entry, u32 lower, u32 pc);
void svuRecScheduleQ(SuperVUInst& entry, u32 pc);
void svuRecScheduleQPWrite(SuperVUInst& entry, int which, bool track);
// Commits a pending result (which 0 Q, 1 P) to VI[22] or VI[23]; with wait the run's cycles
// advance to its ready time.
void svuRecFlushQP(int which, bool wait);

// Called from generated code with EDX = the packet's byte address in VU1 data memory (ECX =
// its data memory, unused).
void REC_CALL svuXgkickSend(u32 dataMem, u32 address);

// Call-outs of superVU's code that found ESP off 16-byte alignment at their CALL; frame is the
// call-out's __builtin_frame_address(0) (its return address lies 4 bytes above).
extern u32 svuMisalignedCallOuts;
inline void svuNoteCallOutStack(const void* frame)
{
	if ((reinterpret_cast<uptr>(frame) + 8) & 15)
		svuMisalignedCallOuts++;
}
