// The page-fault source and its SIGSEGV handler, on real write-protected pages: claimed
// faults retry the write, unclaimed ones reach the handler installed before (in the end
// the default action), listener errors abort, other signals stay as they were.
#include "../Utilities/TestSupport.h"

#include "PageFaultSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
	// One page of our own that can be write-protected.
	class TestPage
	{
	public:
		TestPage()
		{
			size = std::size_t(sysconf(_SC_PAGESIZE));
			void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			EXPECT_NE(block, MAP_FAILED);
			base = static_cast<volatile u8*>(block);
		}
		~TestPage() { munmap(const_cast<u8*>(base), size); }

		void Protect() { mprotect(const_cast<u8*>(base), size, PROT_READ); }
		void ProtectAll() { mprotect(const_cast<u8*>(base), size, PROT_NONE); }
		void Unprotect() { mprotect(const_cast<u8*>(base), size, PROT_READ | PROT_WRITE); }
		bool Contains(u32 addr) const
		{
			const u32 start = static_cast<u32>(reinterpret_cast<uptr>(base));
			return addr - start < size;
		}

		volatile u8* base;
		std::size_t size;
	};

	// Claims faults on its page by unprotecting it, as the RAM protection does.
	class UnprotectingListener : public EventListener_PageFault
	{
	public:
		explicit UnprotectingListener(TestPage& page) : page(page) {}

		std::atomic<int> calls{0};
		std::atomic<u32> lastAddress{0};
		std::atomic<bool> lastIsWrite{false};

	protected:
		void OnPageFaultEvent(const PageFaultInfo& info, bool& handled) override
		{
			++calls;
			lastAddress = info.addr;
			lastIsWrite = info.isWrite;
			if (!page.Contains(info.addr))
				return;
			page.Unprotect();
			handled = true;
		}

	private:
		TestPage& page;
	};

	// Asked about every fault, claims none.
	class PassingListener : public EventListener_PageFault
	{
	public:
		std::atomic<int> calls{0};

	protected:
		void OnPageFaultEvent(const PageFaultInfo&, bool&) override { ++calls; }
	};

	class ThrowingListener : public EventListener_PageFault
	{
	protected:
		void OnPageFaultEvent(const PageFaultInfo&, bool&) override
		{
			throw Exception::RuntimeError().SetMessages("page table corrupted");
		}
	};

	// Throws what is not one of the system's errors.
	class ForeignThrowingListener : public EventListener_PageFault
	{
	protected:
		void OnPageFaultEvent(const PageFaultInfo&, bool&) override { throw std::runtime_error("bad listener"); }
	};

	class HandlerScope
	{
	public:
		HandlerScope() { SysInstallPageFaultHandler(); }
		~HandlerScope() { SysRemovePageFaultHandler(); }
	};

	u32 AddressOf(volatile u8* p)
	{
		return static_cast<u32>(reinterpret_cast<uptr>(p));
	}
}

TEST(PageFaultSourceTest, ClaimedWriteLandsAfterTheListenerUnprotects)
{
	Watchdog watchdog(30, "a claimed page fault");
	TestPage page;
	PassingListener passing;
	UnprotectingListener claiming(page);
	HandlerScope handler;
	page.Protect();
	page.base[100] = 0x5a;
	EXPECT_EQ(page.base[100], 0x5a);
	EXPECT_EQ(passing.calls.load(), 1); // added first, asked first
	EXPECT_EQ(claiming.calls.load(), 1);
	EXPECT_EQ(claiming.lastAddress.load(), AddressOf(page.base + 100));
	page.base[101] = 1; // unprotected now: no second fault
	EXPECT_EQ(claiming.calls.load(), 1);
}

TEST(PageFaultSourceTest, FaultsTellWritesFromReads)
{
	Watchdog watchdog(30, "faults of reads and writes");
	TestPage page;
	UnprotectingListener claiming(page);
	HandlerScope handler;

	page.Protect();
	page.base[7] = 1;
	EXPECT_TRUE(claiming.lastIsWrite.load()) << "a write to a read-only page";

	page.ProtectAll();
	EXPECT_EQ(page.base[7], 1);
	EXPECT_EQ(claiming.calls.load(), 2);
	EXPECT_FALSE(claiming.lastIsWrite.load()) << "a read of an inaccessible page";
}

TEST(PageFaultSourceTest, ListenerRegisteredTwiceIsAskedOncePerFault)
{
	Watchdog watchdog(30, "a listener registered twice");
	TestPage page;
	UnprotectingListener claiming(page);
	pageFaultSource.Add(claiming); // as each carving of EE memory does
	HandlerScope handler;
	for (int round = 1; round <= 3; ++round)
	{
		page.Protect();
		page.base[round] = u8(round);
		EXPECT_EQ(page.base[round], round);
		EXPECT_EQ(claiming.calls.load(), round);
	}
	pageFaultSource.Remove(claiming); // takes out every entry
	EXPECT_TRUE(pageFaultSource.IsEmpty());
	pageFaultSource.Add(claiming); // its own destructor removes it again
}

TEST(PageFaultSourceTest, UnknownAddressIsNotHandled)
{
	TestPage page;
	TestPage elsewhere;
	UnprotectingListener claiming(page);
	EXPECT_FALSE(SysPageFaultFilter(AddressOf(elsewhere.base), true));
	EXPECT_FALSE(pageFaultSource.WasHandled());
	EXPECT_EQ(claiming.calls.load(), 1);
	EXPECT_TRUE(SysPageFaultFilter(AddressOf(page.base + 8), true));
	EXPECT_TRUE(pageFaultSource.WasHandled());
}

namespace
{
	TestPage* previousHandlerPage = nullptr;
	std::atomic<int> previousHandlerCalls{0};

	void PreviousHandler(int, siginfo_t* info, void*)
	{
		++previousHandlerCalls;
		if (info->si_code > 0 && previousHandlerPage)
			previousHandlerPage->Unprotect();
	}

	struct sigaction QueryAction(int sig)
	{
		struct sigaction action;
		sigaction(sig, nullptr, &action);
		return action;
	}
}

TEST(PageFaultSourceTest, UnclaimedFaultGoesToThePreviousHandler)
{
	Watchdog watchdog(30, "chaining to the previous handler");
	struct sigaction mine = {};
	mine.sa_sigaction = PreviousHandler;
	mine.sa_flags = SA_SIGINFO;
	sigemptyset(&mine.sa_mask);
	struct sigaction original;
	ASSERT_EQ(sigaction(SIGSEGV, &mine, &original), 0);

	TestPage page;
	previousHandlerPage = &page;
	previousHandlerCalls = 0;
	PassingListener passing;
	{
		HandlerScope handler;
		page.Protect();
		page.base[7] = 7; // no listener claims it; the earlier handler unprotects
		EXPECT_EQ(page.base[7], 7);
		EXPECT_EQ(passing.calls.load(), 1);
		EXPECT_EQ(previousHandlerCalls.load(), 1);

		raise(SIGSEGV); // a sent signal is no fault: straight to the earlier handler
		EXPECT_EQ(previousHandlerCalls.load(), 2);
		EXPECT_EQ(passing.calls.load(), 1);
	}
	EXPECT_EQ(QueryAction(SIGSEGV).sa_sigaction, PreviousHandler);
	sigaction(SIGSEGV, &original, nullptr);
	previousHandlerPage = nullptr;
}

TEST(PageFaultSourceTest, OtherSignalsAreUntouched)
{
	const int others[] = {SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGUSR1, SIGTRAP};
	struct sigaction before[6];
	for (int i = 0; i < 6; ++i)
		before[i] = QueryAction(others[i]);
	HandlerScope handler;
	for (int i = 0; i < 6; ++i)
	{
		SCOPED_TRACE(others[i]);
		const struct sigaction after = QueryAction(others[i]);
		EXPECT_EQ(after.sa_sigaction, before[i].sa_sigaction);
		EXPECT_EQ(after.sa_flags, before[i].sa_flags);
	}
}

TEST(PageFaultSourceDeathTest, UnclaimedFaultEndsTheProcessWithSigsegv)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto writeUnclaimed = [] {
		TestPage page;
		TestPage other;
		UnprotectingListener listener(other); // asked, but the fault is not on its page
		SysInstallPageFaultHandler();
		page.Protect();
		page.base[0] = 1;
	};
#ifdef __SANITIZE_ADDRESS__
	// AddressSanitizer's handler was there first: it reports the fault and exits.
	EXPECT_DEATH(writeUnclaimed(), "AddressSanitizer: SEGV");
#else
	EXPECT_EXIT(writeUnclaimed(), testing::KilledBySignal(SIGSEGV), "");
#endif
}

namespace
{
	// A write to a protected page with only this listener asked.
	template <class Listener>
	void WriteFaultingWith()
	{
		TestPage page;
		Listener listener;
		SysInstallPageFaultHandler();
		page.Protect();
		page.base[0] = 1;
	}
}

TEST(PageFaultSourceDeathTest, ListenerErrorIsReportedAndAborts)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(WriteFaultingWith<ThrowingListener>(), testing::KilledBySignal(SIGABRT),
		"page-fault listener; aborting:\npage table corrupted");
}

TEST(PageFaultSourceDeathTest, ForeignListenerErrorIsReportedAndTheFaultIsUnclaimed)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const char* const report = "page-fault listener; the fault is not handled:\nbad listener";
#ifdef __SANITIZE_ADDRESS__
	EXPECT_DEATH(WriteFaultingWith<ForeignThrowingListener>(), report);
#else
	EXPECT_EXIT(WriteFaultingWith<ForeignThrowingListener>(), testing::KilledBySignal(SIGSEGV), report);
#endif
}
