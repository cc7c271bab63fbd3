// The system's log sources: activity rules of the trace sources, their line prefix and log-file
// output, the console sources, and the profiler registry.
#include "EmuConfig.h"
#include "iop/R3000.h"
#include "Profiler.h"
#include "R5900.h"
#include "SysLogSources.h"

#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Resets the switches the tests touch, before and after each test.
class LogSourcesTest : public ::testing::Test
{
protected:
	void SetUp() override { Reset(); }
	// TearDown also runs after a failed ASSERT, so a test that stops early leaves no open log file
	// or enabled source behind.
	void TearDown() override { Reset(); }

	static void Reset()
	{
		emuConfig.traceLog = TraceLogConfig();
		for (TraceLogSource* s : eeTraceLogSources)
			s->enabled = 0;
		for (TraceLogSource* s : iopTraceLogSources)
			s->enabled = 0;
		for (BaseLogSource* s : consoleLogSources)
			s->enabled = 0;
		if (EmuLogFile)
			std::fclose(EmuLogFile);
		// Reset runs again before the next test. Without clearing the pointer, the same stream
		// would be closed twice.
		EmuLogFile = nullptr;
	}

	static std::string logFileText()
	{
		std::string text;
		// After writing, the position is at the end of the file. Rewinding also makes the switch
		// from writing to reading valid, so the stream must be open for both.
		std::rewind(EmuLogFile);
		// The character is kept as an int so that a 0xFF byte is not mistaken for EOF.
		for (int c; (c = std::fgetc(EmuLogFile)) != EOF;)
			text += static_cast<char>(c);
		return text;
	}
};

TEST_F(LogSourcesTest, TraceSourcesNeedMasterSwitchOwnFlagAndGroupBits)
{
	// Bit 0 belongs to the processor, bit 1 to disassembly, bit 2 to registers and bit 3 to
	// events. A grouped source needs bit 0 as well as its own: 0x5 activates the processor's
	// direct sources and the registers, while 0xE activates nothing.
	const struct
	{
		bool master;
		bool enabled;
		u32 bits;
		bool cpuSource, disasm, registers, events;
	} cases[] = {
		{false, true, 0xF, false, false, false, false},
		{true, false, 0xF, false, false, false, false},
		{true, true, 0x0, false, false, false, false},
		{true, true, 0x1, true, false, false, false},
		{true, true, 0xE, false, false, false, false},  // groups without the processor's own bit
		{true, true, 0x3, true, true, false, false},
		{true, true, 0x5, true, false, true, false},
		{true, true, 0x9, true, false, false, true},
		{true, true, 0xF, true, true, true, true},
	};
	// The order of both arrays matches the expected columns: direct source, disassembly,
	// registers, events.
	TraceLogSource* const ee[] = {&sysTraceLog.ee.Memory, &sysTraceLog.ee.R5900, &sysTraceLog.ee.HwRegs, &sysTraceLog.ee.Counters};
	TraceLogSource* const iop[] = {&sysTraceLog.iop.Bios, &sysTraceLog.iop.R3000A, &sysTraceLog.iop.HwRegs, &sysTraceLog.iop.CDVD};
	for (const auto& c : cases)
	{
		emuConfig.traceLog.Enabled = c.master;
		const bool expected[] = {c.cpuSource, c.disasm, c.registers, c.events};
		for (int processor = 0; processor < 2; ++processor)
		{
			// The other processor gets all its bits, so a source that looked at the wrong word
			// would turn out active where the case expects it not to be.
			emuConfig.traceLog.EE = processor == 0 ? c.bits : 0xF;
			emuConfig.traceLog.IOP = processor == 1 ? c.bits : 0xF;
			TraceLogSource* const* sources = processor == 0 ? ee : iop;
			for (int g = 0; g < 4; ++g)
			{
				sources[g]->enabled = c.enabled;
				EXPECT_EQ(expected[g], sources[g]->IsActive())
					<< (processor ? "IOP " : "EE ") << sources[g]->GetName() << " master " << c.master << " enabled " << c.enabled
					<< " bits " << c.bits;
				// Switching it off again leaves one enabled source at a time.
				sources[g]->enabled = 0;
			}
		}
	}
}

TEST_F(LogSourcesTest, CategoriesFollowTheGroups)
{
	// A source placed directly under the processor has its name alone as category; the others add
	// their group.
	EXPECT_EQ("EE", sysTraceLog.ee.VIFcodes.GetCategory());
	EXPECT_EQ("EE.Disasm", sysTraceLog.ee.Cache.GetCategory());
	EXPECT_EQ("EE.Registers", sysTraceLog.ee.IPU.GetCategory());
	EXPECT_EQ("EE.Events", sysTraceLog.ee.GIF.GetCategory());
	EXPECT_EQ("IOP", sysTraceLog.iop.Memcards.GetCategory());
	EXPECT_EQ("IOP.Disasm", sysTraceLog.iop.Memory.GetCategory());
	EXPECT_EQ("IOP.Registers", sysTraceLog.iop.DmaRegs.GetCategory());
	EXPECT_EQ("IOP.Events", sysTraceLog.iop.DmaCtrl.GetCategory());
	for (BaseLogSource* s : consoleLogSources)
		EXPECT_TRUE(s->GetCategory().empty()) << s->GetName();
}

TEST_F(LogSourcesTest, PrefixCarriesPcAndCycleOfItsProcessor)
{
	// The two processors get different values, so a prefix taken from the wrong one is noticed.
	// The cycle 0xfffffffe must appear as unsigned hex.
	eeRegs.pc = 0x00100008;
	eeRegs.cycle = 0x1234;
	iopRegs.pc = 0xbfc00010;
	iopRegs.cycle = 0xfffffffe;
	// Short names are padded to four characters to keep the columns aligned. VIFcodes puts
	// "vifCode_" after the usual prefix, so its messages continue that word.
	const struct
	{
		const TraceLogSource* source;
		const char* prefix;
	} cases[] = {
		{&sysTraceLog.ee.HwRegs, "eReg(00100008 00001234): "},
		{&sysTraceLog.ee.VIFcodes, "VIF (00100008 00001234): vifCode_"},
		{&sysTraceLog.ee.Bios, "EE  (00100008 00001234): "},
		{&sysTraceLog.ee.DmaCtrl, "eDmaC(00100008 00001234): "},
		{&sysTraceLog.iop.Counters, "iCnt(bfc00010 fffffffe): "},
		{&sysTraceLog.iop.CDVD, "CDVD(bfc00010 fffffffe): "},
	};
	for (const auto& c : cases)
	{
		ScopedFormatBuffer buffer;
		// All sources are switched off here; ApplyPrefix does not look at activity.
		c.source->ApplyPrefix(*buffer);
		EXPECT_STREQ(c.prefix, buffer->GetPtr()) << c.source->GetName();
	}
}

TEST_F(LogSourcesTest, ActiveSourcesWritePrefixedLinesToTheLogFile)
{
	eeRegs.pc = 0x00100008;
	eeRegs.cycle = 0x1234;
	// Without a log file nothing is written and nothing fails.
	emuConfig.traceLog.Enabled = true;
	// 0x5 holds the processor bit and the registers bit, which is what HwRegs needs besides the
	// master switch and its own flag.
	emuConfig.traceLog.EE = 0x5;
	sysTraceLog.ee.HwRegs.enabled = 1;
	sysTraceLog.ee.HwRegs.WriteFormatted("ignored %d", 1);

	EmuLogFile = std::tmpfile();
	ASSERT_NE(nullptr, EmuLogFile);
	// The result is false even though the line is written, so it must not be read as a sign of
	// failure.
	EXPECT_FALSE(sysTraceLog.ee.HwRegs.WriteFormatted("write %s = %d", "INTC_STAT", 5));
	// DmaRegs has its group bits but not its own flag, so this line must be missing from the file.
	sysTraceLog.ee.DmaRegs.WriteFormatted("not enabled");
	sysTraceLog.ee.HwRegs.enabled = 0;
	sysTraceLog.ee.HwRegs.WriteFormatted("switched off");
	// TraceLogWrite skips the activity check, adds no prefix and takes the text literally: the
	// source is off and the percent sign still arrives unchanged. Only the line end is added.
	sysTraceLog.ee.HwRegs.TraceLogWrite("100% raw");
	EXPECT_EQ("eReg(00100008 00001234): write INTC_STAT = 5\n100% raw\n", logFileText());
}

namespace
{
// An unbuffered stream that records each write it receives, so that what stdio hands on in one
// call, under one hold of the stream's lock, shows as one record.
std::vector<std::string> streamWrites;

ssize_t recordWrite(void*, const char* data, size_t size)
{
	streamWrites.emplace_back(data, size);
	// Reporting the full size tells stdio that everything was taken; a smaller count would be
	// treated as a write error.
	return static_cast<ssize_t>(size);
}
}

TEST_F(LogSourcesTest, EachTraceLineReachesTheLogFileInOneWrite)
{
	cookie_io_functions_t io = {};
	io.write = recordWrite;
	EmuLogFile = fopencookie(nullptr, "w", io);
	ASSERT_NE(nullptr, EmuLogFile);
	// With buffering on, stdio would hold the lines back and streamWrites would still be empty at
	// the comparison. The call has to come before the first write to the stream.
	std::setvbuf(EmuLogFile, nullptr, _IONBF, 0);
	streamWrites.clear();
	emuConfig.traceLog.Enabled = true;
	emuConfig.traceLog.EE = 0x5;
	sysTraceLog.ee.HwRegs.enabled = 1;
	eeRegs.pc = 0x00100008;
	eeRegs.cycle = 0x10;
	sysTraceLog.ee.HwRegs.WriteFormatted("line %d", 1);
	sysTraceLog.ee.HwRegs.TraceLogWrite("raw");
	// One record per line means that prefix, text and line end were joined before the write.
	// Written piece by piece, they would show up as several records, and other threads could get
	// in between.
	EXPECT_EQ((std::vector<std::string>{"eReg(00100008 00000010): line 1\n", "raw\n"}), streamWrites);
}

TEST_F(LogSourcesTest, ConsoleSourcesDescribeThemselves)
{
	const struct
	{
		const BaseLogSource* source;
		const char* shortName;
		const char* name;
		const char* description;
	} cases[] = {
		{&sysConsoleLog.ELF, "ELF", "ELF", "Dumps detailed information for PS2 executables (ELFs)."},
		{&sysConsoleLog.eeRecPerf, "EErecPerf", "EErec Performance",
			"Logs manual protection, split blocks, and other things that might impact performance."},
		{&sysConsoleLog.eeConsole, "EEout", "EE Console", "Shows the game developer's logging text (EE processor)"},
		{&sysConsoleLog.iopConsole, "IOPout", "IOP Console", "Shows the game developer's logging text (IOP processor)"},
		{&sysConsoleLog.deci2, "DECI2", "DECI2 Console", "Shows DECI2 debugging logs (EE processor)"},
		{&sysTraceLog.iop.COP2, "COP2/GPU", "COP2", "Disasm of the IOP's GPU co-processor instructions."},
		{&sysTraceLog.ee.FPU, "FPU", "COP1/FPU", "Disasm of the EE's floating point unit (FPU) only."},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.shortName, c.source->GetShortName());
		EXPECT_EQ(c.name, c.source->GetName());
		EXPECT_TRUE(c.source->HasDescription());
		EXPECT_EQ(c.description, c.source->GetDescription());
	}
	EXPECT_EQ(6, sysConsoleLog.ELF.color);
	EXPECT_EQ(6, sysConsoleLog.eeRecPerf.color);
	// The trace master switch is off after Reset, yet the source becomes active below: console
	// sources depend on their own flag alone.
	EXPECT_FALSE(sysConsoleLog.deci2.IsActive());
	sysConsoleLog.deci2.enabled = 1;
	EXPECT_TRUE(sysConsoleLog.deci2.IsActive());
}

TEST(ProfilerTest, RegistryKeepsOneRangePerNameInOrder)
{
	static char cacheA[64], cacheB[32], cacheC[16];
	// Only the address and size are registered here; the test never writes to the buffers.
	ProfilerRegisterSource("EE Rec", cacheA, sizeof(cacheA));
	ProfilerRegisterSource("IOP Rec", cacheB, sizeof(cacheB));
	ProfilerRegisterSource("EE Rec", cacheC, sizeof(cacheC));  // already there: nothing changes
	ProfilerRegisterSource("mVU0", cacheC, sizeof(cacheC));
	ProfilerTerminateSource("not registered");
	ProfilerTerminateSource("ee rec");  // names compare exactly

	// Four registrations leave three entries, because the second "EE Rec" was turned away and kept
	// the range of the first.
	ASSERT_EQ(3u, ProfilerSources().size());
	EXPECT_EQ("EE Rec", ProfilerSources()[0].name);
	EXPECT_EQ(reinterpret_cast<uptr>(cacheA), ProfilerSources()[0].start);
	// The end address is inclusive: 64 bytes from start end at start + 63.
	EXPECT_EQ(reinterpret_cast<uptr>(cacheA) + 63, ProfilerSources()[0].end);
	EXPECT_EQ(64u, ProfilerSources()[0].size);

	ProfilerTerminateSource("IOP Rec");
	ASSERT_EQ(2u, ProfilerSources().size());
	// Removing the middle entry closes the gap and keeps the order of the others.
	EXPECT_EQ("EE Rec", ProfilerSources()[0].name);
	EXPECT_EQ("mVU0", ProfilerSources()[1].name);
	// The registry outlives the test, so the remaining names are taken out again.
	ProfilerTerminateSource("EE Rec");
	ProfilerTerminateSource("mVU0");
	EXPECT_TRUE(ProfilerSources().empty());
}
} // namespace
