// The processor pages: interpreter or recompiler for the EE and the IOP, interpreter, microVU
// or superVU for each vector unit, and the SSE rounding, clamping and denormal options of the
// recompiled FPU and VU code. GUI thread only.
#pragma once

#include "ApplicablePanel.h"

class CheckBoxWithSubtext;
class RadioButtonPanel;

// Round mode, clamping mode and the two denormal boxes; the FPU and VU groups differ in the
// clamping items and the fields they edit. Each group is a page of its own.
class AdvancedOptionsBase : public BaseApplicablePanel
{
public:
	explicit AdvancedOptionsBase(wxWindow* parent);

	// "Chop / Zero", "Normal", both boxes checked.
	void ApplyDefaults();
	// The selected round mode into bits 13-14, the boxes into bits 6 and 15; other bits kept.
	void ApplyRoundmode(u32& mxcsr);

	RadioButtonPanel* GetRoundMode() const { return roundMode; }
	RadioButtonPanel* GetClampMode() const { return clampMode; }
	CheckBoxWithSubtext* GetFlushToZero() const { return flushToZero; }
	CheckBoxWithSubtext* GetDenormalsAreZero() const { return denormalsAreZero; }

protected:
	// The static box, the clamping group's extra items and the realising.
	void FinishGroup(const wxString& caption, const char* thirdClamp, const char* fourthClamp);
	// Loads the word's bits; the clamping level is the caller's.
	void LoadRoundmode(u32 mxcsr);
	// What both groups end Apply with, over the whole CPU configuration.
	static void SanitiseCpuConfig();

	RadioButtonPanel* roundMode;
	RadioButtonPanel* clampMode;
	CheckBoxWithSubtext* flushToZero;
	CheckBoxWithSubtext* denormalsAreZero;
};

class AdvancedOptionsFPU : public AdvancedOptionsBase
{
public:
	explicit AdvancedOptionsFPU(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;
};

class AdvancedOptionsVU : public AdvancedOptionsBase
{
public:
	explicit AdvancedOptionsVU(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;
};

class EeIopCpuPanel : public BaseApplicablePanel
{
public:
	explicit EeIopCpuPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	RadioButtonPanel* GetEe() const { return eeRadio; }
	RadioButtonPanel* GetIop() const { return iopRadio; }
	AdvancedOptionsFPU* GetAdvanced() const { return advanced; }

protected:
	void OnRestoreDefaults(wxCommandEvent& event);

	RadioButtonPanel* eeRadio;
	RadioButtonPanel* iopRadio;
	AdvancedOptionsFPU* advanced;
};

class VuCpuPanel : public BaseApplicablePanel
{
public:
	explicit VuCpuPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	RadioButtonPanel* GetVu0() const { return vu0Radio; }
	RadioButtonPanel* GetVu1() const { return vu1Radio; }
	AdvancedOptionsVU* GetAdvanced() const { return advanced; }

protected:
	void OnRestoreDefaults(wxCommandEvent& event);

	RadioButtonPanel* vu0Radio;
	RadioButtonPanel* vu1Radio;
	AdvancedOptionsVU* advanced;
};
