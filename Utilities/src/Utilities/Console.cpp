// The console print family: the global writers and their installation, per-thread colour
// and indent, formatted lines, guest text, the debugger writer and the log-file writer.
#include "Utilities/Console.h"

#include "Utilities/FormatBuffers.h"
#include "Utilities/HostDebugger.h"

#include <forward_list>
#include <mutex>
#include <string>

// Carries console text from the print calls to the installed writer record, which is the debugger
// writer at start. A line is formatted, indented by the thread's and the record's tabs and passed
// to the record's WriteLine while a guard holds the thread's colour. An install gives both slots
// the same record, but lines for the devel slot are dropped while DevelLogEnabled is false. Colour
// and indent belong to each thread; the installed record is shared by the whole process.
thread_local int ConsoleThreadIndent = 0;
thread_local ConsoleColor ConsoleThreadColor = Color_Default;

std::atomic<bool> DevelLogEnabled{false};
std::FILE* EmuLogFile = nullptr;

// --------------------------------------------------------------------------------------
static void DebuggerWriter_Write(const wxString& text)
{
	DebuggerWrite(text);
}

static void DebuggerWriter_WriteLine(const wxString& text)
{
	DebuggerWrite(text + L"\n");
}

static void DebuggerWriter_Newline()
{
	DebuggerWrite(L"\n");
}

static void DebuggerWriter_Ignore(const wxString&)
{
}

static void DebuggerWriter_SetColor(ConsoleColor)
{
}

const ConsoleWriter ConsoleWriter_Debugger = {
	DebuggerWriter_Write,
	DebuggerWriter_WriteLine,
	DebuggerWriter_SetColor,
	DebuggerWriter_Ignore,
	DebuggerWriter_Newline,
	DebuggerWriter_Ignore,
	0,
};

// Constant-initialised, so printing from any static initializer already finds them.
ConsoleWriterSlot MainConsole(&ConsoleWriter_Debugger, false);
ConsoleWriterSlot DevelConsole(&ConsoleWriter_Debugger, true);

// InstallConsoleWriter reuses a record on this result, so a field added to the writer must be
// compared here too; otherwise two different writers would share one interned record.
bool ConsoleWriter::operator==(const ConsoleWriter& other) const
{
	return Write == other.Write && WriteLine == other.WriteLine && SetColor == other.SetColor &&
		WriteFromStdout == other.WriteFromStdout && Newline == other.Newline && SetTitle == other.SetTitle &&
		baseIndent == other.baseIndent;
}

// While this is set, InstallConsoleWriter installs this record whatever writer it is asked for.
std::atomic<const ConsoleWriter*> consoleWriterPinned{nullptr};

void InstallConsoleWriter(const ConsoleWriter& asked)
{
	const ConsoleWriter* pinned = consoleWriterPinned.load();
	const ConsoleWriter& writer = pinned ? *pinned : asked;
	// Installed records are interned and never freed: a thread that loaded the old
	// pointer just before the swap may still be printing through it.
	static std::mutex internLock;
	// The list is allocated and never deleted, so its records also outlive static destruction. A
	// forward_list does not move its nodes, so pointers handed out earlier stay valid as records
	// are added.
	static std::forward_list<ConsoleWriter>* interned = new std::forward_list<ConsoleWriter>;

	const ConsoleWriter* record = nullptr;
	{
		std::lock_guard<std::mutex> lock(internLock);
		for (const ConsoleWriter& known : *interned)
		{
			if (known == writer)
			{
				record = &known;
				break;
			}
		}
		if (!record)
		{
			interned->push_front(writer);
			record = &interned->front();
		}
	}
	// Release order makes the record's fields visible before the pointer to it. These are two
	// separate stores, so for a moment the slots can name different writers.
	MainConsole.current.store(record, std::memory_order_release);
	DevelConsole.current.store(record, std::memory_order_release);
}

// --------------------------------------------------------------------------------------
// The colour step: -1 keeps the colour; MainConsole's SetColor is told of real changes
// only, also when the text goes elsewhere.
static void ChangeThreadColor(ConsoleColor color)
{
	if (color == Color_Current || color == ConsoleThreadColor)
		return;
	// Stored before the call, so a SetColor that itself prints in this colour finds no change and
	// does not come back here.
	ConsoleThreadColor = color;
	MainConsole->SetColor(color);
}

ConsoleColorGuard::ConsoleColorGuard(ConsoleColor color)
	: newColor(color)
	, savedColor(ConsoleThreadColor)
	, active(true)
{
	// With Color_Current nothing changes here, and Leave then finds the saved colour still in
	// force, so neither end calls SetColor.
	ChangeThreadColor(newColor);
}

ConsoleColorGuard::~ConsoleColorGuard()
{
	Leave();
}

void ConsoleColorGuard::Leave()
{
	if (!active)
		return;
	// Cleared first, so an early Leave followed by the destructor restores the colour only once.
	active = false;
	ChangeThreadColor(savedColor);
}

ConsoleIndentGuard::ConsoleIndentGuard(int amount)
	: amount(amount)
	, active(true)
{
	ConsoleThreadIndent += amount;
}

ConsoleIndentGuard::~ConsoleIndentGuard()
{
	Leave();
}

void ConsoleIndentGuard::Leave()
{
	if (!active)
		return;
	active = false;
	// Subtracts its own amount rather than restoring a saved value, so overlapping guards on a
	// thread may end in any order.
	ConsoleThreadIndent -= amount;
}

// Puts the tabs before the text and after every line feed: with one tab, "a\nb" becomes
// "\ta\n\tb". A line feed at the very end is followed by tabs as well.
wxString ConsoleWriter::IndentText(const wxString& text, int baseIndent)
{
	const int tabs = ConsoleThreadIndent + baseIndent;
	// A negative baseIndent can cancel the thread's indent; a sum of zero or less leaves the text
	// as it is.
	if (tabs <= 0)
		return text;
	const wxString indent(L'\t', tabs);
	wxString result = indent;
	result.reserve(text.length() + tabs);
	for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
	{
		result += *it;
		if (*it == L'\n')
			result += indent;
	}
	return result;
}

// --------------------------------------------------------------------------------------
wxString ConsoleFormatV(const char* fmt, va_list args)
{
	ScopedFormatBuffer buffer;
	FormatToStringV(*buffer, fmt, args);
	return FormatBufferToString(*buffer);
}

wxString ConsoleFormatWV(const wchar_t* fmt, va_list args)
{
	ScopedFormatBuffer buffer;
	FormatBufferAppendWV(*buffer, fmt, args);
	return FormatBufferToString(*buffer);
}

static void WriteIndentedLine(const ConsoleWriter& writer, const wxString& text)
{
	writer.WriteLine(ConsoleWriter::IndentText(text, writer.baseIndent));
}

bool ConsoleWriteLineV(const ConsoleWriterSlot& writer, ConsoleColor color, const char* fmt, va_list args)
{
	// Tested before anything is formatted, so a dropped devel line costs neither the formatting
	// nor a colour change. The result is false whether the line was printed or dropped.
	if (writer.IsDevel() && !DevelLogEnabled)
		return false;
	// One load of the record for the whole line, so an install meanwhile cannot mix two.
	const ConsoleWriter& record = writer.Get();
	ConsoleColorGuard guard(color);
	WriteIndentedLine(record, ConsoleFormatV(fmt, args));
	return false;
}

bool ConsoleWriteLineWV(const ConsoleWriterSlot& writer, ConsoleColor color, const wchar_t* fmt, va_list args)
{
	if (writer.IsDevel() && !DevelLogEnabled)
		return false;
	const ConsoleWriter& record = writer.Get();
	ConsoleColorGuard guard(color);
	WriteIndentedLine(record, ConsoleFormatWV(fmt, args));
	return false;
}

// The enclosing function must name its parameters writer and fmt, and fmt must be the last one
// before the dots, because va_start refers to it. The catch closes the argument list when
// formatting or the writer throws, then passes the exception on.
#define CONSOLE_PRINT_BODY(printer, color) \
	va_list args; \
	va_start(args, fmt); \
	try \
	{ \
		printer(writer, color, fmt, args); \
	} \
	catch (...) \
	{ \
		va_end(args); \
		throw; \
	} \
	va_end(args); \
	return false;

bool ConsoleWriteLine(const ConsoleWriterSlot& writer, const char* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineV, Color_Current)
}

bool ConsoleWriteLineColored(const ConsoleWriterSlot& writer, ConsoleColor color, const char* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineV, color)
}

bool ConsoleError(const ConsoleWriterSlot& writer, const char* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineV, Color_Error)
}

bool ConsoleWarning(const ConsoleWriterSlot& writer, const char* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineV, Color_Warning)
}

bool ConsoleWriteLineW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineWV, Color_Current)
}

bool ConsoleWriteLineColoredW(const ConsoleWriterSlot& writer, ConsoleColor color, const wchar_t* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineWV, color)
}

bool ConsoleErrorW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineWV, Color_Error)
}

bool ConsoleWarningW(const ConsoleWriterSlot& writer, const wchar_t* fmt, ...)
{
	CONSOLE_PRINT_BODY(ConsoleWriteLineWV, Color_Warning)
}

void ConsoleWriteGuestText(const wxString& text)
{
	const ConsoleWriter& record = MainConsole.Get();
	ConsoleColorGuard guard(Color_GuestText);
	// Write instead of WriteLine, and no IndentText: guest output may arrive in pieces of a line,
	// so neither tabs nor a line end are added here.
	record.Write(text);
}

// --------------------------------------------------------------------------------------
static bool AttachedDebuggerOnce()
{
	// Asked once per process; -1 until the question has been answered.
	static std::atomic<int> attached(-1);
	// Relaxed order is enough because the integer is the whole answer. Two threads that both see
	// -1 may each ask the host, and each stores what it was told.
	int known = attached.load(std::memory_order_relaxed);
	if (known < 0)
	{
		known = HostDebuggerAttached() ? 1 : 0;
		attached.store(known, std::memory_order_relaxed);
	}
	return known != 0;
}

// DebuggerWrite reaches the question and the output only through these two pointers, so either can
// be replaced without touching the writer functions.
bool (*consoleDebuggerAttached)() = AttachedDebuggerOnce;
void (*consoleDebuggerOutput)(const char* utf8, std::size_t length) = HostWriteOriginalStderr;

void DebuggerWrite(const wxString& text)
{
	try
	{
		if (!consoleDebuggerAttached())
			return;
	}
	// Not a catch-all: the question reads a file, where a cancellation of the thread may act,
	// and its unwinding must go on. Asked again next time.
	catch (const std::exception&)
	{
		return;
	}
	const wxScopedCharBuffer utf8 = text.utf8_str();
	consoleDebuggerOutput(utf8.data(), utf8.length());
}

void LogFileWrite(const char* utf8Text)
{
	if (!EmuLogFile || !utf8Text)
		return;
	// Collected first, so that the whole text goes to the file in a single fwrite.
	std::string out;
	for (const char* p = utf8Text; *p; ++p)
	{
		// A line feed gets a carriage return only when neither neighbour is one: "a\nb" becomes
		// "a\r\nb", while "\r\n" and "\n\r" stay as they are. The start test keeps p[-1] inside
		// the text, and p[1] is at worst the terminator.
		const bool bareLineFeed = *p == '\n' && !(p > utf8Text && p[-1] == '\r') && p[1] != '\r';
		if (bareLineFeed)
			out += '\r';
		out += *p;
	}
	std::fwrite(out.data(), 1, out.size(), EmuLogFile);
}
