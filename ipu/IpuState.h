// The IPU's state: its two FIFOs, the bit window every command reads the bitstream through, the
// position of the command in progress and the decoder record. All of it lives in fixed global
// records that the "IPU" savestate section stores raw, so their layouts are fixed.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>
#include <cstring>

class StateStream;

// IPU registers inside eeHwRegs.
static const u32 IPU_CMD = 0x10002000;
static const u32 IPU_CMD_HI = 0x10002004;  // bit 31: CMD.BUSY
static const u32 IPU_CTRL = 0x10002010;
static const u32 IPU_BP = 0x10002020;
static const u32 IPU_TOP = 0x10002030;
static const u32 IPU_TOP_HI = 0x10002034;  // bit 31: TOP.BUSY
static const u32 IPU_HI_BUSY = 0x80000000;

static const u32 IPU_CTRL_IFC = 0x0000000f;
static const u32 IPU_CTRL_OFC = 0x000000f0;
static const u32 IPU_CTRL_CBP = 0x00003f00;
static const u32 IPU_CTRL_ECD = 1u << 14;
static const u32 IPU_CTRL_SCD = 1u << 15;
static const u32 IPU_CTRL_IDP = 3u << 16;
static const u32 IPU_CTRL_MP1 = 1u << 23;
static const u32 IPU_CTRL_PCT = 7u << 24;
static const u32 IPU_CTRL_RST = 1u << 30;
static const u32 IPU_CTRL_BUSY = 1u << 31;

// The bits a CTRL write takes from the value (IDP, AS, IVF, QST, MP1, PCT, RST) and keeps.
static const u32 IPU_CTRL_WRITABLE = 0x47f30000;
static const u32 IPU_CTRL_KEPT = 0x8000ffff;

static const u32 IPU_FIFO_QWORDS = 8;

// A ring of 8 qwords; positions are word indexes, multiples of 4, masked with 0x1f. The count
// lives elsewhere (inCount of the bit window, CTRL.OFC).
struct IpuFifo
{
	alignas(16) u32 data[32];
	u32 readPos;
	u32 writePos;
	u32 reserved[2];
};
static_assert(sizeof(IpuFifo) == 144, "the IPU FIFOs are stored whole in savestates");

// Two qwords of bitstream in stream order. With fill 0, bitPos counts into the input FIFO's head.
struct IpuBitWindow
{
	alignas(16) u8 window[32];
	u32 bitPos;   // 0-127, from the first bit of window qword 0
	u32 inCount;  // qwords queued in the input FIFO, 0-8
	u32 fill;     // window qwords holding data, 0-2
	u32 reserved;
};
static_assert(sizeof(IpuBitWindow) == 48, "the IPU bit window is stored whole in savestates");

// Where the command in progress stands, so that it resumes there.
struct IpuCommandState
{
	u32 macroblock;  // CSC and PACK; for the commands with FB, the skip still waiting for its bits
	u32 stage;
	u32 step;
	u32 block;
	u32 dcPending;
	u32 coefIndex;
	u32 coefState;
	u32 command;  // all bits set: no command
};
static_assert(sizeof(IpuCommandState) == 32, "the IPU command state is stored whole in savestates");

static const u32 IPU_NO_COMMAND = 0xffffffff;

// The decoder record; savestates store it byte for byte.
struct IpuDecoder
{
	s16 coefBlock[64];
	u8 nonIntraQuantMatrix[64];
	u8 intraQuantMatrix[64];
	u8 mb8[384];
	s16 mb16[384];
	u8 rgb32[1024];
	u16 rgb16[256];
	s32 outRemaining;
	s32 outPosition;  // qwords from the start of mb8: 24 mb16, 72 rgb32, 136 rgb16
	s32 quantizerScale;
	s32 pictureCodingType;
	s16 dcPredictor[3];
	s16 reserved0;
	s32 intraDcPrecision;
	s32 pictureStructure;
	s32 framePredFrameDct;
	// IDEC: the address increment less one accumulated since the last macroblock, escapes included;
	// kept here so that a savestate holds it.
	s32 mbaIncrement;
	s32 qScaleType;
	s32 intraVlcFormat;
	// The decoded coefficient code (run, level, length bytes) whose level and sign are still to be
	// read; kept here so that a block suspended in level next resumes, also after a savestate load.
	u32 coefTableEntry;
	s32 sgn;
	s32 dte;
	s32 ofm;
	s32 macroblockModes;
	s32 dcr;
	s32 codedBlockPattern;
	u8 alternateScan;
	u8 reserved3[3];
	s32 mpeg1;
};
static_assert(sizeof(IpuDecoder) == 3028, "the IPU decoder is stored whole in savestates");
static_assert(offsetof(IpuDecoder, nonIntraQuantMatrix) == 128 && offsetof(IpuDecoder, intraQuantMatrix) == 192,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, mb8) == 256 && offsetof(IpuDecoder, mb16) == 640, "IpuDecoder layout");
static_assert(offsetof(IpuDecoder, rgb32) == 1408 && offsetof(IpuDecoder, rgb16) == 2432, "IpuDecoder layout");
static_assert(offsetof(IpuDecoder, outRemaining) == 2944 && offsetof(IpuDecoder, outPosition) == 2948,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, quantizerScale) == 2952 && offsetof(IpuDecoder, pictureCodingType) == 2956,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, dcPredictor) == 2960 && offsetof(IpuDecoder, intraDcPrecision) == 2968,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, pictureStructure) == 2972 && offsetof(IpuDecoder, framePredFrameDct) == 2976,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, mbaIncrement) == 2980, "IpuDecoder layout");
static_assert(offsetof(IpuDecoder, qScaleType) == 2984 && offsetof(IpuDecoder, intraVlcFormat) == 2988,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, coefTableEntry) == 2992, "IpuDecoder layout");
static_assert(offsetof(IpuDecoder, sgn) == 2996 && offsetof(IpuDecoder, dte) == 3000 && offsetof(IpuDecoder, ofm) == 3004,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, macroblockModes) == 3008 && offsetof(IpuDecoder, dcr) == 3012,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, codedBlockPattern) == 3016 && offsetof(IpuDecoder, alternateScan) == 3020,
	"IpuDecoder layout");
static_assert(offsetof(IpuDecoder, mpeg1) == 3024, "IpuDecoder layout");

// Qwords of decoder output that outPosition and outRemaining may span: mb8 to the end of rgb16.
static const u32 IPU_OUTPUT_QWORDS = (offsetof(IpuDecoder, outRemaining) - offsetof(IpuDecoder, mb8)) / 16;

extern IpuFifo ipuInFifo;
extern IpuFifo ipuOutFifo;
extern IpuBitWindow ipuBits;
extern u16 ipuVqClut[16];
extern u8 ipuThresholds[2];
extern u32 ipuCodedBlockPattern;
extern IpuDecoder ipuDecoder;
extern IpuCommandState ipuCommand;

// FIFO operations. The input FIFO takes up to n qwords and returns how many; the output FIFO
// queues n qwords, letting the fromIPU channel drain it before each batch.
extern int ipuInFifoWrite(const void* source, int n);
extern bool ipuInFifoRead(void* destination);
extern int ipuOutFifoWrite(const void* source, int n);
extern void ipuOutFifoRead(void* destination, int n);
// BCLR clears only the input side; CTRL.RST both.
extern void ipuClearInFifo();
extern void ipuClearFifos();

// The bit window. A fill for n bits (8, 16, 32 or 64) fails, consuming nothing, when the input
// runs dry before n bits are readable at bitPos.
// The steps every symbol takes are inline, with the rare work out of line: a full window needs no
// refill, and a skip that stays inside window qword 0 moves nothing.
extern bool ipuRefillWindow(u32 bits);
extern void ipuAdvanceWindow();

inline bool ipuFillWindow(u32 bits)
{
	return ipuBits.fill == 2 || ipuRefillWindow(bits);
}

extern bool ipuFillBitWindow();
extern bool ipuReadBits64(u8* destination);
extern bool ipuPeekByte(u8& value);

// The 32 window bits from bit (below 192), first stream byte most significant: one load of the
// eight bytes from bit's byte.
inline u32 ipuPeekWindowBits(u32 bit)
{
	u64 bytes;
	std::memcpy(&bytes, ipuBits.window + (bit >> 3), 8);
	return static_cast<u32>((__builtin_bswap64(bytes) << (bit & 7)) >> 32);
}

// The next 32 bits; the caller has filled for 32 bits.
inline u32 ipuPeekBits32()
{
	return ipuPeekWindowBits(ipuBits.bitPos);
}

inline void ipuSkipBits(u32 bits)
{
	ipuBits.bitPos += bits;
	if (ipuBits.bitPos >= 128)
		ipuAdvanceWindow();
}

extern void ipuCtrlReset();
extern void ipuStateFreeze(StateStream& stream);

// Utility routines of the IPU (copyQuadword, shared with the EE memory handlers, is in ee/Vtlb.h).
extern void ipuClear32ByteState(void* record);
extern void ipuClearBlocks3(void* blocks);
extern void ipuClearBlocks6(void* blocks);
