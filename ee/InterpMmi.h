// Interpreter routines of the R5900 multimedia instructions (the MMI, MMI0-MMI3 tables) and of the
// second multiply/divide pipeline; all of them work on eeRegs alone.
#pragma once

#include "R5900Ops.h"

// HI and LO of pipeline pipe (0 for MULT and DIV, 1 for MULT1 and DIV1) become the product, or
// the quotient and remainder, of word `word` of rs and rt.
void intMultiply(int pipe, int word, bool isSigned);
void intDivide(int pipe, int word, bool isSigned);

