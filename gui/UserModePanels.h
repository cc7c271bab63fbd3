// The pages that decide where the program keeps its files and which language it speaks: the
// documents location (the user's folder or a custom one), the interface language, and the
// savestates, snapshots and logs folders. GUI thread only.
#pragma once

#include "AppLanguages.h"
#include "DirPickerPanel.h"

#include <vector>

class RadioButtonPanel;
class wxComboBox;

class UserModePanel : public BaseApplicablePanel
{
public:
	explicit UserModePanel(wxWindow* parent);

	void Apply() override;
	void OnSettingsChanged() override;

	RadioButtonPanel* GetModeRadio() const { return modeRadio; }
	DirPickerPanel* GetFolderPicker() const { return customFolderPicker; }

protected:
	void OnRadioSelected(wxCommandEvent& event);

	RadioButtonPanel* modeRadio;
	DirPickerPanel* customFolderPicker;
};

class LanguagePanel : public BaseApplicablePanel
{
public:
	explicit LanguagePanel(wxWindow* parent);

	void Apply() override;
	void OnSettingsChanged() override;

	wxComboBox* GetCombo() const { return languageCombo; }

protected:
	void SelectEntry(size_t entry);

	std::vector<LanguageInfo> languages;
	wxComboBox* languageCombo;
};

// Not a page itself: its three pickers register with the dialog as pages of their own.
class FoldersPanel : public wxPanelWithHelpers
{
public:
	explicit FoldersPanel(wxWindow* parent);

	DirPickerPanel* Picker(FolderKind kind) const;

private:
	std::vector<DirPickerPanel*> pickers;
};
