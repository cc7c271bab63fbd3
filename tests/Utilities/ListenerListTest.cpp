// Listener lists: dispatch order, removal of every entry, errors of a listener logged and
// skipped, and changes from one thread while another dispatches.
#include "TestSupport.h"

#include "Utilities/ListenerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	// Checks ListenerList with small listeners that count their calls, note their order, throw or
	// remove themselves. An event passes from the list's DispatchEvent to that of each entry, in
	// the order of adding, and a listener added twice is called twice. The tests then compare the
	// counts, the noted order or the lines caught by a CaptureWriter.
	struct TestEvent
	{
		int value;
	};

	class RecordingListener : public IEventDispatcher<TestEvent>
	{
	public:
		explicit RecordingListener(std::vector<int>* order = nullptr, int id = 0) : order(order), id(id) {}
		void DispatchEvent(const TestEvent& evt) override
		{
			sum += evt.value;
			++calls;
			if (order)
				order->push_back(id);
		}
		// Atomic because the threaded test reads calls while another thread dispatches. The vector
		// behind order has no such protection and is passed only where a single thread dispatches.
		std::atomic<int> calls{0};
		std::atomic<int> sum{0};

	private:
		std::vector<int>* order;
		int id;
	};

	// An error outside RuntimeError's branch of the family.
	class PlainError : public Exception::BaseException
	{
	public:
		PlainError() { diagnosticMsg = "plain failure"; }
		ORVEX_EXCEPTION_CLONE(PlainError)
	};

	class ThrowingListener : public IEventDispatcher<TestEvent>
	{
	public:
		// The flag selects which of the list's two log messages the error leads to: true throws a
		// ParseError, which counts as a runtime error, false a PlainError.
		explicit ThrowingListener(bool runtime) : runtime(runtime) {}
		void DispatchEvent(const TestEvent&) override
		{
			if (runtime)
				throw Exception::ParseError();
			throw PlainError();
		}

	private:
		bool runtime;
	};

	typedef ListenerList<IEventDispatcher<TestEvent>> TestList;
}

TEST(ListenerListTest, DispatchesInOrderAndRemovesEveryEntry)
{
	TestList list;
	std::vector<int> order;
	RecordingListener a(&order, 1), b(&order, 2);
	list.Add(a);
	TestList::ListenerHandle bHandle = list.Add(b);
	list.Add(a);
	list.DispatchEvent(TestEvent{5});
	EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
	EXPECT_EQ(a.sum.load(), 10);

	// Removing by listener drops both entries of a at once; removing by handle, further down,
	// takes out the entry that Add returned it for.
	list.Remove(a);
	order.clear();
	list.DispatchEvent(TestEvent{1});
	EXPECT_EQ(order, (std::vector<int>{2}));

	list.Remove(bHandle);
	EXPECT_TRUE(list.IsEmpty());
	list.DispatchEvent(TestEvent{1});
	// The events 5 and 1 reached b; the last one met an empty list.
	EXPECT_EQ(b.calls.load(), 2);
}

TEST(ListenerListTest, ListenerErrorsAreLoggedAndTheWalkGoesOn)
{
	CaptureWriter capture;
	TestList list;
	ThrowingListener runtimeThrower(true), otherThrower(false);
	RecordingListener after;
	list.Add(runtimeThrower);
	list.Add(otherThrower);
	// Added last, so it is called only if the walk survives both throws.
	list.Add(after);
	list.DispatchEvent(TestEvent{3});
	EXPECT_EQ(after.calls.load(), 1);

	std::vector<wxString> lines;
	for (const WriterEvent& e : capture.EventsOf(WriterEvent::WriteLine))
	{
		lines.push_back(e.text);
		EXPECT_EQ(e.color, Color_Error);
	}
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], "Ignoring runtime error thrown from event listener: Parse error");
	EXPECT_EQ(lines[1], "Ignoring non-runtime BaseException thrown from event listener: plain failure");
}

TEST(ListenerListTest, ListenerRemovingItselfDuringDispatch)
{
	TestList list;
	struct SelfRemover : IEventDispatcher<TestEvent>
	{
		TestList* list = nullptr;
		int calls = 0;
		void DispatchEvent(const TestEvent&) override
		{
			++calls;
			list->Remove(*this);
		}
	} remover;
	remover.list = &list;
	RecordingListener after;
	list.Add(remover);
	list.Add(after);
	list.DispatchEvent(TestEvent{1}); // the walk goes on over the snapshot it began with
	list.DispatchEvent(TestEvent{1});
	// The first dispatch reaches both listeners and the second only after, hence 1 and 2.
	EXPECT_EQ(remover.calls, 1);
	EXPECT_EQ(after.calls.load(), 2);
}

TEST(ListenerListTest, ChangesWhileAnotherThreadDispatches)
{
	Watchdog watchdog(60, "concurrent dispatch and changes");
	TestList list;
	RecordingListener steady;
	list.Add(steady);
	std::atomic<bool> stop{false};
	std::thread dispatcher([&] {
		while (!stop)
			list.DispatchEvent(TestEvent{1});
	});
	// Waits for the first call, so that the changes below overlap with a running dispatch.
	while (steady.calls.load() == 0)
		std::this_thread::yield();
	std::vector<RecordingListener> churn(8);
	for (int round = 0; round < 2000; ++round)
	{
		RecordingListener& l = churn[round % churn.size()];
		TestList::ListenerHandle handle = list.Add(l);
		// Rounds 0, 3, 6 and so on remove by listener, the others by handle. Either way the entry
		// is gone before the same listener comes round again eight rounds later.
		if (round % 3)
			list.Remove(handle);
		else
			list.Remove(l);
	}
	stop = true;
	// A walk under way may still call a listener already removed, so churn has to outlive the
	// thread, and the counts are final only after this join.
	dispatcher.join();
	// Every churned entry is gone; the steady one is still there.
	std::vector<int> churnCalls;
	for (RecordingListener& l : churn)
		churnCalls.push_back(l.calls.load());
	const int steadyBefore = steady.calls.load();
	list.DispatchEvent(TestEvent{1});
	EXPECT_EQ(steady.calls.load(), steadyBefore + 1);
	for (std::size_t i = 0; i < churn.size(); ++i)
		EXPECT_EQ(churn[i].calls.load(), churnCalls[i]);
}
