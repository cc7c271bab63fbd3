// The emit position and the raw byte writers that every instruction form ends in.
// There is one position for the whole process: only one thread emits at a time.
#pragma once

#include "Utilities/Types.h"

// Where the next instruction byte goes. The caller owns the code area and keeps room free:
// nothing here knows where the area ends.
extern u8* xEmitCursor;

u8* xGetEmitCursor();
void xSetEmitCursor(void* cursor);
// Skips bytes that are patched later.
void xAdvanceEmitCursor(int count);

u8* xEmit8(u8 value);
void xEmit16(u16 value);
// Returns the address written so that callers can patch the value later.
u32* xEmit32(u32 value);

// Rounds the cursor up to a multiple of n (a power of two) without writing the skipped
// bytes.
void xAlignEmitCursor(u32 n);

// Entry points go on a 16-byte boundary, except on SSSE3 hosts, whose decoders do not
// gain from it. The skipped bytes are not written.
void xAlignEmitCursor16();
u8* xAlignEmitCursor16Get();
