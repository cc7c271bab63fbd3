// The BIOS page on real folders of ROM images and other files: when it scans and refills, what
// the listing keeps (regular visible files only, names without a dot, no hang on a FIFO), the
// selection it keeps and restores, what it stores and when it refuses, and a typed folder taken
// at Enter.
#include "SettingsPageFixture.h"

#include "RomBuilder.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "gui/CheckedControls.h"
#include "gui/EnumListPanels.h"
#include "System/Bios.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// Forwards both overridden virtuals to the base panel, so the page behaves as usual while the
	// tests read how often it checked its folder (scans) and how often it refilled its list
	// (fills).
	class CountingBiosList : public BiosListPanel
	{
	public:
		explicit CountingBiosList(wxWindow* parent) : BiosListPanel(parent) {}
		bool IsEnumerationCurrent() override
		{
			++scans;
			return BiosListPanel::IsEnumerationCurrent();
		}
		void Repopulate() override
		{
			// A call that finds biosFiles unset is not counted, so fills tells how often the list
			// was built from a folder listing, not how often Repopulate ran.
			if (biosFiles)
				++fills;
			BiosListPanel::Repopulate();
		}
		int scans = 0;
		int fills = 0;
	};

	// The gate page is page 0 and the BIOS page is page 1, which is why the tests reach it through
	// Second() and must switch pages before it is shown.
	typedef PageHostDialog<GatePage, CountingBiosList> BiosDialog;

	// Descriptions as the BIOS reader gives them differ by ROMVER.
	const char* const europe = "0160EC20040217";
	const char* const japan = "0200JC20050815";

	std::vector<std::string> Items(wxListBox& list)
	{
		std::vector<std::string> items;
		for (unsigned i = 0; i < list.GetCount(); ++i)
			items.push_back(list.GetString(i).utf8_string());
		return items;
	}

	// An empty string stands for no selection; wxNOT_FOUND is -1 and must not be passed to
	// GetString as an index.
	std::string SelectedText(CountingBiosList& page)
	{
		wxListBox& list = *page.GetList();
		const int selected = list.GetSelection();
		return selected == wxNOT_FOUND ? std::string() : list.GetString(selected).utf8_string();
	}

	class BiosListTest : public SettingsPageTest
	{
	protected:
		void SetUp() override
		{
			SettingsPageTest::SetUp();
			ASSERT_TRUE(wxMkdir(wxString::FromUTF8(roms)));
			UseFolder(roms);
		}
		// Clears the uses-default flag along with storing the path, so the page works on this
		// folder and not on the default one.
		static void UseFolder(const std::string& folder)
		{
			appSettings.Folders.Bios = wxDirName(wxString::FromUTF8(folder));
			appSettings.Folders.SetUsesDefault(FolderId_Bios, false);
		}
		// An empty folder means roms. The returned path is what the tests later compare with the
		// stored setting or pass to Describe.
		std::string Rom(const std::string& name, const char* version, const std::string& folder = std::string())
		{
			return RomBuilder().RomVer(version).WriteFile((folder.empty() ? roms : folder) + "/" + name);
		}
		// Asks the BIOS reader itself for the expected text, so no description is spelled out in
		// the tests. A file the reader rejects is recorded as a failure under its path, but the
		// test goes on.
		static wxString Describe(const std::string& path)
		{
			wxString description;
			EXPECT_TRUE(biosDescribeFile(wxString::FromUTF8(path), description)) << path;
			return description;
		}
		// Comes up on the gate page, so the BIOS page has not scanned anything yet. The caller
		// ends the dialog with Destroy().
		BiosDialog* Open()
		{
			auto* dialog = new BiosDialog;
			ShowAndSettle(*dialog);
			return dialog;
		}
		static void ShowBiosPage(BiosDialog& dialog)
		{
			// The pause lets the page's show handling run before the caller looks at the list.
			dialog.GetListbook()->SetSelection(1);
			PumpFor(50);
		}

		// Built from home, a member of the base fixture and therefore constructed earlier.
		const std::string roms = home.File("roms");
		Watchdog watchdog{120, "BIOS page test"};
	};
}

TEST_F(BiosListTest, APageNeverShownAppliesNothingEvenWhenItsPickerStoresAFolder)
{
	Rom("scph.bin", europe);
	// Names no file in the folder, so an apply by the BIOS page would show as a changed name or as
	// a refusal.
	appSettings.Filenames.Bios = wxFileName(L"configured.bin");
	const std::string other = home.File("other");
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(other)));
	BiosDialog* dialog = Open();
	// ChangeValue sends no text event, so the page hears nothing of the new folder; the picker
	// alone carries it into the settings at the apply.
	dialog->Second()->GetFolderPicker()->GetPicker()->GetTextCtrl()->ChangeValue(wxString::FromUTF8(other));
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(0, dialog->Second()->scans);
	EXPECT_EQ(L"configured.bin", appSettings.Filenames.Bios.GetFullPath());
	EXPECT_EQ(wxString::FromUTF8(other), PathNormalizeDir(appSettings.Folders.Bios));
	dialog->Destroy();
}

TEST_F(BiosListTest, ShowingAgainKeepsTheListAndSelectionWhileRefreshRebuildsAndReselects)
{
	const std::string a = Rom("a.bin", europe);
	const std::string b = Rom("b.bin", japan);
	// A bare name is enough: the page matches it with the file of that name in its folder, so
	// a.bin comes up selected.
	appSettings.Filenames.Bios = wxFileName(L"a.bin");
	BiosDialog* dialog = Open();
	CountingBiosList& page = *dialog->Second();
	ShowBiosPage(*dialog);
	ASSERT_EQ(2u, page.GetList()->GetCount());
	EXPECT_EQ(Describe(a).utf8_string(), SelectedText(page));
	const int fills = page.fills;
	EXPECT_EQ(1, fills);

	// Changes the list box only; the setting still says a.bin. That difference separates the two
	// cases below: showing again keeps b, while a refresh goes back to the configured a.
	page.GetList()->SetStringSelection(Describe(b));
	dialog->GetListbook()->SetSelection(0);
	PumpFor(50);
	// Read after the page was left, so the one further scan expected below can come from the new
	// showing alone.
	const int scans = page.scans;
	ShowBiosPage(*dialog);
	EXPECT_EQ(fills, page.fills);
	EXPECT_EQ(scans + 1, page.scans) << "one folder listing per showing";
	EXPECT_EQ(Describe(b).utf8_string(), SelectedText(page));

	wxButton* refresh = dynamic_cast<wxButton*>(page.FindWindowByLabel(L"Refresh list"));
	ASSERT_NE(nullptr, refresh);
	ClickOn(*refresh);
	EXPECT_TRUE(PumpUntil([&] { return page.fills == fills + 1; }));
	EXPECT_EQ(Describe(a).utf8_string(), SelectedText(page));

	// The selected item's own file is stored, whatever its place in the sorted list.
	page.GetList()->SetStringSelection(Describe(b));
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	// The setting began as the bare name a.bin and now holds the full path of b.
	EXPECT_EQ(wxString::FromUTF8(b), appSettings.Filenames.Bios.GetFullPath());
	dialog->Destroy();
}

TEST_F(BiosListTest, ANewFileOrADefaultFolderThatListsDifferentlyRebuildsAtOnce)
{
	Rom("a.bin", europe);
	BiosDialog* dialog = Open();
	CountingBiosList& page = *dialog->Second();
	ShowBiosPage(*dialog);
	ASSERT_EQ(1u, page.GetList()->GetCount());
	dialog->GetListbook()->SetSelection(0);
	PumpFor(50);
	// Added while the page is hidden: the check at the next showing finds a listing that differs
	// from the old one and refills, from one item to two.
	Rom("c.bin", japan);
	ShowBiosPage(*dialog);
	EXPECT_EQ(2u, page.GetList()->GetCount());

	const wxString defaults = PathNormalizeDir(AppSettings::DefaultFolderPath(FolderId_Bios));
	// The default folder need not exist in the test's home, and the ROM below is written into it.
	ASSERT_TRUE(wxDirName(defaults).MakeTree());
	const std::string only = Rom("default.bin", japan, defaults.utf8_string());
	ClickOn(page.GetFolderPicker()->GetUseDefaultBox()->GetCheckBox(), true);
	ASSERT_TRUE(page.GetFolderPicker()->GetUseDefaultBox()->GetValue());
	// The list went from the two ROMs in roms to the one in the default folder without a page
	// change or a click on the refresh button.
	EXPECT_EQ(std::vector<std::string>{Describe(only).utf8_string()}, Items(*page.GetList()));
	dialog->Destroy();
}

TEST_F(BiosListTest, TwoRomsWithOneDescriptionAreBothListedEachWithItsOwnFile)
{
	// The same version gives both files the same text, so the list must tie an item to its file by
	// position; a lookup by text would store one of the two twice.
	const std::string x = Rom("x.bin", europe);
	const std::string y = Rom("y.bin", europe);
	BiosDialog* dialog = Open();
	CountingBiosList& page = *dialog->Second();
	ShowBiosPage(*dialog);
	const std::string text = Describe(x).utf8_string();
	ASSERT_EQ((std::vector<std::string>{text, text}), Items(*page.GetList()));
	std::vector<std::string> stored;
	for (int item = 0; item < 2; ++item)
	{
		page.GetList()->SetSelection(item);
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		stored.push_back(appSettings.Filenames.Bios.GetFullPath().utf8_string());
	}
	// Which of two equal texts comes first is left open, so the stored paths are compared as a
	// set.
	std::sort(stored.begin(), stored.end());
	EXPECT_EQ((std::vector<std::string>{x, y}), stored);
	dialog->Destroy();
}

TEST_F(BiosListTest, OnlyVisibleRegularFilesDirectlyInTheFolderAreListedAndCaseNamesAnotherFile)
{
	const std::string plain = Rom("nodot", europe);
	Rom(".hidden.bin", japan);
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(roms + "/sub")));
	Rom("inner.bin", japan, roms + "/sub");
	// Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
	// The file type must therefore be checked before a file is opened.
	ASSERT_EQ(0, mkfifo((roms + "/pipe.bin").c_str(), 0600));
	// The link's target does not exist, so following it leads to no regular file.
	ASSERT_EQ(0, symlink((roms + "/gone.bin").c_str(), (roms + "/dangling.bin").c_str()));
	// A visible regular file that is no BIOS: ListRegularFiles returns it below, while the page
	// leaves it out.
	WriteBytesFile(roms + "/notes.txt", std::vector<uint8_t>(16, 'n'));
	// The configured BIOS differs from the listed file in case only: another file here.
	appSettings.Filenames.Bios = wxFileName(L"NODOT");

	const std::vector<wxString> listed = ListRegularFiles(wxDirName(wxString::FromUTF8(roms)));
	ASSERT_EQ(2u, listed.size());
	std::vector<std::string> names{listed[0].utf8_string(), listed[1].utf8_string()};
	// The order of a folder listing is not fixed, so the names are sorted before the comparison.
	std::sort(names.begin(), names.end());
	EXPECT_EQ((std::vector<std::string>{plain, roms + "/notes.txt"}), names);

	BiosDialog* dialog = Open();
	CountingBiosList& page = *dialog->Second();
	ShowBiosPage(*dialog);
	EXPECT_EQ(std::vector<std::string>{Describe(plain).utf8_string()}, Items(*page.GetList()));
	// NODOT does not match nodot, so nothing is selected although the list has one item.
	EXPECT_EQ(wxNOT_FOUND, page.GetList()->GetSelection());
	dialog->Destroy();
}

TEST_F(BiosListTest, AFolderWithoutRomsRefusesTheApplyAndAMissingOneListsNothing)
{
	WriteBytesFile(roms + "/notes.txt", std::vector<uint8_t>(16, 'n'));
	appSettings.Filenames.Bios = wxFileName(L"kept.bin");
	struct Case
	{
		// Both cases end in an empty list and the same refusal; they differ in whether the folder
		// exists.
		const char* name;
		std::string folder;
	} const cases[] = {{"no ROM", roms}, {"missing folder", home.File("missing")}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		UseFolder(c.folder);
		BiosDialog* dialog = Open();
		CountingBiosList& page = *dialog->Second();
		ShowBiosPage(*dialog);
		EXPECT_EQ(0u, page.GetList()->GetCount());
		// Leaves the BIOS page, so the refused apply has to bring it forward again for the
		// selection check below to hold.
		dialog->GetListbook()->SetSelection(0);
		PumpFor(50);
		// Answers the message box the refusal raises, which would otherwise wait for a user inside
		// ApplyPages.
		ModalAnswerer answerer({wxID_OK});
		EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_EQ("Cannot apply settings...", answerer.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Please select a valid BIOS.  If you are unable to"))
			<< answerer.Dialogs()[0].text;
		EXPECT_EQ(1, dialog->GetListbook()->GetSelection());
		// A refused apply leaves the stored BIOS as it was.
		EXPECT_EQ(L"kept.bin", appSettings.Filenames.Bios.GetFullPath());
		dialog->Destroy();
		// A top-level window is deleted in idle time after Destroy, so this lets the old dialog go
		// before the next case opens its own.
		PumpFor(20);
	}
}

TEST_F(BiosListTest, ATypedFolderIsScannedOnceAtEnter)
{
	const std::string elsewhere = home.File("typed");
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(elsewhere)));
	Rom("t.bin", japan, elsewhere);
	BiosDialog* dialog = Open();
	CountingBiosList& page = *dialog->Second();
	ShowBiosPage(*dialog);
	const int scans = page.scans;
	// The folder in use, roms, has no files, so the list stays empty until the typed folder with
	// t.bin is taken.
	TypeInto(*page.GetFolderPicker()->GetPicker()->GetTextCtrl(), elsewhere);
	EXPECT_EQ(scans, page.scans) << "no rescan while typing";
	EXPECT_EQ(0u, page.GetList()->GetCount());
	wxUIActionSimulator keys;
	// The simulated key goes to the window with the focus, so the text field must still have it
	// after the typing.
	keys.Char(WXK_RETURN);
	ASSERT_TRUE(PumpUntil([&] { return page.scans > scans; }));
	// Leaves time for a second scan to show up; without it the exact count below could be read too
	// early.
	PumpFor(50);
	EXPECT_EQ(scans + 1, page.scans);
	EXPECT_EQ(1u, page.GetList()->GetCount());
	EXPECT_TRUE(dialog->IsShown()) << "Enter in the field is no OK";
	dialog->Destroy();
}

TEST_F(BiosListTest, ScreenshotOfThePageWithTwoRoms)
{
	Rom("a.bin", europe);
	Rom("b.bin", japan);
	// Makes the picture show a selected item, the one with the later version.
	appSettings.Filenames.Bios = wxFileName(L"b.bin");
	BiosDialog* dialog = Open();
	ShowBiosPage(*dialog);
	ScreenshotOf(*dialog, "bios-list-two-roms");
	dialog->Destroy();
}
