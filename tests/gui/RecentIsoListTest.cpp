// The recent disc-image list: merging of repeated images, the cap and its menu items, the
// "RecentIso" group written and read back, counts out of range, and the menu's events.
#include "AppCoreFixture.h"

#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/RecentIsoList.h"
#include "gui/MainFrame.h"
#include "Utilities/IniAccess.h"

#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/sstream.h>

namespace
{
	// Tests change the global appSettings, so the fixture keeps the two values it touches and puts
	// them back. The menu already holds "Browse..." when a list is attached to it.
	class RecentIsoListTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			savedCount = appSettings.RecentIsoCount;
			savedIso = appSettings.CurrentIso;
			// With a cap of 12, the thirteenth distinct image is the first to push another out. An
			// empty current image keeps a load from adding an entry that the test did not name.
			appSettings.RecentIsoCount = 12;
			appSettings.CurrentIso.clear();
			menu.Append(27, L"Browse...");
		}
		void TearDown() override
		{
			appSettings.RecentIsoCount = savedCount;
			appSettings.CurrentIso = savedIso;
		}

		// The menu as "Browse...", "-" for a separator, "*name" for the checked item.
		static std::vector<std::string> MenuText(const wxMenu& menu)
		{
			std::vector<std::string> text;
			for (const wxMenuItem* item : menu.GetMenuItems())
			{
				// Separators are sorted out first because they have no label or check state.
				// IsCheckable is asked before IsChecked, since wx complains when the check state
				// of a plain item such as "Browse..." is read.
				if (item->IsSeparator())
					text.push_back("-");
				else
					text.push_back(std::string(item->IsCheckable() && item->IsChecked() ? "*" : "") + item->GetItemLabelText().utf8_str().data());
			}
			return text;
		}

		// Two digits are a minimum width: Image(5) is "/discs/img05.iso" and Image(119) is
		// "/discs/img119.iso".
		static wxString Image(int number) { return wxString::Format(L"/discs/img%02d.iso", number); }

		static std::unique_ptr<wxFileConfig> File(const wxString& text)
		{
			// wxFileConfig reads the stream to its end in the constructor, so the local stream may
			// go afterwards.
			wxStringInputStream in(text);
			return std::unique_ptr<wxFileConfig>(new wxFileConfig(in));
		}

		wxMenu menu;
		int savedCount = 0;
		wxString savedIso;
	};
}

TEST_F(RecentIsoListTest, RepeatedImagesKeepOneEntryAndDotSegmentsMerge)
{
	RecentIsoList list(&menu);
	list.Add(L"/discs/a/game.iso");
	list.Add(L"/discs/a/./game.iso");
	list.Add(L"/discs/b/../a/game.iso");
	list.Add(L"/discs/a/GAME.iso");
	list.Add(L"");
	// Five calls leave two entries: "a/./game.iso" and "b/../a/game.iso" both reduce to
	// "/discs/a/game.iso", "GAME.iso" differs by case and counts as another image, and the empty
	// path adds nothing.
	EXPECT_EQ((std::vector<wxString>{L"/discs/a/game.iso", L"/discs/a/GAME.iso"}), list.Paths());
	EXPECT_EQ((std::vector<std::string>{"Browse...", "-", "game.iso", "*GAME.iso"}), MenuText(menu));
	list.Add(L"/discs/a/game.iso");
	// Adding a known image moves the cursor and the check mark to it but leaves the order alone.
	EXPECT_EQ(0, list.Cursor());
	EXPECT_EQ((std::vector<std::string>{"Browse...", "-", "*game.iso", "GAME.iso"}), MenuText(menu));
}

TEST_F(RecentIsoListTest, AThirteenthImageDropsTheOldestFromListAndMenu)
{
	RecentIsoList list(&menu);
	for (int number = 0; number < 13; ++number)
		list.Add(Image(number));
	// Images 0 to 12 met a cap of 12: image 0 is gone, 1 to 12 sit at indexes 0 to 11, and the
	// last one added is selected.
	std::vector<wxString> expected;
	std::vector<std::string> items{"Browse...", "-"};
	for (int number = 1; number < 13; ++number)
	{
		expected.push_back(Image(number));
		items.push_back(wxString::Format(L"%simg%02d.iso", number == 12 ? L"*" : L"", number).ToStdString());
	}
	EXPECT_EQ(expected, list.Paths());
	EXPECT_EQ(11, list.Cursor());
	EXPECT_EQ(items, MenuText(menu));
}

TEST_F(RecentIsoListTest, SavedOldestFirstAndRestoredInOrderWithTheCurrentImageSelected)
{
	std::unique_ptr<wxFileConfig> file = File(L"");
	{
		RecentIsoList list(&menu);
		for (int number = 0; number < 12; ++number)
			list.Add(Image(number));
		IniWriter writer(file.get());
		list.LoadSave(writer);
	}
	for (int number = 0; number < 12; ++number)
		EXPECT_EQ(Image(number), file->Read(wxString::Format(L"/RecentIso/Filename%02d", number))) << number;
	EXPECT_FALSE(file->HasEntry(L"/RecentIso/Filename12"));

	wxMenu fresh;
	fresh.Append(27, L"Browse...");
	RecentIsoList list(&fresh);
	// Set before the load, which looks for this path among the entries to place the cursor.
	appSettings.CurrentIso = Image(5);
	IniReader reader(file.get());
	list.LoadSave(reader);
	std::vector<wxString> expected;
	for (int number = 0; number < 12; ++number)
		expected.push_back(Image(number));
	EXPECT_EQ(expected, list.Paths());
	EXPECT_EQ(5, list.Cursor());
	EXPECT_EQ("*img05.iso", MenuText(fresh)[2 + 5]);
}

TEST_F(RecentIsoListTest, TheCountInTheFileDecidesHowManyKeysAreRead)
{
	wxString text = L"[RecentIso]\n";
	for (int number = 0; number < 120; ++number)
		text += wxString::Format(L"Filename%02d=%s\n", number, Image(number));
	std::unique_ptr<wxFileConfig> file = File(text);
	struct Case
	{
		int count;
		size_t entries;
	};
	// Out of range: a huge count reads 100 keys, a negative one none.
	for (const Case& test : {Case{3, 3}, Case{1 << 30, 100}, Case{-7, 0}, Case{0, 0}})
	{
		wxMenu fresh;
		fresh.Append(27, L"Browse...");
		appSettings.RecentIsoCount = test.count;
		// Image 119 lies past the 100 keys read at most, so the load has to add it. With a count
		// of 3, images 0, 1 and 2 are read, 119 joins them and 0 drops out, leaving 1, 2 and 119.
		appSettings.CurrentIso = Image(119);
		RecentIsoList list(&fresh);
		IniReader reader(file.get());
		list.LoadSave(reader);
		const std::vector<wxString> paths = list.Paths();
		ASSERT_EQ(test.entries, paths.size()) << test.count;
		if (test.entries)
		{
			// The image in use comes last; the oldest make room for it.
			EXPECT_EQ(Image(119), paths.back()) << test.count;
			EXPECT_EQ(Image(1), paths.front()) << test.count;
		}
		// "Browse..." and the separator add two, so 3 entries make 5 items. An empty list adds no
		// separator either.
		EXPECT_EQ(test.entries ? test.entries + 2 : 1, fresh.GetMenuItemCount()) << test.count;
		// Keys read but missing are not written.
		EXPECT_FALSE(file->HasEntry(L"/RecentIso/Filename120"));
	}
}

TEST_F(RecentIsoListTest, ASecondLoadKeepsTheMenuInListOrderWithOneSeparator)
{
	RecentIsoList list(&menu);
	appSettings.CurrentIso = Image(2);
	std::unique_ptr<wxFileConfig> first = File(L"[RecentIso]\nFilename00=/discs/img01.iso\nFilename01=/discs/img02.iso\n");
	IniReader reader(first.get());
	list.LoadSave(reader);
	appSettings.CurrentIso = Image(3);
	std::unique_ptr<wxFileConfig> second = File(L"[RecentIso]\nFilename00=/discs/img02.iso\nFilename01=/discs/img04.iso\n");
	IniReader again(second.get());
	list.LoadSave(again);
	// The second load merges instead of replacing: image 2 keeps its place, 4 is appended, and 3,
	// the current image found in neither file, goes last.
	EXPECT_EQ((std::vector<wxString>{Image(1), Image(2), Image(4), Image(3)}), list.Paths());
	EXPECT_EQ((std::vector<std::string>{"Browse...", "-", "img01.iso", "img02.iso", "img04.iso", "*img03.iso"}), MenuText(menu));
}

TEST_F(AppCoreTest, RecentImageMenuEventsGoToTheEntryOrPassOn)
{
	Watchdog watchdog(60, "recent image menu");
	const wxString savedIso = appSettings.CurrentIso;
	RecentIsoMenuHolder holder;
	holder.list->Add(L"/discs/one.iso");
	holder.list->Add(L"/discs/two.iso");
	const wxMenuItemList& items = holder.menu->GetMenuItems();
	// "Browse...", the separator and two images: items[2] is the first image, and the assertion
	// guards that index.
	ASSERT_EQ(4u, items.size());
	EXPECT_EQ(27, items[0]->GetId());
	EXPECT_EQ(L"Browse for an Iso that is not in your recent history.", items[0]->GetHelp());
	EXPECT_EQ(L"/discs/one.iso", items[2]->GetHelp());

	wxCommandEvent browse(wxEVT_MENU, 27);
	EXPECT_FALSE(holder.list->ProcessEvent(browse)) << "Browse... was not passed on";

	// Without a machine the chosen image becomes the disc at once.
	const int savedSource = appSettings.CdvdSource;
	// Starting from the second image makes the switch to the first visible in the settings as well
	// as in the cursor.
	appSettings.CurrentIso = L"/discs/two.iso";
	wxCommandEvent chosen(wxEVT_MENU, items[2]->GetId());
	EXPECT_TRUE(holder.list->ProcessEvent(chosen));
	EXPECT_EQ(L"/discs/one.iso", appSettings.CurrentIso);
	EXPECT_EQ(int(CdvdSource_Iso), appSettings.CdvdSource);
	EXPECT_EQ(0, holder.list->Cursor());
	appSettings.CurrentIso = savedIso;
	appSettings.CdvdSource = savedSource;
}
