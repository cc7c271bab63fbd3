// The high-level IOP BIOS: an IOP guest program calling ioman and sysmem through hand-built
// import tables (files beneath a temporary root, the descriptor table, the error codes, the
// paths that try to leave the root, Kprintf against the host's formatter), and the lookups of
// the root folder, the debug handlers and the export names.
#include "iop/IopBiosHle.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"

#include "ConsoleCapture.h"
#include "IopGuestMachine.h"
#include "LogSourceSwitch.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "ee/InterpCore.h"
#include "System/EmuConfig.h"
#include "System/SysLogSources.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// The value goes into the guest's results area before the program starts, so these numbers are
	// shared with the guest program. Reordering the enumerators changes which scenario each test
	// runs.
	enum Scenario
	{
		RoundTrip,
		ManyOpens,
		Containment,
		Printing,
		PassThrough,
	};

	// A failing stat counts as absent, whatever the cause. stat follows links, so a link whose
	// target is gone is reported as absent too.
	bool Exists(const std::string& path)
	{
		struct stat info;
		return ::stat(path.c_str(), &info) == 0;
	}

	// The root folder, the entry-point flag, the HostFs option and the descriptor table are
	// globals shared by the tests. SetUp points the root at a fresh folder and TearDown puts the
	// globals back, so a test may change them freely.
	class IopBiosHleTest : public testing::Test
	{
	protected:
		// The slash is part of the root: the guest's path is appended directly, as "/r/" and
		// "data/a.bin" give "/r/data/a.bin".
		void SetUp() override { hostRoot = root.Path() + "/"; }
		// Runs before the members are destroyed, so the host files are closed while the temporary
		// folder still exists. Closing them also frees the descriptors, and the next test again
		// gets 0x100 first.
		void TearDown() override
		{
			hostRoot.clear();
			eeElfEntryReached = 0;
			emuConfig.options.Set(false, EmuOption_HostFs);
			hleCloseAllFiles();
		}

		// Runs the scenario of the host_files program; its answers are read with Word.
		void Run(Scenario scenario)
		{
			// The scenario number must be stored after the machine is built and before it runs,
			// because the guest picks its path from it.
			machine.reset(new IopGuestMachine("host_files"));
			IopGuestWrite32(IOP_GUEST_RESULTS_ADDR, scenario);
			// A failed ASSERT returns from Run alone; the calling test still goes on to its own
			// checks.
			ASSERT_EQ(IopGuestMachine::Outcome::Done, machine->Run(20000000));
		}
		// Signed, so that the error codes compare as negative numbers, such as -5.
		s32 Word(u32 index) const { return static_cast<s32>(machine->ResultWord(index)); }

		TempDir root;
		std::unique_ptr<IopGuestMachine> machine;
	};
}

TEST_F(IopBiosHleTest, GuestFilesOpenReadWriteSeekAndClose)
{
	::mkdir((root.Path() + "/data").c_str(), 0755);
	ConsoleCapture log;
	Run(RoundTrip);
	// Fifteen answers, in words 4 to 18. The seek to 3 and the read of 4 bytes leave the position
	// at 7, so the 9 is two further on, and one more byte reaches the end at 10. The word
	// 0x33343536 holds '3', the first byte read, in its top byte.
	const s32 expected[] = {
		0x100, 10, 0,               // created, written, closed
		0x100, 10, 3, 4, 0x33343536, // reopened (host0:), end, set, 4 bytes "3456"
		9, 1, -5,                    // from the current position, the last byte, an unknown whence
		0, -99,                      // closed, then left to the BIOS code
		-2,                          // a missing file
		8,                           // the console's descriptor answers its size with the console off
	};
	for (u32 i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
		EXPECT_EQ(expected[i], Word(4 + i)) << "word " << 4 + i;
	// Read back through the host, which shows that the guest's bytes reached the real file and not
	// just the guest's own view of it.
	const std::vector<uint8_t> file = ReadBytesFile(root.File("data/out.bin"));
	EXPECT_EQ("0123456789", std::string(file.begin(), file.end()));
	EXPECT_FALSE(log.Contains("console")) << "the IOP console is off";
}

TEST_F(IopBiosHleTest, The257thOpenAnswersTooManyOpenFiles)
{
	WriteBytesFile(root.File("in.bin"), {1, 2, 3});
	Run(ManyOpens);
	// Words 8 to 263 hold the 256 descriptors 0x100 to 0x1ff, handed out in rising order.
	for (u32 i = 0; i < 256; ++i)
		ASSERT_EQ(static_cast<s32>(0x100 + i), Word(8 + i)) << i;
	EXPECT_EQ(-24, Word(4));
	EXPECT_EQ(-24, Word(7)) << "with the create flag";
	// The table must be checked for room before the host file is opened, or a create flag would
	// leave an empty file behind.
	EXPECT_FALSE(Exists(root.File("new.bin"))) << "the refused open creates nothing";
	EXPECT_EQ(0, Word(5));
	EXPECT_EQ(0x105, Word(6)) << "the freed descriptor is the first free one";
}

TEST_F(IopBiosHleTest, HostPathsStayBeneathTheRoot)
{
	// The root is a folder inside the test's own, so that a path leaving it would show there.
	TempDir outer;
	// Replaces the root that SetUp chose. The folder above it belongs to this test as well, so a
	// file escaping by one level can be looked for.
	hostRoot = outer.Path() + "/root/";
	::mkdir((outer.Path() + "/root").c_str(), 0755);
	::mkdir((outer.Path() + "/root/b").c_str(), 0755);
	Run(Containment);
	for (u32 i = 4; i <= 8; ++i)
		EXPECT_EQ(0, Word(i)) << "word " << i;
	// Where the files must end up: parent steps, a leading slash and a drive prefix all lead back
	// beneath the root.
	const char* inside[] = {"up.bin", "abs.bin", "drive.bin", "local.bin", "b/c.bin"};
	for (const char* name : inside)
		EXPECT_TRUE(Exists(outer.Path() + "/root/" + name)) << name;
	// These three are the places the same paths would reach if they were handed to the host
	// unchanged.
	EXPECT_FALSE(Exists(outer.Path() + "/up.bin"));
	EXPECT_FALSE(Exists("/abs.bin"));
	EXPECT_FALSE(Exists(outer.Path() + "/b"));
	EXPECT_EQ(-5, Word(9)) << "a path longer than the host's 1023 characters";
}

TEST_F(IopBiosHleTest, LinksInsideTheRootDoNotLeadOutOfIt)
{
	TempDir outer;
	const std::string rootPath = outer.Path() + "/root";
	hostRoot = rootPath + "/";
	::mkdir(rootPath.c_str(), 0755);
	::mkdir((rootPath + "/data").c_str(), 0755);
	::mkdir((outer.Path() + "/elsewhere").c_str(), 0755);
	// Known contents of a known length, so that both a truncation and an overwrite of the files
	// outside would show.
	const std::vector<uint8_t> hundred(100, 0x5a);
	WriteBytesFile(outer.Path() + "/elsewhere/victim.txt", hundred);
	WriteBytesFile(outer.Path() + "/secret.txt", hundred);
	WriteBytesFile(rootPath + "/data/ok.txt", {1, 2, 3});
	// A relative link is resolved from the folder that holds it, so from the root this one leads
	// to the sibling folder "elsewhere". The next two use absolute targets, one for a folder and
	// one for a file.
	ASSERT_EQ(0, ::symlink("../elsewhere", (rootPath + "/out").c_str()));
	ASSERT_EQ(0, ::symlink((outer.Path() + "/elsewhere").c_str(), (rootPath + "/abs").c_str()));
	ASSERT_EQ(0, ::symlink((outer.Path() + "/secret.txt").c_str(), (rootPath + "/secret.txt").c_str()));
	ASSERT_EQ(0, ::symlink("data", (rootPath + "/inner").c_str()));

	// Together 0x602, the flags that would do the most damage if a link were followed: an existing
	// file would be emptied and a missing one created.
	const u32 writeCreateTruncate = 0x2 | 0x200 | 0x400;
	// "out/new.txt" has no target yet, so the check cannot rely on resolving an existing file; its
	// folder has to be judged. In the last path the parent step is harmless and the link after it
	// is what leaves the root.
	const char* refused[] = {"out/victim.txt", "abs/victim.txt", "secret.txt", "out/new.txt", "data/../out/victim.txt"};
	for (const char* path : refused)
	{
		SCOPED_TRACE(path);
		s32 error = 0;
		// The caller owns the returned file. A refusal gives null and puts the code in error.
		std::unique_ptr<HleHostFile> file(HleHostFile::Open(path, writeCreateTruncate, error));
		EXPECT_FALSE(file);
		EXPECT_EQ(-5, error);
	}
	EXPECT_EQ(hundred, ReadBytesFile(outer.Path() + "/elsewhere/victim.txt"));
	EXPECT_EQ(hundred, ReadBytesFile(outer.Path() + "/secret.txt"));
	EXPECT_FALSE(Exists(outer.Path() + "/elsewhere/new.txt"));

	// A link that stays inside the root is followed.
	s32 error = 0;
	std::unique_ptr<HleHostFile> inside(HleHostFile::Open("inner/ok.txt", 1, error));
	ASSERT_TRUE(inside);
	u8 bytes[4] = {};
	// Four bytes are asked of a file of three, so the answer is the count really read.
	EXPECT_EQ(3, inside->Read(bytes, 4));
	EXPECT_EQ(3, bytes[2]);
}

TEST_F(IopBiosHleTest, HostPathsResolveAsTable)
{
	hostRoot = "/r/";
	struct Case
	{
		const char* iop;
		const char* host;
	};
	// An absolute path or one with a drive keeps just its last name, while the path with two
	// leading backslashes keeps its folders. A parent step removes the folder before it, so
	// "a/./b/../c" becomes "a/c", and at the top it is dropped, so "../../etc/passwd" becomes
	// "etc/passwd".
	const Case cases[] = {
		{"data/a.bin", "/r/data/a.bin"},
		{"/usr/local/a.bin", "/r/a.bin"},
		{"D:/x.bin", "/r/x.bin"},
		{"/x.bin", "/r/x.bin"},
		{"\\\\server\\share\\y", "/r/server/share/y"},
		{"../../etc/passwd", "/r/etc/passwd"},
		{"a/./b/../c", "/r/a/c"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.host, hleHostPath(c.iop)) << c.iop;
	hostRoot.clear();
	EXPECT_EQ("", hleHostPath("a.bin")) << "no root: no host files";
}

TEST_F(IopBiosHleTest, KprintfFormatsLikeTheHostWithoutLengthModifiers)
{
	LogSourceSwitch iopOut(sysConsoleLog.iopConsole, true);
	// Built by hand instead of through Run, so that the capture starts after the machine is set up
	// and the count of three lines covers the guest's run alone.
	machine.reset(new IopGuestMachine("host_files"));
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR, Printing);
	ConsoleCapture log;
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine->Run(20000000));
	char first[64];
	std::snprintf(first, sizeof(first), "%d-%s%%\n", 5, "ab");
	char second[64];
	// The host's formatter gives "|7 ab cd e  3.0|", the float padded to five places.
	std::snprintf(second, sizeof(second), "|%d %x %s %c%5.1f|\n", 7, 0xab, "cd", 'e', 3.0);
	const std::vector<std::string> lines = log.Lines();
	ASSERT_EQ(3u, lines.size());
	EXPECT_EQ(first, lines[0]);
	EXPECT_EQ("5-ab%\n", lines[0]);
	EXPECT_EQ(second, lines[1]);
	EXPECT_EQ(std::string(1023, ' '), lines[2]) << "the text ends at 1023 characters";
}

TEST_F(IopBiosHleTest, KprintfWidthsAndPrecisionsBeyondTheTextReturnAtOnce)
{
	// Padding out two billion characters one by one would take far too long, so the time is
	// watched as well as the text.
	Watchdog watchdog(5, "Kprintf with widths of two billion");
	machine.reset(new IopGuestMachine("host_files"));
	LogSourceSwitch iopOut(sysConsoleLog.iopConsole, true);
	std::memcpy(iopRam + 0x3000, "ab", 3);
	char padded[32], zeros[32];
	// The host gives "00042|000a": a leading zero in the width is a flag, while those in the
	// precision ".0004" are just digits of 4.
	std::snprintf(padded, sizeof(padded), "%05d|%.0004x", 42, 0xa);
	std::snprintf(zeros, sizeof(zeros), "%10.4d", 7);
	struct Case
	{
		const char* format;
		u32 argument;
		std::string printed;
	};
	// Output stops at 1023 characters, counting the text before the field, hence 1022 spaces after
	// the "x". That width has twenty digits and overflows even 64 bits, so the parser has to
	// saturate. For %s the precision is an upper limit, and "ab" prints as it is.
	const Case cases[] = {
		{"%2000000000d", 1, std::string(1023, ' ')},
		{"%.2000000000d", 5, std::string(1023, '0')},
		{"x%99999999999999999999x", 0xab, "x" + std::string(1022, ' ')},
		{"%.2000000000s|", 0x3000, "ab|"},
		{"%05d|%.0004x", 42, padded},  // small widths as the host's, leading zeros a flag
		{"%10.4d", 7, zeros},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.format);
		std::memcpy(iopRam + 0x1000, c.format, std::strlen(c.format) + 1);
		// Arguments as the MIPS calling convention passes them: registers 4 to 6 hold the format
		// and the first two values, and 29 is the stack pointer. The second value matters just to
		// the format with two conversions.
		iopRegs.gpr[4] = 0x1000;
		iopRegs.gpr[5] = c.argument;
		iopRegs.gpr[6] = 0xa;
		iopRegs.gpr[29] = 0x2000;
		ConsoleCapture log;
		// 1 means the call was handled here, 0 that it is left to the BIOS code.
		ASSERT_EQ(1, hleSysmemKprintf());
		EXPECT_EQ(std::vector<std::string>{c.printed}, log.Lines());
	}
}

TEST_F(IopBiosHleTest, AfterTheEntryPointOpensPassThroughUnlessHostFs)
{
	WriteBytesFile(root.File("in.bin"), {1});
	struct Case
	{
		bool entryReached;
		bool hostFs;
		s32 answer;
	};
	// Before the entry point is reached host files open even with HostFs off; afterwards the
	// option decides. -99 is the answer of the BIOS code behind the import, so it shows that the
	// call was passed on.
	const Case cases[] = {{false, false, 0x100}, {true, false, -99}, {true, true, 0x100}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.entryReached << c.hostFs);
		emuConfig.options.Set(c.hostFs, EmuOption_HostFs);
		eeElfEntryReached = c.entryReached;
		Run(PassThrough);
		EXPECT_EQ(c.answer, Word(4));
		EXPECT_EQ(-99, Word(5)) << "not a host: path";
	}
}

TEST_F(IopBiosHleTest, TheRootIsTheBootedElfsFolder)
{
	struct Case
	{
		const char* elf;
		const char* root;
	};
	// The cut comes after the last separator, which stays in the root. Either kind of slash
	// serves, and separators earlier in the path are not converted.
	const Case cases[] = {
		{"/games/demo/MAIN.ELF", "/games/demo/"},
		{"C:\\games\\demo.elf", "C:\\games\\"},
		{"/mixed\\dir/x.elf", "/mixed\\dir/"},
	};
	for (const Case& c : cases)
	{
		hleHostSetRootFromElf(c.elf);
		EXPECT_EQ(c.root, hostRoot) << c.elf;
	}
	ConsoleCapture log;
	// Without a folder in the path the root becomes "host/" beneath the working folder, and a
	// warning is printed.
	hleHostSetRootFromElf("nopath.elf");
	EXPECT_TRUE(log.Contains("HLE Warning: ELF does not have a path!!"));
	// Fatal on failure, since a shorter string would make the subtraction below wrap and substr
	// throw.
	ASSERT_GE(hostRoot.size(), 6u);
	EXPECT_EQ("/host/", hostRoot.substr(hostRoot.size() - 6));
	EXPECT_NE('/', hostRoot[hostRoot.size() - 7]) << "the working folder's separator is not doubled";

	hleHostSetRootFromElf("/" + std::string(1200, 'd') + "/x.elf");
	EXPECT_EQ("", hostRoot) << "a folder too long for the root turns host files off";
}

TEST_F(IopBiosHleTest, ImportLookupsNameTheirExports)
{
	struct Case
	{
		// Module names fill a field of 8 bytes padded with zeros, so the short ones spell out
		// their padding. "usbmload" uses all 8, and a lookup may not count on a terminator inside
		// the field.
		const char* module;
		u32 index;
		const char* name;
	};
	const Case cases[] = {
		{"cdvdman\0", 4, "sceCdInit"},
		{"cdvdman\0", 6, "sceCdRead"},
		{"cdvdman\0", 24, "sceCdReadClock"},
		{"vblank\0\0", 4, "WaitVblankStart"},
		{"scrtpad\0", 4, "AllocScratchPad"},
		{"thbase\0\0", 0, "start"},
		{"usbmload", 2, "shutdown"},
		{"ioman\0\0\0", 4, "open"},
		{"sysmem\0\0", 14, "Kprintf"},
		{"thbase\0\0", 1, nullptr},
		{"unknown\0", 0, nullptr},
	};
	for (const Case& c : cases)
	{
		const char* name = irxImportFuncName(c.index, c.module);
		if (c.name)
			EXPECT_STREQ(c.name, name) << c.module << " " << c.index;
		else
			EXPECT_EQ(nullptr, name) << c.module << " " << c.index;
	}
	EXPECT_NE(nullptr, hleFindImportDebugHandler("loadcore", 6));
	EXPECT_NE(nullptr, hleFindImportDebugHandler("intrman\0", 4));
	// The same module answers for one index and not for its neighbour, so the lookup must match
	// both name and index.
	EXPECT_NE(nullptr, hleFindImportDebugHandler("sifcmd\0\0", 17));
	EXPECT_EQ(nullptr, hleFindImportDebugHandler("sifcmd\0\0", 16));
	EXPECT_EQ(hleIomanRead, hleFindImportHandler("ioman\0\0\0", 7));
	EXPECT_EQ(nullptr, hleFindImportHandler("iomanx\0\0", 7)) << "names are compared over 8 bytes";
}

TEST_F(IopBiosHleTest, BuffersAndStringsMustLieWholeInMappedMemory)
{
	machine.reset(new IopGuestMachine("host_files"));
	WriteBytesFile(root.File("in.bin"), std::vector<uint8_t>(64, 7));
	// A path whose terminator lies beyond the end of RAM: the walk may not run past it.
	std::memset(iopRam + IOP_RAM_SIZE - 16, 'h', 16);
	// The 16 characters fill RAM to its last byte, and the literal's own terminator is
	// deliberately not copied.
	std::memcpy(iopRam + IOP_RAM_SIZE - 16, "host:in.bin.....", 16);
	iopRegs.gpr[4] = IOP_RAM_SIZE - 16;
	iopRegs.gpr[5] = 1;
	EXPECT_EQ(0, hleIomanOpen()) << "an unterminated path is left to the BIOS code";

	std::memcpy(iopRam + 0x1000, "host:in.bin", 12);
	iopRegs.gpr[4] = 0x1000;
	ASSERT_EQ(1, hleIomanOpen());
	const u32 fd = iopRegs.gpr[2];
	struct Case
	{
		u32 buffer;
		u32 size;
		int handled;
	};
	// The first buffer has just its first 8 bytes in RAM and the call is refused as a whole. The
	// last one ends exactly on the final byte, which must still be accepted.
	const Case cases[] = {
		{IOP_RAM_SIZE - 8, 16, 0},  // runs off the end of RAM
		{0x1f801000, 4, 0},        // the hardware registers
		{IOP_RAM_SIZE - 8, 8, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.buffer);
		iopRegs.gpr[4] = fd;
		iopRegs.gpr[5] = c.buffer;
		iopRegs.gpr[6] = c.size;
		EXPECT_EQ(c.handled, hleIomanRead());
	}
	// This byte held a '.' from the path written earlier, so the 7 proves that the accepted read
	// filled the buffer to its end.
	EXPECT_EQ(7, iopRam[IOP_RAM_SIZE - 1]);
}

TEST_F(IopBiosHleTest, TheConsoleDescriptorPrintsUpToItsSizeOrTheZeroByte)
{
	machine.reset(new IopGuestMachine("host_files"));
	LogSourceSwitch iopOut(sysConsoleLog.iopConsole, true);
	struct Case
	{
		u32 address;
		u32 size;
		std::vector<std::string> printed;
	};
	std::memcpy(iopRam + 0x1000, "hi\0more", 8);
	std::memcpy(iopRam + IOP_RAM_SIZE - 4, "tail", 4);
	// Size 7 spans the zero byte, so printing stops at "hi"; size 1 stops before it. The third
	// text has no terminator and a size far past RAM.
	const Case cases[] = {
		{0x1000, 7, {"hi"}},
		{0x1000, 1, {"h"}},
		{IOP_RAM_SIZE - 4, 100, {"tail"}},  // the text ends with the mapped memory
		{0x1f801000, 4, {}},                 // registers print nothing
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.address);
		ConsoleCapture log;
		iopRegs.gpr[4] = 1;
		iopRegs.gpr[5] = c.address;
		iopRegs.gpr[6] = c.size;
		ASSERT_EQ(1, hleIomanWrite());
		// The guest is told that its full size was written, even when less was printed: 100 for
		// "tail", 4 for the registers.
		EXPECT_EQ(c.size, iopRegs.gpr[2]);
		EXPECT_EQ(c.printed, log.Lines());
	}
}
