// Host layer: the debugger output (a duplicate of standard error taken while the
// library loads, before the program redirects its standard streams), the attached-tracer
// test and the break.
#include "Utilities/HostDebugger.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <string>
#include <unistd.h>

// -1: not taken yet; -2: standard error was closed at load time.
static std::atomic<int> originalStderr(-1);

static int OriginalStderr()
{
	int fd = originalStderr.load(std::memory_order_acquire);
	if (fd != -1)
		return fd;
	int taken = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	if (taken < 0)
		taken = -2;
	int expected = -1;
	if (!originalStderr.compare_exchange_strong(expected, taken))
	{
		if (taken >= 0)
			close(taken);
		return expected;
	}
	return taken;
}

namespace
{
	// Takes the duplicate during static initialisation, ahead of any redirection.
	struct TakeOriginalStderr
	{
		TakeOriginalStderr() { OriginalStderr(); }
	} takeOriginalStderr;
}

bool HostDebuggerAttached()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
	{
		if (line.compare(0, 10, "TracerPid:") == 0)
			return std::stol(line.substr(10)) != 0;
	}
	return false;
}

void HostWriteOriginalStderr(const char* bytes, std::size_t length)
{
	const int fd = OriginalStderr();
	if (fd < 0)
		return;
	while (length > 0)
	{
		const ssize_t written = write(fd, bytes, length);
		if (written < 0)
		{
			if (errno == EINTR)
				continue;
			return;
		}
		bytes += written;
		length -= static_cast<std::size_t>(written);
	}
}

void HostDebugBreak()
{
	raise(SIGTRAP);
}
