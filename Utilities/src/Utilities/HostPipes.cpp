// Host layer: pipes and descriptors of the standard-stream capture (see HostPipes.h).
#include "Utilities/HostPipes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

bool HostPipeCreate(int& readEnd, int& writeEnd)
{
	int ends[2];
	readEnd = writeEnd = -1;
	if (pipe2(ends, O_CLOEXEC) != 0)
		return false;
	readEnd = ends[0];
	writeEnd = ends[1];
	return true;
}

int HostDescriptorDuplicate(int fd)
{
	return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool HostDescriptorCopyOnto(int fd, int target)
{
	for (;;)
	{
		if (dup2(fd, target) >= 0)
			return true;
		if (errno != EINTR && errno != EBUSY)
			return false;
	}
}

void HostDescriptorClose(int fd)
{
	if (fd >= 0)
		close(fd);
}

long HostDescriptorRead(int fd, void* dest, std::size_t size)
{
	for (;;)
	{
		const ssize_t got = read(fd, dest, size);
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

int HostPipeBytesWaiting(int fd)
{
	int waiting = 0;
	return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

void HostLowerThreadPriority()
{
	// A thread's nice value is its own on Linux: one step up is one step below the normal.
	const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
	errno = 0;
	const int current = getpriority(PRIO_PROCESS, thread);
	if (errno == 0)
		setpriority(PRIO_PROCESS, thread, current + 1);
}
