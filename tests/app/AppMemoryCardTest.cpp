// The memory cards of the application's settings, opened by the plug-in manager on the core
// thread when the counter program boots and closed when it stops: a missing card is made, an
// existing one of any length is left as it is, and a card that cannot be used is disabled with
// the application's popup and never written.
#include "AppTestSupport.h"

#include "CardComponent.h"
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "gui/AppCoreThread.h"
#include "System/MemoryCardFile.h"

#include <sys/stat.h>

namespace
{
	const size_t NEW_CARD_BYTES = 8650752;

	bool FileExists(const std::string& path)
	{
		struct stat info;
		return stat(path.c_str(), &info) == 0;
	}

	// The two ports' cards, named apart from the default names.
	const std::string cardSettings = "[MemoryCards]\nSlot1_Filename=port1.ps2\nSlot2_Filename=port2.ps2\n";

	bool AnyDialogSays(const ModalAnswerer& answerer, const std::string& text)
	{
		for (const ModalAnswerer::Seen& seen : answerer.Dialogs())
			if (seen.text.find(text) != std::string::npos)
				return true;
		return false;
	}

	class AppMemoryCardTest : public AppTest
	{
	protected:
		void TearDown() override
		{
			mcdQueryFileLength = McdFileLength;
			AppTest::TearDown();
		}

		void SetUp() override
		{
			AppTest::SetUp();
			mkdir(home.File("data").c_str(), 0700);
			mkdir(home.File("data/orvex").c_str(), 0700);
			mkdir(CardFolder().c_str(), 0700);
		}

		// The default memory-card folder of the test's home.
		std::string CardFolder() const { return home.File("data/orvex/memcards"); }
		std::string Card(const char* name) const { return CardFolder() + "/" + name; }

		TempDir bios;
	};

	class AppMemoryCardLengthTest : public AppMemoryCardTest, public testing::WithParamInterface<size_t>
	{
	};
}

// The existing card's length: PS2 cards of 8 MB and 1 MB, a PS1 image with its header, one page.
INSTANTIATE_TEST_SUITE_P(Lengths, AppMemoryCardLengthTest, testing::Values(8388608u, 1048576u, 131136u, 528u));

TEST_P(AppMemoryCardLengthTest, AMissingCardIsMadeAndAnExistingOneIsLeftByteForByte)
{
	Watchdog watchdog(120, "the cards' boot");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	const std::vector<u8> saves = RandomBytes(GetParam(), 11);
	WriteBytesFile(Card("port2.ps2"), saves);
	ASSERT_TRUE(StartCounterMachine(bios, cardSettings)) << Joined(console);

	EXPECT_TRUE(ReadBytesFile(Card("port1.ps2")) == BlankCard()) << Joined(console);
	EXPECT_EQ(NEW_CARD_BYTES, BlankCard().size());
	EXPECT_TRUE(console.Contains("McdSlot 1: " + Card("port2.ps2")));
	// The multitaps are off by default: their cards are neither made nor listed.
	EXPECT_FALSE(console.Contains("McdSlot 2"));
	EXPECT_FALSE(FileExists(Card("Mcd-Multitap1-Slot02.ps2")));
	coreThread.Suspend();
	EXPECT_TRUE(ReadBytesFile(Card("port2.ps2")) == saves);
	EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST_F(AppMemoryCardTest, ACardWhoseSizeCannotBeReadIsDisabledWithThePopupAndNeverWritten)
{
	Watchdog watchdog(120, "the unreadable card");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer(std::vector<int>(4, wxID_OK));
	const std::vector<u8> saves = RandomBytes(NEW_CARD_BYTES, 12);
	WriteBytesFile(Card("port2.ps2"), saves);
	mcdQueryFileLength = [](const wxString& path) -> s64 { return path.EndsWith(L"port2.ps2") ? -1 : McdFileLength(path); };
	ASSERT_TRUE(StartCounterMachine(bios, cardSettings)) << Joined(console);
	EXPECT_TRUE(PumpUntil([&] { return AnyDialogSays(answerer, "Access denied to memory card file:"); })) << Joined(console);
	EXPECT_TRUE(AnyDialogSays(answerer, "The memory card in slot 1 has been automatically disabled."));
	coreThread.Suspend();
	EXPECT_TRUE(ReadBytesFile(Card("port2.ps2")) == saves);
}

TEST_F(AppMemoryCardTest, ACardWhoseCreationFailsPartWayLeavesNoFile)
{
	Watchdog watchdog(120, "the cut card");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer(std::vector<int>(8, wxID_OK));
	SeedCounterMachine(bios, cardSettings);
	{
		// Every file this process writes is cut at 1 MB while the cards are made.
		FileSizeLimit limit(1 << 20);
		ASSERT_TRUE(BootCounterMachine()) << Joined(console);
		EXPECT_TRUE(PumpUntil([&] { return AnyDialogSays(answerer, "Could not create a memory card file:"); }));
	}
	EXPECT_FALSE(FileExists(Card("port1.ps2")));
	EXPECT_FALSE(FileExists(Card("port2.ps2")));
}
