// The SIO byte machine against the pad, multitap and memory-card protocols: answers byte for
// byte, transfer lengths, card commands on real card files, the card errors the guest sees,
// the multitap switch and the savestate's card check.
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"

#include "CardComponent.h"
#include "ConsoleCapture.h"
#include "DamagedState.h"
#include "MachineMemory.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "System/EmuConfig.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// 16384 pages of 528 bytes.
	const size_t CARD_BYTES = 8650752;

	// A pad of a given id byte: the id answers the command, then 0x5a, then 0x00, 0x01, ...
	u8 padId = 0x41;
	// Counts the polls since the last start, which lets FakePoll know its place in the answer. A
	// test can also use it to see that the pad was not polled.
	u32 padPolls = 0;
	u8 PS2E_CALLBACK FakeStartPoll(int) { padPolls = 0; return 0xff; }
	// With id 0x41 the polls give 0x41, 0x5a, 0x00, 0x01 and so on, so a data byte's value tells
	// its position.
	u8 PS2E_CALLBACK FakePoll(u8)
	{
		const u32 n = padPolls++;
		return n == 0 ? padId : n == 1 ? 0x5a : static_cast<u8>(n - 2);
	}

	// A multitap's PADsetSlot: the slots asked for; a pad only in the first.
	std::vector<std::pair<u8, u8>> slotsAsked;
	s32 PS2E_CALLBACK OnlyFirstSlot(u8 port, u8 slot)
	{
		slotsAsked.emplace_back(port, slot);
		// The plug-in counts slots from 1, so this accepts the multitap's slot 0 only.
		return slot == 1;
	}
	s32 PS2E_CALLBACK NoSlot(u8, u8) { return 0; }

	// The card protocol's checksum covers the data bytes alone; for no data it is 0.
	u8 Xor(const std::vector<u8>& bytes)
	{
		u8 sum = 0;
		for (u8 b : bytes)
			sum ^= b;
		return sum;
	}

	// Fixture that puts the fake pad in place of the plug-in's function pointers and offers a card
	// component over a temporary directory. The cards stay closed until a test opens them, so a
	// test can first write its own card file. Port 0 is selected at the start; a test that wants
	// port 1 writes 0x2002 itself.
	class SioTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			savedStartPoll = PADstartPoll;
			savedPoll = PADpoll;
			savedSetSlot = PADsetSlot;
			PADstartPoll = FakeStartPoll;
			PADpoll = FakePoll;
			// With no PADsetSlot the pad is reached without asking about slots; the multitap tests
			// install their own.
			PADsetSlot = nullptr;
			sioWriteCtrl(0x0002);
		}
		void TearDown() override
		{
			PADstartPoll = savedStartPoll;
			PADpoll = savedPoll;
			PADsetSlot = savedSetSlot;
			// The options are global, so those that the tests switch on are turned off again for
			// the next test.
			emuConfig.options.Set(false, EmuOption_MultitapPort0);
			emuConfig.options.Set(false, EmuOption_McdEnableEjection);
		}

		// Each byte written, then the answer read.
		static std::vector<u8> Exchange(const std::vector<u8>& bytes)
		{
			// One answer is stored per byte sent, so answers[i] belongs to bytes[i]. The tests
			// index the protocol this way.
			std::vector<u8> answers;
			for (u8 b : bytes)
			{
				sioWriteByte(b);
				answers.push_back(sioReadByte());
			}
			return answers;
		}
		static std::vector<u8> Cat(std::vector<u8> a, const std::vector<u8>& b)
		{
			a.insert(a.end(), b.begin(), b.end());
			return a;
		}
		// Sets the card page: 0x81 0x21, the page from its low byte, a checksum byte and two more.
		static void SetPage(u32 page)
		{
			// Page 37 goes out as 25 00 00 00. The checksum byte is sent as 0 whatever the page
			// is, so these tests say nothing about its check.
			Exchange({0x81, 0x21, u8(page), u8(page >> 8), u8(page >> 16), u8(page >> 24), 0, 0, 0});
		}
		// 0x81 0x42 n, the data, the checksum byte and two more: the answers.
		static std::vector<u8> Write(const std::vector<u8>& data, u8 checksum)
		{
			// The length travels in one byte. A write of n bytes exchanges n + 6: three before the
			// data and three after it. The checksum comes back at index n + 4 and the terminator
			// 0x55 at n + 5.
			std::vector<u8> bytes = Cat({0x81, 0x42, u8(data.size())}, data);
			return Exchange(Cat(bytes, {checksum, 0, 0}));
		}
		// A read also takes n + 6 bytes: 0x2b at index 3, the data from index 4, its XOR at n + 4
		// and 0x55 at n + 5.
		static std::vector<u8> Read(u8 n) { return Exchange(Cat({0x81, 0x43, n}, std::vector<u8>(n + 3u, 0))); }

		// The directory is declared before the component built on it, so it is created first and
		// destroyed last.
		TempDir dir;
		CardComponent cards{dir};
		PADstartPollFn* savedStartPoll = nullptr;
		PADpollFn* savedPoll = nullptr;
		PADsetSlotFn* savedSetSlot = nullptr;
	};
}

TEST_F(SioTest, TheCardSizeQueryAnswersTheDefaultCard)
{
	cards.Open();
	const std::vector<u8> answers = Exchange({0x81, 0x26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	// After 0x2b come the sizes, low byte first: 0x0200 bytes in a page, 0x0010 pages in an erase
	// block and 0x00004000 pages in the card. Then follow their XOR and the terminator. The 528
	// bytes used for a page in the card files are these 512 and 16 more.
	const std::vector<u8> expected = {0xff, 0xff, 0x2b, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0x52, 0x55};
	EXPECT_EQ(expected, answers);
	EXPECT_EQ(0x1100u, sio2State.recv1) << "a card is present";
	EXPECT_EQ(0x83u, sio2State.cardResponse);
	EXPECT_EQ(0u, sioState.mcdState) << "the transfer ended at its terminator";
	EXPECT_EQ(0x80u, iopHwLoad<u32>(IOP_HW_I_STAT)) << "the SIO interrupt line";
	EXPECT_EQ(0x200, sioState.statReg & 0x200);
}

TEST_F(SioTest, PadAnswersEndAtTheLengthTheirIdGives)
{
	struct Case
	{
		u8 id;
		u32 lastByte;
	};
	// The id's low digit counts pairs of data bytes, and 0 stands for 16. The last byte's index is
	// 2 plus twice that count: 0x41 gives 4, 0x73 gives 8 and 0x70 gives 34.
	const Case cases[] = {{0x41, 4}, {0x73, 8}, {0x70, 34}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.id);
		padId = c.id;
		std::vector<u8> answers = Exchange({0x01, 0x42});
		u32 written = 2;
		// The limit of 100 keeps a transfer that does not end from hanging the test.
		while (sioState.padState != 0 && written < 100)
		{
			answers.push_back(Exchange({0})[0]);
			++written;
		}
		EXPECT_EQ(c.lastByte + 1, written);
		ASSERT_GE(answers.size(), 4u);
		EXPECT_EQ((std::vector<u8>{0xff, c.id, 0x5a, 0x00}), std::vector<u8>(answers.begin(), answers.begin() + 4));
		// Data starts at index 3 with the value 0, so the last byte's value is its index minus 3:
		// for id 0x41, index 4 holds 1.
		EXPECT_EQ(c.lastByte - 2, answers.back() + 1u) << "the last data byte";
		EXPECT_EQ(c.lastByte + 1, sioState.packetSize);
	}
}

TEST_F(SioTest, TheDigitalPadPluginAnswersItsButtons)
{
	void* library = dlopen((std::string(ORVEX_TEST_PLUGIN_DIR) + "/PADnull-digital.so").c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(nullptr, library) << dlerror();
	// The plug-in's own entry points replace the fakes, so the answers come from the real library
	// through the same byte machine.
	PADstartPoll = reinterpret_cast<PADstartPollFn*>(dlsym(library, "PADstartPoll"));
	PADpoll = reinterpret_cast<PADpollFn*>(dlsym(library, "PADpoll"));
	ASSERT_TRUE(PADstartPoll && PADpoll);
	const std::vector<u8> answers = Exchange({0x01, 0x42, 0, 0, 0});
	EXPECT_EQ((std::vector<u8>{0xff, 0x41, 0x5a, 0xfe, 0xff}), answers) << "Select held";
	EXPECT_EQ(0u, sioState.padState);
	// The pointers lead into the library, so they are replaced before it is unloaded.
	PADstartPoll = FakeStartPoll;
	PADpoll = FakePoll;
	dlclose(library);
}

TEST_F(SioTest, ACommandByteWithoutBit6EndsThePadTransfer)
{
	cards.Open();
	// Were the pad transfer still running, the 0x81 sent next would be taken as one of its bytes
	// and the card would not answer.
	Exchange({0x01, 0x00});
	EXPECT_EQ(0u, sioState.padState);
	EXPECT_EQ((std::vector<u8>{0xff, 0xff, 0x2b}), Exchange({0x81, 0x11, 0})) << "the next byte starts a new transfer";
}

TEST_F(SioTest, WritesLandOnlyWithTheirChecksumAndAtTheirPage)
{
	cards.Open();
	const std::vector<u8> data = RandomBytes(128, 1);
	struct Case
	{
		const char* what;
		bool goodChecksum;
	};
	// The refused write comes first, so the card must still be blank when the second row begins.
	const Case cases[] = {{"a wrong checksum writes nothing", false}, {"the right one writes", true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetPage(37);
		// Flipping one bit is enough to make the checksum wrong.
		const u8 checksum = static_cast<u8>(Xor(data) ^ (c.goodChecksum ? 0 : 1));
		const std::vector<u8> answers = Write(data, checksum);
		// An accepted write returns the checksum; a refused one has 0x2b in its place. The
		// terminator comes either way, so a driver has to look at this byte.
		EXPECT_EQ(c.goodChecksum ? checksum : 0x2b, answers[data.size() + 4]);
		EXPECT_EQ(0x55, answers[data.size() + 5]);
		// The card is closed before its file is compared, then opened again for the next row.
		cards.Close();
		std::vector<u8> expected = BlankCard();
		if (c.goodChecksum)
			std::copy(data.begin(), data.end(), expected.begin() + 37 * 528);
		EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == expected);
		cards.Open();
	}
	// The next write continues in the page.
	Write(data, Xor(data));
	const std::vector<u8> second = Read(0);  // a zero-length read changes nothing
	EXPECT_EQ(0x55, second[5]);
	cards.Close();
	const std::vector<u8> file = ReadBytesFile(cards.CardPath(0));
	EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 37 * 528 + 128));
}

TEST_F(SioTest, ReadsAnswerTheCardsBytesWithTheirChecksum)
{
	const std::vector<u8> card = RandomBytes(CARD_BYTES, 2);
	WriteBytesFile(cards.CardPath(1), card);
	cards.Open();
	// Bit 13 selects port 1, whose card file was filled above.
	sioWriteCtrl(0x2002);
	// The last page, from byte 8650224 of the file. The two reads of 128 bytes follow each other
	// without setting the page again.
	SetPage(16383);
	for (u32 part = 0; part < 2; ++part)
	{
		SCOPED_TRACE(part);
		const std::vector<u8> answers = Read(128);
		const std::vector<u8> expected(card.begin() + 16383 * 528 + 128 * part, card.begin() + 16383 * 528 + 128 * (part + 1));
		EXPECT_EQ(0x2b, answers[3]);
		EXPECT_EQ(expected, std::vector<u8>(answers.begin() + 4, answers.begin() + 132));
		EXPECT_EQ(Xor(expected), answers[132]);
		EXPECT_EQ(0x55, answers[133]);
	}
	// The comma operator runs the exchange first and then reads the status word it left.
	EXPECT_EQ(0x1700u, (Exchange({0x81, 0x81, 0, 0}), sio2State.recv1)) << "the read acknowledgment";
}

TEST_F(SioTest, EraseSetsTheWholeBlockOfThePage)
{
	// A card of zeros makes the erased bytes, which become 0xff, stand out.
	std::vector<u8> card(CARD_BYTES, 0);
	WriteBytesFile(cards.CardPath(0), card);
	cards.Open();
	SetPage(35);  // block 2: pages 32-47
	const std::vector<u8> answers = Exchange({0x81, 0x82, 0, 0});
	EXPECT_EQ((std::vector<u8>{0xff, 0xff, 0x2b, 0x55}), answers);
	cards.Close();
	// Page 35 lies in block 35 / 16 = 2, so bytes 16896 to 25343 are erased, including the three
	// pages before the one that was set.
	std::fill(card.begin() + 32 * 528, card.begin() + 48 * 528, 0xff);
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == card);
}

TEST_F(SioTest, FailingAndUnsafeCardAccessesAnswerACardErrorAndWriteNothing)
{
	cards.Open();
	const std::vector<u8> data(64, 0);
	struct Case
	{
		const char* what;
		u32 page;
		u32 length;
		bool componentFails;
	};
	// Page 16384 starts exactly at the card's size, the first offset outside it. A write of 251
	// bytes would need 251 + 6 = 257 bytes of answer, one more than the 256-byte buffer.
	const Case cases[] = {
		// 8134408 x 528 is 128 past 2^32: in 32 bits it would land near the card's start.
		{"a page whose offset wraps in 32 bits", 8134408, 64, false},
		{"a page past the card", 16384, 64, false},
		{"a length that does not fit the answer", 0, 251, false},
		{"the component fails the write", 0, 64, true},
	};
	// The real cards behind a table whose writes fail.
	static McdComponentApi* real;
	real = cards.Api();
	McdComponentApi failing = {};
	failing.IsPresent = [](McdComponentApi*, u32 port, u32 slot) { return real->IsPresent(real, port, slot); };
	failing.GetSizeInfo = [](McdComponentApi*, u32 port, u32 slot, McdSizeInfo* info) {
		real->GetSizeInfo(real, port, slot, info);
	};
	// A result of 0 reports the failure. Presence and size still come from the real card, so the
	// transfer gets as far as the write.
	failing.Save = [](McdComponentApi*, u32, u32, const u8*, u32, int) { return 0; };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ConsoleCapture log;
		mcdComponent = c.componentFails ? &failing : cards.Api();
		SetPage(c.page);
		const std::vector<u8> bytes(c.length, 0);
		// The data is zeros and their XOR is 0, so the checksum is right and cannot be the cause
		// of the error.
		const std::vector<u8> answers = Write(bytes, 0);
		EXPECT_EQ(0xff, answers.back()) << "no terminator: the driver sees the error";
		EXPECT_EQ(0u, sioState.mcdState) << "the transfer ran to its end";
		EXPECT_TRUE(log.Contains("(SIO) Memory card write")) << "the error is logged";
		mcdComponent = cards.Api();

		SetPage(c.page);
		// Only Save fails in the replaced table, and the real one is back by now, so a read in
		// that row would succeed and is not tried.
		if (c.length <= 250 && !c.componentFails)
		{
			EXPECT_EQ(0xff, Read(static_cast<u8>(c.length)).back()) << "reads fail alike";
		}
	}
	cards.Close();
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == BlankCard()) << "the card neither changed nor grew";
}

TEST_F(SioTest, Ps1CardModesRunPastTheBufferSafely)
{
	cards.Open();
	// A driver that writes without reading never meets the end of the answer: from the first
	// byte past the 256-byte buffer on, the line is idle.
	for (u32 pos : {255u, 256u, 257u, 299u})
	{
		SCOPED_TRACE(pos);
		// The reset drops the previous round's unfinished transfer; the next write selects port 0
		// again.
		sioWriteCtrl(0x40);
		sioWriteCtrl(0x0002);
		sioWriteByte(0x81);
		sioWriteByte(0x52);
		// The start byte leaves the position at 0 and the command at 1, so pos - 1 more bytes
		// bring it to pos.
		for (u32 i = 1; i < pos; ++i)
			sioWriteByte(0);
		ASSERT_EQ(pos, sioState.pos);
		// A value other than the idle 0xff in the last cell shows that position 255 is still read
		// from the buffer.
		sioState.buf[255] = 0x3c;
		// If the memory after the buffer held 0xff, reading it by mistake would look the same as
		// an idle line, and the checks at 256 and beyond would prove nothing.
		ASSERT_NE(0xffu, sioState.bufCount & 0xff) << "the bytes after the buffer are not 0xff";
		EXPECT_EQ(pos == 255 ? 0x3c : 0xff, sioReadByte());
	}
}

TEST_F(SioTest, WritesOf250BytesReachTheLastPageToTheCardsEnd)
{
	cards.Open();
	SetPage(16383);
	// 250 + 250 + 28 bytes fill the last page; the answer of a 250-byte write ends with the
	// buffer's last byte.
	const std::vector<u8> page = RandomBytes(528, 7);
	// Pairs of offset and length. The page is set once, and each write starts where the one before
	// it ended.
	const std::vector<std::pair<u32, u32>> parts = {{0, 250}, {250, 250}, {500, 28}};
	for (const auto& part : parts)
	{
		SCOPED_TRACE(part.first);
		const std::vector<u8> data(page.begin() + part.first, page.begin() + part.first + part.second);
		const std::vector<u8> answers = Write(data, Xor(data));
		ASSERT_EQ(part.second + 6, answers.size());
		EXPECT_EQ(Xor(data), answers[part.second + 4]);
		EXPECT_EQ(0x55, answers[part.second + 5]);
	}
	// Nothing lies past the card's last byte.
	ConsoleCapture log;
	// After 528 bytes the position equals the card's size. The checksum matches the zeros, so the
	// refusal comes from the position alone.
	EXPECT_EQ(0xff, Write(std::vector<u8>(16, 0), 0).back());
	EXPECT_TRUE(log.Contains("(SIO) Memory card write failed"));
	cards.Close();
	std::vector<u8> expected = BlankCard();
	std::copy(page.begin(), page.end(), expected.end() - 528);
	EXPECT_TRUE(ReadBytesFile(cards.CardPath(0)) == expected);

	// The same page reads back through the SIO to its last byte.
	cards.Open();
	SetPage(16383);
	std::vector<u8> back;
	for (u8 n : {250, 250, 28})
	{
		const std::vector<u8> answers = Read(n);
		back.insert(back.end(), answers.begin() + 4, answers.begin() + 4 + n);
		EXPECT_EQ(0x55, answers.back());
	}
	EXPECT_EQ(page, back);
	EXPECT_EQ(0xff, Read(1).back()) << "a read past the card's end";
}

TEST_F(SioTest, TheMultitapSelectsSlotsOnlyWhenEnabled)
{
	struct Case
	{
		bool enabled;
		u8 mcdSlot;
		u32 recv1;
	};
	// When the multitap is disabled the first byte already reports nothing connected, and the slot
	// selection leaves mcdSlot at 0.
	const Case cases[] = {{false, 0, 0x1d100}, {true, 2, 0x1100}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.enabled);
		emuConfig.options.Set(c.enabled, EmuOption_MultitapPort0);
		sioState.mcdSlot[0] = 0;
		Exchange({0x21});
		EXPECT_EQ(c.recv1, sio2State.recv1);
		// This continues the transfer begun with 0x21. Command 0x22 picks the card slot, here 2,
		// while 0x21 in its place picks the pad slot.
		Exchange({0x22, 0x02, 0, 0, 0, 0});
		EXPECT_EQ(c.mcdSlot, sioState.mcdSlot[0]);
		EXPECT_EQ(0u, sioState.mtapState);
	}
	// A slot the guest picked beyond the multitap's four addresses no card.
	sioState.mcdSlot[0] = 9;
	cards.Open();
	Exchange({0x81});
	EXPECT_EQ(0x1d100u, sio2State.recv1);
}

TEST_F(SioTest, ASavestateMadeWithAnotherCardShowsItRemovedFor128Probes)
{
	cards.Open();
	SafeArray<u8> buffer;
	StateWriter writer(buffer);
	// The saved section describes the cards as they are now, which the load below compares with
	// the cards it finds.
	sioStateFreeze(writer);

	// Another card in port 1: one word of its content differs.
	sioWriteCtrl(0x2002);
	SetPage(0);
	// The checksum of eight zeros is 0, so this write is accepted and changes the start of the
	// card.
	Write(std::vector<u8>(8, 0), 0);
	sioWriteCtrl(0x0002);

	emuConfig.options.Set(true, EmuOption_McdEnableEjection);
	StateReader reader(buffer);
	sioStateFreeze(reader);
	// Port 0 has the same card as at the save, so only port 1 shows a removal.
	EXPECT_EQ(0u, sioEjectCounter[0]);
	EXPECT_EQ(128u, sioEjectCounter[1]);
	sioWriteCtrl(0x2002);
	// A probe: the start byte and a whole 0x11 command.
	const std::vector<u8> probe = {0x81, 0x11, 0, 0, 0, 0, 0, 0, 0};
	// Each probe is a complete transfer and uses up one count of the 128, so the card stays absent
	// through the last of them and the 129th probe finds it.
	for (int n = 0; n < 128; ++n)
	{
		Exchange(probe);
		ASSERT_EQ(0x1d100u, sio2State.recv1) << n;
	}
	Exchange(probe);
	EXPECT_EQ(0x1100u, sio2State.recv1) << "then inserted again";
}

TEST_F(SioTest, DamagedSioSectionsFailToLoad)
{
	// A transfer of 255 data bytes takes 255 + 6 = 261, numbered 0 to 260, so 261 is the first
	// value that no transfer reaches. In the second entry the count itself is valid and only the
	// position lies beyond it.
	const DamagedStateCase<SioState> cases[] = {
		{"bufCount past the longest transfer", [](SioState& s) { s.bufCount = 261; }},
		{"pos past bufCount", [](SioState& s) { s.bufCount = 8; s.pos = 9; }},
	};
	ExpectDamagedStatesFailToLoad(sioState, sioStateFreeze, cases);
}

TEST_F(SioTest, TheResetBitReturnsTheMachineToIdle)
{
	Exchange({0x01, 0x42});
	ASSERT_EQ(2u, sioState.padState);
	// The interrupt bit is set by hand, so the next write has something to acknowledge.
	sioState.statReg |= 0x200;
	sioWriteCtrl(0x0012);
	EXPECT_EQ(0x0002, sioState.ctrlReg) << "bit 4 is not stored";
	EXPECT_EQ(0, sioState.statReg & 0x200) << "bit 4 acknowledges the interrupt";
	// Acknowledging leaves the pad transfer where it was; bit 6 is what ends it.
	EXPECT_EQ(2u, sioState.padState);
	sioWriteCtrl(0x0040);
	EXPECT_EQ(0u, sioState.padState);
	EXPECT_EQ(0u, sioState.pos);
	EXPECT_EQ(5, sioState.statReg);
}

TEST_F(SioTest, APadSlotWithoutAPadEndsAfterTheStartSequence)
{
	emuConfig.options.Set(true, EmuOption_MultitapPort0);
	slotsAsked.clear();
	PADsetSlot = OnlyFirstSlot;
	// The multitap's slot 2 (third pad): nothing there.
	Exchange({0x21, 0x21, 0x02, 0, 0, 0, 0});
	ASSERT_EQ(2, sioState.padSlot[0]);
	// The count is cleared so that only polls made by the following exchange can show.
	padPolls = 0;
	const std::vector<u8> answers = Exchange({0x01, 0x42, 0, 0, 0});
	// The plug-in is asked with numbers from 1: port 0 becomes 1 and slot 2 becomes 3.
	EXPECT_EQ((std::vector<std::pair<u8, u8>>{{1, 3}}), slotsAsked);
	EXPECT_EQ(0x1d100u, sio2State.recv1);
	EXPECT_EQ(0u, padPolls) << "the PAD plug-in is not polled";
	EXPECT_EQ(0u, sioState.padState) << "the transfer ended at its fourth byte";

	// Slot 0 always reaches the pad, whatever the plug-in answers.
	sioState.padSlot[0] = 0;
	// This plug-in function denies each slot, so the pad can be found only if slot 0 does not
	// depend on its answer.
	PADsetSlot = NoSlot;
	Exchange({0x01});
	EXPECT_EQ(0x1100u, sio2State.recv1);
	EXPECT_EQ(1u, sioState.padState);
}
