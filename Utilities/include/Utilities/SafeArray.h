// Growable named arrays: SafeArray of raw elements (AlignedSafeArray keeps its storage
// 16-byte aligned) and SafeList of records constructed in place. Allocation failures
// raise Exception::OutOfMemory naming the array; the old block is then left untouched.
#pragma once

#include "Utilities/Exceptions.h"
#include "Utilities/FastMem.h"

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <wx/string.h>

// Out of line so the templates stay small; each throws Exception::OutOfMemory.
[[noreturn]] void SafeArrayThrowConstructor(const wxString& name, int size);
[[noreturn]] void SafeArrayThrowExactAlloc(const wxString& name, int oldSize, int newSize);
[[noreturn]] void SafeListThrowConstructor(const wxString& name, int length);
[[noreturn]] void SafeListThrowMakeRoomFor(const wxString& name, int oldLength, int newLength);

// Bytes for count elements of elementSize (one element's worth for 0), or 0 when the count
// is negative or does not fit the address space (so a huge count fails as an allocation
// instead of wrapping into a small block).
std::size_t SafeArrayBytes(int count, std::size_t elementSize);

// 16-byte aligned reallocation: a new aligned block with the old contents up to the
// smaller size, then the old block is freed; on failure null and the old block survives.
void* AlignedRealloc(void* old, std::size_t oldBytes, std::size_t newBytes);
void* AlignedMalloc(std::size_t bytes);
void AlignedFree(void* block);

template <typename T>
class SafeArray
{
	// Storage moves with realloc, which only raw elements survive.
	static_assert(std::is_trivially_copyable<T>::value, "SafeArray holds raw elements; use SafeList for records");

public:
	wxString name;
	int chunkSize = 4096; // the growth step users apply when they grow in steps

protected:
	T* data = nullptr;
	int size = 0; // elements allocated

	virtual T* Reallocate(int newSize)
	{
		const std::size_t bytes = SafeArrayBytes(newSize, sizeof(T));
		return bytes ? static_cast<T*>(std::realloc(data, bytes)) : nullptr;
	}

public:
	virtual ~SafeArray() { std::free(data); }

	virtual SafeArray<T>* Clone() const
	{
		SafeArray<T>* copy = new SafeArray<T>(size);
		if (size)
			FastMemCopy(copy->data, data, sizeof(T) * size);
		return copy;
	}

	explicit SafeArray(const wxString& name = L"Unnamed")
		: name(name)
	{
	}

	explicit SafeArray(int initialSize, const wxString& name = L"Unnamed")
		: name(name)
	{
		if (initialSize > 0)
		{
			const std::size_t bytes = SafeArrayBytes(initialSize, sizeof(T));
			data = bytes ? static_cast<T*>(std::malloc(bytes)) : nullptr;
			if (!data)
				SafeArrayThrowConstructor(name, initialSize);
			size = initialSize;
		}
	}

	SafeArray(const SafeArray&) = delete;
	SafeArray& operator=(const SafeArray&) = delete;

	// Reallocates to exactly newSize elements, keeping the contents that fit.
	void ExactAlloc(int newSize)
	{
		if (newSize == size)
			return;
		T* grown = Reallocate(newSize);
		if (!grown)
			SafeArrayThrowExactAlloc(name, size, newSize);
		data = grown;
		size = newSize;
	}

	int GetSize() const { return size; }
	std::size_t GetSizeInBytes() const { return sizeof(T) * size; }
	T* GetPtr(int index = 0) { return data + index; }
	const T* GetPtr(int index = 0) const { return data + index; }
	T& operator[](int index) { return data[index]; }
	const T& operator[](int index) const { return data[index]; }

protected:
	// Takes ownership of memory already allocated by a derived class.
	SafeArray(const wxString& name, T* allocated, int size)
		: name(name)
		, data(allocated)
		, size(size)
	{
	}
};

template <typename T>
class AlignedSafeArray : public SafeArray<T>
{
protected:
	T* Reallocate(int newSize) override
	{
		const std::size_t bytes = SafeArrayBytes(newSize, sizeof(T));
		return bytes ? static_cast<T*>(AlignedRealloc(this->data, this->GetSizeInBytes(), bytes)) : nullptr;
	}

public:
	~AlignedSafeArray() override
	{
		AlignedFree(this->data);
		this->data = nullptr; // the base destructor frees nothing more
	}

	AlignedSafeArray<T>* Clone() const override
	{
		AlignedSafeArray<T>* copy = new AlignedSafeArray<T>(this->size);
		if (this->size)
			FastMemCopy(copy->data, this->data, this->GetSizeInBytes());
		return copy;
	}

	explicit AlignedSafeArray(const wxString& name = L"Unnamed")
		: SafeArray<T>(name)
	{
	}

	explicit AlignedSafeArray(int initialSize, const wxString& name = L"Unnamed")
		: SafeArray<T>(name, AllocateOrThrow(initialSize, name), initialSize > 0 ? initialSize : 0)
	{
	}

private:
	static T* AllocateOrThrow(int count, const wxString& name)
	{
		if (count <= 0)
			return nullptr;
		const std::size_t bytes = SafeArrayBytes(count, sizeof(T));
		T* block = bytes ? static_cast<T*>(AlignedMalloc(bytes)) : nullptr;
		if (!block)
			SafeArrayThrowConstructor(name, count);
		return block;
	}
};

template <typename T>
class SafeList
{
public:
	wxString name;
	int chunkSize; // in elements

protected:
	T* data = nullptr;
	int allocated = 0;
	int length = 0; // elements in use

public:
	explicit SafeList(const wxString& name = L"Unnamed", int chunkSize = 16)
		: name(name)
		, chunkSize(chunkSize)
	{
	}

	// Exactly initialLength default-constructed records.
	SafeList(int initialLength, const wxString& name, int chunkSize = 16)
		: name(name)
		, chunkSize(chunkSize)
	{
		if (initialLength > 0)
		{
			data = AllocateBlock(initialLength);
			if (!data)
				SafeListThrowConstructor(name, initialLength);
			allocated = initialLength;
			try
			{
				for (; length < initialLength; ++length)
					new (data + length) T();
			}
			catch (...)
			{
				Clear();
				std::free(data);
				throw;
			}
		}
	}

	SafeList(const SafeList&) = delete;
	SafeList& operator=(const SafeList&) = delete;

	virtual ~SafeList()
	{
		Clear();
		std::free(data);
	}

	// Grows the allocation to newLength plus one chunk when fewer are allocated. The
	// records move into a new block (never realloc: records may point into themselves).
	void MakeRoomFor(int newLength)
	{
		if (newLength <= allocated)
			return;
		const long long wanted = static_cast<long long>(newLength) + (chunkSize > 0 ? chunkSize : 0);
		const int newAllocated = wanted > 0x7fffffff ? 0x7fffffff : static_cast<int>(wanted);
		T* grown = AllocateBlock(newAllocated);
		if (!grown)
			SafeListThrowMakeRoomFor(name, length, newLength);
		for (int i = 0; i < length; ++i)
		{
			new (grown + i) T(std::move(data[i]));
			data[i].~T();
		}
		std::free(data);
		data = grown;
		allocated = newAllocated;
	}

	T& Add(const T& item)
	{
		// Copied first: the item may be one of this list's records, which growth moves.
		T copy(item);
		MakeRoomFor(length + 1);
		new (data + length) T(std::move(copy));
		return data[length++];
	}

	T& AddNew()
	{
		MakeRoomFor(length + 1);
		new (data + length) T();
		return data[length++];
	}

	// Destroys every record; the allocation stays.
	void Clear()
	{
		while (length > 0)
			data[--length].~T();
	}

	int GetLength() const { return length; }
	int GetCapacity() const { return allocated; }
	T* GetPtr(int index = 0) { return data + index; }
	const T* GetPtr(int index = 0) const { return data + index; }
	T& operator[](int index) { return data[index]; }
	const T& operator[](int index) const { return data[index]; }

private:
	static T* AllocateBlock(int count)
	{
		const std::size_t bytes = SafeArrayBytes(count, sizeof(T));
		return bytes ? static_cast<T*>(std::malloc(bytes)) : nullptr;
	}
};
