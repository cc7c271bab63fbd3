// The EE hardware register block at physical 0x10000000-0x1000ffff and the memory handlers
// that the memory reset registers for its sixteen pages.
#pragma once

#include "Vtlb.h"

// A 64 KB little-endian image; the register at guest address A is at offset A & 0xffff.
struct EeHwRegisterBlock
{
	alignas(16) u8 image[0x10000];

	u32& Word(u32 addr) { return *reinterpret_cast<u32*>(&image[addr & 0xfffc]); }
};

extern EeHwRegisterBlock eeHwRegs;

// Once per process: what the reset needs built first.
extern void eeHwRegistersInit();
// The hardware reset: registers, FIFOs and the DMA and interrupt controllers.
extern void eeHwRegistersReset();

// How many RDRAM devices have answered an INIT read of MCH_DRD (the machine has two).
extern u32 rdramInitCount;

// The "IntcStat" speed hack: a read of INTC_STAT jumps the cycle counter to the next event, so a
// guest loop polling it does not spin until then.
extern void eeIntcStatReadHook(u32 addr);

// Registers of the DMA controller used by the DMA helpers.
static const u32 HW_D_CTRL = 0x1000e000;
static const u32 HW_D_STAT = 0x1000e010;
static const u32 HW_D_PCR = 0x1000e020;
static const u32 HW_D_SQWC = 0x1000e030;
static const u32 HW_D_RBSR = 0x1000e040;
static const u32 HW_D_RBOR = 0x1000e050;
static const u32 HW_D_STADR = 0x1000e060;

static const u32 HW_GIF_CTRL = 0x10003000;
static const u32 HW_GIF_MODE = 0x10003010;
static const u32 HW_GIF_STAT = 0x10003020;

// SBUS registers shared with the IOP, and the memory controller.
static const u32 HW_SBUS_F200 = 0x1000f200;
static const u32 HW_SBUS_F210 = 0x1000f210;
static const u32 HW_SBUS_F220 = 0x1000f220;
static const u32 HW_SBUS_F230 = 0x1000f230;
static const u32 HW_SBUS_F240 = 0x1000f240;
static const u32 HW_SBUS_F250 = 0x1000f250;
static const u32 HW_SBUS_F260 = 0x1000f260;
static const u32 HW_SIO_STATUS = 0x1000f130;
static const u32 HW_SIO_TRANSMIT = 0x1000f180;
static const u32 HW_MCH_F410 = 0x1000f410;
static const u32 HW_MCH_RICM = 0x1000f430;
static const u32 HW_MCH_DRD = 0x1000f440;

// Generic handlers of every page.
extern u8 VTLB_CALL hwRead8(u32 addr);
extern u16 VTLB_CALL hwRead16(u32 addr);
extern u32 VTLB_CALL hwRead32(u32 addr);
extern void VTLB_CALL hwRead64(u32 addr, u64* dest);
extern void VTLB_CALL hwRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL hwWrite8(u32 addr, u8 value);
extern void VTLB_CALL hwWrite16(u32 addr, u16 value);
extern void VTLB_CALL hwWrite32(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64(u32 addr, const u64* value);
extern void VTLB_CALL hwWrite128(u32 addr, const R5900Quad* value);

// Pages with handlers of their own.
extern u32 VTLB_CALL hwRead32Page00(u32 addr);
extern void VTLB_CALL hwRead64Page00(u32 addr, u64* dest);
extern void VTLB_CALL hwRead128Page00(u32 addr, R5900Quad* dest);
extern void VTLB_CALL hwWrite32Page00(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64Page00(u32 addr, const u64* value);
extern u32 VTLB_CALL hwRead32Page01(u32 addr);
extern void VTLB_CALL hwRead64Page01(u32 addr, u64* dest);
extern void VTLB_CALL hwRead128Page01(u32 addr, R5900Quad* dest);
extern void VTLB_CALL hwWrite32Page01(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64Page01(u32 addr, const u64* value);
extern u32 VTLB_CALL hwRead32Page02(u32 addr);
extern void VTLB_CALL hwRead64Page02(u32 addr, u64* dest);
extern void VTLB_CALL hwRead128Page02(u32 addr, R5900Quad* dest);
extern void VTLB_CALL hwWrite32Page02(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64Page02(u32 addr, const u64* value);
extern void VTLB_CALL hwWrite32Page03(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64Page03(u32 addr, const u64* value);
extern void VTLB_CALL vif0FifoRead(u32 addr, R5900Quad* dest);
extern void VTLB_CALL vif0FifoWrite(u32 addr, const R5900Quad* value);
extern void VTLB_CALL vif1FifoRead(u32 addr, R5900Quad* dest);
extern void VTLB_CALL vif1FifoWrite(u32 addr, const R5900Quad* value);
extern void VTLB_CALL gifFifoRead(u32 addr, R5900Quad* dest);
extern void VTLB_CALL gifFifoWrite(u32 addr, const R5900Quad* value);
extern void VTLB_CALL ipuFifoPortRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL ipuFifoPortWrite128(u32 addr, const R5900Quad* value);
extern void VTLB_CALL hwWrite32Page0B(u32 addr, u32 value);
extern void VTLB_CALL hwWrite32Page0E(u32 addr, u32 value);
extern void VTLB_CALL hwWrite64Page0E(u32 addr, const u64* value);
extern u32 VTLB_CALL hwRead32Page0F(u32 addr);
extern void VTLB_CALL hwWrite32Page0F(u32 addr, u32 value);
// INTC_STAT-aware readers of page 15 for the "IntcStat" speed hack.
extern u32 VTLB_CALL hwRead32Page0FIntcStat(u32 addr);
extern void VTLB_CALL hwRead64Page0F(u32 addr, u64* dest);
