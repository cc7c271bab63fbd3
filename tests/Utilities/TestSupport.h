// Helpers shared by the utility library's tests: a watchdog for tests that wait on
// other threads, and a console writer that records what it is given.
#pragma once

#include "Utilities/Console.h"
#include "Watchdog.h"

#include <mutex>
#include <stdexcept>
#include <vector>

// One call a writer received, with the calling thread's colour at that moment.
struct WriterEvent
{
	enum Kind
	{
		Write,
		WriteLine,
		SetColor,
		WriteFromStdout,
		Newline,
		SetTitle,
	};
	Kind kind;
	wxString text;
	ConsoleColor color; // the colour set (SetColor) or the thread's colour when written
};

// A writer that records every call; at most one is installed at a time.
class CaptureWriter
{
public:
	explicit CaptureWriter(int baseIndent = 0)
	{
		current = this;
		record = {OnWrite, OnWriteLine, OnSetColor, OnWriteFromStdout, OnNewline, OnSetTitle, baseIndent};
		InstallConsoleWriter(record);
	}
	~CaptureWriter()
	{
		InstallConsoleWriter(ConsoleWriter_Debugger);
		current = nullptr;
	}

	std::vector<WriterEvent> Events()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return events;
	}
	std::vector<WriterEvent> EventsOf(WriterEvent::Kind kind)
	{
		std::vector<WriterEvent> picked;
		for (const WriterEvent& e : Events())
			if (e.kind == kind)
				picked.push_back(e);
		return picked;
	}
	// The texts of the WriteLine calls, in order.
	std::vector<wxString> Lines()
	{
		std::vector<wxString> texts;
		for (const WriterEvent& e : EventsOf(WriterEvent::WriteLine))
			texts.push_back(e.text);
		return texts;
	}
	void Clear()
	{
		std::lock_guard<std::mutex> lock(mutex);
		events.clear();
	}

	bool throwOnWrite = false;

private:
	static void Add(WriterEvent::Kind kind, const wxString& text, ConsoleColor color)
	{
		CaptureWriter* self = current;
		if (!self)
			return;
		{
			std::lock_guard<std::mutex> lock(self->mutex);
			self->events.push_back({kind, text, color});
		}
		if (self->throwOnWrite && kind != WriterEvent::SetColor)
			throw std::runtime_error("writer failed");
	}
	static void OnWrite(const wxString& text) { Add(WriterEvent::Write, text, ConsoleThreadColor); }
	static void OnWriteLine(const wxString& text) { Add(WriterEvent::WriteLine, text, ConsoleThreadColor); }
	static void OnSetColor(ConsoleColor color) { Add(WriterEvent::SetColor, wxString(), color); }
	static void OnWriteFromStdout(const wxString& text) { Add(WriterEvent::WriteFromStdout, text, ConsoleThreadColor); }
	static void OnNewline() { Add(WriterEvent::Newline, wxString(), ConsoleThreadColor); }
	static void OnSetTitle(const wxString& text) { Add(WriterEvent::SetTitle, text, ConsoleThreadColor); }

	static inline CaptureWriter* current = nullptr;
	ConsoleWriter record;
	std::mutex mutex;
	std::vector<WriterEvent> events;
};
