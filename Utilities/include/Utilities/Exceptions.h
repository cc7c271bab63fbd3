// The exception family of the system: every error that crosses a function boundary is
// one of these, thrown by value, caught by reference, and carried across threads by
// Clone and Rethrow.
#pragma once

#include "Utilities/Types.h"

#include <exception>
#include <wx/string.h>

namespace Threading
{
	class rvThread;
}

// Every concrete exception class puts this in its body: Rethrow and Clone keep the
// most-derived type (a missing one would slice the error when it crosses a thread), and
// SetMessages returns the class itself so that "throw X().SetMessages(...)" throws an X.
#define ORVEX_EXCEPTION_CLONE(classname) \
	void Rethrow() const override { throw *this; } \
	classname* Clone() const override { return new classname(*this); } \
	classname& SetMessages(const char* english) \
	{ \
		BaseException::SetMessages(english); \
		return *this; \
	}

// Stream classes add this as well, so that the chained stream-name setters return the
// class itself.
#define ORVEX_STREAM_EXCEPTION_CLONE(classname) \
	ORVEX_EXCEPTION_CLONE(classname) \
	classname& SetStreamName(const char* utf8Name) override \
	{ \
		Stream::SetStreamName(utf8Name); \
		return *this; \
	} \
	classname& SetStreamName(const wxString& name) override \
	{ \
		Stream::SetStreamName(name); \
		return *this; \
	}

namespace Exception
{
	// Fills the first "%s" of a stored text with a name, as text: a '%' inside the stored
	// text or inside the name is never taken as a format (stored texts come from throw
	// sites and may hold anything).
	wxString SubstituteName(const wxString& text, const wxString& name);

	class BaseException;

	// The copy of an error that escaped a worker thread, as the waiting thread gets it:
	// "(thread:NAME)" appended to its developer text (the name as text, never a format).
	BaseException* CloneWithThreadName(const BaseException& ex, const wxString& threadName);

	class BaseException
	{
	public:
		wxString diagnosticMsg; // untranslated, for logs
		wxString userMsg;       // translated, for dialogs; may be empty

		virtual ~BaseException() = 0;
		virtual wxString FormatDiagnostic() const;
		virtual wxString FormatForUser() const;
		virtual void Rethrow() const = 0;
		virtual BaseException* Clone() const = 0;

		// userMsg = the translation of the text, diagnosticMsg = the text itself.
		BaseException& SetMessages(const char* english);

	protected:
		BaseException() = default;
		BaseException(const BaseException&) = default;
		BaseException& operator=(const BaseException&) = default;
	};

	class RuntimeError : public BaseException
	{
	public:
		RuntimeError() = default;
		explicit RuntimeError(const std::exception& ex, const wxString& prefix = wxString());
		ORVEX_EXCEPTION_CLONE(RuntimeError)
	};

	// The error of every failed allocation; allocDescription names what was allocated.
	class OutOfMemory : public RuntimeError
	{
	public:
		wxString allocDescription;

		OutOfMemory();
		explicit OutOfMemory(const wxString& description);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(OutOfMemory)
	};

	class ParseError : public RuntimeError
	{
	public:
		ParseError();
		ORVEX_EXCEPTION_CLONE(ParseError)
	};

	class CancelEvent : public RuntimeError
	{
	public:
		explicit CancelEvent(const wxString& message = wxString());
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(CancelEvent)
	};

	class Stream : public RuntimeError
	{
	public:
		wxString streamName;

		Stream();
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(Stream)
		virtual Stream& SetStreamName(const char* utf8Name);
		virtual Stream& SetStreamName(const wxString& name);
	};

	class BadStream : public Stream
	{
	public:
		BadStream();
		explicit BadStream(const wxString& name);
		ORVEX_STREAM_EXCEPTION_CLONE(BadStream)
	};

	class CannotCreateStream : public Stream
	{
	public:
		CannotCreateStream();
		explicit CannotCreateStream(const wxString& name);
		ORVEX_STREAM_EXCEPTION_CLONE(CannotCreateStream)
	};

	class FileNotFound : public CannotCreateStream
	{
	public:
		FileNotFound();
		explicit FileNotFound(const wxString& name);
		ORVEX_STREAM_EXCEPTION_CLONE(FileNotFound)
	};

	class EndOfStream : public Stream
	{
	public:
		explicit EndOfStream(const wxString& name = wxString());
		ORVEX_STREAM_EXCEPTION_CLONE(EndOfStream)
	};

	// A failed host call; errorCode is the host's error number (errno) at construction.
	class WinApiError : public RuntimeError
	{
	public:
		int errorCode;

		WinApiError();
		wxString ErrorText() const;
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(WinApiError)
	};

	// Both texts take the thread's name in their "%s".
	class BaseThreadError : public RuntimeError
	{
	public:
		Threading::rvThread* thread; // not owned; may be null

		BaseThreadError();
		explicit BaseThreadError(Threading::rvThread* thread);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(BaseThreadError)
	};

	class ThreadCreationError : public BaseThreadError
	{
	public:
		explicit ThreadCreationError(Threading::rvThread* thread = nullptr);
		ORVEX_EXCEPTION_CLONE(ThreadCreationError)
	};

	// Root of the emulated CPU's errors; deliberately not a BaseException, so handlers of
	// host errors let them pass.
	class Ps2Generic
	{
	public:
		wxString message;

		virtual ~Ps2Generic() = default;
		virtual u32 ProgramCounter() const = 0;
		virtual bool InBranchDelay() const = 0;
		virtual wxString MessageText() const;
		virtual void Rethrow() const = 0;
		virtual Ps2Generic* Clone() const = 0;
	};
}

// Destructors that call code which may throw wrap it in these: the error is written to
// the console as an error with the function's name and nothing leaves the destructor.
void ReportDestructorException(const char* function, const Exception::BaseException& ex);
void ReportDestructorException(const char* function, const std::exception& ex);

#define DestructorCatchAll(function) \
	catch (const Exception::BaseException& destructorEx) \
	{ \
		ReportDestructorException(function, destructorEx); \
	} \
	catch (const std::exception& destructorEx) \
	{ \
		ReportDestructorException(function, destructorEx); \
	}
