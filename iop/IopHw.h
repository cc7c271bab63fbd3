// The IOP hardware registers as the EE reaches them at 0x1f800000-0x1f80ffff: the generic
// handlers of the 64 KB image and the handlers of pages 0x1f801000, 0x1f803000, 0x1f808000.
#pragma once

#include "IopMemory.h"

#include "ee/Vtlb.h"

// Plain accesses of the image, for any page; the 8- and 16-bit writes store the value
// zero-extended to 32 bits.
extern u8 VTLB_CALL iopHwPageRead8(u32 addr);
extern u16 VTLB_CALL iopHwPageRead16(u32 addr);
extern u32 VTLB_CALL iopHwPageRead32(u32 addr);
extern void VTLB_CALL iopHwPageWrite8(u32 addr, u8 value);
extern void VTLB_CALL iopHwPageWrite16(u32 addr, u16 value);
extern void VTLB_CALL iopHwPageWrite32(u32 addr, u32 value);

// Page 1: SIO, the interrupt controller, DMA, the counters, DEV9, USB, SPU2 and the CD-ROM.
extern u8 VTLB_CALL psxHwRead8(u32 addr);
extern u16 VTLB_CALL psxHwRead16(u32 addr);
extern u32 VTLB_CALL psxHwRead32(u32 addr);
extern void VTLB_CALL psxHwWrite8(u32 addr, u8 value);
extern void VTLB_CALL psxHwWrite16(u32 addr, u16 value);
extern void VTLB_CALL psxHwWrite32(u32 addr, u32 value);

// Page 3: the boot ROM switch and the IOP's text console.
extern u8 VTLB_CALL psxHwPage3Read8(u32 addr);
extern void VTLB_CALL psxHwPage3Write8(u32 addr, u8 value);
// Pages 3 and 8: stores the low 16 bits of the value (page 3 takes word stores the same way).
extern void VTLB_CALL iopHwStore16(u32 addr, u16 value);
extern void VTLB_CALL iopHwStore16(u32 addr, u32 value);

// Page 8: SIO2 and FW.
extern u8 VTLB_CALL sio2HwRead8(u32 addr);
extern u32 VTLB_CALL sio2HwRead32(u32 addr);
extern void VTLB_CALL sio2HwWrite8(u32 addr, u8 value);
extern void VTLB_CALL sio2HwWrite32(u32 addr, u32 value);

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
static const u32 IOP_HW_DPCR = 0x1f8010f0;     // DMA channels 0-6: enable of channel n at bit 4n + 3
static const u32 IOP_HW_DPCR2 = 0x1f801570;    // DMA channels 7-13, the same
// CHCR of every DMA channel: set to start the channel, cleared when it has finished.
static const u32 IOP_DMA_CHCR_BUSY = 1u << 24;
static const u32 IOP_HW_SIF0_CHCR = 0x1f801528;  // DMA channel 9
static const u32 IOP_HW_SIF1_CHCR = 0x1f801538;  // DMA channel 10
