// The application tests' fixture: the program's application class with a recorder of its
// exits and handler errors, a private home with the XDG folders in it, seeded settings that
// name our null plug-ins, start-up with a given command line, and the process's thread names.
#pragma once

#include "ConsoleCapture.h"
#include "GuiHarness.h"
#include "TempDir.h"
#include "gui/AppEventSources.h"
#include "gui/OrvexApp.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

class TestOrvexApp : public OrvexApp
{
public:
	// The program's exit request: counted (the tests have no main loop to end).
	void Exit() override { ++exits; }
	int exits = 0;

	// Errors that left a handler, recorded as the GUI harness's application does.
	void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
	mutable std::vector<std::string> handlerErrors;

	using OrvexApp::ParseValueOptions;
};

TestOrvexApp& App();

// Plug-in events as the GUI thread gets them.
class PluginEventRecorder : public IEventListener_PluginEvents
{
public:
	bool loaded = false;

protected:
	void OnPluginsLoaded() override { loaded = true; }
};

class AppTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// "usermode.ini" for this program folder and the settings file naming the seven null
	// plug-ins, the BIOS file when one is given, and the empty tray, with further ini text
	// (other groups) appended.
	void SeedSettings(const std::string& extraIni = std::string(), const std::string& biosFile = std::string());
	std::string SettingsFile() const;
	// OnInit with "orvex" and the arguments; a true start is ended by TearDown.
	bool Start(const std::vector<std::string>& arguments);
	// The counter program booted headless through a test boot ROM in the folder, with the
	// recording GS and further ini text; true once it counts.
	bool StartCounterMachine(const TempDir& biosDir, const std::string& extraIni = std::string());
	// Its two steps: the settings and the boot ROM, then the start (with the GS variant named,
	// and the main window when asked).
	void SeedCounterMachine(const TempDir& biosDir, const std::string& extraIni);
	bool BootCounterMachine(const std::string& gsVariant = "recording", bool withGui = false);
	// The command line alone, through the GUI library's parse.
	bool ParseOnly(const std::vector<std::string>& arguments);

	TempDir home;
	bool started = false;

private:
	void SetArguments(const std::vector<std::string>& arguments);
	std::vector<std::string> argumentText;
	std::vector<char*> argumentPointers;
};

// The guest kit's program that the boot tests boot, and a test boot ROM in the folder that hands
// over to it (as its "BOOTELF" module) as a BIOS hands over to its shell; returns the [Folders]
// lines that make the folder the BIOS folder ("boot.bin" is the file).
std::string BootElfPath();
std::string BootRomSettings(const TempDir& dir, const std::string& elfPath = BootElfPath());
// The guest kit's program that never ends: a marker word at the results' start, then a
// counter it advances for ever.
std::string CounterElfPath();
// The counter program's words in the guest's RAM.
static const uint32_t CounterMarkerAddr = 0x000f1000;
static const uint32_t CounterMarker = 0x51a7c0de;
static const uint32_t CounterAddr = 0x000f1004;
uint32_t GuestRamWord(uint32_t addr);
std::vector<uint8_t> Bytes(const std::string& path);

std::set<std::string> ThreadNames();
// The "SysExecutor" thread is gone from the process (its end may lag its last signal a little).
bool ExecutorThreadEnds();
std::string ReadFile(const std::string& path);
// The captured lines, one per line, for failure messages.
std::string Joined(const ConsoleCapture& console);
