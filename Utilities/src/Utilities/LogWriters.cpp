// The log-file writer and the original-standard-error writer, installed by the program
// until its log window exists.
#include "Utilities/LogWriters.h"

#include "Utilities/HostDebugger.h"

#include <mutex>

// One lock for both writers: lines of concurrent threads stay whole.
static std::mutex writeLock;

static void FileWriter_Write(const wxString& text)
{
	std::lock_guard<std::mutex> lock(writeLock);
	LogFileWrite(text.utf8_str());
	// A line the emulated program ends itself is on disk as soon as one of ours.
	if (EmuLogFile && text.EndsWith(L"\n"))
		std::fflush(EmuLogFile);
}

// Each line is on disk when the call returns: the log must survive a crash.
static void FileWriter_WriteLine(const wxString& text)
{
	std::lock_guard<std::mutex> lock(writeLock);
	LogFileWrite((text + L"\n").utf8_str());
	if (EmuLogFile)
		std::fflush(EmuLogFile);
}

static void FileWriter_Newline()
{
	FileWriter_Write(L"\n");
}

static void Writer_SetColor(ConsoleColor)
{
}

// Neither the file nor the standard error stream has a title to set.
static void Writer_IgnoreTitle(const wxString&)
{
}

const ConsoleWriter ConsoleWriter_File = {
	FileWriter_Write,
	FileWriter_WriteLine,
	Writer_SetColor,
	FileWriter_Write,
	FileWriter_Newline,
	Writer_IgnoreTitle, // a file has no title
	0,
};

static void StderrWriter_Write(const wxString& text)
{
	const wxScopedCharBuffer utf8 = text.utf8_str();
	std::lock_guard<std::mutex> lock(writeLock);
	HostWriteOriginalStderr(utf8.data(), utf8.length());
}

static void StderrWriter_WriteLine(const wxString& text)
{
	StderrWriter_Write(text + L"\n");
}

static void StderrWriter_Newline()
{
	StderrWriter_Write(L"\n");
}

const ConsoleWriter ConsoleWriter_Stderr = {
	StderrWriter_Write,
	StderrWriter_WriteLine,
	Writer_SetColor,
	StderrWriter_Write,
	StderrWriter_Newline,
	Writer_IgnoreTitle,
	0,
};
