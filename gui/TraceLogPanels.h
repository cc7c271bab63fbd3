// The trace-logging page: the master switch, the EE and IOP groups with their Disasm,
// Registers and Events sub-groups, and one switch per trace source, which the settings file
// keeps in "TraceLogSources". GUI thread only.
#pragma once

#include "ApplicablePanel.h"
#include "CheckedControls.h"

#include <memory>

class BaseLogSource;
class CheckBoxWithSubtext;
class IniAccess;

// The sources in the settings' order: the SIF source, the EE's, then the IOP's.
extern BaseLogSource* const traceLogSourceTable[31];

// Loads or saves the sources' switches, keyed by category + "." + short name; a missing key
// loads as off.
void TraceLogSourcesLoadSave(IniAccess& ini);

// A checked box with a sizer for the items that belong to no sub-group.
class CheckedGroupBox : public CheckedStaticBox
{
public:
	using CheckedStaticBox::CheckedStaticBox;
	virtual wxSizer* GetGeneralSizer() { return generalSizer; }

protected:
	wxSizer* generalSizer = nullptr;
};

class TraceLogGroup : public CheckedGroupBox
{
public:
	TraceLogGroup(wxWindow* parent, const wxString& label, int minWidth);

	// "Disasm", "Registers" or "Events"; null for any other name.
	virtual CheckedStaticBox* FindSubGroup(const wxString& name);
	// Bits 0-3 of a processor's bitset: the group, Disasm, Registers, Events.
	void LoadBits(u32 bits);
	u32 StoreBits(u32 bits) const;

protected:
	CheckedStaticBox* disasm;
	CheckedStaticBox* registers;
	CheckedStaticBox* events;
};

class TraceLogMiscPanel : public BaseApplicablePanel
{
public:
	explicit TraceLogMiscPanel(wxWindow* parent);

	void Apply() override;
	void OnSettingsChanged() override;

	CheckBoxWithSubtext* MasterCheck() const { return masterCheck; }
	TraceLogGroup* EeGroup() const { return eeGroup; }
	TraceLogGroup* IopGroup() const { return iopGroup; }
	CheckBoxWithSubtext* SourceCheck(int index) const { return sourceChecks[index]; }
	wxStaticBoxSizer* MiscBox() const { return miscBox; }

protected:
	void OnCheckBoxClicked(wxCommandEvent& event);
	void EnableGroups();

	CheckBoxWithSubtext* masterCheck;
	TraceLogGroup* eeGroup;
	TraceLogGroup* iopGroup;
	wxStaticBoxSizer* miscBox;
	std::unique_ptr<CheckBoxWithSubtext*[]> sourceChecks;
	bool changed = false;
};
