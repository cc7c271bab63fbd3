// The about box (see AboutBoxDialog.h).
#include "AboutBoxDialog.h"

#include "AppResources.h"
#include "OrvexApp.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

// Lays the dialog out from top to bottom: program name and tagline, two credit boxes side by side,
// two links, the logo and a closing button. The constructor creates the child windows with the
// dialog as parent, and sizers then decide their places, so the order of the Add calls, not of
// creation, is the order on screen. The logo picture comes through AboutBoxLogo, which builds its
// image from the embedded bytes on first use and shares it with later callers.
extern const unsigned char embedded_AboutLogo[];
extern const std::size_t embedded_AboutLogo_size;

const wxImage& AboutBoxLogo()
{
	// The static holder lives to the end of the program, which is what allows a reference to be
	// handed out.
	static EmbeddedImageHolder holder(embedded_AboutLogo, embedded_AboutLogo_size);
	return holder.Get();
}

namespace
{
	// Shown as stored: names are not translated.
	const char developerCredits[] =
		"Orvex developers\n\n"
		"The people who wrote this program, its recompilers, its window code and its tests, "
		"and those who tried every build on their own machines.";
	const char contributorCredits[] =
		"Orvex contributors\n\n"
		"Everyone who sent a fix, a report or a translation, and the authors of the plug-ins "
		"shipped with the program.";

	const wxChar websiteUrl[] = L"https://orvex.example.org/";
	const wxChar sourceUrl[] = L"https://orvex.example.org/source/";

	wxFont BoldFont(const wxWindow& window)
	{
		// Works on a copy, so making it bold leaves the window's own font as it was.
		wxFont font = window.GetFont();
		font.SetWeight(wxFONTWEIGHT_BOLD);
		return font;
	}
}

AboutBoxDialog::AboutBoxDialog(wxWindow* parent)
	: wxDialogWithHelpers(parent, FormatWithAppName(TranslateText("About %s")),
		  DialogStyleOptions::Standard().SetResize(true).MinWidth(460))
{
	// Built once, on first construction.
	static const wxString developers = wxString::FromUTF8(developerCredits);
	static const wxString contributors = wxString::FromUTF8(contributorCredits);

	logo = new wxStaticBitmap(this, wxID_ANY, wxBitmap(AboutBoxLogo()), wxDefaultPosition, wxDefaultSize,
		wxBORDER_SUNKEN, L"staticBitmap");

	// Two columns, 4 pixels apart. Spare width is split 4 to 3: 70 extra pixels give 40 to the
	// developers and 30 to the contributors.
	auto* credits = new wxFlexGridSizer(2, 0, 4);
	credits->AddGrowableCol(0, 4);
	credits->AddGrowableCol(1, 3);
	const wxSizerFlags inBox = wxSizerFlags().Expand().Border(wxALL, 4);
	struct Box
	{
		const char* heading;
		// A reference, not a copy: it points at the static strings above, which outlive the loop.
		const wxString& text;
		int minWidth;
	};
	for (const Box& box : {Box{"Developers", developers, 240}, Box{"Contributors", contributors, 200}})
	{
		// The frame's own label stays empty because the caption is a separate bold label inside
		// it.
		auto* sizer = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
		WrappedHeading* heading = AddHeading(TranslateText(box.heading));
		heading->SetFont(BoldFont(*this));
		WrappedLabel* text = new WrappedLabel(this, box.text, wxALIGN_CENTER_HORIZONTAL);
		// A height of -1 leaves the height to the control; only the width has a floor.
		text->SetMinSize(wxSize(box.minWidth, -1));
		sizer->Add(heading, inBox);
		sizer->Add(text, inBox);
		credits->Add(sizer, wxSizerFlags().Expand().Border(wxALL, 4));
	}

	wxSizer& sizer = *GetSizer();
	WrappedLabel* name = AddWrappedText(GetAppDisplayName());
	name->SetFont(BoldFont(*this));
	sizer.Add(name, wxSizerFlags().Expand());
	sizer.Add(AddWrappedText(TranslateText("A Playstation 2 Emulator")), wxSizerFlags().Expand());
	sizer.Add(credits, wxSizerFlags().Expand().Border(wxALL, 4));
	// Both links have proportion 1 and the other rows 0, so extra height gained by resizing is
	// shared between the links.
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, TranslateText("ORVEX Official Website and Forums"),
				  websiteUrl, wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, L"hyperlink"),
		wxSizerFlags(1).Centre().Border(wxALL, 3));
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, TranslateText("ORVEX Source Repository"), sourceUrl,
				  wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, L"hyperlink"),
		wxSizerFlags(1).Centre().Border(wxALL, 3));

	auto* logoRow = new wxBoxSizer(wxHORIZONTAL);
	// Equal stretch on both sides keeps the logo centred while the row itself fills the width.
	logoRow->AddStretchSpacer();
	logoRow->Add(logo, wxSizerFlags().Border(wxALL, 4));
	logoRow->AddStretchSpacer();
	sizer.Add(logoRow, wxSizerFlags().Expand().Border(wxALL, 4));

	sizer.Add(new wxButton(this, wxID_OK, TranslateText("I've seen enough"), wxDefaultPosition, wxDefaultSize, 0,
				  wxDefaultValidator, L"button"),
		wxSizerFlags().Centre().Border(wxALL, 10));

	// Must come last, since the best size depends on all the rows added above. A best height of
	// 350 becomes 400, while 520 stays.
	SetMinHeightOf(this, std::max(GetBestSize().y, 400));
}
