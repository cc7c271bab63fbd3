// The scoped stops of the core thread: nesting, scopes without a thread, the restart at the end
// of a scope on the GUI thread and on the executor, the popup scope's choice by the GS plug-in,
// and the two nestings that would wait for ever, which raise instead.
#include "AppCoreFixture.h"

#include "Watchdog.h"
#include "gui/CoreThreadScopes.h"
#include "System/CoreThread.h"
#include "System/PluginManager.h"

#include <thread>

TEST_F(AppCoreTest, APauseInsideACloseDoesNothing)
{
	Watchdog watchdog(60, "nested scopes");
	LoadPlugins();
	ResumeAndWaitRunning();
	{
		CoreThreadCloseScope closed;
		EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode());
		{
			CoreThreadPauseScope paused;
			EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode());
			paused.AllowResume();
		}
		EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode()) << "the inner scope resumed";
		closed.AllowResume();
	}
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
}

TEST_F(AppCoreTest, WithoutACoreThreadScopesStopAndResumeNothing)
{
	Watchdog watchdog(60, "scopes without a thread");
	LoadPlugins();
	{
		CoreThreadCloseScope closed;
		closed.AllowResume();
	}
	{
		CoreThreadPauseScope paused;
		paused.AllowResume();
	}
	OnExecutor([] {
		CoreThreadPauseScope paused;
	});
	PumpFor(50);
	EXPECT_FALSE(coreThread.IsRunning());
	EXPECT_EQ(ThreadMode_NoThread, coreThread.GetMode());

	// Already suspended: the close leaves it so.
	ResumeAndWaitRunning();
	coreThread.Suspend();
	{
		CoreThreadCloseScope closed;
		closed.AllowResume();
	}
	PumpFor(50);
	EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode());
}

TEST_F(AppCoreTest, AGuiScopeEndedWithoutAllowResumeStillRestartsTheMachine)
{
	Watchdog watchdog(60, "a scope left through an error");
	LoadPlugins();
	ResumeAndWaitRunning();
	for (bool closing : {false, true})
	{
		try
		{
			std::unique_ptr<IScopedCoreThread> scope;
			if (closing)
				scope.reset(new CoreThreadCloseScope);
			else
				scope.reset(new CoreThreadPauseScope);
			EXPECT_EQ(closing ? ThreadMode_Suspended : ThreadMode_Paused, coreThread.GetMode());
			throw Exception::RuntimeError().SetMessages("dialog failed");
		}
		catch (const Exception::RuntimeError&)
		{
		}
		// The owner returned only once the executor held the decision: the executor's next
		// event runs after the restart.
		SysThreadMode seen = ThreadMode_NoThread;
		OnExecutor([&] { seen = coreThread.GetMode(); });
		EXPECT_EQ(ThreadMode_Running, seen) << (closing ? "close" : "pause");
	}
}

TEST_F(AppCoreTest, AnExecutorScopeRestartsTheMachineWhateverItsOwnerDecided)
{
	Watchdog watchdog(60, "executor scopes");
	LoadPlugins();
	ResumeAndWaitRunning();
	SysThreadMode inside = ThreadMode_NoThread, after = ThreadMode_NoThread;
	OnExecutor([&] {
		{
			CoreThreadPauseScope paused;
			paused.DisallowResume();
			inside = coreThread.GetMode();
		}
		after = coreThread.GetMode();
	});
	EXPECT_EQ(ThreadMode_Paused, inside);
	EXPECT_EQ(ThreadMode_Running, after);
}

TEST_F(AppCoreTest, ThePopupScopePausesWithGSopen2AndClosesWithout)
{
	Watchdog watchdog(60, "popup scopes");
	struct Case
	{
		const char* gsVariant;
		SysThreadMode inside;
	};
	for (const Case& test : {Case{"recording", ThreadMode_Paused}, Case{"minimal", ThreadMode_Suspended}})
	{
		LoadPlugins(test.gsVariant);
		ResumeAndWaitRunning();
		{
			CoreThreadPopupScope popup;
			EXPECT_EQ(test.inside, coreThread.GetMode()) << test.gsVariant;
			popup.AllowResume();
		}
		EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000)) << test.gsVariant;
		coreThread.Suspend();
		coreThread.Cancel();
		corePlugins.Shutdown();
		corePlugins.Unload();
	}
}

TEST_F(AppCoreTest, ScopesThatWouldWaitForEverRaise)
{
	Watchdog watchdog(60, "refused scopes");
	LoadPlugins();
	ResumeAndWaitRunning();

	// A close inside a pause off the executor: the executor waits for the pause's end.
	{
		CoreThreadPauseScope paused;
		try
		{
			CoreThreadCloseScope closed;
			ADD_FAILURE() << "a close opened inside a pause";
		}
		catch (const Exception::RuntimeError& ex)
		{
			EXPECT_NE(wxString::npos, ex.FormatDiagnostic().find(L"CoreThreadCloseScope")) << ex.FormatDiagnostic();
		}
		paused.AllowResume();
	}
	ASSERT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));

	// On the executor the same nesting is fine: it stops the machine itself.
	SysThreadMode inside = ThreadMode_NoThread;
	OnExecutor([&] {
		CoreThreadPauseScope paused;
		CoreThreadCloseScope closed;
		inside = coreThread.GetMode();
	});
	EXPECT_EQ(ThreadMode_Suspended, inside);

	// Any scope on the core thread itself. The engine may run again after the test: the script
	// runs once and keeps its results in storage of its own.
	struct Outcome
	{
		std::atomic<bool> ran{false};
		std::atomic<int> refused{0};
		std::atomic<bool> done{false};
	};
	auto outcome = std::make_shared<Outcome>();
	SetEeScript([outcome] {
		if (outcome->ran.exchange(true))
			return;
		try
		{
			CoreThreadPauseScope paused;
		}
		catch (const Exception::RuntimeError& ex)
		{
			outcome->refused += ex.FormatDiagnostic().find(L"CoreThreadPauseScope") != wxString::npos;
		}
		try
		{
			CoreThreadPopupScope popup;
		}
		catch (const Exception::RuntimeError&)
		{
			++outcome->refused;
		}
		outcome->done = true;
	});
	coreThread.Suspend();
	coreThread.Resume();
	ASSERT_TRUE(PumpUntil([&] { return outcome->done.load(); }, 20000));
	EXPECT_EQ(2, outcome->refused.load());
}
