// The IPU's register page (0x10002000), its FIFO ports (0x10007000), the two FIFOs, the bit
// window through which every command reads the bitstream, the resets and the "IPU" savestate
// section. The EE memory map calls the handlers; the command processor and the DMA channels
// call the FIFO and window operations. Everything runs on the EE core thread.
#include "Ipu.h"
#include "IpuCommand.h"
#include "IpuDma.h"
#include "IpuSimd.h"
#include "IpuState.h"

#include "ee/EventSchedule.h"
#include "ee/Hw.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "System/SaveState.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Translation.h"

#include <algorithm>
#include <cstring>

IpuFifo ipuInFifo;
IpuFifo ipuOutFifo;
IpuBitWindow ipuBits;
u16 ipuVqClut[16];
u8 ipuThresholds[2];
u32 ipuCodedBlockPattern;
alignas(16) IpuDecoder ipuDecoder;
IpuCommandState ipuCommand;

namespace
{
// The toIPU channel is woken once the FIFO has room for a few qwords again.
const u32 IPU_WAKE_BELOW = 3;

u32& ipuCtrl() { return eeHwRegs.Word(IPU_CTRL); }
u32 ipuOutCount() { return (ipuCtrl() & IPU_CTRL_OFC) >> 4; }
void ipuSetOutCount(u32 count) { ipuCtrl() = (ipuCtrl() & ~IPU_CTRL_OFC) | (count << 4); }

u32 advance(u32 pos) { return (pos + 4) & 0x1f; }

// n qwords into or out of a ring from word position pos; the position after them. Kept in a local:
// stored through the loop, it would be reloaded after every copy.
// A whole ring from its start, the common batch: eight loads, then eight stores.
void copyWholeRing(const u8* from, u8* to)
{
	__m128i q[IPU_FIFO_QWORDS];
	for (u32 i = 0; i < IPU_FIFO_QWORDS; ++i)
		q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from) + i);
	for (u32 i = 0; i < IPU_FIFO_QWORDS; ++i)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(to) + i, q[i]);
}

u32 copyIntoRing(IpuFifo& fifo, u32 pos, const u8* from, int n)
{
	if (pos == 0 && n == IPU_FIFO_QWORDS)
	{
		copyWholeRing(from, reinterpret_cast<u8*>(fifo.data));
		return 0;
	}
	for (int i = 0; i < n; ++i)
	{
		copyQuadword(from + 16 * i, &fifo.data[pos]);
		pos = advance(pos);
	}
	return pos;
}

u32 copyOutOfRing(const IpuFifo& fifo, u32 pos, u8* to, int n)
{
	if (pos == 0 && n == IPU_FIFO_QWORDS)
	{
		copyWholeRing(reinterpret_cast<const u8*>(fifo.data), to);
		return 0;
	}
	for (int i = 0; i < n; ++i)
	{
		copyQuadword(&fifo.data[pos], to + 16 * i);
		pos = advance(pos);
	}
	return pos;
}

void ipuClearCommand()
{
	std::memset(&ipuCommand, 0, sizeof(ipuCommand));
	ipuCommand.command = IPU_NO_COMMAND;
}

void ipuCmdWrite(u32 word)
{
	std::memset(&ipuCommand, 0, sizeof(ipuCommand));
	ipuCommand.command = word;
	ipuCtrl() &= ~(IPU_CTRL_ECD | IPU_CTRL_SCD);
	ipuCommandStart(word);
}

// The byte formed by the 8 stream bits at bit, first bit most significant.
u8 windowByte(u32 bit)
{
	const u8* w = ipuBits.window;
	const u32 b = bit >> 3;
	const u32 s = bit & 7;
	if (s == 0)
		return w[b];
	return static_cast<u8>((w[b] << s) | (w[b + 1] >> (8 - s)));
}
}

void ipuRunBusyCommand()
{
	if (ipuCtrl() & IPU_CTRL_BUSY)
		ipuRunCommand();
}

void ipuClear32ByteState(void* record)
{
	std::memset(record, 0, 32);
}

void ipuClearBlocks3(void* blocks)
{
	ipuClearQwords(blocks, 3 * 8);
}

void ipuClearBlocks6(void* blocks)
{
	ipuClearQwords(blocks, 6 * 8);
}

u32 ipuRegisterRead32(u32 addr)
{
	ipuRunBusyCommand();
	switch (addr & 0xff)
	{
		case 0x10:
			ipuCtrl() = (ipuCtrl() & ~(IPU_CTRL_IFC | IPU_CTRL_CBP)) | (ipuBits.inCount & 0xf)
				| ((ipuCodedBlockPattern & 0x3f) << 8);
			return ipuCtrl();
		case 0x20:
			eeHwRegs.Word(IPU_BP) = (ipuBits.fill << 16) | (ipuBits.inCount << 8) | (ipuBits.bitPos & 0x7f);
			return eeHwRegs.Word(IPU_BP);
		default:
			return eeHwRegs.Word(IPU_CMD | (addr & 0xff));
	}
}

void ipuRegisterRead64(u32 addr, u64* dest)
{
	ipuRunBusyCommand();
	const u32 offset = addr & 0xf8;
	if (offset == 0x10)
		DevelWarning("reading 64bit IPU ctrl");
	else if (offset == 0x20)
		DevelWarning("reading 64bit IPU top");
	std::memcpy(dest, &eeHwRegs.image[(IPU_CMD | offset) & 0xffff], 8);
}

void ipuRegisterWrite32(u32 addr, u32 value)
{
	switch (addr & 0xfff)
	{
		case 0x000:
			ipuCmdWrite(value);
			break;
		case 0x010:
		{
			u32 ctrl = (value & IPU_CTRL_WRITABLE) | (ipuCtrl() & IPU_CTRL_KEPT);
			if ((ctrl & IPU_CTRL_IDP) == IPU_CTRL_IDP)
			{
				ConsoleWriteLine(MainConsole, "IPU Invalid Intra DC Precision, switching to 9 bits");
				ctrl = (ctrl & ~IPU_CTRL_IDP) | (1u << 16);
			}
			ipuCtrl() = ctrl;
			if (ctrl & IPU_CTRL_RST)
				ipuCtrlReset();
			break;
		}
		default:
			// BP and TOP are read-only.
			break;
	}
}

void ipuRegisterWrite64(u32 addr, u64 value)
{
	if ((addr & 0xfff) == 0x000)
		ipuCmdWrite(static_cast<u32>(value));
}

int ipuInFifoWrite(const void* source, int n)
{
	const int k = std::min<int>(n, IPU_FIFO_QWORDS - ipuBits.inCount);
	ipuInFifo.writePos = copyIntoRing(ipuInFifo, ipuInFifo.writePos, static_cast<const u8*>(source), k);
	ipuBits.inCount += k;
	return k;
}

bool ipuInFifoRead(void* destination)
{
	if (ipuBits.inCount < IPU_WAKE_BELOW && eeRegs.eventDelta[EeEventToIpu] == IPU1_FIFO_WAIT_MARKER)
		eeScheduleEvent(EeEventToIpu, IPU1_RETRY_DELAY);
	if (ipuBits.inCount == 0)
		return false;
	ipuInFifo.readPos = copyOutOfRing(ipuInFifo, ipuInFifo.readPos, static_cast<u8*>(destination), 1);
	ipuBits.inCount--;
	return true;
}

int ipuOutFifoWrite(const void* source, int n)
{
	const u8* from = static_cast<const u8*>(source);
	int written = 0;
	for (;;)
	{
		// The step does nothing with the FIFO empty; most writes find it drained.
		if (ipuOutCount() != 0)
			ipu0DmaStep();
		const int k = std::min<int>(IPU_FIFO_QWORDS - ipuOutCount(), n - written);
		if (k <= 0)
			return written;
		ipuSetOutCount(ipuOutCount() + k);
		ipuOutFifo.writePos = copyIntoRing(ipuOutFifo, ipuOutFifo.writePos, from + 16 * written, k);
		written += k;
	}
}

void ipuOutFifoRead(void* destination, int n)
{
	ipuSetOutCount(ipuOutCount() - n);
	ipuOutFifo.readPos = copyOutOfRing(ipuOutFifo, ipuOutFifo.readPos, static_cast<u8*>(destination), n);
}

void ipuClearInFifo()
{
	std::memset(&ipuInFifo, 0, sizeof(ipuInFifo));
	ipuBits.inCount = 0;
	ipuCtrl() &= ~IPU_CTRL_IFC;
}

void ipuClearFifos()
{
	ipuClearInFifo();
	std::memset(&ipuOutFifo, 0, sizeof(ipuOutFifo));
	ipuCtrl() &= ~IPU_CTRL_OFC;
}

void VTLB_CALL ipuFifoPortRead128(u32 addr, R5900Quad* dest)
{
	if (addr & 0x10)
	{
		// The input port yields nothing; reading it empties the output count.
		ipuSetOutCount(0);
		return;
	}
	// The EE's direct read takes the current output that the FIFO has not accepted yet.
	if (ipuDecoder.outRemaining > 0)
	{
		// outPosition counts across mb8, mb16, rgb32 and rgb16, which lie back to back.
		const u8* output = reinterpret_cast<const u8*>(&ipuDecoder) + offsetof(IpuDecoder, mb8);
		copyQuadword(output + 16 * ipuDecoder.outPosition, dest);
		ipuDecoder.outRemaining--;
		ipuDecoder.outPosition++;
		ipuOutFifo.readPos = advance(ipuOutFifo.readPos);
	}
}

void VTLB_CALL ipuFifoPortWrite128(u32 addr, const R5900Quad* value)
{
	if (!(addr & 0x10))
	{
		ConsoleWarning(MainConsole, "WriteFIFO/IPUout (ignored)");
		return;
	}
	if (ipuInFifoWrite(value, 1) == 1)
		return;
	// Only the command processor empties the FIFO on this thread: give it one chance, then drop
	// the qword rather than wait for ever.
	ipuRunBusyCommand();
	if (ipuInFifoWrite(value, 1) == 0)
		ConsoleWarning(MainConsole, "IPU input FIFO full: qword written to the input port dropped");
}

bool ipuRefillWindow(u32 bits)
{
	while (ipuBits.fill < 2 && ipuInFifoRead(&ipuBits.window[16 * ipuBits.fill]))
		ipuBits.fill++;
	if (ipuBits.fill == 2)
		return true;
	return ipuBits.fill == 1 && ipuBits.bitPos + bits <= 128;
}

bool ipuFillBitWindow()
{
	return ipuFillWindow(32);
}

bool ipuReadBits64(u8* destination)
{
	if (!ipuFillWindow(64))
		return false;
	for (u32 i = 0; i < 8; ++i)
		destination[i] = windowByte(ipuBits.bitPos + 8 * i);
	ipuSkipBits(64);
	return true;
}

bool ipuPeekByte(u8& value)
{
	if (!ipuFillWindow(8))
		return false;
	value = windowByte(ipuBits.bitPos);
	return true;
}

void ipuAdvanceWindow()
{
	ipuBits.bitPos -= 128;
	if (ipuBits.fill == 2)
	{
		copyQuadword(&ipuBits.window[16], &ipuBits.window[0]);
		ipuBits.fill = 1;
	}
	else if (ipuBits.fill == 1)
		ipuBits.fill = 0;
	else
	{
		alignas(16) u8 dropped[16];
		ipuInFifoRead(dropped);
	}
}

void ipuResetState()
{
	std::memset(&eeHwRegs.image[IPU_CMD & 0xffff], 0, 64);
	std::memset(&ipuBits, 0, sizeof(ipuBits));
	std::memset(&ipuDecoder, 0, sizeof(ipuDecoder));
	ipuDecoder.pictureStructure = 3;  // frame pictures only
	std::memset(&ipuInFifo, 0, sizeof(ipuInFifo));
	std::memset(&ipuOutFifo, 0, sizeof(ipuOutFifo));
	ipuClearCommand();
}

void ipuCtrlReset()
{
	ipuClearFifos();
	ipuCodedBlockPattern = 0;
	ipuCtrl() = 0;
	eeHwRegs.Word(IPU_TOP) = 0;
	ipuClearCommand();
	eeHwRegs.Word(IPU_CMD_HI) &= ~IPU_HI_BUSY;
	std::memset(&ipuBits, 0, sizeof(ipuBits));
}

namespace
{
// The IPU's records as the "IPU" section carries them.
struct IpuSavedState
{
	IpuFifo inFifo;
	IpuFifo outFifo;
	IpuBitWindow bits;
	u16 vqClut[16];
	u8 thresholds[2];
	u32 codedBlockPattern;
	IpuDecoder decoder;
	IpuCommandState command;
};

bool ipuFifoPositionsValid(const IpuFifo& fifo)
{
	return fifo.readPos < 32 && fifo.writePos < 32 && (fifo.readPos & 3) == 0 && (fifo.writePos & 3) == 0;
}

// Highest stage and step the command in progress can stand at.
void ipuCommandLimits(u32 command, u32& maxStage, u32& maxStep)
{
	maxStage = maxStep = 0;
	if (command == IPU_NO_COMMAND)
		return;
	const bool ofm = (command >> 27) & 1;
	switch (command >> 28)
	{
		case 1: maxStage = 4; maxStep = 4; break;   // IDEC
		case 2: maxStage = 5; maxStep = 6; break;   // BDEC
		case 3: maxStage = 1; break;                // VDEC
		case 5: maxStage = 8; break;                // SETIQ
		case 6: maxStage = 4; break;                // SETVQ
		case 7: maxStage = 48; maxStep = ofm ? 32 : 64; break;  // CSC
		case 8: maxStage = 8; maxStep = ofm ? 32 : 8; break;    // PACK
		default: break;
	}
}

const char* ipuSavedStateFault(const IpuSavedState& s)
{
	if (!ipuFifoPositionsValid(s.inFifo) || !ipuFifoPositionsValid(s.outFifo))
		return "FIFO position";
	if (s.bits.bitPos > 127 || s.bits.inCount > IPU_FIFO_QWORDS || s.bits.fill > 2)
		return "bit window";
	if (ipuOutCount() > IPU_FIFO_QWORDS)
		return "output FIFO count";
	const s64 outEnd = s64(s.decoder.outPosition) + s.decoder.outRemaining;
	if (s.decoder.outPosition < 0 || s.decoder.outRemaining < 0 || outEnd > IPU_OUTPUT_QWORDS)
		return "decoder output";
	if (s.decoder.intraDcPrecision < 0 || s.decoder.intraDcPrecision > 3)
		return "intra DC precision";
	// The scale table's range; beyond it the dequantiser's products overflow.
	if (s.decoder.quantizerScale < 0 || s.decoder.quantizerScale > 112)
		return "quantiser scale";
	// A non-intra block waiting for the code after position 63 stands at 64.
	if (s.command.coefIndex > 64)
		return "coefficient index";
	u32 maxStage, maxStep;
	ipuCommandLimits(s.command.command, maxStage, maxStep);
	if (s.command.stage > maxStage || s.command.step > maxStep)
		return "command position";
	return nullptr;
}
}

void ipuStateFreeze(StateStream& stream)
{
	stream.FreezeTag("IPU");
	IpuSavedState s;
	if (stream.IsSaving())
	{
		s.inFifo = ipuInFifo;
		s.outFifo = ipuOutFifo;
		s.bits = ipuBits;
		std::memcpy(s.vqClut, ipuVqClut, sizeof(s.vqClut));
		std::memcpy(s.thresholds, ipuThresholds, sizeof(s.thresholds));
		s.codedBlockPattern = ipuCodedBlockPattern;
		s.decoder = ipuDecoder;
		s.command = ipuCommand;
	}
	stream.Freeze(s.inFifo);
	stream.Freeze(s.outFifo);
	stream.Freeze(s.bits);
	stream.Freeze(s.vqClut);
	stream.Freeze(s.thresholds);
	stream.Freeze(s.codedBlockPattern);
	stream.Freeze(s.decoder);
	stream.Freeze(s.command);
	if (stream.IsSaving())
		return;

	// Loaded before any of it is used: a value outside the machine's ranges would index past
	// the FIFOs, the window or the decoder's buffers.
	if (const char* fault = ipuSavedStateFault(s))
	{
		Exception::SaveStateLoadError error;
		error.diagnosticMsg = wxString::Format("Invalid IPU %s encountered on section 'IPU'.", fault);
		error.userMsg = TranslateText("The savestate data is invalid or corrupted.");
		throw error;
	}
	ipuInFifo = s.inFifo;
	ipuOutFifo = s.outFifo;
	ipuBits = s.bits;
	std::memcpy(ipuVqClut, s.vqClut, sizeof(s.vqClut));
	std::memcpy(ipuThresholds, s.thresholds, sizeof(s.thresholds));
	ipuCodedBlockPattern = s.codedBlockPattern;
	ipuDecoder = s.decoder;
	ipuCommand = s.command;
}
