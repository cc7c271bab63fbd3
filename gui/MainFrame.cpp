// The main window's construction, its menus' state, the plug-in submenus, the frame's own
// handlers, the drop target and the menu-state functions (see MainFrame.h).
#include "MainFrame.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "AppResources.h"
#include "CoreThreadScopes.h"
#include "MessageBoxes.h"
#include "OrvexApp.h"
#include "ProgramLogFrame.h"
#include "RecentIsoList.h"
#include "System/PluginManager.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostFile.h"
#include "Utilities/Translation.h"

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <cstring>

#ifndef ORVEX_VERSION_MAJOR
// Only the major number is tested, so a build that defines it must define the minor and patch
// numbers too, or the title below does not compile.
#define ORVEX_VERSION_MAJOR 0
#define ORVEX_VERSION_MINOR 0
#define ORVEX_VERSION_PATCH 0
#endif
// The fourth number and the suffix of the title: no revision count or tag in this tree.
#define ORVEX_VERSION_BUILD 0
#define ORVEX_BUILD_SUFFIX ""

static wxString Tr(const char* text)
{
	return TranslateText(text);
}

// Gives null both when no main window exists and when the registered one is of another class;
// callers have to test for it.
MainFrame* CurrentMainFrame()
{
	return dynamic_cast<MainFrame*>(FindMainFrame());
}

wxFrame* CreateMainFrame(const wxString& title)
{
	return new MainFrame(title);
}

void CheckMainFrameShowLog(bool checked)
{
	// Each lookup depends on the one before, so a call with no window, no menu bar or no such item
	// does nothing.
	wxFrame* frame = dynamic_cast<wxFrame*>(FindMainFrame());
	wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
	if (wxMenuItem* item = bar ? bar->FindItem(MenuId_Console) : nullptr)
		item->Check(checked);
}

// For callers that know the window only by its base class. The call inside is to the member of the
// same name, not to this function.
void SyncCdvdSourceMenu(wxWindow& mainFrame)
{
	if (MainFrame* frame = dynamic_cast<MainFrame*>(&mainFrame))
		frame->SyncCdvdSourceMenu();
}

// ----------------------------------------------------------------------------------------
// PluginMenu

PluginMenu::PluginMenu() : menu(new wxMenu)
{
}

// The submenu belongs to the menu it was placed in.
PluginMenu::~PluginMenu() = default;

// Item ids are spaced 16 apart per plug-in: plug-in 2 gets its name row at MenuId_PluginBase_Name
// + 32. An id out of range adds no rows and leaves the stored id as it was.
void PluginMenu::Populate(int pluginId)
{
	if (pluginId < 0 || pluginId >= int(PluginId_Count))
		return;
	id = pluginId;
	// The first row is a caption, so it is disabled; OnLoaded and OnUnloaded only change its
	// label.
	menu->Append(MenuId_PluginBase_Name + 16 * id, Tr("No plugin loaded"))->Enable(false);
	menu->AppendSeparator();
	if (id == PluginId_GS)
	{
		menu->Append(MenuId_Video_CoreSettings, Tr("Core GS Settings..."),
			Tr("Modify hardware emulation settings regulated by the ORVEX core virtual machine."));
		menu->Append(MenuId_Video_WindowSettings, Tr("Window Settings..."),
			Tr("Modify window and appearance options, including aspect ratio."));
		menu->AppendSeparator();
	}
	menu->Append(MenuId_PluginBase_Settings + 16 * id, Tr("Plugin Settings..."),
		wxString::Format(Tr("Opens the %s plugin's advanced settings dialog."), PluginShortName(PluginId(id))));
}

void PluginMenu::OnLoaded()
{
	// The sign test comes first, so that a menu without a plug-in id never asks the plug-in
	// manager about a negative one.
	if (id < 0 || !corePlugins.IsLoaded(PluginId(id)))
		return;
	menu->SetLabel(MenuId_PluginBase_Name + 16 * id,
		corePlugins.GetName(PluginId(id)) + L" " + corePlugins.GetVersion(PluginId(id)));
	menu->Enable(MenuId_PluginBase_Settings + 16 * id, true);
}

void PluginMenu::OnUnloaded()
{
	if (id < 0)
		return;
	// Destroy takes the item out of the menu and deletes it, which leaves the pointers in the list
	// dangling until it is cleared just below.
	for (ExtraItem& extra : extras)
		menu->Destroy(extra.item);
	extras.clear();
	menu->SetLabel(MenuId_PluginBase_Name + 16 * id, Tr("No plugin loaded"));
	menu->Enable(MenuId_PluginBase_Settings + 16 * id, false);
}

// ----------------------------------------------------------------------------------------
// Construction

wxMenu* MainFrame::BuildSlotMenu(int base)
{
	// Slot n gets id base + 1 + n, so slot 0 is base + 1, and "Other..." gets base - 1. The ids
	// from base - 1 to base + SaveSlotCount must therefore stay reserved for this menu. The caller
	// owns the result until it is attached to a parent menu.
	wxMenu* menu = new wxMenu;
	for (int slot = 0; slot < SaveSlotCount; ++slot)
		menu->Append(base + 1 + slot, wxString::Format(L"Slot %d", slot));
	menu->AppendSeparator();
	menu->Append(base - 1, Tr("Other..."));
	return menu;
}

// Builds in a fixed order: the status bar and logo first, since they decide the frame's size, then
// the position, which needs that size, then the menu items, and the handlers and state refresh
// last. The style has no resize border or maximise box, so the window keeps the size fitted to the
// logo.
MainFrame::MainFrame(const wxString& title)
	: wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
		  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN, L"frame")
{
	CreateStatusBar(2, 0, 0, L"status_line");
	background = new wxStaticBitmap(this, wxID_ANY, GetBackgroundLogo(), wxDefaultPosition, wxDefaultSize, 0, L"staticBitmap");

	wxMenuBar* bar = new wxMenuBar;
	systemMenu = new wxMenu;
	cdvdMenu = new wxMenu;
	configMenu = new wxMenu;
	miscMenu = new wxMenu;
	wxMenu* loadMenu = BuildSlotMenu(MenuId_State_Load);
	wxMenu* saveMenu = BuildSlotMenu(MenuId_State_Save);

	showConsoleItem = new wxMenuItem(miscMenu, MenuId_Console, Tr("Show Console"), wxEmptyString, wxITEM_CHECK);
	consoleToStdioItem.reset(new wxMenuItem(miscMenu, MenuId_Console_Stdio, Tr("Console to Stdio"), wxEmptyString, wxITEM_CHECK));

	// Plug-ins loaded before the window existed are named at once; their event has passed.
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		// Populate must come first: it stores the id and adds the rows that OnLoaded relabels.
		pluginMenus[id].Populate(id);
		pluginMenus[id].OnLoaded();
	}

	// The bar takes ownership of the four menus and the frame that of the bar. Items appended to
	// the menus later are still found through the bar.
	bar->Append(systemMenu, Tr("&System"));
	bar->Append(cdvdMenu, Tr("CD&VD"));
	bar->Append(configMenu, Tr("&Config"));
	bar->Append(miscMenu, Tr("&Misc"));
	SetMenuBar(bar);

	// Replaces the title passed in. The date is the one on which this source file was compiled.
	SetTitle(wxString::Format(Tr("%s  %d.%d.%d.%d%s (svn)  %s"), wxTheApp ? wxTheApp->GetAppName() : wxString(L"ORVEX"),
		ORVEX_VERSION_MAJOR, ORVEX_VERSION_MINOR, ORVEX_VERSION_PATCH, ORVEX_VERSION_BUILD, ORVEX_BUILD_SUFFIX, __DATE__));
	SetIcons(GetAppIconBundle());

	// The fields have fixed pixel widths taken from the logo: at 800 pixels they are 584 and 200,
	// which leaves 16 unassigned.
	const int logoWidth = background->GetBitmap().GetWidth();
	const int widths[2] = {int(logoWidth * 0.73), int(logoWidth * 0.25)};
	GetStatusBar()->SetStatusWidths(2, widths);
	// The qualified calls go past this class's own SetStatusText, so these first texts are not
	// copied to the log window.
	wxFrame::SetStatusText(L"The Status is Good!", 0);
	wxFrame::SetStatusText(wxEmptyString, 1);

	wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
	sizer->Add(background);
	// The frame takes its size from the logo here. The position check and the docking below read
	// the frame's rectangle, so they have to come after this.
	SetSizerAndFit(sizer);

	// With no stored position, or one that is off the screen, the place chosen by the window
	// system is kept and written back to the settings.
	if (appSettings.MainGuiPosition == wxDefaultPosition || !IsPositionOnScreen(this, appSettings.MainGuiPosition))
		appSettings.MainGuiPosition = GetPosition();
	else
		SetPosition(appSettings.MainGuiPosition);

	AppSettingsProgramLog& log = appSettings.ProgramLog;
	const wxSize display = wxGetDisplaySize();
	// The display limit is applied last and wins over the minimum of 160. On a display 1920 wide,
	// a stored width of 100 becomes 160 and one of 5000 becomes 1920.
	log.DisplaySize.x = std::min(std::max(log.DisplaySize.x, 160), display.x);
	log.DisplaySize.y = std::min(std::max(log.DisplaySize.y, 160), display.y);
	// A docked log starts at the frame's right edge: a frame at x 100 and 500 wide puts it at 600.
	// An undocked one keeps its place only if it fits on the display entirely; at x 1800 and 640
	// wide on a 1920 display it goes back to the default position.
	if (log.AutoDock)
	{
		const wxRect rect = GetRect();
		log.DisplayPosition = wxPoint(rect.x + rect.width, rect.y);
	}
	else if (log.DisplayPosition != wxDefaultPosition
		&& !wxRect(0, 0, display.x, display.y).Contains(wxRect(log.DisplayPosition, log.DisplaySize)))
		log.DisplayPosition = wxDefaultPosition;

	// The "Initializing..." labels are placeholders, replaced by RefreshSystemMenu at the end of
	// this constructor.
	systemMenu->Append(MenuId_Boot_CDVD, Tr("Initializing..."));
	systemMenu->Append(MenuId_Boot_CDVD2, Tr("Initializing..."));
	systemMenu->Append(MenuId_Boot_ELF, Tr("Run ELF..."), Tr("For running raw PS2 binaries directly"));
	systemMenu->AppendSeparator();
	systemMenu->Append(MenuId_Sys_SuspendResume, Tr("Initializing..."));
	systemMenu->AppendSeparator();
	systemMenu->Append(MenuId_Sys_LoadStates, Tr("Load state"), loadMenu);
	systemMenu->Append(MenuId_Sys_SaveStates, Tr("Save state"), saveMenu);
	systemMenu->AppendSeparator();
	systemMenu->AppendCheckItem(MenuId_EnablePatches, Tr("Enable Patches"));
	systemMenu->AppendCheckItem(MenuId_EnableCheats, Tr("Enable Cheats"));
	systemMenu->AppendCheckItem(MenuId_EnableHostFs, Tr("Enable Host Filesystem"));
	systemMenu->AppendSeparator();
	systemMenu->Append(MenuId_Sys_Shutdown, Tr("Shutdown"), Tr("Wipes all internal VM states and shuts down plugins."));
	systemMenu->Append(MenuId_Exit, Tr("Exit"), FormatWithAppName(Tr("Closing %s may be hazardous to your health")));

	// This submenu is lent by the application, which holds it in its own pointer. A parent menu
	// deletes its submenus, so DetachIsoSelector has to take it out before the frame's menus are
	// destroyed.
	if (OrvexApp* app = GetOrvexApp())
		if (RecentIsoMenuHolder* recent = app->RecentIsoMenu())
			cdvdMenu->Append(MenuId_IsoSelector, Tr("Iso Selector"), recent->menu.get());
	// From here on the parent menu owns the plug-in's submenu, while the PluginMenu object keeps
	// using it to change labels.
	cdvdMenu->Append(MenuId_CDVD_PluginMenu, Tr("Plugin Menu"), &pluginMenus[PluginId_CDVD].Menu());
	cdvdMenu->AppendSeparator();
	// Adjacent radio items form one group, in which checking one clears the others. A separator or
	// other item between them would split the group.
	cdvdMenu->AppendRadioItem(MenuId_Src_Iso, Tr("Iso"), Tr("Makes the specified ISO image the CDVD source."));
	cdvdMenu->AppendRadioItem(MenuId_Src_Plugin, Tr("Plugin"), Tr("Uses an external plugin as the CDVD source."));
	cdvdMenu->AppendRadioItem(MenuId_Src_NoDisc, Tr("No disc"), Tr("Use this to boot into your virtual PS2's BIOS configuration."));

	configMenu->Append(MenuId_Config_SysSettings, Tr("Emulation &Settings"));
	configMenu->Append(MenuId_Config_McdSettings, Tr("&Memory cards"));
	configMenu->Append(MenuId_Config_AppSettings, Tr("&Plugin/BIOS Selector..."));
	configMenu->AppendSeparator();
	configMenu->Append(MenuId_Config_GS, Tr("&Video (GS)"), &pluginMenus[PluginId_GS].Menu());
	configMenu->Append(MenuId_Config_SPU2, Tr("&Audio (SPU2)"), &pluginMenus[PluginId_SPU2].Menu());
	configMenu->Append(MenuId_Config_PAD, Tr("&Controllers (PAD)"), &pluginMenus[PluginId_PAD].Menu());
	configMenu->Append(MenuId_Config_DEV9, Tr("Dev9"), &pluginMenus[PluginId_DEV9].Menu());
	configMenu->Append(MenuId_Config_USB, Tr("USB"), &pluginMenus[PluginId_USB].Menu());
	configMenu->Append(MenuId_Config_FireWire, Tr("Firewire"), &pluginMenus[PluginId_FW].Menu());
	configMenu->AppendSeparator();
	configMenu->Append(MenuId_Config_Patches, Tr("Patches (unimplemented)"));
	configMenu->AppendSeparator();
	configMenu->AppendCheckItem(MenuId_Config_Multitap0Toggle, Tr("Multitap 1"));
	configMenu->AppendCheckItem(MenuId_Config_Multitap1Toggle, Tr("Multitap 2"));
	configMenu->AppendSeparator();
	configMenu->Append(MenuId_Config_ResetAll, Tr("Clear all settings..."),
		FormatWithAppName(Tr("Clears all %s settings and re-runs the startup wizard.")));

	miscMenu->Append(showConsoleItem);
	miscMenu->AppendCheckItem(MenuId_CDVD_Info, L"Print CDVD Info");
	miscMenu->AppendSeparator();
	miscMenu->Append(MenuId_About, Tr("About..."));

	showConsoleItem->Check(appSettings.ProgramLog.Visible);

	ConnectMenus();
	Bind(wxEVT_MOVE, &MainFrame::OnMoveAround, this);
	Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnCloseWindow, this);
	Bind(wxEVT_SET_FOCUS, &MainFrame::OnFocus, this);
	Bind(wxEVT_ACTIVATE, &MainFrame::OnActivate, this);

	if (recentIsoList)
	{
		// The pushed handler sees the frame's events before the frame does. It must be popped
		// before the window is destroyed, and the flag records that this is still to be done.
		PushEventHandler(recentIsoList);
		recentIsoHandlerPushed = true;
	}
	// The window owns its drop target and deletes it.
	SetDropTarget(new MainFrameDropTarget(this));

	// Both calls look items up by id through the menu bar, so they come after all the items have
	// been appended.
	RefreshSystemMenu();
	SyncOptionChecks();
}

MainFrame::~MainFrame()
{
	// The recent-image menu and its handler outlive the frame, also when it goes without a close.
	DetachIsoSelector();
	// After a normal close OnCloseWindow has already popped the handler and cleared the flag; a
	// second pop would have no matching push.
	if (recentIsoHandlerPushed)
		PopEventHandler();
}

// Can be called again without harm: OnCloseWindow and the destructor both do so, and the second
// call no longer finds the item.
void MainFrame::DetachIsoSelector()
{
	if (!cdvdMenu->FindChildItem(MenuId_IsoSelector))
		return;
	// Remove hands the item back without deleting it. The item's destructor would delete its
	// submenu, so the link is cut first and the application's menu survives.
	wxMenuItem* item = cdvdMenu->Remove(MenuId_IsoSelector);
	item->SetSubMenu(nullptr);
	delete item;
}

// ----------------------------------------------------------------------------------------
// Menu state

void MainFrame::RefreshSystemMenu()
{
	// Works out labels, help and enabled state afresh from the core thread and the plug-in
	// manager. It keeps no state of its own, so it can be called after any change.
	wxMenuBar* bar = GetMenuBar();
	if (!bar)
		return;
	const bool active = coreThread.HasActiveMachine();
	const SysThreadMode mode = coreThread.GetMode();
	// Labels and help are passed in English and translated here. An id that is not in the bar is
	// skipped.
	auto set = [bar](int id, const char* label, const char* help) {
		if (wxMenuItem* item = bar->FindItem(id))
		{
			item->SetItemLabel(Tr(label));
			item->SetHelp(Tr(help));
		}
	};
	// The bar's Enable asserts on an unknown id, so the item is looked up first.
	auto enable = [bar](int id, bool on) {
		if (bar->FindItem(id))
			bar->Enable(id, on);
	};

	// "Suspend" is offered while the thread runs in one of these three modes, Paused included. In
	// any other state the item reads "Resume" if a machine is active, and is otherwise disabled
	// under a neutral label.
	if (coreThread.IsRunning() && (mode == ThreadMode_Paused || mode == ThreadMode_Running || mode == ThreadMode_Pausing))
	{
		enable(MenuId_Sys_SuspendResume, true);
		set(MenuId_Sys_SuspendResume, "Suspend", "Safely pauses emulation and preserves the PS2 state.");
	}
	else
	{
		enable(MenuId_Sys_SuspendResume, active);
		if (active)
			set(MenuId_Sys_SuspendResume, "Resume", "Resumes the suspended emulation state.");
		else
			set(MenuId_Sys_SuspendResume, "Suspend/Resume", "No emulation state is active; cannot suspend or resume.");
	}

	// Without a machine the label stays as it is; only the help changes, to say why the item is
	// disabled.
	if (active)
		set(MenuId_Sys_Restart, "Restart", "Simulates hardware reset of the PS2 virtual machine.");
	else if (wxMenuItem* item = bar->FindItem(MenuId_Sys_Restart))
	{
		item->Enable(false);
		item->SetHelp(Tr("No emulation state is active; boot something first."));
	}

	if (active)
	{
		set(MenuId_Boot_CDVD, "Reboot CDVD (full)", "Hard reset of the active VM.");
		set(MenuId_Boot_CDVD2, "Reboot CDVD (fast)", "Reboot using BOOT2 injection (skips splash screens)");
	}
	else
	{
		set(MenuId_Boot_CDVD, "Boot CDVD (full)", "Boot the VM using the current DVD or Iso source media");
		set(MenuId_Boot_CDVD2, "Boot CDVD (fast)", "Use BOOT2 injection to skip PS2 startup and splash screens");
	}

	// Initialised plug-ins are reason enough to allow a shutdown, even when no machine is active.
	enable(MenuId_Sys_Shutdown, active || corePlugins.AreAnyInitialized());
}

void MainFrame::SyncOptionChecks()
{
	wxMenuBar* bar = GetMenuBar();
	const EmuOptionBits& options = appSettings.EmuCore.options;
	// Pairs each check item with the option bit it shows. A new check item that mirrors an option
	// needs a row here to follow the settings.
	static const struct
	{
		int id;
		EmuOption option;
	} checks[] = {
		{MenuId_EnablePatches, EmuOption_EnablePatches},
		{MenuId_EnableCheats, EmuOption_EnableCheats},
		{MenuId_EnableHostFs, EmuOption_HostFs},
		{MenuId_CDVD_Info, EmuOption_CdvdVerboseReads},
		{MenuId_Config_Multitap0Toggle, EmuOption_MultitapPort0},
		{MenuId_Config_Multitap1Toggle, EmuOption_MultitapPort1},
	};
	for (const auto& check : checks)
		if (bar && bar->FindItem(check.id))
			bar->Check(check.id, options.Get(check.option));
	SyncCdvdSourceMenu();
}

void MainFrame::SyncCdvdSourceMenu()
{
	// Indexed by the source type, so the ids must stand in the order of that enumeration. The
	// range test below protects both this table and the table of names.
	static const int radios[CdvdSource_Count] = {MenuId_Src_Iso, MenuId_Src_Plugin, MenuId_Src_NoDisc};
	const int source = appSettings.CdvdSource;
	if (source < 0 || source >= CdvdSource_Count)
		return;
	if (wxMenuBar* bar = GetMenuBar())
		if (bar->FindItem(radios[source]))
			bar->Check(radios[source], true);
	// Goes through this class's SetStatusText, so the log window is offered the text too. It runs
	// even when there is no menu bar.
	SetStatusText(cdvdSourceTypeNames[source], 1);
}

void MainFrame::SetStatusText(const wxString& text, int field)
{
	// The bar must be set first, because CopyStatusToLog reads the text back from it.
	wxFrame::SetStatusText(text, field);
	CopyStatusToLog(field);
}

// The toolkit shows a highlighted item's help in the bar itself, past SetStatusText.
void MainFrame::DoGiveHelp(const wxString& text, bool show)
{
	wxFrame::DoGiveHelp(text, show);
	// A negative pane means that menu help is not shown in the bar, so there is nothing to copy.
	// Otherwise the bar's text is copied after the base class has shown or restored it.
	if (GetStatusBarPane() >= 0)
		CopyStatusToLog(GetStatusBarPane());
}

void MainFrame::CopyStatusToLog(int field)
{
	// The field is checked only against the upper bounds, so callers must not pass a negative one.
	wxStatusBar* own = GetStatusBar();
	ProgramLogFrame* log = GetProgramLogFrame();
	wxStatusBar* bar = log ? log->GetStatusBar() : nullptr;
	// The log window's bar has fields of its own (one): only those it has get the text.
	if (own && bar && field < own->GetFieldsCount() && field < bar->GetFieldsCount())
		bar->SetStatusText(own->GetStatusText(field), field);
}

// ----------------------------------------------------------------------------------------
// Listeners and the frame's own handlers

void MainFrame::DispatchEvent(const PluginEventCode& event)
{
	// Before the menu bar is set, events are dropped; the constructor's own OnLoaded calls cover
	// plug-ins loaded by then. Codes other than the two below change nothing.
	if (!GetMenuBar())
		return;
	if (event == CorePlugins_Loaded)
		for (PluginMenu& menu : pluginMenus)
			menu.OnLoaded();
	else if (event == CorePlugins_Unloaded)
		for (PluginMenu& menu : pluginMenus)
			menu.OnUnloaded();
}

// The event's value is ignored because the state is read again from the core thread. An
// indeterminate event, as sent by UiStatusRefresh, therefore works as well as a specific one.
void MainFrame::DispatchEvent(const CoreThreadEvent&)
{
	if (GetMenuBar())
		RefreshSystemMenu();
}

void MainFrame::OnSettingsApplied()
{
	SyncOptionChecks();
}

void MainFrame::OnCloseWindow(wxCloseEvent& event)
{
	// A further close request while the frame is already being deleted must not repeat the steps
	// below.
	if (IsBeingDeleted())
		return;
	// Emulation is suspended before the window starts to come apart.
	appCoreThread.Suspend();
	if (OrvexApp* app = GetOrvexApp())
		app->ForgetMainFrame(GetId());
	// The borrowed menu and handler are given back here, before the frame is destroyed; the
	// destructor repeats this only for a frame that goes without a close event.
	DetachIsoSelector();
	if (recentIsoHandlerPushed)
	{
		PopEventHandler();
		recentIsoHandlerPushed = false;
	}
	// Posted rather than called, so that shutdown does not begin in the middle of this handler.
	if (OrvexApp* app = GetOrvexApp())
		app->PostMethodOnGuiThread(&OrvexApp::BeginShutdown);
	// Skipping lets the toolkit's default close handler run, which destroys the frame.
	event.Skip();
}

void MainFrame::OnMoveAround(wxMoveEvent& event)
{
	// While the window is hidden or minimised its coordinates are not a place to restore, so the
	// stored position is left alone.
	if (IsBeingDeleted() || !IsShown() || IsIconized())
		return;
	// Static, so it lasts between events. A repeated event for the same position still stores it
	// but does not move the log window again.
	static wxPoint lastSeen(-1, -1);
	const wxRect rect = GetRect();
	appSettings.MainGuiPosition = rect.GetPosition();
	if (rect.GetPosition() == lastSeen)
		return;
	lastSeen = rect.GetPosition();
	if (appSettings.ProgramLog.AutoDock)
	{
		// The log starts on the frame's last pixel column: for a frame at x 100 and 500 wide, that
		// is 599. The setting is written before the log window is told, and also when there is no
		// log window.
		appSettings.ProgramLog.DisplayPosition = wxPoint(rect.x + rect.width - 1, rect.y);
		if (ProgramLogFrame* log = GetProgramLogFrame())
			log->DockedMove();
	}
	event.Skip();
}

void MainFrame::KeepLogWindowBehind()
{
	ProgramLogFrame* log = GetProgramLogFrame();
	if (!log || !log->IsShown())
		return;
	// A widget has no GDK window until it is realised, so either pointer can be null and the
	// restacking is then left out.
	GdkWindow* mainWindow = GetHandle() ? gtk_widget_get_window(GetHandle()) : nullptr;
	GdkWindow* logWindow = log->GetHandle() ? gtk_widget_get_window(log->GetHandle()) : nullptr;
	// FALSE places the log directly below the main window, so the two come forward together
	// without the log covering the frame.
	if (mainWindow && logWindow)
		gdk_window_restack(logWindow, mainWindow, FALSE);
}

void MainFrame::OnFocus(wxFocusEvent& event)
{
	KeepLogWindowBehind();
	// Skipped so that the toolkit's own focus handling still takes place.
	event.Skip();
}

void MainFrame::OnActivate(wxActivateEvent& event)
{
	KeepLogWindowBehind();
	event.Skip();
}

// ----------------------------------------------------------------------------------------
// Drops

wxDragResult MainFrameDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult suggested)
{
	// Every drag is accepted while it hovers; the files are examined only once they are dropped.
	return suggested;
}

bool MainFrameDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
	// The toolkit calls this from C: nothing may unwind through it. An error is reported as
	// those of event handlers are, and the machine stays stopped.
	bool handled = false;
	try
	{
		// The result comes back through the captured variable, so it stays false if an exception
		// ends the handling early. Without an application object the work runs directly, under the
		// handlers below.
		if (OrvexApp* app = GetOrvexApp())
			app->RunWithRecovery([&] { handled = HandleDrop(names); });
		else
			handled = HandleDrop(names);
	}
	catch (const Exception::BaseException& ex)
	{
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
	catch (const std::exception& ex)
	{
		ConsoleError(MainConsole, "(Drag&Drop) %s", ex.what());
	}
	return handled;
}

// Tests run from cheap to costly: the number of files, the image in use, the ELF signature, then
// the disc image check. False is returned only for several files or none; a cancelled or
// unrecognised drop still counts as handled.
bool MainFrameDropTarget::HandleDrop(const wxArrayString& names)
{
	// Lives until the function returns, so it spans every dialog below. It is also handed to
	// ConfirmIsoChange.
	CoreThreadPopupScope scope;
	if (names.size() > 1)
	{
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(owner, Tr("Drag and Drop Error"));
		dialog->GetSizer()->Add(dialog->AddHeading(FormatWithAppName(
			Tr("It is an error to drop multiple files onto a %s window.  One at a time please, thank you."))));
		RunConfirmationDialog(MessageBoxButtons().Cancel(), *dialog);
		dialog->Destroy();
		return false;
	}
	if (names.empty())
		return false;

	const wxString& name = names[0];
	ConsoleWriteLineW(MainConsole, L"(Drag&Drop) Received filename: %ls", name.wc_str());
	// The image in use is held open by the drive; dropping it again changes nothing.
	if (IsCurrentDiscImage(name))
	{
		ConfirmIsoChange(owner, scope, name, FormatWithAppName(Tr("You have dropped the following ISO image into %s:")));
		return true;
	}
	u8 header[16] = {};
	s64 got = 0;
	{
		// Folders and other files that are not regular files do not open either.
		HostFile file;
		// The exception goes up to OnDropFiles. The inner block ends the file object's life before
		// any dialog opens or the image check runs.
		if (!file.OpenRead(name.utf8_string().c_str()))
			throw Exception::CannotCreateStream(name);
		got = file.ReadAt(0, header, sizeof(header));
	}

	// Only the bytes read count: a file shorter than the signature is no ELF.
	static const u8 elfSignature[4] = {0x7F, 'E', 'L', 'F'};
	// The count is tested first. A three-byte file stops there, and so would a zero or negative
	// count; the buffer's zeros are never taken for file data.
	if (got >= 4 && std::memcmp(header, elfSignature, 4) == 0)
	{
		ConsoleWriteLine(MainConsole, "(Drag&Drop) Found ELF file type!");
		// Stored before the question is asked, so the choice remains in the settings after a
		// cancel.
		appSettings.CurrentELF = name;
		if (coreThread.HasActiveMachine())
		{
			wxDialogWithHelpers* dialog = new wxDialogWithHelpers(owner, Tr("Confirm PS2 Reset"));
			dialog->GetSizer()->Add(dialog->AddHeading(FormatWithAppName(Tr("You have dropped the following ELF binary into %s:\n\n"))));
			dialog->GetSizer()->Add(dialog->AddWrappedText(name), wxSizerFlags().Centre());
			dialog->GetSizer()->Add(dialog->AddHeading(TranslateKeyed(".Popup:ConfirmSysReset",
				"This action will reset the existing PS2 virtual machine state; all current progress will be lost.  Are you sure?")));
			const int result = RunDisablableConfirmation(*dialog, MessageBoxButtons().Reset().Cancel(), L"DragDrop.BootELF");
			dialog->Destroy();
			// Only Cancel stops the boot; any other result goes on to it.
			if (result == wxID_CANCEL)
			{
				// The machine was not touched, so it may continue once the scope ends.
				scope.AllowResume();
				return true;
			}
		}
		// This changes the stored option itself, so it stays set after this boot. It is set before
		// SysExecute is called.
		appSettings.EmuCore.options.Set(true, EmuOption_FastBoot);
		if (OrvexApp* app = GetOrvexApp())
			app->SysExecute(CdvdSourceType(appSettings.CdvdSource), appSettings.CurrentELF);
		return true;
	}

	// Reached only by files without the ELF signature, so content decides before this check does.
	if (IsDiscImageFile(name))
	{
		ConsoleWriteLine(MainConsole, "(Drag&Drop) Found valid ISO file type!");
		ConfirmIsoChange(owner, scope, name, FormatWithAppName(Tr("You have dropped the following ISO image into %s:")));
		return true;
	}

	ShowMessageDialog(Tr("Drag and Drop Error"),
		Tr("The dropped file is neither an ELF program nor a disc image:") + L"\n\n" + name, MessageBoxButtons().OK());
	return true;
}

// ----------------------------------------------------------------------------------------
// Menu-state functions

static bool RepostedToGuiThread(FnType_Void function)
{
	// True means that the call was queued for the GUI thread and the caller must return at once.
	// When the queued call runs there, this gives false and the caller's body goes on. Without an
	// application object the body runs directly.
	wxAppWithHelpers* app = GetAppWithHelpers();
	return app && app->InvokeOnMainThreadAsync(function);
}

// Touches the menus without reposting, so it is for the GUI thread only; other threads use the two
// Async functions at the end.
void UiEnableStateMenus(bool enable)
{
	wxFrame* frame = dynamic_cast<wxFrame*>(FindMainFrame());
	wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
	if (!bar)
		return;
	for (int id : {MenuId_Sys_LoadStates, MenuId_Sys_SaveStates})
		if (bar->FindItem(id))
			bar->Enable(id, enable);
}

static void EnableItem(int id, bool enable)
{
	wxFrame* frame = dynamic_cast<wxFrame*>(FindMainFrame());
	wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
	if (bar && bar->FindItem(id))
		bar->Enable(id, enable);
}

void UiStatusRefresh()
{
	if (RepostedToGuiThread(UiStatusRefresh))
		return;
	// The event makes listeners such as the main frame read the state again. The state menus are
	// not part of that refresh, so they are enabled separately.
	DispatchCoreThreadEvent(CoreThread_Indeterminate);
	UiEnableStateMenus(true);
}

void UiDisableRestart()
{
	if (RepostedToGuiThread(UiDisableRestart))
		return;
	EnableItem(MenuId_Sys_Restart, false);
	UiEnableStateMenus(false);
}

void UiDisableShutdown()
{
	if (RepostedToGuiThread(UiDisableShutdown))
		return;
	// Restart is disabled along with shutdown, which is why UiDisableRestartShutdown can simply
	// call this function.
	EnableItem(MenuId_Sys_Restart, false);
	EnableItem(MenuId_Sys_Shutdown, false);
	UiEnableStateMenus(false);
}

void UiDisableRestartShutdown()
{
	// No repost is needed here, since the called function does its own.
	UiDisableShutdown();
}

void UiDisableStateMenusAsync()
{
	if (RepostedToGuiThread(UiDisableStateMenusAsync))
		return;
	UiEnableStateMenus(false);
}

void UiEnableStateMenusAsync()
{
	if (RepostedToGuiThread(UiEnableStateMenusAsync))
		return;
	UiEnableStateMenus(true);
}
