// Host layer: the "host:" files through open (openat2 for paths kept beneath a folder), lseek,
// read, write and close.
#include "Utilities/HostLowFile.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
	int hostOpenMode(u32 flags)
	{
		int mode = O_RDONLY;
		// The access mode is a field compared as a whole, not single bits; a value that matches
		// neither case stays read-only.
		if ((flags & HostLowFile::AccessMask) == HostLowFile::WriteOnly)
			mode = O_WRONLY;
		else if ((flags & HostLowFile::AccessMask) == HostLowFile::ReadWrite)
			mode = O_RDWR;
		if (flags & HostLowFile::Append)
			mode |= O_APPEND;
		if (flags & HostLowFile::Create)
			mode |= O_CREAT;
		if (flags & HostLowFile::Truncate)
			mode |= O_TRUNC;
		return mode | O_CLOEXEC | O_LARGEFILE;
	}
}

namespace HostLowFile
{
	s32 OpenBeneath(const char* root, const char* relative, u32 flags)
	{
		// This descriptor serves only as the starting point for the path lookup, hence O_PATH, and
		// is closed again whether or not the open succeeds.
		int dir;
		do
			dir = ::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
		while (dir < 0 && errno == EINTR);
		if (dir < 0)
			return -errno;
		open_how how = {};
		how.flags = static_cast<u64>(hostOpenMode(flags));
		// openat2 refuses a non-zero mode when no file is to be created.
		how.mode = (flags & Create) ? 0666 : 0;
		// The kernel fails the open if "..", an absolute path or a symbolic link would lead out of
		// root.
		how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
		long fd;
		do
			fd = ::syscall(SYS_openat2, dir, *relative ? relative : ".", &how, sizeof(how));
		while (fd < 0 && errno == EINTR);
		// Saved first, because close may overwrite errno.
		const int error = errno;
		::close(dir);
		return fd < 0 ? -error : static_cast<s32>(fd);
	}

	s64 Seek(s32 fd, s64 offset, int whence)
	{
		const int hostWhence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
		const off64_t position = ::lseek64(fd, offset, hostWhence);
		return position < 0 ? -errno : position;
	}

	// Makes one transfer, so the count may be less than size and 0 means end of file; failures
	// come back as the negated errno.
	s32 Read(s32 fd, void* dest, u32 size)
	{
		ssize_t n;
		do
			n = ::read(fd, dest, size);
		while (n < 0 && errno == EINTR);
		return n < 0 ? -errno : static_cast<s32>(n);
	}

	s32 Write(s32 fd, const void* src, u32 size)
	{
		ssize_t n;
		do
			n = ::write(fd, src, size);
		while (n < 0 && errno == EINTR);
		return n < 0 ? -errno : static_cast<s32>(n);
	}

	void Close(s32 fd) { ::close(fd); }
}
