// Console log sources: the descriptor accessors, the line writer and the thread log.
#include "Utilities/LogSources.h"

#include "Utilities/Translation.h"

#include <cstdarg>

wxString BaseLogSource::GetShortName() const
{
	// A source without a short name of its own shows its full name.
	return descriptor->shortName ? wxString(descriptor->shortName) : GetName();
}

wxString BaseLogSource::GetName() const
{
	return descriptor->name;
}

wxString BaseLogSource::GetDescription() const
{
	if (!descriptor->description)
		return wxString();
	// The descriptor holds the untranslated text; translation happens on each call.
	return TranslateText(wxString(descriptor->description).utf8_str());
}

bool BaseLogSource::HasDescription() const
{
	return descriptor->description != nullptr;
}

void ConsoleLogSource::DoWrite(const wxString& text) const
{
	const ConsoleWriter& writer = MainConsole.Get();
	// The indent comes from the writer installed at the time of the call.
	writer.WriteLine(ConsoleWriter::IndentText(text, writer.baseIndent));
}

bool ConsoleLogSource::WriteColored(ConsoleColor lineColor, const char* fmt, ...) const
{
	if (!IsActive())
		return false;
	va_list args;
	va_start(args, fmt);
	try
	{
		// Color_Current stands for the source's own colour; another colour overrides it for this
		// line only.
		TraceLogWriteColored(lineColor == Color_Current ? color : lineColor, *this, fmt, args);
	}
	catch (...)
	{
		// va_end has to run on the exception path as well, so everything is caught, cleaned up and
		// thrown on. The result is false on every path and does not tell whether a line was
		// written.
		va_end(args);
		throw;
	}
	va_end(args);
	return false;
}

bool LogSourceWriteFormatted(const ConsoleLogSource& source, const wchar_t* fmt, ...)
{
	if (!source.IsActive())
		return false;
	va_list args;
	va_start(args, fmt);
	try
	{
		TraceLogWriteColoredW(source.color, source, fmt, args);
	}
	catch (...)
	{
		va_end(args);
		throw;
	}
	va_end(args);
	return false;
}

// The accessors read through a pointer, so a descriptor must live as long as its source.
static const LogSourceDescriptor threadingLogDescriptor = {
	L"rvThread", L"rvThread", L"Threading activity: start, detach, sync, deletion, etc."};

ConsoleLogSource ThreadingLog(threadingLogDescriptor, Color_LogSource);
