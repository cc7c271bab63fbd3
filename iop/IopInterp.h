// The IOP interpreter as an execution engine: the instruction step with its cycle accounting,
// taken branches with their delay slots and the event test after them, and the slice runner
// that the EE event test drives through iopInterpreterCpu.
#pragma once

#include "R3000.h"

#include <array>

// A branch's delay slot is executing.
extern bool iopInDelaySlot;
// Set by every taken branch or jump; ends runBlock's inner loop.
extern bool iopBranchTaken;
// The target a taken branch continues at once its delay slot has run.
extern u32 iopBranchTarget;

// Fetches, accounts for and executes the instruction at pc: one IOP cycle, eight EE cycles.
extern void iopExecuteInstruction();
// Runs the delay slot, continues at target and runs the event test.
extern void iopDoBranch(u32 target);


// Operand fields of the instruction in iopRegs.code.
inline u32 iopRs() { return (iopRegs.code >> 21) & 0x1f; }
inline u32 iopRt() { return (iopRegs.code >> 16) & 0x1f; }
inline u32 iopRd() { return (iopRegs.code >> 11) & 0x1f; }
inline u32 iopSa() { return (iopRegs.code >> 6) & 0x1f; }
inline u32 iopImm() { return iopRegs.code & 0xffff; }
inline u32 iopSimm() { return static_cast<u32>(static_cast<s32>(static_cast<s16>(iopRegs.code))); }

// Every writer tests the destination: r0 stays zero.
inline void iopSetGpr(u32 reg, u32 value)
{
	if (reg)
		iopRegs.gpr[reg] = value;
}
