// The EE interpreter as an execution engine: the step, branches and delay slots, the run
// loop with its boot hooks, the CPU reset and the guest exception entries that every
// instruction family shares.
#pragma once

#include "R5900.h"
#include "R5900Ops.h"

// Cause codes (ExcCode << 2) of the exceptions the instruction routines raise.
static const u32 CAUSE_INTERRUPT = 0x00;
static const u32 CAUSE_SYSCALL = 0x20;
static const u32 CAUSE_BREAK = 0x24;
static const u32 CAUSE_OVERFLOW = 0x30;
static const u32 CAUSE_TRAP = 0x34;

static const u32 CAUSE_BD = 1u << 31;

static const u32 EE_RESET_VECTOR = 0xbfc00000;
// Where the BIOS has placed the code that starts its shell "rom0:OSDSYS".
static const u32 EE_BOOT_SHELL_PC = 0x82000;

// Operand fields of the instruction in eeRegs.code, which every routine decodes.
inline u32 rsField() { return (eeRegs.code >> 21) & 0x1f; }
inline u32 rtField() { return (eeRegs.code >> 16) & 0x1f; }
inline u32 rdField() { return (eeRegs.code >> 11) & 0x1f; }
inline u32 saField() { return (eeRegs.code >> 6) & 0x1f; }

// Cycles in eighths not yet folded into eeRegs.cycle; the interpreter folds them at branches.
extern u32 eeCycleFraction;
extern u8 eeBootHookArmed;
extern u8 eeElfEntryReached;
// EE address of the boot ELF's entry point, -1 while none is known.
extern s32 elfEntryPoint;
extern u32 bootShellNameAddr;
extern u32 bootShellPointerAddr;

extern void intExecInstruction();
// Executes the delay slot, then continues at target unless the slot raised an exception or
// branched itself; intDoBranch then folds the cycles and runs the event test.
extern void intRunDelaySlot(u32 target);
extern void intDoBranch(u32 target);

// Target of the conditional branch in eeRegs.code; pc holds its delay slot's address.
inline u32 intBranchTarget()
{
	return eeRegs.pc + (static_cast<u32>(static_cast<s32>(static_cast<s16>(eeRegs.code))) << 2);
}

extern void intResetCpu();
extern void intStepOne();
extern void intRunCpu();
extern void intCheckExitRequest();
extern void intRethrowCpuError(const Exception::Ps2Generic& ex);
// The host-error rethrow of the recompiler's provider, which the interpreter's shares.
extern void eeRecRethrowHostError(const Exception::BaseException& ex);

extern void eeCpuReset();
// The common entry of guest exceptions; raiserPc is the address of the raising instruction.
extern void eeExceptionEntry(u32 causeCode, u32 raiserPc);
extern void eeElfEntryHook();
extern void eeBootShellHook();

// Links a return address: bits 0-31 of the register, sign-extended as a MIPS 64-bit core does.
inline void intLinkRegister(u32 reg, u32 address)
{
	eeRegs.gpr[reg].SD[0] = static_cast<s32>(address);
}

