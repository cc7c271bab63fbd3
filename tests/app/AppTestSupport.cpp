// The application tests' fixture and main (see AppTestSupport.h).
#include "AppTestSupport.h"

#include "RomBuilder.h"
#include "gui/AppConfig.h"
#include "ee/Memory.h"

#include <wx/image.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

// Runs the program's real start-up and shut-down inside the tests. SetUp points the home and XDG
// variables at a temporary folder, the seeding methods write the ini files there, and Start passes
// an argument vector to OnInit; TearDown calls OnExit if that start succeeded. Seeding comes
// before Start, since start-up reads the files. One application object serves the whole process,
// so its handler errors, options and arguments are shared state that one test must not leave to
// the next.
void TestOrvexApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
	try
	{
		OrvexApp::CallEventHandler(handler, functor, event);
	}
	catch (const Exception::BaseException& ex)
	{
		handlerErrors.push_back(ex.FormatDiagnostic().utf8_string());
	}
}

TestOrvexApp& App()
{
	return *static_cast<TestOrvexApp*>(wxTheApp);
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string BootElfPath()
{
	return std::string(ORVEX_GUEST_EE_DIR) + "/boot_elf.elf";
}

std::vector<uint8_t> Bytes(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CounterElfPath()
{
	return std::string(ORVEX_GUEST_EE_DIR) + "/counter_elf.elf";
}

std::string BootRomSettings(const TempDir& dir, const std::string& elfPath)
{
	const std::vector<uint8_t> rom = Bytes(std::string(ORVEX_GUEST_EE_DIR) + "/boot_elf_rom.bin");
	const std::vector<uint8_t> elf = Bytes(elfPath);
	RomBuilder()
		.ResetCode(std::string(rom.begin(), rom.end()))
		.Module("BOOTELF", uint32_t(elf.size()), std::string(elf.begin(), elf.end()))
		.RomVer("0160EC20040217")
		.WriteFile(dir.File("boot.bin"));
	// The text leaves [Folders] as the open group, so what a caller appends belongs to it until
	// another group header follows.
	return "[Folders]\nUseDefaultBios=disabled\nBios=" + dir.Path() + "\n";
}

std::string Joined(const ConsoleCapture& console)
{
	std::string text;
	for (const std::string& line : console.Lines())
		text += line + "\n";
	return text;
}

std::set<std::string> ThreadNames()
{
	std::set<std::string> names;
	if (DIR* tasks = opendir("/proc/self/task"))
	{
		while (dirent* entry = readdir(tasks))
		{
			// Skips "." and ".."; the other entries are thread ids.
			if (entry->d_name[0] == '.')
				continue;
			// A thread can end between the listing and this read; ReadFile then gives empty text
			// and an empty name enters the set.
			std::string name = ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
			while (!name.empty() && name.back() == '\n')
				name.pop_back();
			names.insert(name);
		}
		closedir(tasks);
	}
	return names;
}

bool ExecutorThreadEnds()
{
	return PumpUntil([] { return ThreadNames().count("SysExecutor") == 0; }, 3000);
}

void AppTest::SetUp()
{
	setenv("HOME", home.Path().c_str(), 1);
	setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
	setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
	// The default plug-in folder "plugins" lies below the working folder.
	ASSERT_EQ(0, chdir(ORVEX_BUILD_DIR));
	programFolderOverride = wxDirName(wxString::FromUTF8(ORVEX_BUILD_DIR));
	// Start-up registers the image handlers before the command line can open the log window
	// (with its icons); tests that parse a command line alone need them too.
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
}

void AppTest::TearDown()
{
	// A start that returned false gets no OnExit, as in the GUI library's own run of an
	// application.
	if (started)
		App().OnExit();
	App().handlerErrors.clear();
}

std::string AppTest::SettingsFile() const
{
	return home.File("data/orvex/inis/orvex.ini");
}

void AppTest::SeedSettings(const std::string& extraIni, const std::string& biosFile)
{
	const std::string config = home.File("config/orvex");
	const std::string inis = home.File("data/orvex/inis");
	// An ofstream makes no folders, so both must exist before the files below are opened.
	ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(config.c_str()), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
	ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(inis.c_str()), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
	std::ofstream(config + "/usermode.ini") << "[" << UserModeGroupName().utf8_string()
											<< "]\nDocumentsFolderMode=User\nUseDefaultSettingsFolder=enabled\n";
	std::ofstream settings(inis + "/orvex.ini");
	// The empty tray, so that a boot needs no disc.
	settings << "CdvdSource=NoDisc\n[Filenames]\n";
	for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
		settings << name << "=" << name << "null.so\n";
	// Has to come before extraIni, which may open another group: BIOS is written as a key of
	// [Filenames].
	if (!biosFile.empty())
		settings << "BIOS=" << biosFile << "\n";
	settings << extraIni;
}

void AppTest::SetArguments(const std::vector<std::string>& arguments)
{
	argumentText.assign(1, "orvex");
	argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
	argumentPointers.clear();
	// The pointers are taken once argumentText has its final size, because growth could move the
	// strings.
	for (std::string& text : argumentText)
		argumentPointers.push_back(&text[0]);
	argumentPointers.push_back(nullptr);
	// The count leaves out the closing null: {"--nogui"} gives argc 2 and three pointers.
	App().argc = int(argumentText.size());
	App().argv.Init(App().argc, argumentPointers.data());
}

uint32_t GuestRamWord(uint32_t addr)
{
	uint32_t word;
	// The copy asks no alignment of the address. The caller makes sure that eeMemory is set and
	// the address lies in RAM.
	std::memcpy(&word, eeMemory + EEMEM_RAM + addr, 4);
	return word;
}

bool AppTest::StartCounterMachine(const TempDir& biosDir, const std::string& extraIni)
{
	SeedCounterMachine(biosDir, extraIni);
	return BootCounterMachine();
}

void AppTest::SeedCounterMachine(const TempDir& biosDir, const std::string& extraIni)
{
	SeedSettings(BootRomSettings(biosDir, CounterElfPath()) + extraIni, "boot.bin");
}

bool AppTest::BootCounterMachine(const std::string& gsVariant, bool withGui)
{
	const std::string gs = std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-" + gsVariant + ".so";
	std::vector<std::string> arguments{"--gs=" + gs, "--elf=" + CounterElfPath()};
	if (!withGui)
		arguments.insert(arguments.begin(), "--nogui");
	if (!Start(arguments))
		return false;
	// The order matters: no read before the memory exists, and the counter counts for nothing
	// until the marker shows that the program has begun.
	return PumpUntil([] { return eeMemory && GuestRamWord(CounterMarkerAddr) == CounterMarker && GuestRamWord(CounterAddr) > 1000; },
		60000);
}

bool AppTest::Start(const std::vector<std::string>& arguments)
{
	SetArguments(arguments);
	started = App().OnInit();
	return started;
}

bool AppTest::ParseOnly(const std::vector<std::string>& arguments)
{
	SetArguments(arguments);
	// An earlier test's parse would otherwise show through in these two.
	App().startupOptions = StartupOptions();
	App().overrides = CommandLineOverrides();
	// The qualified call passes over OrvexApp::OnInit, so the arguments are parsed but the program
	// does not start; started stays false and TearDown calls no OnExit.
	return App().wxApp::OnInit();
}

int main(int argc, char** argv)
{
	const int status = RunTestsInEventLoop(argc, argv, new TestOrvexApp, false);
	// The core objects live for the process, as in the program; leave without their teardown.
	std::fflush(nullptr);
	// Runs no static destructors and flushes no streams, hence the flush before it.
	_exit(status);
}
