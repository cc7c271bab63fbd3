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
		const char* key;
		const char* label;
		const char* place; // "Misc", or the group and its sub-group ("EE/General")
	};
	const SourceRow sourceRows[31] = {
		{".SIF", "SIF (EE <-> IOP)", "Misc"},
		{"EE.Bios", "Bios", "EE/General"},
		{"EE.Memory", "Memory", "EE/General"},
		{"EE.Disasm.R5900", "R5900 Core", "EE/Disasm"},
		{"EE.Disasm.COP0", "COP0", "EE/Disasm"},
		{"EE.Disasm.FPU", "COP1/FPU", "EE/Disasm"},
		{"EE.Disasm.VUmacro", "COP2/VUmacro", "EE/Disasm"},
		{"EE.Disasm.Cache", "Cache", "EE/Disasm"},
		{"EE.Registers.HwRegs", "Hardware Regs", "EE/Registers"},
		{"EE.Registers.UnknownRegs", "Unknown Regs", "EE/Registers"},
		{"EE.Registers.DmaRegs", "DMA Regs", "EE/Registers"},
		{"EE.Registers.IPU", "IPU", "EE/Registers"},
		{"EE.GIFtags", "GIFtags", "EE/General"},
		{"EE.VIFcodes", "VIFcodes", "EE/General"},
		{"EE.Events.DmaCtrl", "DMA Controller", "EE/Events"},
		{"EE.Events.Counters", "Counters", "EE/Events"},
		{"EE.Events.MFIFO", "Scratchpad MFIFO", "EE/Events"},
		{"EE.Events.VIF", "VIF", "EE/Events"},
		{"EE.Events.GIF", "GIF", "EE/Events"},
		{"IOP.Bios", "Bios", "IOP/General"},
		{"IOP.Memorycards", "Memorycards", "IOP/General"},
		{"IOP.Pad", "Pad", "IOP/General"},
		{"IOP.Disasm.R3000A", "R3000A Core", "IOP/Disasm"},
		{"IOP.Disasm.COP2/GPU", "COP2", "IOP/Disasm"},
		{"IOP.Disasm.Memory", "Memory", "IOP/Disasm"},
		{"IOP.Registers.HwRegs", "Hardware Regs", "IOP/Registers"},
		{"IOP.Registers.UnknownRegs", "Unknown Regs", "IOP/Registers"},
		{"IOP.Registers.DmaRegs", "DMA Regs", "IOP/Registers"},
		{"IOP.Events.DmaCrl", "DMA Controller", "IOP/Events"},
		{"IOP.Events.Counters", "Counters", "IOP/Events"},
		{"IOP.Events.CDVD", "CDVD", "IOP/Events"},
	};

	void SetAllSources(bool on)
	{
		for (BaseLogSource* source : traceLogSourceTable)
			source->enabled = on;
	}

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
	std::ofstream(file) << "[TraceLogSources]\n.SIF=enabled\nEE.Disasm.COP0=1\nEE.Events.GIF=true\nIOP.Pad=disabled\n"
						   "[TraceLogSources/IOP.Disasm.COP2]\nGPU=enabled\n";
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
		EXPECT_EQ(expected, traceLogSourceTable[i]->enabled != 0) << key;
		EXPECT_EQ(key, (traceLogSourceTable[i]->GetCategory() + L"." + traceLogSourceTable[i]->GetShortName()).utf8_string());
	}
}

TEST_F(SettingsDialogsTest, TheSourcesGoThroughTheSettingsFileUnderTheirKeys)
{
	for (size_t i : {0u, 7u, 23u, 30u})
		traceLogSourceTable[i]->enabled = 1;
	const std::string text = SavedSettingsFile();
	// The "/" of the COP2 key makes a group of its first part.
	EXPECT_NE(std::string::npos, text.find("[TraceLogSources/IOP.Disasm.COP2]\nGPU=enabled\n")) << text;
	EXPECT_NE(std::string::npos, text.find(".SIF=enabled\n"));
	EXPECT_NE(std::string::npos, text.find("EE.Disasm.Cache=enabled\n"));
	EXPECT_NE(std::string::npos, text.find("EE.Disasm.R5900=disabled\n"));
	SetAllSources(false);
	LoadAppSettings();
	std::vector<bool> expected(31, false);
	for (size_t i : {0u, 7u, 23u, 30u})
		expected[i] = true;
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
		const std::string place = sourceRows[i].place;
		if (place == "Misc")
		{
			EXPECT_EQ(&panel, check->GetParent());
			EXPECT_NE(nullptr, panel.MiscBox()->GetItem(check));
			continue;
		}
		TraceLogGroup* group = place.compare(0, 3, "EE/") == 0 ? panel.EeGroup() : panel.IopGroup();
		const wxString sub = wxString::FromUTF8(place.substr(place.find('/') + 1));
		wxWindow* expectedParent = sub == L"General" ? static_cast<wxWindow*>(group) : group->FindSubGroup(sub);
		EXPECT_EQ(expectedParent, check->GetParent()) << sourceRows[i].key;
	}
	EXPECT_EQ(nullptr, panel.EeGroup()->FindSubGroup(L"General"));
	ScreenshotOf(*dialog, "trace_log_settings");
	dialog->Destroy();
}

TEST_F(SettingsDialogsTest, TraceLoggingAppliesOnlyWhatWasClicked)
{
	Watchdog watchdog(60, "the trace-logging dialog");
	appSettings.EmuCore.traceLog = {true, 0x3f, 0x0f};
	sysTraceLog.ee.COP0.enabled = 1;
	TraceLogSettingsDialog* dialog = new TraceLogSettingsDialog();
	ShowAndSettle(*dialog);
	EXPECT_FALSE(dialog->FindWindow(wxID_APPLY)->IsEnabled());
	const std::vector<bool> sources = SourceSwitches();

	// The master switch greys both groups; on again, each box has its own state back.
	TraceLogMiscPanel& panel = *dialog->GetPanel();
	CheckedStaticBox* disasm = panel.EeGroup()->FindSubGroup(L"Disasm");
	ClickOn(disasm->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return !disasm->GetValue(); }));
	ClickOn(panel.MasterCheck()->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return !panel.EeGroup()->IsEnabled(); }));
	EXPECT_FALSE(panel.IopGroup()->IsEnabled());
	ClickOn(panel.MasterCheck()->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return panel.EeGroup()->IsEnabled(); }));
	EXPECT_TRUE(panel.IopGroup()->IsEnabled());
	EXPECT_FALSE(panel.SourceCheck(4)->IsEnabled()) << "COP0 lies in the unticked Disasm box";
	EXPECT_TRUE(panel.SourceCheck(8)->IsEnabled());

	ClickOn(*dialog->FindWindow(wxID_OK));
	ASSERT_TRUE(PumpUntil([&] { return !IsOpen(dialog); }));
	EXPECT_TRUE(appSettings.EmuCore.traceLog.Enabled);
	EXPECT_EQ(0x3du, appSettings.EmuCore.traceLog.EE);
	EXPECT_EQ(0x0fu, appSettings.EmuCore.traceLog.IOP);
	EXPECT_EQ(sources, SourceSwitches());
	EXPECT_NE(std::string::npos, ReadTextFile(SettingsFilePathText()).find("EE.Disasm.COP0=enabled"));
}

TEST_F(SettingsDialogsTest, TraceLoggingOkWithoutAChangeChangesNothing)
{
	appSettings.EmuCore.traceLog = {false, 0x05, 0x0a};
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
		std::function<BaseSettingsBookDialog*()> create;
		const char* title;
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
		PumpUntil([&] { return !IsOpen(dialog); });
	}
}

TEST_F(SettingsDialogsTest, TheRememberedPageIsFoundIgnoringCase)
{
	appSettings.SysSettingsTabName = L"game fixes";
	appSettings.AppSettingsTabName = L"FOLDERS";
	for (BaseSettingsBookDialog* dialog : {static_cast<BaseSettingsBookDialog*>(new SysConfigDialog()),
			 static_cast<BaseSettingsBookDialog*>(new ComponentsConfigDialog())})
	{
		const int last = int(dialog->GetListbook()->GetPageCount()) - 1;
		EXPECT_EQ(last, dialog->GetListbook()->GetSelection()) << dialog->GetTitle();
		dialog->Destroy();
	}
	PumpFor(50);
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
		PumpFor(50);
		EXPECT_EQ(nullptr, wxWindow::FindWindowByName(L"Dialog:TraceLogSettings"));
	}
	// One shown without a modal loop: run modally, then destroyed.
	{
		auto* open = new TraceLogSettingsDialog();
		ShowAndSettle(*open);
		ASSERT_EQ(open, wxWindow::FindWindowByName(L"Dialog:TraceLogSettings"));
		ModalAnswerer answerer({wxID_OK});
		EXPECT_EQ(wxID_OK, OpenDialogByName<TraceLogSettingsDialog>());
		EXPECT_EQ(1u, answerer.Dialogs().size());
		PumpUntil([&] { return !IsOpen(open); });
		EXPECT_FALSE(IsOpen(open));
	}
	// One running modally already: Cancel at once, and it stays open.
	{
		auto* modal = new TraceLogSettingsDialog();
		int nested = -1;
		bool foundByName = false;
		modal->CallAfter([&] {
			foundByName = wxWindow::FindWindowByName(L"Dialog:TraceLogSettings") == modal;
			if (foundByName)
				nested = OpenDialogByName<TraceLogSettingsDialog>();
			EXPECT_TRUE(IsOpen(modal));
			modal->EndModal(wxID_CANCEL);
		});
		modal->ShowModal();
		modal->Destroy();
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
	new GatePage(dialog); // a second page of the dialog, refusing
	ShowAndSettle(*dialog);
	TraceLogMiscPanel& panel = *dialog->GetPanel();
	ClickOn(panel.SourceCheck(3)->GetCheckBox(), true); // EE "R5900 Core" on
	ClickOn(panel.IopGroup()->FindSubGroup(L"Events")->GetCheckBox(), true);
	ASSERT_TRUE(PumpUntil([&] { return panel.SourceCheck(3)->GetValue(); }));
	dialog->FindWindow(wxID_APPLY)->Enable();

	const wxString file = wxString::FromUTF8(SettingsFilePathText());
	ASSERT_TRUE(wxRemoveFile(file));
	ClickOn(*dialog->FindWindow(wxID_APPLY));
	ASSERT_TRUE(PumpUntil([&] { return wxFileExists(file); })) << "Apply saves even when refused";
	// The bits roll back with the configuration; the sources stay as the panel set them.
	EXPECT_EQ(0x0fu, appSettings.EmuCore.traceLog.IOP);
	EXPECT_EQ(1, sysTraceLog.ee.R5900.enabled);

	ASSERT_TRUE(wxRemoveFile(file));
	ClickOn(*dialog->FindWindow(wxID_OK));
	PumpFor(300);
	EXPECT_TRUE(IsOpen(dialog));
	EXPECT_FALSE(wxFileExists(file)) << "a refused OK saves nothing";
	dialog->Destroy();
	PumpUntil([&] { return !IsOpen(dialog); });
	pageScript = PageScript();
}
