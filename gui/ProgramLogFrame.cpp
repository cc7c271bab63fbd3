// The program log window's queue, flushing, trimming, scrolling, docking and closing (see
// ProgramLogFrame.h). Writers on any thread fill the queue; everything that touches the text
// control runs on the GUI thread. Menus, themes and saving are in ProgramLogMenus.cpp.
#include "ProgramLogFrame.h"

#include "AppConfig.h"
#include "AppResources.h"
#include "CoreThreadScopes.h"
#include "OrvexApp.h"
#include "MainFrame.h"
#include "Utilities/HostThreads.h"

#include <algorithm>
#include <cstring>
#include <gtk/gtk.h>
#include <wx/menu.h>

wxDEFINE_EVENT(EvtLogSetTitle, wxCommandEvent);
wxDEFINE_EVENT(EvtLogDockMove, wxCommandEvent);
wxDEFINE_EVENT(EvtLogFlush, wxCommandEvent);

namespace
{
	constexpr int MaxControlLength = 0x80000;
	constexpr int LargeFlush = 0x20000;
	constexpr int ThrottleQueueLength = 1048576;
	constexpr int ThrottleSectionCount = 256;
	constexpr int FreezeSectionCount = 64;
	constexpr int FlushIntervalMs = 100;
	constexpr int ThrottleWaitMs = 250;

	// Only the GUI thread flushes; a nested flush can only come from event processing inside one.
	int flushReentry = 0;

	// The lock is held briefly and taken by the GUI thread too, where a yielding wait could run
	// a flush inside the write: both sides take it plainly.
	class QueueLock
	{
	public:
		explicit QueueLock(Mutex& mutex) : mutex(mutex) { Lock(); }
		~QueueLock() { Unlock(); }
		void Lock()
		{
			mutex.AcquireWithoutYield();
			held = true;
		}
		void Unlock()
		{
			if (held)
				mutex.Release();
			held = false;
		}

	private:
		Mutex& mutex;
		bool held = false;
	};

	// Errors must not unwind through the toolkit's C code: the GUI thread rethrows them.
	template <typename Work>
	void RunFromToolkit(Work work)
	{
		if (Exception::BaseException* error = RunCapturingErrors(work))
			PostExceptionToGuiThread(error);
	}

	// The toolkit sends no scroll-thumb events for a multi-line text control: the drag is
	// taken from the scroll bar's own button press and release.
	gboolean OnScrollBarButton(GtkWidget*, GdkEventButton* event, gpointer data)
	{
		auto* control = static_cast<ProgramLogTextCtrl*>(data);
		if (event->button == 1)
		{
			if (event->type == GDK_BUTTON_PRESS)
				RunFromToolkit([control] { control->OnThumbTrack(); });
			else if (event->type == GDK_BUTTON_RELEASE)
				RunFromToolkit([control] { control->OnThumbRelease(); });
		}
		return FALSE; // the scroll bar still handles the drag
	}

	GtkScrolledWindow* ScrolledWindowOf(wxTextCtrl& control)
	{
		GtkWidget* widget = control.GetHandle();
		return widget && GTK_IS_SCROLLED_WINDOW(widget) ? GTK_SCROLLED_WINDOW(widget) : nullptr;
	}
}

// ----------------------------------------------------------------------------------------
// The text control

ProgramLogTextCtrl::ProgramLogTextCtrl(wxWindow* parent)
	: wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, wxDefaultValidator, L"text")
{
	Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& event) {
		OnThumbTrack();
		event.Skip();
	});
	Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [this](wxScrollWinEvent& event) {
		OnThumbRelease();
		event.Skip();
	});
	Bind(wxEVT_SIZE, &ProgramLogTextCtrl::OnResize, this);
	if (GtkScrolledWindow* scrolled = ScrolledWindowOf(*this))
	{
		GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled);
		g_signal_connect(bar, "button-press-event", G_CALLBACK(OnScrollBarButton), this);
		g_signal_connect(bar, "button-release-event", G_CALLBACK(OnScrollBarButton), this);
	}
}

ProgramLogTextCtrl::~ProgramLogTextCtrl()
{
	if (GtkScrolledWindow* scrolled = ScrolledWindowOf(*this))
		g_signal_handlers_disconnect_by_data(gtk_scrolled_window_get_vscrollbar(scrolled), this);
	if (pauseScope)
	{
		pauseScope->AllowResume();
		pauseScope.reset();
	}
}

void ProgramLogTextCtrl::OnThumbTrack()
{
	paused = true;
	if (!pauseScope)
		pauseScope.reset(new CoreThreadPauseScope);
}

void ProgramLogTextCtrl::OnThumbRelease()
{
	paused = false;
	if (pauseScope)
	{
		pauseScope->AllowResume();
		pauseScope.reset();
	}
}

void ProgramLogTextCtrl::OnResize(wxSizeEvent& event)
{
	event.Skip();
}

void ProgramLogTextCtrl::PlaceInsertionPoint(long position)
{
	// The library's SetInsertionPoint also scrolls the cursor into view, which must not
	// happen while the user holds the scroll bar.
	GtkScrolledWindow* scrolled = ScrolledWindowOf(*this);
	GtkWidget* view = scrolled ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
	if (!view || !GTK_IS_TEXT_VIEW(view))
	{
		SetInsertionPoint(position);
		return;
	}
	GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
	GtkTextIter where;
	gtk_text_buffer_get_iter_at_offset(buffer, &where, static_cast<gint>(position));
	gtk_text_buffer_place_cursor(buffer, &where);
}

void ProgramLogTextCtrl::ScrollToEnd()
{
	if (paused)
		return;
	ScrollLines(1);
	ShowPosition(GetLastPosition());
	// The bar itself to the bottom, as far as the text is laid out by now.
	if (GtkScrolledWindow* scrolled = ScrolledWindowOf(*this))
	{
		GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scrolled);
		gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
	}
}

void ProgramLogTextCtrl::DispatchEvent(const CoreThreadEvent&)
{
	ScrollToEnd();
}

void ProgramLogTextCtrl::DispatchEvent(const PluginEventCode&)
{
	ScrollToEnd();
}

// ----------------------------------------------------------------------------------------
// The frame

ConsoleLogQueue::ConsoleLogQueue() : sections(L"ConsoleLog::QueueColorSection", 1024), text(L"ConsoleLog::QueueBuffer")
{
	text.chunkSize = 8192;
}

// The buffers keep their capacity.
void ConsoleLogQueue::Clear()
{
	pos = 0;
	sections.Clear();
}

ProgramLogFrame::ProgramLogFrame(wxWindow* parent, const wxString& title, AppSettingsProgramLog& options)
	: wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, L"frame")
	, options(&options)
	, textCtrl(new ProgramLogTextCtrl(this))
	, flushTimer(this)
	, colorTable(new ConsoleColorTable(options.FontSize))
	, queue(new ConsoleLogQueue)
	, flushing(new ConsoleLogQueue)
{
	// Some menu ids are the main window's too, and a skipped menu event would reach it.
	SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);

	BuildMenuBar();
	SetIcons(GetAppIconBundle());

	const bool dark = options.Theme.IsSameAs(L"Dark", false);
	ApplyTheme(dark, dark ? wxColour(0, 0, 0) : wxColour(230, 235, 242));
	textCtrl->SetDefaultStyle((*colorTable)[Color_Default]);
	textCtrl->SetFont((*colorTable)[Color_Default].GetFont());

	CreateStatusBar(1, wxSTB_SIZEGRIP, 0, L"status_line");

	SetSize(options.DisplayPosition.x, options.DisplayPosition.y, options.DisplaySize.x, options.DisplaySize.y);
	if (options.Visible)
		Show();

	Bind(wxEVT_MENU, [this](wxCommandEvent&) { Show(); }, wxID_OPEN);
	Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_CLOSE);
	Bind(wxEVT_MENU, [this](wxCommandEvent&) { textCtrl->Clear(); }, wxID_CLEAR);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnSave, this, wxID_SAVE);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnFontSize, this, LogMenu_FontSmall, LogMenu_FontHuge);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnToggleTheme, this, LogMenu_LightTheme, LogMenu_DarkTheme);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnToggleSource, this, LogMenu_DevVerbose);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnToggleSource, this, LogMenu_Sources, LogMenu_Sources + ConsoleLogSourceCount - 1);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnEnableAllSources, this, LogMenu_EnableAllSources);
	Bind(wxEVT_MENU, &ProgramLogFrame::OnDisableAllSources, this, LogMenu_DisableAllSources);
	Bind(wxEVT_CLOSE_WINDOW, &ProgramLogFrame::OnCloseWindow, this);
	Bind(wxEVT_MOVE, &ProgramLogFrame::OnMoveAround, this);
	Bind(wxEVT_SIZE, &ProgramLogFrame::OnResize, this);
	Bind(wxEVT_ACTIVATE, &ProgramLogFrame::OnActivate, this);
	Bind(EvtLogSetTitle, &ProgramLogFrame::OnSetTitle, this);
	Bind(EvtLogDockMove, &ProgramLogFrame::OnDockMoveEvent, this);
	Bind(EvtLogFlush, &ProgramLogFrame::OnFlushEvent, this);
	Bind(wxEVT_TIMER, &ProgramLogFrame::OnFlushTimer, this, flushTimer.GetId());

	SyncSourceMenu();
	if (wxMenuBar* bar = GetMenuBar())
		bar->Check(dark ? LogMenu_DarkTheme : LogMenu_LightTheme, true);
}

ProgramLogFrame::~ProgramLogFrame()
{
	flushTimer.Stop();
	{
		// Writers hold the application's log mutex while they use the frame: once the
		// application has forgotten it under that mutex, no writer can reach it.
		ScopedLogLock lock;
		lock.Release();
		ForgetProgramLogWindow(GetId());
	}
}

bool ProgramLogFrame::Write(ConsoleColor color, const wxString& text)
{
	HostTestCancel();
	QueueLock lock(queueMutex);

	ConsoleLogQueue& q = *queue;
	const int sections = q.sections.GetLength();
	if (sections == 0 || (color != Color_Current && color != q.sections[sections - 1].color))
	{
		++q.pos;
		q.sections.Add(ConsoleColorSection{color, q.pos});
	}

	const int length = static_cast<int>(text.length());
	const int needed = q.pos + length + 1;
	if (q.text.GetSize() < needed)
	{
		// Whole chunks, at least doubling: growing by each write's size would copy the
		// buffer over and over in a long burst.
		const int chunk = std::max(q.text.chunkSize, 1);
		const long long doubled = 2LL * q.text.GetSize();
		long long grown = (static_cast<long long>(needed) + chunk - 1) / chunk * chunk;
		grown = std::min<long long>(std::max(grown, doubled), 0x7fffffff);
		q.text.ExactAlloc(static_cast<int>(std::max<long long>(grown, needed)));
	}
	if (length)
		std::memcpy(q.text.GetPtr(q.pos), text.wc_str(), sizeof(wxChar) * length);
	q.pos += length;
	q.text[q.pos] = 0;

	if (!flushPending)
	{
		flushPending = true;
		lock.Unlock();
		if (Threading::IsGuiThread())
		{
			if (!flushTimerRunning)
			{
				OnFlushRequest(true);
				ArmFlushTimer();
			}
			return false;
		}
		wxCommandEvent flush(EvtLogFlush, 0);
		GetEventHandler()->AddPendingEvent(flush);
		lock.Lock();
	}

	if (!Threading::IsGuiThread() && (queue->pos > ThrottleQueueLength || queue->sections.GetLength() > ThrottleSectionCount))
	{
		++waitingWriters;
		lock.Unlock();
		if (flushDone.WaitWithTimeout(wxTimeSpan::Milliseconds(ThrottleWaitMs)))
			return true;
		lock.Lock();
		if (waitingWriters > 0)
			--waitingWriters;
	}
	return false;
}

bool ProgramLogFrame::Newline()
{
	return Write(Color_Current, L"\n");
}

void ProgramLogFrame::ArmFlushTimer()
{
	flushTimerRunning = true;
	flushTimer.StartOnce(FlushIntervalMs);
}

void ProgramLogFrame::OnFlushEvent(wxCommandEvent&)
{
	// A frame on its way out keeps its queue; the writers no longer find it.
	if (IsBeingDeleted() || flushTimerRunning)
		return;
	OnFlushRequest(true);
	ArmFlushTimer();
}

void ProgramLogFrame::OnFlushTimer(wxTimerEvent&)
{
	if (IsBeingDeleted())
		return;
	flushTimerRunning = false;
	OnFlushRequest(false);
}

void ProgramLogFrame::OnFlushRequest(bool keepPending)
{
	struct Reentry
	{
		Reentry() { ++flushReentry; }
		~Reentry() { --flushReentry; }
	} reentry;
	if (flushReentry > 1)
		return;

	QueueLock lock(queueMutex);
	if (queue->pos != 0)
		std::swap(queue, flushing);
	while (waitingWriters > 0)
	{
		flushDone.Post();
		--waitingWriters;
	}
	flushPending = keepPending;
	lock.Unlock();

	if (flushing->pos != 0)
		AppendQueuedText(*flushing);
	flushing->Clear();
}

void ProgramLogFrame::AppendQueuedText(const ConsoleLogQueue& batch)
{
	const int sections = batch.sections.GetLength();
	const long length = textCtrl->GetLastPosition();
	// The characters queued: every section has one separator in front of its text.
	const long queued = batch.pos - sections;

	long insertAt = length;
	if (length + queued > MaxControlLength)
	{
		if (MaxControlLength - queued <= 10)
		{
			textCtrl->Clear();
			insertAt = 0;
		}
		else
		{
			// A small flush drops the whole window's worth, so that trimming stays rare.
			const long removed = queued >= LargeFlush ? queued : MaxControlLength;
			textCtrl->Remove(0, std::min(removed, length));
			insertAt = std::max(0L, length - removed);
		}
	}
	textCtrl->PlaceInsertionPoint(insertAt);

	const bool frozen = sections > FreezeSectionCount;
	if (frozen)
		textCtrl->Freeze();
	for (int i = 0; i < sections; ++i)
	{
		const ConsoleColorSection& section = batch.sections[i];
		if (section.color >= 0 && section.color < ConsoleColorTable::ColorCount)
			textCtrl->SetDefaultStyle((*colorTable)[section.color]);
		// By length, not by the terminator: a zero inside the text is text too.
		const int end = i + 1 < sections ? batch.sections[i + 1].startIndex - 1 : batch.pos;
		textCtrl->WriteText(wxString(batch.text.GetPtr(section.startIndex), end - section.startIndex));
	}
	if (frozen)
		textCtrl->Thaw();

	textCtrl->ScrollToEnd();
}

void ProgramLogFrame::DockedMove()
{
	SetPosition(options->DisplayPosition);
}

void ProgramLogFrame::OnDockMoveEvent(wxCommandEvent& event)
{
	DockedMove();
	event.Skip();
}

void ProgramLogFrame::OnSetTitle(wxCommandEvent& event)
{
	SetTitle(event.GetString());
	event.Skip();
}

void ProgramLogFrame::OnMoveAround(wxMoveEvent& event)
{
	if (IsBeingDeleted() || !IsShown() || IsIconized())
		return;
	// The window is made before the main window, so it has no parent to dock to: the main
	// window is the one the application remembers.
	if (wxWindow* main = FindMainFrame())
	{
		const wxRect rect = main->GetRect();
		const wxRect zone(rect.x + rect.width - 9, rect.y - 8, 16, 16);
		options->AutoDock = zone.Contains(GetPosition());
		if (options->AutoDock)
			SetPosition(wxPoint(rect.x + rect.width, rect.y));
	}
	options->DisplayPosition = GetPosition();
	event.Skip();
}

void ProgramLogFrame::OnResize(wxSizeEvent& event)
{
	options->DisplaySize = GetSize();
	event.Skip();
}

void ProgramLogFrame::OnActivate(wxActivateEvent& event)
{
	// The main window stays right behind the log window, neither moved nor activated.
	wxWindow* main = FindMainFrame();
	// A hidden log window has no place in the stacking order.
	if (main && IsShown())
	{
		GdkWindow* mainWindow = main->GetHandle() ? gtk_widget_get_window(main->GetHandle()) : nullptr;
		GdkWindow* logWindow = GetHandle() ? gtk_widget_get_window(GetHandle()) : nullptr;
		if (mainWindow && logWindow)
			gdk_window_restack(mainWindow, logWindow, FALSE);
	}
	event.Skip();
}

void ProgramLogFrame::OnCloseWindow(wxCloseEvent& event)
{
	if (event.CanVeto())
	{
		// Hidden, not closed: the text stays for the next Open.
		Hide();
		if (FindMainFrame())
		{
			options->Visible = false;
			CheckMainFrameShowLog(false);
		}
		return;
	}
	ForgetProgramLogWindow(GetId());
	event.Skip();
}

// ----------------------------------------------------------------------------------------

ScopedLogLock::ScopedLogLock()
{
	// The GUI thread destroys the frame itself; it needs no lock to keep it.
	if (!Threading::IsGuiThread())
	{
		mutex = &ProgramLogMutex();
		mutex->Acquire();
		locked = true;
	}
	frame = CurrentProgramLogFrame();
}

void ScopedLogLock::Release()
{
	if (locked)
		mutex->Release();
	locked = false;
}
