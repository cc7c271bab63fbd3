// A program log window for tests, made as the application makes it and registered in its
// place, with a stand-in main window, and the log-source switches put back afterwards.
#pragma once

#include "GuiHarness.h"

#include "gui/AppConfig.h"
#include "gui/OrvexApp.h"
#include "gui/ProgramLogFrame.h"
#include "gui/MainFrame.h"
#include "Utilities/LogSources.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <string>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/image.h>

// The switches the window changes, restored after each test.
struct SwitchState
{
	bool devel = DevelLogEnabled;
	u8 enabled[ConsoleLogSourceCount];
	SwitchState()
	{
		for (int i = 0; i < ConsoleLogSourceCount; ++i)
			enabled[i] = consoleLogSourceTable[i] ? consoleLogSourceTable[i]->enabled.load() : 0;
	}
	void Restore() const
	{
		DevelLogEnabled = devel;
		for (int i = 0; i < ConsoleLogSourceCount; ++i)
			if (consoleLogSourceTable[i])
				consoleLogSourceTable[i]->enabled = enabled[i];
	}
};

// On screen as the X server sees it: the toolkit reports a late mapping even after the
// window was hidden again, so tests act only once it has arrived.
inline bool IsMapped(wxWindow& window)
{
	GdkWindow* native = window.GetHandle() ? gtk_widget_get_window(window.GetHandle()) : nullptr;
	return window.IsShownOnScreen() && native && !(gdk_window_get_state(native) & GDK_WINDOW_STATE_WITHDRAWN);
}

// Owns a log window made as the application makes it, and the stand-in main window.
class LogWindowHarness
{
public:
	LogWindowHarness()
	{
		// The application registers them at start-up; the window's icons need them.
		if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
			wxImage::AddHandler(new wxPNGHandler);
	}

	~LogWindowHarness()
	{
		Destroy(frame);
		Destroy(main);
		registeredMainFrameId = -1;
		switches.Restore();
	}

	ProgramLogFrame& Open(bool visible = true)
	{
		options.Visible = visible;
		frame = new ProgramLogFrame(nullptr, L"ORVEX Program Log", options);
		RegisterProgramLogWindow(frame);
		if (visible)
		{
			// The toolkit finishes a show later with a show event of its own, which would
			// show again a window hidden before it came.
			frame->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
				toolkitShowed = toolkitShowed || event.IsShown();
				event.Skip();
			});
			EXPECT_TRUE(PumpUntil([this] { return IsMapped(*frame); }, 15000)) << "the window never showed";
			PumpUntil([this] { return toolkitShowed; }, 2000);
		}
		return *frame;
	}

	wxFrame& OpenMain(const wxPoint& position, const wxSize& size)
	{
		main = new wxFrame(nullptr, wxID_ANY, L"main", position, size);
		// The main window's show-log item, which the log window unticks when it is closed.
		auto* bar = new wxMenuBar;
		auto* misc = new wxMenu;
		misc->AppendCheckItem(MenuId_Console, L"Show Console")->Check(true);
		bar->Append(misc, L"&Misc");
		main->SetMenuBar(bar);
		main->Show();
		registeredMainFrameId = main->GetId();
		PumpUntil([this, position] { return IsMapped(*main) && main->GetPosition() == position; });
		return *main;
	}

	// What the control shows once the queue has been flushed.
	std::string Shown()
	{
		frame->OnFlushRequest(false);
		return frame->TextCtrl().GetValue().utf8_string();
	}

	AppSettingsProgramLog options;
	ProgramLogFrame* frame = nullptr;
	wxFrame* main = nullptr;
	bool toolkitShowed = false;

private:
	template <typename Window>
	static void Destroy(Window*& window)
	{
		if (!window)
			return;
		const int id = window->GetId();
		window->Destroy();
		window = nullptr;
		PumpUntil([id] { return wxWindow::FindWindowById(id) == nullptr; });
	}

	SwitchState switches;
};
