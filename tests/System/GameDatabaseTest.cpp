// The game database store: case-insensitive keys, removal by empty values, and block
// allocation that never moves a record.
#include "System/GameDatabase.h"
#include "Utilities/StringHash.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
	// Reaches into the base's blocks and index so that the tests can compare record addresses,
	// which FindGame does not reveal because it fills a record of the caller's.
	class TestDatabase : public GameDatabaseBase
	{
	public:
		int Blocks() const { return static_cast<int>(blocks.size()); }
		const GameRecord* BlockStart(int block) const { return blocks[block]; }
		GameRecord* Stored(const wxString& serial)
		{
			auto it = serialIndex.find(serial);
			return it == serialIndex.end() ? nullptr : it->second;
		}
	};
}

TEST(GameDatabaseTest, KeysCompareWithoutLetterCaseAndKeepTheirFirstSpelling)
{
	GameRecord record(L"SLES-12345");
	record.WriteString(L"Name", L"Game");
	EXPECT_TRUE(record.KeyExists(L"name"));
	EXPECT_TRUE(record.KeyExists(L"NAME"));
	EXPECT_FALSE(record.KeyExists(L"Region"));

	// Writing under another spelling replaces the value in place; the entry count and the first
	// spelling stay.
	record.WriteString(L"NAME", L"Other Game");
	ASSERT_EQ(1u, record.keyValues.size());
	EXPECT_EQ(wxString(L"Name"), record.keyValues[0].key);
	EXPECT_EQ(wxString(L"Other Game"), record.GetString(L"nAmE"));
	// An absent key reads as an empty string, so callers that must tell the difference have to use
	// KeyExists.
	EXPECT_EQ(wxString(), record.GetString(L"Compat"));
}

TEST(GameDatabaseTest, EmptyValueRemovesAKeyAndAddsNothing)
{
	GameRecord record(L"SLUS-00001");
	record.WriteString(L"Region", L"NTSC-U");
	record.WriteString(L"Compat", L"5");
	// Removal ignores letter case just as writing does.
	record.WriteString(L"region", L"");
	EXPECT_FALSE(record.KeyExists(L"Region"));
	ASSERT_EQ(1u, record.keyValues.size());
	EXPECT_EQ(wxString(L"Compat"), record.keyValues[0].key);

	record.WriteString(L"Missing", L"");
	EXPECT_EQ(1u, record.keyValues.size());
}

TEST(GameDatabaseTest, TheTwoHundredFiftySeventhGameStartsASecondBlock)
{
	TestDatabase db;
	EXPECT_EQ(wxString(L"Serial"), db.GetBaseKey());
	// These pointers are kept across all later additions; comparing them at the end shows that no
	// record was moved.
	std::vector<GameRecord*> added;
	for (int n = 0; n < 256; n++)
	{
		GameRecord* record = db.AddNewGame(wxString::Format(L"SLPS-%05d", n));
		record->WriteString(L"Name", wxString::Format(L"Game %d", n));
		added.push_back(record);
	}
	EXPECT_EQ(2, db.Blocks());  // the full block and the empty one after it
	// The 257th game uses the block that was already waiting, so the count stays at 2.
	added.push_back(db.AddNewGame(L"SLPS-99999"));
	EXPECT_EQ(2, db.Blocks());
	// The 257th record opens the second block, at its start.
	ASSERT_NE(nullptr, db.BlockStart(1));
	EXPECT_EQ(db.BlockStart(1), added[256]);
	// Records of one block lie side by side, so the 256th is at index 255.
	EXPECT_EQ(db.BlockStart(0) + 255, added[255]);
	EXPECT_EQ(added[256], db.Stored(L"SLPS-99999"));

	for (int n = 0; n < 256; n++)
	{
		GameRecord found;
		ASSERT_TRUE(db.FindGame(found, wxString::Format(L"SLPS-%05d", n)));
		EXPECT_EQ(wxString::Format(L"Game %d", n), found.GetString(L"name"));
		EXPECT_EQ(added[n], db.Stored(wxString::Format(L"SLPS-%05d", n)));
		EXPECT_EQ(wxString::Format(L"SLPS-%05d", n), added[n]->serial);
	}
}

TEST(GameDatabaseTest, SerialsAreFoundExactly)
{
	TestDatabase db;
	db.AddNewGame(L"SCES-50000")->WriteString(L"Name", L"A");
	// The record starts with old contents to show that a failed search empties it instead of
	// leaving them.
	GameRecord found(L"stale");
	found.WriteString(L"x", L"y");
	// The hash lower-cases its text, so both spellings hash alike; the key comparison is what
	// keeps them apart.
	EXPECT_FALSE(db.FindGame(found, L"sces-50000"));
	EXPECT_EQ(wxString(), found.serial);
	EXPECT_TRUE(found.keyValues.empty());
	EXPECT_FALSE(db.FindGame(found, L"SCES-50001"));
	EXPECT_TRUE(db.FindGame(found, L"SCES-50000"));
}

TEST(GameDatabaseTest, UpdateReplacesOrAddsTheStoredRecord)
{
	TestDatabase db;
	GameRecord* stored = db.AddNewGame(L"SLUS-20001");
	stored->WriteString(L"Name", L"Old");

	GameRecord update(L"SLUS-20001");
	update.WriteString(L"Name", L"New");
	update.WriteString(L"Region", L"NTSC-U");
	db.UpdateGame(update);
	// The update is copied into the existing record, so a pointer obtained earlier sees the new
	// name.
	EXPECT_EQ(wxString(L"New"), stored->GetString(L"Name"));
	EXPECT_EQ(2u, stored->keyValues.size());

	GameRecord fresh(L"SLUS-20002");
	fresh.WriteString(L"Name", L"Fresh");
	// A serial that is not stored yet is added.
	db.UpdateGame(fresh);
	GameRecord found;
	ASSERT_TRUE(db.FindGame(found, L"SLUS-20002"));
	EXPECT_EQ(wxString(L"Fresh"), found.GetString(L"Name"));
}

TEST(GameDatabaseTest, SerialHashIsTheStringHashOfTheLowerCaseUtf16Text)
{
	// "ab" lower-cased as UTF-16 code units: 61 00 62 00.
	const unsigned char units[] = {'a', 0, 'b', 0};
	// The bytes are spelled out so that the expected value does not depend on the platform's
	// wchar_t width. Two letters make four bytes.
	EXPECT_EQ(SuperFastHash(4, units), GameSerialHash()(L"AB"));
}
