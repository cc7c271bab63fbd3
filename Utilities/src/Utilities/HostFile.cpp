// Host layer: disc-image files through open/pread/pwrite with 64-bit positions and flock.
#include "Utilities/HostFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

HostFile::~HostFile()
{
	Close();
}

static int hostFileOpenLocked(const char* utf8Name, int flags)
{
	const int fd = ::open(utf8Name, flags | O_CLOEXEC, 0644);
	if (fd < 0)
		return -1;
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
	{
		::close(fd);
		return -1;
	}
	return fd;
}

bool HostFile::OpenRead(const char* utf8Name)
{
	Close();
	// Not blocking, so that a FIFO is refused instead of waiting for a writer; a folder or a
	// device has no size for the callers to trust.
	fd = hostFileOpenLocked(utf8Name, O_RDONLY | O_NONBLOCK);
	struct stat info;
	if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
			|| ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0))
		Close();
	return fd >= 0;
}

bool HostFile::Create(const char* utf8Name)
{
	Close();
	// Not O_TRUNC: a file in use elsewhere must survive the refused open.
	fd = hostFileOpenLocked(utf8Name, O_WRONLY | O_CREAT);
	if (fd >= 0 && ::ftruncate(fd, 0) != 0)
		Close();
	return fd >= 0;
}

void HostFile::Close()
{
	if (fd >= 0)
		::close(fd);
	fd = -1;
}

s64 HostFile::ReadAt(s64 position, void* dest, u32 size) const
{
	if (fd < 0 || position < 0)
		return -1;
	u8* out = static_cast<u8*>(dest);
	u32 done = 0;
	while (done < size)
	{
		const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(position + done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return -1;
		if (got == 0)
			break;
		done += static_cast<u32>(got);
	}
	return done;
}

bool HostFile::WriteAt(s64 position, const void* src, u32 size) const
{
	if (fd < 0 || position < 0)
		return false;
	const u8* in = static_cast<const u8*>(src);
	u32 done = 0;
	while (done < size)
	{
		const ssize_t put = ::pwrite(fd, in + done, size - done, static_cast<off_t>(position + done));
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0)
			return false;
		done += static_cast<u32>(put);
	}
	return true;
}

s64 HostFile::Size() const
{
	struct stat info;
	if (fd < 0 || ::fstat(fd, &info) != 0)
		return -1;
	return info.st_size;
}

bool HostIsRegularFile(const char* utf8Name)
{
	struct stat info;
	return ::stat(utf8Name, &info) == 0 && S_ISREG(info.st_mode);
}

// Opened read-only: fsync flushes the file's data whatever the descriptor's mode, and a
// folder can only be opened so.
static bool SyncPath(const char* utf8Name, int extraFlags)
{
	const int fd = ::open(utf8Name, O_RDONLY | O_CLOEXEC | extraFlags);
	if (fd < 0)
		return false;
	const bool synced = ::fsync(fd) == 0;
	return ::close(fd) == 0 && synced;
}

bool HostReplaceFileDurably(const char* utf8From, const char* utf8To, const char* utf8Folder)
{
	if (!SyncPath(utf8From, 0))
		return false;
	if (::rename(utf8From, utf8To) != 0)
		return false;
	// The rename itself lasts only once the folder's entry is on disk.
	return SyncPath(utf8Folder, O_DIRECTORY);
}

s64 HostFileBirthTime(const char* utf8Name)
{
	struct statx info;
	if (statx(AT_FDCWD, utf8Name, 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
		return -1;
	return static_cast<s64>(info.stx_btime.tv_sec);
}
