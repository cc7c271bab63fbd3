// FastMemCopy and FastMemCompare against memcpy and memcmp, around the sizes where the
// copy changes its method and at every alignment of source and destination.
#include "Utilities/FastMem.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{

const size_t guardSize = 32;
const unsigned char guardByte = 0xa5;

// A buffer whose `at(offset)` lies `offset` bytes past a 64-byte boundary.
class OffsetBuffer
{
public:
	explicit OffsetBuffer(size_t size)
		: storage(size + 2 * guardSize + 128, guardByte)
	{
	}

	unsigned char* at(size_t offset)
	{
		const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data()) + guardSize + 63;
		return reinterpret_cast<unsigned char*>(base & ~uintptr_t(63)) + offset;
	}

	void reset() { std::fill(storage.begin(), storage.end(), guardByte); }

	// Everything outside [start, start + size) still holds the guard byte.
	bool untouchedOutside(const unsigned char* start, size_t size) const
	{
		for (size_t i = 0; i < storage.size(); i++)
		{
			const unsigned char* p = storage.data() + i;
			if ((p < start || p >= start + size) && *p != guardByte)
				return false;
		}
		return true;
	}

private:
	std::vector<unsigned char> storage;
};

// x87 arithmetic goes wrong when MMX registers are left in use (no EMMS).
bool x87Works()
{
	volatile long double a = 1.5L;
	volatile long double b = 2.25L;
	const long double product = a * b;
	return product == 3.375L;
}

} // namespace

TEST(FastMemTest, CopyEqualsMemcpyAtEveryAlignmentAroundItsThresholds)
{
	const size_t sizes[] = {0, 1, 3, 4, 7, 63, 64, 65, 71, 127, 128, 2047, 2048, 2049, 2111, 4096, 32767, 32768, 32769, 32770, 40001, 65535, 65536, 65537, 65600, 100003};
	std::mt19937 random(1234);
	for (size_t size : sizes)
	{
		std::vector<unsigned char> pattern(size);
		for (unsigned char& b : pattern)
			b = static_cast<unsigned char>(random());
		OffsetBuffer source(size + 8);
		OffsetBuffer dest(size + 8);
		for (size_t srcOffset = 0; srcOffset < 8; srcOffset++)
		{
			if (size)
				std::memcpy(source.at(srcOffset), pattern.data(), size);
			for (size_t destOffset = 0; destOffset < 8; destOffset++)
			{
				dest.reset();
				FastMemCopy(dest.at(destOffset), source.at(srcOffset), size);
				ASSERT_TRUE(size == 0 || std::memcmp(dest.at(destOffset), pattern.data(), size) == 0)
					<< size << " bytes, offsets " << srcOffset << "/" << destOffset;
				ASSERT_TRUE(dest.untouchedOutside(dest.at(destOffset), size)) << size << " bytes, offsets " << srcOffset << "/" << destOffset;
				ASSERT_TRUE(x87Works()) << "after copying " << size << " bytes";
			}
		}
	}
}

TEST(FastMemTest, CompareFindsOneFlippedByteAnywhere)
{
	std::vector<size_t> sizes;
	for (size_t size = 0; size <= 200; size++)
		sizes.push_back(size);
	const size_t large[] = {4096, 4100, 4108, 4116, 65536 + 20};
	sizes.insert(sizes.end(), std::begin(large), std::end(large));

	std::mt19937 random(99);
	for (size_t size : sizes)
	{
		std::vector<unsigned char> a(size + 1);
		for (unsigned char& b : a)
			b = static_cast<unsigned char>(random());
		std::vector<unsigned char> b = a;
		// The block starts one byte in: no alignment is assumed.
		ASSERT_EQ(FastMemCompare(a.data() + 1, b.data() + 1, size), 0) << size;
		const size_t step = size > 300 ? 7 : 1;
		for (size_t pos = 0; pos < size; pos += step)
		{
			b[pos + 1] ^= 0x10;
			ASSERT_EQ(FastMemCompare(a.data() + 1, b.data() + 1, size), 1) << size << " bytes, byte " << pos;
			b[pos + 1] ^= 0x10;
		}
		if (size)
		{
			b[size] ^= 0x80; // the last byte
			ASSERT_EQ(FastMemCompare(a.data() + 1, b.data() + 1, size), 1) << size;
		}
	}
	EXPECT_TRUE(x87Works());
}
