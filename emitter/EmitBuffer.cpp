// The emit position and the raw byte writers.
#include "emitter/EmitBuffer.h"

#include "emitter/HostCpu.h"

#include <cstring>

// The writers store at this one shared cursor and then move it past what they stored, so the order
// of calls is the order of bytes in the code area. The cursor starts null and must be set before
// the first write.
u8* xEmitCursor = nullptr;

u8* xGetEmitCursor()
{
	return xEmitCursor;
}

void xSetEmitCursor(void* cursor)
{
	xEmitCursor = static_cast<u8*>(cursor);
}

void xAdvanceEmitCursor(int count)
{
	xEmitCursor += count;
}

u8* xEmit8(u8 value)
{
	u8* const at = xEmitCursor;
	*xEmitCursor++ = value;
	return at;
}

void xEmit16(u16 value)
{
	// Code is byte-addressed: a plain store would be misaligned.
	std::memcpy(xEmitCursor, &value, sizeof(value));
	xEmitCursor += sizeof(value);
}

u32* xEmit32(u32 value)
{
	u32* const at = reinterpret_cast<u32*>(xEmitCursor);
	std::memcpy(xEmitCursor, &value, sizeof(value));
	xEmitCursor += sizeof(value);
	return at;
}

void xAlignEmitCursor(u32 n)
{
	// For n = 16, 0x1003 + 0xF = 0x1012, which masks down to 0x1010; an address already aligned
	// stays put.
	const uptr mask = n - 1;
	xEmitCursor = reinterpret_cast<u8*>((reinterpret_cast<uptr>(xEmitCursor) + mask) & ~mask);
}

u8* xAlignEmitCursor16Get()
{
	if (!(hostCpu.FeatureBits & HostCpu_SSSE3))
		xAlignEmitCursor(16);
	return xEmitCursor;
}

void xAlignEmitCursor16()
{
	xAlignEmitCursor16Get();
}
