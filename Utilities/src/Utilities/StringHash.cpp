// The published SuperFastHash (16-bit pairs, a 1- to 3-byte tail, the final avalanche),
// seeded with the length. Tail bytes are read as signed, as in the published code.
#include "Utilities/StringHash.h"

static inline u32 Get16Bits(const u8* data)
{
	return static_cast<u32>(data[0]) | (static_cast<u32>(data[1]) << 8);
}

// The published code shifts a negative signed char left; as unsigned arithmetic the
// result bits are the same and the shift is defined.
static inline u32 SignedByte(u8 byte)
{
	return static_cast<u32>(static_cast<s32>(static_cast<s8>(byte)));
}

u32 SuperFastHash(int length, const void* data)
{
	if (length < 1 || !data)
		return 0;
	const u8* bytes = static_cast<const u8*>(data);
	u32 hash = static_cast<u32>(length);
	const int remainder = length & 3;
	for (int blocks = length >> 2; blocks > 0; --blocks)
	{
		hash += Get16Bits(bytes);
		const u32 tmp = (Get16Bits(bytes + 2) << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		bytes += 4;
		hash += hash >> 11;
	}
	switch (remainder)
	{
		case 3:
			hash += Get16Bits(bytes);
			hash ^= hash << 16;
			hash ^= SignedByte(bytes[2]) << 18;
			hash += hash >> 11;
			break;
		case 2:
			hash += Get16Bits(bytes);
			hash ^= hash << 11;
			hash += hash >> 17;
			break;
		case 1:
			hash += SignedByte(bytes[0]);
			hash ^= hash << 10;
			hash += hash >> 1;
			break;
	}
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}
