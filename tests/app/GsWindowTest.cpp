// The GS output window with a machine running: the counter program on the real core and GS
// threads, a GS plug-in that paints four coloured quadrants into the panel's X11 window at every
// vsync, read back from the screen. The panel's layout by aspect ratio, the statistics title,
// the settings the window reads and keeps, full screen and maximising under a window manager
// (openbox in this test's own X server), the pointer, the panel's keys and the window's ends.
#include "AppTestSupport.h"

#include "PluginCallLog.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCorePlugins.h"
#include "gui/AppCoreThread.h"
#include "gui/CoreThreadScopes.h"
#include "gui/GlobalCommands.h"
#include "gui/GsFrame.h"
#include "gui/ProgramLogFrame.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "ee/Gs.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include <cstring>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
	GsOutputFrame* Frame()
	{
		return dynamic_cast<GsOutputFrame*>(App().GetGsFrame());
	}

	std::string Title()
	{
		GsOutputFrame* frame = Frame();
		return frame ? frame->GetTitle().utf8_string() : std::string();
	}

	// The frame's client area as the screen shows it (the root window's pixels).
	wxImage ClientPixels(wxFrame& frame)
	{
		const wxSize size = frame.GetClientSize();
		const wxPoint origin = frame.ClientToScreen(wxPoint(0, 0));
		wxImage image(size.x, size.y, true);
		GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y, size.x, size.y);
		if (!pixels)
			return image;
		const int channels = gdk_pixbuf_get_n_channels(pixels), stride = gdk_pixbuf_get_rowstride(pixels);
		const guchar* data = gdk_pixbuf_get_pixels(pixels);
		for (int y = 0; y < size.y; ++y)
			for (int x = 0; x < size.x; ++x)
			{
				const guchar* p = data + y * stride + x * channels;
				image.SetRGB(x, y, p[0], p[1], p[2]);
			}
		g_object_unref(pixels);
		return image;
	}

	struct Rgb
	{
		unsigned char r, g, b;
		bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
	};
	std::ostream& operator<<(std::ostream& out, const Rgb& c)
	{
		return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
	}

	Rgb PixelAt(const wxImage& image, wxPoint at)
	{
		return Rgb{image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y)};
	}

	const Rgb black{0, 0, 0};
	// What the drawing GS paints: top left, top right, bottom left, bottom right.
	const Rgb quadrantColors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

	// The centres of the four quadrants of a rectangle.
	std::vector<wxPoint> QuadrantCentres(const wxRect& panel)
	{
		std::vector<wxPoint> centres;
		for (int i = 0; i < 4; ++i)
			centres.push_back(wxPoint(panel.x + (i & 1 ? 3 * panel.width / 4 : panel.width / 4),
				panel.y + (i & 2 ? 3 * panel.height / 4 : panel.height / 4)));
		return centres;
	}

	bool QuadrantsShown(const wxImage& image, const wxRect& panel)
	{
		const std::vector<wxPoint> centres = QuadrantCentres(panel);
		for (int i = 0; i < 4; ++i)
			if (!(PixelAt(image, centres[i]) == quadrantColors[i]))
				return false;
		return true;
	}

	int Calls(const PluginCallLog& log, const std::string& entry)
	{
		int count = 0;
		for (const std::string& line : log.Lines())
			count += line == entry;
		return count;
	}

	bool CursorBlank(GSPanel& panel)
	{
		GdkWindow* window = panel.GetHandle() ? gtk_widget_get_window(panel.GetHandle()) : nullptr;
		GdkCursor* cursor = window ? gdk_window_get_cursor(window) : nullptr;
		return cursor && gdk_cursor_get_cursor_type(cursor) == GDK_BLANK_CURSOR;
	}

	// A window manager in the test's X server, for full screen and maximising.
	class WindowManager
	{
	public:
		WindowManager()
		{
			char program[] = "openbox";
			char* argv[] = {program, nullptr};
			if (posix_spawnp(&pid, "openbox", nullptr, nullptr, argv, environ) != 0)
				pid = -1;
		}
		~WindowManager()
		{
			if (pid > 0)
			{
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
		// The manager has taken the screen and offers full screen.
		bool Ready()
		{
			GdkScreen* screen = gdk_screen_get_default();
			return pid > 0 && PumpUntil([&] {
				return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
			}, 10000);
		}

	private:
		pid_t pid = -1;
	};

	// A plug-in title that fills the whole 128 bytes without an end, made of format directives.
	char fullTitle[GsTitleInfoSize];
	void PS2E_CALLBACK FullTitleInfo(char* dest)
	{
		std::memcpy(dest, fullTitle, sizeof(fullTitle));
	}
}

class GsWindowTest : public AppTest
{
protected:
	// The counter machine with the drawing GS and further ini text; true once its GS window is
	// shown with a display handle.
	void BootDrawing(const std::string& extraIni = std::string(), bool withGui = false)
	{
		SeedCounterMachine(bios, extraIni);
		ASSERT_TRUE(BootCounterMachine("draw", withGui)) << Joined(console);
		ASSERT_TRUE(PumpUntil([] { return Frame() && Frame()->IsShown() && gsWindowHandle && Frame()->GetViewport(); }, 20000));
		// Without a window manager the log window would lie over the GS window.
		if (ProgramLogFrame* log = App().GetProgramLogFrame())
			log->Hide();
		Frame()->Raise();
	}

	// Pumps until the panel fills the rectangle of the client area, the plug-in's drawing shows
	// in it and the points outside show the frame's black.
	bool LaidOutAndDrawn(const wxRect& expected, const std::vector<wxPoint>& outside = {})
	{
		return PumpUntil([&] {
			GSPanel* panel = Frame()->GetViewport();
			if (!panel || panel->GetRect() != expected)
				return false;
			const wxImage image = ClientPixels(*Frame());
			for (const wxPoint& at : outside)
				if (!(PixelAt(image, at) == black))
					return false;
			return QuadrantsShown(image, expected);
		}, 5000);
	}

	ConsoleCapture console{ConsoleCapture::ThroughInstalls};
	ModalAnswerer answerer{{wxID_OK}};
	TempDir bios;
};

TEST_F(GsWindowTest, ThePluginDrawsIntoThePanelThatTheAspectRatioSizesAndCentres)
{
	Watchdog watchdog(150, "the GS window's layout");
	BootDrawing();
	GsOutputFrame& frame = *Frame();
	// The handle is the panel's X11 window, which the plug-in's own connection drew into.
	GSPanel* panel = frame.GetViewport();
	GdkWindow* window = gtk_widget_get_window(panel->GetHandle());
	ASSERT_NE(nullptr, window);
	EXPECT_EQ(gdk_x11_window_get_xid(window), reinterpret_cast<uintptr_t>(gsWindowHandle));

	struct Case
	{
		const char* name;
		int ratio;
		wxSize client;
		wxRect panel;
		// Client points outside the panel, which show the frame's black.
		std::vector<wxPoint> outside;
	};
	const Case cases[] = {
		{"4-3-wide", AspectRatio_4_3, {1000, 600}, {100, 0, 800, 600}, {{50, 300}, {950, 300}}},
		// 1000 / 16 = 62 is not above 600 / 9 = 66: the height is trunc(1000 x 0.5625).
		{"16-9", AspectRatio_16_9, {1000, 600}, {0, 19, 1000, 562}, {{500, 5}, {500, 595}}},
		{"stretch", AspectRatio_Stretch, {640, 480}, {-2, -2, 644, 484}, {}},
		// 800 / 4 = 200 is not above 600 / 3 = 200: trunc(800 x 0.75) = 600.
		{"4-3-exact", AspectRatio_4_3, {800, 600}, {0, 0, 800, 600}, {}},
		{"other-ratio", 7, {900, 500}, {0, 0, 900, 500}, {}},
		{"4-3-tall", AspectRatio_4_3, {600, 700}, {0, 125, 600, 450}, {{300, 60}, {300, 640}}},
	};
	const auto resize = [&](wxSize client) {
		frame.SetClientSize(client);
		return PumpUntil([&] { return frame.GetClientSize() == client; });
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		appSettings.GSWindow.AspectRatio = c.ratio;
		App().ApplyAppSettings(nullptr);
		ASSERT_TRUE(resize(c.client)) << frame.GetClientSize().x;
		EXPECT_TRUE(LaidOutAndDrawn(c.panel, c.outside)) << "panel at " << frame.GetViewport()->GetRect().x << ","
											  << frame.GetViewport()->GetRect().y << " "
											  << frame.GetViewport()->GetSize().x << "x" << frame.GetViewport()->GetSize().y;
		const wxImage image = ClientPixels(frame);
		for (const wxPoint& at : c.outside)
			EXPECT_EQ(black, PixelAt(image, at)) << at.x << "," << at.y;
		SaveScreenshot(image, std::string("GsWindow-") + c.name);
	}

	// A ratio changed through the settings alone lays the panel out again.
	ASSERT_TRUE(resize(wxSize(1000, 600)));
	for (const Case& c : {cases[1], cases[0]})
	{
		SCOPED_TRACE(c.name);
		appSettings.GSWindow.AspectRatio = c.ratio;
		App().ApplyAppSettings(nullptr);
		EXPECT_TRUE(LaidOutAndDrawn(c.panel, c.outside));
	}
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(GsWindowTest, TheTitleShowsThePluginTextScanModeLimiterFrameRateAndCpuShares)
{
	Watchdog watchdog(150, "the GS window's title");
	BootDrawing();
	const std::regex full("GSnull-draw \\| Progressive \\(field\\) \\| Limiter: Normal \\| fps: [ 0-9]{3,}\\.[0-9]{2}"
						  " \\| EE: [ 0-9]{2,}% \\| GS: [ 0-9]{2,}% \\| UI: [ 0-9]{2,}%");
	ASSERT_TRUE(PumpUntil([&] { return std::regex_match(Title(), full); }, 5000)) << Title();
	// The frame rate is measured once 32 vsyncs have come.
	EXPECT_TRUE(PumpUntil([] {
		const size_t at = Title().find("fps: ");
		return at != std::string::npos && std::atof(Title().c_str() + at + 5) > 1.0;
	}, 5000)) << Title();

	struct Case
	{
		u32 smode2;
		bool limit;
		int mode;
		const char* text;
	};
	const Case cases[] = {
		{3, true, Limit_Nominal, " | Interlaced (frame) | Limiter: Normal | fps: "},
		{1, true, Limit_Nominal, " | Interlaced (field) | Limiter: Normal | fps: "},
		{2, true, Limit_Nominal, " | Progressive (frame) | Limiter: Normal | fps: "},
		{0, false, Limit_Nominal, " | Progressive (field) | Limiter: None | fps: "},
		{0, true, Limit_Turbo, " | Progressive (field) | Limiter: Turbo | fps: "},
		{0, true, Limit_Slomo, " | Progressive (field) | Limiter: Slomo | fps: "},
	};
	for (const Case& c : cases)
	{
		gsRegister32(0x0020) = c.smode2;
		appSettings.EmuCore.gs.FrameLimitEnable = c.limit;
		frameLimiterMode = c.mode;
		EXPECT_TRUE(PumpUntil([&] { return Title().find(c.text) != std::string::npos; }, 3000)) << c.text << "\n" << Title();
	}
	gsRegister32(0x0020) = 0;
	appSettings.EmuCore.gs.FrameLimitEnable = true;
	frameLimiterMode = Limit_Nominal;

	// A title that fills the ABI's 128 bytes without an end is cut there, and is no format.
	for (size_t i = 0; i < sizeof(fullTitle); i += 4)
		std::memcpy(fullTitle + i, "%s%n", 4);
	GSgetTitleInfoFn* const pluginTitle = GSgetTitleInfo;
	GSgetTitleInfo = FullTitleInfo;
	const std::string expected = std::string(fullTitle, sizeof(fullTitle)) + " | Progressive (field) | Limiter: Normal | fps: ";
	EXPECT_TRUE(PumpUntil([&] { return Title().compare(0, expected.size(), expected) == 0; }, 3000)) << Title();
	GSgetTitleInfo = pluginTitle;

	// No ticks while hidden; showing starts them again.
	Frame()->Hide();
	EXPECT_FALSE(Frame()->IsTitleTimerRunning());
	Frame()->SetTitle(L"hidden");
	PumpFor(1000);
	EXPECT_EQ("hidden", Title());
	Frame()->Show();
	EXPECT_TRUE(PumpUntil([] { return std::regex_search(Title(), std::regex("^GSnull-draw \\| ")); }, 3000)) << Title();
}

TEST_F(GsWindowTest, TheWindowTakesItsSizeFromTheSettingsAndStoresWhereTheUserPutsIt)
{
	Watchdog watchdog(150, "the GS window's settings");
	BootDrawing("[GSWindow]\nWindowSize=700,500\nDisableResizeBorders=enabled\nCloseOnEsc=disabled\n");
	GsOutputFrame& frame = *Frame();
	EXPECT_EQ(wxSize(700, 500), frame.GetClientSize());
	EXPECT_FALSE(frame.HasFlag(wxRESIZE_BORDER)) << "DisableResizeBorders gives a fixed border";
	EXPECT_TRUE(frame.HasFlag(wxCAPTION));

	frame.SetClientSize(720, 480);
	EXPECT_TRUE(PumpUntil([] { return appSettings.GSWindow.WindowSize == wxSize(720, 480); }));
	frame.Move(40, 50);
	EXPECT_TRUE(PumpUntil([&] { return appSettings.GSWindow.WindowPos == frame.GetPosition(); }))
		<< appSettings.GSWindow.WindowPos.x << "," << appSettings.GSWindow.WindowPos.y;
	EXPECT_FALSE(appSettings.GSWindow.IsMaximized);
}

TEST_F(GsWindowTest, WithOutputDisabledTheLabelShowsInPlaceOfThePanel)
{
	Watchdog watchdog(150, "the disabled GS output");
	BootDrawing("[EmuCore/GS]\nDisableOutput=enabled\n");
	GsOutputFrame& frame = *Frame();
	ASSERT_TRUE(emuConfig.gs.DisableOutput);
	wxWindow* label = frame.GetDisabledLabel();
	ASSERT_NE(nullptr, label);
	EXPECT_EQ("GS Output is Disabled!", label->GetLabel().utf8_string());
	EXPECT_TRUE(label->IsShown());
	EXPECT_FALSE(frame.GetViewport()->IsShown());
	// White text on the frame's black, and none of the plug-in's colours.
	const wxImage image = ClientPixels(frame);
	SaveScreenshot(image, "GsWindow-disabled");
	int white = 0, drawn = 0;
	for (int y = 0; y < image.GetHeight(); ++y)
		for (int x = 0; x < image.GetWidth(); ++x)
		{
			const Rgb pixel = PixelAt(image, wxPoint(x, y));
			white += pixel == Rgb{255, 255, 255};
			for (const Rgb& color : quadrantColors)
				drawn += pixel == color;
		}
	EXPECT_GT(white, 100);
	EXPECT_EQ(0, drawn);

	// Turned on again through the settings while the machine runs: the panel comes back.
	appSettings.EmuCore.gs.DisableOutput = false;
	App().ApplyAppSettings(nullptr);
	EXPECT_TRUE(PumpUntil([&] { return frame.GetViewport()->IsShown() && !frame.GetDisabledLabel()->IsShown(); }, 10000));
}

TEST_F(GsWindowTest, WithCloseOnEscASuspendHidesTheWindowAndSoDoSettingsAppliedWhileTheGsIsClosed)
{
	Watchdog watchdog(150, "CloseOnEsc");
	BootDrawing();
	ASSERT_TRUE(appSettings.GSWindow.CloseOnEsc);
	appCoreThread.Suspend();
	ASSERT_EQ(ThreadMode_Suspended, coreThread.GetMode());
	EXPECT_TRUE(PumpUntil([] { return Frame() && !Frame()->IsShown(); }));

	// Shown again while the GS plug-in stays closed: applying the settings hides it.
	ASSERT_FALSE(corePlugins.IsOpen(PluginId_GS));
	Frame()->Show();
	ASSERT_TRUE(PumpUntil([] { return Frame()->IsShownOnScreen() && gtk_widget_get_mapped(Frame()->GetHandle()); }));
	App().ApplyAppSettings(nullptr);
	EXPECT_TRUE(PumpUntil([] { return Frame() && !Frame()->IsShown(); }));

	// The next resume opens the GS in the same window again.
	GsOutputFrame* frame = Frame();
	appCoreThread.Resume();
	EXPECT_TRUE(PumpUntil([&] { return coreThread.GetMode() == ThreadMode_Running && frame->IsShown(); }, 20000)) << Joined(console) << (App().handlerErrors.empty() ? "" : App().handlerErrors[0]);
	EXPECT_EQ(frame, Frame());
}

TEST_F(GsWindowTest, FullScreenAndMaximisingUnderAWindowManager)
{
	Watchdog watchdog(150, "full screen");
	WindowManager manager;
	ASSERT_TRUE(manager.Ready());
	BootDrawing("[GSWindow]\nWindowSize=640,480\n");
	GsOutputFrame& frame = *Frame();
	ASSERT_FALSE(appSettings.GSWindow.IsFullscreen);
	const wxSize windowed = appSettings.GSWindow.WindowSize;
	console.Clear();

	frame.ShowFullScreen(true);
	ASSERT_TRUE(PumpUntil([&] { return frame.IsFullScreen() && frame.GetClientSize().x > 1000; }, 5000));
	EXPECT_EQ(1, console.Count("(gsFrame) Switching to Fullscreen mode..."));
	EXPECT_EQ(14, console.ColorOf("(gsFrame) Switching to Fullscreen mode..."));
	EXPECT_TRUE(appSettings.GSWindow.IsFullscreen);
	// Saved at idle.
	EXPECT_TRUE(PumpUntil([&] { return ReadFile(SettingsFile()).find("IsFullscreen=enabled") != std::string::npos; }, 5000));
	// Full-screen sizes are not the window's size.
	PumpFor(300);
	EXPECT_EQ(windowed, appSettings.GSWindow.WindowSize);
	EXPECT_TRUE(LaidOutAndDrawn(frame.GetViewport()->GetRect()));
	SaveScreenshot(ClientPixels(frame), "GsWindow-fullscreen");

	// Again: nothing logged, nothing saved.
	console.Clear();
	std::remove(SettingsFile().c_str());
	frame.ShowFullScreen(true);
	PumpFor(500);
	EXPECT_EQ(0, console.Count("Switching to"));
	EXPECT_TRUE(ReadFile(SettingsFile()).empty());

	FullscreenToggle();
	EXPECT_TRUE(PumpUntil([&] { return !frame.IsFullScreen() && frame.GetClientSize() == windowed; }, 5000));
	EXPECT_EQ(1, console.Count("(gsFrame) Switching to Windowed mode..."));
	EXPECT_FALSE(appSettings.GSWindow.IsFullscreen);

	// Maximised: recorded, and neither its size nor its place is kept.
	const wxPoint place = appSettings.GSWindow.WindowPos;
	frame.Maximize();
	ASSERT_TRUE(PumpUntil([&] { return frame.IsMaximized() && frame.GetClientSize().x > 1000; }, 5000));
	EXPECT_TRUE(PumpUntil([] { return appSettings.GSWindow.IsMaximized; }, 3000));
	PumpFor(300);
	EXPECT_EQ(windowed, appSettings.GSWindow.WindowSize);
	EXPECT_EQ(place, appSettings.GSWindow.WindowPos);
	frame.Maximize(false);
	EXPECT_TRUE(PumpUntil([] { return !appSettings.GSWindow.IsMaximized; }, 5000));
}

TEST_F(GsWindowTest, ThePointerHidesWhileTheMachineRunsAndTheMouseRests)
{
	Watchdog watchdog(150, "the pointer");
	BootDrawing("[GSWindow]\nCloseOnEsc=disabled\n");
	GSPanel& panel = *Frame()->GetViewport();
	wxUIActionSimulator mouse;
	const wxPoint centre = panel.GetScreenRect().GetPosition() + panel.GetSize() / 2;
	Frame()->Raise();
	mouse.MouseMove(centre);
	panel.SetFocus();
	ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &panel; })) << "the panel did not get the focus";

	// Motion shows it; it goes blank 1750 ms after the last motion.
	mouse.MouseMove(centre + wxPoint(5, 5));
	ASSERT_TRUE(PumpUntil([&] { return !CursorBlank(panel); }, 1000));
	PumpFor(1200);
	EXPECT_FALSE(CursorBlank(panel)) << "blank before 1750 ms";
	EXPECT_TRUE(PumpUntil([&] { return CursorBlank(panel); }, 2000));

	// Paused, it stays.
	{
		CoreThreadPauseScope paused;
		mouse.MouseMove(centre);
		ASSERT_TRUE(PumpUntil([&] { return !CursorBlank(panel); }, 1000));
		PumpFor(2500);
		EXPECT_FALSE(CursorBlank(panel));
	}
}

TEST_F(GsWindowTest, AlwaysHideMouseKeepsThePointerBlank)
{
	Watchdog watchdog(150, "AlwaysHideMouse");
	BootDrawing("[GSWindow]\nAlwaysHideMouse=enabled\n");
	GSPanel& panel = *Frame()->GetViewport();
	EXPECT_TRUE(PumpUntil([&] { return CursorBlank(panel); }, 2000));
	wxUIActionSimulator mouse;
	const wxPoint centre = panel.GetScreenRect().GetPosition() + panel.GetSize() / 2;
	mouse.MouseMove(centre);
	PumpFor(100);
	mouse.MouseMove(centre + wxPoint(5, 5));
	PumpFor(300);
	EXPECT_TRUE(CursorBlank(panel));
}

TEST_F(GsWindowTest, F2InThePanelSelectsTheNextSlotOnlyWhileTheMachineStands)
{
	Watchdog watchdog(150, "the panel's keys");
	BootDrawing("[GSWindow]\nCloseOnEsc=disabled\n");
	GSPanel& panel = *Frame()->GetViewport();
	int keysSeen = 0;
	panel.Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) {
		++keysSeen;
		event.Skip();
	});
	wxUIActionSimulator keys;
	const wxPoint centre = panel.GetScreenRect().GetPosition() + panel.GetSize() / 2;
	Frame()->Raise();
	keys.MouseMove(centre);
	panel.SetFocus();
	ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &panel; })) << "the panel did not get the focus";

	// Running with the PAD open: the PAD has the keyboard.
	ASSERT_TRUE(PADopen);
	keys.Char(WXK_F2);
	ASSERT_TRUE(PumpUntil([&] { return keysSeen == 1; }));
	PumpFor(200);
	EXPECT_FALSE(console.Contains("Selected savestate slot"));

	appCoreThread.Suspend();
	ASSERT_EQ(ThreadMode_Suspended, coreThread.GetMode());
	panel.SetFocus();
	keys.Char(WXK_F2);
	EXPECT_TRUE(PumpUntil([&] { return console.Contains(" > Selected savestate slot 1"); })) << Joined(console);
}

TEST_F(GsWindowTest, ClosingWithAMainWindowSuspendsAndClosesTheGsBeforeTheWindowGoes)
{
	Watchdog watchdog(150, "the GS window's close");
	PluginCallLog calls;
	BootDrawing(std::string(), true);
	ASSERT_NE(nullptr, App().GetMainFrame());
	GsOutputFrame* frame = Frame();
	bool closedBeforeDestroy = false;
	frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
		if (event.GetEventObject() == frame)
			closedBeforeDestroy = Calls(calls, "GSclose") == 1;
		event.Skip();
	});
	frame->Close();
	ASSERT_TRUE(PumpUntil([] { return App().GetGsFrame() == nullptr; }, 10000));
	EXPECT_TRUE(closedBeforeDestroy) << "GSclose " << Calls(calls, "GSclose");
	EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode());
	EXPECT_TRUE(coreThread.HasActiveMachine());
	PumpFor(500);
	EXPECT_FALSE(App().IsExitScheduled());
}

TEST_F(GsWindowTest, APluginShutdownDestroysTheFrameAndTheNextOpenBuildsANewOne)
{
	Watchdog watchdog(150, "the GS window's rebuild");
	BootDrawing();
	GsOutputFrame* first = Frame();
	const void* firstHandle = gsWindowHandle;
	wxWindowID firstId = first->GetId();
	// Stopped first: cancelling the running core thread inside recompiled code ends the
	// process (a fault of the recompilers' call-outs, apart from this window).
	appCoreThread.Suspend();
	PostShutdownPlugins();
	ASSERT_TRUE(PumpUntil([] { return App().GetGsFrame() == nullptr; }, 10000));
	PumpFor(300);
	EXPECT_FALSE(App().IsExitScheduled()) << "a plug-in shutdown is no close by the user";

	appCoreThread.Resume();
	ASSERT_TRUE(PumpUntil([] { return Frame() && coreThread.GetMode() == ThreadMode_Running; }, 20000));
	EXPECT_NE(firstId, Frame()->GetId());
	EXPECT_NE(firstHandle, gsWindowHandle);
	EXPECT_TRUE(LaidOutAndDrawn(Frame()->GetViewport()->GetRect()));

	// Show rebuilds a lost panel; a panel that cannot be made is an error.
	GsOutputFrame& frame = *Frame();
	frame.Hide();
	GSPanel* panel = frame.GetViewport();
	panel->Destroy();
	PumpFor(50);
	ASSERT_EQ(nullptr, frame.GetViewport());
	frame.Show();
	ASSERT_NE(nullptr, frame.GetViewport());
	EXPECT_TRUE(frame.GetViewport()->IsShown());
	frame.Hide();
	frame.GetViewport()->Destroy();
	PumpFor(50);
	gsPanelCreationFails = true;
	try
	{
		frame.Show();
		ADD_FAILURE() << "no error";
	}
	catch (const Exception::RuntimeError& error)
	{
		EXPECT_NE(std::string::npos, error.FormatDiagnostic().utf8_string().find("GSPanel constructor esplode!!"));
	}
	gsPanelCreationFails = false;
}
