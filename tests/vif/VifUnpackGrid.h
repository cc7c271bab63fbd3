// A reference model of UNPACK written from the write rules alone (its own element decoding and its
// own walk of the CL/WL cycle, lane by lane), and the grid of commands it is compared on. Shared by
// the interpreted loops' tests, the unpack recompiler's and the VIFcode processor's.
#pragma once

#include "Utilities/Types.h"

#include <algorithm>
#include <cstring>
#include <random>

struct VifUnpackCase
{
	int vif;
	int format;       // command & 0xf
	bool usn;
	bool masked;      // command bit 4
	u32 mode;         // MODE register, 0-3
	u32 cl, wl;
	u32 num;          // 1-256
	u32 addr;         // first vector (qword index)
	u32 mask;
	u32 row[4];
	u32 col[4];

	u32 CommandByte() const { return 0x60 | (masked ? 0x10 : 0) | static_cast<u32>(format); }
	// The UNPACK VIFcode: ADDR, usn, NUM (0 for 256) and the command byte.
	u32 Code() const { return addr | (usn ? 1u << 14 : 0) | ((num & 0xff) << 16) | (CommandByte() << 24); }
	u32 Cycle() const { return cl | (wl << 8); }
	// WL 0 stands for 256, as NUM 0 does.
	u32 WriteCycle() const { return wl ? wl : 256; }
	bool Filling() const { return cl < WriteCycle(); }
};

// The 13 formats, the cycle settings and the NUMs of the grid (256 is NUM field 0).
static const int vifUnpackGridFormats[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
static const u32 vifUnpackGridCycles[][2] = {{1, 1}, {4, 4}, {4, 2}, {2, 4}, {1, 3}, {3, 5}, {2, 6}, {0, 2}, {0, 0}};
static const u32 vifUnpackGridNums[] = {1, 7, 256};

// Source bytes of one vector: elements x element width.
inline u32 VifUnpackModelVectorBytes(int format)
{
	if (format == 15)
		return 2;
	const u32 elements = static_cast<u32>(format >> 2) + 1;
	const u32 widths[] = {4, 2, 1};
	return elements * widths[format & 3];
}

// The words the command owes, by the command phase's formula.
inline u32 VifUnpackCmdSize(const VifUnpackCase& c)
{
	const u32 b = VifUnpackModelVectorBytes(c.format);
	const u32 wl = c.WriteCycle();
	if (c.cl >= wl)
		return (b * c.num + 3) / 4;
	return (b * (c.cl * (c.num / wl) + std::min(c.num % wl, c.cl)) + 3) / 4;
}

// Element i of the source vector at p, widened by usn.
inline u32 VifUnpackModelElement(const u8* p, int format, bool usn, int i)
{
	switch (format & 3)
	{
	case 0:
	{
		u32 w;
		std::memcpy(&w, p + 4 * i, 4);
		return w;
	}
	case 1:
	{
		const u32 h = static_cast<u32>(p[2 * i]) | static_cast<u32>(p[2 * i + 1]) << 8;
		return usn || h < 0x8000 ? h : h | 0xffff0000u;
	}
	default:
	{
		const u32 b = p[i];
		return usn || b < 0x80 ? b : b | 0xffffff00u;
	}
	}
}

inline u32 VifUnpackModelLane(const u8* p, int format, bool usn, int lane)
{
	if (format == 15)
	{
		const u32 h = static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8;
		const u32 shifts[] = {0, 5, 10};
		if (lane < 3)
			return ((h >> shifts[lane]) & 0x1f) << 3;
		return (h >> 15) << 7;
	}
	switch (format >> 2)
	{
	case 0:
		return VifUnpackModelElement(p, format, usn, 0);
	case 1:
		return VifUnpackModelElement(p, format, usn, lane % 2);
	default:
		return VifUnpackModelElement(p, format, usn, lane);  // V3: w is the element after the vector
	}
}

// Runs the command on mem (the VU data memory of the case's VIF, vectors x 16 bytes) and row; the
// source must be readable 16 bytes past the consumed data. fillUsesMode: the interpreted MODE
// loops apply MODE to fill writes, compiled blocks do not. Returns the source bytes consumed.
inline u32 VifUnpackModel(const VifUnpackCase& c, const u8* src, u8* mem, u32 vectors, u32 (&row)[4],
	bool fillUsesMode = true)
{
	const u32 b = VifUnpackModelVectorBytes(c.format);
	u32 consumed = 0;
	for (u32 k = 0; k < c.num; ++k)
	{
		// Position in the cycle, the VU vector written and the source vector it reads.
		const u32 wl = c.WriteCycle();
		const u32 pos = k % wl;
		u32 qword = k, source = k;
		bool fill = false;
		if (c.Filling())
		{
			fill = pos >= c.cl;
			source = (k / wl) * c.cl + std::min(pos, c.cl);
		}
		else
			qword = (k / wl) * c.cl + pos;
		if (!fill)
			consumed += b;
		const u32 r = std::min(pos, 3u);
		u32 mode = c.mode == 3 ? 1 : c.mode;
		if (c.format == 15 || (fill && !fillUsesMode))
			mode = 0;
		u8* vec = mem + 16 * ((c.addr + qword) % vectors);
		for (int lane = 0; lane < 4; ++lane)
		{
			const u32 field = c.masked ? (c.mask >> (8 * r + 2 * lane)) & 3 : 0;
			u32 out;
			std::memcpy(&out, vec + 4 * lane, 4);
			if (field == 0)
			{
				const u32 v = VifUnpackModelLane(src + b * source, c.format, c.usn, lane);
				if (mode == 0)
					out = v;
				else if (mode == 1)
					out = v + row[lane];
				else
					out = row[lane] = row[lane] + v;
			}
			else if (field == 1)
				out = row[lane];
			else if (field == 2)
				out = c.col[r];
			std::memcpy(vec + 4 * lane, &out, 4);
		}
	}
	return consumed;
}

// Every format x usn x mask bit x MODE x cycle setting x NUM x VIF, each at a start that wraps
// past the end of that VIF's memory and at a random one, with random MASK, row and column.
template <class Visit>
void VifUnpackForEachGridCase(std::mt19937& random, Visit visit)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		const u32 vectors = vif ? 1024 : 256;
		for (int format : vifUnpackGridFormats)
			for (int usn = 0; usn < 2; ++usn)
				for (int masked = 0; masked < 2; ++masked)
					for (u32 mode = 0; mode < 4; ++mode)
						for (const auto& cycle : vifUnpackGridCycles)
							for (u32 num : vifUnpackGridNums)
								for (int start = 0; start < 2; ++start)
								{
									VifUnpackCase c;
									c.vif = vif;
									c.format = format;
									c.usn = usn != 0;
									c.masked = masked != 0;
									c.mode = mode;
									c.cl = cycle[0];
									c.wl = cycle[1];
									c.num = num;
									c.addr = start == 0 ? vectors - 2 : random() % vectors;
									c.mask = random();
									for (u32& r : c.row)
										r = random();
									for (u32& col : c.col)
										col = random();
									visit(c);
								}
	}
}
