// The cheat-device code interpreter: code sequences run over the real EE memory map, with the
// memory before and after worked out by hand from what each code does; every byte of
// scratchpad and RAM that a case does not name must stay as it was.
#include "Patch.h"

#include "ConsoleCapture.h"
#include "GameDatabase.h"
#include "MachineMemory.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace
{
	// Feeds lists of extended codes to the interpreter and compares all of scratchpad and RAM with
	// a result worked out by hand. A case lists memory before, codes for the patch and cheat
	// lists, and memory after; Run builds the expected image from these, applies both lists once
	// per frame and looks for the first difference. Both lists share the global extendedCodeState,
	// so a waiting code or a skip count carries over from patches to cheats and on to the next
	// frame, and has to be cleared between cases. The last tests fill or load the lists
	// themselves, to cover parsed text, huge counts and reloads.
	struct Code
	{
		u32 x;
		u32 d;
	};

	// A value of 1, 2 or 4 bytes at a guest address of RAM (kuseg) or of the scratchpad.
	struct Poke
	{
		u32 address;
		// Only this many of the value's low bytes are stored, so {address, 2, 0x6655} leaves the
		// two bytes behind it alone.
		int width;
		u32 value;
	};

	// The scratchpad and RAM lie next to each other in the EE memory block.
	const u32 WATCHED_START = EEMEM_SCRATCHPAD;
	// Runs from the start of the scratchpad to the end of RAM, so a stray write to either one is
	// caught.
	const u32 WATCHED_SIZE = EEMEM_RAM + EEMEM_RAM_SIZE - EEMEM_SCRATCHPAD;
	static_assert(EEMEM_SCRATCHPAD + EEMEM_SCRATCHPAD_SIZE == EEMEM_RAM, "scratchpad right below RAM");

	// Turns a guest address into an offset in the EE memory block: 0x70000010 is byte 0x10 of the
	// scratchpad, while 0x00100003 is byte 0x100003 of RAM.
	u32 hostOffset(u32 address)
	{
		// The mask ignores the low 14 bits, which leaves the 16 KB window at 0x70000000.
		if ((address & 0xffffc000) == 0x70000000)
			return EEMEM_SCRATCHPAD + (address & 0x3fff);
		return EEMEM_RAM + (address & 0x1ffffff);
	}

	void pokeInto(u8* block, const Poke& p)
	{
		// The block starts at WATCHED_START, not at the start of EE memory, hence the subtraction.
		// The same helper can therefore fill both live memory and the expected copy.
		std::memcpy(block + hostOffset(p.address) - WATCHED_START, &p.value, p.width);
	}

	PatchEntry extended(const Code& code)
	{
		PatchEntry e = {};
		e.enabled = 1;
		e.size = PatchSize_Extended;
		e.cpu = PatchCpu_EE;
		// Must equal the place given to patchApplyAll and cheatApplyAll in these tests, which is
		// 1.
		e.place = 1;
		e.address = code.x;
		// Filling the high word with a pattern makes an interpreter that lets it into a value or
		// address fail.
		e.data = 0xabcd000000000000ull | code.d;  // the high word is never used
		return e;
	}

	void fillList(PatchEntry* table, int& count, const std::vector<Code>& codes)
	{
		// Restarts the list, so entries of an earlier case beyond the new count no longer belong
		// to it.
		count = 0;
		for (const Code& code : codes)
			table[count++] = extended(code);
	}

	struct ExtendedCase
	{
		const char* what;
		std::vector<Code> patchCodes;
		std::vector<Code> cheatCodes;
		std::vector<Poke> before;
		std::vector<Poke> after;  // everything else stays
		// How many vsyncs to play; in each one the patches run before the cheats.
		int frames;
		// The upper half of X of a code still waiting for its next line, such as 0x3040 for
		// 0x30400000, or 0 when none waits.
		u32 pendingAfter;
	};

	class PatchExtendedCodeTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			vtlbMapScratchpad(0x70000000);
			Clear();
		}
		void TearDown() override { Clear(); }

		static void Clear()
		{
			patchCount = 0;
			cheatCount = 0;
			// Emptying the lists is not enough: a case may end with a code waiting, and the next
			// case's first line would become its operand.
			extendedCodeState = ExtendedCodeState();
		}

		static void Run(const ExtendedCase& c)
		{
			SCOPED_TRACE(c.what);
			MachineMemory::Reset();
			// Repeated after the reset so that guest addresses from 0x70000000 reach the
			// scratchpad, which the case with D = 0x70000010 needs.
			vtlbMapScratchpad(0x70000000);
			Clear();
			u8* watched = eeMemory + WATCHED_START;
			for (const Poke& p : c.before)
				pokeInto(watched, p);
			// Copied after the starting values are in and before any code runs, so each byte the
			// case does not name is expected to keep its value.
			std::vector<u8> expected(watched, watched + WATCHED_SIZE);
			for (const Poke& p : c.after)
				pokeInto(expected.data(), p);

			fillList(patches, patchCount, c.patchCodes);
			fillList(cheats, cheatCount, c.cheatCodes);
			for (int frame = 0; frame < c.frames; frame++)
			{
				// The order matters to the cases in which a code or a skip at the end of the
				// patches reaches into the cheats.
				patchApplyAll(1);
				cheatApplyAll(1);
			}

			const u8* actual = watched;
			// The full size stands for no difference, as a real difference has a smaller offset.
			size_t firstDiff = WATCHED_SIZE;
			if (std::memcmp(actual, expected.data(), WATCHED_SIZE) != 0)
			{
				firstDiff = 0;
				// Needs no bound, because memcmp has just found that some byte differs.
				while (actual[firstDiff] == expected[firstDiff])
					firstDiff++;
			}
			EXPECT_EQ(WATCHED_SIZE, firstDiff) << "first byte that differs at block offset 0x" << std::hex
				<< firstDiff + WATCHED_START << ": 0x" << int(actual[firstDiff % WATCHED_SIZE]) << " instead of 0x"
				<< int(expected[firstDiff % WATCHED_SIZE]);
			EXPECT_EQ(c.pendingAfter, extendedCodeState.pendingCode);
			// Each case must hold enough lines to use up its skips, as a count left over fails
			// here.
			EXPECT_EQ(0u, extendedCodeState.skipCount);
		}
	};
}

TEST_F(PatchExtendedCodeTest, WritesIncrementsAndBitOperations)
{
	// Memory is little-endian, so a byte write at 0x100003 changes the top byte of 0x11223344.
	// Increments stay inside their width: 0x10 + 0xf5 is 0x105 and stores 0x05, and 0x01 - 0x03
	// stores 0xfe without borrowing from the next byte. In the bit operations the third hex digit
	// of D picks the kind: 0 and 1 are OR, 2 and 3 AND, 4 and 5 XOR, the even one on a byte and
	// the odd one on 16 bits; 6 changes nothing.
	const ExtendedCase cases[] = {
		{"8-bit write at X28", {{0x00100003, 0xffffffab}}, {}, {{0x100000, 4, 0x11223344}},
			{{0x100000, 4, 0xab223344}}, 1, 0},
		{"16-bit write at X28", {{0x10100002, 0x1234beef}}, {}, {{0x100000, 4, 0x11223344}},
			{{0x100000, 4, 0xbeef3344}}, 1, 0},
		{"32-bit write at X28", {{0x21f00000, 0xcafef00d}}, {}, {}, {{0x1f00000, 4, 0xcafef00d}}, 1, 0},
		{"8-bit increment", {{0x300000f5, 0x00100000}}, {}, {{0x100000, 4, 0x11223310}},
			{{0x100000, 4, 0x11223305}}, 1, 0},
		{"8-bit decrement wraps in its byte", {{0x30100003, 0x00100001}}, {}, {{0x100000, 4, 0x11220144}},
			{{0x100000, 4, 0x1122fe44}}, 1, 0},
		{"16-bit increment wraps in its halfword", {{0x30200002, 0x00100000}}, {}, {{0x100000, 4, 0x1122ffff}},
			{{0x100000, 4, 0x11220001}}, 1, 0},
		{"16-bit decrement", {{0x30301000, 0x00100002}}, {}, {{0x100000, 4, 0x30003344}},
			{{0x100000, 4, 0x20003344}}, 1, 0},
		// D = 0x70000010 is the scratchpad; with its top nibble cut it would be RAM at 0x10.
		{"increments address D itself", {{0x30000001, 0x70000010}}, {}, {{0x70000010, 1, 0x41}},
			{{0x70000010, 1, 0x42}}, 1, 0},
		{"32-bit add of the next line's X", {{0x30400000, 0x00100000}, {0x00000010, 0x12345678}}, {},
			{{0x100000, 4, 0xfffffff8}}, {{0x100000, 4, 0x00000008}}, 1, 0},
		{"32-bit subtract of the next line's X", {{0x30500000, 0x00100000}, {0x00000007, 0}}, {},
			{{0x100000, 4, 5}}, {{0x100000, 4, 0xfffffffe}}, 1, 0},
		{"byte OR", {{0x70100001, 0x000000f0}}, {}, {{0x100000, 4, 0x11220f44}}, {{0x100000, 4, 0x1122ff44}}, 1, 0},
		{"16-bit OR", {{0x70100000, 0x00100f00}}, {}, {{0x100000, 4, 0x112200ff}}, {{0x100000, 4, 0x11220fff}}, 1, 0},
		{"byte AND", {{0x70100000, 0x0020000f}}, {}, {{0x100000, 4, 0x112233ab}}, {{0x100000, 4, 0x1122330b}}, 1, 0},
		{"16-bit AND", {{0x70100000, 0x0030ff00}}, {}, {{0x100000, 4, 0x1122abcd}}, {{0x100000, 4, 0x1122ab00}}, 1, 0},
		{"byte XOR", {{0x70100000, 0x004000ff}}, {}, {{0x100000, 4, 0x112233f0}}, {{0x100000, 4, 0x1122330f}}, 1, 0},
		{"16-bit XOR", {{0x70100000, 0x0050ffff}}, {}, {{0x100000, 4, 0x11220ff0}}, {{0x100000, 4, 0x1122f00f}}, 1, 0},
		{"bit operation of another kind", {{0x70100000, 0x006000ff}}, {}, {{0x100000, 4, 0x11223344}}, {}, 1, 0},
		{"codes F do nothing", {{0xf0100000, 0x12345678}}, {}, {{0x100000, 4, 0x11223344}}, {}, 1, 0},
	};
	for (const ExtendedCase& c : cases)
		Run(c);
}

TEST_F(PatchExtendedCodeTest, SerialWritesAndCopies)
{
	// D of the first line holds the number of words above and the step in words below: 0x00020003
	// writes 2 words 12 bytes apart, 0xfffffffe and then 0xfffffffe + 1. The 0x77777777 at
	// 0x10000c would expose a fourth word in the first case. The copy of 6 bytes takes 0x55 and
	// 0x66 from the second word and must leave out 0x77 and 0x88.
	const ExtendedCase cases[] = {
		// Three words 4 bytes apart, from the next line's X, each D more than the last.
		{"serial write", {{0x40100000, 0x00030001}, {0x00000100, 0x00000010}}, {}, {{0x10000c, 4, 0x77777777}},
			{{0x100000, 4, 0x100}, {0x100004, 4, 0x110}, {0x100008, 4, 0x120}}, 1, 0},
		{"serial write with a step of 3 words", {{0x40100000, 0x00020003}, {0xfffffffe, 0x00000001}}, {}, {},
			{{0x100000, 4, 0xfffffffe}, {0x10000c, 4, 0xffffffff}}, 1, 0},
		{"copy of 6 bytes to the next line's D", {{0x50100000, 6}, {0x12345678, 0x00100100}}, {},
			{{0x100000, 4, 0x44332211}, {0x100004, 4, 0x88776655}},
			{{0x100100, 4, 0x44332211}, {0x100104, 2, 0x6655}}, 1, 0},
		{"copy of 0 bytes", {{0x50100000, 0}, {0, 0x00100100}}, {}, {{0x100000, 4, 0x44332211}}, {}, 1, 0},
	};
	for (const ExtendedCase& c : cases)
		Run(c);
}

TEST_F(PatchExtendedCodeTest, PointerWrites)
{
	// When the first D is 0, the next line gives an index and a value, and the size of the index
	// sets the width and the scale: 0x100 counts halfwords and lands at 0x200200, 0x1000 counts
	// words and lands at 0x204000. Otherwise the first D is the value, and the next X holds the
	// width class above and the level count below. Its D is the first offset, and later lines give
	// two offsets each: 0x200000 + 0x10 holds 0x300000, and adding 0x20 gives the target 0x300020.
	const ExtendedCase cases[] = {
		{"byte index", {{0x60100000, 0}, {0x000000ff, 0x000000ab}}, {}, {{0x100000, 4, 0x00200000}},
			{{0x2000ff, 1, 0xab}}, 1, 0},
		{"16-bit index", {{0x60100000, 0}, {0x00000100, 0x1234beef}}, {}, {{0x100000, 4, 0x80200000}},
			{{0x200200, 2, 0xbeef}}, 1, 0},
		{"32-bit index", {{0x60100000, 0}, {0x00001000, 0xcafef00d}}, {}, {{0x100000, 4, 0x00200000}},
			{{0x204000, 4, 0xcafef00d}}, 1, 0},
		{"base pointer 0 writes nothing", {{0x60100000, 0}, {0x00000010, 0xff}}, {}, {}, {}, 1, 0},
		{"base pointer with only its low bits set writes nothing", {{0x60100000, 0}, {0x00000010, 0xff}}, {},
			{{0x100000, 4, 0x10000003}}, {}, 1, 0},
		// Bases of 1-3 would put the target in RAM's first bytes: still no pointer.
		{"base pointer 1 writes nothing", {{0x60100000, 0}, {0x00000010, 0xff}}, {}, {{0x100000, 4, 1}}, {}, 1, 0},
		{"base pointer 2 writes nothing", {{0x60100000, 0}, {0x00000100, 0xbeef}}, {}, {{0x100000, 4, 2}}, {}, 1, 0},
		{"base pointer 3 writes nothing", {{0x60100000, 0}, {0x00001000, 0xcafef00d}}, {}, {{0x100000, 4, 3}}, {},
			1, 0},
		{"one level from a base pointer of 3 writes nothing", {{0x60100000, 0x12345678}, {0x00020001, 0x00000010}},
			{}, {{0x100000, 4, 3}}, {}, 1, 0},
		{"two levels", {{0x60100000, 0x12345678}, {0x00020002, 0x00000010}, {0x00000020, 0x99999999}}, {},
			{{0x100000, 4, 0x00200000}, {0x200010, 4, 0x00300000}}, {{0x300020, 4, 0x12345678}}, 1, 0},
		{"three levels in three lines, byte wide", {{0x60100000, 0x000000a5}, {0x00000003, 0x00000010},
			{0x00000020, 0x00000030}}, {},
			{{0x100000, 4, 0x00200000}, {0x200010, 4, 0x00300000}, {0x300020, 4, 0x00400000}},
			{{0x400030, 1, 0xa5}}, 1, 0},
		{"four levels over four lines", {{0x60100000, 0x0000beef}, {0x00010004, 0x00000010},
			{0x00000020, 0x00000030}, {0x00000040, 0x77777777}}, {},
			{{0x100000, 4, 0x00200000}, {0x200010, 4, 0x00300000}, {0x300020, 4, 0x00400000},
				{0x400030, 4, 0x00500000}}, {{0x500040, 2, 0xbeef}}, 1, 0},
		{"a level count of 0 is one level", {{0x60100000, 0x0000beef}, {0x00010000, 0x00000040}}, {},
			{{0x100000, 4, 0x00200000}}, {{0x200040, 2, 0xbeef}}, 1, 0},
		{"null pointer at the last level writes nothing", {{0x60100000, 0x12345678}, {0x00020002, 0x00000010},
			{0x00000020, 0}}, {}, {{0x100000, 4, 0x00200000}}, {}, 1, 0},
		{"unknown size class writes nothing", {{0x60100000, 0x12345678}, {0x00030001, 0x00000010}}, {},
			{{0x100000, 4, 0x00200000}}, {}, 1, 0},
	};
	for (const ExtendedCase& c : cases)
		Run(c);
}

TEST_F(PatchExtendedCodeTest, ConditionalsSkipTheFollowingExtendedEntries)
{
	// The halfword at 0x100000 that the conditionals compare with; it is 0x1234 in all these
	// cases.
	const std::vector<Poke> flag = {{0x100000, 4, 0x00001234}};
	// A D code compares the halfword at its X address with the low half of D and skips one entry
	// when they differ. An E code swaps the roles: 0xe0035678 has the count 3 and the value 0x5678
	// in X, and the address in D. Skips count entries, not whole codes, so a skipped 0x30400000
	// does not start waiting for an operand and the line behind it runs as a code of its own.
	const ExtendedCase cases[] = {
		{"equal halfword runs the next code", {{0xd0100000, 0x00001234}, {0x20100010, 1}}, {}, flag,
			{{0x100010, 4, 1}}, 1, 0},
		{"differing halfword skips exactly one", {{0xd0100000, 0x00001235}, {0x20100010, 1}, {0x20100014, 2}}, {},
			flag, {{0x100014, 4, 2}}, 1, 0},
		{"every compare kind skips on a difference", {{0xd0100000, 0x00301235}, {0x20100010, 1}, {0x20100014, 2}},
			{}, flag, {{0x100014, 4, 2}}, 1, 0},
		{"other compare kinds never skip", {{0xd0100000, 0x00401235}, {0x20100010, 1}}, {}, flag,
			{{0x100010, 4, 1}}, 1, 0},
		{"a skipped line is skipped whatever it holds", {{0x80100000, 0x00001235}, {0x30400000, 0x00100000},
			{0x20100010, 1}}, {}, flag, {{0x100010, 4, 1}}, 1, 0},
		{"the skip reaches from the patches into the cheats", {{0x20100010, 1}, {0xd0100000, 0x00000000}},
			{{0x20100014, 2}, {0x20100018, 3}}, flag, {{0x100010, 4, 1}, {0x100018, 4, 3}}, 1, 0},
		{"an E code with a count of 3 skips three", {{0xe0035678, 0x00100000}, {0x20100010, 1}, {0x20100014, 2}},
			{{0x20100018, 3}, {0x2010001c, 4}}, flag, {{0x10001c, 4, 4}}, 1, 0},
		{"an E code with an equal halfword skips nothing", {{0xe0031234, 0x30100000}, {0x20100010, 1}}, {}, flag,
			{{0x100010, 4, 1}}, 1, 0},
		{"an E code with the top bits of D set does nothing", {{0xe0035678, 0x40100000}, {0x20100010, 1}}, {},
			flag, {{0x100010, 4, 1}}, 1, 0},
	};
	for (const ExtendedCase& c : cases)
		Run(c);

	// A count of 12 bits: 0x101 entries skipped, not 0x01.
	ExtendedCase wide = {"an E code with a count above 255 skips them all", {{0xe1015678, 0x00100000}}, {}, flag,
		{{0x100014, 4, 2}}, 1, 0};
	// These 257 lines are exactly the ones to skip. Each stores a value other than 0 at 0x100010,
	// so if only the low 8 bits of the count were used, 256 of them would run and leave a mark.
	for (u32 n = 0; n < 0x101; n++)
		wide.cheatCodes.push_back({0x20100010, n + 1});
	// The first entry after the skip, which must run and shows that the count did not go too far.
	wide.cheatCodes.push_back({0x20100014, 2});
	Run(wide);
}

TEST_F(PatchExtendedCodeTest, ACodeWaitsForItsNextLineAcrossListsAndVsyncs)
{
	// In the first case the cheat's X completes the patch: 5 + 0x10 = 0x15. With a single waiting
	// line played twice, the second pass uses that line as operand and does not start the code
	// again, so 5 + 0x30400000 is stored and nothing is left pending. The serial write likewise
	// takes 0x40100000 as its first value and 0x00020001 as its increment.
	const ExtendedCase cases[] = {
		{"second line in the cheats", {{0x30400000, 0x00100000}}, {{0x00000010, 0}}, {{0x100000, 4, 5}},
			{{0x100000, 4, 0x15}}, 1, 0},
		{"first vsync leaves the code waiting", {}, {{0x30400000, 0x00100000}}, {{0x100000, 4, 5}}, {}, 1, 0x3040},
		// At the second vsync the same line is the code's operand.
		{"second vsync completes it", {}, {{0x30400000, 0x00100000}}, {{0x100000, 4, 5}},
			{{0x100000, 4, 0x30400005}}, 2, 0},
		{"serial write waiting across a vsync", {}, {{0x40100000, 0x00020001}}, {},
			{{0x100000, 4, 0x40100000}, {0x100004, 4, 0x40120001}}, 2, 0},
	};
	for (const ExtendedCase& c : cases)
		Run(c);
}

// Entries of other sizes between an extended code and its next line neither consume nor reset
// the interpreter's state.
TEST_F(PatchExtendedCodeTest, OtherEntriesLeaveTheStateAlone)
{
	// The halfword at 0x100000 is 0, not 0x1235, so one extended entry is to be skipped. The word
	// entry in between still writes and does not use up the skip; in the same way the byte entry
	// does not serve as operand of the 0x3040 code.
	patchParseText(L"patch=1,EE,d0100000,extended,00001235\n"
				   L"patch=1,EE,00100020,word,00000007\n"
				   L"patch=1,EE,20100024,extended,00000008\n"
				   L"patch=1,EE,30400000,extended,00100028\n"
				   L"patch=1,EE,0010002c,byte,9\n"
				   L"patch=1,EE,00000003,extended,00000000\n");
	// A line the parser refused would shift the meaning of the lines after it, so the test stops
	// here if one is missing.
	ASSERT_EQ(6, patchCount);
	patchApplyAll(1);
	u32 words[4];
	std::memcpy(words, eeMemory + EEMEM_RAM + 0x100020, sizeof(words));
	EXPECT_EQ(7u, words[0]);
	EXPECT_EQ(0u, words[1]);  // skipped by the D code
	EXPECT_EQ(3u, words[2]);  // the 0x3040 code took the last line's X
	EXPECT_EQ(9u, words[3]);
}

TEST_F(PatchExtendedCodeTest, ACopyLargerThanRamReturnsAtOnceAndCopiesNothing)
{
	// The largest count a code can hold, and the smallest one that is more than all of RAM.
	const u32 counts[] = {0xffffffff, EEMEM_RAM_SIZE + 1};
	for (u32 count : counts)
	{
		SCOPED_TRACE(count);
		MachineMemory::Reset();
		Clear();
		// Marks the source, so that even one copied byte would show as 0x5a at the target
		// 0x200000.
		std::memset(eeMemory + EEMEM_RAM, 0x5a, 0x100);
		fillList(cheats, cheatCount, {{0x50000000, count}, {0, 0x00200000}, {0x20100000, 1}});
		ConsoleCapture console;
		{
			Watchdog watchdog(20, "a copy code of a huge count");
			cheatApplyAll(1);
		}
		EXPECT_EQ(1, console.Count("(Patch)"));
		EXPECT_EQ(0, eeMemory[EEMEM_RAM + 0x200000]);
		// The refused copy must still take its second line, otherwise the write behind it would be
		// swallowed as an operand.
		EXPECT_EQ(0u, extendedCodeState.pendingCode);
		u32 word;
		std::memcpy(&word, eeMemory + EEMEM_RAM + 0x100000, 4);
		EXPECT_EQ(1u, word);  // the line after the copy is a code of its own
	}
}

// A code waiting for its next line when the game's lists are reloaded belongs to the old lists:
// the new list's first extended entry is a code of its own, not that code's operand.
TEST_F(PatchExtendedCodeTest, AReloadDropsAWaitingCodeAndASkipCount)
{
	TempDir dir;
	wxFileName::Mkdir(wxString::FromUTF8(dir.File("cheats").c_str()));
	const std::string line = "patch=1,EE,20100010,extended,00000001\n";
	// The cheat file and the game record hold the same line, so one set of checks serves both ways
	// of loading.
	WriteBytesFile(dir.File("cheats/1a2b3c4d.pnach"), std::vector<uint8_t>(line.begin(), line.end()));
	GameRecord game(L"SLUS-20001");
	game.WriteString(L"[patches]", wxString::FromUTF8(line.c_str()));
	const wxString saved = wxGetCwd();
	// The cheats are looked up relative to the working directory. It belongs to the whole process,
	// so it is put back at the end of the test.
	wxSetWorkingDirectory(wxString::FromUTF8(dir.Path().c_str()));

	struct ReloadCase
	{
		const char* what;
		Code waiting;
		// Captureless lambdas convert to this plain pointer; the game is passed as a parameter
		// because they cannot capture it.
		void (*reload)(const GameRecord& game);
		void (*apply)(u32 place);  // the reloaded list
	};
	// Either loader must drop the state, and it must not matter which list it came from. A 0x3040
	// code waits for an operand, and 0xe0031234 finds 0 where it expects 0x1234 and so asks for 3
	// skips.
	const ReloadCase cases[] = {
		{"patches pending", {0x30400000, 0x00100000}, [](const GameRecord& g) { patchLoadFromGameDb(g, L"1a2b3c4d"); }, patchApplyAll},
		{"cheats pending", {0x30400000, 0x00100000}, [](const GameRecord&) { cheatLoadFromFile(L"1a2b3c4d"); }, cheatApplyAll},
		{"patches skipping", {0xe0031234, 0x00100000}, [](const GameRecord& g) { patchLoadFromGameDb(g, L""); }, patchApplyAll},
		{"cheats skipping", {0xe0031234, 0x00100000}, [](const GameRecord&) { cheatLoadFromFile(L"1a2b3c4d"); }, cheatApplyAll},
	};
	for (const ReloadCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		MachineMemory::Reset();
		Clear();
		// The unfinished code always goes into the cheats, even when the patches are the list that
		// is reloaded.
		fillList(cheats, cheatCount, {c.waiting});
		cheatApplyAll(1);
		// Without leftover state the checks below would pass even if a reload dropped nothing.
		EXPECT_TRUE(extendedCodeState.pendingCode != 0 || extendedCodeState.skipCount != 0);

		ConsoleCapture console;
		c.reload(game);
		c.apply(1);
		u32 words[5];
		std::memcpy(words, eeMemory + EEMEM_RAM + 0x100000, sizeof(words));
		// If the new line had served as operand of the old add, its X of 0x20100010 would be here.
		EXPECT_EQ(0u, words[0]);
		// The word at 0x100010, written by the reloaded line; a surviving skip count would leave
		// it 0.
		EXPECT_EQ(1u, words[4]);
		EXPECT_EQ(0u, extendedCodeState.pendingCode);
		EXPECT_EQ(0u, extendedCodeState.skipCount);
	}
	wxSetWorkingDirectory(saved);
}
