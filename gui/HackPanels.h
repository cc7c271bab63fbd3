// The game-fixes and speed-hacks pages: each edits its part of the emulation configuration
// behind a master switch of the application's, keeping the values while the switch is off,
// and ends the command line's override of that part when applied. GUI thread only.
#pragma once

#include "ApplicablePanel.h"

#include "System/EmuConfig.h"

class CheckBoxWithSubtext;
class wxButton;
class wxFlexGridSizer;
class wxScrollEvent;
class wxSlider;

class GamefixesPanel : public BaseApplicablePanel
{
public:
	explicit GamefixesPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	CheckBoxWithSubtext* GetFix(int index) const { return fixes[index]; }
	CheckBoxWithSubtext* GetMaster() const { return master; }

protected:
	void EnableFixControls();
	void OnEnableToggled(wxCommandEvent& event);

	CheckBoxWithSubtext* fixes[Gamefix_Count];
	CheckBoxWithSubtext* master;
};

class SpeedhacksPanel : public BaseApplicablePanel
{
public:
	explicit SpeedhacksPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	static wxString GetEeCycleRateMessage(int position);
	static wxString GetVuCycleStealMessage(int position);

	CheckBoxWithSubtext* GetMaster() const { return master; }
	wxButton* GetRestoreDefaults() const { return restoreDefaults; }
	wxSlider* GetEeSlider() const { return eeSlider; }
	wxSlider* GetVuSlider() const { return vuSlider; }
	WrappedHeading* GetEeMessage() const { return eeMessage; }
	WrappedHeading* GetVuMessage() const { return vuMessage; }
	// The six boxes by speed-hack bit.
	CheckBoxWithSubtext* GetHack(SpeedhackOption bit) const;

protected:
	void LoadSpeedhacks(const SpeedhackConfig& hacks);
	void EnableHackControls();
	void UpdateEeCycleMessage();
	void UpdateVuCycleMessage();
	void OnEeSliderChanged(wxScrollEvent& event);
	void OnVuSliderChanged(wxScrollEvent& event);
	void OnEnableToggled(wxCommandEvent& event);
	void OnRestoreDefaults(wxCommandEvent& event);

	wxFlexGridSizer* columns;
	CheckBoxWithSubtext* master;
	wxButton* restoreDefaults;
	wxSlider* eeSlider;
	wxSlider* vuSlider;
	WrappedHeading* eeMessage;
	WrappedHeading* vuMessage;
	CheckBoxWithSubtext* intcStat;
	CheckBoxWithSubtext* waitLoop;
	CheckBoxWithSubtext* fastCdvd;
	CheckBoxWithSubtext* vuFlagHack;
	CheckBoxWithSubtext* vuBlockHack;
	CheckBoxWithSubtext* vuMinMax;
};
