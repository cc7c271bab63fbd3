// The folder-listing pages (see EnumListPanels.h).
#include "EnumListPanels.h"

#include "System/Bios.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

// Keeps a settings page's list in step with a folder. A changed folder, the page being shown and
// the refresh button each lead to the same two steps: IsEnumerationCurrent() scans and keeps the
// result, then Repopulate() fills the control from what was kept. Each row of the BIOS list
// carries an index into the kept file vector, so a changed vector must be followed by a refill
// before Apply() turns the selected row back into a path.
BaseEnumListPanel::BaseEnumListPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	Bind(wxEVT_DIRPICKER_CHANGED, &BaseEnumListPanel::OnFolderChanged, this);
	Bind(wxEVT_SHOW, &BaseEnumListPanel::OnShow, this);
}

void BaseEnumListPanel::RefreshNow()
{
	// Called for its side effect of storing a fresh scan; the answer is ignored, so the list is
	// rebuilt even when the same files are found.
	IsEnumerationCurrent();
	Repopulate();
}

void BaseEnumListPanel::RefreshIfStale()
{
	if (!IsEnumerationCurrent())
		Repopulate();
}

void BaseEnumListPanel::OnFolderChanged(wxFileDirPickerEvent& event)
{
	event.Skip();
	RefreshIfStale();
}

bool BaseEnumListPanel::Show(bool show)
{
	// The scan comes before the window is made visible, so the page appears with its list already
	// filled.
	if (show)
		RefreshIfStale();
	// The show event this sends has been answered already: one listing per showing.
	showing = true;
	const bool changed = BaseApplicablePanel::Show(show);
	showing = false;
	return changed;
}

void BaseEnumListPanel::OnRefreshButton(wxCommandEvent& event)
{
	event.Skip();
	RefreshNow();
}

void BaseEnumListPanel::OnShow(wxShowEvent& event)
{
	event.Skip();
	// Covers show events that did not come through Show(), which has set the flag otherwise.
	if (event.IsShown() && !showing)
		RefreshIfStale();
}

// ----------------------------------------------------------------------------------------

std::vector<wxString> ListRegularFiles(const wxDirName& folder)
{
	std::vector<wxString> files;
	if (folder.GetFullPath().empty() || !folder.Exists())
		return files;
	wxDir dir(folder.ToPathString());
	if (!dir.IsOpened())
		return files;
	// An empty pattern: "*.*" would leave out names without a dot. wx lists FIFOs and device
	// nodes as files; opening one would block, so only regular files stay.
	wxString name;
	for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
	{
		const wxString path = folder.JoinFile(wxFileName(name)).GetFullPath();
		if (wxFileName::Exists(path, wxFILE_EXISTS_REGULAR))
			files.push_back(path);
	}
	return files;
}

BiosListPanel::BiosListPanel(wxWindow* parent)
	: BaseEnumListPanel(parent)
{
	SetMinWidthOf(480);
	biosList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
		wxLB_SORT | wxLB_SINGLE | wxLB_NEEDED_SB, wxDefaultValidator, L"listBox");
	const wxFont base = biosList->GetFont();
	biosList->SetFont(wxFont(base.GetPointSize() + 1, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
		false, L"Lucida Console"));
	biosList->SetMinSize(wxSize(biosList->GetMinSize().x, std::max(biosList->GetMinSize().y, 96)));

	auto* refresh = new wxButton(this, wxID_ANY, TranslateText("Refresh list"));
	refresh->Bind(wxEVT_BUTTON, &BiosListPanel::OnRefreshButton, this);

	folderPicker = new DirPickerPanel(this, FolderId_Bios, TranslateText("BIOS Search Path:"),
		TranslateText("Select folder with PS2 BIOS roms"));
	folderPicker->GetSizer()->Add(folderPicker->AddHeading(TranslateText(
		"Click the Browse button to select a different folder where Orvex will look for PS2 BIOS roms.")),
		wxSizerFlags().Expand());

	GetSizer()->Add(AddLabel(TranslateText("Select a BIOS rom:")));
	GetSizer()->Add(biosList, wxSizerFlags().Expand().Border(wxALL, 4));
	GetSizer()->Add(refresh, wxSizerFlags().Border(wxLEFT, 4));
	GetSizer()->Add(8, 8);
	GetSizer()->Add(folderPicker, wxSizerFlags().Expand().Border(wxALL, 4));
}

bool BiosListPanel::IsEnumerationCurrent()
{
	std::unique_ptr<std::vector<wxString>> found(new std::vector<wxString>(ListRegularFiles(folderPicker->GetPath())));
	// A null biosFiles counts as a change, so the first scan fills the list even for an empty
	// folder. Paths and their order are compared, not contents: a file rewritten under its old
	// name goes unnoticed until RefreshNow().
	const bool same = biosFiles && *biosFiles == *found;
	biosFiles = std::move(found);
	return same;
}

void BiosListPanel::Repopulate()
{
	if (!biosFiles)
		return;
	biosList->Clear();
	const wxFileName configured(appSettings.BiosPath());
	for (size_t i = 0; i < biosFiles->size(); ++i)
	{
		wxString description;
		if (!biosDescribeFile((*biosFiles)[i], description))
			continue;
		// The client data is the index itself, not an address. Row numbers cannot serve, because
		// the list box sorts by description and rejected files leave gaps: with file 0 rejected,
		// file 1 can be row 0.
		const int item = biosList->Append(description, reinterpret_cast<void*>(i));
		// When the configured file is not among the rows nothing is selected, and Apply() refuses
		// until the user chooses one.
		if (wxFileName((*biosFiles)[i]).SameAs(configured))
			biosList->SetSelection(item);
	}
}

void BiosListPanel::Apply()
{
	// Never shown, never scanned: the configured BIOS stays.
	if (!biosFiles)
		return;
	const int selected = biosList->GetSelection();
	if (selected == wxNOT_FOUND)
	{
		Exception::CannotApplySettings refused(this);
		refused.diagnosticMsg = L"User did not specify a valid BIOS selection.";
		refused.userMsg = TranslateKeyed(".Error:BIOS:InvalidSelection",
			"Please select a valid BIOS.  If you are unable to make a valid selection then press cancel to close the "
			"Configuration panel.");
		throw refused;
	}
	const size_t file = reinterpret_cast<size_t>(biosList->GetClientData(selected));
	appSettings.Filenames.Bios = wxFileName((*biosFiles)[file]);
}
