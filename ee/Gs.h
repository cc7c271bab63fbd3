// The memory handlers of the GS privileged registers at physical 0x12000000-0x1200ffff.
#pragma once

#include "Vtlb.h"

extern u8 VTLB_CALL gsRead8(u32 addr);
extern u16 VTLB_CALL gsRead16(u32 addr);
extern u32 VTLB_CALL gsRead32(u32 addr);
extern void VTLB_CALL gsRead64(u32 addr, u64* dest);
extern void VTLB_CALL gsRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL gsWrite8(u32 addr, u8 value);
extern void VTLB_CALL gsWrite16(u32 addr, u16 value);
extern void VTLB_CALL gsWrite32(u32 addr, u32 value);
extern void VTLB_CALL gsWrite64(u32 addr, const u64* value);
extern void VTLB_CALL gsWrite64Page0(u32 addr, const u64* value);
extern void VTLB_CALL gsWrite64Page1(u32 addr, const u64* value);
extern void VTLB_CALL gsWrite128(u32 addr, const R5900Quad* value);
extern void VTLB_CALL gsWrite128Page0(u32 addr, const R5900Quad* value);
extern void VTLB_CALL gsWrite128Page1(u32 addr, const R5900Quad* value);

// The privileged register image: an address maps to offset (address & 0x13ff).
alignas(16) extern u8 GsPrivRegisters[0x2000];
// 0 NTSC, 1 PAL: the video mode the EE's video timing follows.
extern u32 gsVideoMode;

// The GS part of the hardware reset.
extern void gsReset();
