// The CDVD drive registers as the EE reaches them through 8-bit accesses of 0x1f40xxxx.
#pragma once

#include "Utilities/Types.h"

extern u8 cdvdRegRead8(u32 addr);
extern void cdvdRegWrite8(u32 addr, u8 value);
