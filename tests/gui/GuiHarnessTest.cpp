// The harness itself: the answerer ends a modal dialog and reports what it showed, and a wx
// assert fails the test instead of opening a box.
#include "GuiHarness.h"

#include "Watchdog.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

TEST(GuiHarnessTest, TheAnswererEndsAModalDialogAndRecordsItsTexts)
{
	Watchdog watchdog(20, "modal answerer");
	ModalAnswerer answerer({wxID_OK});
	wxDialog dialog(nullptr, wxID_ANY, L"Answer me");
	auto* sizer = new wxBoxSizer(wxVERTICAL);
	sizer->Add(new wxStaticText(&dialog, wxID_ANY, L"First line"));
	sizer->Add(new wxStaticText(&dialog, wxID_ANY, L"Second line"));
	dialog.SetSizerAndFit(sizer);
	EXPECT_EQ(dialog.ShowModal(), wxID_OK);
	ASSERT_EQ(answerer.Dialogs().size(), 1u);
	EXPECT_EQ(answerer.Dialogs()[0].title, "Answer me");
	EXPECT_EQ(answerer.Dialogs()[0].text, "First line\nSecond line");
}

TEST(GuiHarnessTest, AWxAssertFailsTheTest)
{
	EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("harness probe"), "harness probe");
}
