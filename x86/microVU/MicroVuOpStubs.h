// Stand-ins for the microVU translators of the lower
// instructions the later translator issue brings (loads, stores, moves, FDIV, EFU, random
// numbers, VIF registers, XGKICK): each translates to nothing, as a NOP of its half. Deleted
// piece by piece as the real translators land.
#pragma once

#include "MicroVuCompile.h"

// The GIF transfer of a pending XGKICK, called by generated code with ECX = the address
// operand; the stand-in transfers nothing (no XGKICK is translated yet).
void REC_CALL mVUrunXgkick(u32 address);
