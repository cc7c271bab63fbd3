// Assertion reports: the report text, the installable handler, the per-thread nesting
// limit, and the default handler's log entry.
#include "Utilities/Assertions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <wx/log.h>

namespace
{
	class AssertionsTest : public ::testing::Test
	{
	protected:
		// The handler outlives a test, so it is removed here; null means that DefaultAssertHandler
		// is used.
		void TearDown() override { AssertHandler = nullptr; }
	};

	// Shared with the handlers, which are plain functions and can capture nothing. A test clears
	// what it is going to check.
	std::vector<wxString> reports;
	std::vector<int> depthsSeen;

	bool Recording(const AssertionInfo& info, const wxString& message)
	{
		reports.push_back(info.FormatReport(message));
		depthsSeen.push_back(GetAssertionDepth());
		return false;
	}

	// Asserts again from inside the handler, as a careless handler would.
	bool Recursing(const AssertionInfo& info, const wxString& message)
	{
		// Recorded before asserting again, which keeps the reports in order from outer to inner.
		Recording(info, message);
		OrvexAssertMsg(false, wxString::Format(L"nested %d", GetAssertionDepth()));
		return false;
	}

	bool Throwing(const AssertionInfo&, const wxString&)
	{
		throw std::runtime_error("handler failed");
	}
}

TEST_F(AssertionsTest, ReportHasEveryPresentPart)
{
	const AssertionInfo info = {L"Utilities/src/x.cpp", "Foo::Bar", L"size > 0", 42};
	EXPECT_EQ(info.FormatReport(L"no data"),
		L"Utilities/src/x.cpp(42) : assertion failed:\n"
		L"    Function:  Foo::Bar\n"
		L"    Thread:    Main/UI\n"
		L"    Condition: size > 0\n"
		L"    Message:   no data\n");
}

TEST_F(AssertionsTest, ReportWithoutOptionalPartsHasTwoLines)
{
	// A null function, a null condition and an empty message each drop their line; the thread line
	// stays.
	const AssertionInfo info = {L"a.cpp", nullptr, nullptr, 7};
	EXPECT_EQ(info.FormatReport(wxString()), L"a.cpp(7) : assertion failed:\n    Thread:    Main/UI\n");
}

TEST_F(AssertionsTest, MacrosReportConditionFileAndLine)
{
	reports.clear();
	AssertHandler = Recording;
	int calls = 0;
	OrvexAssert(++calls == 1); // condition evaluated once, true: no report
	EXPECT_TRUE(reports.empty());
	// Must stay directly above the assertion, whose line number it predicts.
	const int line = __LINE__ + 1;
	// The message is plain text, not a format: %d has to come out unchanged.
	OrvexAssertMsg(calls == 2, "calls %d");
	ASSERT_EQ(reports.size(), 1u);
	EXPECT_TRUE(reports[0].StartsWith(wxString(__FILE__) + wxString::Format(L"(%d) : assertion failed:\n", line)));
	EXPECT_NE(reports[0].Find(L"    Condition: calls == 2\n"), wxNOT_FOUND);
	EXPECT_NE(reports[0].Find(L"    Message:   calls %d\n"), wxNOT_FOUND);
	OrvexFail(L"unreachable");
	ASSERT_EQ(reports.size(), 2u);
	EXPECT_EQ(reports[1].Find(L"Condition:"), wxNOT_FOUND);
}

TEST_F(AssertionsTest, ThirdNestedAssertionIsDropped)
{
	reports.clear();
	depthsSeen.clear();
	AssertHandler = Recursing;
	// The first report runs at depth 1 and asserts "nested 1". That one runs at depth 2 and
	// asserts again, and this third assertion is dropped, leaving two reports.
	OrvexAssertMsg(false, "first");
	ASSERT_EQ(reports.size(), 2u);
	EXPECT_NE(reports[0].Find(L"Message:   first"), wxNOT_FOUND);
	EXPECT_NE(reports[1].Find(L"Message:   nested 1"), wxNOT_FOUND);
	EXPECT_EQ(depthsSeen, (std::vector<int>{1, 2}));
	EXPECT_EQ(GetAssertionDepth(), 0);
}

TEST_F(AssertionsTest, DepthIsPerThread)
{
	// While this thread is inside a report, another thread still gets its two levels.
	reports.clear();
	depthsSeen.clear();
	// Static because a lambda used as a handler cannot capture a local. It is set on a separate
	// line so that a repeated run starts from zero too.
	static int workerReports;
	workerReports = 0;
	AssertHandler = [](const AssertionInfo&, const wxString& message) {
		if (message == L"outer")
		{
			// Limits the wait in join, which would otherwise hang the test if the worker got
			// stuck.
			Watchdog watchdog(30, "the asserting thread");
			std::thread([] {
				AssertHandler = [](const AssertionInfo&, const wxString&) {
					++workerReports;
					OrvexAssert(false);
					return false;
				};
				// Asserted while the outer thread is at depth 1. The worker starts at 0, so its
				// own assertion and the nested one both count and the third is dropped: 2 reports.
				// A shared depth would leave room for just one.
				OrvexAssert(false);
			}).join();
		}
		return false;
	};
	OrvexAssertMsg(false, "outer");
	EXPECT_EQ(workerReports, 2);
}

TEST_F(AssertionsTest, DepthFallsWhenTheHandlerThrows)
{
	AssertHandler = Throwing;
	// Wraps the macro in a callable so that EXPECT_THROW sees a simple expression.
	const auto assertFalse = [] { OrvexAssert(false); };
	EXPECT_THROW(assertFalse(), std::runtime_error);
	EXPECT_EQ(GetAssertionDepth(), 0);
}

namespace
{
	class CapturingLog : public wxLog
	{
	public:
		std::vector<std::pair<wxLogLevel, wxString>> records;

	protected:
		void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
		{
			records.push_back({level, msg});
		}
	};
}

TEST_F(AssertionsTest, DefaultHandlerLogsAnErrorAndDoesNotBreak)
{
	// SetActiveTarget hands back the old target and does not delete it, so the test puts it back
	// and then deletes its own log.
	CapturingLog* log = new CapturingLog;
	wxLog* previous = wxLog::SetActiveTarget(log);
	const AssertionInfo info = {L"b.cpp", "Fn", nullptr, 3};
	// The percent sign shows that the report reaches the log as text and is not formatted a second
	// time.
	EXPECT_FALSE(DefaultAssertHandler(info, L"50% done"));
	OrvexAssert(1 + 1 == 3); // no handler installed: the default one, no break
	wxLog::SetActiveTarget(previous);
	ASSERT_EQ(log->records.size(), 2u);
	EXPECT_EQ(log->records[0].first, wxLOG_Error);
	EXPECT_EQ(log->records[0].second, info.FormatReport(L"50% done"));
	EXPECT_NE(log->records[1].second.Find(L"Condition: 1 + 1 == 3"), wxNOT_FOUND);
	delete log;
}
