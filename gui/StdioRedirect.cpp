// The standard-stream capture (see StdioRedirect.h). The stream's descriptor is made a copy
// of the pipe's write end, with a duplicate of its earlier target kept to put back; the
// stdio stream itself stays the same record and only becomes unbuffered.
#include "StdioRedirect.h"

#include "Utilities/HostErrors.h"
#include "Utilities/HostPipes.h"

#include <string>
#include <thread>
#include <wx/strconv.h>

namespace
{
	// Bytes of a short read before the reader looks for more, and the total it gathers.
	constexpr long ShortRead = 3;
	constexpr long GatherLimit = 2017;

	[[noreturn]] void ThrowHostError(const char* text)
	{
		Exception::WinApiError error;
		error.SetMessages(text);
		throw error;
	}
}

std::size_t CompleteUtf8Length(const char* bytes, std::size_t length)
{
	std::size_t lead = length;
	std::size_t continuations = 0;
	while (lead > 0 && continuations < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
	{
		--lead;
		++continuations;
	}
	if (lead == 0)
		return length;
	const unsigned char first = static_cast<unsigned char>(bytes[lead - 1]);
	const std::size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
	// An ASCII byte or a whole sequence ends the text; a lead byte still waiting for its
	// continuation bytes goes to the next chunk.
	return needed > continuations + 1 ? lead - 1 : length;
}

// ----------------------------------------------------------------------------------------

StdioPipeReaderThread::StdioPipeReaderThread(StdioPipeRedirector& owner, const int& readEnd, ConsoleColor color)
	: owner(owner)
	, readEnd(readEnd)
	, color(color)
{
	SetName(color == 0 ? L"Redirect_Stdout" : L"Redirect_Stderr");
}

StdioPipeReaderThread::~StdioPipeReaderThread()
{
	Cancel(true);
}

void StdioPipeReaderThread::ExecuteTask()
{
	HostLowerThreadPriority();
	const int fd = readEnd;
	if (fd < 0)
		return;
	char buffer[ChunkBytes];
	// An incomplete UTF-8 sequence at a chunk's end, kept for the next chunk.
	std::size_t carried = 0;
	const wxMBConvUTF8 utf8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
	try
	{
		for (;;)
		{
			const long got = HostDescriptorRead(fd, buffer + carried, ChunkBytes - carried);
			if (got == 0)
				return; // every write end is closed
			if (got < 0)
				ThrowHostError("ReadFile from pipe failed.");
			long total = static_cast<long>(carried) + got;
			// A stream written a character at a time reaches the log in lines.
			if (got <= ShortRead)
			{
				while (total < GatherLimit)
				{
					std::this_thread::yield();
					TestCancel();
					const int waiting = HostPipeBytesWaiting(fd);
					if (waiting < 0)
						ThrowHostError("Error peeking Pipe.");
					if (waiting == 0)
						break;
					const long more = HostDescriptorRead(fd, buffer + total, std::min<long>(waiting, ChunkBytes - total));
					if (more <= 0)
						break;
					total += more;
				}
			}
			const std::size_t complete = CompleteUtf8Length(buffer, total);
			{
				// By its length: a zero byte inside is text like any other.
				ConsoleColorGuard guard(color);
				MainConsole->WriteFromStdout(wxString(buffer, utf8, complete));
			}
			carried = total - complete;
			for (std::size_t i = 0; i < carried; ++i)
				buffer[i] = buffer[complete + i];
			TestCancel();
		}
	}
	catch (const Exception::RuntimeError& ex)
	{
		owner.RestoreStream();
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
}

// ----------------------------------------------------------------------------------------

StdioPipeRedirector::StdioPipeRedirector(FILE* stream)
	: standardFd(stream == stdout ? 1 : 2)
	, stream(stream)
{
	try
	{
		if (!HostPipeCreate(readEnd, writeEnd))
			ThrowHostError("CreatePipe failed.");
		std::fflush(stream);
		savedFd = HostDescriptorDuplicate(standardFd);
		if (savedFd < 0 || !HostDescriptorCopyOnto(writeEnd, standardFd))
			ThrowHostError("SetStdHandle failed.");
		std::setvbuf(stream, nullptr, _IONBF, 0);
		reader.reset(new StdioPipeReaderThread(*this, readEnd, stream == stdout ? 0 : 2));
		reader->Start();
	}
	catch (const Exception::BaseThreadError& ex)
	{
		Cleanup();
		Exception::RuntimeError error;
		error.diagnosticMsg = ex.FormatDiagnostic();
		error.userMsg = ex.FormatForUser();
		throw error;
	}
	catch (Exception::BaseException& ex)
	{
		Cleanup();
		ex.diagnosticMsg = wxString(stream == stdout ? L"STDOUT" : L"STDERR") + L" Redirection Init failed: " + ex.diagnosticMsg;
		throw;
	}
	catch (...)
	{
		Cleanup();
		throw;
	}
}

StdioPipeRedirector::~StdioPipeRedirector()
{
	Cleanup();
}

void StdioPipeRedirector::RestoreStream()
{
	std::lock_guard<std::mutex> lock(restoreLock);
	if (savedFd < 0)
		return;
	std::fflush(stream);
	HostDescriptorCopyOnto(savedFd, standardFd);
	HostDescriptorClose(savedFd);
	savedFd = -1;
}

void StdioPipeRedirector::Cleanup()
{
	RestoreStream();
	// With the write end gone the reader reads end of file, unless a child process still
	// holds the pipe: the cancel ends it then.
	HostDescriptorClose(writeEnd);
	writeEnd = -1;
	if (reader)
		reader->Cancel(true);
	HostDescriptorClose(readEnd);
	readEnd = -1;
}

PipeRedirectionBase* NewPipeRedirector(FILE* stream)
{
	try
	{
		return new StdioPipeRedirector(stream);
	}
	catch (const Exception::RuntimeError& ex)
	{
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
	return nullptr;
}
