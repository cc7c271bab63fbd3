// The plug-in selector page on real folders of our plug-ins and broken files: the lists the
// enumeration fills and what they select, the progress gauge, an empty folder, the wizard's
// forward button, and Apply: its refusals, an unchanged choice, and a swap of the loaded
// plug-ins on the executor checked through the plug-ins' call log.
#include "SettingsPageFixture.h"

#include "AppCoreFixture.h"
#include "ConsoleCapture.h"
#include "Watchdog.h"
#include "gui/PluginSelectorPanel.h"
#include "System/PluginManager.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{
	// The host dialog creates the page itself, and First() hands it back. The page dies with the
	// dialog, so a reference taken from First() must not outlive it.
	typedef PageHostDialog<PluginSelectorPanel> SelectorDialog;

	// Indexed by plug-in id, so the order must follow the PluginId values. The same strings name
	// the library files and begin the entries in the call log, such as GSinit.
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};

	class PluginSelectorTest : public SettingsPageTest
	{
	protected:
		// Each test starts with an empty folder: wxMkdir fails if the directory already exists.
		// The default flag is cleared along with setting the path, so that the settings use this
		// folder.
		void SetUp() override
		{
			SettingsPageTest::SetUp();
			TestExecutorQueue();
			folder = home.File("plugins");
			ASSERT_TRUE(wxMkdir(wxString::FromUTF8(folder)));
			appSettings.Folders.Plugins = wxDirName(wxString::FromUTF8(folder));
			appSettings.Folders.SetUsesDefault(FolderId_Plugins, false);
		}
		// Events still queued are delivered while the plug-ins are loaded, and those that
		// unloading causes before the base fixture goes. Shutdown comes before Unload because an
		// initialised plug-in must be closed while its code is still mapped.
		void TearDown() override
		{
			PumpFor(20);
			corePlugins.Shutdown();
			corePlugins.Unload();
			PumpFor(20);
			SettingsPageTest::TearDown();
		}

		// A copy of our recording plug-in (or a variant) of the type in the page's folder.
		std::string Add(int id, const char* variant = "recording", const std::string& name = std::string())
		{
			// A given name replaces the whole stem: Add(PluginId_GS) makes GSnull-recording.so,
			// while the name gs-second makes gs-second.so. The lists show this stem in brackets,
			// which tells apart copies that report the same plug-in name.
			const std::string to = folder + "/" + (name.empty() ? std::string(prefixes[id]) + "null-" + variant : name) + ".so";
			EXPECT_TRUE(wxCopyFile(wxString::FromUTF8(PluginFile(prefixes[id], variant)), wxString::FromUTF8(to)));
			return to;
		}
		// Also stores each copy's path in the settings, so the page finds a configured file for
		// each type in its own folder.
		void AddAllRecording()
		{
			for (int id = 0; id < int(PluginId_Count); ++id)
				appSettings.Filenames.Plugins[id] = wxFileName(wxString::FromUTF8(Add(id)));
		}
		void AddText(const std::string& name)
		{
			std::ofstream(folder + "/" + name) << "not a library\n";
		}
		// Both conditions count: the page holds no probe thread any more, and the lists are back
		// in place of the progress panel.
		static bool Enumerated(PluginSelectorPanel& page)
		{
			return !page.GetEnumerator() && page.GetComboPanel().IsShown();
		}
		// Nothing selected gives an empty string, because wxNOT_FOUND is no valid index for
		// GetString.
		static std::string Selected(PluginSelectorPanel& page, int id)
		{
			wxComboBox& combo = page.GetComboPanel().GetCombo(id);
			const int at = combo.GetSelection();
			return at == wxNOT_FOUND ? std::string() : combo.GetString(at).utf8_string();
		}
		// Loads the files the settings name, which need not lie in the page's folder; the test of
		// missing configured files relies on that.
		void LoadFromFolder()
		{
			wxString files[PluginId_Count];
			for (int id = 0; id < int(PluginId_Count); ++id)
				files[id] = appSettings.Filenames.Plugins[id].GetFullPath();
			corePlugins.Load(files);
			ASSERT_TRUE(corePlugins.AreLoaded());
		}

		std::string folder;
	};
}

TEST_F(PluginSelectorTest, TheEnumerationListsEachTypeWithTheConfiguredOneSelected)
{
	AddAllRecording();
	const std::string second = Add(PluginId_GS, "recording", "gs-second");
	const std::string bad = folder + "/broken.so";
	AddText("broken.so");
	// Capturing starts before the dialog exists, because showing the page starts the probe and its
	// messages would otherwise be missed.
	ConsoleCapture console;
	Watchdog watchdog(60, "plug-in enumeration");
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));

	wxComboBox& gs = page.GetComboPanel().GetCombo(PluginId_GS);
	// GSnull-recording and gs-second; broken.so is reported on the console and gets no item.
	ASSERT_EQ(2u, gs.GetCount());
	EXPECT_EQ("GSnull-recording 1.2.3 [GSnull-recording]", Selected(page, PluginId_GS));
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		SCOPED_TRACE(prefixes[id]);
		const std::string name = std::string(prefixes[id]) + "null-recording";
		// An item is the name the library reports, its version and the file's stem in brackets,
		// here GSnull-recording 1.2.3 [GSnull-recording].
		EXPECT_EQ(name + " 1.2.3 [" + name + "]", Selected(page, id));
		EXPECT_TRUE(page.GetComboPanel().GetConfigButton(id).IsEnabled());
	}
	EXPECT_TRUE(console.Contains("Some kinda plugin failure: " + bad));
	EXPECT_TRUE(console.Contains("File is not a valid dynamic library."));
	EXPECT_FALSE(page.GetStatusPanel().IsShown());
	// Long library names do not push the buttons out of the dialog.
	wxButton& button = page.GetComboPanel().GetConfigButton(PluginId_GS);
	EXPECT_LE(dialog.ScreenToClient(button.GetScreenRect().GetBottomRight()).x, dialog.GetClientSize().GetWidth());
	ScreenshotOf(dialog, "plugin-selector-enumerated");

	// Unchanged choices: no wait dialog, nothing swapped.
	ModalInspector inspector([](wxDialog&) { return wxID_CANCEL; });
	page.Apply();
	// Leaves time for a window opened by a queued event, which the inspector would count too.
	PumpFor(50);
	EXPECT_EQ(0, inspector.Count());
}

TEST_F(PluginSelectorTest, ThePageShowsProgressWhileItEnumerates)
{
	AddAllRecording();
	// Enough copies to make the probe last, so that the progress panel can be seen.
	for (int i = 0; i < 40; ++i)
		Add(PluginId_GS, "recording", "copy" + std::to_string(i));
	Watchdog watchdog(60, "plug-in enumeration");
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	// A fast machine may finish before the panel is ever observed, so either state ends the wait
	// and the checks on the panel run just when it was caught.
	ASSERT_TRUE(PumpUntil([&] { return page.GetStatusPanel().IsShown() || Enumerated(page); }, 20000));
	if (!Enumerated(page))
	{
		EXPECT_FALSE(page.GetComboPanel().IsShown());
		// Across the page, not at the default size of a never laid-out panel.
		EXPECT_GT(page.GetStatusPanel().GetSize().GetWidth(), page.GetClientSize().GetWidth() / 2);
		ScreenshotOf(dialog, "plugin-selector-enumerating");
	}
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
	// The configured GS plug-in and its 40 copies.
	EXPECT_EQ(41u + 0, page.GetComboPanel().GetCombo(PluginId_GS).GetCount());
	EXPECT_EQ(0, page.GetStatusPanel().GetGauge().GetValue());
}

TEST_F(PluginSelectorTest, TheGaugeRangeFollowsTheFileCountAndNeverOverflows)
{
	// The file counts must ascend, since the loop below adds files to the folder and takes none
	// away.
	struct
	{
		int files;
		int range;
	} const cases[] = {{1, 1}, {2, 1}, {3, 2}, {10, 8}, {16, 13}};
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
	Watchdog watchdog(120, "plug-in enumerations");
	int made = 0;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.files);
		// made carries over between cases: going from 3 files to 10 writes file3.so to file9.so.
		for (; made < c.files; ++made)
			AddText("file" + std::to_string(made) + ".so");
		// Called for its side effect: it reads the folder again and sets the gauge's range, which
		// the next line checks without any probe having run.
		page.IsEnumerationCurrent();
		EXPECT_EQ(c.range, page.GetStatusPanel().GetGauge().GetRange());
	}
	// Every count from 1 to 20 runs to its end without the gauge going past its range.
	for (int count = 1; count <= 20; ++count)
	{
		SCOPED_TRACE(count);
		// A folder of its own for each count, deleted at the end of the round, so the enumeration
		// has to finish within the round.
		TempDir other;
		for (int i = 0; i < count; ++i)
			std::ofstream(other.File("f" + std::to_string(i) + ".so")) << "text\n";
		appSettings.Folders.Plugins = wxDirName(wxString::FromUTF8(other.Path()));
		// The setting changes first, then the picker is reset, then the page refreshes, so that
		// the enumeration works on the new folder.
		page.GetComboPanel().GetDirPicker().Reset();
		page.RefreshNow();
		ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
		EXPECT_TRUE(TestApp().TakeHandlerErrors().empty());
	}
}

TEST_F(PluginSelectorTest, AnEmptyFolderCompletesAtOnceAndApplies)
{
	// The name does not end in .so, so the folder counts as empty and the page keeps no file list.
	AddText("readme.txt");
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	// Checked without pumping: with nothing to probe, the page is complete as soon as it is shown.
	EXPECT_TRUE(Enumerated(page));
	EXPECT_EQ(nullptr, page.GetFileList());
	for (int id = 0; id < int(PluginId_Count); ++id)
		EXPECT_EQ(0u, page.GetComboPanel().GetCombo(id).GetCount());
	const wxString before = appSettings.PluginPath(PluginId_GS);
	// With no file list Apply leaves the settings alone, although no type has a selection. Once a
	// list exists, a missing selection is refused, as ApplyRefusesATypeWithoutAChoice shows.
	EXPECT_NO_THROW(page.Apply());
	EXPECT_EQ(before, appSettings.PluginPath(PluginId_GS));
}

TEST_F(PluginSelectorTest, MissingConfiguredFilesSelectTheFirstItemButCannotConfigureWhileLoaded)
{
	// The loaded set lies elsewhere; the folder holds other copies.
	for (int id = 0; id < int(PluginId_Count); ++id)
		appSettings.Filenames.Plugins[id] = wxFileName(wxString::FromUTF8(PluginFile(prefixes[id], "recording")));
	LoadFromFolder();
	for (int id = 0; id < int(PluginId_Count); ++id)
		Add(id, "recording", std::string("other-") + prefixes[id]);
	ConsoleCapture console;
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		SCOPED_TRACE(prefixes[id]);
		// The configured path matches no file in the folder, so the selection falls back to the
		// first item.
		EXPECT_EQ(0, page.GetComboPanel().GetCombo(id).GetSelection());
		EXPECT_FALSE(page.GetComboPanel().GetConfigButton(id).IsEnabled());
	}

	// A click event of the grey button: the running set cannot configure another file.
	PluginCallLog calls;
	wxButton& button = page.GetComboPanel().GetConfigButton(PluginId_GS);
	wxCommandEvent click(wxEVT_BUTTON, button.GetId());
	click.SetEventObject(&button);
	// The event goes straight to the handler because a disabled button takes no real click. This
	// reaches the page's own check of the file name.
	button.GetEventHandler()->ProcessEvent(click);
	EXPECT_TRUE(console.Contains("(PluginSelector) Plugin name mismatch, configuration request ignored."));
	EXPECT_TRUE(calls.Lines().empty());

	// A pick the running set cannot configure travels on to the dialog; once nothing is
	// loaded, the button comes back and the pick stops at the page.
	int reachedDialog = 0;
	// A command event climbs to the parent window if its handler skips it, so this counter shows
	// whether the page let the pick pass.
	dialog.Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { ++reachedDialog; });
	wxComboBox& combo = page.GetComboPanel().GetCombo(PluginId_GS);
	// Sends the event alone and leaves the selection as it is; the page judges the item already
	// chosen.
	const auto pick = [&] {
		wxCommandEvent picked(wxEVT_COMBOBOX, combo.GetId());
		picked.SetEventObject(&combo);
		combo.GetEventHandler()->ProcessEvent(picked);
	};
	pick();
	EXPECT_EQ(1, reachedDialog);
	EXPECT_FALSE(button.IsEnabled());
	corePlugins.Unload();
	ASSERT_TRUE(PumpUntil([] { return !corePlugins.AreLoaded(); }));
	PumpFor(50);
	pick();
	// Still 1: the second pick was handled by the page and did not climb further.
	EXPECT_EQ(1, reachedDialog);
	EXPECT_TRUE(button.IsEnabled());
}

TEST_F(PluginSelectorTest, TheWizardsForwardButtonWaitsForTheEnumeration)
{
	AddAllRecording();
	for (int i = 0; i < 30; ++i)
		Add(PluginId_PAD, "recording", "pad" + std::to_string(i));
	wxDialog wizard(nullptr, wxID_ANY, L"Wizard");
	auto* holder = new wxPanel(&wizard);
	// A plain dialog serves as the wizard; what matters to the page is a button with the id
	// wxID_FORWARD in the window above it.
	auto* forward = new wxButton(&wizard, wxID_FORWARD, L"Next >");
	auto* page = new PluginSelectorPanel(holder);
	auto* sizer = new wxBoxSizer(wxVERTICAL);
	sizer->Add(holder, 1, wxEXPAND);
	sizer->Add(forward);
	wizard.SetSizerAndFit(sizer);
	wizard.Show();
	ASSERT_TRUE(PumpUntil([&] { return wizard.IsShownOnScreen(); }));
	page->RefreshIfStale();
	// No events are pumped after the refresh, so the probe's results cannot have been handled yet
	// and the button must still be disabled, however fast the probe is.
	EXPECT_FALSE(forward->IsEnabled());
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(*page); }, 20000));
	EXPECT_TRUE(forward->IsEnabled());
}

TEST_F(PluginSelectorTest, ApplyRefusesATypeWithoutAChoice)
{
	// GS is the one type with a file. The other lists stay empty, and the refusal names PAD, the
	// first of them in id order.
	appSettings.Filenames.Plugins[PluginId_GS] = wxFileName(wxString::FromUTF8(Add(PluginId_GS)));
	const AppSettings before(appSettings);
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
	ModalInspector inspector([](wxDialog&) { return wxID_CANCEL; });
	try
	{
		page.Apply();
		FAIL() << "applied without a PAD";
	}
	catch (const Exception::CannotApplySettings& refused)
	{
		EXPECT_EQ(L"PluginSelectorPanel: Invalid or missing selection for the PAD plugin.", refused.diagnosticMsg);
		EXPECT_TRUE(refused.userMsg.StartsWith(L"Please select a valid plugin for the PAD.\n\nAll plugins must have "
											   L"valid selections for Orvex to run."));
		EXPECT_TRUE(refused.showPopup);
		EXPECT_EQ(&page, refused.sourcePanel);
	}
	EXPECT_EQ(0, inspector.Count());
	EXPECT_TRUE(corePlugins.AreLoaded() == false);
}

TEST_F(PluginSelectorTest, ApplyingAChangeWithoutAMachineSwapsThePluginsOnTheExecutor)
{
	AddAllRecording();
	const std::string newGs = Add(PluginId_GS, "recording", "gs-new");
	LoadFromFolder();
	// Without this there would be no initialised plug-ins, and the swap would have no shutdown to
	// log.
	ASSERT_TRUE(corePlugins.Init());
	SelectorDialog dialog;
	ShowAndSettle(dialog);
	PluginSelectorPanel& page = *dialog.First();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
	wxComboBox& gs = page.GetComboPanel().GetCombo(PluginId_GS);
	// Both GS files report the same name and version, so the stem in brackets is what finds the
	// new one.
	const int item = gs.FindString(L"GSnull-recording 1.2.3 [gs-new]");
	ASSERT_NE(wxNOT_FOUND, item);
	// SetSelection sends no event in wx, so Apply has to read the choice from the control.
	gs.SetSelection(item);

	// Created after the first Init, so the init entries looked for below come from the swap.
	PluginCallLog calls;
	// No question without a machine; the wait dialog ends by itself.
	std::vector<std::string> titles;
	ModalInspector inspector([&](wxDialog& shown) {
		titles.push_back(shown.GetTitle().utf8_string());
		return 0;
	});
	Watchdog watchdog(60, "plug-in swap");
	try
	{
		page.Apply();
	}
	catch (const Exception::BaseException& ex)
	{
		FAIL() << ex.FormatDiagnostic().utf8_string();
	}
	EXPECT_EQ(wxString::FromUTF8(newGs), appSettings.PluginPath(PluginId_GS));
	EXPECT_TRUE(corePlugins.AreLoaded());

	const std::vector<std::string> lines = calls.Lines();
	// Gives the position of the first matching entry, or lines.size() if there is none.
	auto at = [&](const std::string& entry) { return std::find(lines.begin(), lines.end(), entry) - lines.begin(); };
	// Both entries must exist before their order means anything: a missing GSinit would have the
	// position lines.size() and so pass as later than the shutdown.
	ASSERT_LT(size_t(at("GSshutdown")), lines.size());
	ASSERT_LT(size_t(at("GSinit")), lines.size());
	EXPECT_LT(at("GSshutdown"), at("GSinit"));
	// The PAD choice did not change, yet it is restarted as well: the swap covers the whole set.
	EXPECT_LT(at("PADshutdown"), at("PADinit"));
	for (const std::string& title : titles)
		EXPECT_NE("Shutdown PS2 virtual machine?", title);
}

TEST_F(PluginSelectorTest, AFolderTypedIntoThePickerIsProbedOnceAtEnter)
{
	class CountingSelector : public PluginSelectorPanel
	{
	public:
		explicit CountingSelector(wxWindow* parent) : PluginSelectorPanel(parent) {}
		void Repopulate() override
		{
			// A refresh of a folder without libraries has no file list and is not counted, which
			// is why the first showing of the empty folder leaves probes at 0.
			if (GetFileList())
				++probes;
			PluginSelectorPanel::Repopulate();
		}
		int probes = 0;
	};
	TempDir elsewhere;
	ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(PluginFile("GS", "recording")),
		wxString::FromUTF8(elsewhere.File("typed-gs.so"))));
	wxDialog host(nullptr, wxID_ANY, L"Typed");
	auto* page = new CountingSelector(&host);
	auto* sizer = new wxBoxSizer(wxVERTICAL);
	sizer->Add(page, 1, wxEXPAND);
	host.SetSizerAndFit(sizer);
	host.SetSize(600, 500);
	host.Show();
	ASSERT_TRUE(PumpUntil([&] { return host.IsShownOnScreen(); }));
	page->RefreshIfStale();
	ASSERT_TRUE(PumpUntil([&] { return Enumerated(*page); }, 20000));
	ASSERT_EQ(0, page->probes);

	TypeInto(*page->GetComboPanel().GetDirPicker().GetPicker()->GetTextCtrl(), elsewhere.Path());
	PumpFor(100);
	EXPECT_EQ(0, page->probes) << "no probe while typing";
	wxUIActionSimulator keys;
	// The simulator sends the key to whatever window has the focus, so this relies on the text
	// field still having it after the typing.
	keys.Char(WXK_RETURN);
	ASSERT_TRUE(PumpUntil([&] { return page->probes > 0 && Enumerated(*page); }, 20000));
	// Time for a second probe to show itself, should Enter and the change of text each start one.
	PumpFor(100);
	EXPECT_EQ(1, page->probes);
	EXPECT_EQ("GSnull-recording 1.2.3 [typed-gs]", Selected(*page, PluginId_GS));
}

TEST_F(PluginSelectorTest, ConfigureRunsTheLibrarysEntryOrNothingWhenItHasNone)
{
	struct
	{
		const char* variant;
		int configureCalls;
	} const cases[] = {{"recording", 1}, {"noconfigure", 0}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.variant);
		appSettings.Filenames.Plugins[PluginId_GS] = wxFileName(wxString::FromUTF8(Add(PluginId_GS, c.variant)));
		SelectorDialog dialog;
		ShowAndSettle(dialog);
		PluginSelectorPanel& page = *dialog.First();
		page.RefreshNow();
		ASSERT_TRUE(PumpUntil([&] { return Enumerated(page); }, 20000));
		wxButton& button = page.GetComboPanel().GetConfigButton(PluginId_GS);
		// Nothing is loaded, so the button is enabled for both variants, even the one whose
		// library has no configure entry.
		ASSERT_TRUE(button.IsEnabled());
		PluginCallLog calls;
		ConsoleCapture console;
		ClickOn(button);
		// A fixed wait, because the variant without the entry gives nothing to wait for.
		PumpFor(300);
		const std::vector<std::string> lines = calls.Lines();
		EXPECT_EQ(c.configureCalls, int(std::count(lines.begin(), lines.end(), "GSconfigure")));
		EXPECT_FALSE(console.Contains("mismatch"));
		// Leaves the folder empty for the next variant, so its list holds one GS file.
		wxRemoveFile(appSettings.Filenames.Plugins[PluginId_GS].GetFullPath());
	}
}

TEST_F(PluginSelectorTest, ClosingThePageWhileALibraryHangsLeavesItsProbeBehind)
{
	const std::string hold = home.File("hold");
	std::ofstream(hold) << "";
	// Set before the dialog starts the probe, because the hold variant blocks inside the library
	// for as long as the file named here exists.
	setenv("ORVEX_PLUGIN_HOLD_FILE", hold.c_str(), 1);
	Add(PluginId_GS, "hold", "gs-hold");
	PluginCallLog calls;
	ConsoleCapture console;
	Watchdog watchdog(60, "a library that hangs its probe");
	auto count = [&](const std::string& entry) {
		const std::vector<std::string> lines = calls.Lines();
		return std::count(lines.begin(), lines.end(), entry);
	};
	std::unique_ptr<SelectorDialog> dialog(new SelectorDialog);
	ShowAndSettle(*dialog);
	// This entry in the log proves that the probe thread is inside the library, so closing the
	// page now meets a thread that cannot stop.
	ASSERT_TRUE(PumpUntil([&] { return count("PS2EgetLibType") == 1; }, 15000));
	const auto start = std::chrono::steady_clock::now();
	dialog.reset();
	const auto closing = std::chrono::steady_clock::now() - start;
	// The page waits a while for the file it is on, then goes without it.
	EXPECT_LT(closing, std::chrono::seconds(15));
	EXPECT_TRUE(console.Contains("Plugin probe left behind, still inside " + folder + "/gs-hold.so"));

	// Once the library returns, the probe ends and the idle queue deletes it.
	wxRemoveFile(wxString::FromUTF8(hold));
	// The name is asked for after the type, so this entry shows that the held call has returned
	// and the probe went on with its file.
	EXPECT_TRUE(PumpUntil([&] { return count("PS2EgetLibName") == 1; }, 15000));
	// Waits until the abandoned probe is deleted, so that no thread of it is running when the
	// environment changes and the folder goes away.
	EXPECT_TRUE(PumpUntil([] { return !TestApp().HasIdleWork(); }, 15000));
	unsetenv("ORVEX_PLUGIN_HOLD_FILE");
}
