// The two VIF units between the DMA controller and the vector units: their register blocks in
// the EE hardware image, their transfer state records, the counters kept beside them, the
// EE's register writes, the resets and the "VIFdma" savestate block.
#pragma once

#include "Utilities/Types.h"
#include "ee/Hw.h"

#include <cstddef>

class StateStream;
class nVif_BlockBuffer;
class HashBucket;

// One VIF's registers inside eeHwRegs, each the low word of a 16-byte slot. The row and column
// slots are never written: the unpack reads VifState's copies, and reads of those slots return
// them (vifRowColumnRead).
struct VifRegisterBlock
{
	u32 STAT; u32 _pad0[3];
	u32 FBRST; u32 _pad1[3];
	u32 ERR; u32 _pad2[3];
	u32 MARK; u32 _pad3[3];
	u32 CYCLE; u32 _pad4[3];
	u32 MODE; u32 _pad5[3];
	u32 NUM; u32 _pad6[3];
	u32 MASK; u32 _pad7[3];
	u32 CODE; u32 _pad8[3];
	u32 ITOPS; u32 _pad9[3];
	u32 BASE; u32 _pad10[3];
	u32 OFST; u32 _pad11[3];
	u32 TOPS; u32 _pad12[3];
	u32 ITOP; u32 _pad13[3];
	u32 TOP; u32 _pad14[3];
	u32 PATH3MASK; u32 _pad15[3];
	u32 R0; u32 _pad16[3];
	u32 R1; u32 _pad17[3];
	u32 R2; u32 _pad18[3];
	u32 R3; u32 _pad19[3];
	u32 C0; u32 _pad20[3];
	u32 C1; u32 _pad21[3];
	u32 C2; u32 _pad22[3];
	u32 C3; u32 _pad23[3];
};
static_assert(sizeof(VifRegisterBlock) == 0x180, "the VIF register slots are fixed by the hardware");
static_assert(offsetof(VifRegisterBlock, PATH3MASK) == 0x0f0 && offsetof(VifRegisterBlock, C3) == 0x170,
	"the VIF register slots are fixed by the hardware");

static const u32 VIF0_REGISTER_BASE = 0x10003800;
static const u32 VIF1_REGISTER_BASE = 0x10003c00;
static const u32 VIF0_FIFO = 0x10004000;
static const u32 VIF1_FIFO = 0x10005000;

// Register slots as offsets inside a block.
enum VifRegisterOffset : u32
{
	VifRegStat = 0x000,
	VifRegFbrst = 0x010,
	VifRegErr = 0x020,
	VifRegMark = 0x030,
	VifRegCycle = 0x040,
	VifRegMode = 0x050,
	VifRegNum = 0x060,
	VifRegMask = 0x070,
	VifRegCode = 0x080,
	VifRegR0 = 0x100,
	VifRegC0 = 0x140,
};

// STAT bits.
static const u32 VIF_STAT_VPS = 3u << 0;
static const u32 VIF_STAT_VEW = 1u << 2;
static const u32 VIF_STAT_VGW = 1u << 3;
static const u32 VIF_STAT_MRK = 1u << 6;
static const u32 VIF_STAT_DBF = 1u << 7;
static const u32 VIF_STAT_VSS = 1u << 8;
static const u32 VIF_STAT_VFS = 1u << 9;
static const u32 VIF_STAT_VIS = 1u << 10;
static const u32 VIF_STAT_INT = 1u << 11;
static const u32 VIF_STAT_ER0 = 1u << 12;
static const u32 VIF_STAT_ER1 = 1u << 13;
static const u32 VIF_STAT_FDR = 1u << 23;
static const u32 VIF_STAT_FQC = 0x1fu << 24;

// FBRST action bits, acted on in this order.
static const u32 VIF_FBRST_RST = 1u << 0;
static const u32 VIF_FBRST_FBK = 1u << 1;
static const u32 VIF_FBRST_STP = 1u << 2;
static const u32 VIF_FBRST_STC = 1u << 3;

// One VIF's transfer state. Saved raw in "VIFdma": the layout is the savestate format (the u64
// fields sit 4-aligned, as i386 places them).
struct VifState
{
	u32 row[4];
	u32 col[4];
	u32 cmdAddr;        // STROW/STCOL word index; MPG or UNPACK byte address
	u32 cmdSize;        // words the current command still expects
	u32 unpackCmd;
	u32 _reserved0;
	s32 cmd;            // command byte in its data phase (bit 7 the i-bit), 0 when none
	s32 irqPending;
	s32 writeCycle;     // position inside the CL/WL cycle of the current UNPACK
	u32 _reserved1;
	u8 usn;
	u8 done;
	u8 stalled;
	u8 _reserved2;      // cleared at every transfer call
	u32 _reserved3;
	u64 gsBitbltbuf;
	u64 gsTrxreg;
	u32 gsDownloadQwc;
	u8 stallOffset;     // words (0-3) of the current qword consumed when the last call ended
	u8 _reserved4[7];
	u32 packetWords;
	u8 progress;
	u8 _reserved5[3];
	s32 lastCmd;
	u8 dmaMode;
	u8 gifWait;
	u8 _reserved6[6];
};
static_assert(sizeof(VifState) == 120, "VifState is stored raw in savestates");
static_assert(offsetof(VifState, row) == 0x00 && offsetof(VifState, col) == 0x10, "VifState layout");
static_assert(offsetof(VifState, cmdAddr) == 0x20 && offsetof(VifState, cmdSize) == 0x24, "VifState layout");
static_assert(offsetof(VifState, unpackCmd) == 0x28 && offsetof(VifState, cmd) == 0x30, "VifState layout");
static_assert(offsetof(VifState, irqPending) == 0x34 && offsetof(VifState, writeCycle) == 0x38, "VifState layout");
static_assert(offsetof(VifState, usn) == 0x40 && offsetof(VifState, done) == 0x41, "VifState layout");
static_assert(offsetof(VifState, stalled) == 0x42 && offsetof(VifState, gsBitbltbuf) == 0x48, "VifState layout");
static_assert(offsetof(VifState, gsTrxreg) == 0x50 && offsetof(VifState, gsDownloadQwc) == 0x58, "VifState layout");
static_assert(offsetof(VifState, stallOffset) == 0x5c && offsetof(VifState, packetWords) == 0x64, "VifState layout");
static_assert(offsetof(VifState, progress) == 0x68 && offsetof(VifState, lastCmd) == 0x6c, "VifState layout");
static_assert(offsetof(VifState, dmaMode) == 0x70 && offsetof(VifState, gifWait) == 0x71, "VifState layout");

// Compiled unpack blocks load row and col with aligned moves: both records are 16-byte aligned.
alignas(16) extern VifState vif0State;
alignas(16) extern VifState vif1State;

// Per VIF: the carry buffer of an UNPACK split across transfers (VIF1's DIRECT borrows it) and
// the unpack recompiler's code cache, which this unit leaves to the recompiler.
struct VifUnpackState
{
	u8 carryBuffer[4096];
	u32 carrySize;      // bytes held in carryBuffer
	u32 directOffset;   // VIF1 DIRECT only
	u32 vifIndex;
	u8* codeWritePos;
	u8* codeLimit;
	nVif_BlockBuffer* blockBuffer;
	HashBucket* blockBuckets;
};
extern VifUnpackState vifUnpackState[2];

// Counters beside the two records, zero at start-up.
extern u32 vifDmaCycles;      // cost of the current VIF DMA step, both VIFs
extern u32 vif0VuCycles;
extern u32 vif1VuCycles;
extern u32 vifVuStartWords;
extern u8 vif1Path3MaskPending;
extern u16 vif1MfifoQwc;

inline VifRegisterBlock& vifRegs(int vif)
{
	return *reinterpret_cast<VifRegisterBlock*>(&eeHwRegs.Word(vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE));
}

inline VifState& vifState(int vif)
{
	return vif ? vif1State : vif0State;
}

// A guest write to a VIF0 (0x10003800-0x10003bff) or VIF1 (0x10003c00-0x10003fff) register;
// narrow writes arrive merged into the register's current word.
extern void vif0RegisterWrite(u32 addr, u32 value);
extern void vif1RegisterWrite(u32 addr, u32 value);
// For the word address of an R0-R3 or C0-C3 slot of either VIF: true, with the live value from
// the VIF's record; false for every other address.
extern bool vifRowColumnRead(u32 addr, u32& value);

// Channel starts after CHCR got STR with the DMAC running, or when a queued start is released.
extern void vif0DmaStart();
extern void vif1DmaStart();

extern void vif0ResetState();
extern void vif1ResetState();
// Builds the unpack routines once per process.
extern void nVifGenerateUnpackRoutines();

// The "VIFdma" block: tag, vifDmaCycles and VIF0's record and carry.
extern void vifDmaFreeze(StateStream& stream);
// One VIF's record, its carry size and that many carry bytes; the hardware section freezes
// VIF1's this way right after vifDmaFreeze. A loaded record that would take a buffer past its
// end is refused before anything of it is used.
extern void vifTransferFreeze(StateStream& stream, int vif);

// fromSPR wrote qwords new qwords into the MFIFO ring that VIF1 drains (D_CTRL.MFD 2).
extern void vif1MfifoStep(u32 qwords);

// Applies the MSKPATH3 change held in vif1Path3MaskPending: PATH3MASK, GIF_STAT.M3P.
extern void vif1Path3MaskUpdate();
