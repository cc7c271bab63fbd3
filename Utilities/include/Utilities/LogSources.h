// Switchable console log sources: a static descriptor, an enabled flag (off at start, set
// from the settings) and a colour. The thread log is the library's own; the system core
// adds its sources on the same classes.
#pragma once

#include "Utilities/Console.h"
#include "Utilities/Types.h"

#include <wx/string.h>

#include <atomic>

struct LogSourceDescriptor
{
	const wxChar* shortName; // may be null: the name serves
	const wxChar* name;
	const wxChar* description; // may be null
};

class BaseLogSource
{
public:
	const LogSourceDescriptor* descriptor;
	// Set by the settings on one thread, read by every thread that logs.
	std::atomic<u8> enabled{0};

	// constexpr: the sources are constant-initialised, so a static object's constructor or
	// destructor in another file may log through them.
	explicit constexpr BaseLogSource(const LogSourceDescriptor& descriptor) : descriptor(&descriptor) {}
	virtual ~BaseLogSource() = default;

	virtual wxString GetCategory() const { return wxString(); }
	virtual bool IsActive() const { return enabled != 0; }
	virtual wxString GetShortName() const;
	virtual wxString GetName() const;
	virtual wxString GetDescription() const;
	virtual bool HasDescription() const;
};

// The colour of the console log sources' lines.
constexpr ConsoleColor Color_LogSource = 6;

class ConsoleLogSource : public BaseLogSource
{
public:
	ConsoleColor color;

	constexpr ConsoleLogSource(const LogSourceDescriptor& descriptor, ConsoleColor color)
		: BaseLogSource(descriptor)
		, color(color)
	{
	}

	// One line on MainConsole.
	virtual void DoWrite(const wxString& text) const;

	// Formats and writes one line in the given colour (-1: the source's own), only while
	// the source is active. Returns false like every print routine.
	bool WriteColored(ConsoleColor lineColor, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
};

// Formats a wide line and writes it in the source's own colour, only while the source is
// active. Returns false like every print routine.
bool LogSourceWriteFormatted(const ConsoleLogSource& source, const wchar_t* fmt, ...);

// "rvThread": threading activity (start, detach, sync, deletion).
extern ConsoleLogSource ThreadingLog;
