// The folder row of the settings pages (see DirPickerPanel.h).
#include "DirPickerPanel.h"

#include "AppHelpers.h"
#include "CheckedControls.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"

#include "Utilities/StringUtils.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <cerrno>

// Shows one configured folder as an editable path with a button that opens it and, in the labelled
// form, a use-default box. Reset loads the controls from appSettings, and Apply stores them back
// once the folder exists or could be made, or else throws CannotApplySettings with the setting
// unchanged. Typing is held in typedChangePending until Enter or loss of focus; SendChanged then
// reports it once, with sendingChange letting that event through. OnExplore calls
// openFolderInBrowser through this pointer, so it can be replaced but must not be null.
void (*openFolderInBrowser)(const wxString& folder) = OpenInBrowser;

// Runs the question with "Create" and Cancel; true unless the user cancelled. A remembered
// "Create" replays as no button at all, so anything but Cancel creates.
static bool AskToCreate(wxDialogWithHelpers* dialog, const wxString& disablerKey)
{
	const int answer =
		RunDisablableConfirmation(*dialog, MessageBoxButtons().Custom(TranslateText("Create")).Cancel(), disablerKey);
	// The dialog is used up here, so callers must not touch it after the question.
	dialog->Destroy();
	return answer != wxID_CANCEL;
}

bool MakeFolderTree(const wxDirName& folder, wxString& reason)
{
	wxLogNull quiet;
	// Cleared so that an error left by some earlier call isn't reported as the reason for this
	// failure.
	errno = 0;
	if (folder.MakeTree() && folder.Exists())
		return true;
	// The C library's error is preferred, then the system's; if both are 0, ENOENT stands in, so a
	// failure doesn't carry the text for success. On success reason is left as it was.
	const int error = errno ? errno : wxSysErrorCode();
	reason = wxSysErrorMsgStr(error ? error : ENOENT);
	return false;
}

void SetFolderCreationFailure(Exception::BaseException& error, const wxString& path, const wxString& reason)
{
	// The diagnostic text stays untranslated for logs; the user's text goes through the
	// translation.
	error.diagnosticMsg = wxString::Format(L"Cannot create the folder '%s': %s", path, reason);
	error.userMsg = wxString::Format(TranslateText("The folder '%s' cannot be created: %s"), path, reason);
}

wxString GetNormalizedConfigFolder(FolderKind kind)
{
	wxDirName folder = appSettings.FolderUsesDefault(kind) ? AppSettings::DefaultFolderPath(kind) : appSettings.FolderRef(kind);
	// An empty folder stays empty; normalising it against the program folder could make it look
	// like a real choice.
	if (folder.GetFullPath().empty())
		return wxString();
	return wxDirName(folder).Normalize(pathNormFull, ProgramFolderPath().ToPathString()).ToPathString();
}

DirPickerPanel::DirPickerPanel(wxWindow* parent, FolderKind kind, const wxString& label, const wxString& dialogMessage)
	: BaseApplicablePanel(parent, label)
	, folderKind(kind)
{
	CreateControls(dialogMessage, true);
}

DirPickerPanel::DirPickerPanel(wxWindow* parent, FolderKind kind, const wxString& dialogMessage)
	: BaseApplicablePanel(parent, wxVERTICAL)
	, folderKind(kind)
{
	// This form has no use-default box, which is why the other methods test useDefaultBox before
	// reading it.
	CreateControls(dialogMessage, false);
}

void DirPickerPanel::CreateControls(const wxString& dialogMessage, bool labelled)
{
	pickerCtrl = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, dialogMessage, wxDefaultPosition, wxDefaultSize,
		wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST, wxDefaultValidator, L"dirpicker");
	auto* explore = new wxButton(this, wxID_ANY, TranslateText("Open in Explorer"));
	explore->SetToolTip(TranslateText("Open an explorer window to this folder."));

	if (labelled)
	{
		useDefaultBox = new CheckBoxWithSubtext(this, TranslateText("Use default setting"), wxString());
		useDefaultBox->SetToolTip(TranslateKeyed(".Tooltip:DirPicker:UseDefault",
			"When checked this folder will automatically reflect the default associated with Orvex's current usermode setting."));
		GetSizer()->Add(pickerCtrl, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 4));
		auto* row = new wxBoxSizer(wxHORIZONTAL);
		row->Add(useDefaultBox, wxSizerFlags().CentreVertical());
		row->AddStretchSpacer();
		row->Add(explore);
		GetSizer()->Add(row, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 4));
		Bind(wxEVT_CHECKBOX, &DirPickerPanel::OnUseDefaultClicked, this, useDefaultBox->GetId());
	}
	else
	{
		auto* grid = new wxFlexGridSizer(2, 0, 4);
		grid->AddGrowableCol(0);
		grid->Add(pickerCtrl, wxSizerFlags().Expand());
		grid->Add(explore);
		GetSizer()->Add(grid, wxSizerFlags().Expand());
	}
	explore->Bind(wxEVT_BUTTON, &DirPickerPanel::OnExplore, this);

	// The picker reports every keystroke, prefixes of no folder included; a typed path counts
	// when typing ends. Browsing and the use-default box still report at once.
	pickerCtrl->Bind(wxEVT_DIRPICKER_CHANGED, &DirPickerPanel::OnPickerChanged, this);
	if (wxTextCtrl* text = pickerCtrl->GetTextCtrl())
	{
		// Makes Enter arrive as wxEVT_TEXT_ENTER instead of pressing the dialog's default button.
		text->SetWindowStyleFlag(text->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
		text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
			event.Skip();
			OnTypingEnded();
		});
		text->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
			// Focus events have to be skipped, since the native control does its own work on them.
			event.Skip();
			OnTypingEnded();
		});
	}

	wxLogNull quiet;
	OnSettingsChanged();
}

void DirPickerPanel::OnPickerChanged(wxFileDirPickerEvent& event)
{
	wxTextCtrl* text = pickerCtrl->GetTextCtrl();
	// Typing a four-letter name raises four changes with the field focused, and all four are held.
	// A change from browsing finds the focus elsewhere and passes, as does the one SendChanged
	// makes.
	if (!sendingChange && text && text->HasFocus())
	{
		// Held back, so the page's parents do not see it yet.
		typedChangePending = true;
		return;
	}
	event.Skip();
}

void DirPickerPanel::OnTypingEnded()
{
	// The field also loses the focus while its window goes away; nobody is left to listen.
	if (!typedChangePending || IsBeingDeleted())
		return;
	// Cleared before sending: a handler that moves the focus would otherwise re-enter here and
	// report the same change twice.
	typedChangePending = false;
	SendChanged();
}

void DirPickerPanel::SendChanged()
{
	wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, pickerCtrl, pickerCtrl->GetId(), pickerCtrl->GetPath());
	// After Enter the field still has the focus, so without this flag OnPickerChanged would hold
	// the event back again. ProcessEvent returns after the handlers have run, so the flag spans
	// just this event.
	sendingChange = true;
	pickerCtrl->GetEventHandler()->ProcessEvent(changed);
	sendingChange = false;
}

wxDirName DirPickerPanel::GetPath() const
{
	if (!pickerCtrl)
		return wxDirName();
	wxTextCtrl* text = pickerCtrl->GetTextCtrl();
	// The text field takes precedence over the picker's own path, so an emptied field gives an
	// empty name, which Apply refuses to store.
	return wxDirName(text ? text->GetValue() : pickerCtrl->GetPath());
}

void DirPickerPanel::Reset()
{
	const bool useDefault = appSettings.FolderUsesDefault(folderKind);
	if (useDefaultBox)
		useDefaultBox->SetValue(useDefault);
	if (pickerCtrl)
	{
		// The picker is usable when the panel is enabled and the default isn't in force; Enable
		// below keeps the same rule.
		pickerCtrl->Enable(IsEnabled() && !(useDefaultBox && useDefault));
		pickerCtrl->SetPath(GetNormalizedConfigFolder(folderKind));
	}
	// Reset after SetPath, so a change raised by loading the path isn't later reported as typing.
	typedChangePending = false;
}

bool DirPickerPanel::Enable(bool enable)
{
	if (pickerCtrl)
		pickerCtrl->Enable(enable && !(useDefaultBox && useDefaultBox->GetValue()));
	return BaseApplicablePanel::Enable(enable);
}

void DirPickerPanel::OnUseDefaultClicked(wxCommandEvent& event)
{
	event.Skip();
	ApplyUseDefault(useDefaultBox->GetValue());
}

void DirPickerPanel::ApplyUseDefault(bool on)
{
	pickerCtrl->Enable(!on);
	// Unticking just unlocks the picker and leaves the default path in it as a starting point; no
	// change is sent for the path.
	if (!on)
		return;
	// The default replaces whatever was being typed, so the held change is dropped and SendChanged
	// reports the new path instead.
	typedChangePending = false;
	pickerCtrl->SetPath(PathNormalizeDir(AppSettings::DefaultFolderPath(folderKind)));
	SendChanged();
}

void DirPickerPanel::OnExplore(wxCommandEvent& event)
{
	event.Skip();
	const wxDirName folder = GetPath();
	if (!folder.GetFullPath().empty() && folder.Exists())
	{
		openFolderInBrowser(folder.ToPathString());
		return;
	}
	auto* dialog = new wxDialogWithHelpers(this, TranslateText("Path does not exist"), DialogStyleOptions().MinWidth(600));
	dialog->GetSizer()->Add(dialog->AddWrappedText(folder.ToPathString()), wxSizerFlags().Centre().Border(wxALL, 10));
	dialog->GetSizer()->Add(dialog->AddHeading(TranslateKeyed(".Error:DirPicker:CreatePath",
		"The specified path/directory does not exist.  Would you like to create it?")));
	if (!AskToCreate(dialog, L"DirPicker:CreateOnExplore"))
		return;
	folder.MakeTree();
	// The test on disk decides, not MakeTree's result: if creation failed, nothing is opened.
	if (folder.Exists())
		openFolderInBrowser(folder.ToPathString());
}

void DirPickerPanel::Apply()
{
	if (!pickerCtrl)
		return;
	const wxDirName folder = GetPath();
	const wxString path = folder.ToPathString();
	const bool named = !folder.GetFullPath().empty();
	// An existing folder skips the question but still goes through MakeFolderTree below, which
	// then has nothing to create.
	if (!named || !folder.Exists())
	{
		auto* dialog = new wxDialogWithHelpers(this, TranslateText("Create folder?"), DialogStyleOptions());
		dialog->GetSizer()->Add(dialog->AddHeading(
			FormatWithAppName(TranslateText("A configured folder does not exist.  Should %s try to create it?"))));
		dialog->GetSizer()->Add(12, 12);
		dialog->GetSizer()->Add(dialog->AddHeading(path));
		if (!AskToCreate(dialog, L"CreateNewFolder"))
			throw Exception::CannotApplySettings(this);
	}
	// An empty text names no folder, and a folder that cannot be made is no folder to store.
	wxString reason = wxSysErrorMsgStr(ENOENT);
	if (!named || !MakeFolderTree(folder, reason))
	{
		Exception::CannotApplySettings refused(this);
		SetFolderCreationFailure(refused, path, reason);
		throw refused;
	}
	// Reached just when the folder exists. Without a use-default box the flag is false, so the
	// path is stored as an explicit choice.
	appSettings.StoreFolder(folder, folderKind, useDefaultBox && useDefaultBox->GetValue());
}
