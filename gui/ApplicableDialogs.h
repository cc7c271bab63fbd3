// The dialogs that own settings pages: the applicable dialog, which applies its pages together,
// and the settings book, which lists its pages on the left, tracks changes for Apply, remembers
// the page last shown and saves a picture of itself as a PNG file. GUI thread only.
#pragma once

#include "ApplicablePanel.h"

#include <wx/listbook.h>

class wxBitmap;
class wxImageList;

// Carries a page label (untranslated) as its string.
wxDECLARE_EVENT(EvtSelectSettingsPage, wxCommandEvent);

class BaseApplicableDialog : public wxDialogWithHelpers, public IApplicableOwner
{
public:
	BaseApplicableDialog();
	BaseApplicableDialog(wxWindow* parent, const wxString& title, const DialogStyleOptions& options = DialogStyleOptions());
	~BaseApplicableDialog() override;

	PanelApplyState& GetApplyState() override { return applyState; }
	wxString GetNameKey() const override { return L"Unnamed"; }

	virtual void OnFinishCreation(wxCommandEvent& event);
	virtual void FinishCreation() {}

protected:
	PanelApplyState applyState;

private:
	void ConnectFinishCreation();

	wxDECLARE_DYNAMIC_CLASS_NO_COPY(BaseApplicableDialog);
};

class BaseSettingsBookDialog : public BaseApplicableDialog
{
public:
	BaseSettingsBookDialog(wxWindow* parent, const wxString& title, int idealWidth);

	void OnFinishCreation(wxCommandEvent& event) override;
	virtual void MarkChanged();
	// The settings string that remembers the page last shown.
	virtual wxString& LastPageSetting() = 0;

	wxListbook* GetListbook() const { return listbook; }
	const wxArrayString& PageLabels() const { return labels; }

protected:
	void CreateListbook(wxImageList& images);
	// Creates the page (constructed with the book as its parent) under the untranslated label.
	template <typename Page>
	void AddPage(const wxChar* label, int imageId)
	{
		StartPage(label);
		AddCreatedPage(new Page(listbook), label, imageId);
	}
	void AddListbook();
	void AddOkCancel();

	void OnOk(wxCommandEvent& event);
	void OnCancel(wxCommandEvent& event);
	void OnApply(wxCommandEvent& event);
	void OnSetSettingsPage(wxCommandEvent& event);
	void OnSomethingChanged(wxEvent& event);
	void OnScreenshot(wxCommandEvent& event);

	wxListbook* listbook = nullptr;
	wxArrayString labels;

private:
	void StartPage(const wxChar* label);
	void AddCreatedPage(wxWindow* page, const wxChar* label, int imageId);
	void RememberSelectedPage();
};

// A native list view's icon spacing; GTK's list book has none, so nothing to do there.
void SetListbookIconSpacing(wxListbook* book, int width);

// Asks for a file and saves a picture of the whole dialog there.
void ConfigScreenshotToPng(BaseApplicableDialog& dialog, wxListbook* book);
// The proposed file name: display name in lower case, name key, selected page, "/" as "-".
wxString ScreenshotFileName(const wxString& nameKey, const wxString& pageLabel);
// Writes the PNG under a temporary name beside the file and renames it when complete, so a
// failed save leaves neither a partial file nor a damaged old one; failures go to wx's log.
bool SaveBitmapAsPng(const wxBitmap& bitmap, const wxString& path);
