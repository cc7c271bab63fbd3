// The exception family's texts: construction, the developer and user formatters, and
// the reports of errors swallowed by destructors.
#include "Utilities/Exceptions.h"

#include "Utilities/Console.h"
#include "Utilities/HostErrors.h"
#include "Utilities/StringUtils.h"
#include "Utilities/Translation.h"
#include "Utilities/rvThread.h"

// Gives each exception a developer text and, for some types, a translated user text, and joins
// them with names, paths or error codes when a formatter is called. Because the joining happens
// that late, a handler can still set the stream name or the messages on an exception it has
// caught. SubstituteName replaces just the first %s by plain insertion, so percent signs in a name
// are harmless and a text without %s comes back unchanged. Errors caught in destructors are
// printed to the console instead of being passed on.
wxString Exception::SubstituteName(const wxString& text, const wxString& name)
{
	const size_t at = text.find(L"%s");
	if (at == wxString::npos)
		return text;
	wxString result(text, 0, at);
	result += name;
	result.append(text, at + 2, wxString::npos);
	return result;
}

Exception::BaseException* Exception::CloneWithThreadName(const BaseException& ex, const wxString& threadName)
{
	BaseException* clone = ex.Clone();
	// The thread tag goes on the clone's developer text only; ex itself and the user text stay as
	// they were.
	clone->diagnosticMsg += L"(thread:" + threadName + L")";
	return clone;
}

// --------------------------------------------------------------------------------------
Exception::BaseException::~BaseException() = default;

wxString Exception::BaseException::FormatDiagnostic() const
{
	return diagnosticMsg;
}

wxString Exception::BaseException::FormatForUser() const
{
	// A type that sets only diagnosticMsg and keeps this formatter still has something to show the
	// user.
	return userMsg.empty() ? diagnosticMsg : userMsg;
}

// Sets both texts from one string: userMsg is its translation, diagnosticMsg stays in English. A
// null pointer empties both.
Exception::BaseException& Exception::BaseException::SetMessages(const char* english)
{
	userMsg = TranslateToString(english);
	diagnosticMsg = english ? FromUtf8(english) : wxString();
	return *this;
}

// --------------------------------------------------------------------------------------
Exception::RuntimeError::RuntimeError(const std::exception& ex, const wxString& prefix)
{
	diagnosticMsg = L"STL Runtime Error";
	// With the prefix "Init" and a what() of "bad cast" the text is "STL Runtime Error (Init): bad
	// cast"; an empty prefix drops the brackets.
	if (!prefix.empty())
		diagnosticMsg += L" (" + prefix + L")";
	diagnosticMsg += L": " + FromUtf8(ex.what());
}

Exception::OutOfMemory::OutOfMemory()
{
	diagnosticMsg = L"Out of memory?!";
}

Exception::OutOfMemory::OutOfMemory(const wxString& description)
	: allocDescription(description)
{
	// Kept unformatted: the description is filled in as text when the error is shown.
	diagnosticMsg = L"Out of memory exception, while allocating the %s.";
	userMsg = TranslateText("Memory allocation failure!  Your system has insufficient memory or resources to meet Orvex's lofty needs.");
}

wxString Exception::OutOfMemory::FormatDiagnostic() const
{
	// A description of "code cache" turns the stored text into "Out of memory exception, while
	// allocating the code cache." The default constructor's text has no %s, so it comes back
	// unchanged.
	return SubstituteName(diagnosticMsg, allocDescription);
}

wxString Exception::OutOfMemory::FormatForUser() const
{
	// Without a user text the descriptor line is left out too, and diagnosticMsg is shown as it is
	// stored.
	if (userMsg.empty())
		return BaseException::FormatForUser();
	return userMsg + L"\n\nInternal allocation descriptor: " + allocDescription;
}

Exception::ParseError::ParseError()
{
	diagnosticMsg = L"Parse error";
}

Exception::CancelEvent::CancelEvent(const wxString& message)
{
	diagnosticMsg = message;
}

wxString Exception::CancelEvent::FormatDiagnostic() const
{
	return L"Action canceled: " + diagnosticMsg;
}

wxString Exception::CancelEvent::FormatForUser() const
{
	// userMsg plays no part here: the user sees the same text as the developer.
	return L"Action canceled: " + diagnosticMsg;
}

// --------------------------------------------------------------------------------------
Exception::Stream::Stream()
{
	diagnosticMsg = L"General file operation error.";
}

wxString Exception::Stream::FormatDiagnostic() const
{
	// The line is added even when streamName is empty, unlike the path in FormatForUser.
	return diagnosticMsg + L"\n\tFile/Object: " + streamName;
}

wxString Exception::Stream::FormatForUser() const
{
	// No fall-back to the developer text: a stream error without a user text shows the path.
	wxString text = userMsg;
	// Translated before the path goes in, so the lookup text is the fixed "Path: %s" and not a
	// different string for every file.
	if (!streamName.empty())
		text += L"\n\n" + SubstituteName(TranslateText("Path: %s"), streamName);
	return text;
}

Exception::Stream& Exception::Stream::SetStreamName(const char* utf8Name)
{
	streamName = utf8Name ? FromUtf8(utf8Name) : wxString();
	return *this;
}

Exception::Stream& Exception::Stream::SetStreamName(const wxString& name)
{
	streamName = name;
	return *this;
}

static const char badStreamText[] = "File data is corrupted or incomplete, or the stream connection closed unexpectedly.";
static const char cannotCreateText[] = "File could not be created or opened.";

Exception::BadStream::BadStream()
{
	// Sets the developer text only; the constructor that takes a name sets both texts through
	// SetMessages.
	diagnosticMsg = badStreamText;
}

Exception::BadStream::BadStream(const wxString& name)
{
	streamName = name;
	SetMessages(badStreamText);
}

Exception::CannotCreateStream::CannotCreateStream()
{
	diagnosticMsg = cannotCreateText;
}

Exception::CannotCreateStream::CannotCreateStream(const wxString& name)
{
	streamName = name;
	SetMessages(cannotCreateText);
}

Exception::FileNotFound::FileNotFound()
{
	diagnosticMsg = L"File not found.";
}

Exception::FileNotFound::FileNotFound(const wxString& name)
{
	streamName = name;
	diagnosticMsg = L"File not found.";
	userMsg.clear();
}

Exception::EndOfStream::EndOfStream(const wxString& name)
{
	streamName = name;
	SetMessages("Unexpected end of file or stream.");
}

// --------------------------------------------------------------------------------------
Exception::WinApiError::WinApiError()
	: errorCode(HostLastError())
{
	// The error code was already read in the initialiser list, because building this string could
	// itself make system calls that change the last error.
	diagnosticMsg = L"Unspecified Windows API error.";
}

wxString Exception::WinApiError::ErrorText() const
{
	// Zero means that no code was recorded, so the host is not asked for a text. A code the host
	// has no text for is still shown by its number.
	if (errorCode == 0)
		return L"No valid error number was assigned to this exception!";
	const wxString text = HostErrorText(errorCode);
	if (text.empty())
		return wxString::Format(L"Win32 Error #%d (no text msg available)", errorCode);
	// The host's text is appended after formatting, so a percent sign in it is not taken as a
	// format specifier.
	return wxString::Format(L"Win32 Error #%d: ", errorCode) + text;
}

wxString Exception::WinApiError::FormatDiagnostic() const
{
	return diagnosticMsg + L"\n\t" + ErrorText();
}

wxString Exception::WinApiError::FormatForUser() const
{
	return userMsg + L"\n\n" + ErrorText();
}

// --------------------------------------------------------------------------------------
Exception::BaseThreadError::BaseThreadError()
	: thread(nullptr)
{
}

Exception::BaseThreadError::BaseThreadError(Threading::rvThread* thread)
	: thread(thread)
{
}

wxString Exception::BaseThreadError::FormatDiagnostic() const
{
	// The name is looked up now, through the bare pointer kept since construction, so the thread
	// object must still exist when the text is asked for. A null thread reads "Null Thread
	// Object".
	return SubstituteName(diagnosticMsg, Threading::ThreadNameOf(thread));
}

wxString Exception::BaseThreadError::FormatForUser() const
{
	return SubstituteName(userMsg, Threading::ThreadNameOf(thread));
}

Exception::ThreadCreationError::ThreadCreationError(Threading::rvThread* thread)
	: BaseThreadError(thread)
{
	// SetMessages does no formatting, so the %s stays in both texts until a formatter puts in the
	// thread's name. A translation has to keep the %s for the name to appear.
	SetMessages("Thread creation failure.  An unspecified error occurred while trying to create the %s thread.");
}

// --------------------------------------------------------------------------------------
wxString Exception::Ps2Generic::MessageText() const
{
	return message;
}

// Prints instead of throwing, since an exception that leaves a destructor during unwinding
// terminates the program.
void ReportDestructorException(const char* function, const Exception::BaseException& ex)
{
	ConsoleError(MainConsole, "Unhandled BaseException in %s (ignored!):", function);
	// Passed as an argument and not as the format, so percent signs in the message print
	// unchanged.
	ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
}

void ReportDestructorException(const char* function, const std::exception& ex)
{
	ConsoleError(MainConsole, "Unhandled std::exception in %s (ignored!):", function);
	ConsoleError(MainConsole, "%s", ex.what());
}
