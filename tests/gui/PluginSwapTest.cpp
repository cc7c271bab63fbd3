// The plug-in selector page beside a running machine: "Configure..." inside a pause that keeps
// the plug-in's state, and Apply's swap around the saved machine: the question, its answers,
// a new library that fails to initialise, and the wait dialog that refuses to close meanwhile.
#include "AppCoreFixture.h"

#include "ConsoleCapture.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/PluginSelectorPanel.h"
#include "gui/TextWrapping.h"
#include "gui/WaitForTaskDialog.h"
#include "System/CoreThread.h"
#include "System/PluginManager.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

namespace
{
	// Indexed by plug-in id: SetUp uses one index for the prefix, the file and the settings entry,
	// so the order here has to follow the PluginId values.
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};

	int Count(const std::vector<std::string>& lines, const std::string& entry)
	{
		return int(std::count(lines.begin(), lines.end(), entry));
	}

	// With start position 0, rfind can match at the front of the line alone, which makes it a
	// prefix test. The freeze entries need it, since more text follows their fixed part.
	int StartingWith(const std::vector<std::string>& lines, const std::string& prefix)
	{
		return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
	}

	// Gives each plug-in id a private copy of its library, named after the prefix plus "-old". A
	// test then copies a second library under another name into the same folder, picks it by that
	// name on the page and applies the page.
	class PluginSwapTest : public AppCoreTest
	{
	protected:
		void SetUp() override
		{
			// A settings file of a fresh user, for the remembered answers.
			setenv("HOME", home.Path().c_str(), 1);
			setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
			SwitchSettingsFolder(true);
			AppCoreTest::SetUp();
			// Taken after the base SetUp and put back after the base TearDown, so the temporary
			// paths stay in the settings until the base fixture has cleaned up.
			savedFilenames = appSettings.Filenames;
			savedFolders = appSettings.Folders;
			appSettings.Folders.Plugins = wxDirName(wxString::FromUTF8(folder.Path()));
			appSettings.Folders.SetUsesDefault(FolderId_Plugins, false);
			wxString files[PluginId_Count];
			for (int id = 0; id < int(PluginId_Count); ++id)
			{
				// The minimal variants have no type entry: the page would not offer them.
				const char* variant = "recording";
				// Old and new copies can come from the same recording build, so the file name is
				// what tells them apart: "GS-old" here against a test's "GS-new".
				files[id] = Copy(PluginFile(prefixes[id], variant), std::string(prefixes[id]) + "-old");
				appSettings.Filenames.Plugins[id] = wxFileName(files[id]);
			}
			// Loads the very files just entered in the settings, so that the loaded set and the
			// settings agree until a test changes a choice.
			corePlugins.Load(files);
		}
		void TearDown() override
		{
			// The page is a child window of the dialog and is deleted with it, while the base
			// fixture is still up. From here on the page pointer must not be used.
			dialog.reset();
			AppCoreTest::TearDown();
			appSettings.Filenames = savedFilenames;
			appSettings.Folders = savedFolders;
			CloseIniConfig();
		}

		wxString Copy(const std::string& from, const std::string& name)
		{
			const wxString to = wxString::FromUTF8(folder.File(name + ".so"));
			// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
			// that returns a value.
			EXPECT_TRUE(wxCopyFile(wxString::FromUTF8(from), to));
			return to;
		}

		// The page in a dialog of its own, its enumeration done.
		PluginSelectorPanel& ShowPage()
		{
			dialog.reset(new wxDialog(nullptr, wxID_ANY, L"Plug-ins"));
			page = new PluginSelectorPanel(dialog.get());
			auto* sizer = new wxBoxSizer(wxVERTICAL);
			sizer->Add(page, 1, wxEXPAND);
			dialog->SetSizerAndFit(sizer);
			dialog->Show();
			page->RefreshIfStale();
			// Both conditions are needed before Choose may read the items: the enumerator has to
			// be gone and the combo boxes on show.
			EXPECT_TRUE(PumpUntil([&] { return !page->GetEnumerator() && page->GetComboPanel().IsShown(); }, 20000));
			return *page;
		}

		// Matches the bracketed base name at the end of an item: "GS-new" finds an item ending in
		// "[GS-new]" but not one ending in "[GS-new2]". With no match a failure is recorded and
		// the old selection stays.
		void Choose(PluginId id, const std::string& base)
		{
			wxComboBox& combo = page->GetComboPanel().GetCombo(id);
			for (unsigned i = 0; i < combo.GetCount(); ++i)
				if (combo.GetString(i).EndsWith(wxString::FromUTF8("[" + base + "]")))
				{
					combo.SetSelection(int(i));
					return;
				}
			ADD_FAILURE() << "no item for " << base;
		}

		TempDir home;
		TempDir folder;
		std::unique_ptr<wxDialog> dialog;
		// Not owned here: the dialog deletes the page, and ShowPage replaces both together.
		PluginSelectorPanel* page = nullptr;
		AppSettingsFilenames savedFilenames;
		AppSettingsFolders savedFolders;
	};

	// Goes through the window tree depth first and appends one line per label, so texts inside
	// nested panels are found too.
	void CollectTexts(wxWindow& window, std::string& texts)
	{
		for (wxWindow* child : window.GetChildren())
		{
			if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<WrappedLabel*>(child))
				texts += child->GetLabel().utf8_string() + "\n";
			CollectTexts(*child, texts);
		}
	}

	// Answers the shutdown question and the refusal's alert; the wait dialog is only asked to
	// close, and must refuse.
	struct SwapAnswers
	{
		// The callback writes to the fields through this, so the object has to stay where it was
		// built while the inspector lives. The returned id answers a dialog; the 0 for the wait
		// dialog leaves it open.
		explicit SwapAnswers(int answer)
			: inspector([this, answer](wxDialog& shown) {
				  if (shown.GetTitle() == L"Shutdown PS2 virtual machine?")
				  {
					  ++questions;
					  return answer;
				  }
				  if (shown.GetTitle() == L"Cannot apply settings...")
				  {
					  if (auto* message = dynamic_cast<wxMessageDialogBase*>(&shown))
						  alert = message->GetMessage().utf8_string();
					  else
						  CollectTexts(shown, alert);
					  return int(wxID_OK);
				  }
				  titles += shown.GetTitle().utf8_string() + ";";
				  // Close returns false when the window vetoes it. IsModal is asked afterwards, to
				  // make sure that the dialog is still in its modal loop.
				  closeRefused = !shown.Close() && shown.IsModal();
				  ++waits;
				  return 0;
			  })
		{
		}
		int questions = 0;
		int waits = 0;
		bool closeRefused = false;
		std::string alert;
		std::string titles;
		// Declared last, so it is built after the fields its callback writes and destroyed before
		// them.
		ModalInspector inspector;
	};
}

TEST_F(PluginSwapTest, ConfigureWhileRunningPausesAroundTheLibrarysDialog)
{
	Watchdog watchdog(60, "configure while running");
	ResumeAndWaitRunning();
	PluginSelectorPanel& shown = ShowPage();
	wxButton& button = shown.GetComboPanel().GetConfigButton(PluginId_GS);
	ASSERT_TRUE(button.IsEnabled());
	ConsoleCapture console;
	calls.Clear();
	// Taken before the click, since Running alone proves nothing: the machine is in that mode
	// before the pause too. A higher run count shows that it was started again.
	const int runs = EeRuns();
	wxCommandEvent click(wxEVT_BUTTON, button.GetId());
	click.SetEventObject(&button);
	button.GetEventHandler()->ProcessEvent(click);
	ASSERT_TRUE(PumpUntil([&] { return EeRuns() > runs && coreThread.GetMode() == ThreadMode_Running; }, 20000));
	EXPECT_EQ(1, Count(calls.Lines(), "GSconfigure"));
	EXPECT_EQ(1, console.Count("Suspending single plugin: GS"));
	EXPECT_TRUE(PumpUntil([&] { return console.Count("Recovering single plugin: GS") == 1; }, 20000));
}

TEST_F(PluginSwapTest, ApplyWithAMachineAsksThenCarriesTheMachineIntoTheNewSet)
{
	Watchdog watchdog(60, "plug-in swap with a machine");
	const wxString newGs = Copy(PluginFile("GS", "recording"), "GS-new");
	ResumeAndWaitRunning();
	ShowPage();
	Choose(PluginId_GS, "GS-new");
	calls.Clear();
	SwapAnswers answers(wxID_OK);
	try
	{
		page->Apply();
	}
	catch (const Exception::BaseException& ex)
	{
		FAIL() << ex.FormatDiagnostic().utf8_string();
	}
	EXPECT_EQ(1, answers.questions);
	EXPECT_EQ(1, answers.waits);
	EXPECT_TRUE(answers.closeRefused);
	EXPECT_EQ(newGs, appSettings.PluginPath(PluginId_GS));

	const std::vector<std::string> lines = calls.Lines();
	// An entry that was not logged yields lines.size(). Without a GSshutdown the first comparison
	// below fails; without a GSinit that one can pass, but the comparison with the load's position
	// fails.
	const auto at = [&](const std::string& entry) { return std::find(lines.begin(), lines.end(), entry) - lines.begin(); };
	// Saved by the old library, shut down, the new one initialised and given the state back.
	ASSERT_EQ(1, StartingWith(lines, "GSfreeze 1 "));
	EXPECT_LT(at("GSshutdown"), at("GSinit"));
	ASSERT_EQ(1, StartingWith(lines, "GSfreeze 0 "));
	const auto load = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("GSfreeze 0 ", 0) == 0; });
	EXPECT_LT(at("GSinit"), load - lines.begin());
	const int runs = EeRuns();
	// Either sign is enough: the machine may already be running when the count is read, and then
	// no further run need begin.
	EXPECT_TRUE(PumpUntil([&] { return EeRuns() > runs || coreThread.GetMode() == ThreadMode_Running; }, 20000));
	EXPECT_TRUE(coreThread.HasActiveMachine());
}

TEST_F(PluginSwapTest, CancellingTheQuestionRefusesQuietlyAndTheMachineRunsOn)
{
	Watchdog watchdog(60, "a cancelled swap");
	Copy(PluginFile("GS", "recording"), "GS-new");
	ResumeAndWaitRunning();
	ShowPage();
	Choose(PluginId_GS, "GS-new");
	calls.Clear();
	SwapAnswers answers(wxID_CANCEL);
	const wxString old = appSettings.PluginPath(PluginId_GS);
	// As the settings dialogs apply: refused, rolled back, and no alert.
	PanelApplyState state;
	state.panels.push_back(page);
	EXPECT_FALSE(state.ApplyPages());
	EXPECT_EQ(old, appSettings.PluginPath(PluginId_GS));
	EXPECT_EQ(1, answers.questions);
	EXPECT_TRUE(answers.alert.empty());
	// The question has to come before the old library is shut down; otherwise a cancel would leave
	// the machine without a working set.
	EXPECT_EQ(0, Count(calls.Lines(), "GSshutdown"));
	EXPECT_TRUE(PumpUntil([&] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	EXPECT_TRUE(corePlugins.AreLoaded());
}

TEST_F(PluginSwapTest, ALibraryThatFailsToInitialiseRefusesWithItsReason)
{
	Watchdog watchdog(60, "a failed swap");
	Copy(PluginFile("GS", "initfail"), "GS-broken");
	ResumeAndWaitRunning();
	ShowPage();
	Choose(PluginId_GS, "GS-broken");
	// Answered with OK, so that the swap goes ahead and reaches the library that fails.
	SwapAnswers answers(wxID_OK);
	const wxString old = appSettings.PluginPath(PluginId_GS);
	PanelApplyState state;
	state.panels.push_back(page);
	EXPECT_FALSE(state.ApplyPages());
	EXPECT_NE(std::string::npos, answers.alert.find("The selected GS plugin failed to load.")) << answers.titles;
	EXPECT_NE(std::string::npos, answers.alert.find("All plugins must have valid selections")) << answers.alert;
	EXPECT_EQ(old, appSettings.PluginPath(PluginId_GS));
	// The old set is gone and nothing runs without plug-ins.
	PumpFor(200);
	EXPECT_NE(ThreadMode_Running, coreThread.GetMode());
}

TEST_F(PluginSwapTest, ARememberedAnswerIsUsedWithoutTheQuestion)
{
	Watchdog watchdog(60, "remembered answers");
	// The refused case has to come first: it leaves "GS-old" in use, so the second case still has
	// a swap to make.
	const struct
	{
		const char* entry;
		bool applies;
	} cases[] = {{"disabled,cancel", false}, {"disabled,ok", true}};
	Copy(PluginFile("GS", "recording"), "GS-new");
	ResumeAndWaitRunning();
	ShowPage();
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.entry);
		CurrentIniConfig()->Write(L"/PopupDisablers/PluginSelector.ConfirmShutdown", wxString::FromUTF8(c.entry));
		Choose(PluginId_GS, "GS-new");
		calls.Clear();
		// Prepared with Cancel, so that a question which does appear would also turn the "ok" case
		// into a refusal.
		SwapAnswers answers(wxID_CANCEL);
		// The page's own apply; the rollback of a refusal is the apply state's.
		const AppSettingsFilenames before = appSettings.Filenames;
		const bool applied = [&] {
			try
			{
				page->Apply();
				return true;
			}
			catch (const Exception::CannotApplySettings& refused)
			{
				EXPECT_FALSE(refused.showPopup);
				return false;
			}
		}();
		EXPECT_EQ(c.applies, applied);
		if (!applied)
			appSettings.Filenames = before;
		EXPECT_EQ(0, answers.questions);
		EXPECT_EQ(c.applies ? 1 : 0, Count(calls.Lines(), "GSshutdown"));
		EXPECT_TRUE(PumpUntil([&] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	}
}

TEST_F(PluginSwapTest, AWaitDialogEndedWhileItsSwapRunsLeavesTheSwapToFinishAlone)
{
	Watchdog watchdog(120, "a wait dialog ended mid-swap");
	// Each round has a library file of its own, because the first swap runs to its end and leaves
	// "GS-held1" in use. The endings differ too: Close(true) cannot be vetoed, while EndModal
	// leaves the loop without a close event.
	const struct
	{
		const char* name;
		const char* file;
		std::function<void(wxDialog&)> end;
	} cases[] = {
		{"forced close", "GS-held1", [](wxDialog& wait) { wait.Close(true); }},
		{"ended directly", "GS-held2", [](wxDialog& wait) { wait.EndModal(wxID_CANCEL); }},
	};
	const std::string hold = home.File("hold");
	setenv("ORVEX_PLUGIN_LOAD_HOLD_FILE", hold.c_str(), 1);
	for (const auto& c : cases)
		Copy(PluginFile("GS", "hold"), c.file);
	ResumeAndWaitRunning();
	ShowPage();
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Choose(PluginId_GS, c.file);
		// Without this the second round would still find the first one's "GSfreeze 0 " entry and
		// end its wait dialog too early.
		calls.Clear();
		// The new library stays inside the load of the machine's state until the file goes.
		std::ofstream(hold) << "";
		// The wait dialog is ended once the swap is inside that load.
		wxDialog* wait = nullptr;
		// Makes the ending happen once: the poll goes on firing afterwards, and a further call
		// would use a dialog that may be gone.
		bool ended = false;
		ModalInspector inspector([&](wxDialog& shown) {
			if (!dynamic_cast<WaitForTaskDialog*>(&shown))
				return int(wxID_OK);
			wait = &shown;
			return 0;
		});
		// Apply blocks in the wait dialog's modal loop, which still delivers timer events, so the
		// poll can act from inside that call.
		wxTimer poll;
		poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
			if (!wait || ended || StartingWith(calls.Lines(), "GSfreeze 0 ") == 0)
				return;
			ended = true;
			c.end(*wait);
		});
		poll.Start(10);
		bool refused = false;
		try
		{
			page->Apply();
		}
		catch (const Exception::CannotApplySettings& error)
		{
			refused = !error.showPopup;
		}
		poll.Stop();
		EXPECT_TRUE(ended);
		EXPECT_TRUE(refused);
		// The swap goes on by itself once the library returns, and must not reach back into
		// the dialog that is gone; the executor's next event runs after it.
		wxRemoveFile(wxString::FromUTF8(hold));
		OnExecutor([] {});
		PumpFor(200);
		EXPECT_TRUE(corePlugins.AreLoaded());
		EXPECT_EQ(1, Count(calls.Lines(), "GSinit"));
		EXPECT_TRUE(PumpUntil([&] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	}
	unsetenv("ORVEX_PLUGIN_LOAD_HOLD_FILE");
}
