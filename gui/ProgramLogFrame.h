// The program log window: a frame whose text control shows the console in colour. Writers on
// any thread queue their text in the frame under its own mutex and ask the GUI thread to flush;
// the GUI thread appends the queue in batches, trims the control and keeps it at the end. The
// menus give font sizes, two colour themes, the console log-source switches and saving.
#pragma once

#include "AppEventSources.h"
#include "Utilities/Console.h"
#include "Utilities/SafeArray.h"
#include "Utilities/Threading.h"

#include <memory>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

class BaseLogSource;
class IniAccess;
class IScopedCoreThread;
struct AppSettingsProgramLog;

wxDECLARE_EVENT(EvtLogSetTitle, wxCommandEvent); // its string is the new title
wxDECLARE_EVENT(EvtLogDockMove, wxCommandEvent);
wxDECLARE_EVENT(EvtLogFlush, wxCommandEvent); // id 0

// Menu command ids of the log window. They overlap the main window's own ids, so the frame
// keeps its menu events to itself.
enum ProgramLogMenuId
{
	LogMenu_FontSmall = 16,
	LogMenu_FontNormal,
	LogMenu_FontLarge,
	LogMenu_FontHuge,
	LogMenu_LightTheme = 32,
	LogMenu_DarkTheme = 33,
	LogMenu_EnableAllSources = 48,
	LogMenu_DisableAllSources = 49,
	LogMenu_DevVerbose = 50,
	LogMenu_Sources = 256, // + the entry of the log-source table
};

// The console log sources in menu order; a null entry is a separator.
constexpr int ConsoleLogSourceCount = 8;
extern BaseLogSource* const consoleLogSourceTable[ConsoleLogSourceCount];
extern const u8 consoleLogSourceDefaults[ConsoleLogSourceCount];

// Loads or saves the "ConsoleLogSources" group: "Devel" and one key per log source.
void ConsoleLogSourcesLoadSave(IniAccess& ini);

// One text attribute (colour and font) for each console colour 0 to 20.
class ConsoleColorTable
{
public:
	static constexpr int ColorCount = 21;

	explicit ConsoleColorTable(int fontSize);

	// Rebuilds every font for the size, then applies the palette of the theme in force.
	void SetFontSize(int size);
	void ApplyDefaultPalette();
	void ApplyDarkPalette();
	bool IsDark() const { return dark; }
	int FontSize() const { return fontSize; }
	// How often the fonts have been built: a change of theme or size rebuilds them.
	int FontBuilds() const { return fontBuilds; }

	const wxTextAttr& operator[](int color) const { return attributes[color]; }

private:
	void ApplyPalette(const u8 (*palette)[3]);

	SafeList<wxTextAttr> attributes;
	int fontSize = 0;
	int fontBuilds = 0;
	bool dark = false;
};

class ProgramLogTextCtrl : public wxTextCtrl, public IEventListener_CoreThreadEvents, public IEventListener_PluginEvents
{
public:
	explicit ProgramLogTextCtrl(wxWindow* parent);
	~ProgramLogTextCtrl() override;

	void ScrollToEnd();
	bool IsPaused() const { return paused; }
	// Moves the insertion point without scrolling the view.
	void PlaceInsertionPoint(long position);

	// The user took hold of the vertical scroll bar, or let it go.
	virtual void OnThumbTrack();
	virtual void OnThumbRelease();
	virtual void OnResize(wxSizeEvent& event);

protected:
	void DispatchEvent(const CoreThreadEvent& event) override;
	void DispatchEvent(const PluginEventCode& event) override;

private:
	std::unique_ptr<IScopedCoreThread> pauseScope;
	bool paused = false;
};

// A section of the queue: its colour (-1 keeps the colour in force) and where its
// zero-terminated text starts in the queue's buffer.
struct ConsoleColorSection
{
	int color;
	int startIndex;
};

// The text waiting for the control: its sections, and their zero-terminated characters from
// index 1 on; pos is the index of the last terminator (0 while empty).
struct ConsoleLogQueue
{
	ConsoleLogQueue();
	void Clear();

	SafeList<ConsoleColorSection> sections;
	SafeArray<wxChar> text;
	int pos = 0;
};

class ProgramLogFrame : public wxFrame
{
public:
	ProgramLogFrame(wxWindow* parent, const wxString& title, AppSettingsProgramLog& options);
	~ProgramLogFrame() override;

	// Any thread. True only when the writer was held back and then released by a flush.
	bool Write(ConsoleColor color, const wxString& text);
	bool Newline();

	// GUI thread: appends the queue, releases held writers, leaves flushPending as given.
	void OnFlushRequest(bool keepPending);

	virtual void DockedMove();
	virtual void OnCloseWindow(wxCloseEvent& event);

	ProgramLogTextCtrl& TextCtrl() { return *textCtrl; }
	const ConsoleColorTable& ColorTable() const { return *colorTable; }

	// Ticks "Dev/Verbose" and each source item from the switches.
	void SyncSourceMenu();

	// Asks for the file to save into; empty when the user declined.
	wxString ChooseSaveLogFile();
	// Writes the control's text into the file (appending or replacing when it exists, as the
	// user answers); false when nothing was saved.
	bool SaveLogTo(const wxString& path);

protected:
	void OnFlushEvent(wxCommandEvent& event);
	void OnFlushTimer(wxTimerEvent& event);
	void OnMoveAround(wxMoveEvent& event);
	void OnResize(wxSizeEvent& event);
	void OnActivate(wxActivateEvent& event);
	void OnSetTitle(wxCommandEvent& event);
	void OnDockMoveEvent(wxCommandEvent& event);

	void OnFontSize(wxCommandEvent& event);
	void OnToggleTheme(wxCommandEvent& event);
	void OnToggleSource(wxCommandEvent& event);
	void OnEnableAllSources(wxCommandEvent& event);
	void OnDisableAllSources(wxCommandEvent& event);
	void OnSave(wxCommandEvent& event);

private:
	void AppendQueuedText(const ConsoleLogQueue& batch);
	void BuildMenuBar();
	void ApplyTheme(bool darkTheme, const wxColour& background);
	void ArmFlushTimer();

	AppSettingsProgramLog* options;
	ProgramLogTextCtrl* textCtrl;
	wxTimer flushTimer;
	std::unique_ptr<ConsoleColorTable> colorTable;
	bool flushTimerRunning = false;
	bool flushPending = false;
	int waitingWriters = 0;
	Semaphore flushDone;
	Mutex queueMutex;
	// Writers fill one queue; a flush swaps it for the other and appends that one outside the
	// lock, so writers never wait for the control.
	std::unique_ptr<ConsoleLogQueue> queue;
	std::unique_ptr<ConsoleLogQueue> flushing;
};

// Holds the application's program-log mutex off the GUI thread (once the GUI thread is
// known), so that the log window cannot go away while a writer uses it.
class ScopedLogLock
{
public:
	ScopedLogLock();
	~ScopedLogLock() { Release(); }
	ScopedLogLock(const ScopedLogLock&) = delete;
	ScopedLogLock& operator=(const ScopedLogLock&) = delete;

	void Release();
	// The application's log window, null when none exists.
	ProgramLogFrame* Frame() const { return frame; }

private:
	Mutex* mutex = nullptr;
	bool locked = false;
	ProgramLogFrame* frame = nullptr;
};
