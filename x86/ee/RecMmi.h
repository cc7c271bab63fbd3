// The MMI translators: the operand setup that maps rs, rt, rd, LO and HI into XMM
// registers, which the recompile entries of the MMI, MMI0-MMI3 records use.
#pragma once

#include "x86/ee/RecTranslators.h"

#include "Utilities/Types.h"

// Maps the operands named by an EeOperandUse word into XMM slots (all needed until the
// instruction ends) and returns the EeOperandInfo word with their register numbers.
u32 eeMmiSetupOperands(u32 use);

