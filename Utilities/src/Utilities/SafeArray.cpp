// The out-of-line parts of the growable arrays: failure texts, size checks and the
// aligned allocation.
#include "Utilities/SafeArray.h"

#include <cstdint>
#include <cstring>

void SafeArrayThrowConstructor(const wxString& name, int size)
{
	throw Exception::OutOfMemory(name + wxString::Format(L" (SafeArray::constructor) [size=%d]", size));
}

void SafeArrayThrowExactAlloc(const wxString& name, int oldSize, int newSize)
{
	throw Exception::OutOfMemory(name + wxString::Format(L" (SafeArray::ExactAlloc) [oldsize=%d] [newsize=%d]", oldSize, newSize));
}

void SafeListThrowConstructor(const wxString& name, int length)
{
	throw Exception::OutOfMemory(name + wxString::Format(L" (SafeList::Constructor) [length=%d]", length));
}

void SafeListThrowMakeRoomFor(const wxString& name, int oldLength, int newLength)
{
	throw Exception::OutOfMemory(name + wxString::Format(L" (SafeList::MakeRoomFor) [oldlen=%d] [newlen=%d]", oldLength, newLength));
}

std::size_t SafeArrayBytes(int count, std::size_t elementSize)
{
	// Dividing the limit keeps the check itself from overflowing; elementSize must not be 0. A
	// result of 0 means the size was refused: a count of -1 gives 0, while a count of 0 with
	// 4-byte elements gives 4.
	if (count < 0 || static_cast<std::size_t>(count) > (SIZE_MAX - 15) / elementSize)
		return 0;
	// An empty array keeps a minimal block, so shrinking to nothing is no failure.
	return static_cast<std::size_t>(count ? count : 1) * elementSize;
}

void* AlignedMalloc(std::size_t bytes)
{
	void* block = nullptr;
	// Zero bytes becomes a 16-byte block, so callers must test for the 0 of SafeArrayBytes before
	// allocating.
	if (posix_memalign(&block, 16, bytes ? bytes : 16) != 0)
		return nullptr;
	return block;
}

void AlignedFree(void* block)
{
	std::free(block);
}

void* AlignedRealloc(void* old, std::size_t oldBytes, std::size_t newBytes)
{
	// On failure the old block is untouched and still belongs to the caller.
	void* block = AlignedMalloc(newBytes);
	if (!block)
		return nullptr;
	if (old)
	{
		// Copies raw bytes, up to the smaller size; when growing, the rest of the new block is
		// uninitialised.
		std::memcpy(block, old, oldBytes < newBytes ? oldBytes : newBytes);
		AlignedFree(old);
	}
	return block;
}
