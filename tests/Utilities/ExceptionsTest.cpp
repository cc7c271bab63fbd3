// The exception family: the texts of each class, Clone and Rethrow keeping the
// most-derived type (also across threads), and destructors swallowing errors.
#include "Utilities/Exceptions.h"

#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace
{
	// One instance of each class, with texts that tell copies apart.
	template <typename T>
	T MakeSample()
	{
		// T needs a default constructor and both public message fields; the type name in each text
		// makes the samples differ from class to class.
		T ex;
		ex.diagnosticMsg = wxString(L"diag of ") + typeid(T).name();
		ex.userMsg = wxString(L"user of ") + typeid(T).name();
		return ex;
	}

	// Rethrow through the base must throw a T carrying both texts of the expected one.
	template <typename T>
	void ExpectRethrowsAs(const Exception::BaseException& thrower, const T& expected)
	{
		try
		{
			// The call goes through the base reference, so only a virtual Rethrow that throws its
			// own class reaches the handler below. An exception of an unrelated type leaves this
			// helper and fails the calling test.
			thrower.Rethrow();
			FAIL() << "Rethrow returned";
		}
		catch (const T& caught)
		{
			// The handler also accepts classes derived from T, so typeid pins down the exact type.
			EXPECT_EQ(typeid(caught), typeid(T));
			EXPECT_EQ(caught.diagnosticMsg, expected.diagnosticMsg);
			EXPECT_EQ(caught.userMsg, expected.userMsg);
		}
	}

	template <typename T>
	class ExceptionTypeTest : public ::testing::Test
	{
	};

	// Each class listed here runs through all four typed tests below. It must suit MakeSample and
	// have Clone, Rethrow and SetMessages.
	typedef ::testing::Types<Exception::RuntimeError, Exception::OutOfMemory, Exception::ParseError,
		Exception::CancelEvent, Exception::Stream, Exception::BadStream, Exception::CannotCreateStream,
		Exception::FileNotFound, Exception::EndOfStream, Exception::WinApiError, Exception::BaseThreadError,
		Exception::ThreadCreationError>
		AllExceptionTypes;
	TYPED_TEST_SUITE(ExceptionTypeTest, AllExceptionTypes);
}

TYPED_TEST(ExceptionTypeTest, CloneThroughBaseKeepsTypeAndTexts)
{
	const TypeParam original = MakeSample<TypeParam>();
	const Exception::BaseException& base = original;
	// Clone hands over a heap copy that the caller owns; unique_ptr deletes it through the base
	// class.
	std::unique_ptr<Exception::BaseException> copy(base.Clone());
	EXPECT_EQ(typeid(*copy), typeid(TypeParam));
	EXPECT_EQ(copy->diagnosticMsg, original.diagnosticMsg);
	EXPECT_EQ(copy->userMsg, original.userMsg);
	// The formatted texts can also draw on fields beyond the two messages, such as a stream name
	// or an error number, so they are compared too.
	EXPECT_EQ(copy->FormatDiagnostic(), original.FormatDiagnostic());
	EXPECT_EQ(copy->FormatForUser(), original.FormatForUser());
}

TYPED_TEST(ExceptionTypeTest, RethrowThroughBaseThrowsMostDerivedType)
{
	const TypeParam original = MakeSample<TypeParam>();
	ExpectRethrowsAs<TypeParam>(original, original);
}

TYPED_TEST(ExceptionTypeTest, SetMessagesChainsWithoutSlicing)
{
	try
	{
		// A throw copies the static type of its expression. SetMessages must therefore return the
		// concrete class: a base reference here would cut the object down to its base before it is
		// thrown.
		throw MakeSample<TypeParam>().SetMessages("chained text");
	}
	catch (const Exception::BaseException& caught)
	{
		EXPECT_EQ(typeid(caught), typeid(TypeParam));
		EXPECT_EQ(caught.diagnosticMsg, L"chained text");
		EXPECT_EQ(caught.userMsg, L"chained text"); // no locale: the translation is the text
	}
}

TYPED_TEST(ExceptionTypeTest, CarriedToAnotherThreadAndRethrownThere)
{
	// captured.get() blocks until the worker ends, so a stuck worker would otherwise hang the test
	// run.
	Watchdog watchdog(30, "the worker thread");
	// The worker catches through the base and keeps a named clone; this thread throws it.
	std::future<Exception::BaseException*> captured = std::async(std::launch::async, [] {
		try
		{
			throw MakeSample<TypeParam>();
		}
		catch (const Exception::BaseException& ex)
		{
			// The caught object ends with its handler, so the worker returns a heap clone. The %s
			// is part of the thread name and must survive as plain text.
			return Exception::CloneWithThreadName(ex, L"EE Core %s");
		}
		// The cast gives both return statements the same pointer type, which the lambda's deduced
		// return type requires.
		return static_cast<Exception::BaseException*>(nullptr);
	});
	// The future carries a raw pointer, so ownership is taken up at once, before an assertion can
	// leave the test.
	std::unique_ptr<Exception::BaseException> carried(captured.get());
	ASSERT_NE(carried, nullptr);
	TypeParam expected = MakeSample<TypeParam>();
	// The thread name is appended to the diagnostic text alone; the user text must arrive
	// unchanged.
	expected.diagnosticMsg += L"(thread:EE Core %s)";
	ExpectRethrowsAs<TypeParam>(*carried, expected);
}

TEST(ExceptionsTest, StreamNameSettersChainWithoutSlicing)
{
	try
	{
		// The narrow name is decoded as UTF-8: its bytes c3 a9 become one character, so nine bytes
		// give eight characters. The setter must also return FileNotFound, or the throw would
		// slice it.
		throw Exception::FileNotFound().SetStreamName("caf\xc3\xa9.bin");
	}
	catch (const Exception::Stream& caught)
	{
		EXPECT_EQ(typeid(caught), typeid(Exception::FileNotFound));
		EXPECT_EQ(caught.streamName, wxString::FromUTF8("caf\xc3\xa9.bin"));
	}
	try
	{
		throw Exception::EndOfStream().SetStreamName(wxString(L"tail.dat"));
	}
	catch (const Exception::BaseException& caught)
	{
		EXPECT_EQ(typeid(caught), typeid(Exception::EndOfStream));
	}
}

TEST(ExceptionsTest, RuntimeErrorFromStdException)
{
	const std::runtime_error what("vector too long");
	const Exception::RuntimeError plain(what);
	EXPECT_EQ(plain.FormatDiagnostic(), L"STL Runtime Error: vector too long");
	EXPECT_EQ(plain.FormatForUser(), plain.FormatDiagnostic());
	// The optional second argument goes in parentheses before the colon, and the what() text
	// follows unchanged.
	const Exception::RuntimeError prefixed(what, L"Loader");
	EXPECT_EQ(prefixed.FormatDiagnostic(), L"STL Runtime Error (Loader): vector too long");
	EXPECT_EQ(prefixed.FormatForUser(), prefixed.FormatDiagnostic());
}

TEST(ExceptionsTest, OutOfMemoryTexts)
{
	const Exception::OutOfMemory plain;
	EXPECT_EQ(plain.FormatDiagnostic(), L"Out of memory?!");
	EXPECT_EQ(plain.FormatForUser(), L"Out of memory?!");

	const Exception::OutOfMemory named(L"recompiler cache");
	EXPECT_EQ(named.allocDescription, L"recompiler cache");
	EXPECT_EQ(named.FormatDiagnostic(), L"Out of memory exception, while allocating the recompiler cache.");
	EXPECT_EQ(named.FormatForUser(),
		L"Memory allocation failure!  Your system has insufficient memory or resources to meet Orvex's lofty needs."
		L"\n\nInternal allocation descriptor: recompiler cache");

	Exception::OutOfMemory noUserText(L"x");
	// With the user text emptied, FormatForUser falls back to the stored diagnostic message.
	noUserText.userMsg.clear();
	EXPECT_EQ(noUserText.FormatForUser(), noUserText.diagnosticMsg);
}

TEST(ExceptionsTest, PercentSignsInNamesStayText)
{
	// Names come from anywhere (file names, user input); none may act as a format.
	const Exception::OutOfMemory memory(L"100%s %d %n buffer");
	EXPECT_EQ(memory.FormatDiagnostic(), L"Out of memory exception, while allocating the 100%s %d %n buffer.");

	Exception::OutOfMemory plainText;
	plainText.diagnosticMsg = L"50% of %d done";
	EXPECT_EQ(plainText.FormatDiagnostic(), L"50% of %d done");

	Exception::ThreadCreationError thread;
	// Only %s is replaced, by the thread's name; %d and %x stay as they are, which a printf-style
	// call would not allow.
	thread.diagnosticMsg = L"%d %s %x";
	EXPECT_EQ(thread.FormatDiagnostic(), L"%d Null Thread Object %x");
}

TEST(ExceptionsTest, CancelEventPrefixesBothTexts)
{
	const Exception::CancelEvent ex(L"user closed the dialog");
	EXPECT_EQ(ex.FormatDiagnostic(), L"Action canceled: user closed the dialog");
	EXPECT_EQ(ex.FormatForUser(), L"Action canceled: user closed the dialog");
}

TEST(ExceptionsTest, StreamTexts)
{
	const Exception::Stream unnamed;
	// Without a name the diagnostic keeps its label with nothing after it, while the user text
	// leaves out the path part altogether.
	EXPECT_EQ(unnamed.FormatDiagnostic(), L"General file operation error.\n\tFile/Object: ");
	EXPECT_EQ(unnamed.FormatForUser(), L"");

	const Exception::FileNotFound missing(L"/bios/scph.bin");
	EXPECT_EQ(missing.FormatDiagnostic(), L"File not found.\n\tFile/Object: /bios/scph.bin");
	// FileNotFound has no user message of its own here, so the text starts with the blank line
	// that normally separates message and path.
	EXPECT_EQ(missing.FormatForUser(), L"\n\nPath: /bios/scph.bin");

	const Exception::BadStream bad(L"state.gz");
	EXPECT_EQ(bad.diagnosticMsg, L"File data is corrupted or incomplete, or the stream connection closed unexpectedly.");
	EXPECT_EQ(bad.FormatForUser(), bad.diagnosticMsg + L"\n\nPath: state.gz");

	const Exception::CannotCreateStream create(L"out.bin");
	EXPECT_EQ(create.FormatForUser(), L"File could not be created or opened.\n\nPath: out.bin");
	EXPECT_EQ(Exception::CannotCreateStream().diagnosticMsg, L"File could not be created or opened.");

	const Exception::EndOfStream end(L"a.iso");
	EXPECT_EQ(end.FormatDiagnostic(), L"Unexpected end of file or stream.\n\tFile/Object: a.iso");
}

TEST(ExceptionsTest, WinApiErrorTextsComeFromTheHostErrorNumber)
{
	// The constructor picks up errno, so it must be set before each object is built. Zero counts
	// as no error number and gives the text for an unassigned one.
	errno = 0;
	const Exception::WinApiError none;
	EXPECT_EQ(none.errorCode, 0);
	EXPECT_EQ(none.FormatDiagnostic(), L"Unspecified Windows API error.\n\tNo valid error number was assigned to this exception!");

	errno = ENOENT;
	const Exception::WinApiError missing;
	EXPECT_EQ(missing.errorCode, ENOENT);
	// The expected text is built from the host's own strerror, so the test does not depend on its
	// wording.
	const wxString expected = wxString::Format(L"Win32 Error #%d: ", ENOENT) + wxString::FromUTF8(std::strerror(ENOENT));
	EXPECT_EQ(missing.ErrorText(), expected);
	EXPECT_EQ(missing.FormatForUser(), L"\n\n" + expected);

	// The host has no message for this number, so ErrorText reports the bare number with a
	// fallback note.
	errno = 98765;
	const Exception::WinApiError unknown;
	EXPECT_EQ(unknown.ErrorText(), L"Win32 Error #98765 (no text msg available)");
}

TEST(ExceptionsTest, ThreadErrorsNameTheThread)
{
	const Exception::ThreadCreationError ex;
	EXPECT_EQ(ex.FormatDiagnostic(),
		L"Thread creation failure.  An unspecified error occurred while trying to create the Null Thread Object thread.");
	EXPECT_EQ(ex.FormatForUser(), ex.FormatDiagnostic());
}

namespace
{
	// A minimal concrete guest error with fixed answers. Rethrow and Clone are written in this
	// class so that *this has the full type and neither the throw nor the copy slices it.
	class GuestFault : public Exception::Ps2Generic
	{
	public:
		u32 ProgramCounter() const override { return 0xbfc00000; }
		bool InBranchDelay() const override { return false; }
		void Rethrow() const override { throw *this; }
		GuestFault* Clone() const override { return new GuestFault(*this); }
	};
}

TEST(ExceptionsTest, GuestErrorsPassHostErrorHandlers)
{
	GuestFault fault;
	fault.message = L"address error";
	bool caughtAsGuest = false;
	try
	{
		// The inner handler would match first if Ps2Generic derived from BaseException. Since it
		// must not, the fault passes through to the outer handler.
		try
		{
			fault.Rethrow();
		}
		catch (const Exception::BaseException&)
		{
			FAIL() << "a guest error was caught as a host error";
		}
	}
	catch (const Exception::Ps2Generic& ex)
	{
		// Without this flag, the checks in this handler would be skipped unnoticed if nothing were
		// thrown.
		caughtAsGuest = true;
		EXPECT_EQ(ex.MessageText(), L"address error");
		EXPECT_EQ(ex.ProgramCounter(), 0xbfc00000u);
	}
	EXPECT_TRUE(caughtAsGuest);
}

namespace
{
	struct ThrowsInDestructor
	{
		bool useStd;
		// Destructors are noexcept by default, so an exception that escaped this one would
		// terminate the program.
		~ThrowsInDestructor()
		{
			try
			{
				if (useStd)
					throw std::logic_error("bad order");
				throw Exception::FileNotFound(L"gone.bin");
			}
			// The macro supplies the catch clauses that complete the try block, so it must follow
			// the closing brace directly.
			DestructorCatchAll("ThrowsInDestructor::~ThrowsInDestructor")
		}
	};
}

TEST(ExceptionsTest, DestructorCatchAllReportsAsErrors)
{
	// The capture must exist before the objects are destroyed, as each inner block ends by running
	// a destructor that writes its report.
	CaptureWriter capture;
	{
		ThrowsInDestructor object{false};
	}
	{
		ThrowsInDestructor object{true};
	}
	const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
	// Each swallowed error writes two lines, a heading and its text, so two objects give four. The
	// assertion stops the test before a missing line is indexed.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[0].text, L"Unhandled BaseException in ThrowsInDestructor::~ThrowsInDestructor (ignored!):");
	EXPECT_EQ(lines[1].text, L"File not found.\n\tFile/Object: gone.bin");
	EXPECT_EQ(lines[2].text, L"Unhandled std::exception in ThrowsInDestructor::~ThrowsInDestructor (ignored!):");
	EXPECT_EQ(lines[3].text, L"bad order");
	for (const WriterEvent& line : lines)
		EXPECT_EQ(line.color, Color_Error);
}
