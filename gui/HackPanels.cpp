// The game-fixes and speed-hacks pages (see HackPanels.h).
#include "HackPanels.h"

#include "AppConfig.h"
#include "CheckedControls.h"
#include "GameIndexDatabase.h"
#include "OrvexApp.h"

#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/statline.h>

namespace
{
	// The master box sits on its sub-text with 1 pixel to spare.
	void TightenBelowSubtext(CheckBoxWithSubtext& box)
	{
		if (wxSizerItem* item = box.GetSubTextItem())
			item->SetBorder(1);
	}
}

// Only the master box gets its value here. The single fixes are filled in by OnSettingsChanged,
// which in turn leaves the master box alone.
GamefixesPanel::GamefixesPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	struct Fix
	{
		wxString label, toolTip;
	};
	// A row's position is the fix's index: the loops below and in Apply and OnSettingsChanged pass
	// the same number to the configuration. A row put in the wrong place would tie its label to
	// another fix, and a missing row would still compile, with empty texts.
	const Fix table[Gamefix_Count] = {
		{TranslateText("VU Add Hack - Fixes Tri-Ace games boot crash."),
			TranslateText("Games that need this hack to boot:\n * Star Ocean 3\n * Radiata Stories\n * Valkyrie Profile 2")},
		{TranslateText("VU Clip Flag Hack - For Persona games (SuperVU recompiler only!)"), wxString()},
		{TranslateText("FPU Compare Hack - For Digimon Rumble Arena 2."), wxString()},
		{TranslateText("FPU Multiply Hack - For Tales of Destiny."), wxString()},
		{TranslateText("FPU Negative Div Hack - For Gundam games."), wxString()},
		{TranslateText("VU XGkick Hack - For Erementar Gerad."), wxString()},
		{TranslateText("FFX videos fix - Fixes bad graphics overlay in FFX videos."), wxString()},
		{TranslateText("EE timing hack - Multi purpose hack. Try if all else fails."),
			TranslateKeyed(".Tooltip:Gamefixes:EE Timing Hack",
				"Known to affect following games:\n * Digital Devil Saga (Fixes FMV and crashes)\n * SSX (Fixes bad graphics "
				"and crashes)\n * Resident Evil: Dead Aim (Causes garbled textures)")},
		{TranslateText("Skip MPEG hack - Skips videos/FMVs in games to avoid game hanging/freezes."), wxString()},
		{TranslateText("OPH Flag hack - Try if your game freezes showing the same frame."),
			TranslateKeyed(".Tooltip:Gamefixes:OPH Flag hack",
				"Known to affect following games:\n * Bleach Blade Battler\n * Growlanser II and III\n * Wizardry")},
	};

	auto* group = new wxPanelWithHelpers(this, TranslateText("Gamefixes"));
	for (int index = 0; index < Gamefix_Count; ++index)
	{
		fixes[index] = new CheckBoxWithSubtext(group, table[index].label, wxString());
		// Rows without a tool tip hold an empty string, and their boxes are left without one.
		if (!table[index].toolTip.empty())
			fixes[index]->SetToolTip(table[index].toolTip);
		group->GetSizer()->Add(fixes[index], wxSizerFlags().Expand());
	}

	master = new CheckBoxWithSubtext(this, TranslateText("Enable game fixes"),
		TranslateKeyed(".Panel:Gamefixes:Compat Warning",
			"Gamefixes can fix wrong emulation in some games. However it can cause compatibility or performance issues "
			"in other games.  You will need to turn off fixes manually when changing games."));
	master->SetToolTip(TranslateText("The safest way to make sure that all game fixes are completely disabled."));
	TightenBelowSubtext(*master);
	master->SetValue(appSettings.EnableGameFixes);

	// The order of these Add calls sets the places on the page, so the master box stands above the
	// group although it was created after it.
	GetSizer()->Add(master, wxSizerFlags().Expand().Border(wxALL, 4));
	GetSizer()->Add(group, wxSizerFlags().Expand().Border(wxALL, 4));
	master->Bind(wxEVT_CHECKBOX, &GamefixesPanel::OnEnableToggled, this);
	// Brings the fix boxes into line with the master's starting value, since the handler bound
	// above runs only when the user toggles the box.
	EnableFixControls();
}

// Writes the page into appSettings. The single fixes are stored even while the master box is off,
// so the user's selection is still there when fixes are enabled again.
void GamefixesPanel::Apply()
{
	appSettings.EnableGameFixes = master->GetValue();
	for (int index = 0; index < Gamefix_Count; ++index)
		appSettings.EmuCore.gamefixes.Set(fixes[index]->GetValue(), index);
	// The configured fixes govern the machine again, whatever the command line listed.
	gameSettingsOverrides.hasGameFixes = false;
	// The command line's choice is held in two places, the override settings and the application
	// object, so both are cleared. The application pointer may be null, and then only the first
	// is.
	if (OrvexApp* app = GetOrvexApp())
		app->overrides.applyCustomGamefixes = false;
}

void GamefixesPanel::OnSettingsChanged()
{
	for (int index = 0; index < Gamefix_Count; ++index)
		fixes[index]->SetValue(appSettings.EmuCore.gamefixes.Get(index));
}

// Only greys the boxes out or brings them back; their ticks stay as they are, and Apply reads them
// in either state.
void GamefixesPanel::EnableFixControls()
{
	for (CheckBoxWithSubtext* fix : fixes)
		fix->Enable(master->GetValue());
}

void GamefixesPanel::OnEnableToggled(wxCommandEvent& event)
{
	EnableFixControls();
	// Skip lets the event travel on, so that handlers further up the window chain also learn of
	// the change.
	event.Skip();
}

// ----------------------------------------------------------------------------------------

wxString SpeedhacksPanel::GetEeCycleRateMessage(int position)
{
	// The positions are those of the slider, which runs from 1 to 3, one more than the stored
	// rate. The default text is for values outside that range.
	switch (position)
	{
		case 1:
			return TranslateKeyed(".Panel:Speedhacks:EECycleX1",
				"1 - Default cyclerate. This closely matches the actual speed of a real PS2 EmotionEngine.");
		case 2:
			return TranslateKeyed(".Panel:Speedhacks:EECycleX2",
				"2 - Reduces the EE's cyclerate by about 33%.  Mild speedup for most games with high compatibility.");
		case 3:
			return TranslateKeyed(".Panel:Speedhacks:EECycleX3",
				"3 - Reduces the EE's cyclerate by about 50%.  Moderate speedup, but *will* cause stuttering audio on "
				"many FMVs.");
		default: return L"Unreachable Warning Suppressor!!";
	}
}

wxString SpeedhacksPanel::GetVuCycleStealMessage(int position)
{
	// As an unsigned value a negative position becomes a very large number, so it ends in the
	// default case like one above 3.
	switch (static_cast<unsigned>(position))
	{
		case 0:
			return TranslateKeyed(".Panel:Speedhacks:VUCycleStealOff",
				"0 - Disables VU Cycle Stealing.  Most compatible setting!");
		case 1:
			return TranslateKeyed(".Panel:Speedhacks:VUCycleSteal1",
				"1 - Mild VU Cycle Stealing.  Lower compatibility, but some speedup for most games.");
		case 2:
			return TranslateKeyed(".Panel:Speedhacks:VUCycleSteal2",
				"2 - Moderate VU Cycle Stealing.  Even lower compatibility, but significant speedups in some games.");
		case 3:
			return TranslateKeyed(".Panel:Speedhacks:VUCycleSteal3",
				"3 - Maximum VU Cycle Stealing.  Usefulness is limited, as this will cause flickering visuals or "
				"slowdown in most games.");
		default: return L"Unreachable Warning Suppressor!!";
	}
}

namespace
{
	// A slider over its red three-line message, both with the one tool tip.
	wxSlider* AddSliderGroup(wxPanelWithHelpers& column, const wxString& caption, int minimum, int maximum,
		const wxString& toolTip, WrappedHeading*& message)
	{
		auto* group = new wxPanelWithHelpers(&column, caption);
		// The minimum is passed twice, first as the starting value and then as the lower limit.
		// The configured position is set later by LoadSpeedhacks.
		auto* slider = new wxSlider(group, wxID_ANY, minimum, minimum, maximum, wxDefaultPosition, wxDefaultSize,
			wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS);
		// The heading starts empty and is handed back through the reference parameter, so that the
		// page can change its text whenever the slider moves.
		message = group->AddHeading(wxString());
		message->SetForegroundColour(wxColour(L"Red"));
		// A fixed height keeps the controls below in place when a message of another length is
		// shown.
		message->SetHeightInLines(3);
		SetToolTipWrapped(slider, toolTip);
		SetToolTipWrapped(message, toolTip);
		group->GetSizer()->Add(slider, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 8));
		group->GetSizer()->Add(message, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 8));
		column.GetSizer()->Add(group, wxSizerFlags().Expand());
		return slider;
	}

	CheckBoxWithSubtext* AddHackBox(wxPanelWithHelpers& group, const char* label, const char* subText, const char* key,
		const char* toolTip)
	{
		// The label and sub-text are translated by their own English text, while the tool tip also
		// has a key. Boxes appear in the group in the order of the calls.
		auto* box = new CheckBoxWithSubtext(&group, TranslateText(label), TranslateText(subText));
		box->SetToolTip(TranslateKeyed(key, toolTip));
		group.GetSizer()->Add(box, wxSizerFlags().Expand());
		return box;
	}
}

// Builds the controls without loading the configuration. LoadSpeedhacks gives them their values,
// messages and enabled state, through OnSettingsChanged or the defaults button.
SpeedhacksPanel::SpeedhacksPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	master = new CheckBoxWithSubtext(this, TranslateText("Enable speedhacks"),
		TranslateKeyed(".Panel:Speedhacks:Overview",
			"Speedhacks usually improve emulation speed, but can cause glitches, broken audio, and false FPS "
			"readings.  When having emulation problems, disable this panel first."));
	master->SetToolTip(TranslateText("A safe and easy way to make sure that all speedhacks are completely disabled."));
	TightenBelowSubtext(*master);

	// Everything the master box governs has one of these two panels as an ancestor, because
	// EnableHackControls switches whole columns. A control placed directly on the page would stay
	// usable with speedhacks off.
	auto* left = new wxPanelWithHelpers(this, wxVERTICAL);
	auto* right = new wxPanelWithHelpers(this, wxVERTICAL);
	left->SetMinWidthOf(300);
	right->SetMinWidthOf(300);

	eeSlider = AddSliderGroup(*left, TranslateText("EE Cyclerate [Not Recommended]"), 1, 3,
		TranslateKeyed(".Tooltip:Speedhacks:EECycleRate Slider",
			"Setting higher values on this slider effectively reduces the clock speed of the EmotionEngine's R5900 "
			"core cpu, and typically brings big speedups to games that fail to utilize the full potential of the real "
			"PS2 hardware."),
		eeMessage);
	auto* other = new wxPanelWithHelpers(left, TranslateText("Other Hacks"));
	intcStat = AddHackBox(*other, "Enable INTC Spin Detection",
		"Huge speedup for some games, with almost no compatibility side effects. [Recommended]",
		".Tooltip:Speedhacks:INTC",
		"This hack works best for games that use the INTC Status register to wait for vsyncs, which includes "
		"primarily non-3D RPG titles. Games that do not use this method of vsync will see little or no speedup from "
		"this hack.");
	waitLoop = AddHackBox(*other, "Enable Wait Loop Detection",
		"Moderate speedup for some games, with no known side effects. [Recommended]", ".Tooltip:Speedhacks:BIFC0",
		"Primarily targetting the EE idle loop at address 0x81FC0 in the kernel, this hack attempts to detect loops "
		"whose bodies are guaranteed to result in the same machine state for every iteration until a scheduled event "
		"triggers emulation of another unit.  After a single iteration of such loops, we advance to the time of the "
		"next event or the end of the processor's timeslice, whichever comes first.");
	fastCdvd = AddHackBox(*other, "Enable fast CDVD", "Fast disc access, less loading times. [Not Recommended]",
		".Tooltip:Speedhacks:fastCDVD",
		"Check HDLoader compatibility lists for known games that have issues with this. (Often marked as needing "
		"'mode 1' or 'slow DVD'");
	left->GetSizer()->Add(other, wxSizerFlags().Expand());

	// This slider starts at 0 and its position is the stored value itself, unlike the EE slider,
	// which is shifted by one.
	vuSlider = AddSliderGroup(*right, TranslateText("VU Cycle Stealing [Not Recommended]"), 0, 3,
		TranslateKeyed(".Tooltip:Speedhacks:VUCycleStealing Slider",
			"This slider controls the amount of cycles the VU unit steals from the EmotionEngine.  Higher values "
			"increase the number of cycles stolen from the EE for each VU microprogram the game runs."),
		vuMessage);
	auto* micro = new wxPanelWithHelpers(right, TranslateText("microVU Hacks"));
	vuFlagHack = AddHackBox(*micro, "mVU Flag Hack",
		"Good Speedup and High Compatibility; may cause garbage graphics, SPS, etc... [Recommended]",
		".Tooltip:Speedhacks:vuFlagHack",
		"Updates Status Flags only on blocks which will read them, instead of all the time. This is safe most of the "
		"time, and Super VU does something similar by default.");
	vuBlockHack = AddHackBox(*micro, "mVU Block Hack",
		"Good Speedup and High Compatibility; may cause garbage graphics, SPS, etc...", ".Tooltip:Speedhacks:vuBlockHack",
		"Assumes that very far into future blocks will not need old flag instance data. This should be pretty safe. It "
		"is unknown if this breaks any game...");
	vuMinMax = AddHackBox(*micro, "mVU Min/Max Hack",
		"Small Speedup; may cause black screens, garbage graphics, SPS, etc... [Not Recommended]",
		".Tooltip:Speedhacks:vuMinMax",
		"Uses SSE's Min/Max Floating Point Operations instead of custom logical Min/Max routines. Known to break Gran "
		"Turismo 4, Tekken 5.");
	right->GetSizer()->Add(micro, wxSizerFlags().Expand());
	right->GetSizer()->AddSpacer(4);
	// The button sits in the right column, so it is disabled together with the hacks when the
	// master box is off.
	restoreDefaults = new wxButton(right, wxID_DEFAULT, TranslateText("Restore Defaults"));
	SetToolTipWrapped(restoreDefaults,
		TranslateText("Resets all speedhack options to their defaults, which consequently turns them all OFF."));
	right->GetSizer()->Add(restoreDefaults, wxSizerFlags().Right());

	// The sizer is kept in a member because EnableHackControls walks its items to find the
	// columns. Both columns grow with equal weight, so extra width is shared evenly.
	columns = new wxFlexGridSizer(2, 0, 0);
	columns->AddGrowableCol(0, 1);
	columns->AddGrowableCol(1, 1);
	columns->Add(left, wxSizerFlags().Expand().Border(wxALL, 4));
	columns->Add(right, wxSizerFlags().Expand().Border(wxALL, 4));

	GetSizer()->Add(master, wxSizerFlags().Expand().Border(wxALL, 4));
	GetSizer()->Add(new wxStaticLine(this), wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 20));
	GetSizer()->AddSpacer(4);
	GetSizer()->Add(columns, wxSizerFlags().Expand());

	// The toolkit moves a slider by its own line and page steps before it reports them; a
	// step of ours on top would make one key press move two positions.
	eeSlider->Bind(wxEVT_SCROLL_CHANGED, &SpeedhacksPanel::OnEeSliderChanged, this);
	vuSlider->Bind(wxEVT_SCROLL_CHANGED, &SpeedhacksPanel::OnVuSliderChanged, this);
	master->Bind(wxEVT_CHECKBOX, &SpeedhacksPanel::OnEnableToggled, this);
	restoreDefaults->Bind(wxEVT_BUTTON, &SpeedhacksPanel::OnRestoreDefaults, this);
}

CheckBoxWithSubtext* SpeedhacksPanel::GetHack(SpeedhackOption bit) const
{
	// An option without a case gives null. LoadSpeedhacks and Apply use the result without a test,
	// so an option added to their lists needs a case here first.
	switch (bit)
	{
		case Speedhack_fastCDVD: return fastCdvd;
		case Speedhack_IntcStat: return intcStat;
		case Speedhack_WaitLoop: return waitLoop;
		case Speedhack_vuFlagHack: return vuFlagHack;
		case Speedhack_vuBlockHack: return vuBlockHack;
		case Speedhack_vuMinMax: return vuMinMax;
	}
	return nullptr;
}

// Fills the controls from the given hacks, which may be the configured ones or a default set. The
// master box is not part of them and is read from appSettings in both cases.
void SpeedhacksPanel::LoadSpeedhacks(const SpeedhackConfig& hacks)
{
	master->SetValue(appSettings.EnableSpeedHacks);
	// A stored rate of 0 becomes position 1 and 2 becomes position 3. The signed cast makes a
	// stored byte of 0xFF count as -1, so that position 0 is asked for and not 256.
	eeSlider->SetValue(static_cast<s8>(hacks.EECycleRate) + 1);
	vuSlider->SetValue(hacks.VUCycleSteal);
	// Setting a slider from code raises no scroll event, so the messages are refreshed by hand.
	// They read the sliders' positions and must come after both SetValue calls.
	UpdateEeCycleMessage();
	UpdateVuCycleMessage();
	for (const SpeedhackOption bit : {Speedhack_vuFlagHack, Speedhack_vuBlockHack, Speedhack_vuMinMax,
			 Speedhack_IntcStat, Speedhack_WaitLoop, Speedhack_fastCDVD})
		GetHack(bit)->SetValue(hacks.Get(bit));
	// Reads the master box, so it has to follow the setting of that box above.
	EnableHackControls();
	Layout();
}

// Writes the page into appSettings. The positions and ticks are stored even with the master box
// off, so turning speedhacks off does not lose the selection.
void SpeedhacksPanel::Apply()
{
	appSettings.EnableSpeedHacks = master->GetValue();
	SpeedhackConfig& hacks = appSettings.EmuCore.speedhacks;
	// Undoes the shift made in LoadSpeedhacks: positions 1 to 3 are stored as 0 to 2.
	hacks.EECycleRate = static_cast<u8>(eeSlider->GetValue() - 1);
	hacks.VUCycleSteal = static_cast<u8>(vuSlider->GetValue());
	// The order here does not matter, but the set must match the one in LoadSpeedhacks. An option
	// listed in only one of them would be shown and not saved, or saved without having been
	// loaded.
	for (const SpeedhackOption bit : {Speedhack_WaitLoop, Speedhack_fastCDVD, Speedhack_IntcStat,
			 Speedhack_vuFlagHack, Speedhack_vuBlockHack, Speedhack_vuMinMax})
		hacks.Set(GetHack(bit)->GetValue(), bit);
	// The machine runs with the configured hacks again, whatever the command line asked.
	gameSettingsOverrides.disableSpeedHacks = false;
	if (OrvexApp* app = GetOrvexApp())
		app->overrides.disableSpeedhacks = false;
}

void SpeedhacksPanel::OnSettingsChanged()
{
	LoadSpeedhacks(appSettings.EmuCore.speedhacks);
}

void SpeedhacksPanel::EnableHackControls()
{
	const bool enabled = master->GetValue();
	// Disabling a panel disables the controls inside it too, without changing their values.
	// GetWindow gives null for an item that is a spacer or a nested sizer, and such items are
	// passed over.
	for (wxSizerItem* item : columns->GetChildren())
		if (wxWindow* column = item->GetWindow())
			column->Enable(enabled);
}

void SpeedhacksPanel::UpdateEeCycleMessage()
{
	eeMessage->SetLabel(GetEeCycleRateMessage(eeSlider->GetValue()));
}

void SpeedhacksPanel::UpdateVuCycleMessage()
{
	vuMessage->SetLabel(GetVuCycleStealMessage(vuSlider->GetValue()));
}

void SpeedhacksPanel::OnEeSliderChanged(wxScrollEvent& event)
{
	// The event arrives after the slider has moved, so the message can be chosen from its current
	// position instead of from the event.
	UpdateEeCycleMessage();
	event.Skip();
}

void SpeedhacksPanel::OnVuSliderChanged(wxScrollEvent& event)
{
	UpdateVuCycleMessage();
	event.Skip();
}

void SpeedhacksPanel::OnEnableToggled(wxCommandEvent& event)
{
	EnableHackControls();
	event.Skip();
}

void SpeedhacksPanel::OnRestoreDefaults(wxCommandEvent& event)
{
	// A default-constructed configuration is loaded into the controls only; appSettings keeps its
	// values until Apply. The master box goes back to its stored setting, so a toggle not yet
	// applied is dropped.
	LoadSpeedhacks(SpeedhackConfig());
	event.Skip();
}
