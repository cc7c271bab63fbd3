// Settings pages whose list comes from scanning a folder: the base decides when to rescan and
// refill (when shown, when the folder picker reports a change, on request), and the BIOS page
// lists the BIOS images of its folder for the user to choose one. GUI thread only.
#pragma once

#include "DirPickerPanel.h"

#include <memory>
#include <vector>

class wxListBox;

class BaseEnumListPanel : public BaseApplicablePanel
{
public:
	explicit BaseEnumListPanel(wxWindow* parent);

	// Rebuilds the list whether or not anything changed.
	virtual void RefreshNow();
	virtual void RefreshIfStale();
	virtual void OnFolderChanged(wxFileDirPickerEvent& event);
	// Refills the list from the kept enumeration.
	virtual void Repopulate() = 0;
	// Reads the source again and keeps it; true when it equals the previous one.
	virtual bool IsEnumerationCurrent() = 0;

	bool Show(bool show = true) override;

protected:
	void OnRefreshButton(wxCommandEvent& event);
	void OnShow(wxShowEvent& event);

private:
	bool showing = false;
};

// The regular, non-hidden files directly in the folder, as full paths in the listing's order;
// empty for a missing folder. FIFOs, devices, sub-folders and dangling links are left out.
std::vector<wxString> ListRegularFiles(const wxDirName& folder);

class BiosListPanel : public BaseEnumListPanel
{
public:
	explicit BiosListPanel(wxWindow* parent);

	void Apply() override;
	// The list is not reloaded when settings are applied.
	void OnSettingsChanged() override {}
	void Repopulate() override;
	bool IsEnumerationCurrent() override;

	wxListBox* GetList() const { return biosList; }
	DirPickerPanel* GetFolderPicker() const { return folderPicker; }

protected:
	std::unique_ptr<std::vector<wxString>> biosFiles; // null until the first scan
	wxListBox* biosList;
	DirPickerPanel* folderPicker;
};
