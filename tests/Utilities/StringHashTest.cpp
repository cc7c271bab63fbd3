// The string hash against a table computed independently by
// superfasthash_reference.py (beside this file), which prints the table below.
#include "Utilities/StringHash.h"

#include <gtest/gtest.h>

TEST(StringHashTest, MatchesReferenceTable)
{
	const struct
	{
		// Rows with bytes from 0x80 up matter because signed and unsigned char give them different
		// values.
		const char* bytes;
		int length;
		// A zero hash does not imply empty input: the single byte 0xff also gives 0.
		u32 hash;
	} cases[] = {
		{"", 0, 0x00000000u},
		{"\x61", 1, 0x115ea782u},
		{"\x61\x62", 2, 0x516b8b44u},
		{"\x61\x62\x63", 3, 0xd2be198au},
		{"\x61\x62\x63\x64", 4, 0xdad8b8dbu},
		{"\x61\x62\x63\x64\x65", 5, 0x51ed072eu},
		{"\x61\x62\x63\x64\x65\x66", 6, 0x963b9ddau},
		{"\x61\x62\x63\x64\x65\x66\x67", 7, 0xf071c3edu},
		{"\x61\x62\x63\x64\x65\x66\x67\x68", 8, 0xbe0f7428u},
		{"\x61\x62\x63\x64\x65\x66\x67\x68\x69", 9, 0x6f56e0d8u},
		{"\x80", 1, 0xf30533c4u},
		{"\xff", 1, 0x00000000u},
		{"\x61\xfe", 2, 0xce5f0c35u},
		{"\x61\x62\x80", 3, 0x81aa4bd5u},
		{"\x61\x62\xff", 3, 0xc25f0954u},
		{"\xff\xff\xff", 3, 0xcd1ca2a0u},
		{"\x80\x81\x82\x83", 4, 0x7868275bu},
		{"\xf0\x9f\x98\x80\xc3", 5, 0xdbc7a610u},
		{"\xff\xfe\xfd\xfc\xfb\xfa\xf9", 7, 0x7833c0f0u},
		{"\x53\x4c\x55\x53\x2d\x32\x30\x33\x31\x32", 10, 0x7b3c4586u},
	};
	for (const auto& c : cases)
		EXPECT_EQ(SuperFastHash(c.length, c.bytes), c.hash) << "length " << c.length;
}

TEST(StringHashTest, EmptyOrNullIsZero)
{
	EXPECT_EQ(SuperFastHash(0, "abc"), 0u);
	EXPECT_EQ(SuperFastHash(-4, "abc"), 0u);
	// The null pointer is tested with a length of 3, so the length alone must not lead to a read.
	EXPECT_EQ(SuperFastHash(3, nullptr), 0u);
}

TEST(StringHashTest, ReadsOnlyTheGivenBytes)
{
	// Unaligned start and bytes past the length must not matter.
	const char text[] = "xabcdefghiXYZ";
	// Starting at text + 1 skips the x, and length 9 stops before XYZ. That leaves abcdefghi,
	// whose hash must equal the nine-byte row of the table above.
	EXPECT_EQ(SuperFastHash(9, text + 1), 0x6f56e0d8u);
}
