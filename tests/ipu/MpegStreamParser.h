// The headers of an MPEG-1 or MPEG-2 video elementary stream of I and P pictures, parsed on the host
// as a game's player does before it hands the slices to the IPU: sequence size and matrices,
// picture coding type and extension, and where each slice's macroblocks start.
#pragma once

#include "IpuScanFigures.h"
#include "Utilities/Types.h"

#include <algorithm>
#include <iterator>
#include <vector>

// Big-endian bit reader over the host copy of the stream, for the headers.
struct HeaderReader
{
	const std::vector<u8>& data;
	size_t bit;

	u32 Get(u32 n)
	{
		u32 v = 0;
		for (u32 i = 0; i < n; i++, bit++)
			v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
		return v;
	}
};

// The default intra matrix of the standard, in raster order.
const u8 DEFAULT_INTRA[64] = {8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34,
	38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58, 26, 27, 29,
	34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

struct Sequence
{
	int width = 0, height = 0;
	bool mpeg2 = false;
	u8 intraRaster[64], nonIntraRaster[64];
};

struct PictureCoding
{
	int dcPrecision = 0, pictureStructure = 3, framePredFrameDct = 1, qScaleType = 0, intraVlcFormat = 0,
		alternateScan = 0;
};

struct Slice
{
	int row;
	size_t dataBit;  // first bit after the slice header
	u32 quantiserScaleCode;
};

struct PictureJob
{
	int codingType = 0;
	// P pictures: the forward f_code, horizontal and vertical (one code in MPEG-1).
	int fullPelForward = 0, forwardFCode[2] = {1, 1};
	PictureCoding coding;
	u8 intraRaster[64], nonIntraRaster[64];
	std::vector<Slice> slices;
};

// A matrix sent in zig-zag order, into raster order.
inline void ReadMatrix(HeaderReader& r, u8* raster)
{
	for (int k = 0; k < 64; k++)
		raster[std::find(ZIGZAG_FIGURE, ZIGZAG_FIGURE + 64, k) - ZIGZAG_FIGURE] = static_cast<u8>(r.Get(8));
}

// The pictures of an elementary stream with their slices.
inline std::vector<PictureJob> ParseStream(const std::vector<u8>& data, Sequence& seq)
{
	std::vector<PictureJob> pictures;
	for (size_t i = 0; i + 4 <= data.size(); i++)
	{
		if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
			continue;
		const u8 code = data[i + 3];
		HeaderReader r{data, 8 * (i + 4)};
		if (code == 0xb3)
		{
			seq.width = static_cast<int>(r.Get(12));
			seq.height = static_cast<int>(r.Get(12));
			r.Get(4 + 4 + 18 + 1 + 10 + 1);
			std::copy(std::begin(DEFAULT_INTRA), std::end(DEFAULT_INTRA), seq.intraRaster);
			std::fill(std::begin(seq.nonIntraRaster), std::end(seq.nonIntraRaster), 16);
			if (r.Get(1))
				ReadMatrix(r, seq.intraRaster);
			if (r.Get(1))
				ReadMatrix(r, seq.nonIntraRaster);
		}
		else if (code == 0xb5)
		{
			const u32 id = r.Get(4);
			if (id == 1)
				seq.mpeg2 = true;
			else if (id == 3)
			{
				if (r.Get(1))
					ReadMatrix(r, pictures.back().intraRaster);
				if (r.Get(1))
					ReadMatrix(r, pictures.back().nonIntraRaster);
			}
			else if (id == 8)
			{
				PictureCoding& c = pictures.back().coding;
				pictures.back().forwardFCode[0] = static_cast<int>(r.Get(4));
				pictures.back().forwardFCode[1] = static_cast<int>(r.Get(4));
				r.Get(8);
				c.dcPrecision = static_cast<int>(r.Get(2));
				c.pictureStructure = static_cast<int>(r.Get(2));
				r.Get(1);
				c.framePredFrameDct = static_cast<int>(r.Get(1));
				r.Get(1);
				c.qScaleType = static_cast<int>(r.Get(1));
				c.intraVlcFormat = static_cast<int>(r.Get(1));
				c.alternateScan = static_cast<int>(r.Get(1));
			}
		}
		else if (code == 0x00)
		{
			r.Get(10);
			pictures.push_back({});
			PictureJob& job = pictures.back();
			job.codingType = static_cast<int>(r.Get(3));
			r.Get(16);
			if (job.codingType == 2 || job.codingType == 3)
			{
				job.fullPelForward = static_cast<int>(r.Get(1));
				job.forwardFCode[0] = job.forwardFCode[1] = static_cast<int>(r.Get(3));
			}
			std::copy(seq.intraRaster, seq.intraRaster + 64, pictures.back().intraRaster);
			std::copy(seq.nonIntraRaster, seq.nonIntraRaster + 64, pictures.back().nonIntraRaster);
		}
		else if (code >= 0x01 && code <= 0xaf)
		{
			Slice s;
			s.row = code - 1;
			s.quantiserScaleCode = r.Get(5);
			while (r.Get(1))  // extra_bit_slice (and intra_slice's byte in MPEG-2)
				r.Get(8);
			s.dataBit = r.bit;
			pictures.back().slices.push_back(s);
		}
	}
	return pictures;
}
