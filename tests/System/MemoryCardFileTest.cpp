// The built-in memory-card component on real card files in a temporary folder: creation of
// missing and empty cards, the flash rule of writes (AND) and erases, the checksum, the
// headers of PS1 images, disabled and unreadable cards, and the bounds of the card file.
#include "CardComponent.h"
#include "SysPathsEdit.h"
#include "ConsoleCapture.h"
#include "FileSizeLimit.h"
#include "TempDir.h"
#include "TestFiles.h"

#include "System/EmuConfig.h"
#include "System/MemoryCardFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// Runs the built-in memory-card component on card files in a folder made for each test, and
	// compares its answers and the bytes on disk with a model kept in memory. A test prepares
	// files or settings first, since Open is what looks at them, then works through the calls of
	// Api and closes the cards before a final look at a file it changed. Some tests lower the file
	// size limit or shorten a file to force partial writes and reads. The constant is an 8 MB card
	// as stored: 16384 sectors of 528 bytes.
	const size_t CARD_BYTES = 8650752;

	class MemoryCardFileTest : public testing::Test
	{
	protected:
		void TearDown() override
		{
			// The options sit in the global emuConfig, which outlives a test, so a multitap left
			// on would open extra cards in the next one.
			emuConfig.options.Set(false, EmuOption_MultitapPort0);
			emuConfig.options.Set(false, EmuOption_MultitapPort1);
		}

		TempDir dir;
		// Declared after the folder it is built from, so it is destroyed first, while the folder
		// still exists.
		CardComponent cards{dir};
	};
}

TEST_F(MemoryCardFileTest, DefaultFileNamesNameThePortAndSlot)
{
	const char* names[8] = {"Mcd001.ps2", "Mcd002.ps2", "Mcd-Multitap1-Slot02.ps2", "Mcd-Multitap1-Slot03.ps2",
		"Mcd-Multitap1-Slot04.ps2", "Mcd-Multitap2-Slot02.ps2", "Mcd-Multitap2-Slot03.ps2", "Mcd-Multitap2-Slot04.ps2"};
	for (u32 i = 0; i < 8; ++i)
		EXPECT_EQ(names[i], std::string(McdDefaultFileName(i).utf8_str())) << i;

	// (port, slot) to card index: slot 0 is the port's own card, slots 1-3 the multitap's.
	EXPECT_EQ(0, McdCardIndex(0, 0));
	// Cards 0 and 1 are the ports' own, 2-4 belong to the first multitap and 5-7 to the second. So
	// port 0 slot 2 is 2 + 2 - 1 = 3, and port 1 slot 2 is 5 + 2 - 1 = 6.
	EXPECT_EQ(1, McdCardIndex(1, 0));
	EXPECT_EQ(3, McdCardIndex(0, 2));
	EXPECT_EQ(6, McdCardIndex(1, 2));
	// The same sum would give 2 + 4 - 1 = 5, a card of the other multitap, so the slot has to be
	// checked before the index is worked out.
	EXPECT_EQ(-1, McdCardIndex(0, 4)) << "a slot the guest picked beyond the multitap";
	EXPECT_EQ(-1, McdCardIndex(2, 0));
}

TEST_F(MemoryCardFileTest, MissingAndEmptyCardsAreCreatedAsBlank8MbCards)
{
	// Card 1 exists with a length of 0 while card 0 has no file at all; both must end up as the
	// same blank card.
	WriteBytesFile(cards.CardPath(1), {});
	ConsoleCapture log;
	cards.Open();
	for (u32 port = 0; port < 2; ++port)
	{
		SCOPED_TRACE(port);
		EXPECT_EQ(1, cards.Api()->IsPresent(cards.Api(), port, 0));
		EXPECT_TRUE(log.Contains("(FileMcd) Creating new 8MB memory card: " + cards.CardPath(port)));
		EXPECT_TRUE(ReadBytesFile(cards.CardPath(port)) == BlankCard());
		McdSizeInfo info = {};
		cards.Api()->GetSizeInfo(cards.Api(), port, 0, &info);
		EXPECT_EQ(512, info.SectorSize);
		EXPECT_EQ(16, info.EraseBlockSizeInSectors);
		// The size counts sectors of 512 data bytes, but each takes 528 bytes in the file: 8650752
		// / 528 = 16384.
		EXPECT_EQ(16384u, info.McdSizeInSectors);
	}
	EXPECT_FALSE(log.Contains("ORVEX Message: "));
	EXPECT_TRUE(log.Contains("McdSlot 0: " + cards.CardPath(0)));
	// The multitaps are off: their cards are neither opened nor listed.
	EXPECT_FALSE(log.Contains("McdSlot 2"));
	EXPECT_EQ(0, cards.Api()->IsPresent(cards.Api(), 0, 1));
	McdSizeInfo absent = {};
	cards.Api()->GetSizeInfo(cards.Api(), 0, 1, &absent);
	EXPECT_EQ(16384u, absent.McdSizeInSectors) << "an absent card reports the default size";
}

TEST_F(MemoryCardFileTest, ACardWhoseSizeCannotBeReadIsDisabledAndLeftAlone)
{
	const std::vector<u8> saves = RandomBytes(CARD_BYTES, 3);
	WriteBytesFile(cards.CardPath(0), saves);
	// Only card 0 reports a length of -1; other paths get their real length, so card 1 still
	// opens. An unknown length must not be treated as 0, because an empty card is replaced by a
	// blank one and the saves would be lost.
	mcdQueryFileLength = [](const wxString& path) -> s64 { return path.EndsWith(L"Mcd001.ps2") ? -1 : McdFileLength(path); };
	ConsoleCapture log;
	cards.Open();
	EXPECT_EQ(0, cards.Api()->IsPresent(cards.Api(), 0, 0));
	EXPECT_EQ(1, cards.Api()->IsPresent(cards.Api(), 1, 0));
	// Without an application the alert is an error line of the console.
	const std::string alert = "ORVEX Message: Access denied to memory card file: \n\n" + cards.CardPath(0);
	EXPECT_TRUE(log.Contains(alert));
	EXPECT_EQ(11, log.ColorOf(alert));
	EXPECT_TRUE(log.Contains("The memory card in slot 0 has been automatically disabled."));
	cards.Close();
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == saves) << "the user's saves are kept byte for byte";
}

TEST_F(MemoryCardFileTest, DisabledAndUnnamedCardsStayClosedAndReadZeros)
{
	EditSysPaths([](SysAppPaths& paths) {
		// Two separate ways to have no card: card 0 keeps its name but is switched off, card 1
		// stays on but has no name.
		paths.memoryCards[0].enabled = false;
		paths.memoryCards[1].fileName.clear();
	});
	ConsoleCapture log;
	cards.Open();
	EXPECT_TRUE(log.Contains("McdSlot 0: [disabled]"));
	EXPECT_TRUE(log.Contains("McdSlot 1: [empty filename]"));
	// A disabled card is not created either, unlike an enabled one whose file is missing.
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(cards.CardPath(0).c_str())));

	McdComponentApi* api = cards.Api();
	u8 data[16];
	// The filler differs from both 0 and 0xff, so a read that leaves the buffer untouched cannot
	// pass for one that returns zeros.
	std::memset(data, 0x77, sizeof(data));
	EXPECT_EQ(1, api->Read(api, 0, 0, data, 0, sizeof(data)));
	EXPECT_EQ(std::vector<u8>(16, 0), std::vector<u8>(data, data + 16)) << "zeros, not 0xff";
	// Saves and erases of a closed card answer 1 as well, so that result alone does not show that
	// a file took the data.
	EXPECT_EQ(1, api->Save(api, 0, 0, data, 0, sizeof(data)));
	EXPECT_EQ(1, api->EraseBlock(api, 0, 0, 0));
	EXPECT_EQ(0u, api->GetCrc(api, 0, 0));
}

TEST_F(MemoryCardFileTest, WritesOnlyClearBitsAndErasesSetWholeBlocks)
{
	// The model starts from random bytes, not from a blank card, so that a plain overwrite gives a
	// different result from an AND.
	std::vector<u8> expected = RandomBytes(CARD_BYTES, 5);
	WriteBytesFile(cards.CardPath(0), expected);
	cards.Open();
	McdComponentApi* api = cards.Api();
	struct Write
	{
		u32 offset;
		u32 size;
		unsigned seed;
	};
	// A whole sector, an unaligned piece inside sector 100, the last 64 bytes up to the very end
	// of the card, and a second save over the first one, whose bits are then ANDed twice.
	const Write writes[] = {{0, 528, 10}, {528 * 100 + 17, 300, 11}, {CARD_BYTES - 64, 64, 12}, {0, 512, 13}};
	for (const Write& w : writes)
	{
		const std::vector<u8> data = RandomBytes(w.size, w.seed);
		ASSERT_EQ(1, api->Save(api, 0, 0, data.data(), w.offset, static_cast<int>(w.size)));
		for (u32 i = 0; i < w.size; ++i)
			expected[w.offset + i] &= data[i];
	}
	// Erase takes a byte offset into the file. A block is 16 sectors of 528 bytes, or 8448, so
	// this one covers bytes 25344 to 33791, which none of the saves above touched.
	ASSERT_EQ(1, api->EraseBlock(api, 0, 0, 8448 * 3));
	std::fill(expected.begin() + 8448 * 3, expected.begin() + 8448 * 4, 0xff);

	// Read before Close, so a save must already be visible while the card is open.
	std::vector<u8> readBack(300);
	ASSERT_EQ(1, api->Read(api, 0, 0, readBack.data(), 528 * 100 + 17, 300));
	EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), expected.begin() + 528 * 100 + 17));
	cards.Close();
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == expected);
}

TEST_F(MemoryCardFileTest, WritingSetBitsOverClearedOnesWarnsAndKeepsThemClear)
{
	std::vector<u8> card = BlankCard();
	card[40] = 0x00;
	WriteBytesFile(cards.CardPath(0), card);
	cards.Open();
	McdComponentApi* api = cards.Api();
	const u8 ff = 0xff;
	// Captured only from here, so that the count covers the save and not the messages of Open.
	ConsoleCapture log;
	// 0xff AND 0x00 stays 0x00. The save still answers 1: the lost bits bring a warning, not a
	// failure.
	ASSERT_EQ(1, api->Save(api, 0, 0, &ff, 40, 1));
	EXPECT_EQ(1, log.Count("(FileMcd) Warning: writing to uncleared data."));
	u8 back = 0x55;
	ASSERT_EQ(1, api->Read(api, 0, 0, &back, 40, 1));
	EXPECT_EQ(0x00, back);
}

TEST_F(MemoryCardFileTest, AccessesBeyondTheCardFailAndNeverGrowTheFile)
{
	cards.Open();
	McdComponentApi* api = cards.Api();
	std::vector<u8> data(64, 0);
	// The first 32 bytes would fit and the other 32 would not; the save must be refused whole. The
	// data is zero, so even a partial write would clear bits of the blank card and show in the
	// last comparison.
	EXPECT_EQ(0, api->Save(api, 0, 0, data.data(), CARD_BYTES - 32, 64));
	// The offset equals the card's size, which is the first byte outside it.
	EXPECT_EQ(0, api->Read(api, 0, 0, data.data(), CARD_BYTES, 1));
	EXPECT_EQ(0, api->EraseBlock(api, 0, 0, CARD_BYTES));
	EXPECT_EQ(0, api->Save(api, 0, 0, data.data(), 0, -1));
	cards.Close();
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == BlankCard());
}

TEST_F(MemoryCardFileTest, ASaveThatLandsOnlyInPartFails)
{
	cards.Open();
	McdComponentApi* api = cards.Api();
	// A small save is cut when its buffer is flushed, a large one in the write itself.
	const std::vector<u8> data(65536, 0);
	{
		// The limit falls 32 bytes into a save of 64 bytes at 100000, which imitates a disk that
		// fills up in the middle of a write.
		FileSizeLimit limit(100032);
		EXPECT_EQ(0, api->Save(api, 0, 0, data.data(), 100000, 64)) << "32 of the 64 bytes land";
		// Starts at 67232, so 32800 of the 65536 bytes fit below the limit.
		EXPECT_EQ(0, api->Save(api, 0, 0, data.data(), 100000 - 32768, 65536)) << "half of 64 KB lands";
		EXPECT_EQ(0, api->Save(api, 0, 0, data.data(), 200000, 64)) << "none lands";
		EXPECT_EQ(1, api->Save(api, 0, 0, data.data(), 1000, 64)) << "below the limit";
	}
	// The save that failed before now succeeds on the same open card, so an earlier failure must
	// not stick to the file.
	EXPECT_EQ(1, api->Save(api, 0, 0, data.data(), 100000, 64));
}

TEST_F(MemoryCardFileTest, TheChecksumIsTheXorOfTheCardsWords)
{
	const std::vector<u8> bytes = RandomBytes(CARD_BYTES, 7);
	WriteBytesFile(cards.CardPath(1), bytes);
	cards.Open();
	u64 expected = 0;
	for (size_t i = 0; i < bytes.size(); i += 8)
	{
		u64 word = 0;
		// Going from byte 7 down to byte 0 leaves byte 0 lowest, which makes a little-endian word
		// whatever the byte order of the host.
		for (int b = 7; b >= 0; --b)
			word = word << 8 | bytes[i + b];
		expected ^= word;
	}
	EXPECT_EQ(expected, cards.Api()->GetCrc(cards.Api(), 1, 0));
	// The card has 8650752 / 8 = 1081344 words; equal words cancel in pairs, so the result is 0.
	EXPECT_EQ(0u, cards.Api()->GetCrc(cards.Api(), 0, 0)) << "a blank card: an even number of all-ones words";
}

TEST_F(MemoryCardFileTest, Ps1ImagesAreAddressedPastTheirHeader)
{
	struct Case
	{
		size_t length;
		u32 header;
	};
	// The header is what the length has beyond 131072 bytes: 131136 - 131072 = 64 and 134976 -
	// 131072 = 3904. An image of exactly 131072 has none.
	const Case cases[] = {{131136, 64}, {134976, 3904}, {131072, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.length);
		const std::vector<u8> image = RandomBytes(c.length, static_cast<unsigned>(c.length));
		WriteBytesFile(cards.CardPath(0), image);
		cards.Open();
		McdComponentApi* api = cards.Api();
		u8 data[8];
		ASSERT_EQ(1, api->Read(api, 0, 0, data, 100, sizeof(data)));
		// Card offset 100 is file offset 164 behind a 64-byte header and 4004 behind one of 3904.
		EXPECT_TRUE(std::equal(data, data + 8, image.begin() + c.header + 100));
		McdSizeInfo info = {};
		api->GetSizeInfo(api, 0, 0, &info);
		// The sector count comes from the whole file length, header included, and is rounded down:
		// 131136 / 528 gives 248 and 134976 / 528 gives 255.
		EXPECT_EQ(c.length / 528, info.McdSizeInSectors);
		// Zeros survive the AND of a save whatever the random image held there.
		const u8 zero[8] = {};
		ASSERT_EQ(1, api->Save(api, 0, 0, zero, 0, sizeof(zero)));
		cards.Close();
		const std::vector<u8> after = ReadBytesFile(cards.CardPath(0));
		EXPECT_TRUE(std::all_of(after.begin() + c.header, after.begin() + c.header + 8, [](u8 b) { return b == 0; }));
		EXPECT_TRUE(std::equal(after.begin(), after.begin() + c.header, image.begin())) << "the header is kept";
	}
}

TEST_F(MemoryCardFileTest, MultitapCardsOpenWithTheirPortsMultitap)
{
	emuConfig.options.Set(true, EmuOption_MultitapPort1);
	ConsoleCapture log;
	cards.Open();
	EXPECT_FALSE(log.Contains("McdSlot 2"));
	EXPECT_TRUE(log.Contains("McdSlot 5: " + cards.CardPath(5)));
	EXPECT_EQ(0, cards.Api()->IsPresent(cards.Api(), 0, 1));
	// Port 1 slot 3 is 5 + 3 - 1 = 7, the last card.
	EXPECT_EQ(1, cards.Api()->IsPresent(cards.Api(), 1, 3)) << "card 7";
}

TEST_F(MemoryCardFileTest, TheLibraryServesOnlyComponentEight)
{
	EXPECT_STREQ("DezazUvor Mcd", mcdLibraryBuiltin.GetName());
	const u8 version[12] = {0, 0, 1, 0, 0, 0, 0, 0, 0x12, 0x0f, 0, 0};
	EXPECT_EQ(0, std::memcmp(version, mcdLibraryBuiltin.GetVersion(8), 12));
	EXPECT_TRUE(mcdLibraryBuiltin.Test(8));
	EXPECT_FALSE(mcdLibraryBuiltin.Test(7));
	EXPECT_EQ(nullptr, mcdLibraryBuiltin.NewInstance(2));
	// Passing null must be harmless, as NewInstance returns null for a component it does not
	// serve.
	mcdLibraryBuiltin.DeleteInstance(nullptr);
}

TEST_F(MemoryCardFileTest, ACardWhoseCreationFailsPartWayLeavesNoFile)
{
	ConsoleCapture log;
	{
		// Both new cards are cut at 1 MB.
		FileSizeLimit limit(1 << 20);
		// Each card needs 8650752 bytes and gets at most 1048576, so both creations fail after
		// part of the file was written.
		cards.Open();
	}
	for (u32 port = 0; port < 2; ++port)
	{
		SCOPED_TRACE(port);
		EXPECT_EQ(0, cards.Api()->IsPresent(cards.Api(), port, 0));
		struct stat info;
		EXPECT_NE(0, stat(cards.CardPath(port).c_str(), &info)) << "a short card would be kept at the next start";
		EXPECT_TRUE(log.Contains("ORVEX Message: Could not create a memory card file: \n\n" + cards.CardPath(port)));
	}
	cards.Close();
	// The next opening makes whole cards.
	cards.Open();
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == BlankCard());
}

TEST_F(MemoryCardFileTest, AReadThatGetsOnlyPartOfTheBytesFails)
{
	const std::vector<u8> saves = RandomBytes(CARD_BYTES, 5);
	WriteBytesFile(cards.CardPath(0), saves);
	cards.Open();
	McdComponentApi* api = cards.Api();
	// Another program shortens the file while the card is open.
	ASSERT_EQ(0, truncate(cards.CardPath(0).c_str(), 528 * 10));
	std::vector<u8> data(528, 0xaa);
	// The file now ends at 5280 and the read starts at 5180. Bytes that did arrive do not make it
	// a success.
	EXPECT_EQ(0, api->Read(api, 0, 0, data.data(), 528 * 10 - 100, 528)) << "100 of 528 bytes are there";
	// Covers 4752 to 5279 and ends exactly at the new end; the failed read before it must not
	// spoil this one.
	EXPECT_EQ(1, api->Read(api, 0, 0, data.data(), 528 * 9, 528));
	EXPECT_TRUE(std::equal(data.begin(), data.end(), saves.begin() + 528 * 9));
}

TEST_F(MemoryCardFileTest, TheBlankCardWriterMakesWholeCardsAndReplacesOnlyWhenAsked)
{
	struct Case
	{
		u32 megabytes;
		bool existing, replace, written;
	};
	const Case cases[] = {
		{1, false, false, true},
		{8, false, true, true},
		{16, true, true, true},
		{8, true, false, false}, // a file that appeared is kept
	};
	const std::string path = dir.File("blank.ps2");
	const std::vector<u8> old = RandomBytes(4096, 9);
	for (const Case& test : cases)
	{
		SCOPED_TRACE(testing::Message() << test.megabytes << " MB, existing " << test.existing);
		// Clears away the card of the previous case, so that only this case decides whether a file
		// exists.
		remove(path.c_str());
		if (test.existing)
			WriteBytesFile(path, old);
		ConsoleCapture log;
		EXPECT_EQ(test.written, WriteBlankCard(wxString::FromUTF8(path), test.megabytes, test.replace));
		// The message comes even when the card is then not written because a file is in the way.
		EXPECT_TRUE(log.Contains("(FileMcd) Creating new " + std::to_string(test.megabytes) + "MB memory card: " + path));
		const std::vector<u8> card = ReadBytesFile(path);
		if (test.written)
		{
			// One megabyte of card is 2048 sectors of 528 bytes, or 0x108000.
			EXPECT_EQ(test.megabytes * 0x108000u, card.size());
			EXPECT_TRUE(std::all_of(card.begin(), card.end(), [](u8 byte) { return byte == 0xff; }));
		}
		else
			EXPECT_TRUE(card == old);
		struct stat info;
		EXPECT_NE(0, stat((path + ".new0").c_str(), &info)) << "the temporary file is gone";
	}
}

TEST_F(MemoryCardFileTest, ABlankCardCutShortByAFullDiskLeavesTheOldFileWhole)
{
	const std::string path = dir.File("blank.ps2");
	const std::vector<u8> old = RandomBytes(4096, 10);
	WriteBytesFile(path, old);
	{
		FileSizeLimit limit(1 << 20);
		EXPECT_FALSE(WriteBlankCard(wxString::FromUTF8(path), 8, true));
	}
	// The old 4096 bytes survive only if the new card is completed under its temporary name before
	// it takes the place of the old file.
	EXPECT_TRUE(ReadBytesFile(path) == old);
	struct stat info;
	EXPECT_NE(0, stat((path + ".new0").c_str(), &info));
}
