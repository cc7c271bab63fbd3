// The settings dialogs as the user meets them: the emulation and components books with their
// pages and icons, the trace-logging dialog driven by clicks (its bits, its sources and the
// settings file), the trace sources' ini group against a hand table, and the reuse of an open
// dialog by name.
#include "SettingsPageFixture.h"

#include "TestFiles.h"
#include "Watchdog.h"
#include "gui/AppResources.h"
#include "gui/CheckedControls.h"
#include "gui/SettingsDialogs.h"
#include "gui/TraceLogPanels.h"
#include "System/SysLogSources.h"
#include "Utilities/IniAccess.h"

#include <wx/checkbox.h>
#include <wx/fileconf.h>

#include <fstream>

namespace
{
	// The 31 keys of the "TraceLogSources" group, in the panel's order, with where each shows.
	struct SourceRow
	{
		// Category and short name joined by a dot. The SIF source has an empty category, so its
		// key starts with the dot.
		const char* key;
		const char* label;
		// Labels such as "Bios" and "Memory" occur under both EE and IOP, so the place is needed
		// to tell where a box belongs.
		const char* place; // "Misc", or the group and its sub-group ("EE/General")
		const char* toolTip; // null for none
	};
	// Row i describes traceLogSourceTable[i] and the panel's SourceCheck(i). The tests index all
	// three with the same number, so the order here must follow the table.
	const SourceRow sourceRows[31] = {
		{".SIF", "SIF (EE <-> IOP)", "Misc",
			nullptr},
		{"EE.Bios", "Bios", "EE/General",
			"SYSCALL and DECI2 activity."},
		{"EE.Memory", "Memory", "EE/General",
			"Direct memory accesses to unknown or unmapped EE memory space."},
		{"EE.Disasm.R5900", "R5900 Core", "EE/Disasm",
			"Disasm of executing core instructions (excluding COPs and CACHE)."},
		{"EE.Disasm.COP0", "COP0", "EE/Disasm",
			"Disasm of COP0 instructions (MMU, cpu and dma status, etc)."},
		{"EE.Disasm.FPU", "COP1/FPU", "EE/Disasm",
			"Disasm of the EE's floating point unit (FPU) only."},
		{"EE.Disasm.VUmacro", "COP2/VUmacro", "EE/Disasm",
			"Disasm of the EE's VU0macro co-processor instructions."},
		{"EE.Disasm.Cache", "Cache", "EE/Disasm",
			"Execution of EE cache instructions."},
		{"EE.Registers.HwRegs", "Hardware Regs", "EE/Registers",
			"All known hardware register accesses (very slow!); not including sub filter options below."},
		{"EE.Registers.UnknownRegs", "Unknown Regs", "EE/Registers",
			"Logs only unknown, unmapped, or unimplemented register accesses."},
		{"EE.Registers.DmaRegs", "DMA Regs", "EE/Registers",
			"Logs only DMA-related registers."},
		{"EE.Registers.IPU", "IPU", "EE/Registers",
			"IPU activity: hardware registers, decoding operations, DMA status, etc."},
		{"EE.GIFtags", "GIFtags", "EE/General",
			"All GIFtag parse activity; path index, tag type, etc."},
		{"EE.VIFcodes", "VIFcodes", "EE/General",
			"All VIFcode processing; command, tag style, interrupts."},
		{"EE.Events.DmaCtrl", "DMA Controller", "EE/Events",
			"Actual data transfer logs, bus right arbitration, stalls, etc."},
		{"EE.Events.Counters", "Counters", "EE/Events",
			"Tracks all EE counters events and some counter register activity."},
		{"EE.Events.MFIFO", "Scratchpad MFIFO", "EE/Events",
			"Scratchpad's MFIFO activity."},
		{"EE.Events.VIF", "VIF", "EE/Events",
			"Dumps various VIF and VIFcode processing data."},
		{"EE.Events.GIF", "GIF", "EE/Events",
			"Dumps various GIF and GIFtag parsing data."},
		{"IOP.Bios", "Bios", "IOP/General",
			"SYSCALL and IRX activity."},
		{"IOP.Memorycards", "Memorycards", "IOP/General",
			"Memorycard reads, writes, erases, terminators, and other processing."},
		{"IOP.Pad", "Pad", "IOP/General",
			"Gamepad activity on the SIO."},
		{"IOP.Disasm.R3000A", "R3000A Core", "IOP/Disasm",
			"Disasm of executing core instructions (excluding COPs and CACHE)."},
		{"IOP.Disasm.COP2/GPU", "COP2", "IOP/Disasm",
			"Disasm of the IOP's GPU co-processor instructions."},
		{"IOP.Disasm.Memory", "Memory", "IOP/Disasm",
			"Direct memory accesses to unknown or unmapped IOP memory space."},
		{"IOP.Registers.HwRegs", "Hardware Regs", "IOP/Registers",
			"All known hardware register accesses, not including the sub-filters below."},
		{"IOP.Registers.UnknownRegs", "Unknown Regs", "IOP/Registers",
			"Logs only unknown, unmapped, or unimplemented register accesses."},
		{"IOP.Registers.DmaRegs", "DMA Regs", "IOP/Registers",
			"Logs only DMA-related registers."},
		{"IOP.Events.DmaCrl", "DMA Controller", "IOP/Events",
			"Actual DMA event processing and data transfer logs."},
		{"IOP.Events.Counters", "Counters", "IOP/Events",
			"Tracks all IOP counters events and some counter register activity."},
		{"IOP.Events.CDVD", "CDVD", "IOP/Events",
			"Detailed logging of CDVD hardware."},
	};

	// The sources are global objects, so a switch set in one test would still be set in the next.
	void SetAllSources(bool on)
	{
		for (BaseLogSource* source : traceLogSourceTable)
			source->enabled = on;
	}

	// A snapshot of the switches as plain bools, so that whole states can be compared whatever
	// nonzero value means on.
	std::vector<bool> SourceSwitches()
	{
		std::vector<bool> switches;
		for (BaseLogSource* source : traceLogSourceTable)
			switches.push_back(source->enabled != 0);
		return switches;
	}

	bool IsOpen(wxWindow* window)
	{
		return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window) != wxTopLevelWindows.end();
	}

	class SettingsDialogsTest : public SettingsPageTest
	{
	protected:
		// Sources go off before the base class cleans up, so a failed test leaves none of them on
		// either.
		void TearDown() override
		{
			SetAllSources(false);
			SettingsPageTest::TearDown();
		}
	};
}

TEST_F(SettingsDialogsTest, TheSourcesLoadTheirKeysAndEveryOtherOff)
{
	const std::string file = home.Path() + "/sources.ini";
	// The temporary stream is closed at the end of the statement, so the file is complete before
	// it is opened below.
	std::ofstream(file) << "[TraceLogSources]\n.SIF=enabled\nEE.Disasm.COP0=1\nEE.Events.GIF=true\nIOP.Pad=disabled\n"
						   "[TraceLogSources/IOP.Disasm.COP2]\nGPU=enabled\n";
	// Starting with all on proves that a key missing from the file switches its source off instead
	// of leaving it alone.
	SetAllSources(true);
	{
		std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(file)));
		IniReader reader(config.get());
		TraceLogSourcesLoadSave(reader);
	}
	for (size_t i = 0; i < 31; ++i)
	{
		const std::string key = sourceRows[i].key;
		// "true" is neither "enabled" nor "1": off.
		const bool expected = key == ".SIF" || key == "EE.Disasm.COP0" || key == "IOP.Disasm.COP2/GPU";
		// Three of the 31 sources end up on: "enabled" and "1" count as on, and the key with "/"
		// is found through its sub-group.
		EXPECT_EQ(expected, traceLogSourceTable[i]->enabled != 0) << key;
		EXPECT_EQ(key, (traceLogSourceTable[i]->GetCategory() + L"." + traceLogSourceTable[i]->GetShortName()).utf8_string());
	}
}

TEST_F(SettingsDialogsTest, TheSourcesGoThroughTheSettingsFileUnderTheirKeys)
{
	// These are .SIF, EE.Disasm.Cache, IOP.Disasm.COP2/GPU and IOP.Events.CDVD: both ends of the
	// table, one from the middle and the one key with a slash.
	for (size_t i : {0u, 7u, 23u, 30u})
		traceLogSourceTable[i]->enabled = 1;
	const std::string text = SavedSettingsFile();
	// The "/" of the COP2 key makes a group of its first part.
	EXPECT_NE(std::string::npos, text.find("[TraceLogSources/IOP.Disasm.COP2]\nGPU=enabled\n")) << text;
	EXPECT_NE(std::string::npos, text.find(".SIF=enabled\n"));
	EXPECT_NE(std::string::npos, text.find("EE.Disasm.Cache=enabled\n"));
	EXPECT_NE(std::string::npos, text.find("EE.Disasm.R5900=disabled\n"));
	// Cleared after saving, so any source that is on afterwards got that from the file.
	SetAllSources(false);
	LoadAppSettings();
	std::vector<bool> expected(31, false);
	for (size_t i : {0u, 7u, 23u, 30u})
		expected[i] = true;
	// Comparing all 31 switches also shows that no other source was turned on by the load.
	EXPECT_EQ(expected, SourceSwitches());
}

TEST_F(SettingsDialogsTest, TheTraceLogPanelPlacesEachSource)
{
	TraceLogSettingsDialog* dialog = new TraceLogSettingsDialog();
	ShowAndSettle(*dialog);
	TraceLogMiscPanel& panel = *dialog->GetPanel();
	for (size_t i = 0; i < 31; ++i)
	{
		CheckBoxWithSubtext* check = panel.SourceCheck(i);
		ASSERT_NE(nullptr, check);
		EXPECT_EQ(sourceRows[i].label, check->GetCheckBox().GetLabel().utf8_string());
		// The description, wrapped to the screen; a source without one (the SIF) gets no tip.
		wxString tip = check->GetCheckBox().GetToolTipText();
		// Wrapping puts line breaks where spaces were; turning them back lets the text be compared
		// whatever the width of the screen.
		tip.Replace(L"\n", L" ");
		EXPECT_EQ(sourceRows[i].toolTip ? sourceRows[i].toolTip : "", tip.utf8_string()) << sourceRows[i].key;
		const std::string place = sourceRows[i].place;
		if (place == "Misc")
		{
			// A "Misc" source is a direct child of the panel, so the parent alone does not show
			// its box; the sizer is asked as well.
			EXPECT_EQ(&panel, check->GetParent());
			EXPECT_NE(nullptr, panel.MiscBox()->GetItem(check));
			continue;
		}
		// Places start with "EE/" or "IOP/" once "Misc" is out of the way, so three characters
		// decide between the groups.
		TraceLogGroup* group = place.compare(0, 3, "EE/") == 0 ? panel.EeGroup() : panel.IopGroup();
		const wxString sub = wxString::FromUTF8(place.substr(place.find('/') + 1));
		// "General" boxes are children of the group itself; the others belong to a sub-group's
		// box. The cast gives both branches a common pointer type.
		wxWindow* expectedParent = sub == L"General" ? static_cast<wxWindow*>(group) : group->FindSubGroup(sub);
		EXPECT_EQ(expectedParent, check->GetParent()) << sourceRows[i].key;
	}
	// "General" is a word of the table above and not a real sub-group, which is why it needs its
	// own branch in the loop.
	EXPECT_EQ(nullptr, panel.EeGroup()->FindSubGroup(L"General"));
	ScreenshotOf(*dialog, "trace_log_settings");
	dialog->Destroy();
}

TEST_F(SettingsDialogsTest, TraceLoggingAppliesOnlyWhatWasClicked)
{
	Watchdog watchdog(60, "the trace-logging dialog");
	appSettings.EmuCore.traceLog = {true, 0x3f, 0x0f};
	// COP0 lies in the Disasm group that is unticked below. It is on so that the test can show
	// that a group's bit and its sources' switches are separate.
	sysTraceLog.ee.COP0.enabled = 1;
	TraceLogSettingsDialog* dialog = new TraceLogSettingsDialog();
	ShowAndSettle(*dialog);
	EXPECT_FALSE(dialog->FindWindow(wxID_APPLY)->IsEnabled());
	// Taken after the dialog was built and before any click, to compare with the state after OK.
	const std::vector<bool> sources = SourceSwitches();

	// The master switch greys both groups; on again, each box has its own state back.
	TraceLogMiscPanel& panel = *dialog->GetPanel();
	CheckedStaticBox* disasm = panel.EeGroup()->FindSubGroup(L"Disasm");
	// Unticked before the master switch goes off and on, so that restoring the groups has a mixed
	// state to bring back: Disasm off, the rest on.
	ClickOn(disasm->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return !disasm->GetValue(); }));
	ClickOn(panel.MasterCheck()->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return !panel.EeGroup()->IsEnabled(); }));
	EXPECT_FALSE(panel.IopGroup()->IsEnabled());
	ClickOn(panel.MasterCheck()->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return panel.EeGroup()->IsEnabled(); }));
	EXPECT_TRUE(panel.IopGroup()->IsEnabled());
	EXPECT_FALSE(panel.SourceCheck(4)->IsEnabled()) << "COP0 lies in the unticked Disasm box";
	// Source 8 is the EE "Hardware Regs" in the Registers group, which is still ticked, so its box
	// is usable again.
	EXPECT_TRUE(panel.SourceCheck(8)->IsEnabled());

	ClickOn(*dialog->FindWindow(wxID_OK));
	ASSERT_TRUE(PumpUntil([&] { return !IsOpen(dialog); }));
	// The master box was clicked twice and is back where it began.
	EXPECT_TRUE(appSettings.EmuCore.traceLog.Enabled);
	// 0x3f without bit 1 (0x02) is 0x3d: just the Disasm group changed, and the IOP bits were not
	// touched.
	EXPECT_EQ(0x3du, appSettings.EmuCore.traceLog.EE);
	EXPECT_EQ(0x0fu, appSettings.EmuCore.traceLog.IOP);
	EXPECT_EQ(sources, SourceSwitches());
	// The switch of COP0 is saved as enabled although its group is off.
	EXPECT_NE(std::string::npos, ReadTextFile(SettingsFilePathText()).find("EE.Disasm.COP0=enabled"));
}

TEST_F(SettingsDialogsTest, TraceLoggingOkWithoutAChangeChangesNothing)
{
	// Both masks mix set and clear bits, so setting or clearing all of them would show.
	appSettings.EmuCore.traceLog = {false, 0x05, 0x0a};
	// On while the panel is built, so its box starts ticked and differs from the source once that
	// is switched off below.
	sysTraceLog.iop.CDVD.enabled = 1;
	TraceLogSettingsDialog* dialog = new TraceLogSettingsDialog();
	ShowAndSettle(*dialog);
	// Switched off by hand behind the panel's back: an untouched panel must not write it back.
	sysTraceLog.iop.CDVD.enabled = 0;
	ClickOn(*dialog->FindWindow(wxID_OK));
	ASSERT_TRUE(PumpUntil([&] { return !IsOpen(dialog); }));
	EXPECT_FALSE(appSettings.EmuCore.traceLog.Enabled);
	EXPECT_EQ(0x05u, appSettings.EmuCore.traceLog.EE);
	EXPECT_EQ(0x0au, appSettings.EmuCore.traceLog.IOP);
	EXPECT_EQ(0, sysTraceLog.iop.CDVD.enabled);
}

TEST_F(SettingsDialogsTest, TheBooksHoldTheirPagesInOrder)
{
	struct Case
	{
		// A function and not a dialog, so each book is created in its own round, after the
		// previous one has been destroyed.
		std::function<BaseSettingsBookDialog*()> create;
		const char* title;
		// Page label and icon id, in page order. The id is looked up in configIconIndex to get the
		// position in the image list.
		std::vector<std::pair<std::string, int>> pages;
		int minWidth;
		const char* shot;
	};
	const Case cases[] = {
		{[] { return new SysConfigDialog(); }, "Emulation Settings - Orvex",
			{{"EE/IOP", ConfigIcon_Cpu}, {"VUs", ConfigIcon_Cpu}, {"GS", ConfigIcon_Cpu}, {"GS Window", ConfigIcon_Video},
				{"Speedhacks", ConfigIcon_Speedhacks}, {"Game Fixes", ConfigIcon_Gamefixes}},
			580, "emulation_settings"},
		{[] { return new ComponentsConfigDialog(); }, "Components Selectors - Orvex",
			{{"Plugins", ConfigIcon_Plugins}, {"BIOS", ConfigIcon_Cpu}, {"Folders", ConfigIcon_Paths}}, 600,
			"components_settings"},
	};
	for (const Case& test : cases)
	{
		BaseSettingsBookDialog* dialog = test.create();
		ShowAndSettle(*dialog);
		EXPECT_EQ(test.title, dialog->GetTitle().utf8_string());
		EXPECT_GE(dialog->GetMinWidth(), test.minWidth);
		wxListbook& book = *dialog->GetListbook();
		// Must hold before the loop, which indexes the book's pages by the expected count.
		ASSERT_EQ(test.pages.size(), book.GetPageCount()) << test.title;
		for (size_t page = 0; page < test.pages.size(); ++page)
		{
			EXPECT_EQ(test.pages[page].first, book.GetPageText(page).utf8_string());
			EXPECT_EQ(ImageResources().configIconIndex[test.pages[page].second], book.GetPageImage(page));
			book.SetSelection(page);
			PumpFor(100);
			ScreenshotOf(*dialog, std::string(test.shot) + "_" + std::to_string(page));
		}
		dialog->Destroy();
		// Destroy only marks the dialog for deletion; pumping until it is gone keeps it from
		// overlapping with the next book.
		PumpUntil([&] { return !IsOpen(dialog); });
	}
}

TEST_F(SettingsDialogsTest, TheRememberedPageIsFoundIgnoringCase)
{
	struct Case
	{
		bool components;
		const wchar_t* remembered;
		const char* shown;
	};
	const Case cases[] = {
		{false, L"game fixes", "Game Fixes"},
		{true, L"FOLDERS", "Folders"},
		{true, L"bios", "BIOS"},
		{true, L"plugins", "Plugins"},
	};
	for (const Case& test : cases)
	{
		BaseSettingsBookDialog* dialog;
		// The two books remember their pages in separate settings. Each is set before the
		// constructor runs, as that is where the page gets selected.
		if (test.components)
		{
			appSettings.AppSettingsTabName = test.remembered;
			dialog = new ComponentsConfigDialog();
		}
		else
		{
			appSettings.SysSettingsTabName = test.remembered;
			dialog = new SysConfigDialog();
		}
		wxListbook& book = *dialog->GetListbook();
		// Without a selection the index would be -1, which is no page to ask the text of.
		ASSERT_NE(wxNOT_FOUND, book.GetSelection());
		EXPECT_EQ(test.shown, book.GetPageText(book.GetSelection()).utf8_string()) << test.remembered;
		dialog->Destroy();
		PumpFor(50);
	}
}

TEST_F(SettingsDialogsTest, OpenDialogByNameReusesAnOpenDialog)
{
	Watchdog watchdog(60, "dialogs opened by name");
	// None open: one is made, run modally and destroyed.
	{
		ModalAnswerer answerer({wxID_CANCEL});
		EXPECT_EQ(wxID_CANCEL, OpenDialogByName<TraceLogSettingsDialog>());
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_EQ("Trace Logging", answerer.Dialogs()[0].title);
		// The dialog is really deleted during this pumping; until then the lookup by name could
		// still find it.
		PumpFor(50);
		EXPECT_EQ(nullptr, wxWindow::FindWindowByName(L"Dialog:TraceLogSettings"));
	}
	// One shown without a modal loop: run modally, then destroyed.
	{
		auto* open = new TraceLogSettingsDialog();
		ShowAndSettle(*open);
		// Reuse depends on this name, so the test first makes sure that the lookup finds the
		// dialog opened here.
		ASSERT_EQ(open, wxWindow::FindWindowByName(L"Dialog:TraceLogSettings"));
		ModalAnswerer answerer({wxID_OK});
		EXPECT_EQ(wxID_OK, OpenDialogByName<TraceLogSettingsDialog>());
		// One modal run in all: the dialog that was already open got the answer, and no second one
		// was made.
		EXPECT_EQ(1u, answerer.Dialogs().size());
		PumpUntil([&] { return !IsOpen(open); });
		EXPECT_FALSE(IsOpen(open));
	}
	// One closed a moment ago, not deleted before the next idle time: a new one is made.
	{
		auto* closed = new TraceLogSettingsDialog();
		ShowAndSettle(*closed);
		// No pumping follows, so the dialog is still in memory under its name while
		// OpenDialogByName searches.
		closed->Destroy();
		std::vector<wxDialog*> shown;
		ModalInspector inspector([&](wxDialog& dialog) {
			shown.push_back(&dialog);
			return wxID_CANCEL;
		});
		EXPECT_EQ(wxID_CANCEL, OpenDialogByName<TraceLogSettingsDialog>());
		ASSERT_EQ(1u, shown.size());
		// The closed dialog was passed over: the one shown has another address.
		EXPECT_NE(closed, shown[0]);
		// Waits until both the old and the new dialog are gone, so that the next case finds none
		// by name.
		PumpUntil([] { return !wxWindow::FindWindowByName(L"Dialog:TraceLogSettings"); });
	}
	// One running modally already: Cancel at once, and it stays open.
	{
		auto* modal = new TraceLogSettingsDialog();
		// No dialog result of this test is -1, so the value shows if the nested call did not
		// happen.
		int nested = -1;
		bool foundByName = false;
		// The queued function runs once ShowModal below handles events, so the nested call really
		// meets a dialog in its modal loop.
		modal->CallAfter([&] {
			foundByName = wxWindow::FindWindowByName(L"Dialog:TraceLogSettings") == modal;
			// Opening by name when the lookup fails would create a second dialog, so the call is
			// made only after a match.
			if (foundByName)
				nested = OpenDialogByName<TraceLogSettingsDialog>();
			EXPECT_TRUE(IsOpen(modal));
			// Without this the ShowModal below would not return.
			modal->EndModal(wxID_CANCEL);
		});
		modal->ShowModal();
		modal->Destroy();
		// Asserted after Destroy, so a failure does not leave the dialog behind.
		ASSERT_TRUE(foundByName);
		EXPECT_EQ(wxID_CANCEL, nested);
	}
}

TEST_F(SettingsDialogsTest, ARefusedTraceApplySavesOnApplyOnlyAndKeepsTheSources)
{
	Watchdog watchdog(60, "a refused trace apply");
	appSettings.EmuCore.traceLog = {true, 0x0f, 0x0f};
	pageScript = PageScript();
	pageScript.refusals["gate"] = PageRefusal::RefuseQuietly;
	TraceLogSettingsDialog* dialog = new TraceLogSettingsDialog();
	// The dialog is the parent and deletes the page with itself, so the pointer need not be kept.
	new GatePage(dialog); // a second page of the dialog, refusing
	ShowAndSettle(*dialog);
	TraceLogMiscPanel& panel = *dialog->GetPanel();
	ClickOn(panel.SourceCheck(3)->GetCheckBox(), true); // EE "R5900 Core" on
	// Unticks a group that is on in 0x0f, so there is a bit for the refused Apply to roll back.
	ClickOn(panel.IopGroup()->FindSubGroup(L"Events")->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return panel.SourceCheck(3)->GetValue(); }));
	// A disabled button would swallow the click, so Apply is enabled directly.
	dialog->FindWindow(wxID_APPLY)->Enable();

	const wxString file = wxString::FromUTF8(SettingsFilePathText());
	// With the file removed, its return is proof of a save.
	ASSERT_TRUE(wxRemoveFile(file));
	ClickOn(*dialog->FindWindow(wxID_APPLY));
	ASSERT_TRUE(PumpUntil([&] { return wxFileExists(file); })) << "Apply saves even when refused";
	// The bits roll back with the configuration; the sources stay as the panel set them.
	EXPECT_EQ(0x0fu, appSettings.EmuCore.traceLog.IOP);
	// Source 3 is R5900, switched on by the click above: the rollback does not reach the sources.
	EXPECT_EQ(1, sysTraceLog.ee.R5900.enabled);

	ASSERT_TRUE(wxRemoveFile(file));
	ClickOn(*dialog->FindWindow(wxID_OK));
	// Nothing is expected to happen, so there is no condition to wait for; the fixed time gives a
	// wrong save or close the chance to show.
	PumpFor(300);
	EXPECT_TRUE(IsOpen(dialog));
	EXPECT_FALSE(wxFileExists(file)) << "a refused OK saves nothing";
	dialog->Destroy();
	PumpUntil([&] { return !IsOpen(dialog); });
	pageScript = PageScript();
}
