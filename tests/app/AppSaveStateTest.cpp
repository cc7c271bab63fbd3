// Savestate slots on a running machine: the guest's counter program booted headless through
// the test boot ROM, saved into its slot file by the real executor and writer thread, checked
// with gzip and zlib's own reader, loaded back; and every bad file refused with the machine
// running on, unchanged.
#include "AppTestSupport.h"

#include "FileSizeLimit.h"
#include "PluginCallLog.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/AppSaveStates.h"
#include "System/SaveState.h"
#include "ee/Memory.h"

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace
{
	// Drives a real machine through saves and loads and judges the result from outside: by words
	// in the guest's RAM, by the bytes of the state file and by the console's lines. A test puts a
	// chosen word at probeAddr, posts a save or a load, then pumps events until the file, the line
	// or the word turns up, because the work is done on other threads. The counter word is the
	// sign of life, as it changes while the guest runs. Writers must have settled before a file is
	// compared or the test's folders go away.
	const u32 markerAddr = CounterMarkerAddr;
	const u32 counterAddr = CounterAddr;
	// A word the guest never touches: the tests mark the running machine with it.
	const u32 probeAddr = 0x000f1008;
	const u32 marker = CounterMarker;

	u32 RamWord(u32 addr)
	{
		return GuestRamWord(addr);
	}

	// Writes straight into the host's memory behind the guest's RAM, with the machine possibly
	// running. The value stays only where the guest does not write; at counterAddr the guest
	// simply counts on from it.
	void SetRamWord(u32 addr, u32 word)
	{
		std::memcpy(eeMemory + EEMEM_RAM + addr, &word, 4);
	}

	bool FileExists(const std::string& path)
	{
		struct stat info;
		return stat(path.c_str(), &info) == 0;
	}

	void WriteRaw(const std::string& path, const std::vector<u8>& bytes)
	{
		// Truncating matters because the refused cases reuse one file name: a short case must not
		// keep the tail of a longer one before it.
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
	}

	// zlib's own reader: the whole uncompressed content.
	std::vector<u8> Inflated(const std::string& path)
	{
		std::vector<u8> out;
		gzFile in = gzopen(path.c_str(), "rb");
		// A file that cannot be opened gives an empty result, and a read error ends the loop with
		// what came before it, so callers check the size before they index.
		if (!in)
			return out;
		std::vector<u8> chunk(1 << 20);
		int got;
		while ((got = gzread(in, chunk.data(), chunk.size())) > 0)
			out.insert(out.end(), chunk.begin(), chunk.begin() + got);
		gzclose(in);
		return out;
	}

	// One gzip member of the bytes.
	std::vector<u8> GzipMember(const std::vector<u8>& bytes, int level = 6)
	{
		z_stream z = {};
		// 31 is zlib's largest window, 15, plus 16 for a gzip header and trailer instead of the
		// zlib ones.
		deflateInit2(&z, level, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
		// Room for the worst case, so that the single deflate call with Z_FINISH can complete the
		// stream; total_out then gives the real length.
		std::vector<u8> out(deflateBound(&z, bytes.size()) + 64);
		z.next_in = const_cast<u8*>(bytes.data());
		z.avail_in = bytes.size();
		z.next_out = out.data();
		z.avail_out = out.size();
		deflate(&z, Z_FINISH);
		out.resize(z.total_out);
		deflateEnd(&z);
		return out;
	}

	// Builds the 20 bytes a state begins with: 16 for the signature, then the version in the
	// host's byte order. The default signature has 15 letters, so with its zero byte it fills the
	// field exactly.
	std::vector<u8> Header(u32 version, const char* signature = "ORVEX Savestate")
	{
		std::vector<u8> bytes(20, 0);
		std::memcpy(bytes.data(), signature, std::min<size_t>(16, std::strlen(signature) + 1));
		std::memcpy(&bytes[16], &version, 4);
		return bytes;
	}

	std::vector<u8> Joined(std::vector<u8> a, const std::vector<u8>& b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	// The position of the guest's marker in an uncompressed state file.
	size_t MarkerOffset(const std::vector<u8>& content)
	{
		// The search starts behind the 20-byte header, so 0 can mean "not found". The 12 bytes
		// kept in reach are the marker, the counter at +4 and the probe word at +8, which lets
		// callers read all three without another check.
		for (size_t at = 20; at + 12 <= content.size(); at += 4)
		{
			u32 word;
			std::memcpy(&word, &content[at], 4);
			if (word == marker)
				return at;
		}
		return 0;
	}

	u32 WordAt(const std::vector<u8>& content, size_t at)
	{
		u32 word;
		std::memcpy(&word, &content[at], 4);
		return word;
	}

	class SaveStateTest : public AppTest
	{
	protected:
		void TearDown() override
		{
			// No writer may outlive the test's folders.
			EXPECT_TRUE(SavesSettle());
			AppTest::TearDown();
		}

		// The counter program booted headless, counting.
		void StartCounter() { ASSERT_TRUE(StartCounterMachine(bios)); }

		// Waits for both counts, the writer threads and the application's pending saves, to reach
		// zero. Zero does not tell a finished save from one that has yet to begin, so callers
		// first wait for the file or drain the executor.
		static bool SavesSettle()
		{
			return PumpUntil([] { return SaveStateWritersInFlight() == 0 && App().PendingSaves() == 0; }, 60000);
		}

		static bool Runs()
		{
			const u32 before = RamWord(counterAddr);
			// Any change counts, not just a larger value, so a counter that wraps or was set back
			// still shows a running guest.
			return PumpUntil([&] { return RamWord(counterAddr) != before; }, 20000);
		}

		// Waits for the events posted so far on the executor.
		static void DrainExecutor()
		{
			AppExecutorQueue()->RunFunctionAndWait([] {});
			// The condition is never true, so this simply handles GUI events for 50 ms, giving
			// messages posted by the executor a chance to arrive.
			PumpUntil([] { return false; }, 50);
		}

		// The name contains the CRC of the running program, so ask for it after the counter
		// program has booted.
		static std::string SlotFile(int slot) { return std::string(SaveStateFile(slot).utf8_str()); }

		TempDir bios;
	};
}

TEST_F(SaveStateTest, ASaveWritesTheSlotFileAndALoadBringsTheMachineBack)
{
	Watchdog watchdog(180, "a save and a load");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	StartCounter();

	const std::vector<u8> elf = Bytes(CounterElfPath());
	u32 crc = 0;
	// The expected name is worked out here independently: the CRC is the exclusive or of the ELF's
	// whole 32-bit words, and one to three odd bytes at the end are ignored. Words 0x11 and 0x22
	// would give 0x33.
	for (size_t at = 0; at + 4 <= elf.size(); at += 4)
	{
		u32 word;
		std::memcpy(&word, &elf[at], 4);
		crc ^= word;
	}
	char name[32];
	// Eight upper-case hex digits, then the slot in three digits: CRC 0x1234abcd in slot 2 gives
	// "1234ABCD.002".
	std::snprintf(name, sizeof(name), "%8.8X.%3.3d", crc, 2);
	const std::string file = std::string(appSettings.Folders.Savestates.ToPathString().utf8_str()) + "/" + name;

	saveSlot = 2;
	SetRamWord(probeAddr, 0x1234abcd);
	States_FreezeCurrentSlot();
	ASSERT_TRUE(PumpUntil([&] { return FileExists(file); }, 60000)) << ::Joined(console);
	ASSERT_TRUE(SavesSettle());
	EXPECT_EQ(file, SlotFile(2));
	EXPECT_TRUE(console.Contains("Saving savestate to slot 2..."));
	EXPECT_TRUE(console.Contains("(gzipThread) Data saved to disk without error."));
	// The data is written under the .tmp name, so a completed save must leave only the final one.
	EXPECT_FALSE(FileExists(file + ".tmp"));
	EXPECT_EQ(0, std::system(("gzip -t '" + file + "'").c_str()));

	const std::vector<u8> content = Inflated(file);
	// The 20-byte header and at least 43 MB of machine state (0x2b00000 bytes).
	ASSERT_GE(content.size(), 20u + 0x2b00000);
	EXPECT_EQ(0, std::memcmp(content.data(), "ORVEX Savestate\0", 16));
	// Version 0x8b4c0000 as it lies in the file, lowest byte first.
	const u8 version[4] = {0x00, 0x00, 0x4c, 0x8b};
	EXPECT_EQ(0, std::memcmp(&content[16], version, 4));
	const size_t at = MarkerOffset(content);
	ASSERT_NE(0u, at) << "the guest's RAM is in the state";
	const u32 savedCounter = WordAt(content, at + 4);
	EXPECT_EQ(0x1234abcdu, WordAt(content, at + 8));
	EXPECT_TRUE(Runs()) << "the machine runs while and after the file is written";

	// Marked apart from the saved machine: the load must replace both words.
	SetRamWord(probeAddr, 0x0badf00d);
	SetRamWord(counterAddr, 0xf0000000);
	States_DefrostCurrentSlot();
	ASSERT_TRUE(PumpUntil([] { return RamWord(probeAddr) == 0x1234abcd; }, 60000)) << ::Joined(console);
	// The guest counts on between the load and this read, so only a range can be checked: not
	// below the saved count, and below the 0xf0000000 written before the load, which proves the
	// word was replaced.
	const u32 loaded = RamWord(counterAddr);
	EXPECT_GE(loaded, savedCounter);
	EXPECT_LT(loaded, 0xf0000000u);
	EXPECT_TRUE(console.Contains("Loading savestate from slot 2..."));
	EXPECT_TRUE(Runs()) << "the loaded machine runs on";
	EXPECT_TRUE(App().handlerErrors.empty());
	EXPECT_TRUE(answerer.Dialogs().empty());
}

// Each file is refused with the machine running on, unchanged, and the file left as it was.
TEST_F(SaveStateTest, BadFilesAreRefusedAndTheMachineRunsOnUnchanged)
{
	Watchdog watchdog(280, "the refused loads");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer(std::vector<int>(64, wxID_OK));
	StartCounter();

	// A real state to damage.
	const std::string good = home.File("good.state");
	ZipStateToFile(wxString::FromUTF8(good.c_str()));
	ASSERT_TRUE(PumpUntil([&] { return FileExists(good); }, 60000));
	ASSERT_TRUE(SavesSettle());
	const std::vector<u8> goodBytes = Bytes(good);
	ASSERT_GT(goodBytes.size(), 1024u);
	std::vector<u8> laterSection = Inflated(good);
	ASSERT_GT(laterSection.size(), 0x2300000u);
	// A tag past the main memory: the thaw has written the RAM when it meets the damage.
	const char tag[] = "IOP-Subsystems";
	// The search skips the header and the main memory, and includes the tag's closing zero, 15
	// bytes in all. Changing the first letter then spoils the section's name but leaves the gzip
	// layer intact when the content is packed again.
	const auto found = std::search(laterSection.begin() + 20 + SaveStateMainMemorySize, laterSection.end(), tag, tag + sizeof(tag));
	ASSERT_NE(laterSection.end(), found);
	*found = 'X';

	// Something to follow the header, so that those cases are refused for their signature or
	// version and not for ending early.
	const std::vector<u8> smallBody(1024, 0);
	const std::vector<u8> zeros(64 << 20, 0);
	const std::vector<u8> zerosMember = GzipMember(zeros, 9);
	// Gzip members placed end to end read as one stream, so 32 members of 64 MB make 2 GB from a
	// small file. The limit of 134217728 bytes is already passed after two of them: 20 + 2 *
	// 67108864 = 134217748.
	std::vector<u8> huge = GzipMember(Header(0x8b4c0000));
	for (int i = 0; i < 32; ++i)
		huge = Joined(huge, zerosMember);

	std::vector<u8> badCrc = goodBytes;
	// A gzip file ends with four bytes of CRC and four of length, so the eighth byte from the end
	// is the first of the CRC. The compressed data itself stays good.
	badCrc.at(badCrc.size() - 8) ^= 0xff;
	std::vector<u8> badBlock = goodBytes;
	// The middle of the file lies in the compressed data, well away from the header and trailer,
	// and the size check above leaves room for 64 bytes.
	for (size_t i = 0; i < 64; ++i)
		badBlock[badBlock.size() / 2 + i] ^= 0x5a;

	const struct
	{
		const char* what;
		std::vector<u8> file;
		const char* logged;
		// A second line that must also be there, or null where one is enough.
		const char* alsoLogged;
	} cases[] = {
		{"a wrong signature", GzipMember(Joined(Header(0x8b4c0000, "PCSX2 Savestate"), smallBody)),
			"Unrecognized file signature while loading savestate.", nullptr},
		{"a signature without a zero byte", GzipMember(Joined([] {
			std::vector<u8> h = Header(0x8b4c0000);
			// Overwrites the zero that ends the signature, so the field holds 16 characters
			// without an end.
			h[15] = 'X';
			return h;
		}(), smallBody)),
			"Unrecognized file signature while loading savestate.", nullptr},
		{"a newer version", GzipMember(Joined(Header(0x8b4c0001), smallBody)),
			"Savestate uses an unsupported or unknown savestate version.", "(ORVEX ver=8b4c0000, state ver=8b4c0001)"},
		{"another edition's version", GzipMember(Joined(Header(0x8b4b0000), smallBody)),
			"Savestate uses an unknown (future?!) savestate version.", "(ORVEX ver=8b4c0000, state ver=8b4b0000)"},
		{"shorter than its header", GzipMember([] {
			std::vector<u8> h = Header(0x8b4c0000);
			// The gzip file is valid, but its content stops after the signature and two of the
			// version's four bytes.
			h.resize(18);
			return h;
		}()),
			"The savestate file ends early.", nullptr},
		{"cut inside the header", std::vector<u8>(goodBytes.begin(), goodBytes.begin() + 14),
			"Data read failed: Invalid or corrupted gzip archive.", nullptr},
		{"cut inside the body", std::vector<u8>(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2),
			"Data read failed: Invalid or corrupted gzip archive.", nullptr},
		{"cut inside the trailer", std::vector<u8>(goodBytes.begin(), goodBytes.end() - 3),
			"Data read failed: Invalid or corrupted gzip archive.", nullptr},
		{"a wrong CRC", badCrc, "Data read failed: Invalid or corrupted gzip archive.", nullptr},
		{"a damaged deflate block", badBlock, "Data read failed: Invalid or corrupted gzip archive.", nullptr},
		{"2 GB of zeros", huge, "The savestate is larger than 134217728 bytes uncompressed.", nullptr},
		{"a damaged later section", GzipMember(laterSection, 1), "(SaveState) The machine that was running has been restored.", nullptr},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string file = home.File("bad.state");
		WriteRaw(file, c.file);
		SetRamWord(probeAddr, 0x7e57da7a);
		// Several cases expect the same text, so a line left from the case before would end the
		// wait too soon.
		console.Clear();
		UnzipStateFromFile(wxString::FromUTF8(file.c_str()));
		EXPECT_TRUE(PumpUntil([&] { return console.Contains(c.logged); }, 60000)) << ::Joined(console);
		if (c.alsoLogged)
		{
			EXPECT_TRUE(console.Contains(c.alsoLogged));
		}
		// The expected line can appear before the executor has finished with the load, and a
		// restore may still be under way; the RAM is judged only after that.
		DrainExecutor();
		EXPECT_TRUE(Runs());
		EXPECT_EQ(0x7e57da7au, RamWord(probeAddr)) << "the machine is the one that ran";
		EXPECT_TRUE(Bytes(file) == c.file);
	}
	// Neither a missing file nor a FIFO in place of one holds up the executor.
	const std::string fifo = home.File("fifo.state");
	// Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	for (const std::string& file : {home.File("missing.state"), fifo})
	{
		SCOPED_TRACE(file);
		console.Clear();
		UnzipStateFromFile(wxString::FromUTF8(file.c_str()));
		EXPECT_TRUE(PumpUntil([&] { return console.Contains("Cannot open file for reading."); }, 20000)) << ::Joined(console);
		DrainExecutor();
		EXPECT_TRUE(Runs());
	}
	EXPECT_TRUE(App().handlerErrors.empty());

	// The good file still loads after all that.
	UnzipStateFromFile(wxString::FromUTF8(good.c_str()));
	// The good state was saved before the mark was first written, so the mark disappears once the
	// load has replaced the RAM.
	EXPECT_TRUE(PumpUntil([] { return RamWord(probeAddr) != 0x7e57da7a; }, 60000));
	EXPECT_TRUE(Runs());
}

TEST_F(SaveStateTest, AFailedWriteKeepsTheOldSlotAndALoadAfterASaveReadsTheNewFile)
{
	Watchdog watchdog(180, "the failed write");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer(std::vector<int>(8, wxID_OK));
	StartCounter();
	const std::string file = SlotFile(0);

	SetRamWord(probeAddr, 0x11111111);
	ZipStateToFile(SaveStateFile(0));
	ASSERT_TRUE(PumpUntil([&] { return FileExists(file); }, 60000));
	ASSERT_TRUE(SavesSettle());
	const std::vector<u8> old = Bytes(file);

	console.Clear();
	{
		// The new file would be about as long as the old one.
		FileSizeLimit limit(old.size() / 2);
		ZipStateToFile(SaveStateFile(0));
		DrainExecutor();
		ASSERT_TRUE(SavesSettle());
	}
	EXPECT_TRUE(console.Contains("Write to zip file failed.")) << ::Joined(console);
	EXPECT_FALSE(console.Contains("(gzipThread) Data saved to disk without error."));
	EXPECT_TRUE(Bytes(file) == old) << "the old slot byte for byte";
	EXPECT_TRUE(FileExists(file + ".tmp"));
	EXPECT_TRUE(Runs());

	// The load posted right behind the save waits for its file.
	SetRamWord(probeAddr, 0x22222222);
	ZipStateToFile(SaveStateFile(0));
	UnzipStateFromFile(SaveStateFile(0));
	DrainExecutor();
	// The old slot file holds 0x11111111 here, so that value would mean the load did not wait for
	// the new file.
	EXPECT_EQ(0x22222222u, RamWord(probeAddr)) << ::Joined(console);
	ASSERT_TRUE(SavesSettle());
	EXPECT_NE(old, Bytes(file));
	EXPECT_TRUE(Runs());
}

TEST_F(SaveStateTest, ASaveWithoutAMachineWritesNothing)
{
	Watchdog watchdog(120, "a save without a machine");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	SeedSettings();
	ASSERT_TRUE(Start({"--nogui"}));
	const std::string file = home.File("none.state");
	ZipStateToFile(wxString::FromUTF8(file.c_str()));
	EXPECT_TRUE(PumpUntil([&] { return console.Contains("SysExecEvent_DownloadState: Cannot freeze/download an invalid VM state!"); }))
		<< ::Joined(console);
	// The log line alone does not show that the event is over; a file could only be ruled out once
	// the executor is through.
	DrainExecutor();
	EXPECT_TRUE(SavesSettle());
	EXPECT_FALSE(FileExists(file));
	EXPECT_FALSE(FileExists(file + ".tmp"));
	EXPECT_TRUE(PumpUntil([&] { return !answerer.Dialogs().empty(); }));
	if (!answerer.Dialogs().empty())
	{
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("There is no active virtual machine state to download or save."));
	}
}

TEST_F(SaveStateTest, SlotCommandsGuardCycleAndReportEmptySlots)
{
	Watchdog watchdog(180, "the slot commands");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	PluginCallLog calls;
	ModalAnswerer answerer({wxID_OK});
	StartCounter();

	// The flag clears only once the executor is idle again: the second press finds it set.
	saveSlot = 4;
	States_FreezeCurrentSlot();
	States_FreezeCurrentSlot();
	EXPECT_TRUE(console.Contains("Load or save action is already pending."));
	ASSERT_TRUE(PumpUntil([] { return FileExists(SlotFile(4)); }, 60000));
	ASSERT_TRUE(SavesSettle());

	// The ten slots form a ring: forward from 9 gives 0, and backward from 0 gives 9.
	const struct
	{
		int from;
		void (*command)();
		int to;
	} cycles[] = {
		{0, States_CycleSlotForward, 1},
		{9, States_CycleSlotForward, 0},
		{0, States_CycleSlotBackward, 9},
		{5, States_CycleSlotBackward, 4},
	};
	for (const auto& c : cycles)
	{
		saveSlot = c.from;
		console.Clear();
		c.command();
		EXPECT_EQ(c.to, saveSlot);
		char line[64];
		std::snprintf(line, sizeof(line), " > Selected savestate slot %d", c.to);
		EXPECT_TRUE(console.Contains(line)) << c.from;
		const std::string call = "GSchangeSaveState " + std::to_string(c.to) + " " + SlotFile(c.to);
		// The plug-in's call may come after the command has returned, so the log is read afresh on
		// each round.
		EXPECT_TRUE(PumpUntil([&] {
			const std::vector<std::string> lines = calls.Lines();
			return std::find(lines.begin(), lines.end(), call) != lines.end();
		})) << call;
	}

	// Slot 7 has no file; the flag is clear again, so the command runs.
	ASSERT_TRUE(PumpUntil([&] {
		// The settled saves do not prove that the pending flag is clear, so the press is repeated
		// until it is accepted. Clearing the console each time leaves only the last press's lines
		// for the checks below.
		saveSlot = 7;
		console.Clear();
		States_DefrostCurrentSlot();
		return !console.Contains("Load or save action is already pending.");
	}));
	EXPECT_TRUE(console.Contains("Savestate slot 7 is empty."));
	EXPECT_FALSE(console.Contains("Loading savestate"));
	EXPECT_TRUE(Runs());
}

TEST_F(SaveStateTest, AnExitWaitsForTheSavesInProgress)
{
	Watchdog watchdog(180, "the exit during saves");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	StartCounter();
	const std::string first = home.File("first.state");
	const std::string second = home.File("second.state");
	ZipStateToFile(wxString::FromUTF8(first.c_str()));
	ZipStateToFile(wxString::FromUTF8(second.c_str()));
	// Both writers are counted before either can have finished: the second waits for the first.
	ASSERT_TRUE(PumpUntil([] { return App().PendingSaves() == 2; }, 60000));
	App().BeginShutdown();
	ASSERT_TRUE(PumpUntil([] { return App().exits > 0; }, 60000));
	// No save was left when the exit came, so it was not forced by the limit on waiting; both
	// files must therefore be complete.
	EXPECT_EQ(0, App().PendingSaves());
	for (const std::string& file : {first, second})
	{
		EXPECT_EQ(0, std::system(("gzip -t '" + file + "'").c_str())) << file;
		EXPECT_FALSE(FileExists(file + ".tmp"));
	}
}
