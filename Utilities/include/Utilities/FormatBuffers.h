// Per-thread formatting buffers: each thread has three reusable, growing buffers that
// nested formatting takes in turn, and a temporary heap buffer beyond that depth.
// A buffer holds either narrow (char) or wide (wchar_t) text, always NUL-terminated.
#pragma once

#include "Utilities/SafeArray.h"

#include <cstdarg>
#include <wx/string.h>

template <typename CharType>
class FastFormatBuffers
{
public:
	// First member: set to 4 before the buffers are built, so that anything formatted
	// while they are built takes temporary buffers.
	int nestingDepth;
	AlignedSafeArray<CharType> buffers[3];

	FastFormatBuffers();
	FastFormatBuffers(const FastFormatBuffers&) = delete;
	FastFormatBuffers& operator=(const FastFormatBuffers&) = delete;

	// Buffer 1 to 3.
	AlignedSafeArray<CharType>& operator[](int slot) { return buffers[slot - 1]; }
};

typedef SafeArray<char> FormatBuffer;

// Whether the thread-local buffers may be used (false before start-up and after exit).
extern bool FormatBuffersReady;

FormatBuffer* AcquireFormatBuffer(bool& temporary);
void ReleaseFormatBuffer(FormatBuffer* buffer, bool temporary);

// Nesting depth of the calling thread's buffers (0 to 3; 4 while they are being built).
int FormatBufferNestingDepth();

// Acquires an emptied buffer for its scope and releases it, also when an exception passes.
class ScopedFormatBuffer
{
public:
	ScopedFormatBuffer();
	~ScopedFormatBuffer();
	ScopedFormatBuffer(const ScopedFormatBuffer&) = delete;
	ScopedFormatBuffer& operator=(const ScopedFormatBuffer&) = delete;

	FormatBuffer& operator*() { return *buffer; }
	FormatBuffer* operator->() { return buffer; }
	bool IsTemporary() const { return temporary; }

private:
	FormatBuffer* buffer;
	bool temporary;
};

// Appends to the narrow text of the buffer; text beyond 512 KiB is cut.
void FormatBufferAppend(FormatBuffer& buffer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void FormatBufferAppendV(FormatBuffer& buffer, const char* fmt, va_list args);

// Appends to the wide text of the buffer; the format may use positional arguments and
// takes %ls for wide strings. The buffer stops growing at 1 MiB; longer text is cut.
void FormatBufferAppendW(FormatBuffer& buffer, const wchar_t* fmt, ...);
void FormatBufferAppendWV(FormatBuffer& buffer, const wchar_t* fmt, va_list args);

// Formats narrow text, decodes it from UTF-8 and appends it to the buffer's wide text.
void FormatToString(FormatBuffer& wideBuffer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void FormatToStringV(FormatBuffer& wideBuffer, const char* fmt, va_list args);

// A copy of the buffer's wide text.
wxString FormatBufferToString(const FormatBuffer& buffer);
