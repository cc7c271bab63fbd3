// The GUI test harness (see GuiHarness.h); the GUI tests' main is GuiTestMain.cpp.
#include "GuiHarness.h"

#include <gtest/gtest.h>

#include "gui/ConsoleWriters.h"
#include "gui/TextWrapping.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/filedlg.h>
#include <wx/dirdlg.h>
#include <wx/wizard.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

// wx offers events to this filter before their handlers. Event_Skip lets them go on as usual,
// while Event_Ignore drops them. Counting comes first, so suppressed idle events are counted too.
int GuiTestApp::FilterEvent(wxEvent& event)
{
	++eventCounts[event.GetEventType()];
	if (suppressIdle && event.GetEventType() == wxEVT_IDLE)
		return Event_Ignore;
	return Event_Skip;
}

int GuiTestApp::EventsOfType(wxEventType type)
{
	// The lookup inserts a zero for a type not seen yet, so asking for one gives 0 and the method
	// cannot be const.
	return eventCounts[type];
}

void GuiTestApp::ResetEventCounts()
{
	eventCounts.clear();
}

// Catches the program's own exceptions around each handler, so they are kept as text instead of
// unwinding through the event loop. Other exception types pass through.
void GuiTestApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
	try
	{
		wxAppWithHelpers::CallEventHandler(handler, functor, event);
	}
	catch (const Exception::BaseException& ex)
	{
		handlerErrors.push_back(ex.FormatDiagnostic().utf8_string());
	}
}

std::vector<std::string> GuiTestApp::TakeHandlerErrors()
{
	// The swap leaves the member empty, so each error is handed out once.
	std::vector<std::string> taken;
	taken.swap(handlerErrors);
	return taken;
}

GuiTestApp& TestApp()
{
	// The cast is unchecked: the running application must be a GuiTestApp, or one derived from it.
	return *static_cast<GuiTestApp*>(wxTheApp);
}

static void RunPendingGuiEvents()
{
	// A loop must be active here. Pending is asked before each Dispatch because Dispatch would
	// block on an empty queue.
	wxEventLoopBase* loop = wxEventLoopBase::GetActive();
	while (loop->Pending())
		loop->Dispatch();
	wxTheApp->ProcessPendingEvents();
	// Idle events as the loop sends them when it has nothing else to do.
	loop->ProcessIdle();
}

// Events run before the condition is tested and the time is looked at last, so even a timeout of 0
// gives one round and one test. The deadline is checked only between rounds, so a slow handler can
// overrun it.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;)
	{
		RunPendingGuiEvents();
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() >= end)
			return false;
		// Waits up to 5 ms for the next event, which keeps the loop from spinning while nothing
		// happens.
		wxEventLoopBase::GetActive()->DispatchTimeout(5);
	}
}

void PumpFor(int milliseconds)
{
	// A condition that is never true makes the wait last its full time.
	PumpUntil([] { return false; }, milliseconds);
}

// A modal dialog blocks the test inside its own nested event loop. That loop still delivers timer
// events, which is how the answer can be given from OnTick.
ModalAnswerer::ModalAnswerer(std::vector<int> answers) : answers(std::move(answers)), timer(this)
{
	Bind(wxEVT_TIMER, &ModalAnswerer::OnTick, this);
	timer.Start(20);
}

ModalAnswerer::~ModalAnswerer()
{
	timer.Stop();
}

// Walks the children depth first and appends each label on a line of its own. The text is added
// to, not replaced, so a caller wanting only this window passes an empty string.
void CollectTexts(wxWindow* window, std::string& text)
{
	for (wxWindow* child : window->GetChildren())
	{
		if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<WrappedLabel*>(child))
		{
			if (!text.empty())
				text += "\n";
			text += child->GetLabel().utf8_string();
		}
		CollectTexts(child, text);
	}
}

void ModalAnswerer::OnTick(wxTimerEvent&)
{
	// A wizard and the questions it asks are driven by its own steps (WizardDriver.h).
	for (wxWindow* window : wxTopLevelWindows)
		if (auto* wizard = dynamic_cast<wxWizard*>(window))
			if (wizard->IsModal())
				return;
	// Handles one dialog per tick and records it before it is closed, while its title and texts
	// can still be read.
	for (wxWindow* window : wxTopLevelWindows)
	{
		auto* dialog = dynamic_cast<wxDialog*>(window);
		if (!dialog || !dialog->IsModal())
			continue;
		Seen record{dialog->GetTitle().utf8_string(), std::string()};
		if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
			record.text = message->GetMessage().utf8_string();
		else
			CollectTexts(dialog, record.text);
		seen.push_back(record);
		// When the answers run out, the last one repeats: with two answers, the third dialog takes
		// index min(2, 1) = 1. With no answers at all, each dialog is cancelled.
		const int answer = answers.empty() ? wxID_CANCEL : answers[std::min(next, answers.size() - 1)];
		++next;
		dialog->EndModal(answer);
		return;
	}
}

ModalInspector::ModalInspector(std::function<int(wxDialog&)> inspect) : inspect(std::move(inspect)), timer(this)
{
	Bind(wxEVT_TIMER, &ModalInspector::OnTick, this);
	timer.Start(20);
}

ModalInspector::~ModalInspector()
{
	timer.Stop();
}

void ModalInspector::OnTick(wxTimerEvent&)
{
	// Popups nest (one shown while another waits for its answer): the newest is answered.
	wxDialog* newest = nullptr;
	// Rebuilt on each tick from the answered dialogs that are still modal. Closed ones drop out,
	// so a later dialog that happens to get the same address counts as new.
	std::set<wxDialog*> stillModal;
	for (wxWindow* window : wxTopLevelWindows)
	{
		auto* dialog = dynamic_cast<wxDialog*>(window);
		if (!dialog || !dialog->IsModal())
			continue;
		if (answered.count(dialog))
			stillModal.insert(dialog);
		else if (dialog->IsShownOnScreen())
			newest = dialog;
	}
	answered.swap(stillModal);
	if (!newest)
		return;
	// Marked before inspect is called: if the inspector pumps events, this timer can fire again
	// inside it and must not pick the same dialog.
	answered.insert(newest);
	++count;
	const int answer = inspect(*newest);
	// Zero leaves the dialog open. It stays marked as answered, so it is not inspected again while
	// it is modal.
	if (answer == 0)
		return;
	// An answer that is the id of a button in the dialog is clicked, so the dialog's own handler
	// runs; any other value ends the modal loop directly.
	if (auto* button = dynamic_cast<wxButton*>(newest->FindWindow(answer)))
	{
		// Handled at once, as the toolkit handles a user's click.
		wxCommandEvent click(wxEVT_BUTTON, answer);
		click.SetEventObject(button);
		button->GetEventHandler()->ProcessEvent(click);
	}
	else
		newest->EndModal(answer);
}

wxImage CaptureWindow(wxWindow& window)
{
	window.Refresh();
	window.Update();
	// Gives the window time to be drawn before its pixels are copied.
	PumpFor(50);
	const wxSize size = window.GetClientSize();
	wxBitmap bitmap(size);
	{
		// The inner scope matters: the memory DC must let go of the bitmap before it is converted.
		wxClientDC source(&window);
		wxMemoryDC memory(bitmap);
		memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
	}
	return bitmap.ConvertToImage();
}

std::string SaveScreenshot(const wxImage& image, const std::string& name)
{
	// Added once per process; wxImage takes ownership of the handler.
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
	const wxString folder = wxString::FromUTF8(ORVEX_GUI_SHOT_DIR);
	wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
	const wxString path = folder + L"/" + wxString::FromUTF8(name) + L".png";
	image.SaveFile(path, wxBITMAP_TYPE_PNG);
	return path.utf8_string();
}

bool IsBlank(const wxImage& image)
{
	const unsigned char* data = image.GetData();
	const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
	// Compares each byte with the same channel of the first pixel: byte 7, the green of the third
	// pixel, with byte 1. An image of one pixel counts as blank.
	for (size_t i = 3; i < bytes; ++i)
		if (data[i] != data[i % 3])
			return false;
	return true;
}

wxImage CheckScreenshot(wxWindow& window, const std::string& name)
{
	// No test is current outside a running test, and the name then falls back to "shot".
	const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
	const std::string file = std::string(test ? test->name() : "shot") + "-" + name;
	const wxImage shown = CaptureWindow(window);
	const std::string path = SaveScreenshot(shown, file);
	// Checks are made on the file read back from disk, so a failed or damaged save is noticed too.
	wxImage image;
	EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
	if (!image.IsOk())
		return image;
	EXPECT_EQ(window.GetClientSize(), image.GetSize()) << path;
	std::map<unsigned, size_t> colours;
	const unsigned char* data = image.GetData();
	const size_t pixels = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
	// Packs a pixel into one number, so 255, 0, 16 becomes 0xFF0010, and counts how often each
	// occurs.
	for (size_t i = 0; i < pixels; ++i)
		++colours[(data[3 * i] << 16) | (data[3 * i + 1] << 8) | data[3 * i + 2]];
	EXPECT_GE(colours.size(), 3u) << path;
	// No colour may fill more than 98 percent. Multiplying avoids rounding: of 10000 pixels, 9800
	// of one colour pass and 9801 fail.
	for (const auto& colour : colours)
		EXPECT_LE(colour.second * 100, pixels * 98) << path << ": colour " << std::hex << colour.first;
	return image;
}

FileDialogAnswerer::FileDialogAnswerer(const std::string& path) : path(path), timer(this)
{
	Bind(wxEVT_TIMER, &FileDialogAnswerer::OnTick, this);
	Register();
	timer.Start(20);
}

FileDialogAnswerer::~FileDialogAnswerer()
{
	timer.Stop();
	Unregister();
}

// Called through the registered hook when a modal dialog is about to show. Only file and folder
// dialogs are remembered; -1 means not answered yet.
int FileDialogAnswerer::Enter(wxDialog* dialog)
{
	if (dynamic_cast<wxFileDialog*>(dialog) || dynamic_cast<wxDirDialog*>(dialog))
	{
		open = dialog;
		ticksSinceAnswer = -1;
	}
	return wxID_NONE; // let it show
}

void FileDialogAnswerer::Exit(wxDialog* dialog)
{
	// Forgetting the dialog here keeps a later tick from using a pointer to one that is gone.
	if (dialog == open)
		open = nullptr;
}

void FileDialogAnswerer::OnTick(wxTimerEvent&)
{
	if (!open || !open->IsShownOnScreen())
		return;
	// After an answer, 49 ticks are skipped and the 50th tries again, about a second later at 20
	// ms each, in case the key press was lost.
	if (ticksSinceAnswer >= 0 && ++ticksSinceAnswer < 50)
		return;
	// Only the first attempt counts, so repeats for the same dialog do not raise the number.
	if (ticksSinceAnswer < 0)
		++count;
	ticksSinceAnswer = 0;
	if (path.empty())
	{
		open->EndModal(wxID_CANCEL);
		return;
	}
	// Ending the modal loop alone keeps a save dialog's folder and empties a folder dialog's
	// path: the dialog must take the answer as from the user.
	if (auto* files = dynamic_cast<wxFileDialog*>(open))
		files->SetPath(wxString::FromUTF8(path));
	else if (auto* folders = dynamic_cast<wxDirDialog*>(open))
		folders->SetPath(wxString::FromUTF8(path));
	// The simulated Return goes to whatever has the keyboard focus, so the dialog is brought
	// forward and focused first.
	open->Raise();
	open->SetFocus();
	wxUIActionSimulator().Char(WXK_RETURN);
}

RecordingLog::RecordingLog() : previous(wxLog::SetActiveTarget(this))
{
}

RecordingLog::~RecordingLog()
{
	// Puts back the target that was active at construction, so nested logs must end in reverse
	// order.
	wxLog::SetActiveTarget(previous);
}

bool RecordingLog::Has(wxLogLevel level, const std::string& text) const
{
	for (const Entry& entry : entries)
		if (entry.level == level && entry.text == text)
			return true;
	return false;
}

void RecordingLog::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&)
{
	// Stores the message without passing it on, so nothing is shown while this log is active.
	entries.push_back(Entry{level, message.utf8_string()});
}

// A wx assert fails the running test instead of opening a modal box.
static void FailOnWxAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
	const wxString& message)
{
	// Reports the failure at the place of the assert itself; it is not fatal, so the test carries
	// on.
	ADD_FAILURE_AT(file.utf8_str().data(), line) << "wx assert in " << function.utf8_string() << ": "
		<< condition.utf8_string() << " " << message.utf8_string();
}

int RunTestsInEventLoop(int argc, char** argv, wxApp* app, bool initialise)
{
	// GoogleTest goes first and removes its own flags from the arguments before wx reads them.
	testing::InitGoogleTest(&argc, argv);
	wxApp::SetInstance(app);
	if (!wxEntryStart(argc, argv))
	{
		std::fprintf(stderr, "gui tests: the GUI library did not start (no display?)\n");
		return 1;
	}
	// wx's own log messages go to stderr: the GUI target would gather them into a modal box
	// that nobody closes when the process ends.
	delete wxLog::SetActiveTarget(new wxLogStderr);
	// GoogleTest reports on standard output: the settings' log-writer installs must not
	// capture it (the capture's own tests run in child processes).
	captureStandardStreams = false;
	// Stays at failure if the application's initialisation refuses to start.
	int status = 1;
	{
		wxEventLoop loop;
		// The loop is never run as such. It is only made active, so that GetActive finds it when
		// the tests pump events, and the scope ends it before wx is cleaned up.
		wxEventLoopActivator active(&loop);
		if (!initialise)
		{
			wxSetAssertHandler(FailOnWxAssert);
			return RUN_ALL_TESTS();
		}
		if (wxTheApp->CallOnInit())
		{
			wxSetAssertHandler(FailOnWxAssert);
			status = RUN_ALL_TESTS();
			wxTheApp->OnExit();
		}
	}
	wxEntryCleanup();
	return status;
}
