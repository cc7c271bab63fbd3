// The dialog and panel bases and the free layout helpers (see DialogHelpers.h).
#include "DialogHelpers.h"

#include "AppConfig.h"
#include "Utilities/IniAccess.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/cshelp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Gives the program's dialogs one life cycle. Init binds the handlers and posts EvtDialogCreated,
// whose handler names the window from GetNameKey; Show and ShowModal fit and place the dialog, and
// closing it writes a changed rectangle under the same key, where SmartCenterFit finds it next
// time. shownRect links the two ends: it is taken after placing and compared on closing.
// closingFromButton tells OnCloseWindow that OnOkCancel started the close. The style options,
// panels and free functions supply the layout that dialogs are built from.
wxDEFINE_EVENT(EvtDialogCreated, wxCommandEvent);

static const wxChar* const DialogPositionsGroup = L"DialogPositions";

// The setters change a copy and return it, so calls can be chained on a temporary; a call whose
// result is dropped has no effect.
DialogStyleOptions DialogStyleOptions::SetResize(bool on) const
{
	DialogStyleOptions copy(*this);
	copy.resizable = on;
	return copy;
}

DialogStyleOptions DialogStyleOptions::SetMinimizeBox(bool on) const
{
	DialogStyleOptions copy(*this);
	copy.minimizeBox = on;
	return copy;
}

DialogStyleOptions DialogStyleOptions::MinWidth(int width) const
{
	DialogStyleOptions copy(*this);
	// Widths can only grow here: the default of -1 becomes 600 with MinWidth(600), and a later
	// MinWidth(400) leaves it at 600.
	copy.minSize.x = std::max(copy.minSize.x, width);
	return copy;
}

DialogStyleOptions DialogStyleOptions::Vertical() const
{
	DialogStyleOptions copy(*this);
	copy.boxOrient = wxVERTICAL;
	return copy;
}

DialogStyleOptions DialogStyleOptions::Caption(bool on) const
{
	DialogStyleOptions copy(*this);
	copy.caption = on;
	return copy;
}

DialogStyleOptions DialogStyleOptions::CloseBox(bool on) const
{
	DialogStyleOptions copy(*this);
	copy.closeBox = on;
	return copy;
}

long DialogStyleOptions::WindowStyle() const
{
	long style = 0;
	if (resizable)
		style |= wxRESIZE_BORDER;
	if (caption)
		style |= wxCAPTION;
	if (minimizeBox)
		style |= wxMINIMIZE_BOX;
	if (maximizeBox)
		style |= wxMAXIMIZE_BOX;
	if (systemMenu)
		style |= wxSYSTEM_MENU;
	if (closeBox)
		style |= wxCLOSE_BOX;
	return style;
}

wxIMPLEMENT_DYNAMIC_CLASS(wxDialogWithHelpers, wxDialog);

wxDialogWithHelpers::wxDialogWithHelpers()
{
	// The default form creates no window and no sizer; both must exist before AddToSizerExpanded
	// or the placing code runs.
	Init(DialogStyleOptions::Standard());
}

wxDialogWithHelpers::wxDialogWithHelpers(wxWindow* parent, const wxString& title, const DialogStyleOptions& options)
	: wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, options.WindowStyle(), L"dialog")
{
	// The sizer is in place before a derived constructor runs, which can therefore add to
	// GetSizer() at once. With an orientation of 0 GetSizer() stays null and the derived class has
	// to set its own.
	if (options.boxOrient != 0)
	{
		auto* sizer = new wxBoxSizer(options.boxOrient);
		SetSizer(sizer);
		sizer->Add(4, 4);
	}
	Init(options);
	SetMinSize(options.minSize);
}

void wxDialogWithHelpers::Init(const DialogStyleOptions& options)
{
	// A dialog that can be minimised behaves as a plain top-level window.
	if (options.minimizeBox)
		SetExtraStyle(GetExtraStyle() & ~wxTOPLEVEL_EX_DIALOG);
	extraButtons = nullptr;
	contextHelp = options.contextHelp;
	if (contextHelp)
		delete wxHelpProvider::Set(new wxSimpleHelpProvider);

	Bind(EvtDialogCreated, &wxDialogWithHelpers::OnDialogCreated, this);
	Bind(wxEVT_BUTTON, &wxDialogWithHelpers::OnOkCancel, this, wxID_OK);
	Bind(wxEVT_BUTTON, &wxDialogWithHelpers::OnOkCancel, this, wxID_CANCEL);
	Bind(wxEVT_CLOSE_WINDOW, &wxDialogWithHelpers::OnCloseWindow, this);

	// During construction a call to GetNameKey would reach this class's version and give an empty
	// key. The event waits for the event loop, by which time the derived override answers.
	wxCommandEvent created(EvtDialogCreated, GetId());
	AddPendingEvent(created);
}

void wxDialogWithHelpers::OnDialogCreated(wxCommandEvent& event)
{
	event.Skip();
	// Command events can climb from child windows, so one with another id is passed on without
	// renaming this dialog.
	if (event.GetId() != GetId())
		return;
	const wxString key = GetNameKey();
	if (!key.empty())
		SetName(L"Dialog:" + key);
}

void wxDialogWithHelpers::OnOkCancel(wxCommandEvent& event)
{
	// Close runs OnCloseWindow before it returns, so the flag covers exactly that call. The
	// skipped button event then lets wxDialog end the dialog with the id of the button pressed.
	closingFromButton = true;
	Close(false);
	closingFromButton = false;
	event.Skip();
}

void wxDialogWithHelpers::OnCloseWindow(wxCloseEvent& event)
{
	wxConfigBase* config = CurrentIniConfig();
	// A minimised window's rectangle says nothing about where the user wants the dialog, so it
	// isn't stored.
	if (!IsIconized() && config)
	{
		const wxString key = GetNameKey();
		const wxRect rect = GetRect();
		// An untouched dialog writes nothing, so it goes on being centred by default. Shown at
		// (100, 100) and dragged to (120, 100), it differs from shownRect and its position is
		// stored.
		if (!key.empty() && rect != shownRect)
		{
			IniWriter writer(config);
			IniGroupScope group(writer, DialogPositionsGroup);
			wxSize size = rect.GetSize();
			wxPoint position = rect.GetPosition();
			// Dialogs of fixed size store just the position; their size comes from Fit, so it
			// follows changed texts or fonts.
			if (HasFlag(wxRESIZE_BORDER))
				writer.Value(key + L"_Size", size, size);
			writer.Value(key + L"_Pos", position, position);
		}
	}
	// A modal dialog is left to the code that called ShowModal, which may still read its controls.
	// Destroy normally queues a top-level window for deletion at idle time, so OnOkCancel can
	// still reset its flag afterwards.
	if (!IsModal())
		Destroy();
	// The toolkit's own close handling would press Cancel, so OK would end the dialog as
	// Cancel; a close that a button started leaves the ending to that button.
	if (!closingFromButton)
		event.Skip();
}

int wxDialogWithHelpers::ShowModal()
{
	// Placing comes before remembering; in the other order the placing itself would look like a
	// move by the user and be written on closing.
	SmartCenterFit();
	RememberRect();
	return wxDialog::ShowModal();
}

bool wxDialogWithHelpers::Show(bool show)
{
	if (show)
	{
		SmartCenterFit();
		RememberRect();
	}
	return wxDialog::Show(show);
}

int wxDialogWithHelpers::GetCharHeight() const
{
	return GetLineHeight(this);
}

void wxDialogWithHelpers::SmartCenterFit()
{
	// Fit comes first because the fitted size is the fallback for a missing size entry and the
	// basis for centring.
	Fit();
	const wxString key = GetNameKey();
	if (key.empty())
	{
		SmartCenter();
		return;
	}
	wxConfigBase* config = CurrentIniConfig();
	if (!config)
		return;

	IniReader reader(config);
	IniGroupScope group(reader, DialogPositionsGroup);
	// Looking an entry up must not write it.
	const bool recording = config->IsRecordingDefaults();
	config->SetRecordDefaults(false);
	// The size is restored before the position because IsPositionOnScreen measures with the
	// window's current width.
	if (HasFlag(wxRESIZE_BORDER))
	{
		wxSize size;
		reader.Value(key + L"_Size", size, GetSize());
		SetSize(size);
	}
	const wxString posKey = key + L"_Pos";
	wxPoint position;
	if (config->Exists(posKey))
		reader.Value(posKey, position, GetPosition());
	// An entry left behind by another screen layout would put the dialog out of reach.
	if (config->Exists(posKey) && IsPositionOnScreen(this, position))
		SetPosition(position);
	else
		SmartCenter();
	// The recording state belongs to the shared configuration object, so the value found on entry
	// is put back.
	config->SetRecordDefaults(recording);
}

void wxDialogWithHelpers::SmartCenter()
{
	const wxWindow* parent = GetParent();
	const wxSize size = GetSize();
	// The parent is the anchor when it is more than 1.5 times the dialog's size in at least one
	// direction. A 400x300 dialog is centred on a 640x300 parent, since 600 < 640, but on the
	// screen for a 600x450 parent, as both comparisons are strict.
	if (parent && (size.x * 1.5 < parent->GetSize().x || size.y * 1.5 < parent->GetSize().y))
		CentreOnParent(wxBOTH);
	else
		CentreOnScreen(wxBOTH);
}

void wxDialogWithHelpers::AddStandardButtons(wxSizer& sizer, bool withApply)
{
	auto* buttons = new wxStdDialogButtonSizer;
	buttons->AddButton(new wxButton(this, wxID_OK, wxString(), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, L"button"));
	buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString(), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, L"button"));
	if (withApply)
		buttons->AddButton(new wxButton(this, wxID_APPLY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
			wxDefaultValidator, L"button"));

	// Starts empty for callers to fill through GetExtraButtonsSizer, which gives null until this
	// method has run.
	extraButtons = new wxBoxSizer(wxHORIZONTAL);
	if (contextHelp)
		SetExtraStyle(wxDIALOG_EX_CONTEXTHELP);

	auto* grid = new wxFlexGridSizer(2, 0, 0);
	grid->AddGrowableCol(0, 1);
	// Spare width is shared 1 to 15: of 160 extra pixels the left column gets 10 and the button
	// column 150.
	grid->AddGrowableCol(1, 15);
	grid->Add(extraButtons, SizerFlagsFromAlignment(Align_Left));
	// wx 3.2 rejects an alignment beside wxEXPAND: the button row only expands.
	grid->Add(buttons, wxSizerFlags().Expand());
	sizer.Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
	// Realize puts the buttons into the platform's order, so it must follow the last AddButton.
	buttons->Realize();
}

wxStaticText* wxDialogWithHelpers::AddStaticText(const wxString& label)
{
	return new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTER_VERTICAL,
		L"staticText");
}

WrappedLabel* wxDialogWithHelpers::AddWrappedText(const wxString& label)
{
	return new WrappedLabel(this, label, wxALIGN_CENTER_HORIZONTAL);
}

WrappedHeading* wxDialogWithHelpers::AddHeading(const wxString& label)
{
	return new WrappedHeading(this, label);
}

void wxDialogWithHelpers::AddToSizerExpanded(wxWindow* window)
{
	GetSizer()->Add(window, wxSizerFlags().Expand());
}

// Both dimensions of a window's minimum size and of its sizer's follow together.
static void SetMinSizeOf(wxWindow* window, int width, int height)
{
	const wxSize min = window->GetMinSize();
	// A negative argument keeps that dimension: a window with minimum 100x40 given (300, -1) ends
	// at 300x40.
	const wxSize wanted(width < 0 ? min.x : width, height < 0 ? min.y : height);
	window->SetMinSize(wanted);
	if (wxSizer* sizer = window->GetSizer())
	{
		// A sizer's GetMinSize includes what its content needs now, so the dimension left alone is
		// pinned at its present value and won't shrink below it if the content does later.
		const wxSize sizerMin = sizer->GetMinSize();
		sizer->SetMinSize(width < 0 ? sizerMin.x : width, height < 0 ? sizerMin.y : height);
	}
}

void wxDialogWithHelpers::SetMinWidthOf(wxWindow* window, int width)
{
	SetMinSizeOf(window, width, -1);
}

void wxDialogWithHelpers::SetMinHeightOf(wxWindow* window, int height)
{
	SetMinSizeOf(window, -1, height);
}

wxIMPLEMENT_DYNAMIC_CLASS(wxPanelWithHelpers, wxPanel);

wxPanelWithHelpers::wxPanelWithHelpers(wxWindow* parent, int orientation)
	: wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, L"panel")
{
	SetSizer(new wxBoxSizer(orientation));
}

wxPanelWithHelpers::wxPanelWithHelpers(wxWindow* parent, const wxString& label)
	: wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, L"panel")
{
	SetSizer(new wxStaticBoxSizer(wxVERTICAL, this, label));
}

wxPanelWithHelpers& wxPanelWithHelpers::WrapInStaticBox(const wxString& label)
{
	auto* box = new wxStaticBoxSizer(wxVERTICAL, this, label);
	wxSizer* old = GetSizer();
	// The false keeps the old sizer alive, because it moves into the box with its items; the
	// default would delete it and leave old dangling.
	SetSizer(box, false);
	if (old)
		box->Add(old, wxSizerFlags().Expand());
	return *this;
}

wxStaticText* wxPanelWithHelpers::AddLabel(const wxString& label)
{
	return new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, L"staticText");
}

WrappedLabel* wxPanelWithHelpers::AddWrappedText(const wxString& label)
{
	return new WrappedLabel(this, label, wxALIGN_CENTER_HORIZONTAL);
}

WrappedHeading* wxPanelWithHelpers::AddHeading(const wxString& label)
{
	return new WrappedHeading(this, label);
}

void wxPanelWithHelpers::SetMinWidthOf(int width)
{
	SetMinSizeOf(this, width, -1);
}

wxSizerFlags SizerFlagsFromAlignment(SizerAlignment alignment, int proportion, int flags, int border)
{
	const int centring = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
	// Left and top are the absence of alignment bits, so they clear the mask. Right and bottom
	// drop centring and each other: Align_Right with wxALIGN_CENTER_VERTICAL gives plain
	// wxALIGN_RIGHT. The two centring cases add their bit to what the caller passed.
	switch (alignment)
	{
		case Align_Centre: flags |= wxALIGN_CENTER_HORIZONTAL; break;
		case Align_Middle: flags |= wxALIGN_CENTER_VERTICAL; break;
		case Align_Left:
		case Align_Top: flags &= ~wxALIGN_MASK; break;
		case Align_Right: flags = (flags & ~(centring | wxALIGN_BOTTOM)) | wxALIGN_RIGHT; break;
		case Align_Bottom: flags = (flags & ~(centring | wxALIGN_RIGHT)) | wxALIGN_BOTTOM; break;
	}
	wxSizerFlags out(proportion);
	out.Border(flags & wxALL, border).Align(flags & wxALIGN_MASK);
	// Callers passing wxEXPAND should choose Align_Left or Align_Top, which leave no alignment bit
	// beside it.
	if (flags & wxEXPAND)
		out.Expand();
	if (flags & wxSHAPED)
		out.Shaped();
	if (flags & wxFIXED_MINSIZE)
		out.FixedMinSize();
	if (flags & wxRESERVE_SPACE_EVEN_IF_HIDDEN)
		out.ReserveSpaceEvenIfHidden();
	return out;
}

wxSizerFlags SizerFlagsTopBorder8()
{
	return SizerFlagsFromAlignment(Align_Centre, 0, wxTOP, 8);
}

bool IsPositionOnScreen(const wxWindow* window, const wxPoint& position)
{
	const wxSize display = appDisplaySize();
	// The rectangle starts at (0, 0), so negative coordinates fail. On a 1920-pixel display a
	// 500-pixel window at x = 1500 would reach 1999 and fails too, while its height beyond the
	// 32-pixel strip doesn't count.
	return wxRect(0, 0, display.x, display.y).Contains(wxRect(position, wxSize(window->GetSize().x, 32)));
}

wxString GetAppDisplayName()
{
	return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}

wxTextCtrl* CreateNumberTextCtrl(wxWindow* parent, int digits)
{
	auto* control = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, L"text");
	control->SetWindowStyleFlag(control->GetWindowStyleFlag() | wxTE_RIGHT);
	FitToDigits(digits, control);
	return control;
}

void FitToDigits(int digits, wxTextCtrl* control)
{
	// One digit more than asked leaves room for the caret: with digits 7 pixels wide, 4 digits
	// give 5 * 7 + 10 = 45 pixels.
	const int width = control->GetTextExtent(wxString(L'0', digits + 1)).x;
	control->SetMinSize(wxSize(width + 10, -1));
}

void SetMinWidthForDigits(wxWindow* spinControl)
{
	// The extent is measured in the control's current font, so a font change has to come before
	// this call.
	const int width = spinControl->GetTextExtent(wxString(L'0', 7)).x;
	spinControl->SetMinSize(wxSize(width + 28, -1));
}
