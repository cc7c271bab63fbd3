// The IPU command processor: the start of each command written to CMD, the resumable bodies of
// the commands that are complete in themselves, and the common end with the IPU interrupt. IDEC
// and BDEC are in IpuMacroblock.cpp. A body runs as far as its input and output allow, then keeps
// its position in ipuCommand; the registers, the ports and both channels run it again.
#include "IpuCommand.h"

#include "IpuColour.h"
#include "IpuMacroblock.h"
#include "IpuState.h"
#include "IpuVlc.h"

#include "ee/Hw.h"
#include "ee/Intc.h"
#include "Utilities/Console.h"

#include <cstring>

namespace
{
enum IpuOp : u32
{
	IPU_BCLR = 0,
	IPU_IDEC = 1,
	IPU_BDEC = 2,
	IPU_VDEC = 3,
	IPU_FDEC = 4,
	IPU_SETIQ = 5,
	IPU_SETVQ = 6,
	IPU_CSC = 7,
	IPU_PACK = 8,
	IPU_SETTH = 9,
};

const u32 CMD_OFM = 1u << 27;

// PACK's 4-bit index output; nothing computes indexes, so it stays zero.
alignas(16) u8 indx4Buffer[128];

u32& ipuCtrl() { return eeHwRegs.Word(IPU_CTRL); }

void setHiBusy(u32 reg) { eeHwRegs.Word(reg) |= IPU_HI_BUSY; }
void clearHiBusy(u32 reg) { eeHwRegs.Word(reg) &= ~IPU_HI_BUSY; }

// The FB skip of a command start. With the window short of the bits it passes (the FIFO dry), a
// skip now would leave the position in a qword that has not arrived and lose that qword; the
// rest waits in ipuCommand.macroblock and is made before the body runs.
bool ipuSkipPending()
{
	const u32 bits = ipuCommand.macroblock & 63;
	if (bits == 0)
		return true;
	if (!ipuFillWindow(bits))
		return false;
	ipuSkipBits(bits);
	ipuCommand.macroblock = 0;
	return true;
}

// The decoder fields IDEC and BDEC take from CTRL and the command word.
void ipuDecodeSetup(u32 word)
{
	const u32 ctrl = ipuCtrl();
	IpuDecoder& d = ipuDecoder;
	d.mpeg1 = (ctrl >> 23) & 1;
	d.intraVlcFormat = (ctrl >> 21) & 1;
	d.qScaleType = (ctrl >> 22) & 1;
	d.intraDcPrecision = static_cast<s32>((ctrl & IPU_CTRL_IDP) >> 16);
	d.alternateScan = static_cast<u8>((ctrl >> 20) & 1);
	d.quantizerScale = ipuQuantiserScale((word >> 16) & 31, d.qScaleType != 0);
}

void ipuCommandEnd()
{
	ipuCtrl() &= ~IPU_CTRL_BUSY;
	ipuCommand.command = IPU_NO_COMMAND;
	eeIntcRaise(EeIntcIpu);
}

bool ipuVdecBody()
{
	if (ipuCommand.stage == 0)
	{
		if (!ipuFillBitWindow())
			return false;
		// The upper half is a 16-bit store of 1, negative values included.
		eeHwRegs.Word(IPU_CMD) = 0x10000 | ipuDecodeVdec(ipuCommand.command);
		ipuCommand.stage = 1;
	}
	if (!ipuFillBitWindow())
		return false;
	eeHwRegs.Word(IPU_TOP) = ipuPeekBits32();
	return true;
}

bool ipuFdecBody()
{
	if (!ipuFillBitWindow())
		return false;
	const u32 next = ipuPeekBits32();
	eeHwRegs.Word(IPU_CMD) = next;
	eeHwRegs.Word(IPU_TOP) = next;
	return true;
}

// Reads 64-bit chunks into target until `chunks` have arrived, counting in stage.
bool ipuReadChunks(u8* target, u32 chunks)
{
	while (ipuCommand.stage < chunks)
	{
		if (!ipuReadBits64(target + 8 * ipuCommand.stage))
			return false;
		ipuCommand.stage++;
	}
	return true;
}

// CSC and PACK: per macroblock the input chunks into mb8, the colour work, then the output.
bool ipuConvertBody(bool pack)
{
	IpuCommandState& c = ipuCommand;
	IpuDecoder& d = ipuDecoder;
	const u32 word = c.command;
	const bool ofm = (word & CMD_OFM) != 0;
	const u32 count = word & 0x7ff;
	while (c.macroblock < count)
	{
		if (!ipuReadChunks(d.mb8, pack ? 8 : 48))
			return false;
		// Run again on every resumption: mb8 is unchanged, and the output is taken from the result.
		ipuColourConvert(d, false, ofm || pack);
		if (pack && ofm && c.step == 0)
			ConsoleError(MainConsole, "IPU: VQ not implemented");
		const u8* output = ofm ? reinterpret_cast<const u8*>(d.rgb16) : pack ? indx4Buffer : d.rgb32;
		const u32 total = ofm ? 32 : pack ? 8 : 64;
		c.step += ipuOutFifoWrite(output + 16 * c.step, static_cast<int>(total - c.step));
		if (c.step < total)
			return false;
		c.macroblock++;
		c.stage = 0;
		c.step = 0;
	}
	return true;
}
}  // namespace

// Output that fromIPU has not taken yet survives: only the input side is cleared.
void ipuBitstreamClear(u32 word)
{
	ipuClearInFifo();
	std::memset(&ipuBits, 0, sizeof(ipuBits));
	ipuCtrl() &= ~IPU_CTRL_BUSY;
	clearHiBusy(IPU_CMD_HI);
	ipuBits.bitPos = word & 0x7f;
}

bool ipuLoadIqMatrix(u32 word)
{
	return ipuReadChunks(word & CMD_OFM ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix, 8);
}

bool ipuLoadVqClut()
{
	return ipuReadChunks(reinterpret_cast<u8*>(ipuVqClut), 4);
}

void ipuCommandStart(u32 word)
{
	IpuDecoder& d = ipuDecoder;
	const u32 op = word >> 28;
	switch (op)
	{
		case IPU_BCLR:
			ipuBitstreamClear(word);
			eeIntcRaise(EeIntcIpu);
			return;
		case IPU_IDEC:
			ipuCtrl() = (ipuCtrl() & ~IPU_CTRL_PCT) | (1u << 24);
			ipuDecodeSetup(word);
			d.pictureCodingType = 1;
			d.framePredFrameDct = !((word >> 24) & 1);
			d.sgn = (word >> 25) & 1;
			d.dte = (word >> 26) & 1;
			d.ofm = (word >> 27) & 1;
			d.dcr = 1;
			setHiBusy(IPU_TOP_HI);
			break;
		case IPU_BDEC:
			ipuDecodeSetup(word);
			d.pictureCodingType = 1;
			d.macroblockModes = static_cast<s32>(((word >> 25) & 1 ? 0x20 : 0) | ((word >> 27) & 1 ? 1 : 2));
			d.dcr = (word >> 26) & 1;
			ipuClearBlocks3(d.mb8);
			ipuClearBlocks6(d.mb16);
			setHiBusy(IPU_TOP_HI);
			break;
		case IPU_VDEC:
		case IPU_FDEC:
			setHiBusy(IPU_CMD_HI);
			setHiBusy(IPU_TOP_HI);
			break;
		case IPU_SETIQ:
		case IPU_SETVQ:
		case IPU_CSC:
		case IPU_PACK:
			break;
		case IPU_SETTH:
			ipuThresholds[0] = static_cast<u8>(word);
			ipuThresholds[1] = static_cast<u8>(word >> 16);
			eeIntcRaise(EeIntcIpu);
			ipuCtrl() &= ~IPU_CTRL_BUSY;
			return;
		default:
			// No command has these codes: end at once, as SETTH does, rather than stay busy for ever.
			DevelWarning("IPU: unknown command %u ignored", op);
			eeIntcRaise(EeIntcIpu);
			ipuCtrl() &= ~IPU_CTRL_BUSY;
			return;
	}
	if (op >= IPU_IDEC && op <= IPU_SETIQ)
		ipuCommand.macroblock = word & 63;
	ipuCtrl() |= IPU_CTRL_BUSY;
	ipuRunCommand();
}

void ipuRunCommand()
{
	const u32 word = ipuCommand.command;
	const u32 op = word >> 28;
	if (op < IPU_IDEC || op > IPU_PACK)
		return;
	if (op <= IPU_SETIQ && !ipuSkipPending())
		return;
	bool done = false;
	switch (op)
	{
		case IPU_IDEC:
			done = ipuDecodeIdecSlice();
			break;
		case IPU_BDEC:
			done = ipuDecodeBdecMacroblock();
			break;
		case IPU_VDEC:
			done = ipuVdecBody();
			break;
		case IPU_FDEC:
			done = ipuFdecBody();
			break;
		case IPU_SETIQ:
			done = ipuLoadIqMatrix(word);
			break;
		case IPU_SETVQ:
			done = ipuLoadVqClut();
			break;
		default:
			done = ipuConvertBody(op == IPU_PACK);
			break;
	}
	if (!done)
		return;
	if (op <= IPU_FDEC)
	{
		clearHiBusy(IPU_TOP_HI);
		clearHiBusy(IPU_CMD_HI);
	}
	ipuCommandEnd();
}
