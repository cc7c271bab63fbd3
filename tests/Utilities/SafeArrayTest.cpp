// Growable named arrays and lists: growth keeping the contents, allocation failures
// naming the array while the old block survives, records surviving moves.
#include "Utilities/SafeArray.h"

#include "Utilities/Ownership.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
	// An array whose growth can be made to fail the way an exhausted heap fails it.
	class FailingArray : public SafeArray<u8>
	{
	public:
		// The base constructor cannot reach the override below, since virtual calls made during
		// base construction stay in the base. The first allocation is therefore neither counted
		// nor made to fail.
		FailingArray(int size, const wxString& name)
			: SafeArray<u8>(size, name)
		{
		}
		bool fail = false;
		// Counts failed attempts as well, because the override increments it before looking at
		// fail.
		int reallocations = 0;

	protected:
		u8* Reallocate(int newSize) override
		{
			++reallocations;
			return fail ? nullptr : SafeArray<u8>::Reallocate(newSize);
		}
	};

	// Runs fn and returns a copy of the exception, so that a test can examine its fields
	// afterwards. If nothing is thrown, the failure is recorded and a default exception returned,
	// which lets the caller's remaining checks run. Exceptions of other types pass through.
	template <typename Fn>
	Exception::OutOfMemory CatchOutOfMemory(Fn fn)
	{
		try
		{
			fn();
		}
		catch (const Exception::OutOfMemory& ex)
		{
			return ex;
		}
		ADD_FAILURE() << "no Exception::OutOfMemory";
		return Exception::OutOfMemory();
	}
}

TEST(SafeArrayTest, ExactAllocKeepsContentsAndSkipsSameSize)
{
	FailingArray array(16, L"Work");
	for (int i = 0; i < 16; ++i)
		array[i] = static_cast<u8>(i * 3);
	u8* before = array.GetPtr();
	array.ExactAlloc(16);
	// Asking for the current size must not reach Reallocate, and pointers taken earlier stay
	// valid.
	EXPECT_EQ(array.reallocations, 0);
	EXPECT_EQ(array.GetPtr(), before);

	array.ExactAlloc(100000);
	EXPECT_EQ(array.GetSize(), 100000);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(array[i], i * 3) << i;

	array.ExactAlloc(4);
	EXPECT_EQ(array[3], 9);
	array.ExactAlloc(0); // shrinking to nothing is no allocation failure
	EXPECT_EQ(array.GetSize(), 0);
	// A negative size is reported as an allocation failure, unlike zero, which simply empties the
	// array.
	EXPECT_THROW(array.ExactAlloc(-1), Exception::OutOfMemory);

	AlignedSafeArray<u16> aligned(8, L"Aligned");
	aligned.ExactAlloc(0);
	EXPECT_EQ(aligned.GetSize(), 0);
	// An array emptied by ExactAlloc(0) must be able to grow again and still come back on a
	// 16-byte boundary.
	aligned.ExactAlloc(8);
	EXPECT_EQ(reinterpret_cast<uptr>(aligned.GetPtr()) % 16, 0u);
}

TEST(SafeArrayTest, FailedGrowthNamesTheArrayAndKeepsTheOldBlock)
{
	FailingArray array(16, L"StateBuffer");
	for (int i = 0; i < 16; ++i)
		array[i] = static_cast<u8>(0xa0 + i);
	u8* before = array.GetPtr();
	array.fail = true;
	// fail is set only after the array is filled, so this growth from 16 to 32 is the first to
	// fail. The text checked below is built from the array's name and both sizes.
	const Exception::OutOfMemory ex = CatchOutOfMemory([&] { array.ExactAlloc(32); });
	EXPECT_EQ(ex.allocDescription, L"StateBuffer (SafeArray::ExactAlloc) [oldsize=16] [newsize=32]");
	EXPECT_TRUE(ex.FormatForUser().EndsWith(L"Internal allocation descriptor: StateBuffer (SafeArray::ExactAlloc) [oldsize=16] [newsize=32]"));
	// The failed call must leave pointer, size and contents untouched, so the owner can go on
	// using the 16 old elements.
	EXPECT_EQ(array.GetPtr(), before);
	EXPECT_EQ(array.GetSize(), 16);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(array[i], 0xa0 + i) << i;
}

TEST(SafeArrayTest, SizesBeyondTheAddressSpaceFailAsAllocations)
{
	// 2^31 - 1 four-byte elements do not fit a 32-bit size: that must fail, not wrap.
	const struct
	{
		const wchar_t* name;
		// Each call is wrapped so that the loop can run it inside CatchOutOfMemory. In the grow
		// row, 0x20000000 eight-byte elements take 2^32 bytes, which wraps to 0 in a 32-bit size;
		// an unchecked product would request nothing and seem to succeed.
		std::function<void()> make;
		const wchar_t* expected;
	} cases[] = {
		{L"plain", [] { SafeArray<u32> a(0x7fffffff, L"Big"); }, L"Big (SafeArray::constructor) [size=2147483647]"},
		{L"aligned", [] { AlignedSafeArray<u32> a(0x7fffffff, L"Vu"); }, L"Vu (SafeArray::constructor) [size=2147483647]"},
		{L"grow", [] { SafeArray<u64> a(4, L"Grow"); a.ExactAlloc(0x20000000); }, L"Grow (SafeArray::ExactAlloc) [oldsize=4] [newsize=536870912]"},
		{L"list", [] { SafeList<u64> l(0x7fffffff, L"Records"); }, L"Records (SafeList::Constructor) [length=2147483647]"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CatchOutOfMemory(c.make).allocDescription, c.expected) << c.name;
}

TEST(SafeArrayTest, AlignedArrayStaysAlignedAndClones)
{
	AlignedSafeArray<u32> array(3, L"Aligned");
	array[0] = 1;
	array[1] = 2;
	array[2] = 3;
	// The sizes go up and down so that both directions are tested. The smallest is 5, so index 2
	// exists throughout and must keep its 3.
	for (int size : {5, 1000, 7, 70000})
	{
		array.ExactAlloc(size);
		EXPECT_EQ(reinterpret_cast<uptr>(array.GetPtr()) % 16, 0u) << size;
		EXPECT_EQ(array[2], 3u) << size;
	}
	// Clone hands ownership to the caller, hence the unique_ptr.
	std::unique_ptr<AlignedSafeArray<u32>> copy(array.Clone());
	// The copy takes over size, contents and alignment, but not the name "Aligned".
	EXPECT_EQ(copy->name, L"Unnamed");
	EXPECT_EQ(copy->GetSize(), array.GetSize());
	EXPECT_EQ(reinterpret_cast<uptr>(copy->GetPtr()) % 16, 0u);
	EXPECT_EQ((*copy)[0], 1u);
	EXPECT_EQ((*copy)[2], 3u);

	SafeArray<u8> empty(L"Empty");
	std::unique_ptr<SafeArray<u8>> emptyCopy(empty.Clone());
	EXPECT_EQ(emptyCopy->GetSize(), 0);
}

TEST(SafeArrayTest, ListRecordsSurviveGrowth)
{
	// Records with heap and in-place storage: moving them with realloc would break them.
	struct Record
	{
		std::string shortText;
		wxString longText;
	};
	SafeList<Record> list(L"PluginFiles", 2);
	for (int i = 0; i < 100; ++i)
		list.Add({std::to_string(i), wxString::Format(L"record number %d with a long text", i)});
	ASSERT_EQ(list.GetLength(), 100);
	for (int i = 0; i < 100; ++i)
	{
		EXPECT_EQ(list[i].shortText, std::to_string(i));
		EXPECT_EQ(list[i].longText, wxString::Format(L"record number %d with a long text", i));
	}

	// Adding one of its own records while the list must grow.
	while (list.GetLength() < list.GetCapacity())
		list.AddNew();
	// The loop above has used up the capacity, so this call must grow the list while its argument
	// refers to a record in the block being replaced. The record has to be copied or moved before
	// that block goes away.
	list.Add(list[5]);
	EXPECT_EQ(list[list.GetLength() - 1].shortText, "5");
	EXPECT_EQ(list[list.GetLength() - 1].longText, L"record number 5 with a long text");
}

TEST(SafeArrayTest, ListGrowsByChunkAndFailsNamingTheList)
{
	SafeList<u64> list(3, L"Sections", 1024);
	EXPECT_EQ(list.GetLength(), 3);
	EXPECT_EQ(list.GetCapacity(), 3);
	EXPECT_EQ(list[0], 0u); // default-constructed
	list[1] = 77;
	list.MakeRoomFor(4);
	// When room is lacking, the chunk is added to the requested length: 4 + 1024 = 1028. The
	// constructor reserved exactly 3.
	EXPECT_EQ(list.GetCapacity(), 4 + 1024);
	u64* before = list.GetPtr();
	// 0x7ffffff0 plus the chunk of 1024 already exceeds the largest int, and the byte count
	// exceeds a 32-bit size. The message gives the requested length without the chunk, and the old
	// length 3 rather than the capacity 1028.
	const Exception::OutOfMemory ex = CatchOutOfMemory([&] { list.MakeRoomFor(0x7ffffff0); });
	EXPECT_EQ(ex.allocDescription, L"Sections (SafeList::MakeRoomFor) [oldlen=3] [newlen=2147483632]");
	EXPECT_EQ(list.GetPtr(), before);
	EXPECT_EQ(list[1], 77u);
}

namespace
{
	// Records, when destroyed, whether its owner had already let go of it.
	struct Watched
	{
		// Takes the address of the owning pointer, not its value, so the destructor can see what
		// that pointer holds at that moment. Both the pointer and the flag must outlive the
		// object.
		Watched(Watched** owner, bool* ownerWasNull)
			: owner(owner)
			, ownerWasNull(ownerWasNull)
		{
		}
		virtual ~Watched() { *ownerWasNull = (*owner == nullptr); }
		Watched** owner;
		bool* ownerWasNull;
	};
}

TEST(SafeArrayTest, DeleteOwnedObjectClearsTheOwnerFirst)
{
	// Starts false, so the test also fails if the destructor is not run.
	bool ownerWasNullDuringDestruction = false;
	Watched* owner = nullptr;
	owner = new Watched(&owner, &ownerWasNullDuringDestruction);
	// The pointer has to be cleared before the delete. In the opposite order the destructor would
	// still find it set and store false, though it would be null afterwards either way.
	deleteOwnedObject(owner);
	EXPECT_EQ(owner, nullptr);
	EXPECT_TRUE(ownerWasNullDuringDestruction);

	int* array = new int[4];
	deleteOwnedArray(array);
	EXPECT_EQ(array, nullptr);
}
