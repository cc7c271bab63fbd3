// Console output: the writer records, the two global writers, the print family and the
// per-thread colour and indent scopes. Every print routine returns false, so a print can
// stand in the return statement of a routine that reports failure.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <wx/string.h>

// Console colour index 0 to 20; the log window owns the palette.
typedef int ConsoleColor;

constexpr ConsoleColor Color_Current = -1; // keep the current colour
constexpr ConsoleColor Color_GuestText = 7;
constexpr ConsoleColor Color_Error = 11;
constexpr ConsoleColor Color_Warning = 15;
constexpr ConsoleColor Color_IgnoredCancel = 18;
constexpr ConsoleColor Color_Default = 20; // every thread starts with it

// A writer: six routines and a base indent, installed as a whole.
struct ConsoleWriter
{
	void (*Write)(const wxString& text);
	void (*WriteLine)(const wxString& text); // appends its own line end
	void (*SetColor)(ConsoleColor color);    // told of every colour change of any thread
	void (*WriteFromStdout)(const wxString& text);
	void (*Newline)();
	void (*SetTitle)(const wxString& text);
	int baseIndent; // tab stops added to every line

	// The text with every line indented by the thread's indent plus baseIndent tabs.
	static wxString IndentText(const wxString& text, int baseIndent);

	bool operator==(const ConsoleWriter& other) const;
};

// One of the two global writers. Installing a writer swaps one pointer to an immutable
// copy that is never freed, so a thread printing meanwhile sees either the old record or
// the new one whole, never a half-copied record.
class ConsoleWriterSlot
{
public:
	constexpr ConsoleWriterSlot(const ConsoleWriter* initial, bool devel)
		: current(initial)
		, devel(devel)
	{
	}
	ConsoleWriterSlot(const ConsoleWriterSlot&) = delete;
	ConsoleWriterSlot& operator=(const ConsoleWriterSlot&) = delete;

	const ConsoleWriter& Get() const { return *current.load(std::memory_order_acquire); }
	const ConsoleWriter* operator->() const { return &Get(); }
	bool IsDevel() const { return devel; }

private:
	friend void InstallConsoleWriter(const ConsoleWriter& writer);
	std::atomic<const ConsoleWriter*> current;
	const bool devel;
};

// Until the application installs another: text to the debugger, if one is attached.
extern const ConsoleWriter ConsoleWriter_Debugger;

extern ConsoleWriterSlot MainConsole;  // ordinary messages
extern ConsoleWriterSlot DevelConsole; // developer messages, only while DevelLogEnabled

// The "Devel" switch of "ConsoleLogSources": off at start, set by the log window, read by
// every thread that logs.
extern std::atomic<bool> DevelLogEnabled;

// The application's open log file (opened "wb"), null while none is open.
extern std::FILE* EmuLogFile;

extern thread_local int ConsoleThreadIndent;
extern thread_local ConsoleColor ConsoleThreadColor;

// Copies the record into both MainConsole and DevelConsole.
void InstallConsoleWriter(const ConsoleWriter& writer);
// Test seam: while set, every install puts this writer in place of the one asked for, so that
// a test's capture keeps the console while the program changes writers.
extern std::atomic<const ConsoleWriter*> consoleWriterPinned;

// One formatted line through the writer; the coloured forms restore the thread's colour
// afterwards (also when formatting throws). Colour -1 keeps the current colour.
bool ConsoleWriteLine(const ConsoleWriterSlot& writer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool ConsoleWriteLineColored(const ConsoleWriterSlot& writer, ConsoleColor color, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool ConsoleError(const ConsoleWriterSlot& writer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool ConsoleWarning(const ConsoleWriterSlot& writer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool ConsoleWriteLineW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...);
bool ConsoleWriteLineColoredW(const ConsoleWriterSlot& writer, ConsoleColor color, const wchar_t* fmt, ...);
bool ConsoleErrorW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...);
bool ConsoleWarningW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...);

// The argument-list forms behind the eight above.
bool ConsoleWriteLineV(const ConsoleWriterSlot& writer, ConsoleColor color, const char* fmt, va_list args);
bool ConsoleWriteLineWV(const ConsoleWriterSlot& writer, ConsoleColor color, const wchar_t* fmt, va_list args);

// Formats a line as the print routines do, without indenting or writing it.
wxString ConsoleFormatV(const char* fmt, va_list args);
wxString ConsoleFormatWV(const wchar_t* fmt, va_list args);

// The emulated program's own text: raw (no format, indent or line end) in colour 7.
void ConsoleWriteGuestText(const wxString& text);

// Formats the text and hands it to the source's DoWrite while the colour is in force.
template <class Source>
void TraceLogWriteColored(ConsoleColor color, Source& source, const char* fmt, va_list args);
template <class Source>
void TraceLogWriteColoredW(ConsoleColor color, Source& source, const wchar_t* fmt, va_list args);

// Switches the calling thread's colour for a scope; Leave (or the destructor) restores it.
class ConsoleColorGuard
{
public:
	explicit ConsoleColorGuard(ConsoleColor color);
	~ConsoleColorGuard();
	ConsoleColorGuard(const ConsoleColorGuard&) = delete;
	ConsoleColorGuard& operator=(const ConsoleColorGuard&) = delete;
	void Leave();

private:
	ConsoleColor newColor;
	ConsoleColor savedColor;
	bool active;
};

// Adds tab stops to the calling thread's indent for a scope.
class ConsoleIndentGuard
{
public:
	explicit ConsoleIndentGuard(int amount = 1);
	~ConsoleIndentGuard();
	ConsoleIndentGuard(const ConsoleIndentGuard&) = delete;
	ConsoleIndentGuard& operator=(const ConsoleIndentGuard&) = delete;
	void Leave();

private:
	int amount;
	bool active;
};

// Text to the debugger's output when a debugger is attached; dropped otherwise.
void DebuggerWrite(const wxString& text);
// Whether a debugger is attached (the tracer test, asked once) and where its text goes (the
// original standard error); tests replace them.
extern bool (*consoleDebuggerAttached)();
extern void (*consoleDebuggerOutput)(const char* utf8, std::size_t length);

// UTF-8 text to EmuLogFile with every bare line feed written as CR LF; nothing while no
// log file is open. The caller serialises writes.
void LogFileWrite(const char* utf8Text);

// Developer prints: while "Devel" is off they evaluate neither format nor arguments.
#define DevelWriteLine(...) (DevelLogEnabled ? ConsoleWriteLine(DevelConsole, __VA_ARGS__) : false)
#define DevelWarning(...) (DevelLogEnabled ? ConsoleWarning(DevelConsole, __VA_ARGS__) : false)
#define DevelError(...) (DevelLogEnabled ? ConsoleError(DevelConsole, __VA_ARGS__) : false)
#define DevelWriteLineW(...) (DevelLogEnabled ? ConsoleWriteLineW(DevelConsole, __VA_ARGS__) : false)
#define DevelWarningW(...) (DevelLogEnabled ? ConsoleWarningW(DevelConsole, __VA_ARGS__) : false)
#define DevelErrorW(...) (DevelLogEnabled ? ConsoleErrorW(DevelConsole, __VA_ARGS__) : false)

template <class Source>
void TraceLogWriteColored(ConsoleColor color, Source& source, const char* fmt, va_list args)
{
	ConsoleColorGuard guard(color);
	source.DoWrite(ConsoleFormatV(fmt, args));
}

template <class Source>
void TraceLogWriteColoredW(ConsoleColor color, Source& source, const wchar_t* fmt, va_list args)
{
	ConsoleColorGuard guard(color);
	source.DoWrite(ConsoleFormatWV(fmt, args));
}
