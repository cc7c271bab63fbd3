// The user-mode, language and folders pages (see UserModePanels.h).
#include "UserModePanels.h"

#include "CheckedControls.h"
#include "OrvexApp.h"

#include "Utilities/Translation.h"

#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

// Builds the user-mode, language and folders panels and copies the first two's choices to and from
// shared state. The user-mode page works on documentsFolderMode and customDocumentsFolder, and its
// radio index doubles as the mode, so the order of the two Append calls must match the enum. The
// language page works on appSettings.LanguageId and matches by English name, since its sorted list
// need not follow the order of languages. The folders panel creates its pickers from a table and
// finds them by kind.
UserModePanel::UserModePanel(wxWindow* parent)
	: BaseApplicablePanel(parent, TranslateText("Usermode Selection"))
{
	const wxString location = TranslateText("Location: ") + UserDocumentsFolder(false).ToPathString();
	modeRadio = new RadioButtonPanel(this);
	modeRadio->Append(RadioItem(TranslateText("User Documents (recommended)"), location));
	modeRadio->Append(RadioItem(TranslateText("Custom folder:"), wxString(),
		TranslateText("This setting may require administration privileges from your operating system, depending on how "
					  "your system is configured.")));
	modeRadio->SetPaddingBelowSubtext(4);
	modeRadio->Realize();
	// The location is a path, and WrapText drops the slash it breaks at, so a wrapped path would
	// be shown wrongly.
	if (WrappedLabel* sub = modeRadio->GetSubText(0))
		sub->SetWrapping(false);

	customFolderPicker = new DirPickerPanel(this, FolderId_Documents,
		FormatWithAppName(TranslateText("Select a document root for %s")));

	GetSizer()->Add(AddHeading(TranslateKeyed(".Panel:Usermode:Explained",
		"Please select your preferred default location for Orvex user-level documents below (includes memory cards, "
		"screenshots, settings, and savestates).  These folder locations can be overridden at any time using the Core "
		"Settings panel.")), wxSizerFlags().Expand());
	GetSizer()->Add(modeRadio, wxSizerFlags().Expand().Border(wxALL, 4));
	// The indent plus the radio panel's own border of 4 lines the picker up with the text under
	// the options.
	GetSizer()->Add(customFolderPicker, wxSizerFlags().Expand().Border(wxLEFT, modeRadio->GetSubTextIndent() + 4));
	GetSizer()->Add(4, 4);
	Bind(wxEVT_RADIOBUTTON, &UserModePanel::OnRadioSelected, this);
}

void UserModePanel::Apply()
{
	documentsFolderMode = DocumentsFolderMode(modeRadio->GetSelection());
	// Whichever item is selected; the picker applies after this page and stores it again.
	customDocumentsFolder = customFolderPicker->GetPath();
}

void UserModePanel::OnSettingsChanged()
{
	if (modeRadio->IsRealized())
		modeRadio->SetSelection(documentsFolderMode);
	customFolderPicker->Enable(documentsFolderMode == DocsFolder_Custom);
}

void UserModePanel::OnRadioSelected(wxCommandEvent& event)
{
	event.Skip();
	if (!modeRadio)
		return;
	// Picking the custom folder unlocks the picker and greys the documents path; picking the first
	// option does the reverse.
	const bool custom = modeRadio->GetSelection() == DocsFolder_Custom;
	customFolderPicker->Enable(custom);
	if (WrappedLabel* location = modeRadio->GetSubText(0))
		location->Enable(!custom);
}

// ----------------------------------------------------------------------------------------

LanguagePanel::LanguagePanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxHORIZONTAL)
{
	EnumerateLanguages(languages);
	wxArrayString names;
	for (const LanguageInfo& language : languages)
		names.Add(language.englishName);
	// Sorted here by character codes, so " System Default" leads by its blank; GTK's own
	// sorting collates and would ignore it.
	names.Sort();
	languageCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, names,
		wxCB_READONLY, wxDefaultValidator, L"comboBox");

	// Until the first load: the system's language, when it is in the list.
	const wxString systemName = wxLocale::GetLanguageName(wxLANGUAGE_DEFAULT);
	// Entry 0 of languages is shown when the system's name is missing; should two entries match,
	// the later one wins.
	size_t shown = 0;
	for (size_t entry = 0; entry < languages.size(); ++entry)
		if (languages[entry].englishName == systemName)
			shown = entry;
	SelectEntry(shown);

	GetSizer()->Add(AddLabel(TranslateText("Select a language: (unimplemented)")), wxSizerFlags().CentreVertical());
	GetSizer()->Add(5, 5);
	GetSizer()->Add(languageCombo, wxSizerFlags().Border(wxALL, 4));
}

void LanguagePanel::SelectEntry(size_t entry)
{
	// The range check covers an empty list, for which the constructor still passes 0. Selecting by
	// string is needed because the combo's positions come from the sorted names.
	if (entry < languages.size())
		languageCombo->SetStringSelection(languages[entry].englishName);
}

void LanguagePanel::Apply()
{
	if (!languageCombo)
		return;
	const wxString chosen = languageCombo->GetStringSelection();
	// 0 stays when the selected name matches no entry, as with an empty selection; it is also the
	// value of wxLANGUAGE_DEFAULT.
	appSettings.LanguageId = 0;
	for (const LanguageInfo& language : languages)
		if (language.englishName == chosen)
		{
			appSettings.LanguageId = language.id;
			break;
		}
}

void LanguagePanel::OnSettingsChanged()
{
	if (!languageCombo)
		return;
	// An id that is not in the list leaves the selection as it was.
	for (size_t entry = 0; entry < languages.size(); ++entry)
		if (languages[entry].id == appSettings.LanguageId)
		{
			SelectEntry(entry);
			return;
		}
}

// ----------------------------------------------------------------------------------------

namespace
{
	// The texts are kept in English and translated when a panel is built, because the static table
	// is not rebuilt when the language changes.
	struct FolderRow
	{
		FolderKind kind;
		const char* label;
		const char* message;
		const char* tipKey;
		const char* tip;
	};

	const FolderRow folderRows[] = {
		{FolderId_Savestates, "Savestates:", "Select folder for Savestates", ".Tooltip:Folders:Savestates",
			"This folder is where Orvex records savestates; which are recorded either by using menus/toolbars, or by "
			"pressing F1/F3 (load/save)."},
		{FolderId_Snapshots, "Snapshots:", "Select a folder for Snapshots", ".Tooltip:Folders:Snapshots",
			"This folder is where Orvex saves screenshots.  Actual screenshot image format and style may vary depending "
			"on the GS plugin being used."},
		{FolderId_Logs, "Logs/Dumps:", "Select a folder for logs/dumps", ".Tooltip:Folders:Logs",
			"This folder is where Orvex saves its logfiles and diagnostic dumps.  Most plugins will also adhere to this "
			"folder, however some older plugins may ignore it."},
	};
}

FoldersPanel::FoldersPanel(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	GetSizer()->Add(5, 5);
	for (const FolderRow& row : folderRows)
	{
		auto* picker = new DirPickerPanel(this, row.kind, TranslateText(row.label), TranslateText(row.message));
		SetToolTipWrapped(picker, TranslateKeyed(row.tipKey, row.tip));
		GetSizer()->Add(picker, wxSizerFlags().Expand());
		GetSizer()->Add(5, 5);
		// The vector only refers to the pickers; as child windows they are deleted along with this
		// panel.
		pickers.push_back(picker);
	}
	// 475 is the least width; -1 leaves the height to the contents.
	GetSizer()->SetMinSize(475, -1);
}

DirPickerPanel* FoldersPanel::Picker(FolderKind kind) const
{
	// Null comes back for a kind without a row in folderRows, such as FolderId_Documents.
	for (DirPickerPanel* picker : pickers)
		if (picker->folderKind == kind)
			return picker;
	return nullptr;
}
