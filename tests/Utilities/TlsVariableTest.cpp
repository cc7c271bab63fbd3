// Thread-local variables: one instance per thread, created on first use, destroyed when
// the thread ends or the variable is disposed.
#include "Utilities/TlsVariable.h"

#include "TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
	std::atomic<int> constructed(0), destroyed(0);

	struct Counter
	{
		Counter() { ++constructed; }
		~Counter() { ++destroyed; }
		int value = 0;
		alignas(16) u8 block[16];
	};
}

TEST(TlsVariableTest, EachThreadGetsItsOwnInstanceDestroyedAtItsEnd)
{
	Watchdog watchdog(30, "the worker threads");
	constructed = destroyed = 0;
	Threading::BaseTlsVariable<Counter> variable;
	ASSERT_TRUE(variable.HasKey());
	EXPECT_EQ(constructed, 0); // nothing until first use

	Counter& mine = variable.GetInstance();
	mine.value = 1;
	EXPECT_EQ(&variable.GetInstance(), &mine);
	EXPECT_EQ(reinterpret_cast<uptr>(&mine) % 16, 0u);

	int otherValue = -1;
	Counter* other = nullptr;
	std::thread([&] {
		other = &variable.GetInstance();
		otherValue = other->value;
		other->value = 2;
	}).join();
	EXPECT_NE(other, &mine);
	EXPECT_EQ(otherValue, 0);
	EXPECT_EQ(constructed, 2);
	EXPECT_EQ(destroyed, 1); // the worker's, when it ended
	EXPECT_EQ(mine.value, 1);

	variable.Dispose();
	EXPECT_EQ(destroyed, 2);
	EXPECT_FALSE(variable.HasKey());
	variable.Dispose(); // once only
	EXPECT_EQ(destroyed, 2);
	EXPECT_THROW(variable.GetInstance(), Exception::OutOfMemory);
}

namespace
{
	struct FailsToConstruct
	{
		FailsToConstruct() { throw Exception::OutOfMemory(L"inner"); }
	};
}

TEST(TlsVariableTest, FailedConstructionLeavesNoInstance)
{
	Threading::BaseTlsVariable<FailsToConstruct> variable;
	EXPECT_THROW(variable.GetInstance(), Exception::OutOfMemory);
	EXPECT_THROW(variable.GetInstance(), Exception::OutOfMemory); // tried again, not a stale block
}
