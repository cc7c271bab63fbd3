// The first-run wizard: where the documents and settings go (and the language), which plug-ins
// and which BIOS image; each page applies its settings pages when the user moves forward past
// it. Leaving the first page makes the documents folder (asking first) and, when the chosen
// settings folder holds a settings file, asks whether to import or overwrite it. GUI thread only.
#pragma once

#include "ApplicablePanel.h"
#include "DirPickerPanel.h"

#include <wx/wizard.h>

class BiosListPanel;
class LanguagePanel;
class PluginSelectorPanel;
class UserModePanel;

// A wizard page that owns settings pages as an applicable dialog does.
class ApplicableWizardPage : public wxWizardPageSimple, public IApplicableOwner
{
public:
	ApplicableWizardPage();
	ApplicableWizardPage(wxWizard* parent, wxWizardPage* prev);
	~ApplicableWizardPage() override;

	PanelApplyState& GetApplyState() override { return applyState; }
	// Runs before the page's settings pages apply; false (or an error) keeps the user on the page.
	virtual bool PrepForApply() { return true; }

protected:
	PanelApplyState applyState;

private:
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(ApplicableWizardPage);
};

// The settings folder's row, with its heading and tooltip.
class SettingsFolderPicker : public DirPickerPanel
{
public:
	explicit SettingsFolderPicker(wxWindow* parent);
};

class UsermodePage : public ApplicableWizardPage
{
public:
	explicit UsermodePage(wxWizard* parent);

	// Makes the documents folder the user chose, asking first when it is missing.
	bool PrepForApply() override;

	SettingsFolderPicker* GetSettingsFolderPicker() const { return settingsFolderPicker; }
	LanguagePanel* GetLanguagePanel() const { return languagePanel; }
	UserModePanel* GetUserModePanel() const { return userModePanel; }

protected:
	// The settings folder's default follows the documents location at once.
	void OnUserModeChanged(wxCommandEvent& event);

	SettingsFolderPicker* settingsFolderPicker;
	LanguagePanel* languagePanel;
	UserModePanel* userModePanel;
};

class FirstRunWizard : public wxWizard
{
public:
	FirstRunWizard();

	virtual void OnPageChanging(wxWizardEvent& event);
	virtual void OnPageChanged(wxWizardEvent& event);
	virtual void OnDoubleClicked(wxCommandEvent& event);

	UsermodePage* GetUserModePage() const { return userModePage; }
	ApplicableWizardPage* GetPluginsPage() const { return pluginsPage; }
	ApplicableWizardPage* GetBiosPage() const { return biosPage; }
	PluginSelectorPanel* GetPluginSelector() const { return pluginSelector; }
	BiosListPanel* GetBiosSelector() const { return biosSelector; }

protected:
	UsermodePage* userModePage;
	ApplicableWizardPage* pluginsPage;
	ApplicableWizardPage* biosPage;
	PluginSelectorPanel* pluginSelector;
	BiosListPanel* biosSelector;
};

// Asked when the chosen settings folder already holds a settings file: OK after Import (the
// file's settings are loaded) or Overwrite (the file is deleted), Cancel otherwise.
class ImportExistingSettingsDialog : public wxDialogWithHelpers
{
public:
	explicit ImportExistingSettingsDialog(wxWindow* parent);

protected:
	void OnImport(wxCommandEvent& event);
	void OnOverwrite(wxCommandEvent& event);

private:
	void SwitchAndEnd(bool overwrite);
};

// Runs the wizard; false when the user cancelled it.
bool RunFirstTimeWizard(bool firstTime);
