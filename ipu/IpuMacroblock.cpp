// IDEC and BDEC by stage and step. Every suspension leaves the step that lacked input or output
// room to run again; nothing is consumed or written twice.
#include "IpuMacroblock.h"

#include "IpuColour.h"
#include "IpuIdct.h"
#include "IpuSimd.h"
#include "IpuState.h"
#include "IpuVlc.h"

#include "ee/Hw.h"

#include <cstddef>
#include <cstring>

namespace
{
const u32 MODES_INTRA = 0x01, MODES_PATTERN = 0x02, MODES_QUANT = 0x10, MODES_FIELD_DCT = 0x20;

u32& ipuCtrl() { return eeHwRegs.Word(IPU_CTRL); }

void resetDcPredictors()
{
	const s16 value = static_cast<s16>(128 << ipuDecoder.intraDcPrecision);
	for (s16& predictor : ipuDecoder.dcPredictor)
		predictor = value;
}

// Where block k of the macroblock lies in a buffer whose Y rows have 16 samples and whose Cb and
// Cr areas (from sample 256 and 320) have 8: first sample and row stride, in samples.
void blockPlace(int k, u32& offset, u32& stride)
{
	const bool field = (ipuDecoder.macroblockModes & MODES_FIELD_DCT) != 0;
	if (k >= 4)
	{
		offset = k == 4 ? 256 : 320;
		stride = 8;
		return;
	}
	// Field DCT: the lower two blocks take the odd rows.
	offset = (k & 1) * 8 + (k & 2 ? (field ? 16 : 128) : 0);
	stride = field ? 32 : 16;
}

// One intra block with block step s; false when suspended (s = k + 1).
bool intraBlockStep(int k, u32& s)
{
	if (s != u32(k) + 1 || ipuCommand.dcPending)
	{
		ipuCommand.dcPending = 0;
		if (!ipuDecodeDcCoefficient(k < 4 ? 0 : k - 3))
		{
			ipuCommand.dcPending = 1;
			s = k + 1;
			return false;
		}
	}
	if (!ipuGetIntraBlock())
	{
		s = k + 1;
		return false;
	}
	u32 offset, stride;
	blockPlace(k, offset, stride);
	ipuIdctCopy(ipuDecoder.coefBlock, ipuDecoder.mb8 + offset, static_cast<int>(stride));
	return true;
}

// The six intra blocks from the one block step s points at.
bool intraBlocks(u32& s)
{
	for (int k = s == 0 ? 0 : static_cast<int>(s) - 1; k < 6; k++)
		if (!intraBlockStep(k, s))
			return false;
	return true;
}

// Writes what is left of the current output; false while qwords remain.
bool writeOutput()
{
	IpuDecoder& d = ipuDecoder;
	const u8* output = reinterpret_cast<const u8*>(&d) + offsetof(IpuDecoder, mb8);
	const int written = ipuOutFifoWrite(output + 16 * d.outPosition, d.outRemaining);
	d.outPosition += written;
	d.outRemaining -= written;
	if (d.outRemaining > 0)
		return false;
	d.mbaIncrement = 0;
	return true;
}

// After a slice or macroblock: a byte of zeros is the start of a start code, which is aligned.
bool startCodeCheck()
{
	u8 next;
	if (!ipuPeekByte(next))
		return false;
	if (next == 0)
	{
		ipuSkipBits((8 - (ipuBits.bitPos & 7)) & 7);
		ipuCtrl() |= IPU_CTRL_SCD;
	}
	return true;
}

bool storeTop()
{
	if (!ipuFillBitWindow())
		return false;
	eeHwRegs.Word(IPU_TOP) = ipuPeekBits32();
	return true;
}

// Every block leaves the coefficient block cleared by its IDCT, so only a command abandoned in the
// middle of one can have left coefficients: each decoding command starts with it cleared.
void startDecode()
{
	ipuCtrl() &= ~IPU_CTRL_ECD;
	eeHwRegs.Word(IPU_TOP) = 0;
	ipuClearCoefBlock();
}

// IDEC's step 3: escapes and stuffing, then an increment; false when the slice ends (stage 3).
enum class AddressResult
{
	Suspended,
	Increment,
	SliceEnd
};

AddressResult idecAddressIncrement()
{
	IpuDecoder& d = ipuDecoder;
	for (;;)
	{
		if (!ipuFillWindow(16))
			return AddressResult::Suspended;
		const s32 code = ipuDecodeMbAddrIncCode(true);
		if (code == 35)
			d.mbaIncrement += 33;
		else if (code == 34)
			continue;
		else if (code == 0)
			return AddressResult::SliceEnd;
		else
		{
			d.mbaIncrement += code - 1;
			// Skipped macroblocks break the DC prediction.
			if (d.mbaIncrement != 0)
				resetDcPredictors();
			return AddressResult::Increment;
		}
	}
}

// IDEC's macroblock loop (stage 2); true when the slice has ended.
bool idecMacroblocks()
{
	IpuCommandState& c = ipuCommand;
	IpuDecoder& d = ipuDecoder;
	for (;;)
	{
		switch (c.step)
		{
			case 0:
				d.macroblockModes = ipuDecodeMacroblockType();
				if (d.macroblockModes & MODES_QUANT)
					ipuDecodeQuantiserScale();
				d.codedBlockPattern = 63;
				ipuClearBlocks3(d.mb8);
				ipuClearQwords(d.rgb32, sizeof(d.rgb32) / 16);
				c.step = 1;
				[[fallthrough]];
			case 1:
				if (!intraBlocks(c.block))
					return false;
				ipuColourConvert(d, d.sgn != 0, d.ofm != 0);
				d.outPosition = d.ofm ? 136 : 72;
				d.outRemaining = d.ofm ? 32 : 64;
				c.step = 2;
				[[fallthrough]];
			case 2:
				if (!writeOutput())
					return false;
				c.step = 3;
				[[fallthrough]];
			case 3:
				switch (idecAddressIncrement())
				{
					case AddressResult::Suspended:
						return false;
					case AddressResult::SliceEnd:
						ipuCodedBlockPattern = static_cast<u32>(d.codedBlockPattern);
						ipuCtrl() &= ~IPU_CTRL_SCD;
						return true;
					case AddressResult::Increment:
						break;
				}
				c.step = 4;
				[[fallthrough]];
			default:
				if (!ipuFillWindow(16))
					return false;
				c.step = 0;
				c.block = 0;
				break;
		}
	}
}
}  // namespace

bool ipuDecodeIdecSlice()
{
	IpuCommandState& c = ipuCommand;
	switch (c.stage)
	{
		case 0:
			resetDcPredictors();
			startDecode();
			c.stage = 1;
			[[fallthrough]];
		case 1:
			if (!ipuFillBitWindow())
				return false;
			c.stage = 2;
			[[fallthrough]];
		case 2:
			if (!idecMacroblocks())
				return false;
			c.stage = 3;
			[[fallthrough]];
		case 3:
			if (!startCodeCheck())
				return false;
			c.stage = 4;
			[[fallthrough]];
		default:
			return storeTop();
	}
}

bool ipuDecodeBdecMacroblock()
{
	IpuCommandState& c = ipuCommand;
	IpuDecoder& d = ipuDecoder;
	switch (c.stage)
	{
		case 0:
			if (d.dcr)
				resetDcPredictors();
			startDecode();
			ipuClearBlocks3(d.mb8);
			ipuClearBlocks6(d.mb16);
			c.stage = 1;
			[[fallthrough]];
		case 1:
			if (!ipuFillBitWindow())
				return false;
			c.stage = 2;
			[[fallthrough]];
		case 2:
			if (d.macroblockModes & MODES_INTRA)
			{
				d.codedBlockPattern = 63;
				if (!intraBlocks(c.step))
					return false;
				for (int i = 0; i < 384; i++)
					d.mb16[i] = d.mb8[i];
			}
			else if (d.macroblockModes & MODES_PATTERN)
			{
				if (c.step == 0)
					d.codedBlockPattern = ipuDecodeCodedBlockPattern();
				for (int k = c.step == 0 ? 0 : static_cast<int>(c.step) - 1; k < 6; k++)
				{
					if (!(d.codedBlockPattern & (32 >> k)))
						continue;
					if (!ipuGetNonIntraBlock())
					{
						c.step = k + 1;
						return false;
					}
					u32 offset, stride;
					blockPlace(k, offset, stride);
					ipuIdctNonIntra(d.coefBlock, d.mb16 + offset, static_cast<int>(stride));
				}
			}
			ipuCodedBlockPattern = static_cast<u32>(d.codedBlockPattern);
			ipuCtrl() &= ~IPU_CTRL_SCD;
			d.outPosition = 24;
			d.outRemaining = 48;
			c.stage = 3;
			[[fallthrough]];
		case 3:
			if (!writeOutput())
				return false;
			c.stage = 4;
			[[fallthrough]];
		case 4:
			if (!startCodeCheck())
				return false;
			c.stage = 5;
			[[fallthrough]];
		default:
			return storeTop();
	}
}
