// The dialog that creates a blank memory card of a chosen size for one slot. It changes no
// setting; the manager takes the slot's card as made unless the dialog ends with Cancel.
// GUI thread only.
#pragma once

#include "DialogHelpers.h"

#include "Utilities/Path.h"

class RadioButtonPanel;
class wxCheckBox;

class NewMemoryCardDialog : public wxDialogWithHelpers
{
public:
	// An empty folder or file name: the slot's configured one.
	NewMemoryCardDialog(wxWindow* parent, int slot, const wxDirName& folder, const wxString& fileName);

	wxString CardPath() const;
	RadioButtonPanel* GetSizeChoice() const { return sizeChoice; }

protected:
	void OnOk(wxCommandEvent& event);

	int slot;
	wxDirName folder;
	wxString fileName;
	RadioButtonPanel* sizeChoice;
	wxCheckBox* ntfsCompress;
};
