// The settings dialogs: emulation, components, trace logging and the BIOS selector, each living
// for one modal run, and the warnings shown over them when the command line overrides what
// they edit. GUI thread only.
#pragma once

#include "ApplicableDialogs.h"

class BiosListPanel;
class TraceLogMiscPanel;

class SysConfigDialog : public BaseSettingsBookDialog
{
public:
	explicit SysConfigDialog(wxWindow* parent = nullptr);
	static wxString NameKey() { return L"CoreSettings"; }
	wxString GetNameKey() const override { return NameKey(); }
	wxString& LastPageSetting() override;
};

class ComponentsConfigDialog : public BaseSettingsBookDialog
{
public:
	explicit ComponentsConfigDialog(wxWindow* parent = nullptr);
	static wxString NameKey() { return L"AppSettings"; }
	wxString GetNameKey() const override { return NameKey(); }
	wxString& LastPageSetting() override;
};

class TraceLogSettingsDialog : public BaseApplicableDialog
{
public:
	explicit TraceLogSettingsDialog(wxWindow* parent = nullptr);
	static wxString NameKey() { return L"TraceLogSettings"; }
	wxString GetNameKey() const override { return NameKey(); }
	TraceLogMiscPanel* GetPanel() const { return panel; }

protected:
	void OnOk(wxCommandEvent& event);
	void OnApply(wxCommandEvent& event);

	TraceLogMiscPanel* panel;
};

class BiosSelectorDialog : public BaseApplicableDialog
{
public:
	BiosSelectorDialog();
	static wxString NameKey() { return L"BiosSelector"; }
	wxString GetNameKey() const override { return NameKey(); }
	BiosListPanel* GetPanel() const { return panel; }

	// Both rescan a stale list first.
	bool Show(bool show = true) override;
	int ShowModal() override;

protected:
	void OnOk(wxCommandEvent& event);
	void OnDoubleClick(wxCommandEvent& event);

	BiosListPanel* panel;
};

// Posted by the dialogs once built; nothing when no override is in force.
void ShowSysConfigOverridesWarning();
void ShowComponentsOverridesWarning();

// Runs the open dialog "Dialog:" + name modally, or makes one without a parent; the modal
// result, Cancel when the window found is no dialog or runs modally already.
int OpenDialogByName(const wxString& nameKey, wxDialog* (*create)());

template <typename T>
int OpenDialogByName()
{
	return OpenDialogByName(T::NameKey(), []() -> wxDialog* { return new T(); });
}
