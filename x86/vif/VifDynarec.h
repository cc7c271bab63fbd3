// The unpack block cache of both VIFs: the key of a compiled UNPACK, the per-VIF bucket table
// and code buffer, and the data phase that collects an UNPACK's data, finds or compiles its
// block and runs it (or the interpreted loop when the writes would wrap).
#pragma once

#include "vif/VifUnpack.h"

#include <cstddef>

// The key of a block, also the record a bucket stores. The first 12 bytes identify the block;
// the first word's low 14 bits (num and the format's low six bits) are the bucket index.
struct alignas(16) nVifUnpackKey
{
	u8 num;      // 0 for 256
	u8 format;   // usn << 5 | command & 0x1f
	u8 mode;
	u8 cl;
	u32 mask;    // MASK when the m bit is set, else 0
	u8 wl;
	u8 zero[3];
	u8* entry;   // not compared
};
static_assert(sizeof(nVifUnpackKey) == 16 && offsetof(nVifUnpackKey, wl) == 8, "nVifUnpackKey is 16 bytes");

extern nVifUnpackKey nVifCurrentKey;

class HashBucket
{
public:
	static const int BucketCount = 0x4000;
	struct Bucket
	{
		s32 count;
		nVifUnpackKey* entries;
	};

	HashBucket();
	virtual ~HashBucket();
	HashBucket(const HashBucket&) = delete;
	HashBucket& operator=(const HashBucket&) = delete;

	static u32 IndexOf(const nVifUnpackKey& key);
	Bucket& At(u32 index) { return buckets[index]; }
	// Appends a copy of key to its bucket; throws Exception::OutOfMemory when the bucket
	// cannot grow, leaving it as it was.
	void Add(const nVifUnpackKey& key);
	void Clear();

private:
	Bucket buckets[BucketCount];
};

// Bucket arrays grow through this (AlignedRealloc); tests put a failing one in its place.
extern void* (*nVifBucketRealloc)(void* old, std::size_t oldBytes, std::size_t newBytes);

class nVif_BlockBuffer
{
public:
	static const u32 Size = 4 * 1024 * 1024;

	nVif_BlockBuffer();
	virtual ~nVif_BlockBuffer();
	nVif_BlockBuffer(const nVif_BlockBuffer&) = delete;
	nVif_BlockBuffer& operator=(const nVif_BlockBuffer&) = delete;

	u32 size = Size;
	u8* base;
};

// Room past codeLimit for the block compiled last: emission does not test the buffer end.
static const u32 nVifBlockReserve = 0x40000;

// The bucket entry of nVifCurrentKey in buckets, or null.
extern nVifUnpackKey* recVifUnpk(HashBucket& buckets);

// The data phase of an UNPACK of one VIF: data is the current transfer's words; returns the
// words consumed, min(cmdSize, packetWords).
template <int Vif>
u32 nVifRunUnpack(const u32* data);

// Frees one VIF's code buffer and bucket table (recompiler shutdown).
extern void nVifClose(int vif);
