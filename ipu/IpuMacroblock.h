// IDEC and BDEC: the macroblock layer of the IPU's two decoding commands, as resumable machines
// whose position lives in ipuCommand and the decoder record. The command processor runs them.
#pragma once

#include "Utilities/Types.h"

// Runs or resumes IDEC (one slice of an intra picture, RGB32 or RGB16 output); true when the
// slice has ended and TOP holds the next 32 bits, false when input or output room ran out.
bool ipuDecodeIdecSlice();

// Runs or resumes BDEC (one macroblock, RAW16 output); true when the macroblock is written and
// TOP holds the next 32 bits, false when suspended.
bool ipuDecodeBdecMacroblock();
