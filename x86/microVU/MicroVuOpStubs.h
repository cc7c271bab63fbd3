// Stand-ins for the microVU translators of the lower instructions not translated yet (XGKICK):
// each translates to nothing, as a NOP of its half. Deleted as the real translators land.
#pragma once

#include "MicroVuCompile.h"

// The GIF transfer of a pending XGKICK, called by generated code with ECX = the address
// operand; the stand-in transfers nothing (no XGKICK is translated yet).
void REC_CALL mVUrunXgkick(u32 address);
