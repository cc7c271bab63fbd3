// Page protection: a read-only page faults on a write (in a forked death-test child) and
// is writable again after unprotecting; modes without an access level change nothing, and
// a change the host refuses is logged.
#include "Utilities/HostPageProtect.h"

#include "TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

class HostPageProtectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		pageSize = HostPageSize();
		ASSERT_EQ(posix_memalign(reinterpret_cast<void**>(&pages), pageSize, 2 * pageSize), 0);
		std::memset(pages, 0, 2 * pageSize);
	}

	void TearDown() override
	{
		HostPageProtect(pages, 2 * pageSize, PageAccess_ReadWrite());
		std::free(pages);
	}

	static void write(volatile unsigned char* p, unsigned char value) { *p = value; }

	size_t pageSize = 0;
	unsigned char* pages = nullptr;
};

} // namespace

TEST_F(HostPageProtectTest, ReadOnlyPageFaultsOnWriteUntilUnprotected)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	pages[10] = 7;
	HostPageProtect(pages + 10, 1, PageAccess_ReadOnly());
	EXPECT_EQ(pages[10], 7); // still readable
	EXPECT_DEATH(write(pages + pageSize - 1, 1), "");
	// The second page was not in the range.
	write(pages + pageSize, 3);

	HostPageProtect(pages, pageSize, PageAccess_ReadWrite());
	write(pages + pageSize - 1, 1);
	EXPECT_EQ(pages[pageSize - 1], 1);
}

TEST_F(HostPageProtectTest, RangeCoversEveryPageItTouches)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	HostPageProtect(pages + pageSize - 1, 2, PageAccess_ReadOnly());
	EXPECT_DEATH(write(pages, 1), "");
	EXPECT_DEATH(write(pages + 2 * pageSize - 1, 1), "");
}

TEST_F(HostPageProtectTest, NoAccessFaultsOnRead)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	HostPageProtect(pages, pageSize, PageAccess_None());
	EXPECT_DEATH(
		{
			volatile unsigned char value = *static_cast<volatile unsigned char*>(pages);
			(void)value;
		},
		"");
}

TEST_F(HostPageProtectTest, ModeWithoutAccessLevelChangesNothing)
{
	HostPageProtect(pages, pageSize, PageProtectionMode{});
	write(pages, 5);
	EXPECT_EQ(pages[0], 5);

	HostPageProtect(pages, pageSize, PageAccess_ReadOnly());
	HostPageProtect(pages, pageSize, PageProtectionMode{});
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(write(pages, 6), ""); // still read-only
}

TEST_F(HostPageProtectTest, ExecutableReadWritePagesStayWritable)
{
	HostPageProtect(pages, pageSize, PageAccess_ExecReadWrite());
	write(pages + 1, 9);
	EXPECT_EQ(pages[1], 9);
}

TEST(HostPageProtectRefusalTest, RefusedChangeIsLogged)
{
	CaptureWriter capture;
	// The lowest pages are never mapped: the host refuses to protect them.
	HostPageProtect(reinterpret_cast<void*>(0x1000), 16, PageAccess_ReadOnly());
	const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_TRUE(lines[0].text.StartsWith(L"HostPageProtect: protection change refused at 0x00001000 (4096 bytes")) << lines[0].text;
	EXPECT_EQ(lines[0].color, Color_Error);
}
