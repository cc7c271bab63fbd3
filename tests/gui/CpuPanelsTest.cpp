// The EE/IOP and VU pages with their advanced groups in a settings book: what a stored
// configuration shows, what clicks apply (and what the settings file then holds), the greyed
// groups of a host without SSE2 and what "Restore Defaults" picks there, and the sanitising
// of both SSE words by either group.
#include "SettingsPageFixture.h"

#include "Watchdog.h"
#include "emitter/HostCpu.h"
#include "gui/CheckedControls.h"
#include "gui/CpuPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbook.h>
#include <wx/radiobut.h>

namespace
{
	using CpuDialog = PageHostDialog<EeIopCpuPanel, VuCpuPanel>;

	// Searches below the given page only. Both pages carry a button with this id, so a search from
	// the dialog could return the other page's.
	wxButton& RestoreButton(wxWindow& page)
	{
		auto* button = dynamic_cast<wxButton*>(page.FindWindow(wxID_DEFAULT));
		EXPECT_NE(nullptr, button);
		return *button;
	}

	// A click toggles the box, so it is sent only when the value differs. A second click on a box
	// that is already right would undo it. The closing check catches a click that did not land.
	void SetBox(CheckBoxWithSubtext& box, bool on)
	{
		if (box.GetValue() != on)
			ClickOn(box.GetCheckBox(), true);
		EXPECT_EQ(on, box.GetValue());
	}

	// Changes the group by a click on the item's button, as a user would, then checks that the
	// group took it. Indices follow the item order, with 0 the interpreter, "none" or lowest mode.
	void Select(RadioButtonPanel& group, int index)
	{
		ClickOn(*group.GetButton(index), true);
		EXPECT_EQ(index, group.GetSelection());
	}

	// Returns a reference into the global settings, so writes through it count at once. The tests
	// call it afresh each time, also after appSettings was assigned anew.
	RecompilerConfig& Rec()
	{
		return appSettings.EmuCore.cpu.recompiler;
	}

	class CpuPanelsTest : public SettingsPageTest
	{
	protected:
		void SetUp() override
		{
			SettingsPageTest::SetUp();
			// Every test starts with SSE2 reported, whatever the real host has, so that the EE and
			// VU groups are usable. Saving the bits first lets a test clear the flag without
			// affecting later ones.
			savedFeatures = hostCpu.FeatureBits;
			hostCpu.FeatureBits |= HostCpu_SSE2;
		}
		void TearDown() override
		{
			// Put back even after a failed assertion, since TearDown still runs then. hostCpu is
			// global and outlives the fixture.
			hostCpu.FeatureBits = savedFeatures;
			SettingsPageTest::TearDown();
		}

		// The dialog on its VU page.
		CpuDialog* OpenOnVuPage()
		{
			// Created on the heap as wxWidgets expects of a window ended by Destroy(). The caller
			// has to call that, because nothing here keeps the pointer.
			auto* dialog = new CpuDialog;
			ShowAndSettle(*dialog);
			dialog->GetListbook()->SetSelection(1);
			PumpFor(100);
			return dialog;
		}

		u32 savedFeatures = 0;
		// googletest builds a new fixture for each test, so the limit covers one test together
		// with its SetUp and TearDown, not the whole suite.
		Watchdog watchdog{120, "CPU pages test"};
	};
}

TEST_F(CpuPanelsTest, TheVuChoicesShowAndStoreTheirTwoBits)
{
	struct Case
	{
		const char* what;
		bool enable, micro; // stored
		int shown;
		bool appliedEnable, appliedMicro; // after an Apply without a click
	};
	// The last row is the odd one: the micro bit is stored without the enable bit. The page shows
	// item 0 for it, and an Apply without a click writes the pair of item 0, which clears the
	// micro bit.
	const Case cases[] = {
		{"interpreter", false, false, 0, false, false},
		{"microVU", true, true, 1, true, true},
		{"superVU", true, false, 2, true, false},
		{"disabled microVU", false, true, 0, false, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Rec().Set(c.enable, Rec_EnableVU1);
		Rec().Set(c.micro, Rec_UseMicroVU1);
		// VU0 gets the opposite of both VU1 bits, so a page that mixed up the units would fail.
		// For superVU, VU1 holds true/false and must show 2, while VU0 holds false/true, which
		// would show 0.
		Rec().Set(!c.enable, Rec_EnableVU0);
		Rec().Set(!c.micro, Rec_UseMicroVU0);
		CpuDialog* dialog = OpenOnVuPage();
		VuCpuPanel& page = *dialog->Second();
		EXPECT_EQ(c.shown, page.GetVu1()->GetSelection());
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(c.appliedEnable, Rec().Get(Rec_EnableVU1));
		EXPECT_EQ(c.appliedMicro, Rec().Get(Rec_UseMicroVU1));
		dialog->Destroy();
		// Destroy() on a top-level window only schedules the deletion. Pumping lets the old dialog
		// go before the next case opens its own.
		PumpFor(20);
	}

	// Clicks on VU0's items store its pair; the file carries them under their keys.
	const struct
	{
		int item;
		bool enable, micro;
		const char* enableLine;
		const char* microLine;
	} clicks[] = {
		{0, false, false, "EnableVU0=disabled", "UseMicroVU0=disabled"},
		{2, true, false, "EnableVU0=enabled", "UseMicroVU0=disabled"},
		{1, true, true, "EnableVU0=enabled", "UseMicroVU0=enabled"},
	};
	// The last case above left VU0 enabled without micro, which is item 2. The click order 0, 2, 1
	// therefore moves the selection each time, and no row passes on a value that was already
	// there.
	CpuDialog* dialog = OpenOnVuPage();
	for (const auto& c : clicks)
	{
		SCOPED_TRACE(c.item);
		Select(*dialog->Second()->GetVu0(), c.item);
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(c.enable, Rec().Get(Rec_EnableVU0));
		EXPECT_EQ(c.micro, Rec().Get(Rec_UseMicroVU0));
		const std::string file = SavedSettingsFile();
		EXPECT_NE(std::string::npos, file.find(c.enableLine)) << file;
		EXPECT_NE(std::string::npos, file.find(c.microLine)) << file;
	}
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, TheEeAndIopItemsStoreTheirBitsAndTheFileReadsBack)
{
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	EeIopCpuPanel& page = *dialog->First();
	EXPECT_EQ(1, page.GetEe()->GetSelection());
	EXPECT_EQ(1, page.GetIop()->GetSelection());
	EXPECT_TRUE(page.GetEe()->IsEnabled());
	// One unit is changed first to show that the other keeps its bit. Afterwards both are swapped,
	// so that a bit written to the wrong unit cannot go unnoticed.
	Select(*page.GetEe(), 0);
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(Rec().Get(Rec_EnableEE));
	EXPECT_TRUE(Rec().Get(Rec_EnableIOP));
	Select(*page.GetIop(), 0);
	Select(*page.GetEe(), 1);
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_TRUE(Rec().Get(Rec_EnableEE));
	EXPECT_FALSE(Rec().Get(Rec_EnableIOP));
	SaveAppSettings();
	dialog->Destroy();

	// Back to the defaults, where both units are recompiled as the dialog showed at first. The
	// cleared IOP bit found below can then only come from the file.
	appSettings = AppSettings();
	LoadAppSettings();
	EXPECT_TRUE(Rec().Get(Rec_EnableEE));
	EXPECT_FALSE(Rec().Get(Rec_EnableIOP));
}

TEST_F(CpuPanelsTest, WithoutSse2TheEeAndVuGroupsAreGreyAndDefaultsPickTheInterpretersButTheIopRecompiler)
{
	// Cleared before the dialog is built, so the pages see a host without SSE2 from their
	// construction on.
	hostCpu.FeatureBits &= ~HostCpu_SSE2;
	// The IOP starts on its interpreter, so that the 1 expected after the restore is a real change
	// and not the stored value left alone.
	Rec().Set(false, Rec_EnableIOP);
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	EeIopCpuPanel& ee = *dialog->First();
	EXPECT_FALSE(ee.GetEe()->IsEnabled());
	EXPECT_FALSE(ee.GetEe()->IsItemEnabled(1));
	EXPECT_TRUE(ee.GetIop()->IsEnabled());
	EXPECT_TRUE(ee.GetIop()->IsItemEnabled(1));
	ClickOn(RestoreButton(ee));
	EXPECT_EQ(0, ee.GetEe()->GetSelection());
	EXPECT_EQ(1, ee.GetIop()->GetSelection());

	dialog->GetListbook()->SetSelection(1);
	PumpFor(100);
	VuCpuPanel& vu = *dialog->Second();
	for (RadioButtonPanel* group : {vu.GetVu0(), vu.GetVu1()})
	{
		EXPECT_FALSE(group->IsEnabled());
		EXPECT_FALSE(group->IsItemEnabled(1));
		EXPECT_FALSE(group->IsItemEnabled(2));
		// An item may have no subtext, in which case the getter gives null and there is nothing to
		// be greyed.
		EXPECT_FALSE(group->GetSubText(1) && group->GetSubText(1)->IsEnabled());
	}
	ClickOn(RestoreButton(vu));
	EXPECT_EQ(0, vu.GetVu0()->GetSelection());
	EXPECT_EQ(0, vu.GetVu1()->GetSelection());
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, RestoreDefaultsChangesNothingUntilApplyThenStoresTheDefaults)
{
	Rec().bits = 0; // every unit interpreted, no clamping
	appSettings.EmuCore.cpu.fpuMxcsr = 0x1F80;
	appSettings.EmuCore.cpu.vuMxcsr = 0x1F80;
	// A full copy, not a reference: the comparison further down needs the values from before the
	// clicks on both pages.
	const EmuCoreConfig before = appSettings.EmuCore;
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	EeIopCpuPanel& ee = *dialog->First();
	EXPECT_EQ(0, ee.GetAdvanced()->GetRoundMode()->GetSelection());
	EXPECT_EQ(0, ee.GetAdvanced()->GetClampMode()->GetSelection());
	ClickOn(RestoreButton(ee));
	EXPECT_EQ(1, ee.GetEe()->GetSelection());
	EXPECT_EQ(3, ee.GetAdvanced()->GetRoundMode()->GetSelection());
	EXPECT_EQ(1, ee.GetAdvanced()->GetClampMode()->GetSelection());
	EXPECT_TRUE(ee.GetAdvanced()->GetFlushToZero()->GetValue());
	EXPECT_TRUE(ee.GetAdvanced()->GetDenormalsAreZero()->GetValue());
	dialog->GetListbook()->SetSelection(1);
	PumpFor(100);
	ClickOn(RestoreButton(*dialog->Second()));
	EXPECT_EQ(1, dialog->Second()->GetVu0()->GetSelection());
	EXPECT_EQ(1, dialog->Second()->GetAdvanced()->GetClampMode()->GetSelection());
	EXPECT_TRUE(before == appSettings.EmuCore) << "nothing stored before Apply";

	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	const CpuConfig& cpu = appSettings.EmuCore.cpu;
	// Both words come from the restored controls, round mode 3 with both boxes ticked, and no
	// longer from the 0x1F80 stored at the start.
	EXPECT_EQ(0xFFC0u, cpu.fpuMxcsr);
	EXPECT_EQ(0xFFC0u, cpu.vuMxcsr);
	// EE, IOP, both VUs recompiled with microVU, normal clamping of both.
	EXPECT_EQ((1u << Rec_EnableEE) | (1u << Rec_EnableIOP) | (1u << Rec_EnableVU0) | (1u << Rec_EnableVU1) |
				  (1u << Rec_UseMicroVU0) | (1u << Rec_UseMicroVU1) | (1u << Rec_vuOverflow) | (1u << Rec_fpuOverflow),
		Rec().bits);
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, TheRoundModeAndTheBoxesMakeTheWordOverTheExceptionMasks)
{
	struct Case
	{
		int round;
		bool flushToZero, denormalsAreZero;
		u32 word;
	};
	// Each word is 0x1F80, the exception masks, plus the round mode times 0x2000, plus 0x8000 for
	// flush to zero and 0x0040 for denormals are zero. The third row gives 0x1F80 + 0x2000 +
	// 0x8000 = 0xBF80.
	const Case cases[] = {
		{0, false, false, 0x1F80},
		{3, true, true, 0xFFC0},
		{1, true, false, 0xBF80},
		{2, false, true, 0x5FC0},
	};
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	AdvancedOptionsFPU& fpu = *dialog->First()->GetAdvanced();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.word);
		// The dialog stays open over all cases, so the controls start from the previous row. That
		// is why every control is set here, including those that a row leaves unticked.
		Select(*fpu.GetRoundMode(), c.round);
		SetBox(*fpu.GetFlushToZero(), c.flushToZero);
		SetBox(*fpu.GetDenormalsAreZero(), c.denormalsAreZero);
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(c.word, appSettings.EmuCore.cpu.fpuMxcsr);
	}
	// The last word shown again after a reload of the file.
	SaveAppSettings();
	// The defaults show round mode 3 and both boxes ticked. If the file had not carried 0x5FC0,
	// the checks below would meet those instead.
	appSettings = AppSettings();
	LoadAppSettings();
	fpu.OnSettingsChanged();
	EXPECT_EQ(2, fpu.GetRoundMode()->GetSelection());
	EXPECT_FALSE(fpu.GetFlushToZero()->GetValue());
	EXPECT_TRUE(fpu.GetDenormalsAreZero()->GetValue());
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, TheClampingLevelsShowTheStrongestBitAndApplyEveryBitBelowIt)
{
	struct Case
	{
		const char* what;
		bool normal, extra, strongest; // stored
		int shown;
		bool appliedNormal, appliedExtra, appliedStrongest;
	};
	// The levels are cumulative. A strong bit stored alone selects its level, and Apply then fills
	// in the weaker ones: "strongest alone" shows 3 and ends with all three bits set, "extra
	// alone" shows 2 and ends with two.
	const Case cases[] = {
		{"none", false, false, false, 0, false, false, false},
		{"normal", true, false, false, 1, true, false, false},
		{"extra alone", false, true, false, 2, true, true, false},
		{"strongest alone", false, false, true, 3, true, true, true},
	};
	const struct Group
	{
		const char* name;
		int normal, extra, strongest;
		int page;
	} groups[] = {
		{"FPU", Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode, 0},
		{"VU", Rec_vuOverflow, Rec_vuExtraOverflow, Rec_vuSignOverflow, 1},
	};
	for (const Group& g : groups)
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(g.name) + ": " + c.what);
			// Starts every case from fresh defaults. Apply writes the bits of both pages, so the
			// results of one case would otherwise be the stored state of the next.
			appSettings.EmuCore = EmuCoreConfig();
			Rec().Set(c.normal, g.normal);
			Rec().Set(c.extra, g.extra);
			Rec().Set(c.strongest, g.strongest);
			auto* dialog = new CpuDialog;
			ShowAndSettle(*dialog);
			// The cast gives both arms of the conditional one type, as pointers to two different
			// derived groups have no common type of their own.
			AdvancedOptionsBase* group = g.page == 0 ? static_cast<AdvancedOptionsBase*>(dialog->First()->GetAdvanced())
													 : dialog->Second()->GetAdvanced();
			EXPECT_EQ(c.shown, group->GetClampMode()->GetSelection());
			ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
			EXPECT_EQ(c.appliedNormal, Rec().Get(g.normal));
			EXPECT_EQ(c.appliedExtra, Rec().Get(g.extra));
			EXPECT_EQ(c.appliedStrongest, Rec().Get(g.strongest));
			dialog->Destroy();
			PumpFor(20);
		}
	// The labels of the third item differ between the two groups.
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	// The same text stands for level 2 in one group and level 3 in the other, so levels have to be
	// compared by index and not by label.
	EXPECT_EQ(L"Extra + Preserve Sign", dialog->First()->GetAdvanced()->GetClampMode()->Item(2).label);
	EXPECT_EQ(L"Full", dialog->First()->GetAdvanced()->GetClampMode()->Item(3).label);
	EXPECT_EQ(L"Extra", dialog->Second()->GetAdvanced()->GetClampMode()->Item(2).label);
	EXPECT_EQ(L"Extra + Preserve Sign", dialog->Second()->GetAdvanced()->GetClampMode()->Item(3).label);
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, EitherGroupsApplyClearsTheFlagsAndMasksTheExceptionsOfBothWords)
{
	// Flags set, every exception unmasked, round mode 2, both denormal bits.
	const u32 dirty = 0x003F | 0x4000 | 0x8040;
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	// The group's own word comes from its controls (the defaults shown), the other one keeps
	// its round mode and denormal bits.
	const struct
	{
		AdvancedOptionsBase* group;
		u32 fpu, vu;
	} cases[] = {
		{dialog->First()->GetAdvanced(), 0xFFC0, 0xDFC0},
		{dialog->Second()->GetAdvanced(), 0xDFC0, 0xFFC0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.group->GetName().utf8_string());
		// Both words are dirtied again for each case, because the Apply of the previous one
		// cleaned both.
		appSettings.EmuCore.cpu.fpuMxcsr = dirty;
		appSettings.EmuCore.cpu.vuMxcsr = dirty;
		// Called on the group itself and not through ApplyPages(), so that the other group cannot
		// be the one that cleaned its word.
		c.group->Apply();
		EXPECT_EQ(c.fpu, appSettings.EmuCore.cpu.fpuMxcsr);
		EXPECT_EQ(c.vu, appSettings.EmuCore.cpu.vuMxcsr);
	}
	dialog->Destroy();
}

TEST_F(CpuPanelsTest, ScreenshotsOfBothPages)
{
	auto* dialog = new CpuDialog;
	ShowAndSettle(*dialog);
	ScreenshotOf(*dialog, "cpu-ee-iop-page");
	dialog->GetListbook()->SetSelection(1);
	// The newly selected page needs time to be laid out and painted, or the picture could still
	// show the previous one.
	PumpFor(150);
	ScreenshotOf(*dialog, "cpu-vu-page");
	dialog->Destroy();
}
