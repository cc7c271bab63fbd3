// An ELF booted headless at the end of start-up ("--nogui --elf=FILE"), through the real
// executor, core thread and engines and a test boot ROM that hands over to the ELF as a BIOS
// hands over to its shell.
#include "AppTestSupport.h"

#include "PluginCallLog.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "IsoBuilder.h"
#include "LogSourceSwitch.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "System/PluginManager.h"
#include "System/SysCpuProviders.h"
#include "ee/Memory.h"
#include "iop/cdvd/CdvdSource.h"

#include <cstring>
#include <fstream>

namespace
{
	const std::string guestElf = BootElfPath();
	// The tests poll this word of guest RAM; once it holds doneMagic, the result table is taken as
	// complete.
	const u32 doneAddr = 0x000f0000;
	const u32 doneMagic = 0x600dd00e;
	// Start of 64 result words, 4 bytes apart, so the last one is at 0x000f10fc.
	const u32 resultsAddr = 0x000f1000;

	// Reads guest RAM directly and checks neither the pointer nor the range. The memory must
	// already be allocated, which is why the first poll after each start tests eeMemory before
	// calling this.
	u32 RamWord(u32 addr)
	{
		u32 word;
		std::memcpy(&word, eeMemory + EEMEM_RAM + addr, 4);
		return word;
	}

	// What the guest's main computes.
	std::vector<u32> ExpectedTable()
	{
		std::vector<u32> table;
		u32 sum = 0;
		for (u32 i = 0; i < 64; i++)
		{
			// Each entry is the running total: entry 0 is 0x5a5a, and entry 1 adds 1 ^ 0x5a5a =
			// 0x5a5b to give 0xb4b5. One wrong step therefore shows in the later entries too.
			sum += (i * i) ^ 0x5a5au;
			table.push_back(sum);
		}
		return table;
	}

	// The ELF's 32-bit words XORed together, as the game's checksum is made.
	u32 ElfWordXor()
	{
		const std::vector<uint8_t> elf = Bytes(guestElf);
		u32 crc = 0;
		// Only whole words count; one to three bytes left over at the end are skipped, so a
		// 10-byte file would use the words at 0 and 4.
		for (size_t at = 0; at + 4 <= elf.size(); at += 4)
		{
			u32 word;
			std::memcpy(&word, &elf[at], 4);
			crc ^= word;
		}
		return crc;
	}

	// The checksum reaches the recording GS through its thread's queue.
	bool GsGetsTheElfChecksum(const PluginCallLog& calls)
	{
		char crcLine[64];
		std::snprintf(crcLine, sizeof(crcLine), "GSsetGameCRC 0x%08x 0", ElfWordXor());
		// The log is read afresh on each try, and a line must equal the expected text in full,
		// including the eight lower-case hex digits.
		return PumpUntil([&] {
			const std::vector<std::string> lines = calls.Lines();
			return std::find(lines.begin(), lines.end(), crcLine) != lines.end();
		});
	}

	// Tells a first boot from a second by counting core thread resets. It has to exist before the
	// boot whose reset it should count.
	class ResetCounter : public IEventListener_CoreThreadEvents
	{
	public:
		int resets = 0;

	protected:
		void OnCoreThreadReset() override { ++resets; }
	};
}

TEST_F(AppTest, TheCommandLineBootsAnElfHeadless)
{
	Watchdog watchdog(120, "the ELF boot");
	TempDir bios;
	// The executor's events logged: the settings switch the log sources at start-up.
	SeedSettings(BootRomSettings(bios) + "\n[ConsoleLogSources]\n.SysEvents=enabled\n", "boot.bin");
	PluginCallLog calls;
	ResetCounter resets;
	LogSourceSwitch executorEvents(SysEventsLog, true);
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	const std::string gs = std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-recording.so";
	ASSERT_TRUE(Start({"--nogui", "--gs=" + gs, "--elf=" + guestElf}));
	// The null test comes first because polling starts before the machine's memory is certain to
	// exist.
	ASSERT_TRUE(PumpUntil([] { return eeMemory && RamWord(doneAddr) == doneMagic; }, 60000)) << Joined(console);
	// The guest's console text is waited for separately, as it may be captured later than the mark
	// appears in RAM.
	EXPECT_TRUE(PumpUntil([&] { return console.Contains("boot guest: table written"); }));
	// The plug-ins were loaded before the boot ran.
	const std::vector<std::string> logged = console.Lines();
	// Gives the index of the first log line that shows the named event executing, or -1 if there
	// is none, so two indices compare as order in time.
	const auto executing = [&](const char* name) {
		for (size_t i = 0; i < logged.size(); ++i)
			if (logged[i].find(std::string("rvEvtHandler") + name + ") Executing") != std::string::npos)
				return int(i);
		return -1;
	};
	// This must hold before the order is compared: a missing load would give -1, and any logged
	// boot would then count as later.
	ASSERT_GE(executing("LoadCorePlugins"), 0) << Joined(console);
	EXPECT_GT(executing("SysExecute"), executing("LoadCorePlugins"));

	// The boot hook gave the machine the ELF's name in place of the shell's.
	const std::string name = "host:" + guestElf;
	// The extra byte compares the terminating zero, so a longer name that merely begins the same
	// way fails.
	EXPECT_EQ(0, std::memcmp(eeMemory + EEMEM_RAM + 0x01100000, name.c_str(), name.size() + 1));
	const std::vector<u32> expected = ExpectedTable();
	for (u32 i = 0; i < expected.size(); i++)
		EXPECT_EQ(expected[i], RamWord(resultsAddr + 4 * i)) << i;
	EXPECT_TRUE(GsGetsTheElfChecksum(calls));
	EXPECT_EQ(nullptr, App().GetMainFrame());
	EXPECT_EQ(1, resets.resets);
	EXPECT_TRUE(answerer.Dialogs().empty());

	// A second boot resets the machine the first one started.
	coreThread.Suspend();
	// The first boot's mark is cleared while the core is suspended; otherwise the next poll would
	// succeed at once on the old value.
	std::memset(eeMemory + EEMEM_RAM + doneAddr, 0, 4);
	App().SysExecute(CdvdSourceType(appSettings.CdvdSource), wxString::FromUTF8(guestElf.c_str()));
	ASSERT_TRUE(PumpUntil([] { return RamWord(doneAddr) == doneMagic; }, 60000)) << Joined(console);
	EXPECT_TRUE(PumpUntil([&] { return resets.resets == 2; }));
	EXPECT_TRUE(App().handlerErrors.empty());
}

// Boots from an image given as a plain argument, without "--elf", so the boot file has to be found
// through the BOOT2 line of SYSTEM.CNF inside the image.
TEST_F(AppTest, ADiscImageBootsItsBootFileFromTheImage)
{
	Watchdog watchdog(120, "the disc boot");
	TempDir bios;
	SeedSettings(BootRomSettings(bios), "boot.bin");
	const std::vector<uint8_t> elf = Bytes(guestElf);
	const std::string image = MakeIsoImage(home, "game",
		{{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"},
			{"SLUS_123.45", std::string(elf.begin(), elf.end())}});
	PluginCallLog calls;
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	const std::string gs = std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-recording.so";
	ASSERT_TRUE(Start({"--nogui", "--gs=" + gs, image}));
	ASSERT_TRUE(PumpUntil([] { return eeMemory && RamWord(doneAddr) == doneMagic; }, 60000)) << Joined(console);
	EXPECT_EQ(CdvdSource_Iso, cdvdSourceKind);
	// The id comes from the boot file's name: SLUS_123.45;1 loses its version suffix and dot, and
	// the underscore becomes a hyphen.
	EXPECT_EQ("SLUS-12345", SysGetDiscId().utf8_string()) << Joined(console);
	// The image holds the same bytes as the ELF on disk, so the checksum worked out from that file
	// applies here too.
	EXPECT_TRUE(GsGetsTheElfChecksum(calls));
	EXPECT_TRUE(answerer.Dialogs().empty());
}

// No image is named on the command line; "--usecd" selects the plug-in as the source, and the
// disc's own id, different from the one in the image test, shows which disc was booted.
TEST_F(AppTest, UseCdBootsTheDiscOfTheCdvdPlugin)
{
	Watchdog watchdog(120, "the plug-in disc boot");
	TempDir bios;
	SeedSettings(BootRomSettings(bios), "boot.bin");
	const std::vector<uint8_t> elf = Bytes(guestElf);
	const std::string image = MakeIsoImage(home, "game",
		{{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.01;1\r\nVER = 1.00\r\nVMODE = PAL\r\n"},
			{"SLES_500.01", std::string(elf.begin(), elf.end())}});
	// Set before start-up, so that the path is already in the environment when the CDVD plug-in is
	// loaded.
	setenv("ORVEX_TEST_CDVD_IMAGE", image.c_str(), 1);
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	const std::string cdvd = std::string(ORVEX_TEST_PLUGIN_DIR) + "/CDVDnull-file.so";
	ASSERT_TRUE(Start({"--nogui", "--usecd", "--cdvd=" + cdvd}));
	ASSERT_TRUE(PumpUntil([] { return eeMemory && RamWord(doneAddr) == doneMagic; }, 60000)) << Joined(console);
	EXPECT_EQ(CdvdSource_Plugin, cdvdSourceKind);
	EXPECT_EQ("SLES-50001", SysGetDiscId().utf8_string()) << Joined(console);
	EXPECT_TRUE(answerer.Dialogs().empty());
	unsetenv("ORVEX_TEST_CDVD_IMAGE");
}

