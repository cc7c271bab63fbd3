// The EE/IOP and VU pages and their advanced recompiler options (see CpuPanels.h).
#include "CpuPanels.h"

#include "AppConfig.h"
#include "CheckedControls.h"

#include "Utilities/Translation.h"
#include "emitter/CpuDetect.h"
#include "emitter/HostCpu.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/statline.h>

namespace
{
	// Gates the recompiler choices of the EE, VU0 and VU1 groups below; the IOP group does not
	// depend on it.
	bool HostHasSse2()
	{
		return (hostCpu.FeatureBits & HostCpu_SSE2) != 0;
	}

	RadioItem Item(const char* label, const char* toolTip = nullptr)
	{
		// The sub-label is left empty, so Realize creates bare buttons without explanatory text or
		// the gap below it.
		return RadioItem(TranslateText(label), wxString(), TranslateToString(toolTip));
	}

	// A radio group in a static box of its own, realised.
	RadioButtonPanel* NewGroup(wxWindow* parent, const wxString& caption, const std::vector<RadioItem>& items, int defaultItem)
	{
		auto* group = new RadioButtonPanel(parent, items);
		group->WrapInStaticBox(caption);
		group->Realize();
		// This only highlights the recommended item. The selection itself comes from
		// OnSettingsChanged or from Restore Defaults.
		group->SetDefaultItem(defaultItem);
		return group;
	}

	// Two groups side by side, a line, the advanced group, and "Restore Defaults" at the right.
	void LayOutCpuPage(wxPanelWithHelpers& page, wxWindow& left, wxWindow& right, wxWindow& advanced)
	{
		// The sizers only position the groups, which must already be children of the page. Both
		// columns grow equally.
		auto* columns = new wxFlexGridSizer(2, 0, 0);
		columns->AddGrowableCol(0, 1);
		columns->AddGrowableCol(1, 1);
		columns->Add(&left, wxSizerFlags().Expand().Border(wxALL, 4));
		columns->Add(&right, wxSizerFlags().Expand().Border(wxALL, 4));
		wxSizer& sizer = *page.GetSizer();
		sizer.Add(columns, wxSizerFlags().Expand());
		sizer.Add(new wxStaticLine(&page), wxSizerFlags().Expand().Border(wxALL, 4));
		sizer.Add(&advanced, wxSizerFlags().Expand().Border(wxALL, 4));
		sizer.AddSpacer(12);
		// The button has no handler of its own: each page binds wxID_DEFAULT on itself and
		// receives the click as it propagates up.
		sizer.Add(new wxButton(&page, wxID_DEFAULT, TranslateText("Restore Defaults")),
			wxSizerFlags().Right().Border(wxALL, 4));
	}

	// Item 1 (the recompiler) where the host can run it, else the interpreter.
	void SelectRecompilerIfEnabled(RadioButtonPanel& group)
	{
		// A window counts as disabled when its parent is, so switching off a whole group is enough
		// to make this fall back to item 0.
		group.SetSelection(group.IsItemEnabled(1) ? 1 : 0);
	}

	// The lookup goes by window name, so the string must match the SetName call in the group's
	// constructor. If no window is found, or it has another type, the cast gives null and nothing
	// happens.
	template <typename Group>
	void ApplyDefaultsOfGroupNamed(const wxString& name)
	{
		if (auto* group = dynamic_cast<Group*>(wxWindow::FindWindowByName(name)))
			group->ApplyDefaults();
	}

	// 3 if the strongest bit is set, else 2, 1 or 0 by the weaker ones.
	int ClampLevel(const RecompilerConfig& rec, int normal, int extra, int strongest)
	{
		// The strongest bit is tested first, so it decides even if the weaker bits are clear.
		if (rec.Get(strongest))
			return 3;
		if (rec.Get(extra))
			return 2;
		return rec.Get(normal) ? 1 : 0;
	}

	// Levels are cumulative: level 2 sets normal and extra and clears strongest, while level 0
	// clears all three. ClampLevel turns each of these patterns back into the same level.
	void StoreClampLevel(RecompilerConfig& rec, int level, int normal, int extra, int strongest)
	{
		rec.Set(level >= 1, normal);
		rec.Set(level >= 2, extra);
		rec.Set(level >= 3, strongest);
	}
}

// ----------------------------------------------------------------------------------------

AdvancedOptionsBase::AdvancedOptionsBase(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	// The order is part of the stored format: the item's index is used directly as the MXCSR
	// rounding mode, from 0 for nearest to 3 for truncation. Reordering the items would change
	// what is saved.
	roundMode = new RadioButtonPanel(this, {Item("Nearest"), Item("Negative"), Item("Positive"), Item("Chop / Zero")});
	roundMode->WrapInStaticBox(TranslateText("Round Mode"));
	// Only the two levels common to both units are listed. The group stays unrealized so that
	// FinishGroup can append the other two.
	clampMode = new RadioButtonPanel(this, {Item("None"), Item("Normal")});
	clampMode->WrapInStaticBox(TranslateText("Clamping Mode"));
	flushToZero = new CheckBoxWithSubtext(this, TranslateText("Flush to Zero"), wxString());
	denormalsAreZero = new CheckBoxWithSubtext(this, TranslateText("Denormals are Zero"), wxString());

	auto* grid = new wxFlexGridSizer(4, 0, 0);
	grid->AddGrowableCol(0, 17);
	grid->AddGrowableCol(1, 22);
	grid->AddGrowableCol(2, 1);
	grid->AddGrowableCol(3, 19);
	grid->Add(roundMode, wxSizerFlags().Expand().Border(wxALL, 4));
	grid->Add(clampMode, wxSizerFlags().Expand().Border(wxALL, 4));
	// Fills the third column's cell; without it the check boxes would land there instead of in the
	// fourth.
	grid->AddSpacer(0);
	auto* boxes = new wxBoxSizer(wxVERTICAL);
	boxes->AddSpacer(12);
	boxes->Add(flushToZero, wxSizerFlags().Expand());
	boxes->Add(denormalsAreZero, wxSizerFlags().Expand());
	boxes->AddSpacer(4);
	grid->Add(boxes, wxSizerFlags().Expand());
	GetSizer()->Add(grid, wxSizerFlags().Expand());
}

// Each derived constructor calls this to complete the group. The last two clamp items must be
// appended before Realize, since later items get no windows. The highlighted indices 3 and 1 match
// the ones ApplyDefaults selects.
void AdvancedOptionsBase::FinishGroup(const wxString& caption, const char* thirdClamp, const char* fourthClamp)
{
	WrapInStaticBox(caption);
	clampMode->Append(Item(thirdClamp));
	clampMode->Append(Item(fourthClamp));
	roundMode->Realize();
	roundMode->SetDefaultItem(3);
	clampMode->Realize();
	clampMode->SetDefaultItem(1);
}

// Changes the controls only; the configuration is written later by Apply.
void AdvancedOptionsBase::ApplyDefaults()
{
	roundMode->SetSelection(3);
	clampMode->SetSelection(1);
	denormalsAreZero->SetValue(true);
	flushToZero->SetValue(true);
}

// Replaces the rounding mode and the two denormal bits in the caller's word and leaves its other
// bits alone, so the caller decides what those start from.
void AdvancedOptionsBase::ApplyRoundmode(u32& mxcsr)
{
	mxcsr = MxcsrWord(mxcsr).WithRoundingMode(static_cast<u32>(roundMode->GetSelection())).bitmask;
	mxcsr = denormalsAreZero->GetValue() ? (mxcsr | MxcsrDenormalsAreZero) : (mxcsr & ~MxcsrDenormalsAreZero);
	mxcsr = flushToZero->GetValue() ? (mxcsr | MxcsrFlushToZero) : (mxcsr & ~MxcsrFlushToZero);
}

void AdvancedOptionsBase::LoadRoundmode(u32 mxcsr)
{
	flushToZero->SetValue((mxcsr & MxcsrFlushToZero) != 0);
	denormalsAreZero->SetValue((mxcsr & MxcsrDenormalsAreZero) != 0);
	// The inverse of ApplyRoundmode: a stored mode of 3 selects "Chop / Zero".
	if (roundMode->IsRealized())
		roundMode->SetSelection(static_cast<int>(MxcsrWord(mxcsr).RoundingMode()));
}

// Runs last in both Apply methods and covers both control words and the recompiler options, so
// applying one page also tidies the values belonging to the other.
void AdvancedOptionsBase::SanitiseCpuConfig()
{
	CpuConfig& cpu = appSettings.EmuCore.cpu;
	cpu.fpuMxcsr = MxcsrWord(cpu.fpuMxcsr).ClearFlags().MaskAll().bitmask;
	cpu.vuMxcsr = MxcsrWord(cpu.vuMxcsr).ClearFlags().MaskAll().bitmask;
	cpu.recompiler.ApplySanityCheck();
}

AdvancedOptionsFPU::AdvancedOptionsFPU(wxWindow* parent)
	: AdvancedOptionsBase(parent)
{
	// Restore Defaults on the EE/IOP page finds this group by this name.
	SetName(L"AdvancedOptionsFPU");
	FinishGroup(TranslateText("EE/FPU Advanced Recompiler Options"), "Extra + Preserve Sign", "Full");
}

void AdvancedOptionsFPU::Apply()
{
	CpuConfig& cpu = appSettings.EmuCore.cpu;
	// Starts from a fixed word, so no bit of the previous setting is carried over; ApplyRoundmode
	// then fills in the user's choices.
	cpu.fpuMxcsr = 0xFFC0;
	ApplyRoundmode(cpu.fpuMxcsr);
	// The clamp index is the level: "Extra + Preserve Sign" is 2 here and sets the first two bits,
	// "Full" is 3 and sets all of them.
	StoreClampLevel(cpu.recompiler, clampMode->GetSelection(), Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode);
	SanitiseCpuConfig();
}

void AdvancedOptionsFPU::OnSettingsChanged()
{
	const CpuConfig& cpu = appSettings.EmuCore.cpu;
	LoadRoundmode(cpu.fpuMxcsr);
	if (clampMode->IsRealized())
		clampMode->SetSelection(ClampLevel(cpu.recompiler, Rec_fpuOverflow, Rec_fpuExtraOverflow, Rec_fpuFullMode));
}

AdvancedOptionsVU::AdvancedOptionsVU(wxWindow* parent)
	: AdvancedOptionsBase(parent)
{
	SetName(L"AdvancedOptionsVU");
	// The captions differ in position from the FPU group: "Extra + Preserve Sign" is level 3 here,
	// the one that sets Rec_vuSignOverflow.
	FinishGroup(TranslateText("VU0 / VU1 Advanced Recompiler Options"), "Extra", "Extra + Preserve Sign");
}

void AdvancedOptionsVU::Apply()
{
	CpuConfig& cpu = appSettings.EmuCore.cpu;
	cpu.vuMxcsr = 0xFFC0;
	ApplyRoundmode(cpu.vuMxcsr);
	StoreClampLevel(cpu.recompiler, clampMode->GetSelection(), Rec_vuOverflow, Rec_vuExtraOverflow, Rec_vuSignOverflow);
	SanitiseCpuConfig();
}

void AdvancedOptionsVU::OnSettingsChanged()
{
	const CpuConfig& cpu = appSettings.EmuCore.cpu;
	LoadRoundmode(cpu.vuMxcsr);
	// Uses the same three bits in the same order as Apply; the two calls must be changed together.
	if (clampMode->IsRealized())
		clampMode->SetSelection(ClampLevel(cpu.recompiler, Rec_vuOverflow, Rec_vuExtraOverflow, Rec_vuSignOverflow));
}

// ----------------------------------------------------------------------------------------

EeIopCpuPanel::EeIopCpuPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	eeRadio = NewGroup(this, L"EmotionEngine",
		{Item("Interpreter", "Quite possibly the slowest thing in the universe."),
			Item("Recompiler", "Performs just-in-time binary translation of 64-bit MIPS-IV machine code to x86.")},
		1);
	iopRadio = NewGroup(this, L"IOP",
		{Item("Interpreter", "Pretty slow; provided for diagnostic purposes only."),
			Item("Recompiler", "Performs just-in-time binary translation of 32-bit MIPS-I machine code to x86.")},
		1);
	advanced = new AdvancedOptionsFPU(this);
	LayOutCpuPage(*this, *eeRadio, *iopRadio, *advanced);
	Bind(wxEVT_BUTTON, &EeIopCpuPanel::OnRestoreDefaults, this, wxID_DEFAULT);
}

// Writes only the two enable bits. The advanced options are stored by AdvancedOptionsFPU::Apply,
// which is not called from here.
void EeIopCpuPanel::Apply()
{
	RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	rec.Set(eeRadio->GetSelection() != 0, Rec_EnableEE);
	rec.Set(iopRadio->GetSelection() != 0, Rec_EnableIOP);
}

void EeIopCpuPanel::OnSettingsChanged()
{
	const RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	// Without SSE2 the whole group is greyed out, yet the stored choice is still selected below,
	// so Apply writes the same value back.
	eeRadio->Enable(HostHasSse2());
	if (eeRadio->IsRealized())
		eeRadio->SetSelection(rec.Get(Rec_EnableEE) ? 1 : 0);
	if (iopRadio->IsRealized())
		iopRadio->SetSelection(rec.Get(Rec_EnableIOP) ? 1 : 0);
}

void EeIopCpuPanel::OnRestoreDefaults(wxCommandEvent& event)
{
	// Relies on the enabled state last set by OnSettingsChanged: without SSE2 the EE group falls
	// back to the interpreter.
	SelectRecompilerIfEnabled(*eeRadio);
	SelectRecompilerIfEnabled(*iopRadio);
	ApplyDefaultsOfGroupNamed<AdvancedOptionsFPU>(L"AdvancedOptionsFPU");
	// Lets the click travel on to handlers further up.
	event.Skip();
}

// ----------------------------------------------------------------------------------------

namespace
{
	// VuChoice, LoadVuGroup and VuCpuPanel::Apply all depend on this order of items.
	std::vector<RadioItem> VuItems()
	{
		return {Item("Interpreter", "Vector Unit Interpreter. Slow and not very compatible. Only use for diagnostics."),
			Item("microVU Recompiler", "New Vector Unit recompiler with much improved compatibility. Recommended."),
			Item("superVU Recompiler [legacy]", "Useful for diagnosing bugs or clamping issues in the new mVU recompiler.")};
	}

	// 0 interpreter, 1 microVU, 2 superVU.
	int VuChoice(const RecompilerConfig& rec, int enable, int micro)
	{
		// The enable bit decides first: with it clear the result is 0, even if the microVU bit is
		// set.
		if (!rec.Get(enable))
			return 0;
		return rec.Get(micro) ? 1 : 2;
	}

	void LoadVuGroup(RadioButtonPanel& group, int choice, bool recompilers)
	{
		group.Enable(recompilers);
		group.EnableItem(1, recompilers);
		group.EnableItem(2, recompilers);
		// The choice is shown even when the recompilers are disabled, so the selection keeps
		// reflecting the configuration.
		if (group.IsRealized())
			group.SetSelection(choice);
	}
}

VuCpuPanel::VuCpuPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	vu0Radio = NewGroup(this, L"VU0", VuItems(), 1);
	vu1Radio = NewGroup(this, L"VU1", VuItems(), 1);
	advanced = new AdvancedOptionsVU(this);
	LayOutCpuPage(*this, *vu0Radio, *vu1Radio, *advanced);
	Bind(wxEVT_BUTTON, &VuCpuPanel::OnRestoreDefaults, this, wxID_DEFAULT);
}

void VuCpuPanel::Apply()
{
	RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	const int vu0 = vu0Radio->GetSelection();
	const int vu1 = vu1Radio->GetSelection();
	// Two bits encode three choices: 1 sets both, 2 sets only the enable bit, and 0 clears both.
	// VuChoice reads them back the same way.
	rec.Set(vu0 > 0, Rec_EnableVU0);
	rec.Set(vu1 > 0, Rec_EnableVU1);
	rec.Set(vu0 == 1, Rec_UseMicroVU0);
	rec.Set(vu1 == 1, Rec_UseMicroVU1);
}

void VuCpuPanel::OnSettingsChanged()
{
	const RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	const bool sse2 = HostHasSse2();
	LoadVuGroup(*vu0Radio, VuChoice(rec, Rec_EnableVU0, Rec_UseMicroVU0), sse2);
	LoadVuGroup(*vu1Radio, VuChoice(rec, Rec_EnableVU1, Rec_UseMicroVU1), sse2);
}

void VuCpuPanel::OnRestoreDefaults(wxCommandEvent& event)
{
	// Selects microVU where it is enabled, otherwise the interpreter; superVU is never a default.
	SelectRecompilerIfEnabled(*vu0Radio);
	SelectRecompilerIfEnabled(*vu1Radio);
	ApplyDefaultsOfGroupNamed<AdvancedOptionsVU>(L"AdvancedOptionsVU");
	event.Skip();
}
