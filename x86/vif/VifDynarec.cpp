// The unpack block cache and the UNPACK data phase of both VIFs. A block is compiled once per
// key and never goes stale: it reads only its source, VU memory, row and col at run time.
#include "VifUnpackSSE.h"

#include "x86/RecPlatform.h"

#include "vu/VuRegisters.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/SafeArray.h"

#include <algorithm>
#include <cstring>

nVifUnpackKey nVifCurrentKey;
void* (*nVifBucketRealloc)(void* old, std::size_t oldBytes, std::size_t newBytes) = AlignedRealloc;

// ---------------------------------------------------------------------------------------
// Buckets and code buffer

HashBucket::HashBucket()
{
	std::memset(buckets, 0, sizeof(buckets));
}

HashBucket::~HashBucket()
{
	Clear();
}

u32 HashBucket::IndexOf(const nVifUnpackKey& key)
{
	u32 first;
	std::memcpy(&first, &key, 4);
	return first & (BucketCount - 1);
}

void HashBucket::Add(const nVifUnpackKey& key)
{
	Bucket& bucket = buckets[IndexOf(key)];
	const int count = bucket.count + 1;
	void* grown = nVifBucketRealloc(bucket.entries, sizeof(nVifUnpackKey) * bucket.count, sizeof(nVifUnpackKey) * count);
	if (!grown)
		throw Exception::OutOfMemory(wxString::Format("HashBucket Chain (bucket size=%d)", count));
	bucket.entries = static_cast<nVifUnpackKey*>(grown);
	bucket.entries[bucket.count] = key;
	bucket.count = count;
}

void HashBucket::Clear()
{
	for (Bucket& bucket : buckets)
	{
		AlignedFree(bucket.entries);
		bucket.entries = nullptr;
		bucket.count = 0;
	}
}

nVif_BlockBuffer::nVif_BlockBuffer() : base(recAllocCodeCache(Size, 0, "nVif recompiled code buffer (nVif_BlockBuffer)"))
{
}

nVif_BlockBuffer::~nVif_BlockBuffer()
{
	recFreeCodeCache(base, size);
}

nVifUnpackKey* recVifUnpk(HashBucket& buckets)
{
	const u32 index = HashBucket::IndexOf(nVifCurrentKey);
	HashBucket::Bucket& bucket = buckets.At(index);
	for (int i = 0; i < bucket.count; ++i)
		if (std::memcmp(&bucket.entries[i], &nVifCurrentKey, 12) == 0)
			return &bucket.entries[i];
	if (bucket.count > 3)
		DevelWarning("recVifUnpk: Bucket 0x%04x has %d micro-programs", index, bucket.count);
	return nullptr;
}

void nVifReset(int vif)
{
	VifUnpackState& state = vifUnpackState[vif];
	if (!state.blockBuffer)
		state.blockBuffer = new nVif_BlockBuffer();
	if (state.blockBuckets)
		state.blockBuckets->Clear();
	else
		state.blockBuckets = new HashBucket();
	state.codeWritePos = state.blockBuffer->base;
	state.codeLimit = state.blockBuffer->base + state.blockBuffer->size - nVifBlockReserve;
}

void nVifClose(int vif)
{
	VifUnpackState& state = vifUnpackState[vif];
	delete state.blockBuffer;
	state.blockBuffer = nullptr;
	delete state.blockBuckets;
	state.blockBuckets = nullptr;
	state.codeWritePos = nullptr;
	state.codeLimit = nullptr;
}

// ---------------------------------------------------------------------------------------
// Data phase

namespace
{
// Compiles nVifCurrentKey at the VIF's write position and returns the entry. The entry is
// kept here, not read back from the bucket, since an overflowing compile empties the
// buckets while the block's code stays intact in the reserve.
u8* nVifCompileBlock(VifUnpackState& state)
{
	xSetEmitCursor(state.codeWritePos);
	u8* entry = xAlignEmitCursor16Get();
	nVifCurrentKey.entry = entry;
	state.blockBuckets->Add(nVifCurrentKey);
	{
		VifUnpackSSE_Block block(nVifCurrentKey, state);
		block.xCompileBlock();
	}
	state.codeWritePos = xGetEmitCursor();
	if (state.codeWritePos > state.codeLimit)
	{
		DevelWriteLine("nVif Rec - Out of Rec Cache! [%x > %x]", static_cast<u32>(reinterpret_cast<uptr>(state.codeWritePos)),
			static_cast<u32>(reinterpret_cast<uptr>(state.codeLimit)));
		state.blockBuckets->Clear();
		state.codeWritePos = state.blockBuffer->base;
		state.codeLimit = state.blockBuffer->base + state.blockBuffer->size - nVifBlockReserve;
	}
	return entry;
}

// The command is over: the VIF returns to its command phase.
void nVifEndUnpack(VifState& vif, VifRegisterBlock& regs, VifUnpackState& state)
{
	vif.cmdSize = 0;
	vif.cmd = 0;
	regs.NUM = 0;
	state.carrySize = 0;
}

// Appends a piece to the carry. Only a corrupt state can hold more than the largest UNPACK
// (4096 bytes): that command is logged and dropped instead of writing past the buffer.
bool nVifAppendCarry(int vif, VifUnpackState& state, const u32* data, u32 bytes)
{
	if (state.carrySize > sizeof(state.carryBuffer) || bytes > sizeof(state.carryBuffer) - state.carrySize)
	{
		ConsoleError(MainConsole, "nVif: VIF%d UNPACK data overflows the carry buffer (%u + %u bytes); command dropped", vif,
			state.carrySize, bytes);
		return false;
	}
	std::memcpy(state.carryBuffer + state.carrySize, data, bytes);
	state.carrySize += bytes;
	return true;
}
}

template <int Vif>
u32 nVifRunUnpack(const u32* data)
{
	VifState& vif = vifState(Vif);
	VifRegisterBlock& regs = vifRegs(Vif);
	VifUnpackState& state = vifUnpackState[Vif];
	const u32 take = std::min(vif.cmdSize, vif.packetWords);
	const u32 bytes = 4 * take;
	const u32 cl = vifCycleLength(regs);
	const u32 wl = vifWriteCycleLength(regs);

	if (take < vif.cmdSize)
	{
		if (!nVifAppendCarry(Vif, state, data, bytes))
		{
			nVifEndUnpack(vif, regs, state);
			return take;
		}
		vif.cmdSize -= take;
		// Progress over the whole vectors of this piece; nothing reaches VU memory yet. Under
		// CL 0 every write fills and none takes data: only a loaded state owes data then.
		const u32 v = vifUnpackVectorBytes[vif.cmd & 0xf];
		u32 left = bytes;
		while (v != 0 && cl != 0 && left >= v)
		{
			regs.NUM = (regs.NUM - 1) & 0xff;
			u32 c = static_cast<u32>(vif.writeCycle);
			if (!(cl < wl && c >= cl))
				left -= v;
			if (++c >= wl)
				c = 0;
			vif.writeCycle = static_cast<s32>(c);
		}
		return take;
	}

	const u8* src = reinterpret_cast<const u8*>(data);
	u8 num = static_cast<u8>(regs.NUM);
	if (state.carrySize != 0)
	{
		if (!nVifAppendCarry(Vif, state, data, bytes))
		{
			nVifEndUnpack(vif, regs, state);
			return take;
		}
		src = state.carryBuffer;
		vif.writeCycle = 0;
		num = static_cast<u8>(regs.CODE >> 16);
		regs.NUM = num ? num : 256;
	}

	nVifUnpackKey& key = nVifCurrentKey;
	std::memset(&key, 0, sizeof(key));
	key.num = num;
	key.format = static_cast<u8>((vif.usn ? 0x20 : 0) | (vif.cmd & 0x1f));
	key.mode = static_cast<u8>(regs.MODE);
	key.cl = static_cast<u8>(cl);
	key.mask = (vif.cmd & 0x10) ? regs.MASK : 0;
	key.wl = static_cast<u8>(regs.CYCLE >> 8);  // 0 for 256

	const nVifUnpackKey* hit = recVifUnpk(*state.blockBuckets);
	u8* block = hit ? hit->entry : nVifCompileBlock(state);

	u8* mem = (Vif ? vu1Regs : vu0Regs).dataMem;
	const u32 memSize = Vif ? 0x4000 : 0x1000;
	u8* dest = mem + (vif.cmdAddr & (memSize - 16));
	const u32 n = num ? num : 256;
	const u32 extent = cl <= wl ? 16 * n : 16 * (n + (n - 1) / wl * (cl - wl));
	if (dest + extent <= mem + memSize)
		reinterpret_cast<VifUnpackRoutine>(block)(reinterpret_cast<u32*>(dest), src);
	else
		vifUnpackLoopTable[Vif][(cl < wl ? 1 : 0) + (regs.MODE != 0 ? 2 : 0)](src);

	nVifEndUnpack(vif, regs, state);
	return take;
}

template u32 nVifRunUnpack<0>(const u32* data);
template u32 nVifRunUnpack<1>(const u32* data);
