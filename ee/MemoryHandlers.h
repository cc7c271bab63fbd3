// Memory handlers of the parts of the EE physical space that are neither plain memory nor
// EE hardware or GS registers: unconnected space, the CDVD, DEV9 and SPU2 ports, the
// 0x1a000006 status word and the VU micro memories.
#pragma once

#include "Vtlb.h"

// Polled by memExt1aRead16; never reset.
extern u32 ext1aPollCounter;

// Set by the unconnected-space handlers when they have raised the guest TLB miss: the
// access did not happen, so a load must not write its destination register. The load
// and store routines clear it before an access and test it after.
extern bool memGuestFaultRaised;

extern u8 VTLB_CALL memExtMissRead8(u32 addr);
extern u16 VTLB_CALL memExtMissRead16(u32 addr);
extern u32 VTLB_CALL memExtMissRead32(u32 addr);
extern void VTLB_CALL memExtMissRead64(u32 addr, u64* dest);
extern void VTLB_CALL memExtMissRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL memExtMissWrite8(u32 addr, u8 value);
extern void VTLB_CALL memExtMissWrite16(u32 addr, u16 value);
extern void VTLB_CALL memExtMissWrite32(u32 addr, u32 value);
extern void VTLB_CALL memExtMissWrite64(u32 addr, const u64* value);
extern void VTLB_CALL memExtMissWrite128(u32 addr, const R5900Quad* value);

extern u8 VTLB_CALL memCdvdPortRead8(u32 addr);
extern void VTLB_CALL memCdvdPortWrite8(u32 addr, u8 value);
extern u16 VTLB_CALL memZeroRead16(u32 addr);
extern u16 VTLB_CALL memExt1aRead16(u32 addr);
extern void VTLB_CALL memIgnoreWrite16(u32 addr, u16 value);

extern u8 VTLB_CALL memDev9Read8(u32 addr);
extern u16 VTLB_CALL memDev9Read16(u32 addr);
extern u32 VTLB_CALL memDev9Read32(u32 addr);
extern void VTLB_CALL memDev9Write8(u32 addr, u8 value);
extern void VTLB_CALL memDev9Write16(u32 addr, u16 value);
extern void VTLB_CALL memDev9Write32(u32 addr, u32 value);

extern u16 VTLB_CALL memSpu2PortRead16(u32 addr);
extern void VTLB_CALL memSpu2PortWrite16(u32 addr, u16 value);

extern u8 VTLB_CALL vu0MicroRead8(u32 addr);
extern u16 VTLB_CALL vu0MicroRead16(u32 addr);
extern u32 VTLB_CALL vu0MicroRead32(u32 addr);
extern void VTLB_CALL vu0MicroRead64(u32 addr, u64* dest);
extern void VTLB_CALL vu0MicroRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL vu0MicroWrite8(u32 addr, u8 value);
extern void VTLB_CALL vu0MicroWrite16(u32 addr, u16 value);
extern void VTLB_CALL vu0MicroWrite32(u32 addr, u32 value);
extern void VTLB_CALL vu0MicroWrite64(u32 addr, const u64* value);
extern void VTLB_CALL vu0MicroWrite128(u32 addr, const R5900Quad* value);
extern u8 VTLB_CALL vu1MicroRead8(u32 addr);
extern u16 VTLB_CALL vu1MicroRead16(u32 addr);
extern u32 VTLB_CALL vu1MicroRead32(u32 addr);
extern void VTLB_CALL vu1MicroRead64(u32 addr, u64* dest);
extern void VTLB_CALL vu1MicroRead128(u32 addr, R5900Quad* dest);
extern void VTLB_CALL vu1MicroWrite8(u32 addr, u8 value);
extern void VTLB_CALL vu1MicroWrite16(u32 addr, u16 value);
extern void VTLB_CALL vu1MicroWrite32(u32 addr, u32 value);
extern void VTLB_CALL vu1MicroWrite64(u32 addr, const u64* value);
extern void VTLB_CALL vu1MicroWrite128(u32 addr, const R5900Quad* value);
