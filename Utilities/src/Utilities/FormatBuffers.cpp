// The per-thread formatting buffers, their acquisition by nesting depth, and the narrow
// and wide appends with their growth rules and limits.
#include "Utilities/FormatBuffers.h"

#include "Utilities/StringUtils.h"
#include "Utilities/TlsVariable.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

bool FormatBuffersReady = false;

// Narrow text stops growing past this many bytes and is cut.
static const int narrowGrowthLimit = 524288;
// Wide text stops growing once the buffer holds this many bytes.
static const int wideGrowthLimit = 1048576;
static const int wideUnit = sizeof(wchar_t);

template <typename CharType>
FastFormatBuffers<CharType>::FastFormatBuffers()
	: nestingDepth(4)
{
	for (int slot = 1; slot <= 3; ++slot)
	{
		AlignedSafeArray<CharType>& buffer = (*this)[slot];
		buffer.name = wxString::Format(L"%s Formatting Buffer (slot%d)", L"Ascii", slot);
		if (buffer.GetSize() < 1024)
			buffer.ExactAlloc(1024);
		buffer.chunkSize = 2048;
	}
	nestingDepth = 0;
}

template class FastFormatBuffers<char>;

namespace
{
	// Sets FormatBuffersReady once the key exists; at exit the flag drops first, so
	// formatting during the rest of the shutdown takes temporary buffers.
	class FormatBuffersVariable : public Threading::BaseTlsVariable<FastFormatBuffers<char>>
	{
	public:
		FormatBuffersVariable() { FormatBuffersReady = HasKey(); }
		~FormatBuffersVariable() override
		{
			FormatBuffersReady = false;
			Dispose();
		}
	};

	FormatBuffersVariable formatBuffers;
}

FormatBuffer* AcquireFormatBuffer(bool& temporary)
{
	if (FormatBuffersReady)
	{
		FastFormatBuffers<char>& buffers = formatBuffers.GetInstance();
		if (buffers.nestingDepth < 3)
		{
			temporary = false;
			return &buffers[++buffers.nestingDepth];
		}
	}
	temporary = true;
	return new SafeArray<char>(2048, L"Temporary string formatting buffer");
}

void ReleaseFormatBuffer(FormatBuffer* buffer, bool temporary)
{
	if (temporary)
		delete buffer;
	// Never throws (it runs in destructors); a thread still formatting while the process
	// exits may find the buffers already disposed.
	else if (FastFormatBuffers<char>* buffers = formatBuffers.PeekInstance())
		--buffers->nestingDepth;
}

int FormatBufferNestingDepth()
{
	const FastFormatBuffers<char>* buffers = formatBuffers.PeekInstance();
	return buffers ? buffers->nestingDepth : 0;
}

ScopedFormatBuffer::ScopedFormatBuffer()
	: buffer(AcquireFormatBuffer(temporary))
{
	// Empty as narrow and as wide text alike.
	std::memset(buffer->GetPtr(), 0, wideUnit);
}

ScopedFormatBuffer::~ScopedFormatBuffer()
{
	ReleaseFormatBuffer(buffer, temporary);
}

// A buffer handed in by a caller may be empty; give it room for a terminator.
static void EnsureTerminated(FormatBuffer& buffer)
{
	if (buffer.GetSize() < wideUnit)
	{
		buffer.ExactAlloc(64);
		std::memset(buffer.GetPtr(), 0, wideUnit);
	}
}

void FormatBufferAppendV(FormatBuffer& buffer, const char* fmt, va_list args)
{
	EnsureTerminated(buffer);
	const int len = static_cast<int>(strnlen(buffer.GetPtr(), buffer.GetSize() - 1));
	for (;;)
	{
		const int size = buffer.GetSize();
		char* text = buffer.GetPtr();
		va_list attempt;
		va_copy(attempt, args);
		const int count = std::vsnprintf(text + len, size - len, fmt, attempt);
		va_end(attempt);
		text[size - 1] = 0;
		// glibc reports the full length when the text does not fit; a negative result is
		// a conversion it could not make (a wide argument outside the locale), which more
		// room would not mend: keep what was written.
		if (size >= narrowGrowthLimit || count < 0)
			return; // the text stays cut
		const long long needed = static_cast<long long>(len) + count;
		if (needed < size)
			return;
		const long long grown = needed + 31;
		buffer.ExactAlloc(grown > narrowGrowthLimit ? narrowGrowthLimit : static_cast<int>(grown));
	}
}

void FormatBufferAppend(FormatBuffer& buffer, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	FormatBufferAppendV(buffer, fmt, args);
	va_end(args);
}

void FormatBufferAppendWV(FormatBuffer& buffer, const wchar_t* fmt, va_list args)
{
	EnsureTerminated(buffer);
	const int len = static_cast<int>(wcsnlen(reinterpret_cast<const wchar_t*>(buffer.GetPtr()), buffer.GetSize() / wideUnit - 1));
	for (;;)
	{
		const int size = buffer.GetSize();
		const int capacity = size / wideUnit;
		wchar_t* text = reinterpret_cast<wchar_t*>(buffer.GetPtr());
		text[len] = 0;
		va_list attempt;
		va_copy(attempt, args);
		// glibc's swprintf says nothing but -1 when the text does not fit.
		const int count = std::vswprintf(text + len, capacity - len, fmt, attempt);
		va_end(attempt);
		// -1 also stands for a conversion glibc could not make (a narrow argument outside
		// the locale); it then ends the text early, while a text that does not fit fills
		// the buffer. Growing would not mend a failed conversion.
		const bool failedConversion = count < 0 && wcsnlen(text + len, capacity - len) + 1 < static_cast<size_t>(capacity - len);
		text[capacity - 1] = 0;
		if (failedConversion)
			return;
		if (size >= wideGrowthLimit)
			return;
		const long long needed = static_cast<long long>(count < 0 ? capacity + capacity / 4 : count) + len;
		if (needed < capacity)
			return;
		const long long grown = static_cast<long long>(wideUnit) * (needed + 31);
		buffer.ExactAlloc(grown > wideGrowthLimit ? wideGrowthLimit : static_cast<int>(grown));
	}
}

void FormatBufferAppendW(FormatBuffer& buffer, const wchar_t* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	FormatBufferAppendWV(buffer, fmt, args);
	va_end(args);
}

void FormatToStringV(FormatBuffer& wideBuffer, const char* fmt, va_list args)
{
	wxString converted;
	{
		ScopedFormatBuffer narrow;
		FormatBufferAppendV(*narrow, fmt, args);
		converted = FromUtf8(narrow->GetPtr());
	}
	EnsureTerminated(wideBuffer);
	const size_t current = wcsnlen(reinterpret_cast<const wchar_t*>(wideBuffer.GetPtr()), wideBuffer.GetSize() / wideUnit - 1);
	const size_t added = converted.length();
	const size_t needed = wideUnit * (current + added + 31);
	if (wideBuffer.GetSizeInBytes() < needed)
		wideBuffer.ExactAlloc(static_cast<int>(needed));
	wchar_t* text = reinterpret_cast<wchar_t*>(wideBuffer.GetPtr());
	std::wmemcpy(text + current, converted.wc_str(), added);
	text[current + added] = 0;
}

void FormatToString(FormatBuffer& wideBuffer, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	FormatToStringV(wideBuffer, fmt, args);
	va_end(args);
}

wxString FormatBufferToString(const FormatBuffer& buffer)
{
	if (buffer.GetSize() < wideUnit)
		return wxString();
	return wxString(reinterpret_cast<const wchar_t*>(buffer.GetPtr()));
}
