// The built program itself: "orvex --nogui" with seeded settings in a private home starts,
// loads the null plug-ins from beside itself and stays up until the test ends it; with
// "--elf=FILE" it boots the program and prints its line.
#include "AppTestSupport.h"

#include "Watchdog.h"

#include <chrono>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>

extern char** environ;

namespace
{
	// The program's standard output and error, read as they come.
	class RunningProgram
	{
	public:
		explicit RunningProgram(const std::vector<std::string>& args)
		{
			int fds[2];
			if (pipe(fds) != 0)
				return;
			posix_spawn_file_actions_t actions;
			posix_spawn_file_actions_init(&actions);
			posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
			posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
			posix_spawn_file_actions_addclose(&actions, fds[0]);
			std::vector<char*> argv;
			std::vector<std::string> text(args);
			for (std::string& arg : text)
				argv.push_back(&arg[0]);
			argv.push_back(nullptr);
			if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
				pid = -1;
			posix_spawn_file_actions_destroy(&actions);
			close(fds[1]);
			output = fds[0];
		}
		~RunningProgram()
		{
			if (pid > 0 && Alive())
			{
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
			}
			if (output >= 0)
				close(output);
		}

		bool Started() const { return pid > 0; }
		bool Alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
		// Reads until the text has come or the time is up.
		bool WaitFor(const std::string& wanted, int timeoutMs)
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
			while (text.find(wanted) == std::string::npos)
			{
				const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
				if (left.count() <= 0)
					return false;
				pollfd fd{output, POLLIN, 0};
				if (poll(&fd, 1, int(left.count())) <= 0)
					continue;
				char buffer[4096];
				const ssize_t got = read(output, buffer, sizeof(buffer));
				if (got <= 0)
					return false;
				text.append(buffer, size_t(got));
			}
			return true;
		}
		void Terminate()
		{
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
			pid = -1;
		}

		// The exit status once the program has ended by itself, or -1 when the time is up.
		int WaitForExit(int timeoutMs)
		{
			for (int waited = 0; waited < timeoutMs; waited += 20)
			{
				int status = 0;
				if (waitpid(pid, &status, WNOHANG) == pid)
				{
					pid = -1;
					return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			return -1;
		}

		std::string text;

	private:
		pid_t pid = -1;
		int output = -1;
	};
}

namespace
{
	// The top-level window of another client on our X server, found by the start of its title.
	Window FindWindowTitled(Display* display, Window parent, const std::string& title)
	{
		char* name = nullptr;
		if (XFetchName(display, parent, &name) && name)
		{
			const bool same = std::string(name).compare(0, title.size(), title) == 0;
			XFree(name);
			if (same)
				return parent;
		}
		Window root, up, *children = nullptr;
		unsigned count = 0;
		Window found = 0;
		if (XQueryTree(display, parent, &root, &up, &children, &count))
		{
			for (unsigned i = 0; i < count && !found; ++i)
				found = FindWindowTitled(display, children[i], title);
			if (children)
				XFree(children);
		}
		return found;
	}

	// What the window shows, as an image.
	wxImage Grab(Display* display, Window window)
	{
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, window, &attributes))
			return wxImage();
		XImage* shot = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
		if (!shot)
			return wxImage();
		wxImage image(attributes.width, attributes.height);
		for (int y = 0; y < attributes.height; ++y)
			for (int x = 0; x < attributes.width; ++x)
			{
				const unsigned long pixel = XGetPixel(shot, x, y);
				image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
			}
		XDestroyImage(shot);
		return image;
	}

	// A click on the window's close box, as the window manager sends it.
	void SendClose(Display* display, Window window)
	{
		XEvent close = {};
		close.xclient.type = ClientMessage;
		close.xclient.window = window;
		close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
		close.xclient.format = 32;
		close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
		close.xclient.data.l[1] = CurrentTime;
		XSendEvent(display, window, False, NoEventMask, &close);
		XFlush(display);
	}

	// Asks the top-level window whose title starts with the text to close, as a window manager
	// does for its close button; false when no such window came within the time.
	bool CloseTopLevelWindowTitled(const std::string& prefix, int timeoutMs)
	{
		Display* display = XOpenDisplay(nullptr);
		if (!display)
			return false;
		Window window = 0;
		for (int waited = 0; waited < timeoutMs && !window; waited += 50)
		{
			window = FindWindowTitled(display, DefaultRootWindow(display), prefix);
			if (!window)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		if (window)
			SendClose(display, window);
		XCloseDisplay(display);
		return window != 0;
	}

	// The program's log file once the line is in it (or the time is up).
	std::string WaitForLogLineIn(const std::string& logFile, const std::string& line)
	{
		std::string logged;
		for (int waited = 0; waited < 60000 && logged.find(line) == std::string::npos; waited += 50)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			logged = ReadFile(logFile);
		}
		return logged;
	}
}

TEST_F(AppTest, TheProgramStartsHeadlessLoadsThePluginsAndStaysUp)
{
	Watchdog watchdog(120, "the program");
	SeedSettings();
	RunningProgram program({ORVEX_PROGRAM, "--nogui"});
	ASSERT_TRUE(program.Started());
	// Its console goes to its log file (and its log window) once they exist; before that only
	// to a debugger, so the start-up's first lines are the in-process tests' to check.
	const std::string logged = WaitForLogLineIn(home.File("data/orvex/logs/emuLog.txt"), "Plugins loaded successfully.");
	ASSERT_NE(std::string::npos, logged.find("Plugins loaded successfully.")) << logged << program.text;
	for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
		EXPECT_NE(std::string::npos, logged.find(std::string("Binding ") + name + "\t: plugins/" + name + "null.so"))
			<< name;
	// It stays up, with nothing to show and nothing to boot.
	EXPECT_FALSE(program.WaitFor("never printed", 1500));
	EXPECT_TRUE(program.Alive()) << program.text;
	program.Terminate();
	// Its settings file now lists every key.
	EXPECT_NE(std::string::npos, ReadFile(SettingsFile()).find("[EmuCore/CPU/Recompiler]"));
}

TEST_F(AppTest, TheProgramBootsAnElfHeadlessAndPrintsItsLine)
{
	Watchdog watchdog(120, "the program's ELF boot");
	TempDir bios;
	SeedSettings(BootRomSettings(bios), "boot.bin");
	RunningProgram program({ORVEX_PROGRAM, "--nogui", "--elf=" + BootElfPath()});
	ASSERT_TRUE(program.Started());
	const std::string logged = WaitForLogLineIn(home.File("data/orvex/logs/emuLog.txt"), "boot guest: table written");
	EXPECT_NE(std::string::npos, logged.find("boot guest: table written")) << logged << program.text;
	EXPECT_TRUE(program.Alive());
	program.Terminate();
}

TEST_F(AppTest, TheProgramShowsTheWizardInAFreshHomeAndItsCloseBoxEndsItQuietly)
{
	Watchdog watchdog(120, "the program's first-run wizard");
	RunningProgram program({ORVEX_PROGRAM, "--nogui"});
	ASSERT_TRUE(program.Started());
	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(nullptr, display);
	Window wizard = 0;
	for (int waited = 0; waited < 30000 && !wizard; waited += 100)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		wizard = FindWindowTitled(display, DefaultRootWindow(display), "ORVEX First Time Configuration");
	}
	ASSERT_NE(0u, wizard) << program.text;
	// Drawn once it has settled.
	std::this_thread::sleep_for(std::chrono::milliseconds(1000));
	const wxImage shot = Grab(display, wizard);
	ASSERT_TRUE(shot.IsOk());
	SaveScreenshot(shot, "program-first-run-wizard");
	EXPECT_FALSE(IsBlank(shot));

	SendClose(display, wizard);
	bool ended = false;
	for (int waited = 0; waited < 20000 && !ended; waited += 100)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		ended = !program.Alive();
	}
	XCloseDisplay(display);
	// A box would have kept it waiting.
	EXPECT_TRUE(ended) << program.text;
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(SettingsFile())));
	EXPECT_EQ(std::string::npos, ReadFile(home.File("config/orvex/usermode.ini")).find("DocumentsFolderMode"));
}

TEST_F(AppTest, HeadlessWithTheDrawingGsTheProgramEndsWithStatusZeroWhenItsGsWindowIsClosed)
{
	Watchdog watchdog(120, "the program's GS window close");
	TempDir bios;
	SeedSettings(BootRomSettings(bios, CounterElfPath()), "boot.bin");
	RunningProgram program({ORVEX_PROGRAM, "--nogui", "--gs=" + std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-draw.so",
		"--elf=" + CounterElfPath()});
	ASSERT_TRUE(program.Started());
	// The title shows the plug-in's text once the machine runs.
	ASSERT_TRUE(CloseTopLevelWindowTitled("GSnull-draw | ", 60000)) << program.text;
	EXPECT_EQ(0, program.WaitForExit(30000)) << program.text;
}
