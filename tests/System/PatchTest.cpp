// Patch and cheat lists: the entry parser with its error texts, the game-database blocks, cheat
// files in every encoding (made by iconv) read from a temporary working folder, and applying
// the entries through the real EE memory map, where a counting handler page shows each write.
#include "Patch.h"

#include "ConsoleCapture.h"
#include "GameDatabase.h"
#include "HandlerPage.h"
#include "MachineMemory.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "iop/IopMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace
{
	// Setting the counts to zero empties both tables; the rows keep their old contents, so a row
	// means something only while its index is below the count. The state of the extended codes is
	// renewed too, because it lives outside the tables and would carry over from one test to the
	// next.
	void clearLists()
	{
		patchCount = 0;
		cheatCount = 0;
		extendedCodeState = ExtendedCodeState();
	}

	std::string utf8(const wxString& text)
	{
		return std::string(text.utf8_str());
	}

	// The text converted by iconv from UTF-8.
	std::string iconvEncode(const std::string& text, const char* encoding)
	{
		iconv_t cd = iconv_open(encoding, "UTF-8");
		// A non-fatal check, because a fatal gtest assertion cannot be used in a function that
		// returns a value. The return after it therefore has to stop the work on an invalid handle
		// itself.
		EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
		if (cd == reinterpret_cast<iconv_t>(-1))
			return std::string();
		// Four output bytes for each input byte cover the worst case, ASCII text going to UTF-32,
		// and the 8 spare bytes leave room for a byte-order mark that iconv may write.
		std::string out(text.size() * 4 + 8, '\0');
		char* in = const_cast<char*>(text.data());
		size_t inLeft = text.size();
		char* outPtr = &out[0];
		size_t outLeft = out.size();
		// iconv moves both pointers on and lowers both counters, so afterwards outLeft tells how
		// much of the buffer was not used.
		EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << encoding;
		iconv_close(cd);
		// Cuts off the unused tail. Three ASCII letters to UTF-16LE start with a buffer of 20
		// bytes, use 6, leave outLeft at 14, and the result has 6 bytes.
		out.resize(out.size() - outLeft);
		return out;
	}

	std::vector<uint8_t> bytesOf(const std::string& text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	// The recording handler page lies over RAM at 0x00100000.
	const u32 SPY_PAGE = 0x00100000;
	// Index n here is guest address SPY_PAGE + n. Tests read and change these bytes directly,
	// which does not go through the handler and so is not counted as a guest write.
	u8* const spyBytes = HandlerPage::bytes;

	class PatchTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Every test starts from a reset machine with empty lists, and the spy page is laid on
			// top of that. The handler takes the physical page, then the virtual page of the same
			// number is mapped to it, so an EE entry for 0x00100010 arrives at spyBytes[0x10].
			MachineMemory::Reset();
			clearLists();
			const u32 id = HandlerPage::Register();
			vtlbMapHandlerPages(id, SPY_PAGE, VTLB_PAGE_SIZE);
			vtlbMapVirtual(SPY_PAGE, SPY_PAGE, VTLB_PAGE_SIZE);
		}
		void TearDown() override { clearLists(); }
	};

	// Switches the working folder to a temporary one with a "cheats" folder for one test.
	class CheatFolder
	{
	public:
		// The old working folder is read in the initializer list, before the body changes it. The
		// loader is given only a CRC and looks in "cheats" relative to the working folder, which
		// is why the switch is needed.
		CheatFolder()
			: saved(wxGetCwd())
		{
			wxFileName::Mkdir(wxString::FromUTF8(dir.File("cheats").c_str()));
			wxSetWorkingDirectory(wxString::FromUTF8(dir.Path().c_str()));
		}
		// A destructor's body runs before the members are destroyed, so the process has left the
		// temporary folder by the time dir goes away.
		~CheatFolder() { wxSetWorkingDirectory(saved); }

		void Write(const std::string& crc, const std::string& bytes) const
		{
			WriteBytesFile(dir.File("cheats/" + crc + ".pnach"), bytesOf(bytes));
		}

	private:
		TempDir dir;
		wxString saved;
	};

	// Loads the bytes as a game's cheat file: the number of cheats and the comment line logged.
	::testing::AssertionResult loadCheatFile(const std::string& bytes, int count, const std::string& comment)
	{
		// The folder and the console capture last for this call only, so the logged lines belong
		// to one load. The cheats table is global and stays filled, which lets the caller look at
		// the rows afterwards.
		CheatFolder folder;
		folder.Write("1a2b3c4d", bytes);
		ConsoleCapture console;
		const int loaded = cheatLoadFromFile(L"1a2b3c4d");
		if (loaded != count)
			return ::testing::AssertionFailure() << loaded << " cheats loaded instead of " << count;
		// The line must appear exactly once: a misread key would give none, and a line handled
		// twice would give two.
		if (console.Count("comment: " + comment) != 1)
			return ::testing::AssertionFailure() << "no line \"comment: " << comment << "\"";
		return ::testing::AssertionSuccess();
	}
}

// ---------------------------------------------------------------------------------------
// Parsing

TEST_F(PatchTest, EntriesParseIntoTheirFieldsOrFailWithTheirTexts)
{
	struct ParseCase
	{
		const char* line;
		// When this is false only the failure text is compared, so the other expected values of
		// such a row are fillers.
		bool parsed;
		u32 place;
		PatchCpu cpu;
		u32 address;
		PatchSize size;
		u64 data;
		const char* failure;  // the indented line after the error line
	};
	const ParseCase cases[] = {
		{"patch=1,EE,00100000,word,00000001", true, 1, PatchCpu_EE, 0x00100000, PatchSize_Word, 1, nullptr},
		{"patch=0,IOP,1f00,short,BEEF", true, 0, PatchCpu_IOP, 0x1f00, PatchSize_Short, 0xbeef, nullptr},
		{"patch=0,EE,0,double,0123456789ABCDEF", true, 0, PatchCpu_EE, 0, PatchSize_Double, 0x0123456789abcdefull, nullptr},
		{"patch=7,EE,2010fffc,extended,FFFFFFFF", true, 7, PatchCpu_EE, 0x2010fffc, PatchSize_Extended, 0xffffffffull, nullptr},
		{"patch=0,EE,0,byte,1FF", true, 0, PatchCpu_EE, 0, PatchSize_Byte, 0x1ff, nullptr},
		// Blanks around the keywords, numbers with trailing text, a sixth field ignored.
		{"patch= 12abc , IOP ,  00100000zz, short ,FFq,extra", true, 12, PatchCpu_IOP, 0x00100000, PatchSize_Short, 0xff, nullptr},
		{"patch=,EE,,byte,", true, 0, PatchCpu_EE, 0, PatchSize_Byte, 0, nullptr},
		{"patch= ,EE,  ,byte, ", true, 0, PatchCpu_EE, 0, PatchSize_Byte, 0, nullptr},
		{"patch=1,EE,0x10,word,0Xa", true, 1, PatchCpu_EE, 0x10, PatchSize_Word, 0xa, nullptr},
		// Text without a leading digit of the field's base is refused, not read as 0.
		{"patch=1,EE,O0100010,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a hexadecimal number for the address: 'O0100010'"},
		{"patch=1,EE,00100010,word,zz", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a hexadecimal number for the data: 'zz'"},
		{"patch=l,EE,00100010,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a decimal number for the place: 'l'"},
		{"patch=a,EE,00100010,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a decimal number for the place: 'a'"},
		{"patch=1,EE, g10 ,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a hexadecimal number for the address: 'g10'"},
		// The fields are unsigned: no sign is read, so "-4" is not 0xfffffffc.
		{"patch=-4,EE,00100010,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a decimal number for the place: '-4'"},
		{"patch=1,EE,-4,word,3", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a hexadecimal number for the address: '-4'"},
		{"patch=1,EE,00100010,word,+4", false, 0, PatchCpu_None, 0, PatchSize_None, 0,
			"Expected a hexadecimal number for the data: '+4'"},
		{"patch=1,ee,00100000,word,0", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Unrecognized CPU Target: 'ee'"},
		{"patch=1,,00100000,word,0", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Unrecognized CPU Target: ''"},
		{"patch=1,EE,00100000,word", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Expected 5 data parameters; only found 4"},
		{"patch=1", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Expected 5 data parameters; only found 1"},
		{"patch=1,EE,00100000,quad,0", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Unrecognized Operand Size: 'quad'"},
		{"patch=1,EE,00100000,Word,0", false, 0, PatchCpu_None, 0, PatchSize_None, 0, "Unrecognized Operand Size: 'Word'"},
	};

	for (const ParseCase& c : cases)
	{
		SCOPED_TRACE(c.line);
		// With the count back at zero the next parsed entry lands in patches[0], whatever the
		// earlier cases left there.
		patchCount = 0;
		ConsoleCapture console;
		patchParseText(wxString::FromUTF8(c.line));
		if (c.parsed)
		{
			ASSERT_EQ(1, patchCount);
			const PatchEntry& e = patches[0];
			EXPECT_EQ(1u, e.enabled);
			EXPECT_EQ(c.place, e.place);
			EXPECT_EQ(c.cpu, e.cpu);
			EXPECT_EQ(c.address, e.address);
			EXPECT_EQ(c.size, e.size);
			EXPECT_EQ(c.data, e.data);
			// A successful parse is silent; any logged line would be a failure here.
			EXPECT_TRUE(console.Lines().empty());
		}
		else
		{
			EXPECT_EQ(0, patchCount);
			// Drops the six characters of "patch=", leaving the value as it was typed. The error
			// line must repeat it with its blanks, as in "1,EE, g10 ,word,3", while the failure
			// text quotes the trimmed field 'g10'.
			const std::string value = std::string(c.line).substr(6);
			const std::vector<std::string> lines = console.Lines();
			// Fatal, since the next two checks index the vector.
			ASSERT_EQ(2u, lines.size());
			EXPECT_EQ("(Patch) Error Parsing: patch=" + value, lines[0]);
			EXPECT_EQ(std::string("\t") + c.failure, lines[1]);
		}
	}
}

// A failed parse must leave the count alone. The first line fills row 0, the second fails with the
// count still at 1, and the third then goes into row 1, so two rows remain with no gap between
// them.
TEST_F(PatchTest, AFailedRowIsReusedByTheNextLine)
{
	ConsoleCapture console;
	patchParseText(L"patch=1,EE,00000010,word,1\n"
				   L"patch=1,ee,00000020,word,2\n"
				   L"patch=0,EE,00000030,byte,3\n");
	ASSERT_EQ(2, patchCount);
	EXPECT_EQ(0x10u, patches[0].address);
	EXPECT_EQ(0x30u, patches[1].address);
	// Together with the address, these show that row 1 was filled completely by the third line and
	// holds nothing of the refused one.
	EXPECT_EQ(PatchSize_Byte, patches[1].size);
	EXPECT_EQ(1u, patches[1].enabled);
	EXPECT_EQ(1, console.Count("(Patch) Error Parsing: patch=1,ee,00000020,word,2"));
}

// A comment line gives no key and value; handled as a line it would run the previous
// line's command again and add that patch a second time.
TEST_F(PatchTest, CommentLinesAddNoRowAndOtherKeysAreHandledByTheirCommand)
{
	ConsoleCapture console;
	patchParseText(L"patch=1,EE,00100000,word,1\n"
				   L"// a note\n"
				   L"-- another\n"
				   L"; and one more\n"
				   L"\n"
				   L"comment=Infinite health\n"
				   L"author=nobody\n");
	EXPECT_EQ(1, patchCount);
	EXPECT_TRUE(console.Contains("comment: Infinite health"));
	// Just the comment is logged, so neither the note lines nor the author line prints anything.
	EXPECT_EQ(1u, console.Lines().size());
}

TEST_F(PatchTest, TablesRefuseTheRowBeyondTheirSizeAndKeepTheEarlierOnes)
{
	struct LimitCase
	{
		const char* what;
		// A pointer to the parser lets the same steps run on both tables, each with its own count,
		// limit and message.
		void (*parse)(const wxString&, const wxString&);
		PatchEntry* table;
		int* count;
		int size;
		const char* failure;
	};
	const LimitCase cases[] = {
		{"patches", patchParseEntry, patches, &patchCount, MAX_PATCHES, "Maximum number of patches reached"},
		{"cheats", cheatParseEntry, cheats, &cheatCount, MAX_CHEATS, "Maximum number of cheats reached"},
	};
	for (const LimitCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		*c.count = 0;
		// Fills the table to the brim with rows that can be told apart: row n has address n * 4
		// and data n, so row 3 holds address 0xc and data 3.
		for (int n = 0; n < c.size; n++)
			c.parse(L"patch", wxString::Format(L"1,EE,%x,word,%x", n * 4, n));
		ASSERT_EQ(c.size, *c.count);

		// Captured only from here on, so the two expected lines come from the refused entry alone.
		ConsoleCapture console;
		c.parse(L"patch", L"1,EE,ffff0,word,5");
		EXPECT_EQ(c.size, *c.count);
		const std::vector<std::string> lines = console.Lines();
		ASSERT_EQ(2u, lines.size());
		EXPECT_EQ("(Patch) Error Parsing: patch=1,EE,ffff0,word,5", lines[0]);
		EXPECT_EQ(std::string("\t") + c.failure, lines[1]);
		// The first and last rows must still hold their own values. Had the extra entry wrapped
		// round to row 0, its address would be 0xffff0 instead of 0.
		EXPECT_EQ(0u, c.table[0].address);
		EXPECT_EQ(u32(c.size - 1) * 4, c.table[c.size - 1].address);
		EXPECT_EQ(u64(c.size - 1), c.table[c.size - 1].data);
	}
}

// ---------------------------------------------------------------------------------------
// The game database

TEST_F(PatchTest, TheRecordsCrcBlockWinsOverItsGeneralBlock)
{
	// One record with two blocks whose first addresses and lengths differ, so each result shows
	// which block was used. The blocks are not merged: a matching CRC gives 2 entries, not 3.
	GameRecord game(L"SLUS-20001");
	game.WriteString(L"[patches]", L"patch=0,EE,00000100,word,1");
	game.WriteString(L"[patches = 1a2b3c4d]", L"patch=0,EE,00000200,word,2\npatch=1,EE,00000204,word,3");

	struct DbCase
	{
		const char* crc;
		int count;
		u32 firstAddress;
	};
	// An empty CRC and one without a block of its own both fall back to the general block.
	const DbCase cases[] = {
		{"1a2b3c4d", 2, 0x200},
		{"", 1, 0x100},
		{"deadbeef", 1, 0x100},
	};
	for (const DbCase& c : cases)
	{
		SCOPED_TRACE(c.crc);
		// The list is not cleared between the cases, so the counts 2, 1, 1 also show that each
		// load replaces the previous patches; appending would give 2, 3, 4.
		EXPECT_EQ(c.count, patchLoadFromGameDb(game, wxString::FromUTF8(c.crc)));
		EXPECT_EQ(c.count, patchCount);
		EXPECT_EQ(c.firstAddress, patches[0].address);
	}

	// Without a general block there is nothing to fall back to, so a CRC that does not match gives
	// no patches.
	GameRecord onlyCrc(L"SLUS-20002");
	onlyCrc.WriteString(L"[patches = 1a2b3c4d]", L"patch=0,EE,00000300,word,2");
	EXPECT_EQ(0, patchLoadFromGameDb(onlyCrc, L"00000000"));
}

TEST_F(PatchTest, AGameNotInTheDatabaseGivesNoPatchesAndNoMessage)
{
	// A patch left from before, which the load below has to remove even though it finds no game.
	patchParseText(L"patch=0,EE,00000100,word,1");
	ASSERT_EQ(1, patchCount);

	GameRecord unknown;  // what FindGame leaves for a serial it does not know
	// The record is given a usable block on purpose: the result of 0 then comes from the game
	// being unknown, not from a lack of patches.
	unknown.WriteString(L"[patches]", L"patch=0,EE,00000100,word,1");
	ConsoleCapture console;
	EXPECT_EQ(0, patchLoadFromGameDb(unknown, L"1a2b3c4d"));
	EXPECT_EQ(0, patchCount);
	EXPECT_TRUE(console.Lines().empty());
}

// ---------------------------------------------------------------------------------------
// Cheat files

TEST(PatchTrimCommentTest, TrimsBlanksAndDropsWholeLineComments)
{
	const struct
	{
		const wchar_t* in;
		const wchar_t* out;
	} cases[] = {
		{L"  patch=1 \t", L"patch=1"},
		{L"\t\t// note", L""},
		{L"//", L""},
		{L" x", L""},
		{L"", L""},
		{L"ab", L"ab"},
		{L"a // b ", L"a // b"},
		{L"-- dashes", L"-- dashes"},
	};
	for (const auto& c : cases)
	{
		// The function edits the string in place, so each case works on its own copy.
		wxString line(c.in);
		patchTrimComment(line);
		EXPECT_EQ(wxString(c.out), line) << utf8(wxString(c.in));
	}
}

TEST_F(PatchTest, CheatFilesSkipCommentsAndKeepTheNoteInsideTheDataField)
{
	CheatFolder folder;
	// The file mixes two valid entries with every kind of line that must add nothing: notes, a
	// blank line and a title. They are checked by the count and by the log, which may hold only
	// the loader's own two lines.
	folder.Write("0badf00d",
		"   // only a note\n"
		"\n"
		"patch=0,EE,00100000,byte,FF // note\n"
		"-- dashes\n"
		"; semicolon\n"
		"gametitle=Some Game\n"
		"patch=1,IOP,00001000,word,12345678\n");
	ConsoleCapture console;
	EXPECT_EQ(2, cheatLoadFromFile(L"0badf00d"));
	// The note after the data is not cut off beforehand; reading the number stops at the blank
	// after FF, which gives 0xff.
	EXPECT_EQ(0xffull, cheats[0].data);
	EXPECT_EQ(PatchCpu_EE, cheats[0].cpu);
	EXPECT_EQ(0x1000u, cheats[1].address);
	const std::vector<std::string> lines = console.Lines();
	ASSERT_EQ(2u, lines.size());
	EXPECT_EQ("Cheats found!", lines[0]);
	EXPECT_EQ("Cheats Loaded: 2", lines[1]);
}

// A cheat whose number field holds no digit used to load as 0 and write guest word 0 at every
// vsync; it is refused, and the lines around it load as they would without it.
TEST_F(PatchTest, CheatsWithoutDigitsAreRefusedAndTheirNeighboursLoad)
{
	CheatFolder folder;
	folder.Write("0badf00d",
		"patch=1,EE,00100000,word,11\n"
		"patch=1,EE,O0100010,word,3\n"
		"patch=1,EE,00100004,word,22\n"
		"patch=l,EE,00100008,word,33\n"
		"patch=1,EE,0010000c,word,zz\n"
		"patch=1,EE,00100010,word,44\n");
	ConsoleCapture console;
	EXPECT_EQ(3, cheatLoadFromFile(L"0badf00d"));
	// The first, third and last lines of the file, which must move together into rows 0 to 2.
	const u32 addresses[] = {0x00100000, 0x00100004, 0x00100010};
	const u64 data[] = {0x11, 0x22, 0x44};
	for (int n = 0; n < 3; ++n)
	{
		SCOPED_TRACE(n);
		EXPECT_EQ(1u, cheats[n].enabled);
		EXPECT_EQ(1u, cheats[n].place);
		EXPECT_EQ(PatchCpu_EE, cheats[n].cpu);
		EXPECT_EQ(addresses[n], cheats[n].address);
		EXPECT_EQ(PatchSize_Word, cheats[n].size);
		EXPECT_EQ(data[n], cheats[n].data);
	}
	EXPECT_EQ(1, console.Count("(Patch) Error Parsing: patch=1,EE,O0100010,word,3"));
	EXPECT_EQ(1, console.Count("(Patch) Error Parsing: patch=l,EE,00100008,word,33"));
	EXPECT_EQ(1, console.Count("(Patch) Error Parsing: patch=1,EE,0010000c,word,zz"));
	EXPECT_TRUE(console.Contains("Cheats Loaded: 3"));

	// A marker in guest word 0, the place an address read as 0 would write to. It goes directly
	// into RAM, since the spy page covers only 0x00100000.
	u32 word0 = 0x5a5a5a5a;
	std::memcpy(eeMemory + EEMEM_RAM, &word0, 4);
	cheatApplyAll(1);
	std::memcpy(&word0, eeMemory + EEMEM_RAM, 4);
	EXPECT_EQ(0x5a5a5a5au, word0) << "guest word 0 is not written";
	// Shows that applying did run, so the marker did not survive merely because nothing was
	// written.
	EXPECT_EQ(0x44u, spyBytes[0x10]);
}

TEST_F(PatchTest, CheatFilesAreReadInEveryEncoding)
{
	// The characters take one to four bytes in UTF-8, and the last one lies above U+FFFF, so the
	// UTF-16 cases need a surrogate pair.
	const std::string comment = "Caf\xc3\xa9 \xc3\xbcn\xc3\xaf \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";  // Café ünï 日本 😀
	// Limited to characters that ISO-8859-1 has. There each accented letter is a single byte, and
	// those bytes do not form valid UTF-8, so the text can be told from UTF-8.
	const std::string latinComment = "Caf\xc3\xa9 \xc3\xbcn\xc3\xaf";
	// Uses all three line ends: CR LF, a lone CR and LF. If the lone CR did not end the skipped
	// note, the second patch would be part of it and only one cheat would load.
	const std::string body = "patch=1,EE,00000010,word,DEADBEEF\r\n// skipped\rpatch=1,EE,00000014,short,BEEF\n";
	const std::string text = "comment=" + comment + "\n" + body;
	// This one also ends without a line end.
	const std::string latinText = "comment=" + latinComment + "\r\n" + body.substr(0, body.size() - 1);

	struct EncodingCase
	{
		const char* what;
		std::string bytes;
		std::string comment;
	};
	// The UTF-32LE mark begins with the same two bytes as the UTF-16LE mark, so a reader has to
	// rule out the longer one first. Its string is built with an explicit length because it
	// contains zero bytes.
	const EncodingCase cases[] = {
		{"UTF-8", text, comment},
		{"UTF-8 with a byte-order mark", "\xef\xbb\xbf" + text, comment},
		{"UTF-16LE", "\xff\xfe" + iconvEncode(text, "UTF-16LE"), comment},
		{"UTF-16BE", "\xfe\xff" + iconvEncode(text, "UTF-16BE"), comment},
		{"UTF-16 of iconv", iconvEncode(text, "UTF-16"), comment},
		{"UTF-32LE", std::string("\xff\xfe\0\0", 4) + iconvEncode(text, "UTF-32LE"), comment},
		{"UTF-32BE", std::string("\0\0\xfe\xff", 4) + iconvEncode(text, "UTF-32BE"), comment},
		{"UTF-16LE without a mark", iconvEncode(text, "UTF-16LE"), comment},
		{"UTF-16BE without a mark", iconvEncode(text, "UTF-16BE"), comment},
		{"UTF-32LE without a mark", iconvEncode(text, "UTF-32LE"), comment},
		{"UTF-32BE without a mark", iconvEncode(text, "UTF-32BE"), comment},
		{"Latin-1", iconvEncode(latinText, "ISO-8859-1"), latinComment},
	};
	for (const EncodingCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Fatal, because after a failed load the rows could still hold the previous case's values,
		// which are the same in each case.
		ASSERT_TRUE(loadCheatFile(c.bytes, 2, c.comment));
		EXPECT_EQ(0x10u, cheats[0].address);
		EXPECT_EQ(0xdeadbeefull, cheats[0].data);
		EXPECT_EQ(0x14u, cheats[1].address);
		EXPECT_EQ(PatchSize_Short, cheats[1].size);
	}
}

// Text that no encoder produces, built unit by unit: it is read with U+FFFD in place of what
// cannot be decoded.
TEST_F(PatchTest, BrokenUnicodeInACheatFileReadsAsReplacementCharacters)
{
	// The units of "comment=" and the extra ones, each as unitSize bytes in the byte order.
	auto units = [](std::vector<u32> extra, int unitSize, bool bigEndian) {
		std::vector<u32> all;
		// The key is plain ASCII, so each byte is one code unit in any of the widths.
		for (const char* p = "comment="; *p; p++)
			all.push_back(static_cast<u8>(*p));
		all.insert(all.end(), extra.begin(), extra.end());
		std::string bytes;
		// Takes the unit apart byte by byte, lowest first for little-endian. 0xd800 in two bytes
		// gives 00 d8 that way; big-endian shifts by 8 first, so 0xdc00 gives dc 00.
		for (u32 unit : all)
			for (int n = 0; n < unitSize; n++)
				bytes += static_cast<char>(unit >> (8 * (bigEndian ? unitSize - 1 - n : n)));
		return bytes;
	};
	// The lengths are passed explicitly; otherwise the UTF-32 mark would end at its first zero
	// byte and become the UTF-16 one.
	const std::string bom16le("\xff\xfe", 2), bom16be("\xfe\xff", 2), bom32le("\xff\xfe\0\0", 4);
	const std::string fffd = "\xef\xbf\xbd";
	struct BrokenCase
	{
		const char* what;
		std::string bytes;
		std::string comment;
	};
	// In the cut case one odd byte follows the unit for 'a' and reads as a single U+FFFD. The last
	// case differs from the rest: its bytes are read as Latin-1, so c3 becomes U+00C3, which is c3
	// 83 in UTF-8, and no replacement character appears.
	const BrokenCase cases[] = {
		{"lone high surrogate", bom16le + units({'a', 0xd800, 'b', '\n'}, 2, false), "a" + fffd + "b"},
		{"lone low surrogate", bom16be + units({'a', 0xdc00, 'b', '\n'}, 2, true), "a" + fffd + "b"},
		{"high surrogate at the end", bom16le + units({'a', 0xdbff}, 2, false), "a" + fffd},
		{"cut last unit", bom16le + units({'a'}, 2, false) + "b", "a" + fffd},
		{"beyond U+10FFFF", bom32le + units({'a', 0x110000, 'b'}, 4, false), "a" + fffd + "b"},
		{"surrogate in UTF-32", bom32le + units({0xdfff}, 4, false), fffd},
		{"invalid UTF-8 after its mark", "\xef\xbb\xbf" "comment=a\xc3(", "a\xc3\x83("},
	};
	for (const BrokenCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Zero cheats are expected, as each file holds nothing but its comment line; the logged
		// text is what is tested.
		EXPECT_TRUE(loadCheatFile(c.bytes, 0, c.comment));
	}
}

TEST_F(PatchTest, AMissingCheatFileLoadsNoCheats)
{
	CheatFolder folder;
	// A cheat from an earlier game. The failed load must drop it, or it would go on being applied
	// to the next one.
	cheatParseEntry(L"patch", L"1,EE,0,word,1");
	ASSERT_EQ(1, cheatCount);
	ConsoleCapture console;
	EXPECT_EQ(0, cheatLoadFromFile(L"12345678"));
	EXPECT_EQ(0, cheatCount);
	const std::vector<std::string> lines = console.Lines();
	ASSERT_EQ(1u, lines.size());
	EXPECT_EQ("No cheats found. Resuming execution without cheats...", lines[0]);

	// A folder of the file's name is no cheat file either.
	wxFileName::Mkdir(L"cheats/87654321.pnach");
	EXPECT_EQ(0, cheatLoadFromFile(L"87654321"));
	// The same capture covers both loads, so the message from the missing file and the one from
	// the folder add up to 2. Count accepts a part of the line.
	EXPECT_EQ(2, console.Count("No cheats found."));
}

// ---------------------------------------------------------------------------------------
// Applying

TEST_F(PatchTest, EveryWidthIsWrittenOnlyWhenTheMemoryDiffers)
{
	struct ApplyCase
	{
		const char* line;
		// Each case has its own offset in the spy page, so no value left by an earlier case can
		// match and suppress the first write.
		u32 offset;
		int width;
		VtlbAccessSize access;
		// Every data value but the double is wider than its operand, so the extra high digits must
		// be dropped: 0x1A5 as a byte is stored as 0xa5.
		u64 expected;  // the data cut to the width
	};
	const ApplyCase cases[] = {
		{"patch=1,EE,00100010,byte,1A5", 0x10, 1, VtlbSize8, 0xa5},
		{"patch=1,EE,00100020,short,12345", 0x20, 2, VtlbSize16, 0x2345},
		{"patch=1,EE,00100030,word,1CAFEF00D", 0x30, 4, VtlbSize32, 0xcafef00d},
		{"patch=1,EE,00100040,double,0123456789ABCDEF", 0x40, 8, VtlbSize64, 0x0123456789abcdefull},
	};
	for (const ApplyCase& c : cases)
	{
		SCOPED_TRACE(c.line);
		patchCount = 0;
		// The counters last across the loop, so they are cleared for each case along with the
		// list.
		std::memset(HandlerPage::writes, 0, sizeof(HandlerPage::writes));
		patchParseText(wxString::FromUTF8(c.line));
		ASSERT_EQ(1, patchCount);

		patchApplyAll(1);
		// One write of the right width and one in total: together they rule out a value written in
		// smaller pieces or written twice.
		EXPECT_EQ(1, HandlerPage::writes[c.access]);
		EXPECT_EQ(1, HandlerPage::TotalWrites());
		// Zeroed first because the copy fills only the low bytes; the rest must be 0 for the
		// comparison with the full 64-bit value.
		u64 stored = 0;
		std::memcpy(&stored, spyBytes + c.offset, c.width);
		EXPECT_EQ(c.expected, stored);

		patchApplyAll(1);  // the next vsync: the value is already there
		EXPECT_EQ(1, HandlerPage::TotalWrites());

		// Flipping all bits of one byte is sure to make it differ. It is done directly on the
		// bytes, so the count stays at 1 until the patch writes again.
		spyBytes[c.offset] ^= 0xff;  // the game changes it
		patchApplyAll(1);
		EXPECT_EQ(2, HandlerPage::TotalWrites());
		std::memcpy(&stored, spyBytes + c.offset, c.width);
		EXPECT_EQ(c.expected, stored);
	}
}

TEST_F(PatchTest, EachPlaceAppliesOnlyItsOwnEntriesOfBothLists)
{
	// Every entry has its own byte and value, so a wrong write shows where it came from. The last
	// place is the largest 32-bit unsigned number and must not be taken for -1 or for one of the
	// small places.
	patchParseText(L"patch=0,EE,00100000,byte,1\n"
				   L"patch=1,EE,00100001,byte,2\n"
				   L"patch=2,EE,00100002,byte,3\n"
				   L"patch=4294967295,EE,00100003,byte,4\n");
	cheatParseEntry(L"patch", L"1,EE,00100004,byte,5");
	cheatParseEntry(L"patch", L"0,EE,00100005,byte,6");
	ASSERT_EQ(4, patchCount);
	ASSERT_EQ(2, cheatCount);

	patchApplyAll(0);
	EXPECT_EQ(1, spyBytes[0]);
	EXPECT_EQ(1, HandlerPage::TotalWrites());
	patchApplyAll(1);
	EXPECT_EQ(2, spyBytes[1]);
	cheatApplyAll(1);
	EXPECT_EQ(5, spyBytes[4]);
	// The cheat for place 0 is still waiting, although place 0 was already applied for the
	// patches: the two lists are applied separately.
	EXPECT_EQ(0, spyBytes[5]);
	cheatApplyAll(0);
	EXPECT_EQ(6, spyBytes[5]);
	// One write for each of the four calls. The patches for place 2 and for the largest place have
	// not been asked for, so their bytes stay 0.
	EXPECT_EQ(4, HandlerPage::TotalWrites());
	EXPECT_EQ(0, spyBytes[2]);
	EXPECT_EQ(0, spyBytes[3]);

	// An entry whose parse did not complete is never applied.
	PatchEntry half = patches[0];
	// The copy still has a valid target, byte 0 of the spy page, and new data that differs from
	// the 1 stored there. Only the cleared flag can keep 0x77 from being written.
	half.enabled = 0;
	half.data = 0x77;
	patchApplyEntry(half);
	EXPECT_EQ(1, spyBytes[0]);
}

TEST_F(PatchTest, IopEntriesWriteIopRamAndItsDoubleAndExtendedEntriesNothing)
{
	// The three addresses lie in different MIPS segments but name the same RAM: 0x80001002 and
	// 0xa0001004 end up at offsets 0x1002 and 0x1004.
	patchParseText(L"patch=1,IOP,00001000,byte,AB\n"
				   L"patch=1,IOP,80001002,short,BEEF\n"
				   L"patch=1,IOP,a0001004,word,CAFEF00D\n");
	ASSERT_EQ(3, patchCount);
	patchApplyAll(1);
	// The bytes from 0x1000 on, lowest byte first: BEEF is stored as ef be. The second byte
	// belongs to no entry and stays 0.
	const u8 expected[] = {0xab, 0, 0xef, 0xbe, 0x0d, 0xf0, 0xfe, 0xca};
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1000, expected, sizeof(expected)));

	// Full copies of both memories, taken after the valid writes, so a stray write anywhere in
	// either one is noticed.
	std::vector<u8> iopBefore(iopRam, iopRam + IOP_RAM_SIZE);
	std::vector<u8> eeBefore(eeMemory + EEMEM_RAM, eeMemory + EEMEM_RAM + EEMEM_RAM_SIZE);
	patchCount = 0;
	patchParseText(L"patch=1,IOP,00002000,double,0123456789ABCDEF\n"
				   L"patch=1,IOP,30400000,extended,00002000\n"
				   L"patch=1,IOP,00102000,extended,000000FF\n");
	ASSERT_EQ(3, patchCount);
	patchApplyAll(1);
	// Applied a second time because extended codes keep state between entries; something left by
	// the first pass could take effect only in the next.
	patchApplyAll(1);
	// Compared inside EXPECT_TRUE so that a failure does not print the contents of whole memories.
	EXPECT_TRUE(iopBefore == std::vector<u8>(iopRam, iopRam + IOP_RAM_SIZE));
	EXPECT_TRUE(eeBefore == std::vector<u8>(eeMemory + EEMEM_RAM, eeMemory + EEMEM_RAM + EEMEM_RAM_SIZE));
	// The spy page has its own storage outside eeMemory, so the comparison above would miss a
	// write there and the counter has to show it.
	EXPECT_EQ(0, HandlerPage::TotalWrites());
	// No IOP entry may leave an extended code half done, or the next EE entry would be taken as
	// its continuation.
	EXPECT_EQ(0u, extendedCodeState.pendingCode);
}
