// The IOP hardware registers as the EE reaches them at 0x1f800000-0x1f80ffff: the generic
// handlers of the 64 KB image and the handlers of pages 0x1f801000, 0x1f803000, 0x1f808000.
#pragma once

#include "ee/Vtlb.h"

extern u8 VTLB_CALL iopHwRead8(u32 addr);
extern u16 VTLB_CALL iopHwRead16(u32 addr);
extern u32 VTLB_CALL iopHwRead32(u32 addr);
extern void VTLB_CALL iopHwWrite8(u32 addr, u8 value);
extern void VTLB_CALL iopHwWrite16(u32 addr, u16 value);
extern void VTLB_CALL iopHwWrite32(u32 addr, u32 value);

extern u8 VTLB_CALL iopHwPage1Read8(u32 addr);
extern u16 VTLB_CALL iopHwPage1Read16(u32 addr);
extern u32 VTLB_CALL iopHwPage1Read32(u32 addr);
extern void VTLB_CALL iopHwPage1Write8(u32 addr, u8 value);
extern void VTLB_CALL iopHwPage1Write16(u32 addr, u16 value);
extern void VTLB_CALL iopHwPage1Write32(u32 addr, u32 value);

extern u8 VTLB_CALL iopHwPage3Read8(u32 addr);
extern u16 VTLB_CALL iopHwPage3Read16(u32 addr);
extern u32 VTLB_CALL iopHwPage3Read32(u32 addr);
extern void VTLB_CALL iopHwPage3Write8(u32 addr, u8 value);
extern void VTLB_CALL iopHwPage3Write16(u32 addr, u16 value);
extern void VTLB_CALL iopHwPage3Write32(u32 addr, u32 value);

extern u8 VTLB_CALL iopHwPage8Read8(u32 addr);
extern u16 VTLB_CALL iopHwPage8Read16(u32 addr);
extern u32 VTLB_CALL iopHwPage8Read32(u32 addr);
extern void VTLB_CALL iopHwPage8Write8(u32 addr, u8 value);
extern void VTLB_CALL iopHwPage8Write16(u32 addr, u16 value);
extern void VTLB_CALL iopHwPage8Write32(u32 addr, u32 value);

// The 64 KB IOP hardware register image (frozen whole in savestates).
alignas(16) extern u8 iopHw[0x10000];
