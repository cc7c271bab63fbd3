// The about box: the program's name, a line on what it is, the credits, links to the project's
// site and source, and its logo. Opened from the main window's Misc menu without a modal loop.
#pragma once

#include "DialogHelpers.h"

class wxStaticBitmap;

class AboutBoxDialog : public wxDialogWithHelpers
{
public:
	explicit AboutBoxDialog(wxWindow* parent = nullptr);
	static wxString NameKey() { return L"AboutBox"; }
	wxString GetNameKey() const override { return NameKey(); }

	wxStaticBitmap* Logo() const { return logo; }

protected:
	wxStaticBitmap* logo;
};

// The logo picture, decoded once.
const wxImage& AboutBoxLogo();
