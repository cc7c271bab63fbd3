// DMA address translation, tag loading and text forms shared by the EE DMA channels, and
// the SIF FIFOs that carry data between the EE and the IOP.
#include "Dma.h"
#include "Intc.h"
#include "Memory.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

// Turns guest DMA addresses into host pointers, loads chain tags into channel registers and moves
// words through two 128-word ring FIFOs. The channel registers live in eeHwRegs.image, so a
// DmaChannelRegs reference edits the guest-visible registers directly. Failed lookups give null or
// false and set the bus error bit in D_STAT, except in dmaTranslateAddr and dmaMfifoRingHost,
// which only log. A SIF0 transfer passes its tag through sif0ReceiveTag, and its completion event
// later raises the channel's status bit and clears STR.
const u32 dmaChannelBase[DmaChannelCount] = {0x10008000, 0x10009000, 0x1000a000, 0x1000b000, 0x1000b400,
	0x1000c000, 0x1000c400, 0x1000c800, 0x1000d000, 0x1000d400};

SifState sif0;
SifState sif1;

DmaChannelRegs& dmaChannel(u32 channel)
{
	// The channel must be below DmaChannelCount, as nothing checks the index.
	return *reinterpret_cast<DmaChannelRegs*>(&eeHwRegs.image[dmaChannelBase[channel] & 0xffff]);
}

// The event test treats this bit as a DMAC interrupt cause without consulting the mask half of
// D_STAT.
static const u32 DMA_STAT_BUS_ERROR = 0x8000;

u8* dmaTranslateAddr(u32 addr, bool write)
{
	if (addr & 0x80000000)
		return eeMemory + EEMEM_SCRATCHPAD + (addr & 0x3ff0);

	// Dropping bits 29-30 folds the address mirrors together: 0x20001238 becomes 0x00001230.
	const u32 a = addr & 0x1ffffff0;
	if (a < 0x2000000)
		return eeMemory + EEMEM_RAM + a;
	// Unconnected space reads and writes one scratch area each, always from its start.
	if (a < 0x10000000)
		return eeMemory + (write ? EEMEM_DMA_DUMMY_WRITE : EEMEM_DMA_DUMMY_READ);
	if (a < 0x10004000)
		return eeMemory + EEMEM_SCRATCHPAD + (a & 0x3ff0);

	ConsoleError(MainConsole, "*ORVEX*: DMA error: %8.8x", a);
	return nullptr;
}

u8* dmaGetAddr(u32 addr, u32& chcr, u32 channel, bool write)
{
	u8* host = dmaTranslateAddr(addr, write);
	if (!host)
	{
		ConsoleError(MainConsole, "%s BUSERR", "dmaGetAddr");
		// The failing channel's status bit goes up with the bus error, and clearing STR ends the
		// transfer; chcr stays untouched on success.
		eeHwRegs.Word(HW_D_STAT) |= DMA_STAT_BUS_ERROR | (1u << channel);
		chcr &= ~DMA_CHCR_STR;
	}
	return host;
}

// The region tests must match those of dmaTranslateAddr, or a clamped copy could run past its host
// region.
u32 dmaQwcToRegionEnd(u32 addr)
{
	if (addr & 0x80000000)
		return (EEMEM_SCRATCHPAD_SIZE - (addr & 0x3ff0)) / 16;
	const u32 a = addr & 0x1ffffff0;
	if (a < 0x2000000)
		return (EEMEM_RAM_SIZE - a) / 16;
	if (a < 0x10000000)
		return EEMEM_DMA_DUMMY_SIZE / 16;
	if (a < 0x10004000)
		return (EEMEM_SCRATCHPAD_SIZE - (a & 0x3ff0)) / 16;
	return 0;
}

// With RBOR 0x100000 and RBSR 0xfff0, address 0x110020 wraps to 0x100020.
u32 dmaMfifoWrapAddress(u32 addr)
{
	return ((addr & eeHwRegs.Word(HW_D_RBSR)) & 0x7fffffff) + (eeHwRegs.Word(HW_D_RBOR) & 0x7fffffff);
}

u8* dmaMfifoRingHost()
{
	const u32 base = eeHwRegs.Word(HW_D_RBOR) & 0x7fffffff;
	// In 64 bits: a mask with bits 4-31 set is a ring of 4 GB, which 32 bits would make 0.
	const u64 size = static_cast<u64>(eeHwRegs.Word(HW_D_RBSR) | 0xf) + 1;
	// The base is tested first so that the subtraction cannot wrap below zero.
	if (base >= EEMEM_RAM_SIZE || size > EEMEM_RAM_SIZE - base)
	{
		ConsoleError(MainConsole, "*ORVEX*: DMA error: %8.8x", base);
		return nullptr;
	}
	return eeMemory + EEMEM_RAM + (base & ~0xfu);
}

void dmaCopyQwordRings(u8* dest, u32 destQwords, u32 destPos, const u8* src, u32 srcQwords, u32 srcPos, u32 n)
{
	destPos %= destQwords;
	srcPos %= srcQwords;
	while (n > 0)
	{
		// Each pass stops at the nearer ring end: 5 qwords into an 8-qword ring at position 6 go
		// as 2, then 3 from the start.
		const u32 part = std::min({n, destQwords - destPos, srcQwords - srcPos});
		std::memcpy(dest + destPos * 16, src + srcPos * 16, part * 16);
		destPos = (destPos + part) % destQwords;
		srcPos = (srcPos + part) % srcQwords;
		n -= part;
	}
}

bool dmaCheckTag(const DmaTag* tag, DmaChannelRegs& channel, const char* name)
{
	if (!tag)
	{
		ConsoleError(MainConsole, "%s BUSERR", name);
		eeHwRegs.Word(HW_D_STAT) |= DMA_STAT_BUS_ERROR;
		return false;
	}
	// The lower half keeps the guest's control bits; MADR is left to the caller.
	channel.chcr = (channel.chcr & 0xffff) | (tag->word[0] & 0xffff0000);
	channel.qwc = tag->Qwc();
	return true;
}

wxString dmaChannelText(const DmaChannelRegs& channel)
{
	return wxString::Format(L"chcr = %lx, madr = %lx, qwc  = %lx", static_cast<unsigned long>(channel.chcr),
		static_cast<unsigned long>(channel.madr), static_cast<unsigned long>(channel.qwc & 0xffff));
}

wxString dmaChainChannelText(const DmaChannelRegs& channel)
{
	return wxString::Format(L"chcr = %lx, madr = %lx, qwc  = %lx, tadr = %1x", static_cast<unsigned long>(channel.chcr),
		static_cast<unsigned long>(channel.madr), static_cast<unsigned long>(channel.qwc & 0xffff), channel.tadr);
}

// Id 0 always reads as REFE, even for a CNTS tag, which shares the number.
wxString dmaTagIdText(u32 tagWord)
{
	switch ((tagWord >> 28) & 7)
	{
		case DmaTagRefe: return wxString::Format(L"REFE %08X", tagWord);
		case DmaTagCnt: return L"CNT";
		case DmaTagNext: return wxString::Format(L"NEXT %08X", tagWord);
		case DmaTagRef: return wxString::Format(L"REF %08X", tagWord);
		case DmaTagRefs: return wxString::Format(L"REFS %08X", tagWord);
		case DmaTagCall: return L"CALL";
		case DmaTagRet: return L"RET";
		default: return L"END";
	}
}

// ---------------------------------------------------------------------------------------
// SIF FIFOs. The callers never write more than the free space or read more than count.

void sifFifoWrite(const u32* src, u32 n, SifFifo& fifo)
{
	const u32 pos = fifo.writePos & 0x7f;
	// Twenty words at position 120 split into 8 and 12, leaving writePos at 12; without a wrap the
	// second copy has length zero.
	const u32 first = n < 128 - pos ? n : 128 - pos;
	std::memcpy(&fifo.data[pos], src, first * 4);
	std::memcpy(&fifo.data[0], src + first, (n - first) * 4);
	fifo.count += static_cast<s32>(n);
	fifo.writePos = (pos + n) & 0x7f;
}

void sifFifoRead(u32* dest, u32 n, SifFifo& fifo)
{
	const u32 pos = fifo.readPos & 0x7f;
	const u32 first = n < 128 - pos ? n : 128 - pos;
	std::memcpy(dest, &fifo.data[pos], first * 4);
	std::memcpy(dest + first, &fifo.data[0], (n - first) * 4);
	fifo.count -= static_cast<s32>(n);
	fifo.readPos = (pos + n) & 0x7f;
}

// The FIFO must already hold the four tag words.
bool sif0ReceiveTag()
{
	DmaTag tag;
	sifFifoRead(tag.word, 4, sif0.fifo);

	DmaChannelRegs& channel = dmaChannel(DmaSif0);
	channel.chcr = (channel.chcr & 0xffff) | (tag.word[0] & 0xffff0000);
	channel.qwc = tag.Qwc();
	channel.madr = tag.word[1];

	if ((channel.chcr & DMA_CHCR_TIE) && tag.Irq())
		sif0.eeEnd = 1;
	if (tag.Id() == DmaTagEnd)
		sif0.eeEnd = 1;
	u32& stadr = eeHwRegs.Word(HW_D_STADR);
	// Stall control is on and the tag is CNTS, so STADR moves to the block's end: MADR 0x1000 with
	// QWC 4 gives 0x1040.
	if (tag.Id() == DmaTagCnts && (eeHwRegs.Word(HW_D_CTRL) & 0x30) != 0)
		stadr = (stadr & 0x80000000) | ((channel.madr + channel.qwc * 16) & 0x7fffffff);
	return true;
}

static void sifDmaFinish(u32 channel)
{
	u32& stat = eeHwRegs.Word(HW_D_STAT);
	stat |= 1u << channel;
	// The mask bit sits 16 above the status bit, so SIF0 uses bits 5 and 21; status is set first
	// so the interrupt test can see it.
	if (stat & (1u << (channel + 16)))
		eeDmacTestInterrupt();
	dmaChannel(channel).chcr &= ~DMA_CHCR_STR;
}

void sif0DmaEventHandler() { sifDmaFinish(DmaSif0); }
void sif1DmaEventHandler() { sifDmaFinish(DmaSif1); }
