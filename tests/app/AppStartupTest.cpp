// Start-up in the test process: the order of OnInit's messages, the threads it starts, the
// plug-ins it loads from beside the program, the memory it leaves unreserved, the settings file
// it completes, and the failures that end it (a cancelled wizard, a CPU without MMX or SSE,
// an error in a step), with the SSE2 warning and the recompiler report.
#include "AppTestSupport.h"

#include "RomBuilder.h"
#include "Watchdog.h"
#include "WizardDriver.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/ProgramLogFrame.h"
#include "System/PluginManager.h"
#include "System/SysCpuProviders.h"
#include "ee/Vtlb.h"
#include "emitter/HostCpu.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <wx/frame.h>

namespace
{
	// Index of the first line containing the text, or -1.
	int LineOf(const std::vector<std::string>& lines, const std::string& text)
	{
		for (size_t i = 0; i < lines.size(); ++i)
			if (lines[i].find(text) != std::string::npos)
				return int(i);
		return -1;
	}

	// Mappings of the process whose size is the machine's whole reservation.
	int MachineReservations()
	{
		std::istringstream maps(ReadFile("/proc/self/maps"));
		std::string line;
		int count = 0;
		while (std::getline(maps, line))
		{
			unsigned long begin = 0, end = 0;
			if (std::sscanf(line.c_str(), "%lx-%lx", &begin, &end) == 2 && end - begin == SYSTEM_RAM_RESERVE_SIZE)
				++count;
		}
		return count;
	}

	int TopLevelFrames()
	{
		int frames = 0;
		for (wxWindow* window : wxTopLevelWindows)
			if (dynamic_cast<wxFrame*>(window) && !window->IsBeingDeleted())
				++frames;
		return frames;
	}

	u32 featuresWithoutSse = 0;
	u32 FeaturesWithoutSse() { return featuresWithoutSse; }
}

TEST_F(AppTest, NoGuiStartUpLoadsThePluginsBesideTheProgramAndReservesNoMachine)
{
	Watchdog watchdog(90, "start-up");
	SeedSettings();
	PluginEventRecorder plugins;
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));

	const std::vector<std::string> lines = console.Lines();
	const int entering = LineOf(lines, "Interface is initializing.  Entering OrvexApp::OnInit!");
	const int parsing = LineOf(lines, "Begin parsing commandline...");
	const int caps = LineOf(lines, "x86-32 Init:");
	ASSERT_GE(entering, 0);
	EXPECT_GT(parsing, entering);
	EXPECT_GT(caps, parsing);
	EXPECT_TRUE(console.Contains("Savestate version: 0x8b4c0000"));
	EXPECT_TRUE(ThreadNames().count("SysExecutor"));

	ASSERT_TRUE(PumpUntil([&] { return plugins.loaded; }, 30000));
	EXPECT_TRUE(corePlugins.AreLoaded());
	for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
		EXPECT_EQ(1, console.Count(std::string("Binding ") + name + "\t: plugins/" + name + "null.so")) << name;
	// The database loader ran (there is no database beside the test program).
	EXPECT_TRUE(PumpUntil([&] { return console.Contains("(GameDB) Database Not Found!"); }));
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(App().handlerErrors.empty());

	// Without --nogui there would be a main frame; here the program log window is the one frame.
	EXPECT_EQ(nullptr, App().GetMainFrame());
	EXPECT_NE(nullptr, App().GetProgramLogFrame());
	EXPECT_EQ(1, TopLevelFrames());
	EXPECT_TRUE(App().IsExitScheduled() == false);
	EXPECT_EQ(0, MachineReservations());
	EXPECT_EQ(nullptr, vmMemory.get());

	AllocateCoreLazily();
	EXPECT_EQ(1, MachineReservations());
}

TEST_F(AppTest, StartUpWithTheGuiOpensOneMainFrameTitledWithTheAppName)
{
	Watchdog watchdog(90, "start-up with the main frame");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({}));
	wxWindow* frame = App().GetMainFrame();
	ASSERT_NE(nullptr, frame);
	EXPECT_EQ(0u, frame->GetLabel().utf8_string().find("ORVEX  ")) << frame->GetLabel().utf8_string();
	EXPECT_TRUE(frame->IsShown());
	EXPECT_EQ(frame, App().GetTopWindow());
	// A second request, from the GUI thread or another, finds the frame.
	App().OpenMainFrame();
	std::thread other([] { App().OpenMainFrame(); });
	other.join();
	PumpFor(200);
	EXPECT_EQ(frame, App().GetMainFrame());
	// Beside the main frame, the program log window; asking for it again keeps the one.
	ProgramLogFrame* log = App().GetProgramLogFrame();
	ASSERT_NE(nullptr, log);
	EXPECT_EQ(log, App().GetProgramLog());
	App().OpenProgramLog();
	App().OpenProgramLog();
	PumpFor(100);
	EXPECT_EQ(log, App().GetProgramLogFrame());
	EXPECT_EQ(2, TopLevelFrames());
}

TEST_F(AppTest, TheSettingsFileListsEveryKeyAndGetsNoCommandLineValue)
{
	Watchdog watchdog(90, "the settings file");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui", "--nohacks", "--gamefixes=VuAddSub", "--windowed", "--console"}));
	PumpFor(100);
	App().OnExit();
	started = false;
	const std::string text = ReadFile(SettingsFile());
	// Keys of every group the seed left out, written with their defaults.
	for (const char* key : {"[ProgramLog]", "Visible=", "[Folders]", "UseDefaultBios=", "[GSWindow]", "CloseOnEsc=",
			 "IsFullscreen=disabled", "[Framerate]", "NominalScalar=", "[EmuCore/CPU/Recompiler]", "EnableEE=",
			 "EnableVU1=", "UseMicroVU1=", "[EmuCore/Gamefixes]", "VuAddSubHack=disabled", "[EmuCore/Speedhacks]",
			 "RecentIsoCount=", "McdCompressNTFS="})
		EXPECT_NE(std::string::npos, text.find(key)) << key;
	// The plug-ins keep the seeded names.
	EXPECT_NE(std::string::npos, text.find("GS=GSnull.so"));
}

TEST_F(AppTest, ACancelledWizardEndsStartUpWithAWarningAndCleansUp)
{
	Watchdog watchdog(90, "a cancelled wizard");
	WizardDriver wizard;
	wizard.OnPage(0).Click(wxID_CANCEL);
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(wizard.Finished());
	EXPECT_TRUE(console.Contains("User canceled FirstTime Wizard."));
	PumpFor(100);
	EXPECT_TRUE(answerer.Dialogs().empty());
	// The clean-up ended the executor it had started.
	EXPECT_TRUE(ExecutorThreadEnds());
	EXPECT_FALSE(corePlugins.AreLoaded());
}

// The feature bit taken away (each case a start-up of its own, so a process of its own).
class MissingCpuFeature : public AppTest, public testing::WithParamInterface<u32>
{
};

TEST_P(MissingCpuFeature, EndsStartUpWithTheHardwareBox)
{
	Watchdog watchdog(90, "the hardware check");
	SeedSettings();
	hostCpu.Identify();
	featuresWithoutSse = hostCpu.FeatureBits & ~GetParam();
	startupCpuFeatures = FeaturesWithoutSse;
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(Start({"--nogui"}));
	startupCpuFeatures = nullptr;
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("ORVEX Error: Hardware Deficiency", answerer.Dialogs()[0].title);
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(
		"SSE extensions are not available.  ORVEX requires a cpu that supports the SSE instruction set."));
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Press OK to close ORVEX."));
	EXPECT_TRUE(ExecutorThreadEnds());
}

INSTANTIATE_TEST_SUITE_P(MmxAndSse, MissingCpuFeature, testing::Values(u32(HostCpu_MMX), u32(HostCpu_SSE)));

TEST_F(AppTest, WithoutSse2TheWarningComesOnceAndTurnsThreeRecompilersOff)
{
	Watchdog watchdog(90, "the SSE2 warning");
	SeedSettings();
	hostCpu.Identify();
	featuresWithoutSse = hostCpu.FeatureBits & ~u32(HostCpu_SSE2);
	startupCpuFeatures = FeaturesWithoutSse;
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("ORVEX - SSE2 Recommended", answerer.Dialogs()[0].title);
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Warning: Your computer does not support SSE2"));
	const RecompilerConfig& rec = appSettings.EmuCore.cpu.recompiler;
	EXPECT_FALSE(rec.Get(Rec_EnableEE));
	EXPECT_FALSE(rec.Get(Rec_EnableVU0));
	EXPECT_FALSE(rec.Get(Rec_EnableVU1));
	EXPECT_TRUE(rec.Get(Rec_EnableIOP));
	// Once per run.
	App().AllocateCoreStuff();
	PumpFor(200);
	EXPECT_EQ(1u, answerer.Dialogs().size());
	startupCpuFeatures = nullptr;
}

TEST_F(AppTest, ADisabledSse2WarningStaysHiddenButStillTurnsTheRecompilersOff)
{
	Watchdog watchdog(90, "the disabled SSE2 warning");
	SeedSettings("[PopupDisablers]\nError.Startup.NoSSE2=disabled,ok\n");
	hostCpu.Identify();
	featuresWithoutSse = hostCpu.FeatureBits & ~u32(HostCpu_SSE2);
	startupCpuFeatures = FeaturesWithoutSse;
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	startupCpuFeatures = nullptr;
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_FALSE(appSettings.EmuCore.cpu.recompiler.Get(Rec_EnableEE));
	EXPECT_TRUE(appSettings.EmuCore.cpu.recompiler.Get(Rec_EnableIOP));
}

TEST_F(AppTest, AnErrorInAStepShowsTheCriticalErrorBox)
{
	Watchdog watchdog(90, "a failing step");
	SeedSettings();
	// The settings file cannot be replaced: the user mode set-up fails with an access error.
	settingsFileRemove = [](const wxString&) { return false; };
	std::remove(home.File("config/orvex/usermode.ini").c_str());
	// The wizard comes, imports the file and finishes; the set-up's overwrite then fails.
	ASSERT_TRUE(wxDirName(wxString::FromUTF8(home.File("data/orvex/bios"))).MakeTree());
	RomBuilder().RomVer("0160EC20040217").WriteFile(home.File("data/orvex/bios/scph.bin"));
	WizardDriver wizard;
	wizard.Always("Import Existing Settings?", "Import").FinishWithDefaults();
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(Start({"--nogui"}));
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("ORVEX Critical Error", answerer.Dialogs()[0].title);
	EXPECT_NE(std::string::npos,
		answerer.Dialogs()[0].text.find("Failed to overwrite existing settings file; permission was denied."));
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Press OK to close ORVEX."));
	EXPECT_TRUE(console.Contains("Failed to overwrite existing settings file; permission was denied."));
	EXPECT_TRUE(wizard.Finished());
	EXPECT_TRUE(ExecutorThreadEnds());
}
