// A sector source over an image held in memory, counting its reads, for the ISO9660 tests.
#pragma once

#include "iop/IsoFs.h"

#include <cstring>
#include <set>
#include <vector>

class MemorySectorReader : public IsoFsSectorReader
{
public:
	explicit MemorySectorReader(std::vector<uint8_t> image)
		: image(std::move(image))
	{
	}

	u32 GetBlockCount() const override { return static_cast<u32>(image.size() / 2048); }

	bool ReadSector(u8* buffer, u32 sector) override
	{
		++reads;
		if (sector >= GetBlockCount() || failing.count(sector))
			return false;
		std::memcpy(buffer, image.data() + static_cast<size_t>(sector) * 2048, 2048);
		return true;
	}

	std::vector<uint8_t> image;
	std::set<u32> failing;
	long reads = 0;
};
