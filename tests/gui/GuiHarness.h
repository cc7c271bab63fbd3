// The GUI test harness: a wx application on the test process's main thread (GoogleTest runs
// there too, inside an active event loop), event pumping until a condition holds, an answerer
// for modal dialogs, and wx asserts turned into test failures.
#pragma once

#include "gui/AppHelpers.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

class GuiTestApp : public wxAppWithHelpers
{
public:
	// Counts every event the application processes, by type.
	int FilterEvent(wxEvent& event) override;
	int EventsOfType(wxEventType type);
	// While set, the application sees no idle events (timers and posted events still come).
	bool suppressIdle = false;
	void ResetEventCounts();

	// Errors that left an event handler on the GUI thread: recorded (diagnostic text) instead
	// of ending the event loop, which is what the application's own recovery will do.
	void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
	std::vector<std::string> TakeHandlerErrors();

private:
	std::map<wxEventType, int> eventCounts;
	mutable std::vector<std::string> handlerErrors;
};

GuiTestApp& TestApp();

// Runs GUI events until the condition holds or the time is up; true when it held.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs GUI events for the given time.
void PumpFor(int milliseconds);

// Ends each modal dialog that opens while it lives with the next answer given (or the last
// one, once they run out), from a timer, and records what the dialogs showed.
class ModalAnswerer : public wxEvtHandler
{
public:
	struct Seen
	{
		std::string title;
		std::string text; // the message, or every static text of the dialog, one per line
	};

	explicit ModalAnswerer(std::vector<int> answers);
	~ModalAnswerer() override;

	const std::vector<Seen>& Dialogs() const { return seen; }

private:
	void OnTick(wxTimerEvent&);

	std::vector<int> answers;
	size_t next = 0;
	std::vector<Seen> seen;
	wxTimer timer;
};

class wxDialog;

class wxWindow;

// Every static text and wrapped label inside the window, one per line, appended to the text.
void CollectTexts(wxWindow* window, std::string& text);

// Hands each modal dialog, once it is on screen, to the inspection, then ends it with the id
// the inspection returns: by a click on that button when the dialog has one, else directly
// (0: the inspection has answered it itself).
class ModalInspector : public wxEvtHandler
{
public:
	explicit ModalInspector(std::function<int(wxDialog&)> inspect);
	~ModalInspector() override;

	int Count() const { return count; }

private:
	void OnTick(wxTimerEvent&);

	std::function<int(wxDialog&)> inspect;
	std::set<wxDialog*> answered; // until they leave their modal loops
	int count = 0;
	wxTimer timer;
};

class wxImage;
class wxWindow;

// What the window's client area shows once its pending paints have run.
wxImage CaptureWindow(wxWindow& window);
// Saves the image as "<name>.png" in the build's screenshot folder; returns the path.
std::string SaveScreenshot(const wxImage& image, const std::string& name);
// True when every pixel has one colour.
bool IsBlank(const wxImage& image);

// Saves what the window shows as "<test>-<name>.png", reads the file back and checks it: the
// window's client size, three colours or more, none of them on more than 98% of the pixels.
// Returns the image read back.
wxImage CheckScreenshot(wxWindow& window, const std::string& name);

// Answers the native file and folder dialogs (which are not among wx's top-level windows) with
// the path, once each is on screen: the path is set and a Return is typed into the dialog. An
// empty path cancels. Counts the dialogs answered.
class FileDialogAnswerer : public wxEvtHandler, public wxModalDialogHook
{
public:
	explicit FileDialogAnswerer(const std::string& path);
	~FileDialogAnswerer() override;

	int Count() const { return count; }

protected:
	int Enter(wxDialog* dialog) override;
	void Exit(wxDialog* dialog) override;

private:
	void OnTick(wxTimerEvent&);

	std::string path;
	wxDialog* open = nullptr;
	// Ticks since the open dialog was answered; -1 before. A loaded machine can lose the Return
	// key while the dialog takes the focus, so the answer is given again after a while.
	int ticksSinceAnswer = -1;
	int count = 0;
	wxTimer timer;
};

// Records wx's own log messages for its scope (the GUI target would open message boxes).
class RecordingLog : public wxLog
{
public:
	struct Entry
	{
		wxLogLevel level;
		std::string text;
	};

	RecordingLog();
	~RecordingLog() override;

	std::vector<Entry> entries;
	bool Has(wxLogLevel level, const std::string& text) const;

protected:
	void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;

private:
	wxLog* previous;
};

// The tests' main: GoogleTest inside an active event loop of the application. With initialise
// the application's OnInit runs first and the library is cleaned up after; without, the tests
// start the application themselves, and the caller ends the process.
int RunTestsInEventLoop(int argc, char** argv, wxApp* app, bool initialise);
