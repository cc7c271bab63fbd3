// The applicable dialog and the settings book (see ApplicableDialogs.h).
#include "ApplicableDialogs.h"

#include "AppConfig.h"
#include "AppResources.h"
#include "BusyCursor.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// Runs settings dialogs from construction to saving. A dialog posts a finish event to itself; a
// settings book is then built by CreateListbook, AddPage for each page, AddListbook and
// AddOkCancel. Page constructors register with applyState, so the book has to exist before the
// first page. Control events rising from the pages enable Apply, and OK or Apply hands all pages
// to ApplyPages before the settings are saved. The rest photographs the dialog and writes the
// picture as a PNG file.
wxDEFINE_EVENT(EvtSelectSettingsPage, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(BaseApplicableDialog, wxDialogWithHelpers);

// The class registry's empty dialog: no window, so nothing to finish.
BaseApplicableDialog::BaseApplicableDialog()
{
	Bind(EvtFinishCreation, [this](wxCommandEvent& event) { OnFinishCreation(event); });
}

BaseApplicableDialog::BaseApplicableDialog(wxWindow* parent, const wxString& title, const DialogStyleOptions& options)
	: wxDialogWithHelpers(parent, title, options.MinWidth(425).SetMinimizeBox())
{
	ConnectFinishCreation();
}

BaseApplicableDialog::~BaseApplicableDialog()
{
	// The list does not own its pages, so clearing it deletes none of them; they are child windows
	// and go with the base class.
	applyState.panels.clear();
	applyState.pageBook = nullptr;
}

void BaseApplicableDialog::ConnectFinishCreation()
{
	Bind(EvtFinishCreation, [this](wxCommandEvent& event) { OnFinishCreation(event); });
	wxCommandEvent finish(EvtFinishCreation, GetId());
	// Queued rather than processed: during this constructor a virtual call would not yet reach a
	// derived class's override.
	AddPendingEvent(finish);
}

void BaseApplicableDialog::OnFinishCreation(wxCommandEvent& event)
{
	event.Skip();
	// Pages post the same event type, and theirs rise to the dialog as command events; only the
	// dialog's own id counts.
	if (event.GetId() == GetId())
		FinishCreation();
}

// ----------------------------------------------------------------------------------------

static const int screenshotButtonId = wxID_SAVE;

BaseSettingsBookDialog::BaseSettingsBookDialog(wxWindow* parent, const wxString& title, int idealWidth)
	: BaseApplicableDialog(parent, title, DialogStyleOptions())
{
	SetMinWidthOf(this, idealWidth);
	Bind(wxEVT_BUTTON, &BaseSettingsBookDialog::OnOk, this, wxID_OK);
	Bind(wxEVT_BUTTON, &BaseSettingsBookDialog::OnCancel, this, wxID_CANCEL);
	Bind(wxEVT_BUTTON, &BaseSettingsBookDialog::OnApply, this, wxID_APPLY);
	Bind(wxEVT_BUTTON, &BaseSettingsBookDialog::OnScreenshot, this, screenshotButtonId);
	Bind(EvtSelectSettingsPage, &BaseSettingsBookDialog::OnSetSettingsPage, this);
	static const wxEventType changes[] = {wxEVT_TEXT, wxEVT_TEXT_ENTER, wxEVT_RADIOBUTTON, wxEVT_COMBOBOX,
		wxEVT_CHECKBOX, wxEVT_BUTTON, wxEVT_CHOICE, wxEVT_LISTBOX, wxEVT_SPINCTRL, wxEVT_SLIDER, wxEVT_DIRPICKER_CHANGED};
	// wx tries the handler bound last first, so a click on OK reaches OnSomethingChanged before
	// OnOk; it goes on only because that handler skips the event.
	for (wxEventType type : changes)
		Bind(wxEventTypeTag<wxCommandEvent>(type), &BaseSettingsBookDialog::OnSomethingChanged, this);
}

// Replaces the base handler, so FinishCreation is not called from here, and finish events rising
// from the pages arrive here as well.
void BaseSettingsBookDialog::OnFinishCreation(wxCommandEvent& event)
{
	event.Skip();
	if (listbook)
		SetListbookIconSpacing(listbook, GetClientSize().x);
}

void BaseSettingsBookDialog::MarkChanged()
{
	// There is no Apply button until AddOkCancel has run, and controls may report changes before
	// that.
	if (wxWindow* apply = FindWindow(wxID_APPLY))
		apply->Enable();
}

void BaseSettingsBookDialog::CreateListbook(wxImageList& images)
{
	listbook = new wxListbook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLB_LEFT, wxEmptyString);
	// SetImageList does not take ownership, so the caller must keep the images alive as long as
	// the book.
	listbook->SetImageList(&images);
	applyState.pageBook = listbook;
}

void BaseSettingsBookDialog::StartPage(const wxChar* label)
{
	// Must run before the page is constructed, because its constructor copies currentPageId. The
	// index equals the book's page number as long as every label gets exactly one page: the third
	// label gives 2.
	applyState.currentPageId = static_cast<int>(labels.Add(label));
}

// Labels are stored and compared untranslated and only the displayed text is translated, so the
// remembered page survives a change of language.
void BaseSettingsBookDialog::AddCreatedPage(wxWindow* page, const wxChar* label, int imageId)
{
	// Ignoring case: a label stored by hand ("speedhacks") still finds its page.
	listbook->AddPage(page, wxGetTranslation(label), LastPageSetting().IsSameAs(label, false), imageId);
}

void BaseSettingsBookDialog::AddListbook()
{
	GetSizer()->Add(listbook, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 2));
}

void BaseSettingsBookDialog::AddOkCancel()
{
	AddStandardButtons(*GetSizer(), true);
	FindWindow(wxID_APPLY)->Disable();
	auto* screenshot = new wxBitmapButton(this, screenshotButtonId, wxBitmap(BuiltinImage(L"ButtonIcon_Screenshot")->Get()),
		wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, L"button");
	screenshot->SetToolTip(wxGetTranslation(L"Saves a snapshot of this settings panel to a PNG file."));
	GetExtraButtonsSizer()->Add(screenshot);
}

void BaseSettingsBookDialog::RememberSelectedPage()
{
	if (!listbook)
		return;
	const int selected = listbook->GetSelection();
	// With nothing selected GetSelection gives -1, and the page remembered earlier stays.
	if (selected >= 0 && static_cast<size_t>(selected) < labels.size())
		LastPageSetting() = labels[selected];
}

void BaseSettingsBookDialog::OnOk(wxCommandEvent& event)
{
	// A refusal leaves the dialog open on the refusing page.
	if (!applyState.ApplyPages())
		return;
	FindWindow(wxID_APPLY)->Disable();
	RememberSelectedPage();
	SaveAppSettings();
	// The skipped event goes on to the dialog's default OK handling, which closes it; the early
	// return above withholds that.
	event.Skip();
}

void BaseSettingsBookDialog::OnCancel(wxCommandEvent& event)
{
	event.Skip();
	RememberSelectedPage();
}

void BaseSettingsBookDialog::OnApply(wxCommandEvent&)
{
	// After a refusal Apply stays enabled and the configuration has been rolled back, so the save
	// below writes the earlier values. ApplyPages may also have turned to the refusing page, which
	// is then the one remembered.
	if (applyState.ApplyPages())
		FindWindow(wxID_APPLY)->Disable();
	RememberSelectedPage();
	SaveAppSettings();
}

void BaseSettingsBookDialog::OnSetSettingsPage(wxCommandEvent& event)
{
	if (!listbook)
		return;
	for (size_t page = 0; page < labels.size(); ++page)
		if (labels[page] == event.GetString())
		{
			listbook->SetSelection(page);
			return;
		}
}

void BaseSettingsBookDialog::OnSomethingChanged(wxEvent& event)
{
	event.Skip();
	const int id = event.GetId();
	// These three buttons send the same event type as a page's own buttons but are not edits.
	if (id != wxID_OK && id != wxID_CANCEL && id != wxID_APPLY)
		MarkChanged();
}

void BaseSettingsBookDialog::OnScreenshot(wxCommandEvent& event)
{
	// Other handlers of the click (the change tracking) still see it.
	event.Skip();
	ConfigScreenshotToPng(*this, listbook);
}

// ----------------------------------------------------------------------------------------

void SetListbookIconSpacing(wxListbook*, int)
{
}

// With display name "App", key "Core" and page "GS/Video" the result is "app_Core_GS-Video.png";
// without a page it is "app_Core.png".
wxString ScreenshotFileName(const wxString& nameKey, const wxString& pageLabel)
{
	const wxString suffix = pageLabel.empty() ? wxString() : L"_" + pageLabel;
	wxString name = wxString::Format(L"%s_%s%s.png", GetAppDisplayName().Lower(), nameKey, suffix);
	name.Replace(L"/", L"-");
	return name;
}

bool SaveBitmapAsPng(const wxBitmap& bitmap, const wxString& path)
{
	EnsurePngHandler();
	// wx's PNG writer does not notice a failed write, so the picture is encoded in memory and
	// written (and checked) here.
	wxMemoryOutputStream encoded;
	if (!bitmap.ConvertToImage().SaveFile(encoded, wxBITMAP_TYPE_PNG))
	{
		wxLogError(L"Could not encode the screenshot for '%s'.", path);
		return false;
	}
	const size_t length = encoded.GetLength();
	std::vector<char> bytes(length);
	encoded.CopyTo(bytes.data(), length);

	// Beside the target, so the rename stays within one file system.
	const wxString temporary = path + L".part";
	std::FILE* file = std::fopen(temporary.fn_str(), "wb");
	if (!file)
	{
		wxLogError(L"Could not save the screenshot to '%s': %s", path, wxString::FromUTF8(std::strerror(errno)));
		return false;
	}
	bool written = std::fwrite(bytes.data(), 1, length, file) == length;
	// errno is kept at once, since later calls may overwrite it.
	int error = written ? 0 : errno;
	// fwrite may only have filled the buffer, so a full disk can show up first here or in fclose.
	// Testing written second keeps the first error and still runs both calls after a failure.
	if (std::fflush(file) != 0 && written)
	{
		written = false;
		error = errno;
	}
	if (std::fclose(file) != 0 && written)
	{
		written = false;
		error = errno;
	}
	if (!written)
	{
		wxRemoveFile(temporary);
		wxLogError(L"Could not save the screenshot to '%s': %s", path, wxString::FromUTF8(std::strerror(error)));
		return false;
	}
	if (std::rename(temporary.fn_str(), path.fn_str()) != 0)
	{
		error = errno;
		wxRemoveFile(temporary);
		wxLogError(L"Could not save the screenshot to '%s': %s", path, wxString::FromUTF8(std::strerror(error)));
		return false;
	}
	return true;
}

void ConfigScreenshotToPng(BaseApplicableDialog& dialog, wxListbook* book)
{
	// The whole window, frame included, as the screen shows it now.
	const wxSize size = dialog.GetSize();
	// Taken before the file chooser opens, so the chooser cannot cover the dialog in the picture.
	wxBitmap picture(size.x, size.y, wxBITMAP_SCREEN_DEPTH);
	{
		// The inner scope ends both device contexts, which releases the bitmap from the memory DC
		// before it is used again.
		wxWindowDC source(&dialog);
		wxMemoryDC target(picture);
		target.Blit(0, 0, size.x, size.y, &source, 0, 0);
	}

	wxString pageLabel;
	if (book && book->GetSelection() != wxNOT_FOUND)
		pageLabel = book->GetPageText(book->GetSelection());
	wxFileDialog chooser(&dialog, wxGetTranslation(L"Save dialog screenshots to..."),
		appSettings.Folders.Snapshots.ToPathString(), ScreenshotFileName(dialog.GetNameKey(), pageLabel),
		wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
	if (chooser.ShowModal() != wxID_OK)
		return;
	wxString path = chooser.GetPath();
	// A dialog that a modal hook answered unseen has no chooser state: its folder and name
	// are the answer.
	if (path.empty() && !chooser.GetFilename().empty())
		path = wxFileName(chooser.GetDirectory(), chooser.GetFilename()).GetFullPath();
	if (wxFileName(path).GetExt().empty())
		path += L".png";
	if (path.empty())
		return;
	BusyCursorScope busy(BusyCursorLevel::Wait);
	SaveBitmapAsPng(picture, path);
}
