// Interpreter routines of the R5900 integer instructions (arithmetic, logic, shifts, multiply
// and divide, HI/LO and SA moves, SYSCALL, BREAK and the traps), the `interpreterOp` of their
// opcode records, declared from the list in R5900Ops.h. Every routine decodes eeRegs.code.
#pragma once

#include "R5900Ops.h"
