// What every EE DMA channel shares: the channel register layout, DMA tags, the translation of
// DMA addresses into host memory, and the two SIF FIFOs between the EE and the IOP.
#pragma once

#include "Hw.h"

#include <wx/string.h>

#include <cstddef>

// The registers of one channel inside eeHwRegs, each a word on a 16-byte stride.
struct DmaChannelRegs
{
	u32 chcr; u32 _pad0[3];
	u32 madr; u32 _pad1[3];
	u32 qwc; u32 _pad2[3];
	u32 tadr; u32 _pad3[3];
	u32 asr0; u32 _pad4[3];
	u32 asr1; u32 _pad5[3];
	u32 _pad6[8];
	u32 sadr; u32 _pad7[3];
};
static_assert(sizeof(DmaChannelRegs) == 0x90, "DMA channel registers are fixed by the hardware");

static const u32 DMA_CHCR_DIR = 1u << 0;
static const u32 DMA_CHCR_TTE = 1u << 6;
static const u32 DMA_CHCR_TIE = 1u << 7;
static const u32 DMA_CHCR_STR = 1u << 8;

enum DmaChannelId
{
	DmaVif0 = 0, DmaVif1, DmaGif, DmaFromIpu, DmaToIpu, DmaSif0, DmaSif1, DmaSif2, DmaFromSpr, DmaToSpr,
	DmaChannelCount
};

extern const u32 dmaChannelBase[DmaChannelCount];
extern DmaChannelRegs& dmaChannel(u32 channel);

// The 128-bit tag of chain transfers (words 2-3 travel with the tag when CHCR.TTE is set).
struct DmaTag
{
	u32 word[4];

	u32 Qwc() const { return word[0] & 0xffff; }
	u32 Pce() const { return (word[0] >> 26) & 3; }
	u32 Id() const { return (word[0] >> 28) & 7; }
	bool Irq() const { return (word[0] >> 31) != 0; }
	u32 Addr() const { return word[1] & 0x7fffffff; }
	bool Spr() const { return (word[1] >> 31) != 0; }
};

enum DmaTagId
{
	DmaTagRefe = 0, DmaTagCnts = 0, DmaTagCnt = 1, DmaTagNext = 2, DmaTagRef = 3, DmaTagRefs = 4,
	DmaTagCall = 5, DmaTagRet = 6, DmaTagEnd = 7
};

// Host pointer for a DMA address (bits 0-3 dropped) without touching the DMA controller, or
// null, after the "DMA error" line, for an address that no region holds.
extern u8* dmaTranslateAddr(u32 addr, bool write);
// Host pointer for a DMA address, or null after signalling the bus error to the guest.
extern u8* dmaGetAddr(u32 addr, u32& chcr, u32 channel, bool write);
// Quadwords from a DMA address to the end of the host region that dmaGetAddr gives for it,
// 0 for addresses outside every region. Transfers clamp their copies to it.
extern u32 dmaQwcToRegionEnd(u32 addr);
// An address wrapped into the MFIFO ring (D_RBOR, D_RBSR), bit 31 cleared.
extern u32 dmaMfifoWrapAddress(u32 addr);
// Host address of the MFIFO ring, or null after the "DMA error" line for a ring that does not
// lie wholly in main RAM.
extern u8* dmaMfifoRingHost();
// Copies n qwords between two rings of qwords (a plain buffer is a ring too large to wrap).
extern void dmaCopyQwordRings(u8* dest, u32 destQwords, u32 destPos, const u8* src, u32 srcQwords, u32 srcPos, u32 n);
extern bool dmaCheckTag(const DmaTag* tag, DmaChannelRegs& channel, const char* name);

extern wxString dmaChannelText(const DmaChannelRegs& channel);
extern wxString dmaChainChannelText(const DmaChannelRegs& channel);
extern wxString dmaTagIdText(u32 tagWord);

// One SIF direction's FIFO: 128 words; positions are word indexes masked with 0x7f.
struct SifFifo
{
	u32 data[128];
	u32 readPos;
	u32 writePos;
	s32 count;
};
static_assert(sizeof(SifFifo) == 524, "the SIF records are stored whole in savestates");

// One direction's SIF state: the FIFO, then each side's progress through the transfer loop.
struct SifState
{
	SifFifo fifo;
	u8 eeEnd;       // the EE side has seen its last tag
	u8 eeBusy;      // the EE channel (5 or 6) is active
	u8 _pad0[2];
	s32 eeCycles;   // quadwords the EE side moved in this run
	u8 iopEnd;      // the IOP side has seen its last tag
	u8 iopBusy;     // the IOP channel (9 or 10) is active
	u8 _pad1[2];
	s32 iopCycles;  // IOP cycles charged in this run
	s32 iopCounter; // words left in the current IOP block
	u32 iopTag[4];  // IOP address and flags, word count, the EE tag
};
static_assert(sizeof(SifState) == 560, "the SIF records are stored whole in savestates");
static_assert(offsetof(SifState, eeEnd) == 524 && offsetof(SifState, eeCycles) == 528 &&
	offsetof(SifState, iopEnd) == 532 && offsetof(SifState, iopCycles) == 536 &&
	offsetof(SifState, iopCounter) == 540 && offsetof(SifState, iopTag) == 544, "the savestate layout");

extern SifState sif0;  // IOP to EE
extern SifState sif1;  // EE to IOP

extern void sifFifoWrite(const u32* src, u32 n, SifFifo& fifo);
extern void sifFifoRead(u32* dest, u32 n, SifFifo& fifo);
extern bool sif0ReceiveTag();

// Events 5 and 6: the EE side of a SIF transfer has completed.
extern void sif0DmaEventHandler();
extern void sif1DmaEventHandler();
