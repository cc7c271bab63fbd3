// Boot requests through the real executor and core thread with our null plug-ins and an idling
// boot ROM, and the recovery from the errors that reach the GUI thread: one case per line of the
// recovery table, raised from the real path where there is one (a missing BIOS, a plug-in that
// fails to initialise, a library without an entry), posted otherwise.
#include "AppTestSupport.h"

#include "IsoBuilder.h"
#include "PluginCallLog.h"
#include "RomBuilder.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/CheckedControls.h"
#include "gui/EnumListPanels.h"
#include "gui/PluginSelectorPanel.h"
#include "gui/SettingsDialogs.h"
#include "gui/TextWrapping.h"
#include "System/Bios.h"
#include "System/PluginManager.h"
#include "Utilities/CoreExceptions.h"
#include "iop/cdvd/CdvdSource.h"

#include <algorithm>
#include <fstream>
#include <wx/frame.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/listbook.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

namespace
{
	// Every label of the window and its children, one per line.
	std::string LabelsOf(wxWindow& window)
	{
		// The window's own label is left out. The walk is depth first, so a dialog holding a text
		// "A" and a panel with a text "B" gives "A\nB\n".
		std::string text;
		for (wxWindow* child : window.GetChildren())
		{
			// Buttons, check boxes and other controls add no text of their own, but the recursion
			// below still looks inside them.
			if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<WrappedLabel*>(child))
				text += child->GetLabel().utf8_string() + "\n";
			text += LabelsOf(*child);
		}
		return text;
	}

	// Tests compare these counts exactly, so the point where the object is created matters: events
	// before it are not counted.
	class CoreEvents : public IEventListener_CoreThreadEvents
	{
	public:
		int started = 0;
		int resets = 0;
		int suspended = 0;

	protected:
		void OnCoreThreadStarted() override { ++started; }
		void OnCoreThreadReset() override { ++resets; }
		void OnCoreThreadSuspended() override { ++suspended; }
	};

	// A boot ROM whose reset routine idles ("b ." and its delay slot) on both processors.
	std::string IdleBiosSettings(const TempDir& dir)
	{
		// The length 8 must be given: the bytes contain zeros, and a string built from the bare
		// literal would stop at the first one, after two bytes.
		RomBuilder().ResetCode(std::string("\xff\xff\x00\x10\x00\x00\x00\x00", 8)).RomVer("0160EC20040217")
			.WriteFile(dir.File("idle.bin"));
		// The text ends inside the [Folders] section, so a caller can append more keys of that
		// section, as the test that chooses a good library does with its Plugins folder.
		return "[Folders]\nUseDefaultBios=disabled\nBios=" + dir.Path() + "\n";
	}

	// The path of a test library: "GS" and "initfail" give GSnull-initfail.so in the test plug-in
	// folder.
	std::string TestPlugin(const char* prefix, const char* variant)
	{
		return std::string(ORVEX_TEST_PLUGIN_DIR) + "/" + prefix + "null-" + variant + ".so";
	}

	// Both halves are needed: a suspended core keeps its active machine, so HasActiveMachine()
	// alone would not show that it runs.
	bool Running()
	{
		return coreThread.GetMode() == ThreadMode_Running && coreThread.HasActiveMachine();
	}

	// Runs the step from a timer until it returns true: what a user does inside a modal loop.
	// A step may run a modal loop itself; the timer does not re-enter it meanwhile.
	class Poller : public wxTimer
	{
	public:
		// The timer starts in the constructor's body, when the step is already in place. It fires
		// every 20 ms, and a step that returns false is tried again on the next tick.
		explicit Poller(std::function<bool()> step) : step(std::move(step)) { Start(20); }
		// The steps capture locals of the test by reference, so the timer must not outlive this
		// object.
		~Poller() override { Stop(); }
		void Notify() override
		{
			// A step that clicks a button can open an alert, whose modal loop delivers further
			// ticks before the step has returned; those are dropped here.
			if (busy)
				return;
			busy = true;
			if (step())
				Stop();
			busy = false;
		}

	private:
		std::function<bool()> step;
		bool busy = false;
	};

	// A user's click on the dialog's button.
	void ClickButton(wxWindow& dialog, int id)
	{
		auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton);
		// A failed ASSERT leaves just this helper; the calling step continues as if the click had
		// been made.
		ASSERT_NE(nullptr, button);
		wxCommandEvent click(wxEVT_BUTTON, id);
		click.SetEventObject(button);
		// ProcessEvent runs the handler before it returns, so whatever the click opens modally has
		// also ended by the time ClickButton returns.
		button->GetEventHandler()->ProcessEvent(click);
	}

	// Tests compare list rows with this text and select rows by it, so the expected wording comes
	// from the program's own description of the ROM and is not spelled out here.
	wxString BiosLabel(const std::string& path)
	{
		wxString description;
		EXPECT_TRUE(biosDescribeFile(wxString::FromUTF8(path), description)) << path;
		return description;
	}

	// Title and labels are copied while the dialog is up, so they can be checked after it has
	// closed. The parent is a plain pointer, null for a dialog that has none.
	struct SeenDialog
	{
		std::string title;
		std::string labels;
		wxWindow* parent;
		bool isBook;
	};

	// Runs the settings dialog by name and cancels it once any warning over it is answered, or
	// after half a second without one; a warning gets its suppress box ticked when asked. The
	// dialog comes first in the list, then what showed over it.
	std::vector<SeenDialog> RunSettingsDialog(int (*open)(), bool suppressWarning)
	{
		std::vector<SeenDialog> seen;
		wxDialog* book = nullptr;
		wxEventLoopBase* bookLoop = nullptr;
		bool warned = false;
		// The returned id answers the dialog, while 0 leaves it open. The book stays open this way
		// until the poller below cancels it.
		ModalInspector inspector([&](wxDialog& dialog) -> int {
			const bool isBook = dynamic_cast<BaseSettingsBookDialog*>(&dialog) != nullptr;
			seen.push_back({dialog.GetTitle().utf8_string(), LabelsOf(dialog), dialog.GetParent(), isBook});
			// The warning may come before the book is first seen, so neither is taken by order.
			if (isBook)
			{
				book = &dialog;
				// Kept so that the poller can tell when the book's loop is the innermost one
				// again.
				bookLoop = wxEventLoopBase::GetActive();
				return 0;
			}
			// Just the dialog's direct children are searched for the box. It has to be ticked
			// before the answer is returned, since the answer closes the warning.
			if (suppressWarning)
				for (wxWindow* child : dialog.GetChildren())
					if (auto* box = dynamic_cast<CheckBoxWithSubtext*>(child))
						box->GetCheckBox().SetValue(true);
			warned = true;
			return wxID_OK;
		});
		int ticks = 0;
		// Ticks count from the moment the book has been seen, and while no warning has been
		// answered. The 25th one passes the test, and 25 ticks of 20 ms make the half second.
		Poller cancel([&] {
			if (!book || (!warned && ++ticks < 25))
				return false;
			// Ending the book's modal loop from inside the warning's (still unwinding after its
			// answer) would end the inner one instead.
			if (wxEventLoopBase::GetActive() != bookLoop)
				return false;
			ClickButton(*book, wxID_CANCEL);
			return true;
		});
		// open() blocks in the book's modal loop, so the inspector and the poller have to exist
		// before this call; they do their work from inside it.
		EXPECT_EQ(wxID_CANCEL, open());
		// A warning seen before its book gives {warning, book}, which becomes {book, warning}. The
		// partition is stable, so several warnings keep the order in which they appeared.
		std::stable_partition(seen.begin(), seen.end(), [](const SeenDialog& one) { return one.isBook; });
		return seen;
	}
}

// Start-up with the idling boot ROM, waiting until the plug-ins are loaded.
class AppBootTest : public AppTest
{
protected:
	// The boot folder receives idle.bin whatever biosFile says, so passing "missing.bin"
	// configures a file that does not exist. The settings are seeded before Start so that start-up
	// finds them.
	void StartLoaded(const std::vector<std::string>& arguments, const char* biosFile = "idle.bin")
	{
		SeedSettings(IdleBiosSettings(bios), biosFile);
		ASSERT_TRUE(Start(arguments));
		ASSERT_TRUE(PumpUntil([&] { return plugins.loaded; }, 30000));
	}

	// Belongs to the fixture so that the ROM's folder lasts for the whole test body, including
	// later boots.
	TempDir bios;
	// Created with the fixture, and so before Start, which lets it record a load that happens
	// during start-up.
	PluginEventRecorder plugins;
};

TEST_F(AppBootTest, ABootRunsTheMachineAndASecondBootResetsIt)
{
	Watchdog watchdog(120, "two boots");
	ModalAnswerer answerer({wxID_OK});
	StartLoaded({"--nogui"});
	CoreEvents events;
	// Changed in memory alone. Finding the value in the settings file later shows that the boot
	// wrote it.
	appSettings.RecentIsoCount = 5;
	App().SysExecute(CdvdSource_Plugin);
	ASSERT_TRUE(PumpUntil(Running, 30000));
	// The settings were saved before the machine was reset.
	EXPECT_NE(std::string::npos, ReadFile(SettingsFile()).find("RecentIsoCount=5"));
	EXPECT_EQ(CdvdSource_Plugin, cdvdSourceKind);
	EXPECT_TRUE(PumpUntil([&] { return events.resets == 1; }));

	App().SysExecuteDefault();
	// Running() may still hold from the first boot, so the second reset has to be awaited as well.
	ASSERT_TRUE(PumpUntil([&] { return events.resets == 2 && Running(); }, 30000));
	// The default boot keeps the active source.
	EXPECT_EQ(CdvdSource_Plugin, cdvdSourceKind);
	// Time for a surplus reset to show itself before the count is checked again.
	PumpFor(300);
	EXPECT_EQ(2, events.resets);
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(App().handlerErrors.empty());

	// The shutdown stops the running machine without ending the process on the way.
	App().BeginShutdown();
	// Checked without pumping events first: the core thread must have stopped by the time
	// BeginShutdown returns. The exit itself comes later, through the event loop.
	EXPECT_FALSE(coreThread.IsRunning());
	EXPECT_TRUE(PumpUntil([] { return App().exits > 0; }));
}

TEST_F(AppBootTest, TheGsWindowsEndSuspendsTheRunningMachine)
{
	Watchdog watchdog(120, "the GS window's end");
	ModalAnswerer answerer({wxID_OK});
	StartLoaded({});
	App().SysExecuteDefault();
	ASSERT_TRUE(PumpUntil(Running, 30000));
	// The null GS opens with the program's own window.
	wxWindow* frame = App().GetGsFrame();
	ASSERT_NE(nullptr, frame);
	// wxWidgets defers the deletion of a top-level window, so the suspension has to be awaited
	// with events being pumped.
	frame->Destroy();
	ASSERT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Suspended; }, 20000));
	// The machine is suspended and not torn down, and closing this window does not end the
	// program.
	EXPECT_TRUE(coreThread.HasActiveMachine());
	EXPECT_FALSE(App().IsExitScheduled());
}

TEST_F(AppBootTest, TheCommandLineBootsWithTheSourceItNames)
{
	Watchdog watchdog(120, "command-line boots");
	SeedSettings(IdleBiosSettings(bios), "idle.bin");
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui", "--usecd"}));
	// No SysExecute call is made in this test: the command line alone has to bring the machine up.
	ASSERT_TRUE(PumpUntil(Running, 30000));
	EXPECT_EQ(CdvdSource_Plugin, cdvdSourceKind);
	// Without --fullboot the fast boot is on; the disc-image test passes that switch and expects
	// it off.
	EXPECT_TRUE(appSettings.EmuCore.options.Get(EmuOption_FastBoot));
	EXPECT_EQ(nullptr, App().GetMainFrame());
}

TEST_F(AppBootTest, ADiscImageOnTheCommandLineBootsFromTheImage)
{
	Watchdog watchdog(120, "a disc-image boot");
	SeedSettings(IdleBiosSettings(bios), "idle.bin");
	// SYSTEM.CNF names the second file as the program to boot. One byte is enough for that file,
	// because the boot ROM idles from its reset and does not go on to run the disc.
	const std::string image = MakeIsoImage(home, "game",
		{{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"}, {"SLUS_123.45", "x"}});
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui", "--fullboot", image}));
	ASSERT_TRUE(PumpUntil(Running, 30000));
	EXPECT_EQ(CdvdSource_Iso, cdvdSourceKind);
	// The image has to arrive in two places: the file name of the active disc source and the
	// current image in the settings.
	EXPECT_EQ(image, cdvdSourceFileNames[CdvdSource_Iso].utf8_string());
	EXPECT_EQ(image, appSettings.CurrentIso.utf8_string());
	EXPECT_FALSE(appSettings.EmuCore.options.Get(EmuOption_FastBoot));
}

TEST_F(AppBootTest, AFailedSavestateLoadLetsTheMachineGoOn)
{
	Watchdog watchdog(120, "a failed savestate load");
	ModalAnswerer answerer({wxID_OK});
	StartLoaded({"--nogui"});
	App().SysExecuteDefault();
	ASSERT_TRUE(PumpUntil(Running, 30000));
	coreThread.Suspend();
	// Confirms the starting point. Nothing below resumes the core explicitly, so reaching Running
	// again is the work of the recovery.
	ASSERT_EQ(ThreadMode_Suspended, coreThread.GetMode());
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	Exception::SaveStateLoadError error(L"slot 3");
	error.diagnosticMsg = L"the state file is damaged";
	// A clone is posted because the error itself is a local, while the posted one is handled later
	// from the event loop.
	PostExceptionToGuiThread(error.Clone());
	ASSERT_TRUE(PumpUntil(Running, 30000));
	EXPECT_TRUE(console.Contains("the state file is damaged"));
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, ABootPostedAfterTheShutdownBeganNeverRuns)
{
	Watchdog watchdog(120, "a late boot");
	ModalAnswerer answerer({wxID_OK});
	StartLoaded({"--nogui"});
	CoreEvents events;
	App().BeginShutdown();
	App().SysExecuteDefault();
	// A boot that must not happen cannot be awaited, so the test allows one second in which it
	// could show itself.
	PumpFor(1000);
	EXPECT_EQ(0, events.started);
	EXPECT_FALSE(coreThread.IsRunning());
}

TEST_F(AppBootTest, AMissingBiosOffersTheBiosDialog)
{
	Watchdog watchdog(120, "the BIOS dialog");
	StartLoaded({"--nogui"}, "missing.bin");
	struct Case
	{
		// The answers are given to the dialogs in the order they appear: the offer first, then the
		// selector if the offer was accepted.
		std::vector<int> answers;
		const char* log;
		bool selectorShown;
	};
	// OK on the offer opens the selector; its Cancel ends the recovery.
	for (const Case& test : {Case{{wxID_CANCEL}, "User denied option to re-configure BIOS.", false},
			 Case{{wxID_OK, wxID_CANCEL}, "User canceled BIOS configuration.", true}})
	{
		// A fresh capture for each round, so that text logged in the first round cannot satisfy
		// the wait of the second.
		ConsoleCapture console(ConsoleCapture::ThroughInstalls);
		ModalAnswerer answerer(test.answers);
		App().SysExecuteDefault();
		ASSERT_TRUE(PumpUntil([&] { return console.Contains(test.log); }, 30000)) << test.log << "\n" << Joined(console);
		// An ASSERT, because the lines below index the list of dialogs.
		ASSERT_EQ(test.selectorShown ? 2u : 1u, answerer.Dialogs().size()) << test.log;
		EXPECT_EQ("PS2 BIOS Error", answerer.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("The configured BIOS file does not exist."));
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("ORVEX requires a PS2 BIOS in order to run."));
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Press Ok to go to the BIOS Configuration Panel."));
		if (test.selectorShown)
		{
			EXPECT_EQ("BIOS Selector", answerer.Dialogs()[1].title);
		}
		EXPECT_TRUE(App().handlerErrors.empty());
		// Gives the core thread up to five seconds to end before the next round boots again. The
		// result is not checked.
		PumpUntil([] { return !coreThread.IsRunning(); }, 5000);
	}
}

TEST_F(AppBootTest, APluginThatFailsToInitialiseIsShutDownAndOffered)
{
	Watchdog watchdog(120, "an init failure");
	StartLoaded({"--nogui", "--gs=" + TestPlugin("GS", "initfail")});
	// Both rounds run in the same program. The second boot depends on the first recovery having
	// left the plug-ins loaded but not initialised, which the end of the loop checks.
	for (const int offerAnswer : {wxID_CANCEL, wxID_OK})
	{
		ConsoleCapture console(ConsoleCapture::ThroughInstalls);
		std::vector<std::string> seen;
		// The offer gets the case's answer; the components dialog (OK on the offer) is
		// cancelled, which refuses as the offer's Cancel does; warnings are acknowledged.
		ModalInspector inspector([&](wxDialog& dialog) -> int {
			const std::string title = dialog.GetTitle().utf8_string();
			seen.push_back(title + "|" + LabelsOf(dialog));
			// The offer is recognised by coming first. What follows is told apart by title,
			// because its order can vary.
			if (seen.size() == 1)
				return offerAnswer;
			return title == "Components Selectors - ORVEX" ? wxID_CANCEL : wxID_OK;
		});
		App().SysExecuteDefault();
		const char* refusal =
			"User-canceled plugin configuration after plugin initialization failure.  Plugins unloaded.";
		// Written in the form the inspector records: the title, a bar, then each label followed by
		// a line break.
		const char* notLoaded = "ORVEX Message|Warning!  System plugins have not been loaded.  ORVEX may be inoperable.\n";
		// The "--gs" override brings its warning with the components dialog, whenever the
		// posted call gets its turn.
		const size_t dialogs = offerAnswer == wxID_OK ? 4 : 2;
		// Cancel on the offer gives two dialogs, the offer and the "not loaded" message. OK adds
		// the components dialog and its overrides warning, which makes four.
		ASSERT_TRUE(PumpUntil([&] { return console.Contains(refusal) && seen.size() == dialogs; }, 30000))
			<< ::testing::PrintToString(seen);
		// Lets a surplus dialog appear; it would then show up in the comparison below.
		PumpFor(200);
		ASSERT_FALSE(seen.empty());
		EXPECT_EQ(0u, seen[0].find("ORVEX Message|"));
		EXPECT_NE(std::string::npos, seen[0].find("Press Ok to go to the Plugin Configuration Panel."));
		// Everything after the offer. Titles that begin with "Components " (11 characters) are cut
		// after the bar, so the many labels of those dialogs do not take part in the comparison.
		std::vector<std::string> later;
		for (size_t i = 1; i < seen.size(); ++i)
			later.push_back(seen[i].compare(0, 11, "Components ") == 0 ? seen[i].substr(0, seen[i].find('|') + 1) : seen[i]);
		// Both lists are sorted, as the order in which the later dialogs appear is not fixed.
		std::sort(later.begin(), later.end());
		std::vector<std::string> expected = {notLoaded};
		if (offerAnswer == wxID_OK)
			expected.insert(expected.end(), {"Components Overrides Warning|", "Components Selectors - ORVEX|"});
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(expected, later);
		// "ShutdownPlugins": still loaded, none initialised.
		EXPECT_TRUE(PumpUntil([] { return corePlugins.AreLoaded() && !corePlugins.AreAnyInitialized(); }));
		EXPECT_FALSE(Running());
		EXPECT_TRUE(App().handlerErrors.empty());
	}
}

TEST_F(AppBootTest, TheBiosSelectorRefusesNoChoiceAndBootsTheRomDoubleClicked)
{
	Watchdog watchdog(120, "the BIOS selector");
	const std::string other = bios.File("other.bin");
	// A second ROM with another version string, so that the selector has two different rows to
	// list.
	RomBuilder().RomVer("0230JC20080220").WriteFile(other);
	StartLoaded({"--nogui"}, "missing.bin");
	const std::string idle = bios.File("idle.bin");

	std::vector<std::string> seen;
	// The weak reference turns null when the dialog is destroyed, so the poller cannot reach a
	// dead window.
	wxWeakRef<wxDialog> shown;
	ModalInspector inspector([&](wxDialog& dialog) -> int {
		const std::string title = dialog.GetTitle().utf8_string();
		seen.push_back(title + "|" + LabelsOf(dialog));
		if (title == "BIOS Selector")
		{
			shown = &dialog;
			return 0;
		}
		return wxID_OK; // the offer, and the refusal's alert
	});
	std::vector<std::string> listed;
	bool openAfterRefusal = false;
	Poller user([&] {
		// The cast gives null for a null pointer too, which covers the ticks before the selector
		// is shown.
		auto* selector = dynamic_cast<BiosSelectorDialog*>(shown.get());
		if (!selector)
			return false;
		wxListBox& list = *selector->GetPanel()->GetList();
		// An empty list marks the first visit: read the rows, then press OK with nothing selected.
		// The next tick finds the list filled and goes on to the double click.
		if (listed.empty())
		{
			for (const wxString& item : list.GetStrings())
				listed.push_back(item.utf8_string());
			// The toolkit's list selects its first row as it takes the focus: cleared by hand.
			list.SetSelection(wxNOT_FOUND);
			ClickButton(*selector, wxID_OK); // the alert runs modally in here
			// Read after the alert has been answered: the selector must still be in its modal
			// loop, so the refusal did not close it.
			openAfterRefusal = selector->IsModal();
			return false;
		}
		list.SetStringSelection(BiosLabel(idle));
		// Selecting a row from code sends no event, so the double click is built by hand, with the
		// row's index as a real one would carry it.
		wxCommandEvent doubleClick(wxEVT_LISTBOX_DCLICK, list.GetId());
		doubleClick.SetEventObject(&list);
		doubleClick.SetInt(list.GetSelection());
		list.GetEventHandler()->ProcessEvent(doubleClick);
		return true;
	});
	App().SysExecuteDefault();
	// SysExecuteDefault is called once, before the selector appears. The double click alone has to
	// close the selector and let the boot go on.
	ASSERT_TRUE(PumpUntil(Running, 30000)) << ::testing::PrintToString(seen);

	std::vector<std::string> expectedList = {BiosLabel(idle).utf8_string(), BiosLabel(other).utf8_string()};
	std::sort(expectedList.begin(), expectedList.end());
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(expectedList, listed);
	EXPECT_TRUE(openAfterRefusal);
	// The offer, the selector and the alert of the refusal, in that order; accepting the double
	// click brings no further dialog.
	ASSERT_EQ(3u, seen.size()) << ::testing::PrintToString(seen);
	EXPECT_EQ(0u, seen[0].find("PS2 BIOS Error|"));
	EXPECT_EQ(0u, seen[1].find("BIOS Selector|"));
	EXPECT_NE(std::string::npos, seen[2].find("Please select a valid BIOS.  If you are unable to make a valid selection "
											   "then press cancel to close the Configuration panel."))
		<< seen[2];
	EXPECT_EQ("idle.bin", appSettings.Filenames.Bios.GetFullName().utf8_string());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, ChoosingAGoodLibraryInTheInitFailureRecoveryLoadsIt)
{
	Watchdog watchdog(120, "a good library chosen");
	// The plug-in folder: the configured GS fails its init, a good one sits beside it.
	TempDir folder;
	// Copies get the plain names, such as GSnull.so and PADnull.so. GS is the variant that fails
	// its initialisation, the other six are recording ones.
	for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
		ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(TestPlugin(name, std::string(name) == "GS" ? "initfail" : "recording")),
			wxString::FromUTF8(folder.File(std::string(name) + "null.so"))));
	ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(TestPlugin("GS", "recording")),
		wxString::FromUTF8(folder.File("GSnull-good.so"))));
	SeedSettings(IdleBiosSettings(bios) + "UseDefaultPlugins=disabled\nPlugins=" + folder.Path() + "\n", "idle.bin");
	ASSERT_TRUE(Start({"--nogui"}));
	ASSERT_TRUE(PumpUntil([&] { return plugins.loaded; }, 30000));
	// The remembered tab is deliberately another one: the recovery must open the dialog on the
	// "Plugins" page all the same.
	appSettings.AppSettingsTabName = L"BIOS";

	PluginCallLog calls;
	std::vector<std::string> seen;
	BaseSettingsBookDialog* components = nullptr;
	ModalInspector inspector([&](wxDialog& dialog) -> int {
		seen.push_back(dialog.GetTitle().utf8_string());
		if (auto* book = dynamic_cast<ComponentsConfigDialog*>(&dialog))
		{
			components = book;
			return 0;
		}
		// The swap's wait dialog ends by itself.
		return dynamic_cast<WaitForTaskDialog*>(&dialog) ? 0 : wxID_OK;
	});
	std::string firstPage;
	std::vector<std::string> gsChoices;
	Poller user([&] {
		if (!components)
			return false;
		wxListbook& book = *components->GetListbook();
		if (firstPage.empty())
			firstPage = book.GetPageText(book.GetSelection()).utf8_string();
		auto* page = dynamic_cast<PluginSelectorPanel*>(book.GetPage(0));
		// The choices can be read when the enumerator is gone and the combo boxes are shown; until
		// then the step is retried on the next tick.
		if (!page || page->GetEnumerator() || !page->GetComboPanel().IsShown())
			return false;
		wxComboBox& gs = page->GetComboPanel().GetCombo(PluginId_GS);
		for (const wxString& item : gs.GetStrings())
			gsChoices.push_back(item.utf8_string());
		// A row reads as name, version and, in brackets, the file name without its extension:
		// GSnull-good.so appears as [GSnull-good]. If the row is missing the selection stays as it
		// is, and the checks on the chosen library fail.
		const int good = gs.FindString(L"GSnull-recording 1.2.3 [GSnull-good]");
		if (good != wxNOT_FOUND)
			gs.SetSelection(good);
		// Cleared just before OK, so that a GSinit found afterwards belongs to the library chosen
		// here and not to an earlier attempt.
		calls.Clear();
		ClickButton(*components, wxID_OK);
		return true;
	});
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	App().SysExecuteDefault();
	// The dialog is also absent before it opens, so the filled list of choices is needed to show
	// that it has been there. After that it must be gone and the plug-ins initialised.
	ASSERT_TRUE(PumpUntil([&] { return !gsChoices.empty() && !wxWindow::FindWindowByName(L"Dialog:AppSettings") && corePlugins.AreAnyInitialized(); },
		30000))
		<< ::testing::PrintToString(seen) << Joined(console);

	EXPECT_EQ("Plugins", firstPage);
	std::sort(gsChoices.begin(), gsChoices.end());
	EXPECT_EQ((std::vector<std::string>{"GSnull-initfail 1.2.3 [GSnull]", "GSnull-recording 1.2.3 [GSnull-good]"}),
		gsChoices);
	EXPECT_EQ(folder.File("GSnull-good.so"), appSettings.PluginPath(PluginId_GS).utf8_string());
	EXPECT_EQ("GSnull-recording", corePlugins.GetName(PluginId_GS).utf8_string());
	const std::vector<std::string> lines = calls.Lines();
	EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "GSinit")) << ::testing::PrintToString(lines);
	EXPECT_FALSE(console.Contains("User-canceled plugin configuration"));

	// The next boot runs on it.
	App().SysExecuteDefault();
	EXPECT_TRUE(PumpUntil(Running, 30000));
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, TheHacksOverrideWarnsOverTheEmulationDialogUntilSuppressed)
{
	Watchdog watchdog(120, "the overrides warning");
	StartLoaded({"--nogui", "--nohacks"});
	// The first run ticks the suppress box. The second run, below, must then show the book alone.
	const std::vector<SeenDialog> first = RunSettingsDialog(&OpenDialogByName<SysConfigDialog>, true);
	ASSERT_EQ(2u, first.size());
	EXPECT_EQ("Emulation Settings - ORVEX", first[0].title);
	EXPECT_EQ("Config Overrides Warning", first[1].title);
	EXPECT_NE(std::string::npos, first[1].labels.find("Warning!  You are running ORVEX with command line options"))
		<< first[1].labels;
	ASSERT_NE(nullptr, first[1].parent);
	EXPECT_EQ(L"Dialog:CoreSettings", first[1].parent->GetName());
	// The stored line holds both the suppression and the answer that was given with it.
	EXPECT_NE(std::string::npos, ReadFile(SettingsFile()).find("Dialog.SysConfig.Overrides=disabled,ok"));

	const std::vector<SeenDialog> again = RunSettingsDialog(&OpenDialogByName<SysConfigDialog>, false);
	ASSERT_EQ(1u, again.size());
	EXPECT_EQ("Emulation Settings - ORVEX", again[0].title);
	// No plug-in override: the components dialog has nothing to warn of.
	const std::vector<SeenDialog> components = RunSettingsDialog(&OpenDialogByName<ComponentsConfigDialog>, false);
	ASSERT_EQ(1u, components.size());
	EXPECT_EQ("Components Selectors - ORVEX", components[0].title);
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, APluginOverrideWarnsOverTheComponentsDialogWithoutAParent)
{
	Watchdog watchdog(120, "the plug-in overrides warning");
	StartLoaded({"--nogui", "--gs=" + TestPlugin("GS", "recording")});
	const std::vector<SeenDialog> seen = RunSettingsDialog(&OpenDialogByName<ComponentsConfigDialog>, false);
	ASSERT_EQ(2u, seen.size());
	EXPECT_EQ("Components Selectors - ORVEX", seen[0].title);
	EXPECT_EQ("Components Overrides Warning", seen[1].title);
	EXPECT_EQ(nullptr, seen[1].parent);
	// No hacks override: the emulation dialog has nothing to warn of.
	EXPECT_EQ(1u, RunSettingsDialog(&OpenDialogByName<SysConfigDialog>, false).size());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, WithoutOverridesNeitherSettingsDialogWarns)
{
	Watchdog watchdog(120, "no overrides");
	StartLoaded({"--nogui"});
	// Both dialogs are opened through the same function pointer type, so one loop body covers
	// them.
	for (int (*open)() : {&OpenDialogByName<SysConfigDialog>, &OpenDialogByName<ComponentsConfigDialog>})
	{
		const std::vector<SeenDialog> seen = RunSettingsDialog(open, false);
		ASSERT_EQ(1u, seen.size());
		EXPECT_EQ(std::string::npos, seen[0].title.find("Warning")) << seen[0].title;
	}
	// With no warning shown, no stored answer for one may appear in the settings either.
	EXPECT_EQ(std::string::npos, ReadFile(SettingsFile()).find("Overrides="));
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, ADiscSourceThatFailsToOpenIsOfferedAsAnInitFailure)
{
	Watchdog watchdog(120, "an open failure");
	// The image source without an image.
	SeedSettings(IdleBiosSettings(bios), "idle.bin");
	std::string text = ReadFile(SettingsFile());
	// "CdvdSource=NoDisc" is 17 characters long. If the text is not found, replace throws
	// std::out_of_range and the test fails here instead of running with the wrong source.
	text.replace(text.find("CdvdSource=NoDisc"), 17, "CdvdSource=Iso");
	// The temporary stream is flushed and closed at the end of this statement, before Start reads
	// the file.
	std::ofstream(SettingsFile()) << text;
	ASSERT_TRUE(Start({"--nogui"}));
	ASSERT_TRUE(PumpUntil([&] { return plugins.loaded; }, 30000));
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	// Cancel is for the offer, OK for the message that follows it.
	ModalAnswerer answerer({wxID_CANCEL, wxID_OK});
	App().SysExecuteDefault();
	ASSERT_TRUE(PumpUntil([&] {
		return console.Contains(
				   "User-canceled plugin configuration after plugin initialization failure.  Plugins unloaded.")
			&& answerer.Dialogs().size() == 2;
	}, 30000)) << Joined(console);
	EXPECT_TRUE(console.Contains("CDVD plugin failed to open!"));
	// An open failure shuts nothing down and unloads nothing.
	EXPECT_TRUE(corePlugins.AreLoaded());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppBootTest, ALibraryWithoutAnEntryIsUnloadedAndABootThenBootsNothing)
{
	Watchdog watchdog(120, "a library without an entry");
	SeedSettings(IdleBiosSettings(bios), "idle.bin");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	// The capture and the answerer are set up before Start, because here the failure comes from
	// loading at start-up and not from a boot request.
	ModalAnswerer answerer({wxID_CANCEL, wxID_OK});
	ASSERT_TRUE(Start({"--nogui", "--gs=" + TestPlugin("GS", "missing")}));
	ASSERT_TRUE(PumpUntil([&] {
		return console.Contains("User-canceled plugin configuration; Plugins not loaded!") && answerer.Dialogs().size() == 2;
	}, 30000));
	EXPECT_EQ("ORVEX Message", answerer.Dialogs()[0].title);
	EXPECT_EQ("Warning!  System plugins have not been loaded.  ORVEX may be inoperable.", answerer.Dialogs()[1].text);
	EXPECT_FALSE(corePlugins.AreLoaded());
	CoreEvents events;
	// With no plug-ins loaded the request must come to nothing; the second of pumping gives a
	// wrong boot time to show.
	App().SysExecuteDefault();
	PumpFor(1000);
	EXPECT_EQ(0, events.started);
	EXPECT_FALSE(coreThread.IsRunning());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(AppTest, ErrorsReachingTheGuiThreadAreRecoveredByTheirClass)
{
	Watchdog watchdog(120, "the recovery table");
	SeedSettings();
	PluginEventRecorder plugins;
	ASSERT_TRUE(Start({"--nogui"}));
	ASSERT_TRUE(PumpUntil([&] { return plugins.loaded; }, 30000));
	struct Case
	{
		const char* name;
		std::function<Exception::BaseException*()> make;
		const char* log;
		const char* box; // the message box's text, or null for none
		int exits;
	};
	// Fills in both texts through the base class and returns the same pointer, so the object keeps
	// its own class, by which the recovery chooses.
	auto withMessages = [](Exception::BaseException* error, const char* diagnostic, const char* user) {
		error->diagnosticMsg = wxString::FromUTF8(diagnostic);
		error->userMsg = wxString::FromUTF8(user);
		return error;
	};
	const Case cases[] = {
		{"cancel", [&] { return withMessages(new Exception::CancelEvent, "cancelled here", "not shown"); },
			"cancelled here", nullptr, 0},
		{"runtime", [&] { return withMessages(new Exception::RuntimeError, "broken step", "Something broke."); },
			"broken step", "Something broke.", 0},
		// Not taken as the cancellation or the runtime error it also is.
		{"startup aborted", [&] { return withMessages(new Exception::StartupAborted, "aborted here", "not shown"); },
			"aborted here", nullptr, 1},
	};
	for (const Case& test : cases)
	{
		ConsoleCapture console(ConsoleCapture::ThroughInstalls);
		ModalAnswerer answerer({wxID_OK});
		// The counter runs on from case to case, so each case compares the difference with its
		// expected number of exits.
		const int exits = App().exits;
		PostExceptionToGuiThread(test.make());
		ASSERT_TRUE(PumpUntil([&] { return console.Contains(test.log); })) << test.name;
		// The log line can come before the message box or the exit, so both get a little longer to
		// happen, or to be seen not to.
		PumpFor(200);
		EXPECT_EQ(test.exits, App().exits - exits) << test.name;
		ASSERT_EQ(test.box ? 1u : 0u, answerer.Dialogs().size()) << test.name;
		if (test.box)
		{
			EXPECT_EQ("ORVEX Message", answerer.Dialogs()[0].title);
			EXPECT_EQ(test.box, answerer.Dialogs()[0].text) << test.name;
		}
		EXPECT_TRUE(App().handlerErrors.empty()) << test.name;
	}

	// A handler connected with Bind() is recovered too.
	const wxEventTypeTag<wxCommandEvent> type(wxNewEventType());
	wxFrame frame(nullptr, wxID_ANY, L"bound");
	frame.Bind(type, [](wxCommandEvent&) {
		Exception::RuntimeError error;
		error.diagnosticMsg = L"bound handler failed";
		error.userMsg = L"The bound handler failed.";
		throw error;
	});
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	// Queued so that the handler runs from the event loop, where the program's recovery applies.
	// The queue takes ownership of the event.
	frame.GetEventHandler()->QueueEvent(new wxCommandEvent(type));
	ASSERT_TRUE(PumpUntil([&] { return answerer.Dialogs().size() == 1; }));
	EXPECT_EQ("The bound handler failed.", answerer.Dialogs()[0].text);
	EXPECT_TRUE(console.Contains("bound handler failed"));
	EXPECT_TRUE(App().handlerErrors.empty());
}
