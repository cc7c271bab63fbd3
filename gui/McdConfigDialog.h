// The memory-card manager: the card list page and, below it, the card options (multitaps,
// ejection on state loads, compression of new cards), applied together. The list follows the
// multitap boxes at once; the settings change only on OK or Apply. GUI thread only.
#pragma once

#include "ApplicableDialogs.h"

class CheckBoxWithSubtext;
class McdSimpleListPanel;

class McdOptionsPanel : public BaseApplicablePanel
{
public:
	explicit McdOptionsPanel(wxWindow* parent);

	void Apply() override;
	void OnSettingsChanged() override;

	CheckBoxWithSubtext* GetMultitap(int port) const { return multitap[port != 0]; }
	CheckBoxWithSubtext* GetEjection() const { return ejection; }
	CheckBoxWithSubtext* GetNtfsCompress() const { return ntfsCompress; }

protected:
	CheckBoxWithSubtext* multitap[2];
	CheckBoxWithSubtext* ejection;
	CheckBoxWithSubtext* ntfsCompress;
};

class McdConfigDialog : public BaseSettingsBookDialog
{
public:
	explicit McdConfigDialog(wxWindow* parent = nullptr);
	static wxString NameKey() { return L"McdConfig"; }
	wxString GetNameKey() const override { return NameKey(); }
	wxString& LastPageSetting() override;

	// Both read the cards again first.
	bool Show(bool show = true) override;
	int ShowModal() override;

	McdSimpleListPanel* GetListPanel() const { return listPanel; }
	McdOptionsPanel* GetOptionsPanel() const { return optionsPanel; }

protected:
	void OnMultitapClicked(wxCommandEvent& event);

	McdSimpleListPanel* listPanel;
	McdOptionsPanel* optionsPanel;
};
