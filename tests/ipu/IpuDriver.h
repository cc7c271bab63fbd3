// A game's side of IPU decoding, for the reference tests and the benchmark: it queues a video
// stream into the input FIFO as room appears, collects the output, polls CTRL (which runs the
// command) until a command ends, and sets the IPU up for a picture from its parsed headers.
#pragma once

#include "MpegStreamParser.h"

#include "ee/Hw.h"
#include "ee/Vtlb.h"
#include "ipu/Ipu.h"
#include "ipu/IpuState.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Leaves the bytes a vector grows by as they were: the output FIFO read that follows writes every
// one of them, and zeroing them first cost as much as that read.
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
	template <typename U>
	struct rebind
	{
		using other = UninitialisedAllocator<U>;
	};
	UninitialisedAllocator() = default;
	template <typename U>
	UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
	{
	}
	template <typename U>
	void construct(U* p) noexcept
	{
		::new (static_cast<void*>(p)) U;
	}
	template <typename U, typename... Args>
	void construct(U* p, Args&&... args)
	{
		::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
	}
};

class IpuDriver
{
public:
	using Bytes = std::vector<u8, UninitialisedAllocator<u8>>;
	std::vector<u8> stream;
	size_t fed = 0;  // qwords of stream queued
	Bytes output;
	// Slow: one qword in (by the EE's input port) or out per poll, calling atPoll before each.
	bool slow = false;
	std::function<void()> atPoll;

	// The stream, padded to whole qwords and two more.
	void SetStream(const std::vector<u8>& data)
	{
		stream = data;
		stream.resize((stream.size() + 15) / 16 * 16 + 32, 0);
		fed = 0;
	}

	// Writes CMD and polls until the command ends; false when it stopped making progress.
	bool Run(u32 word)
	{
		ipuRegisterWrite32(IPU_CMD, word);
		for (int idle = 0; (Ctrl() & IPU_CTRL_BUSY) && idle < 4;)
		{
			const size_t before = fed + output.size();
			if (slow && atPoll)
				atPoll();
			const u32 n = slow ? std::min(OutCount(), 1u) : OutCount();
			Take(n);
			if (fed < stream.size() / 16 && (!slow || n == 0))
			{
				// Slowly as the EE writes it: one qword through the input port.
				if (slow && ipuBits.inCount < IPU_FIFO_QWORDS)
					vtlbWrite128(0xb0007010, reinterpret_cast<const R5900Quad*>(&stream[16 * fed++]));
				else if (!slow)
					fed += ipuInFifoWrite(&stream[16 * fed], static_cast<int>(stream.size() / 16 - fed));
			}
			ipuRegisterRead32(IPU_CTRL);
			idle = fed + output.size() == before ? idle + 1 : 0;
		}
		Take(OutCount());
		return !(Ctrl() & IPU_CTRL_BUSY);
	}

	// BCLR at bit `bit` of the stream, with the stream queued from that qword on.
	bool SeekTo(size_t bit)
	{
		fed = bit / 128;
		return Run(static_cast<u32>(bit & 127));
	}

	// VDEC's address increment before a macroblock: escapes add 33, stuffing is skipped.
	int AddressIncrement()
	{
		int total = 0;
		for (;;)
		{
			if (!Run(0x30000000))
				return -1;
			const u32 value = eeHwRegs.Word(IPU_CMD) & 0xffff;
			if (value == 35)
				total += 33;
			else if (value != 34)
				return total + static_cast<int>(value);
		}
	}

	// CTRL from the picture's coding and SETIQ with both matrices in the active scan's order; the
	// stream set before stays, with nothing of it queued.
	bool Setup(const Sequence& seq, const PictureJob& job)
	{
		const PictureCoding& c = job.coding;
		ipuResetState();
		Ctrl() = (seq.mpeg2 ? 0 : 1u << 23) | (u32(c.intraVlcFormat) << 21) | (u32(c.qScaleType) << 22) |
			(u32(c.alternateScan) << 20) | (u32(c.dcPrecision) << 16) | (u32(job.codingType) << 24);
		const int* figure = c.alternateScan ? ALTERNATE_FIGURE : ZIGZAG_FIGURE;
		std::vector<u8> matrices(128);
		for (int raster = 0; raster < 64; raster++)
		{
			matrices[figure[raster]] = job.intraRaster[raster];
			matrices[64 + figure[raster]] = job.nonIntraRaster[raster];
		}
		std::swap(stream, matrices);
		fed = 0;
		const bool set = Run(0x50000000) && Run(0x58000000);
		std::swap(stream, matrices);
		fed = 0;
		return set;
	}

private:
	static u32& Ctrl() { return eeHwRegs.Word(IPU_CTRL); }
	static u32 OutCount() { return (Ctrl() >> 4) & 0xf; }

	void Take(u32 n)
	{
		if (n == 0)
			return;
		output.resize(output.size() + 16 * n);
		ipuOutFifoRead(&output[output.size() - 16 * n], static_cast<int>(n));
	}
};
