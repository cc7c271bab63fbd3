// The per-thread formatting buffers: reuse by nesting depth, temporary buffers beyond
// depth 3, growth of narrow and wide text and its limits.
#include "Utilities/FormatBuffers.h"

#include "TestSupport.h"

#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
	const char* Narrow(FormatBuffer& buffer) { return buffer.GetPtr(); }
	const wchar_t* Wide(FormatBuffer& buffer) { return reinterpret_cast<const wchar_t*>(buffer.GetPtr()); }

	struct Acquired
	{
		FormatBuffer* buffer;
		bool temporary;
		wxString name;
		int size;
		int depthAfter;
	};

	// Acquires `depth` buffers nested, records each, releases them all.
	std::vector<Acquired> AcquireNested(int depth)
	{
		std::vector<Acquired> seen;
		for (int i = 0; i < depth; ++i)
		{
			Acquired a;
			a.buffer = AcquireFormatBuffer(a.temporary);
			a.name = a.buffer->name;
			a.size = a.buffer->GetSize();
			a.depthAfter = FormatBufferNestingDepth();
			seen.push_back(a);
		}
		for (int i = depth - 1; i >= 0; --i)
			ReleaseFormatBuffer(seen[i].buffer, seen[i].temporary);
		return seen;
	}
}

TEST(FormatBuffersTest, NestingDepthsOneToFiveTakeSlotsThenTemporaries)
{
	ASSERT_TRUE(FormatBuffersReady);
	const std::vector<Acquired> first = AcquireNested(5);
	ASSERT_EQ(first.size(), 5u);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_FALSE(first[i].temporary) << i;
		EXPECT_EQ(first[i].name, wxString::Format(L"Ascii Formatting Buffer (slot%d)", i + 1));
		EXPECT_GE(first[i].size, 1024);
		EXPECT_EQ(first[i].buffer->chunkSize, 2048);
		EXPECT_EQ(first[i].depthAfter, i + 1);
		EXPECT_EQ(reinterpret_cast<uptr>(first[i].buffer->GetPtr()) % 16, 0u);
	}
	for (int i = 3; i < 5; ++i)
	{
		EXPECT_TRUE(first[i].temporary) << i;
		EXPECT_EQ(first[i].name, L"Temporary string formatting buffer");
		EXPECT_EQ(first[i].size, 2048);
		EXPECT_EQ(first[i].depthAfter, 3);
	}
	EXPECT_EQ(FormatBufferNestingDepth(), 0);

	// The same thread gets the same three buffers again.
	const std::vector<Acquired> again = AcquireNested(3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(again[i].buffer, first[i].buffer) << i;
}

TEST(FormatBuffersTest, EachThreadHasItsOwnBuffers)
{
	Watchdog watchdog(30, "the formatting thread");
	FormatBuffer* mine = AcquireNested(1)[0].buffer;
	FormatBuffer* theirs = nullptr;
	int theirDepth = -1;
	std::thread([&] {
		bool temporary;
		theirs = AcquireFormatBuffer(temporary);
		theirDepth = FormatBufferNestingDepth();
		// This thread's depth is its own: the main thread holds nothing now either.
		ReleaseFormatBuffer(theirs, temporary);
	}).join();
	EXPECT_NE(theirs, nullptr);
	EXPECT_NE(theirs, mine);
	EXPECT_EQ(theirDepth, 1);
}

TEST(FormatBuffersTest, ScopedBufferIsEmptyAndReleasedWhenAnExceptionPasses)
{
	try
	{
		ScopedFormatBuffer buffer;
		EXPECT_EQ(Narrow(*buffer)[0], 0);
		EXPECT_EQ(Wide(*buffer)[0], 0);
		EXPECT_EQ(FormatBufferNestingDepth(), 1);
		throw std::runtime_error("leave");
	}
	catch (const std::runtime_error&)
	{
	}
	EXPECT_EQ(FormatBufferNestingDepth(), 0);
}

TEST(FormatBuffersTest, NarrowTextGrowsTheBufferAndComesOutWhole)
{
	ScopedFormatBuffer buffer;
	ASSERT_LT(buffer->GetSize(), 5000);
	const std::string text(5000, 'q');
	FormatBufferAppend(*buffer, "<%s>", text.c_str());
	FormatBufferAppend(*buffer, "%d", 7);
	EXPECT_EQ(std::string(Narrow(*buffer)), "<" + text + ">7");
	EXPECT_GT(buffer->GetSize(), 5002);
}

TEST(FormatBuffersTest, NarrowTextBeyondTheLimitIsCut)
{
	ScopedFormatBuffer buffer;
	const std::string text(1000000, 'm');
	FormatBufferAppend(*buffer, "%s", text.c_str());
	EXPECT_EQ(buffer->GetSize(), 524288);
	EXPECT_EQ(std::strlen(Narrow(*buffer)), 524287u);
}

TEST(FormatBuffersTest, WideTextGrowsInWideCharacters)
{
	// wchar_t is 4 bytes here: a buffer of N bytes holds N/4 characters.
	ScopedFormatBuffer buffer;
	const std::wstring text(3000, L'w');
	FormatBufferAppendW(*buffer, L"%ls|%2$d|%1$ls", text.c_str(), 5);
	const std::wstring expected = text + L"|5|" + text;
	EXPECT_EQ(std::wstring(Wide(*buffer)), expected);
	EXPECT_GE(static_cast<size_t>(buffer->GetSize()), (expected.size() + 1) * sizeof(wchar_t));
}

TEST(FormatBuffersTest, WideTextStopsGrowingAtOneMebibyte)
{
	ScopedFormatBuffer buffer;
	const std::wstring text(400000, L'z');
	FormatBufferAppendW(*buffer, L"%ls", text.c_str());
	EXPECT_EQ(buffer->GetSize(), 1048576);
	EXPECT_EQ(std::wcslen(Wide(*buffer)), 1048576 / sizeof(wchar_t) - 1);
}

TEST(FormatBuffersTest, FailedConversionsKeepTheTextWithoutGrowing)
{
	// In the C locale a non-ASCII narrow argument of a wide format (and the reverse)
	// cannot be converted; that is no reason to grow the buffer to its limit.
	ScopedFormatBuffer wide;
	const int wideSize = wide->GetSize();
	FormatBufferAppendW(*wide, L"abc %s def", "caf\xc3\xa9");
	EXPECT_EQ(wide->GetSize(), wideSize);
	EXPECT_EQ(std::wstring(Wide(*wide)).substr(0, 4), L"abc ");

	ScopedFormatBuffer narrow;
	const int narrowSize = narrow->GetSize();
	FormatBufferAppend(*narrow, "abc %ls def", L"caf\u00e9");
	EXPECT_EQ(narrow->GetSize(), narrowSize);
	EXPECT_LT(std::strlen(Narrow(*narrow)), static_cast<size_t>(narrowSize));
}

TEST(FormatBuffersTest, FormatToStringAppendsDecodedUtf8)
{
	ScopedFormatBuffer buffer;
	FormatBufferAppendW(*buffer, L"%ls", L"[");
	FormatToString(*buffer, "%s %d", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", 3);
	FormatToString(*buffer, "%s", std::string(6000, 'x').c_str());
	EXPECT_EQ(FormatBufferToString(*buffer), L"[\u30c6\u30b9\u30c8 3" + wxString(6000, L'x'));
}

TEST(FormatBuffersTest, NestedFormattingKeepsOuterText)
{
	// An argument that formats on its own while the outer buffer is in use.
	ScopedFormatBuffer outer;
	FormatBufferAppend(*outer, "outer ");
	wxString inner;
	{
		ScopedFormatBuffer nested;
		FormatToString(*nested, "inner %d", 2);
		inner = FormatBufferToString(*nested);
	}
	FormatBufferAppend(*outer, "%s", static_cast<const char*>(inner.utf8_str()));
	EXPECT_STREQ(Narrow(*outer), "outer inner 2");
}
