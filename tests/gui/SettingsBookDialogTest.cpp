// The settings book driven by real clicks and typing: Apply's enabling, OK, Cancel and Apply
// with good and refused values (the settings file re-read), the remembered page, the page
// selection event, closing with and without a modal loop, and the screenshot button with its
// file dialog and its safe save.
#include "SettingsPageFixture.h"

#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "Watchdog.h"

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
	// Compares the pointer with wx's list of live top-level windows and does not follow it, so it
	// can be asked about a dialog that is already deleted. A destroyed dialog stays in the list
	// until events are pumped and wx really deletes it.
	bool IsOpen(wxWindow* window)
	{
		return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window) != wxTopLevelWindows.end();
	}

	// A file that does not exist reads as empty text, so a before-and-after comparison also works
	// when nothing has been saved yet.
	std::string FileText(const std::string& path)
	{
		return wxFileExists(wxString::FromUTF8(path)) ? ReadTextFile(path) : std::string();
	}

	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}

	// wx's error messages while it lives.
	class ErrorLog : public wxLog
	{
	public:
		// SetActiveTarget hands back the target it replaces; the destructor reinstates it, so that
		// target must outlive this object.
		ErrorLog() : previous(wxLog::SetActiveTarget(this)) {}
		~ErrorLog() override { wxLog::SetActiveTarget(previous); }
		std::vector<std::string> errors;

	protected:
		void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
		{
			// Messages of other levels are dropped here, so the size of errors counts just the
			// errors.
			if (level == wxLOG_Error)
				errors.push_back(text.utf8_string());
		}

	private:
		wxLog* previous;
	};

	// Answers the file dialogs that open while it lives, before they show.
	class FileDialogHook : public wxModalDialogHook
	{
	public:
		// The answer is stored before Register, so the hook is ready as soon as wx can call it.
		explicit FileDialogHook(std::function<int(wxFileDialog&)> answer) : answer(std::move(answer)) { Register(); }
		~FileDialogHook() override { Unregister(); }

	protected:
		int Enter(wxDialog* dialog) override
		{
			auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
			// wxID_NONE lets a dialog go on and show itself; another value becomes the result of
			// its ShowModal without it appearing. Dialogs that are not file choosers therefore
			// behave as usual.
			return chooser ? answer(*chooser) : wxID_NONE;
		}
		void Exit(wxDialog*) override {}

	private:
		std::function<int(wxFileDialog&)> answer;
	};

	class SettingsBookTest : public SettingsPageTest
	{
	protected:
		// The dialog lives on the heap as wx windows must here: it deletes itself after closing,
		// or the test calls Destroy.
		TestSettingsDialog* OpenDialog()
		{
			auto* dialog = new TestSettingsDialog;
			ShowAndSettle(*dialog);
			return dialog;
		}
		// The result of FindWindow is dereferenced unchecked, so the id must belong to a button
		// the dialog has.
		static wxWindow& Button(wxDialog& dialog, int id) { return *dialog.FindWindow(id); }
		Watchdog watchdog{120, "settings book test"};
	};
}

TEST_F(SettingsBookTest, ApplyIsEnabledByAChangeAndSavesGoodValues)
{
	TestSettingsDialog* dialog = OpenDialog();
	// Changing the page is not a change of settings: Apply must still be disabled afterwards.
	dialog->GetListbook()->SetSelection(1);
	PumpFor(50);
	EXPECT_FALSE(Button(*dialog, wxID_APPLY).IsEnabled());

	ClickOn(*dialog->Check()->box, true);
	ASSERT_TRUE(dialog->Check()->box->GetValue());
	EXPECT_TRUE(Button(*dialog, wxID_APPLY).IsEnabled());

	ClickOn(Button(*dialog, wxID_APPLY));
	// Apply turning disabled again is the sign that the click has been handled; the settings are
	// looked at after that.
	ASSERT_TRUE(PumpUntil([&] { return !Button(*dialog, wxID_APPLY).IsEnabled(); }));
	EXPECT_TRUE(appSettings.EnableGameFixes);
	EXPECT_TRUE(IsOpen(dialog));
	const std::string saved = FileText(SettingsFilePathText());
	EXPECT_TRUE(Contains(saved, "EnableGameFixes=enabled")) << saved;
	EXPECT_TRUE(Contains(saved, "SysSettingsTabName=Speedhacks")) << saved;

	// A refused Apply keeps Apply enabled and saves the restored values.
	pageScript.refusals["gate"] = PageRefusal::Refuse;
	// Unticks the box, so the refused Apply has a value to undo: the box says false while the
	// settings go back to true.
	ClickOn(*dialog->Check()->box, true);
	ASSERT_FALSE(dialog->Check()->box->GetValue());
	{
		ModalAnswerer answerer({wxID_OK});
		ClickOn(Button(*dialog, wxID_APPLY));
		// The refusal brings up one message box, which the answerer closes with OK. Without an
		// answer, its modal loop would wait for a user.
		ASSERT_TRUE(PumpUntil([&] { return answerer.Dialogs().size() == 1; }));
	}
	PumpFor(50);
	EXPECT_TRUE(Button(*dialog, wxID_APPLY).IsEnabled());
	EXPECT_TRUE(appSettings.EnableGameFixes);
	// The click came from page 1, and the refusal moved the book to page 2, the refusing one. That
	// is why the file now names "GS Window" as the remembered page.
	EXPECT_EQ(2, dialog->GetListbook()->GetSelection());
	EXPECT_TRUE(Contains(FileText(SettingsFilePathText()), "EnableGameFixes=enabled"));
	EXPECT_TRUE(Contains(FileText(SettingsFilePathText()), "SysSettingsTabName=GS Window"));
	dialog->Destroy();
}

TEST_F(SettingsBookTest, OkKeepsARefusingDialogOpenOnThatPageAndClosesOnceTheValuesAreGood)
{
	TestSettingsDialog* dialog = OpenDialog();
	TypeInto(*dialog->Text()->text, "typed.elf");
	ASSERT_EQ(L"typed.elf", dialog->Text()->text->GetValue());
	EXPECT_TRUE(Button(*dialog, wxID_APPLY).IsEnabled());
	// Read before the refused OK, to show below that it leaves the file untouched, unlike a
	// refused Apply.
	const std::string before = FileText(SettingsFilePathText());

	pageScript.refusals["gate"] = PageRefusal::Refuse;
	{
		ModalAnswerer answerer({wxID_OK});
		ClickOn(Button(*dialog, wxID_OK));
		ASSERT_TRUE(PumpUntil([&] { return answerer.Dialogs().size() == 1; }));
	}
	PumpFor(100);
	ASSERT_TRUE(IsOpen(dialog));
	EXPECT_TRUE(dialog->IsShown());
	EXPECT_EQ(2, dialog->GetListbook()->GetSelection());
	EXPECT_EQ(wxString(), appSettings.CurrentELF);
	EXPECT_EQ(before, FileText(SettingsFilePathText()));

	pageScript.refusals.clear();
	// The refusal left the book on page 2. Going back to page 1 makes "Speedhacks" the page that
	// the successful OK has to remember.
	dialog->GetListbook()->SetSelection(1);
	PumpFor(50);
	ClickOn(Button(*dialog, wxID_OK));
	ASSERT_TRUE(PumpUntil([&] { return !IsOpen(dialog); }));
	EXPECT_EQ(L"typed.elf", appSettings.CurrentELF);
	EXPECT_EQ(L"Speedhacks", appSettings.SysSettingsTabName);
	const std::string saved = FileText(SettingsFilePathText());
	EXPECT_TRUE(Contains(saved, "CurrentELF=typed.elf")) << saved;
	EXPECT_TRUE(Contains(saved, "SysSettingsTabName=Speedhacks")) << saved;
}

TEST_F(SettingsBookTest, CancelAppliesAndSavesNothingButRemembersThePage)
{
	TestSettingsDialog* dialog = OpenDialog();
	TypeInto(*dialog->Text()->text, "never.elf");
	dialog->GetListbook()->SetSelection(2);
	PumpFor(50);
	const std::string before = FileText(SettingsFilePathText());
	ClickOn(Button(*dialog, wxID_CANCEL));
	ASSERT_TRUE(PumpUntil([&] { return !IsOpen(dialog); }));
	// The text page was not even asked to apply, so the typed value could not reach the settings.
	EXPECT_EQ(0, pageScript.Count("apply:text"));
	EXPECT_EQ(wxString(), appSettings.CurrentELF);
	EXPECT_EQ(L"GS Window", appSettings.SysSettingsTabName);
	// The new page name is kept in memory only: Cancel itself writes no file.
	EXPECT_EQ(before, FileText(SettingsFilePathText()));
}

TEST_F(SettingsBookTest, TheRememberedPageIsFoundIgnoringCaseAndTheSelectionEventExactly)
{
	struct Case
	{
		const char* stored;
		int page;
	} const cases[] = {
		{"Speedhacks", 1},
		{"speedhacks", 1},
		{"GS WINDOW", 2},
		{"EE/IOP", 0},
		{"Cpu", 0}, // the default names no page here
		{"", 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.stored);
		// Set before construction, because the constructor picks the page; the dialog need not be
		// shown to check it.
		appSettings.SysSettingsTabName = wxString::FromUTF8(c.stored);
		auto* dialog = new TestSettingsDialog;
		EXPECT_EQ(c.page, dialog->GetListbook()->GetSelection());
		dialog->Destroy();
	}

	appSettings.SysSettingsTabName = L"EE/IOP";
	TestSettingsDialog* dialog = OpenDialog();
	struct Select
	{
		const char* label;
		int page;
	} const selections[] = {{"GS Window", 2}, {"speedhacks", 2}, {"Nowhere", 2}, {"EE/IOP", 0}};
	// The selections run on one dialog, so each starts from the page left by the one before.
	// "speedhacks" has the wrong case and "Nowhere" no page, so both stay on 2; "EE/IOP" matches
	// exactly and goes to 0.
	for (const Select& s : selections)
	{
		SCOPED_TRACE(s.label);
		wxCommandEvent select(EvtSelectSettingsPage);
		select.SetString(wxString::FromUTF8(s.label));
		dialog->GetEventHandler()->ProcessEvent(select);
		EXPECT_EQ(s.page, dialog->GetListbook()->GetSelection());
	}
	dialog->Destroy();
}

TEST_F(SettingsBookTest, ClosingDestroysAModelessDialogButNotAModalOne)
{
	TestSettingsDialog* modeless = OpenDialog();
	modeless->Close();
	EXPECT_TRUE(PumpUntil([&] { return !IsOpen(modeless); }));

	auto* modal = new TestSettingsDialog;
	bool closed = false;
	ModalInspector inspector([&](wxDialog& shown) {
		// An unexpected dialog is cancelled, so it cannot hold up the test in its own modal loop.
		if (&shown != modal)
			return int(wxID_CANCEL);
		closed = true;
		shown.Close();
		return 0;
	});
	modal->ShowModal();
	EXPECT_TRUE(closed);
	// Gives a pending deletion time to happen; a dialog still listed after this was really kept
	// for its owner to destroy.
	PumpFor(50);
	EXPECT_TRUE(IsOpen(modal));
	modal->Destroy();
}

TEST_F(SettingsBookTest, TheScreenshotButtonProposesANameInTheSnapshotsFolderAndSavesTheWholeDialog)
{
	TestSettingsDialog* dialog = OpenDialog();
	const wxString snapshots = appSettings.Folders.Snapshots.ToPathString();
	ASSERT_TRUE(wxDirExists(snapshots));
	struct Case
	{
		int page;
		bool save;
		const char* proposed;
	} const cases[] = {
		{0, true, "orvex_TestSettings_EE-IOP.png"},
		{2, false, "orvex_TestSettings_GS Window.png"},
	};
	// The proposed name carries the page's label with the "/" turned into "-", as "/" would split
	// the path: "EE/IOP" gives "EE-IOP", while the space in "GS Window" stays.
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.proposed);
		dialog->GetListbook()->SetSelection(c.page);
		PumpFor(50);
		std::string directory, file;
		// Runs instead of the file dialog and notes what it proposes. The hook is declared after
		// the two strings it fills, so it is unregistered before they go at the end of each round.
		FileDialogHook hook([&](wxFileDialog& chooser) {
			directory = chooser.GetDirectory().utf8_string();
			file = chooser.GetFilename().utf8_string();
			return c.save ? int(wxID_OK) : int(wxID_CANCEL);
		});
		ClickOn(Button(*dialog, wxID_SAVE));
		// A filled name shows that the chooser was reached; the further pumping leaves time for
		// the picture to be written.
		ASSERT_TRUE(PumpUntil([&] { return !file.empty(); }));
		PumpFor(200);
		// Both sides are normalized, so a different spelling of the same folder, such as a
		// trailing separator, does not count as a difference.
		EXPECT_EQ(PathNormalizeDir(wxDirName(snapshots)).utf8_string(),
			PathNormalizeDir(wxDirName(wxString::FromUTF8(directory))).utf8_string());
		EXPECT_EQ(c.proposed, file);
		const wxString saved = snapshots + L"/" + wxString::FromUTF8(c.proposed);
		if (!c.save)
		{
			EXPECT_FALSE(wxFileExists(saved));
			continue;
		}
		ASSERT_TRUE(wxFileExists(saved));
		wxImage picture;
		ASSERT_TRUE(picture.LoadFile(saved, wxBITMAP_TYPE_PNG));
		EXPECT_EQ(dialog->GetSize(), picture.GetSize());
		EXPECT_FALSE(IsBlank(picture));
	}
	// Any button counts as a change, the screenshot's too.
	EXPECT_TRUE(Button(*dialog, wxID_APPLY).IsEnabled());
	dialog->Destroy();
}

TEST_F(SettingsBookTest, AFailedScreenshotSaveLeavesNoPartialFileAndTheOldPictureWhole)
{
	TestSettingsDialog* dialog = OpenDialog();
	wxBitmap picture(dialog->GetSize());
	{
		// The block ends the memory DC before the bitmap is saved, since wx wants a bitmap
		// released from its DC before other use. Clearing comes first because a new bitmap's
		// pixels are undefined.
		wxMemoryDC dc(picture);
		dc.SetBackground(*wxBLUE_BRUSH);
		dc.Clear();
		dc.SetPen(*wxWHITE_PEN);
		dc.DrawLine(0, 0, 100, 100);
	}
	const std::string folder = home.File("pictures");
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(folder)));
	const std::string existing = folder + "/kept.png";
	// Three bytes that are no PNG: if "old" can still be read later, the failed save did not touch
	// the file.
	WriteBytesFile(existing, std::vector<uint8_t>{'o', 'l', 'd'});

	struct Case
	{
		const char* name;
		std::string path;
		bool limitSize;
	} const cases[] = {
		{"a missing folder", home.File("missing/shot.png"), false},
		{"a full disk over an old picture", existing, true},
		{"a full disk, new file", folder + "/new.png", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ErrorLog log;
		bool saved = true;
		{
			// The limit covers the save alone, so the checks and later writes run without it. At
			// 256 bytes the picture cannot be written in full.
			std::unique_ptr<FileSizeLimit> limit(c.limitSize ? new FileSizeLimit(256) : nullptr);
			saved = SaveBitmapAsPng(picture, wxString::FromUTF8(c.path));
		}
		EXPECT_FALSE(saved);
		// One failure must give one message that names the target path, not a series from the
		// different layers.
		ASSERT_EQ(1u, log.errors.size());
		EXPECT_TRUE(Contains(log.errors[0], c.path)) << log.errors[0];
		// The picture is built under the name with ".part" added, and a failure has to remove that
		// file as well.
		EXPECT_FALSE(wxFileExists(wxString::FromUTF8(c.path + ".part")));
		if (c.path == existing)
			EXPECT_EQ("old", ReadTextFile(existing));
		else
			EXPECT_FALSE(wxFileExists(wxString::FromUTF8(c.path)));
	}

	// Without a limit the same save replaces the old picture with a whole one.
	EXPECT_TRUE(SaveBitmapAsPng(picture, wxString::FromUTF8(existing)));
	wxImage reread;
	// Loading the picture again proves that the replacement is a complete PNG and not just a file
	// of that name.
	ASSERT_TRUE(reread.LoadFile(wxString::FromUTF8(existing), wxBITMAP_TYPE_PNG));
	EXPECT_EQ(dialog->GetSize(), reread.GetSize());
	dialog->Destroy();
}

TEST_F(SettingsBookTest, ScreenshotsOfEachPage)
{
	TestSettingsDialog* dialog = OpenDialog();
	const char* const names[] = {"settings-book-ee-iop", "settings-book-speedhacks", "settings-book-gs-window"};
	for (int page = 0; page < 3; ++page)
	{
		dialog->GetListbook()->SetSelection(page);
		// Lets the newly selected page lay itself out and paint before it is captured.
		PumpFor(80);
		ScreenshotOf(*dialog, names[page]);
	}
	dialog->Destroy();
}
