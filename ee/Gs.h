// The GS privileged registers at physical 0x12000000-0x1200ffff (the only GS state the EE keeps
// itself), the GS reset, the three GIF paths' tag-parser state and the parser that cuts GIF data
// into whole packets for the GS thread (ee/GsThread.h).
#pragma once

#include "Vtlb.h"

class StateStream;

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

// The register image: the register at address A sits at offset A & 0x13ff.
static const u32 GsPrivRegistersSize = 0x2000;
extern u8 GsPrivRegisters[GsPrivRegistersSize];

static const u32 GS_CSR = 0x1000;
static const u32 GS_IMR = 0x1010;
static const u32 GS_BUSDIR = 0x1040;
static const u32 GS_SIGLBLID = 0x1080;
static const u32 GS_CSR_RESET_VALUE = 0x551b4000;
static const u32 GS_IMR_RESET_VALUE = 0x7f00;

inline u32& gsRegister32(u32 offset)
{
	return *reinterpret_cast<u32*>(&GsPrivRegisters[offset]);
}

// 0 NTSC, 1 PAL (SMODE1); read by the counters.
extern u32 gsVideoMode;
extern u8 gsInterlaced;

// A SIGNAL that arrived while CSR.SIGNAL was still set; at most one is held.
struct GsPendingSignal
{
	u32 data;
	u32 mask;
};
extern u8 gsSignalQueued;
extern GsPendingSignal gsPendingSignal;

// One GIF path's tag-parser state (48 bytes, the savestate's record).
struct GifPathState
{
	u32 tag[4];
	u8 regs[16];
	u32 nloop;    // loops still to come; 0: a new tag is expected
	u32 curReg;   // next descriptor within the current loop
	u32 numRegs;  // NREG as a count, 1-16
	u32 adCount;  // A+D descriptors of the current PACKED tag

	bool IsEop() const { return (tag[0] & 0x8000) != 0; }
	u32 Flg() const { return (tag[1] >> 26) & 3; }
	bool IsIdle() const { return nloop == 0 && IsEop(); }
};
static_assert(sizeof(GifPathState) == 48, "the savestate stores the path states as they are");

// Path 1, 2, 3 at index 0, 1, 2.
extern GifPathState gifPathStates[3];

// Three 4-bit path states: path 1 in bits 0-3, path 2 in 4-7, path 3 in 8-11.
enum GifPathStatusValue : u32
{
	GifPath_Image = 1,
	GifPath_PackedOrReglist = 2,
	GifPath_Path3LongPacket = 3,
	GifPath_Path3Masked = 4,
	GifPath_Idle = 5,
};
extern u32 gifPathStatus;
inline u32 gifPathNibble(int path) { return (gifPathStatus >> (path * 4)) & 0xf; }

// The GS transfer registers as written through A+D, and the size of the GS-to-host transfer
// that a TRXDIR write starts; read by the VIF1 and FIFO download paths.
struct GsDownloadRegs
{
	u64 bitbltbuf;
	u64 trxreg;
	u32 downloadQwords;
};
extern GsDownloadRegs gsDownloadRegs;

// The hardware reset's GS part.
extern void gsReset();
// One path's state cleared with EOP set and its status nibble idle.
extern void gifPathClear(int path);
// The three path states cleared with EOP set; gifPathStatus stays.
extern void gifPathReset();
// Inside the "HardwareRegisters" section; a loaded path record out of range is a load error.
extern void gsRegsFreeze(StateStream& stream);

// How many of the n qwords at data form the packet (whole primitives, or up to where the parser
// stopped). Path 1 data in VU1 memory continues at the start of that memory when it reaches the
// end: only then does the caller pass fromVu1Memory, with data inside vuMemory's VU1 data.
extern u32 gifPathParse(int path, const u8* data, u32 n, bool fromVu1Memory = false);
// The same walk over path-1 data in VU1 memory (n qwords to its end) for data that is queued
// rather than sent: path 1's tag state moves on and the size warning is given, but the GIF
// status, the GS registers and interrupts are left alone.
extern u32 gifPath1Measure(const u8* data, u32 n);
