// The IOP hardware registers as the EE reaches them at 0x1f800000-0x1f80ffff: the generic
// handlers of the 64 KB image and the handlers of pages 0x1f801000, 0x1f803000, 0x1f808000.
#pragma once

#include "IopMemory.h"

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

// The 64 KB IOP hardware register image (frozen whole in savestates), indexed by the low 16
// bits of the address.
alignas(16) extern u8 iopHw[0x10000];

template <typename T>
inline T iopHwLoad(u32 addr)
{
	return iopAreaLoad<T>(iopHw, addr, 0xffff);
}

template <typename T>
inline void iopHwStore(u32 addr, T value)
{
	iopAreaStore<T>(iopHw, addr, 0xffff, value);
}

// Registers of the image that the IOP core reads and writes itself.
static const u32 IOP_HW_I_STAT = 0x1f801070;   // pending interrupt lines
static const u32 IOP_HW_I_MASK = 0x1f801074;
static const u32 IOP_HW_I_CTRL = 0x1f801078;   // global enable: 0 = no interrupts
static const u32 IOP_HW_DICR = 0x1f8010f4;     // DMA channels 0-6: enables 16-22, flags 24-30
static const u32 IOP_HW_DICR2 = 0x1f801574;    // DMA channels 7-13, the same
static const u32 IOP_HW_SIF0_CHCR = 0x1f801528;  // DMA channel 9
static const u32 IOP_HW_SIF1_CHCR = 0x1f801538;  // DMA channel 10
