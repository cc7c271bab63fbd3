// The busy cursor's nesting, and the task-wait dialog with its task on a real executor: the
// task's post and signal end the dialog, its failure comes out of ShowModal after the dialog
// closed, and the dialog cannot be closed while the task still refers to it.
#include "GuiHarness.h"

#include "gui/BusyCursor.h"
#include "gui/SysExecutor.h"
#include "gui/WaitForTaskDialog.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <wx/image.h>

namespace
{
	// Holds the levels in the order they were set, repeats included, so a needless second call for
	// the same level would show in the comparisons.
	std::vector<BusyCursorLevel> cursorsSet;

	class BusyCursorTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			cursorsSet.clear();
			// A lambda converts to a plain function pointer only without captures, hence the
			// record at namespace scope.
			setAppCursor = [](BusyCursorLevel level) { cursorsSet.push_back(level); };
		}
		void TearDown() override { setAppCursor = saved; }

		// Initialized when the fixture is constructed, before SetUp puts the recorder in place;
		// taken later, it would save the recorder and TearDown would restore that.
		void (*saved)(BusyCursorLevel) = setAppCursor;
	};

	using L = BusyCursorLevel;
}

TEST_F(BusyCursorTest, TheStrongerLevelShowsWhileScopesNestAndTheLastEndRestoresTheStandardCursor)
{
	struct Case
	{
		const char* name;
		L outer;
		L inner;
		std::vector<L> afterInnerBegin; // cursors set so far
		std::vector<L> afterInnerEnd;
		std::vector<L> afterOuterEnd;
	};
	// In the first case the weaker inner level sets nothing, so the record stays {Wait} until the
	// outer end adds Normal. In the second the stronger inner level is set at once, and its end
	// sets ArrowWait again before the outer end sets Normal.
	const Case cases[] = {
		{"WaitThenArrowWait", L::Wait, L::ArrowWait, {L::Wait}, {L::Wait}, {L::Wait, L::Normal}},
		{"ArrowWaitThenWait", L::ArrowWait, L::Wait, {L::ArrowWait, L::Wait}, {L::ArrowWait, L::Wait, L::ArrowWait},
			{L::ArrowWait, L::Wait, L::ArrowWait, L::Normal}},
		{"WaitTwice", L::Wait, L::Wait, {L::Wait}, {L::Wait}, {L::Wait, L::Normal}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		cursorsSet.clear();
		{
			BusyCursorScope outer(c.outer);
			EXPECT_EQ(busyCursorStack, std::vector<L>{c.outer});
			{
				BusyCursorScope inner(c.inner);
				// The top of the stack is the level in effect, not the one asked for: ArrowWait
				// inside Wait pushes Wait. This and std::max rely on the enumerators being ordered
				// by strength.
				EXPECT_EQ(busyCursorStack.back(), std::max(c.outer, c.inner));
				EXPECT_EQ(cursorsSet, c.afterInnerBegin);
			}
			EXPECT_EQ(cursorsSet, c.afterInnerEnd);
		}
		EXPECT_EQ(cursorsSet, c.afterOuterEnd);
		EXPECT_TRUE(busyCursorStack.empty());
	}
}

TEST_F(BusyCursorTest, ABusyDefaultStaysAfterTheLastScopeUntilTheCoreThreadResetsIt)
{
	// The level shown when no scope is open. The scope's end below therefore goes back to
	// ArrowWait instead of Normal.
	defaultCursorLevel = L::ArrowWait;
	{
		BusyCursorScope scope(L::Wait);
	}
	EXPECT_EQ(cursorsSet, (std::vector<L>{L::Wait, L::ArrowWait}));
	ResetDefaultCursorLevel();
	EXPECT_EQ(defaultCursorLevel, L::Normal);
	EXPECT_EQ(cursorsSet.back(), L::Normal);

	// With a scope open the reset leaves the cursor alone.
	cursorsSet.clear();
	// Lives to the end of the test body, so its own end still reaches the recorder and not the
	// real cursor, which TearDown brings back later.
	BusyCursorScope open(L::Wait);
	ResetDefaultCursorLevel();
	EXPECT_EQ(cursorsSet, std::vector<L>{L::Wait});
}

TEST(BusyCursorToolkitTest, TheRealCursorsCanBeSetAndRestored)
{
	// The toolkit's own cursors: no assert, and the stack balanced afterwards.
	{
		// This test has no fixture, so setAppCursor is the real one. The scopes end in reverse
		// order, wait before arrow.
		BusyCursorScope arrow(L::ArrowWait);
		BusyCursorScope wait(L::Wait);
	}
	EXPECT_TRUE(busyCursorStack.empty());
}

namespace
{
	// A task as the contract has it: post EvtTaskComplete to the dialog, then signal.
	class DialogTask : public SysExecEvent
	{
	public:
		// Ties the task to the dialog's own sync state, so that SignalDone is what the dialog
		// waits for.
		DialogTask(WaitForTaskDialog& dialog, Semaphore* gate, bool fails)
			: SysExecEvent(&dialog.GetSyncState()), dialog(&dialog), gate(gate), fails(fails)
		{
		}
		// The copy shares the dialog and gate pointers, so both must outlive whichever copy the
		// executor runs.
		DialogTask* Clone() const override { return new DialogTask(*this); }
		wxString Name() const override { return L"DialogTask"; }

	protected:
		void Invoke() override
		{
			// Holds the task back until the test has looked at the open dialog; a null gate lets
			// it run straight through.
			if (gate)
				gate->Wait();
			if (fails)
				throw Exception::RuntimeError().SetMessages("The task broke.");
		}
		void Finish() override
		{
			// The event is queued as a copy, so a local one will do. The signal comes last because
			// the dialog may be closed from then on, and the task must not touch it afterwards.
			wxCommandEvent done(EvtTaskComplete);
			dialog->GetEventHandler()->AddPendingEvent(done);
			SignalDone();
		}

	private:
		WaitForTaskDialog* dialog;
		Semaphore* gate;
		bool fails;
	};

	class WaitForTaskDialogTest : public ::testing::Test
	{
	protected:
		void SetUp() override { executor.Start(); }
		void TearDown() override { executor.ShutdownQueue(); }

		// Declared before the executor and so destroyed after it, which keeps the watchdog running
		// while the executor thread is taken down.
		Watchdog watchdog{60, "task-wait dialog test"};
		SysExecutorThread executor;
	};
}

TEST_F(WaitForTaskDialogTest, TheTasksPostAndSignalCloseTheDialogWithOk)
{
	WaitForTaskDialog dialog(L"Applying", L"Applying the new plug-ins");
	Semaphore gate;
	executor.Handler().Post(DialogTask(dialog, &gate, false));
	wxTimer timer;
	bool opened = false;
	// ShowModal blocks the test body, so the checks on the open dialog run from a timer inside its
	// modal loop.
	timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
		// Waits for the dialog to be on screen, since the capture needs a painted window, and runs
		// the steps below once although the timer keeps ticking.
		if (opened || !dialog.IsModal() || !dialog.IsShownOnScreen())
			return;
		opened = true;
		const wxImage shot = CaptureWindow(dialog);
		SaveScreenshot(shot, "WaitForTaskDialog");
		EXPECT_FALSE(IsBlank(shot));
		// Releases the task, whose completion then ends ShowModal.
		gate.Post();
	});
	timer.Start(20);
	EXPECT_EQ(dialog.ShowModal(), wxID_OK);
	EXPECT_TRUE(opened);
	EXPECT_EQ(dialog.GetTitle(), L"Waiting for tasks...");
	EXPECT_GE(dialog.GetSize().x, 300);
}

TEST_F(WaitForTaskDialogTest, AFailingTasksErrorLeavesShowModalAfterTheDialogClosed)
{
	WaitForTaskDialog dialog;
	// With no gate the task may fail before the modal loop has even begun; the error must come out
	// either way.
	executor.Handler().Post(DialogTask(dialog, nullptr, true));
	try
	{
		dialog.ShowModal();
		ADD_FAILURE() << "no error came out";
	}
	catch (const Exception::RuntimeError& error)
	{
		// The error must arrive after the dialog has left its modal loop and is hidden, so that a
		// handler can show a message of its own.
		EXPECT_FALSE(dialog.IsModal());
		EXPECT_FALSE(dialog.IsShown());
		EXPECT_NE(error.FormatDiagnostic().Find(L"The task broke."), wxNOT_FOUND);
	}
}

TEST_F(WaitForTaskDialogTest, AClosingRequestWhileTheTaskRunsIsRefused)
{
	WaitForTaskDialog dialog(L"Busy");
	Semaphore gate;
	executor.Handler().Post(DialogTask(dialog, &gate, false));
	wxTimer timer;
	int step = 0;
	bool refused = false;
	timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
		// Close must be asked for from within the modal loop and just once, while the gate still
		// holds the task.
		if (step != 0 || !dialog.IsModal())
			return;
		step = 1;
		// The close box: refused, the dialog stays in its modal loop until the task is done.
		refused = !dialog.Close(false);
		EXPECT_TRUE(dialog.IsModal());
		// The task can now finish, and the wxID_OK below shows that the refused close did not turn
		// the result into a cancel.
		gate.Post();
	});
	timer.Start(20);
	EXPECT_EQ(dialog.ShowModal(), wxID_OK);
	EXPECT_TRUE(refused);
}

TEST_F(WaitForTaskDialogTest, OnceTheTaskSignalledTheCloseBoxCancels)
{
	// A task that signals without posting the completion event (it failed before it could).
	WaitForTaskDialog dialog(L"Stuck");
	// Signalled but with no completion event posted, so nothing but a close request can end the
	// dialog.
	dialog.GetSyncState().PostDone();
	ModalAnswerer none({});
	wxTimer timer;
	// Asks again at each tick while the dialog is modal, so it does not matter when the loop
	// starts.
	timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
		if (dialog.IsModal())
			dialog.Close(false);
	});
	timer.Start(20);
	EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}

TEST_F(WaitForTaskDialogTest, AnEmptyHeadingAndTextShowWaitingForTask)
{
	WaitForTaskDialog dialog;
	// The dialog is never run here; it is marked done as if a task had finished with it before it
	// goes away.
	dialog.GetSyncState().PostDone();
	WrappedHeading* heading = nullptr;
	for (wxWindow* child : dialog.GetChildren())
		if (auto* found = dynamic_cast<WrappedHeading*>(child))
			heading = found;
	ASSERT_NE(heading, nullptr);
	EXPECT_EQ(heading->GetLabel(), L"Waiting for task...");

	WaitForTaskDialog headed(L"Only a heading");
	for (wxWindow* child : headed.GetChildren())
	{
		if (auto* found = dynamic_cast<WrappedHeading*>(child))
		{
			EXPECT_EQ(found->GetLabel(), L"Only a heading");
		}
	}
	headed.GetSyncState().PostDone();
}
