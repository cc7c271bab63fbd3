// The folder row of the settings pages: a path field with a browse button, "Use default
// setting" (labelled variant) and "Open in Explorer". It is a settings page of its own: it loads
// one of the application's folders and, when its owner applies, creates the folder (after
// asking) and stores the path as typed. GUI thread only.
#pragma once

#include "AppConfig.h"
#include "ApplicablePanel.h"

class CheckBoxWithSubtext;
class wxDirPickerCtrl;
class wxFileDirPickerEvent;

// The folder's configured path (the default one when the folder uses it), normalised; a
// relative folder is taken against the program folder, as the settings take it.
wxString GetNormalizedConfigFolder(FolderKind kind);

// Creates the folder with its missing parents; false when it is not there afterwards, with the
// system's reason.
bool MakeFolderTree(const wxDirName& folder, wxString& reason);
// The error's texts for a folder that could not be made: the path and the system's reason.
void SetFolderCreationFailure(Exception::BaseException& error, const wxString& path, const wxString& reason);

// Shows a folder in the desktop's file browser; tests put a recorder in its place.
extern void (*openFolderInBrowser)(const wxString& folder);

class DirPickerPanel : public BaseApplicablePanel
{
public:
	// Labelled: in a box with that label, with "Use default setting".
	DirPickerPanel(wxWindow* parent, FolderKind kind, const wxString& label, const wxString& dialogMessage);
	// Plain: no box, no use-default box.
	DirPickerPanel(wxWindow* parent, FolderKind kind, const wxString& dialogMessage);

	bool Enable(bool enable = true) override;
	void Apply() override;
	void OnSettingsChanged() override { Reset(); }

	// The field's text, as typed.
	wxDirName GetPath() const;
	void Reset();
	void ApplyUseDefault(bool on);

	wxDirPickerCtrl* GetPicker() const { return pickerCtrl; }
	CheckBoxWithSubtext* GetUseDefaultBox() const { return useDefaultBox; }

	const FolderKind folderKind;

protected:
	void OnUseDefaultClicked(wxCommandEvent& event);
	void OnExplore(wxCommandEvent& event);

	wxDirPickerCtrl* pickerCtrl = nullptr;
	CheckBoxWithSubtext* useDefaultBox = nullptr;

private:
	void CreateControls(const wxString& dialogMessage, bool labelled);
	void SendChanged();
	void OnPickerChanged(wxFileDirPickerEvent& event);
	void OnTypingEnded();

	bool typedChangePending = false;
	bool sendingChange = false;
};
