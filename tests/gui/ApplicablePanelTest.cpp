// Settings pages applied as one transaction: the order of applies and loads, the rollback of a
// refused apply (checked against the settings file the real save writes), the alert and the
// page brought to the front, errors that are no refusal, other windows' pages reloading, and
// the running machine paused while the pages reload.
#include "SettingsPageFixture.h"

#include "AppCoreFixture.h"
#include "Watchdog.h"
#include "gui/AppCoreThread.h"
#include "gui/MessageBoxes.h"
#include "Utilities/CoreExceptions.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstdlib>

namespace
{
	// The start is clamped to the size of the list, so an index past the end gives an empty list
	// and not an invalid range.
	std::vector<std::string> Tail(const std::vector<std::string>& calls, size_t from)
	{
		return std::vector<std::string>(calls.begin() + std::min(from, calls.size()), calls.end());
	}

	// Counts how often settings took effect while it is alive, which tells an apply that went
	// through from one that was rolled back.
	struct AppliedCounter : IEventListener_AppEvents
	{
		int applied = 0;
		void OnSettingsApplied() override { ++applied; }
	};

	// A book-less owner, as the BIOS selector and the trace-log dialog are.
	class PlainOwnerDialog : public BaseApplicableDialog
	{
	public:
		PlainOwnerDialog() : BaseApplicableDialog(nullptr, L"Plain owner") {}
	};
}

TEST_F(SettingsPageTest, AnOwnerWithoutPagesStillPutsTheSettingsIntoEffect)
{
	Watchdog watchdog(60, "an apply without pages");
	// Windows are made with new and ended with Destroy(): wxWidgets deletes them itself, and for a
	// dialog it does so later, from the event loop.
	auto* dialog = new PlainOwnerDialog;
	AppliedCounter counter;
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(1, counter.applied);
	dialog->Destroy();
}

TEST_F(SettingsPageTest, PagesApplyInCreationOrderAndReloadOnceEachAlsoInOtherWindows)
{
	Watchdog watchdog(60, "the order of applies and loads");
	auto* dialog = new TestSettingsDialog;
	ShowAndSettle(*dialog);
	// The check page also sees its nested page's finish event and still loads once.
	EXPECT_EQ(pageScript.calls, (std::vector<std::string>{"load:text", "load:check", "load:nested", "load:gate"}));
	const std::vector<BaseApplicablePanel*>& panels = dialog->GetApplyState().panels;
	ASSERT_EQ(4u, panels.size());
	// The nested page sits on the check page, so both carry page 1 of the book.
	const int pageIds[] = {0, 1, 1, 2};
	for (size_t i = 0; i < panels.size(); ++i)
	{
		EXPECT_EQ(pageIds[i], panels[i]->ownerPageId) << i;
		EXPECT_EQ(dialog->GetListbook(), panels[i]->ownerBook) << i;
	}

	// The same kind of page in another open window.
	auto* other = new PlainOwnerDialog;
	// This page has no book around it, so it has no page number. It loads once on its own, which
	// makes the second "load:text".
	auto* otherPage = new TextPage(other);
	ASSERT_TRUE(PumpUntil([&] { return pageScript.Count("load:text") == 2; }));
	EXPECT_EQ(wxID_NONE, otherPage->ownerPageId);
	EXPECT_EQ(nullptr, otherPage->ownerBook);

	dialog->Text()->text->ChangeValue(L"applied.elf");
	dialog->Check()->box->SetValue(true);
	dialog->Check()->nested->box->SetValue(false);
	const size_t before = pageScript.calls.size();
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	std::vector<std::string> applies = Tail(pageScript.calls, before);
	// The calls after `before` are the applies followed by the reloads. Only the first four are
	// compared, so this holds all applies to come before any reload without fixing the order of
	// the reloads.
	applies.resize(std::min<size_t>(applies.size(), 4));
	EXPECT_EQ(applies, (std::vector<std::string>{"apply:text", "apply:check", "apply:nested", "apply:gate"}));
	EXPECT_EQ(L"applied.elf", appSettings.CurrentELF);
	EXPECT_TRUE(appSettings.EnableGameFixes);
	EXPECT_FALSE(appSettings.McdCompressNTFS);
	// Every live page reloaded, the other window's too; nobody applied that one.
	EXPECT_EQ(4, pageScript.Count("load:text"));
	EXPECT_EQ(2, pageScript.Count("load:check"));
	EXPECT_EQ(1, pageScript.Count("apply:text"));
	EXPECT_EQ(L"applied.elf", otherPage->text->GetValue());

	// A destroyed page leaves its owner's list.
	dialog->Check()->nested->Destroy();
	EXPECT_EQ(3u, panels.size());
	other->Destroy();
	dialog->Destroy();
}

TEST_F(SettingsPageTest, ARefusalOfTheSecondPageRestoresTheWholeConfigurationAndShowsThatPage)
{
	Watchdog watchdog(60, "a refused apply");
	struct Case
	{
		const char* name;
		PageRefusal refusal;
		bool alert;
	} const cases[] = {
		{"with the page's reason", PageRefusal::Refuse, true},
		{"popup suppressed", PageRefusal::RefuseQuietly, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The script is shared by all pages, so the refusals and call counts of the previous case
		// have to be cleared.
		pageScript = PageScript();
		auto* dialog = new TestSettingsDialog;
		ShowAndSettle(*dialog);
		ASSERT_EQ(0, dialog->GetListbook()->GetSelection());
		const std::string before = SavedSettingsFile();
		const wxDirName folderBefore = settingsFolder;

		pageScript.broadTextPage = true;
		pageScript.refusals["check"] = c.refusal;
		dialog->Text()->text->ChangeValue(L"refused.elf");
		AppliedCounter counter;
		// The alert is modal, so its answer must be ready before the apply. In the quiet case the
		// same object shows that no dialog came.
		ModalAnswerer answerer({wxID_OK});
		EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(1, pageScript.Count("apply:text"));
		// The text page has already written its value when the check page refuses. The two pages
		// after it are not asked, and the settings do not take effect.
		EXPECT_EQ(1, pageScript.Count("apply:check"));
		EXPECT_EQ(0, pageScript.Count("apply:nested"));
		EXPECT_EQ(0, pageScript.Count("apply:gate"));
		EXPECT_EQ(0, counter.applied);

		// The first page's values and the user mode are back, byte for byte in the file.
		EXPECT_EQ(wxString(), appSettings.CurrentELF);
		EXPECT_EQ(DocsFolder_User, documentsFolderMode);
		EXPECT_TRUE(useDefaultSettingsFolder);
		EXPECT_EQ(folderBefore, settingsFolder);
		EXPECT_EQ(before, SavedSettingsFile());

		if (c.alert)
		{
			ASSERT_EQ(1u, answerer.Dialogs().size());
			EXPECT_EQ("Cannot apply settings...", answerer.Dialogs()[0].title);
			EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(ScriptedPage::RefusalText("check")));
		}
		else
			EXPECT_TRUE(answerer.Dialogs().empty());
		// The dialog opened on page 0. The book turns to the refusing page whether or not there
		// was an alert.
		EXPECT_EQ(1, dialog->GetListbook()->GetSelection());
		dialog->Destroy();
		// Gives the event loop time to delete the dialog before the next case creates its own.
		PumpFor(20);
	}
}

// With no book to turn, the refusal must still end in the alert and a false result.
TEST_F(SettingsPageTest, ARefusalFromAPageOutsideAnyBookSelectsNothing)
{
	Watchdog watchdog(60, "a refusal without a book");
	auto* dialog = new PlainOwnerDialog;
	auto* page = new GatePage(dialog);
	ASSERT_TRUE(PumpUntil([] { return pageScript.Count("load:gate") == 1; }));
	EXPECT_EQ(wxID_NONE, page->ownerPageId);
	pageScript.refusals["gate"] = PageRefusal::Refuse;
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(ScriptedPage::RefusalText("gate")));
	dialog->Destroy();
}

TEST_F(SettingsPageTest, AnErrorThatIsNoRefusalRollsBackAndReachesTheCaller)
{
	Watchdog watchdog(60, "a file error while applying");
	auto* dialog = new TestSettingsDialog;
	ShowAndSettle(*dialog);
	const std::string before = SavedSettingsFile();
	pageScript.broadTextPage = true;
	// The gate page comes last, so the three pages before it have written their values by then and
	// the rollback has to undo all of them.
	pageScript.refusals["gate"] = PageRefusal::FileError;
	dialog->Text()->text->ChangeValue(L"lost.elf");
	dialog->Check()->box->SetValue(true);
	ModalAnswerer answerer({wxID_OK});
	EXPECT_THROW(dialog->GetApplyState().ApplyPages(), Exception::FileNotFound);
	EXPECT_EQ(1, pageScript.Count("apply:nested"));
	EXPECT_FALSE(appSettings.EnableGameFixes);
	EXPECT_EQ(DocsFolder_User, documentsFolderMode);
	EXPECT_EQ(before, SavedSettingsFile());
	// Unlike a refusal, the error goes to the caller as it is, with no alert here.
	EXPECT_TRUE(answerer.Dialogs().empty());
	// Nothing turned the book.
	EXPECT_EQ(0, dialog->GetListbook()->GetSelection());
	dialog->Destroy();
}

TEST(CannotApplySettingsTest, CarriesItsPageAndPopupFlagThroughCopiesAndClones)
{
	const Exception::CannotApplySettings plain(nullptr);
	EXPECT_TRUE(plain.showPopup);
	EXPECT_EQ(L"Cannot apply new settings, one of the settings is invalid.", plain.FormatDiagnostic());
	EXPECT_EQ(L"Cannot apply new settings, one of the settings is invalid.", plain.FormatForUser());

	// The address is only stored and compared, never followed, so no real page is needed.
	auto* page = reinterpret_cast<BaseApplicablePanel*>(0x1000);
	Exception::CannotApplySettings quiet = Exception::CannotApplySettings(page).SuppressPopup();
	std::unique_ptr<Exception::BaseException> clone(quiet.Clone());
	auto* copy = dynamic_cast<Exception::CannotApplySettings*>(clone.get());
	ASSERT_NE(nullptr, copy);
	EXPECT_FALSE(copy->showPopup);
	EXPECT_EQ(page, copy->sourcePanel);
	try
	{
		// Rethrowing through the clone must keep the full type. Thrown as its base class, it would
		// pass the handler below and lose the page and the flag.
		copy->Rethrow();
		ADD_FAILURE() << "no throw";
	}
	catch (const Exception::CannotApplySettings& thrown)
	{
		EXPECT_FALSE(thrown.showPopup);
		EXPECT_EQ(page, thrown.sourcePanel);
	}
}

// ----------------------------------------------------------------------------------------

namespace
{
	// Records the machine's mode whenever it reloads.
	class ModePage : public BaseApplicablePanel
	{
	public:
		explicit ModePage(wxWindow* parent) : BaseApplicablePanel(parent, wxVERTICAL) {}
		void Apply() override { appliedIn = coreThread.GetMode(); }
		void OnSettingsChanged() override { loadedIn.push_back(coreThread.GetMode()); }

		// Starts at a mode that a running machine does not have, so a page that was never applied
		// cannot pass for one that was.
		SysThreadMode appliedIn = ThreadMode_NoThread;
		std::vector<SysThreadMode> loadedIn;
	};

	// The folders the settings create lie in the test's own home.
	class HomeScope
	{
	public:
		explicit HomeScope(const std::string& home)
		{
			for (const char* name : names)
			{
				const char* value = getenv(name);
				// Whether the variable existed is kept apart from its text, because a null value
				// and an empty one both give "" here, and the destructor has to unset the first
				// and restore the second.
				saved.emplace_back(value ? value : "", value != nullptr);
				setenv(name, home.c_str(), 1);
			}
		}
		~HomeScope()
		{
			for (size_t i = 0; i < saved.size(); ++i)
			{
				if (saved[i].second)
					setenv(names[i], saved[i].first.c_str(), 1);
				else
					unsetenv(names[i]);
			}
		}

	private:
		// The saved values are matched to these names by position, so both loops must run through
		// them in the same order.
		const char* const names[3] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
		std::vector<std::pair<std::string, bool>> saved;
	};
}

TEST_F(AppCoreTest, PagesApplyWhileTheMachineRunsAndReloadInsideThePause)
{
	Watchdog watchdog(60, "applying pages beside the running machine");
	TempDir home;
	// Declared after the folder, so it is destroyed first and the environment is restored before
	// the folder object goes.
	HomeScope scope(home.Path());
	LoadPlugins();
	ResumeAndWaitRunning();

	auto* dialog = new PlainOwnerDialog;
	auto* page = new ModePage(dialog);
	// The first entry is the load on creation. The apply adds the second, and its mode shows
	// whether the reload fell inside the pause.
	ASSERT_TRUE(PumpUntil([&] { return page->loadedIn.size() == 1; }));
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	// The pages write while the machine runs; the settings go into effect inside a pause.
	EXPECT_EQ(ThreadMode_Running, page->appliedIn);
	ASSERT_EQ(2u, page->loadedIn.size());
	EXPECT_EQ(ThreadMode_Paused, page->loadedIn[1]);
	// The apply does not leave the machine paused: it has to be running again with no call to
	// resume it from here.
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	dialog->Destroy();
	PumpFor(20);
}
