// The create-card dialog (see NewMemoryCardDialog.h).
#include "NewMemoryCardDialog.h"

#include "AppConfig.h"
#include "CheckedControls.h"
#include "MessageBoxes.h"

#include "System/MemoryCardFile.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/stattext.h>

namespace
{
	// The size travels in userValue, so OnOk reads megabytes from the chosen item and does not
	// depend on its position in the list.
	RadioItem SizeItem(const char* label, const char* description, const char* toolTip, int megabytes)
	{
		RadioItem item(TranslateText(label), TranslateText(description), TranslateText(toolTip));
		item.userValue = megabytes;
		return item;
	}
}

NewMemoryCardDialog::NewMemoryCardDialog(wxWindow* parent, int slot, const wxDirName& folder, const wxString& fileName)
	: wxDialogWithHelpers(parent, TranslateText("Create new memory card")), slot(slot), folder(folder), fileName(fileName)
{
	const wxFileName configured(appSettings.McdPath(static_cast<u32>(slot)));
	// Folder and file name fall back separately, so a caller may give one and leave the other to
	// the slot's configuration. The this-> is needed because the parameters hide the members of
	// the same name.
	if (this->folder.GetFullPath().empty())
		this->folder = wxDirName(configured.GetPath());
	if (this->fileName.empty())
		this->fileName = configured.GetFullName();

	const char* const sameFactor = "16 and 32 MB cards have roughly the same compatibility factor.";
	const char* const typical = "A typical size for 3rd-party memory cards which should work with most games.";
	// Created with the dialog as parent, which therefore deletes it; the member is only a borrowed
	// pointer.
	sizeChoice = new RadioButtonPanel(this);
	sizeChoice->Append(SizeItem("8 MB [most compatible]",
		"This is the standard Sony-provisioned size, and is supported by all games and BIOS versions.",
		"Always use this option if you want the safest and surest memory card behavior.", 8));
	sizeChoice->Append(SizeItem("16 MB", typical, sameFactor, 16));
	sizeChoice->Append(SizeItem("32 MB", typical, sameFactor, 32));
	sizeChoice->Append(SizeItem("64 MB", "Low compatibility warning: Yes it's very big, but may not work with many games.",
		"Use at your own risk.  Erratic memory card behavior is possible (though unlikely).", 64));
	sizeChoice->Realize();
	// Index 0 is the 8 MB item because it was appended first. An item put ahead of it would become
	// the default.
	sizeChoice->SetSelection(0);

	ntfsCompress = new wxCheckBox(this, wxID_ANY, TranslateText("Use NTFS compression on this card"));

	wxSizer& sizer = *GetSizer();
	sizer.Add(AddStaticText(TranslateText("New card will be saved to:")), wxSizerFlags().Border(wxALL, 4));
	// The path is worked out once for display. OnOk builds it again from the same two members, so
	// the card goes where this text says as long as neither changes in between.
	sizer.Add(AddStaticText(CardPath()), wxSizerFlags().Border(wxALL, 4));
	sizer.Add(sizeChoice, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(ntfsCompress, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 4));
	sizer.Add(AddWrappedText(TranslateKeyed(".Panel:Mcd:NtfsCompress",
				  "NTFS compression is built-in, fast, and completely reliable; and typically compresses memory "
				  "cards very well (this option is highly recommended).")),
		wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(12);
	auto* buttons = new wxBoxSizer(wxHORIZONTAL);
	buttons->Add(new wxButton(this, wxID_OK, TranslateText("Create")), wxSizerFlags().Border(wxALL, 4));
	buttons->Add(new wxButton(this, wxID_CANCEL), wxSizerFlags().Border(wxALL, 4));
	sizer.Add(buttons, wxSizerFlags().Center());

	// The toolkit calls the handler bound last first, so OnOk sees the click before any OK
	// handling bound by the base class. It can then hold the dialog open by not skipping the
	// event.
	Bind(wxEVT_BUTTON, &NewMemoryCardDialog::OnOk, this, wxID_OK);
}

wxString NewMemoryCardDialog::CardPath() const
{
	return folder.JoinFile(wxFileName(fileName)).GetFullPath();
}

// Only the successful path reaches Skip. A declined replacement or a failed write returns early,
// which consumes the click and leaves the dialog open for another try or Cancel.
void NewMemoryCardDialog::OnOk(wxCommandEvent& event)
{
	// Falls back to 8, the default choice, if there is no size panel.
	const int megabytes = sizeChoice ? sizeChoice->SelectedItem().userValue : 8;
	const wxString path = CardPath();
	// A file that did not read as a card (truncated, unreadable) may still hold saves.
	const bool replace = wxFileExists(path);
	// The question appears only when a file is already there. A new path goes straight to the
	// write.
	if (replace &&
		!MsgYesNo(TranslateText("Replace memory card file?"),
			wxString::Format(TranslateText("A file already exists at:\n\n%s\n\nReplace it with a new blank card?  "
										   "Everything it holds will be lost."),
				path)))
		return;
	// The replace flag is true only when a file was found and the user agreed to lose it. A file
	// that appears after the check is still passed as false.
	if (!WriteBlankCard(path, static_cast<u32>(megabytes), replace))
	{
		MsgAlert(TranslateText("Error: The memory card could not be created."), TranslateText("memory card creation error"));
		return;
	}
	// The helpers' OK handling closes the dialog and the stock handling ends it with OK.
	event.Skip();
}
