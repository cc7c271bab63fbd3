// Instruction words spread over the whole R5900 decode space, for the disassembler tests: for
// every slot of every decode level (the R5900 list's tables and the VU0 macro levels), words whose free fields are random, with each subset of the
// register fields forced to zero (many encodings need some fields zero), and every destination
// mask of the VU0 macro instructions, from a fixed seed.
#pragma once

#include "DecodeLevels.h"

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<std::uint32_t> R5900SampleWords(int drawsPerVariant)
{
	struct Base
	{
		std::uint32_t fixed;
		std::uint32_t freeBits;
	};
	std::vector<Base> bases;
	// Every slot of the R5900 tables, the word's top level with free bits below the opcode.
	for (const R5900DecodeLevel& level : r5900DecodeLevels())
	{
		const std::uint32_t freeBits = level.table == R5900Table::standard ? 0x03ffffff : level.freeBits & ~level.FieldBits();
		for (std::uint32_t slot = 0; slot < level.size; ++slot)
			bases.push_back({level.fixed | (slot << level.shift), freeBits});
	}
	// The VU0 macro levels under COP2: by rs, BC2 by rt, the two special tables.
	for (std::uint32_t field = 0; field < 32; ++field)
	{
		bases.push_back({(18u << 26) | (field << 21), 0x1fffff});
		bases.push_back({(18u << 26) | (8u << 21) | (field << 16), 0xffff});
	}
	for (std::uint32_t funct = 0; funct < 64; ++funct)
		bases.push_back({(18u << 26) | (1u << 25) | funct, 0x1ffffc0});
	for (std::uint32_t slot = 0; slot < 128; ++slot)                // COP2 special2
		bases.push_back({(18u << 26) | (1u << 25) | ((slot >> 2) << 6) | 0x3c | (slot & 3), 0x1fff800});

	static const std::uint32_t fields[4] = {0x03e00000, 0x001f0000, 0x0000f800, 0x000007c0};
	std::mt19937 random(5900);
	std::vector<std::uint32_t> words;
	for (const Base& base : bases)
	{
		words.push_back(base.fixed);
		for (int zeroed = 0; zeroed < 16; ++zeroed)
		{
			for (int draw = 0; draw < drawsPerVariant; ++draw)
			{
				std::uint32_t word = base.fixed | (random() & base.freeBits);
				for (int f = 0; f < 4; ++f)
				{
					if (zeroed & (1 << f))
						word &= ~(fields[f] & base.freeBits);
				}
				words.push_back(word);
			}
		}
		// Some VU0 macro instructions exist only for one destination mask (vclipw, vopmula: xyz).
		if ((base.fixed >> 25) == 0x25)
		{
			for (std::uint32_t dest = 0; dest < 16; ++dest)
			{
				const std::uint32_t other = base.freeBits & ~0x01e00000u;
				words.push_back(base.fixed | (dest << 21) | (random() & other));
				words.push_back(base.fixed | (dest << 21));
			}
		}
	}
	return words;
}
