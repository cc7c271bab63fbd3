// The system's named log sources: console sources the settings switch on one by one, and the
// EE and IOP trace sources that write prefixed lines to the log file. All start disabled.
#pragma once

#include "Utilities/FormatBuffers.h"
#include "Utilities/LogSources.h"

// The emulated programs' own text; written by its own paths, the source only switches it.
class ConsoleLogFromVM : public BaseLogSource
{
public:
	explicit constexpr ConsoleLogFromVM(const LogSourceDescriptor& descriptor)
		: BaseLogSource(descriptor)
	{
	}
};

struct TraceLogDescriptor : LogSourceDescriptor
{
	const char* prefix;  // 2 to 5 characters in front of every line
};

enum TraceLogCpu
{
	TraceLogCpu_EE,
	TraceLogCpu_IOP,
};

// Bits of the "EE.bitset" and "IOP.bitset" words: the processor's own switch and its groups.
enum TraceLogGroupBit
{
	TraceLogGroup_Cpu = 0,
	TraceLogGroup_Disasm = 1,
	TraceLogGroup_Registers = 2,
	TraceLogGroup_Events = 3,
};

class TraceLogSource : public BaseLogSource
{
public:
	constexpr TraceLogSource(const TraceLogDescriptor& descriptor, TraceLogCpu cpu, TraceLogGroupBit group)
		: BaseLogSource(descriptor)
		, cpu(cpu)
		, group(group)
	{
	}

	// "EE" or "IOP", followed by ".Disasm", ".Registers" or ".Events" for those groups.
	wxString GetCategory() const override;
	// Master switch, the source's own flag, the processor's bit and the group's bit.
	bool IsActive() const override;

	// Appends the line prefix: the source's prefix, the processor's pc and cycle counter.
	virtual void ApplyPrefix(FormatBuffer& buffer) const;
	// The text and a line end to the open log file, flushed; nothing while none is open.
	virtual void TraceLogWrite(const char* text) const;

	// One prefixed line, formatted only while the source is active. Returns false.
	bool WriteFormatted(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

	const char* Prefix() const { return static_cast<const TraceLogDescriptor*>(descriptor)->prefix; }

private:
	TraceLogCpu cpu;
	TraceLogGroupBit group;
};

// The VIFcodes source adds "vifCode_" behind the prefix.
class TraceLogVifCodes : public TraceLogSource
{
public:
	using TraceLogSource::TraceLogSource;
	void ApplyPrefix(FormatBuffer& buffer) const override;
};

// The SIF transfers between the processors: no group of its own, so its category is empty; it
// traces while the EE's switch is on.
class TraceLogSif : public TraceLogSource
{
public:
	using TraceLogSource::TraceLogSource;
	wxString GetCategory() const override { return wxString(); }
};

struct SysConsoleLogPack
{
	ConsoleLogSource ELF;
	ConsoleLogSource eeRecPerf;
	ConsoleLogFromVM eeConsole;
	ConsoleLogFromVM iopConsole;
	ConsoleLogFromVM deci2;
};

struct SysTraceLogPack
{
	struct EeSources
	{
		TraceLogSource Bios;
		TraceLogSource Memory;
		TraceLogSource GIFtags;
		TraceLogVifCodes VIFcodes;
		TraceLogSource R5900;
		TraceLogSource COP0;
		TraceLogSource FPU;
		TraceLogSource VUmacro;
		TraceLogSource Cache;
		TraceLogSource HwRegs;
		TraceLogSource UnknownRegs;
		TraceLogSource DmaRegs;
		TraceLogSource IPU;
		TraceLogSource DmaCtrl;
		TraceLogSource Counters;
		TraceLogSource MFIFO;
		TraceLogSource VIF;
		TraceLogSource GIF;
	} ee;

	struct IopSources
	{
		TraceLogSource Bios;
		TraceLogSource Memcards;
		TraceLogSource PAD;
		TraceLogSource R3000A;
		TraceLogSource COP2;
		TraceLogSource Memory;
		TraceLogSource HwRegs;
		TraceLogSource UnknownRegs;
		TraceLogSource DmaRegs;
		TraceLogSource DmaCtrl;
		TraceLogSource Counters;
		TraceLogSource CDVD;
	} iop;
};

extern SysConsoleLogPack sysConsoleLog;
extern SysTraceLogPack sysTraceLog;
extern TraceLogSif sysTraceLogSif;

// The sources in the order the settings list them.
extern BaseLogSource* const consoleLogSources[5];
extern TraceLogSource* const eeTraceLogSources[18];
extern TraceLogSource* const iopTraceLogSources[12];
