// The console and trace log sources of the system core, their activity rules and the trace
// line prefix.
#include "SysLogSources.h"

#include "EmuConfig.h"
#include "iop/R3000.h"
#include "R5900.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// The text follows from the two constructor arguments: ee::COP0 yields "EE.Disasm" and iop::CDVD
// yields "IOP.Events".
wxString TraceLogSource::GetCategory() const
{
	wxString category = cpu == TraceLogCpu_EE ? L"EE" : L"IOP";
	switch (group)
	{
		case TraceLogGroup_Disasm: category += L".Disasm"; break;
		case TraceLogGroup_Registers: category += L".Registers"; break;
		case TraceLogGroup_Events: category += L".Events"; break;
		// Adds nothing, since sources of this group depend on the processor's own switch alone;
		// ee::Bios stays plain "EE".
		case TraceLogGroup_Cpu: break;
	}
	return category;
}

// Reads emuConfig afresh at every call, so a changed setting counts from the next traced line on.
bool TraceLogSource::IsActive() const
{
	if (!emuConfig.traceLog.Enabled || !enabled)
		return false;
	const u32 bits = cpu == TraceLogCpu_EE ? emuConfig.traceLog.EE : emuConfig.traceLog.IOP;
	// Bit 0 is required besides the group's bit. For the register group the mask is 1 | 4 = 5, so
	// a word of 4 (group on, processor off) gives 4 & 5 = 4 and the source stays silent. For
	// TraceLogGroup_Cpu both shifts give 1, and that one bit is enough.
	const u32 needed = (1u << TraceLogGroup_Cpu) | (1u << group);
	// Compares with the whole mask, since a plain non-zero test would pass with just one of the
	// two bits set.
	return (bits & needed) == needed;
}

void TraceLogSource::ApplyPrefix(FormatBuffer& buffer) const
{
	// The SIF source is built with TraceLogCpu_EE and therefore shows the EE's pc and cycle.
	const u32 pc = cpu == TraceLogCpu_EE ? eeRegs.pc : iopRegs.pc;
	const u32 cycle = cpu == TraceLogCpu_EE ? eeRegs.cycle : iopRegs.cycle;
	// The prefix is padded on the right to four characters and both numbers are zero-filled to
	// eight hex digits: "EE" with pc 0x100008 and cycle 0x1f4 gives "EE  (00100008 000001f4): ". A
	// five-character prefix such as "eDmaC" is not cut, so the rest of its line moves one column
	// to the right. The casts are there because %lx takes an unsigned long.
	FormatBufferAppend(buffer, "%-4s(%8.8lx %8.8lx): ", Prefix(), static_cast<unsigned long>(pc), static_cast<unsigned long>(cycle));
}

void TraceLogVifCodes::ApplyPrefix(FormatBuffer& buffer) const
{
	// The base prefix has to go in first because text is only appended; the message then follows
	// directly behind the underscore.
	TraceLogSource::ApplyPrefix(buffer);
	FormatBufferAppend(buffer, "vifCode_");
}

void TraceLogSource::TraceLogWrite(const char* text) const
{
	if (!EmuLogFile)
		return;
	// One stdio call per line: the stream's lock keeps the lines of two threads apart.
	std::string line(text);
	line += '\n';
	// The line feed goes out bare here, whereas LogFileWrite turns it into CR LF.
	std::fwrite(line.data(), 1, line.size(), EmuLogFile);
	// Empties the stdio buffer after each line, so lines already traced are not lost with it if
	// the process crashes.
	std::fflush(EmuLogFile);
}

// Fixes the order of test, prefix, message and output, while the test, the prefix and the output
// are virtual; a derived source can replace one of them without repeating the sequence. The result
// is false on both paths and does not tell whether a line was written.
bool TraceLogSource::WriteFormatted(const char* fmt, ...) const
{
	// Tested before the buffer is set up, so a silent source skips all formatting; the caller's
	// arguments have been evaluated by then all the same.
	if (!IsActive())
		return false;
	ScopedFormatBuffer buffer;
	ApplyPrefix(*buffer);
	va_list args;
	va_start(args, fmt);
	// Appends behind the prefix. The call uses up args, which must still be closed with va_end in
	// this same function.
	FormatBufferAppendV(*buffer, fmt, args);
	va_end(args);
	TraceLogWrite(buffer->GetPtr());
	return false;
}

namespace
{
// Sources keep a pointer to their descriptor (see Prefix()), so the descriptors stand at namespace
// scope and last as long as the program.
const LogSourceDescriptor elfDescriptor = {L"ELF", L"ELF", L"Dumps detailed information for PS2 executables (ELFs)."};
const LogSourceDescriptor eeRecPerfDescriptor = {L"EErecPerf", L"EErec Performance",
	L"Logs manual protection, split blocks, and other things that might impact performance."};
const LogSourceDescriptor eeConsoleDescriptor = {L"EEout", L"EE Console", L"Shows the game developer's logging text (EE processor)"};
const LogSourceDescriptor iopConsoleDescriptor = {L"IOPout", L"IOP Console", L"Shows the game developer's logging text (IOP processor)"};
const LogSourceDescriptor deci2Descriptor = {L"DECI2", L"DECI2 Console", L"Shows DECI2 debugging logs (EE processor)"};

// The inner braces fill the LogSourceDescriptor base and the last text is the line prefix. The
// third base text is null here, unlike in the other descriptors, so whoever reads it must allow
// for null.
const TraceLogDescriptor sifDescriptor = {{L"SIF", L"SIF (EE <-> IOP)", nullptr}, "SIF"};

namespace ee
{
const TraceLogDescriptor Bios = {{L"Bios", L"Bios", L"SYSCALL and DECI2 activity."}, "EE"};
const TraceLogDescriptor Memory = {{L"Memory", L"Memory", L"Direct memory accesses to unknown or unmapped EE memory space."}, "eMem"};
const TraceLogDescriptor GIFtags = {{L"GIFtags", L"GIFtags", L"All GIFtag parse activity; path index, tag type, etc."}, "GIF"};
const TraceLogDescriptor VIFcodes = {{L"VIFcodes", L"VIFcodes", L"All VIFcode processing; command, tag style, interrupts."}, "VIF"};
// This source and the next four share "eDis", so the prefix alone does not tell which of the five
// wrote a line.
const TraceLogDescriptor R5900 = {{L"R5900", L"R5900 Core", L"Disasm of executing core instructions (excluding COPs and CACHE)."}, "eDis"};
const TraceLogDescriptor COP0 = {{L"COP0", L"COP0", L"Disasm of COP0 instructions (MMU, cpu and dma status, etc)."}, "eDis"};
const TraceLogDescriptor FPU = {{L"FPU", L"COP1/FPU", L"Disasm of the EE's floating point unit (FPU) only."}, "eDis"};
const TraceLogDescriptor VUmacro = {{L"VUmacro", L"COP2/VUmacro", L"Disasm of the EE's VU0macro co-processor instructions."}, "eDis"};
const TraceLogDescriptor Cache = {{L"Cache", L"Cache", L"Execution of EE cache instructions."}, "eDis"};
const TraceLogDescriptor HwRegs = {{L"HwRegs", L"Hardware Regs",
	L"All known hardware register accesses (very slow!); not including sub filter options below."}, "eReg"};
const TraceLogDescriptor UnknownRegs = {{L"UnknownRegs", L"Unknown Regs",
	L"Logs only unknown, unmapped, or unimplemented register accesses."}, "eReg"};
const TraceLogDescriptor DmaRegs = {{L"DmaRegs", L"DMA Regs", L"Logs only DMA-related registers."}, "eReg"};
const TraceLogDescriptor IPU = {{L"IPU", L"IPU", L"IPU activity: hardware registers, decoding operations, DMA status, etc."}, "IPU"};
const TraceLogDescriptor DmaCtrl = {{L"DmaCtrl", L"DMA Controller", L"Actual data transfer logs, bus right arbitration, stalls, etc."}, "eDmaC"};
const TraceLogDescriptor Counters = {{L"Counters", L"Counters", L"Tracks all EE counters events and some counter register activity."}, "eCnt"};
const TraceLogDescriptor MFIFO = {{L"MFIFO", L"Scratchpad MFIFO", L"Scratchpad's MFIFO activity."}, "SPR"};
// Shares the prefix "VIF" with VIFcodes, whose lines are told apart by the added "vifCode_".
const TraceLogDescriptor VIF = {{L"VIF", L"VIF", L"Dumps various VIF and VIFcode processing data."}, "VIF"};
const TraceLogDescriptor GIF = {{L"GIF", L"GIF", L"Dumps various GIF and GIFtag parsing data."}, "GIF"};
} // namespace ee

namespace iop
{
const TraceLogDescriptor Bios = {{L"Bios", L"Bios", L"SYSCALL and IRX activity."}, "IOP"};
const TraceLogDescriptor Memcards = {{L"Memorycards", L"Memorycards",
	L"Memorycard reads, writes, erases, terminators, and other processing."}, "Mcd"};
const TraceLogDescriptor PAD = {{L"Pad", L"Pad", L"Gamepad activity on the SIO."}, "Pad"};
const TraceLogDescriptor R3000A = {{L"R3000A", L"R3000A Core", L"Disasm of executing core instructions (excluding COPs and CACHE)."}, "iDis"};
const TraceLogDescriptor COP2 = {{L"COP2/GPU", L"COP2", L"Disasm of the IOP's GPU co-processor instructions."}, "iDis"};
const TraceLogDescriptor Memory = {{L"Memory", L"Memory", L"Direct memory accesses to unknown or unmapped IOP memory space."}, "iMem"};
const TraceLogDescriptor HwRegs = {{L"HwRegs", L"Hardware Regs",
	L"All known hardware register accesses, not including the sub-filters below."}, "iReg"};
const TraceLogDescriptor UnknownRegs = {{L"UnknownRegs", L"Unknown Regs",
	L"Logs only unknown, unmapped, or unimplemented register accesses."}, "iReg"};
const TraceLogDescriptor DmaRegs = {{L"DmaRegs", L"DMA Regs", L"Logs only DMA-related registers."}, "iReg"};
const TraceLogDescriptor DmaCtrl = {{L"DmaCrl", L"DMA Controller", L"Actual DMA event processing and data transfer logs."}, "iDmaC"};
const TraceLogDescriptor Counters = {{L"Counters", L"Counters", L"Tracks all IOP counters events and some counter register activity."}, "iCnt"};
const TraceLogDescriptor CDVD = {{L"CDVD", L"CDVD", L"Detailed logging of CDVD hardware."}, "CDVD"};
} // namespace iop
} // namespace

// Filled by position, so the entries must keep the member order of SysConsoleLogPack. The last
// three have the same type, and swapping them would still compile.
SysConsoleLogPack sysConsoleLog = {
	ConsoleLogSource(elfDescriptor, Color_LogSource),
	ConsoleLogSource(eeRecPerfDescriptor, Color_LogSource),
	ConsoleLogFromVM(eeConsoleDescriptor),
	ConsoleLogFromVM(iopConsoleDescriptor),
	ConsoleLogFromVM(deci2Descriptor),
};

// Also filled by position, EE sources first. Nearly all members have one type, so a misplaced line
// would compile and give a member another source's descriptor and group. The group decides the
// switches needed: ee::Memory needs bit 0 alone, iop::Memory needs bits 0 and 1.
SysTraceLogPack sysTraceLog = {
	{
		TraceLogSource(ee::Bios, TraceLogCpu_EE, TraceLogGroup_Cpu),
		TraceLogSource(ee::Memory, TraceLogCpu_EE, TraceLogGroup_Cpu),
		TraceLogSource(ee::GIFtags, TraceLogCpu_EE, TraceLogGroup_Cpu),
		TraceLogVifCodes(ee::VIFcodes, TraceLogCpu_EE, TraceLogGroup_Cpu),
		TraceLogSource(ee::R5900, TraceLogCpu_EE, TraceLogGroup_Disasm),
		TraceLogSource(ee::COP0, TraceLogCpu_EE, TraceLogGroup_Disasm),
		TraceLogSource(ee::FPU, TraceLogCpu_EE, TraceLogGroup_Disasm),
		TraceLogSource(ee::VUmacro, TraceLogCpu_EE, TraceLogGroup_Disasm),
		TraceLogSource(ee::Cache, TraceLogCpu_EE, TraceLogGroup_Disasm),
		TraceLogSource(ee::HwRegs, TraceLogCpu_EE, TraceLogGroup_Registers),
		TraceLogSource(ee::UnknownRegs, TraceLogCpu_EE, TraceLogGroup_Registers),
		TraceLogSource(ee::DmaRegs, TraceLogCpu_EE, TraceLogGroup_Registers),
		TraceLogSource(ee::IPU, TraceLogCpu_EE, TraceLogGroup_Registers),
		TraceLogSource(ee::DmaCtrl, TraceLogCpu_EE, TraceLogGroup_Events),
		TraceLogSource(ee::Counters, TraceLogCpu_EE, TraceLogGroup_Events),
		TraceLogSource(ee::MFIFO, TraceLogCpu_EE, TraceLogGroup_Events),
		TraceLogSource(ee::VIF, TraceLogCpu_EE, TraceLogGroup_Events),
		TraceLogSource(ee::GIF, TraceLogCpu_EE, TraceLogGroup_Events),
	},
	{
		TraceLogSource(iop::Bios, TraceLogCpu_IOP, TraceLogGroup_Cpu),
		TraceLogSource(iop::Memcards, TraceLogCpu_IOP, TraceLogGroup_Cpu),
		TraceLogSource(iop::PAD, TraceLogCpu_IOP, TraceLogGroup_Cpu),
		TraceLogSource(iop::R3000A, TraceLogCpu_IOP, TraceLogGroup_Disasm),
		TraceLogSource(iop::COP2, TraceLogCpu_IOP, TraceLogGroup_Disasm),
		TraceLogSource(iop::Memory, TraceLogCpu_IOP, TraceLogGroup_Disasm),
		TraceLogSource(iop::HwRegs, TraceLogCpu_IOP, TraceLogGroup_Registers),
		TraceLogSource(iop::UnknownRegs, TraceLogCpu_IOP, TraceLogGroup_Registers),
		TraceLogSource(iop::DmaRegs, TraceLogCpu_IOP, TraceLogGroup_Registers),
		TraceLogSource(iop::DmaCtrl, TraceLogCpu_IOP, TraceLogGroup_Events),
		TraceLogSource(iop::Counters, TraceLogCpu_IOP, TraceLogGroup_Events),
		TraceLogSource(iop::CDVD, TraceLogCpu_IOP, TraceLogGroup_Events),
	},
};

// Stands outside sysTraceLog and is in none of the lists below, so a loop over them does not reach
// it.
TraceLogSif sysTraceLogSif(sifDescriptor, TraceLogCpu_EE, TraceLogGroup_Cpu);

BaseLogSource* const consoleLogSources[5] = {
	&sysConsoleLog.ELF, &sysConsoleLog.eeRecPerf, &sysConsoleLog.eeConsole, &sysConsoleLog.iopConsole, &sysConsoleLog.deci2,
};

// Holds the addresses of the sources themselves, so a flag changed through the list acts on
// sysTraceLog. The VIFcodes entry is stored as a base pointer and still uses its own prefix, which
// is virtual.
TraceLogSource* const eeTraceLogSources[18] = {
	&sysTraceLog.ee.Bios, &sysTraceLog.ee.Memory, &sysTraceLog.ee.GIFtags, &sysTraceLog.ee.VIFcodes,
	&sysTraceLog.ee.R5900, &sysTraceLog.ee.COP0, &sysTraceLog.ee.FPU, &sysTraceLog.ee.VUmacro, &sysTraceLog.ee.Cache,
	&sysTraceLog.ee.HwRegs, &sysTraceLog.ee.UnknownRegs, &sysTraceLog.ee.DmaRegs, &sysTraceLog.ee.IPU,
	&sysTraceLog.ee.DmaCtrl, &sysTraceLog.ee.Counters, &sysTraceLog.ee.MFIFO, &sysTraceLog.ee.VIF, &sysTraceLog.ee.GIF,
};

// The size is fixed here and in the header; a list left one entry short would still compile and
// end in a null pointer.
TraceLogSource* const iopTraceLogSources[12] = {
	&sysTraceLog.iop.Bios, &sysTraceLog.iop.Memcards, &sysTraceLog.iop.PAD, &sysTraceLog.iop.R3000A,
	&sysTraceLog.iop.COP2, &sysTraceLog.iop.Memory, &sysTraceLog.iop.HwRegs, &sysTraceLog.iop.UnknownRegs,
	&sysTraceLog.iop.DmaRegs, &sysTraceLog.iop.DmaCtrl, &sysTraceLog.iop.Counters, &sysTraceLog.iop.CDVD,
};
