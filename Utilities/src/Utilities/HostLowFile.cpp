// Host layer: the "host:" files through open, lseek, read, write and close.
#include "Utilities/HostLowFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HostLowFile
{
	s32 Open(const char* path, u32 flags)
	{
		int mode = O_RDONLY;
		if ((flags & AccessMask) == WriteOnly)
			mode = O_WRONLY;
		else if ((flags & AccessMask) == ReadWrite)
			mode = O_RDWR;
		if (flags & Append)
			mode |= O_APPEND;
		if (flags & Create)
			mode |= O_CREAT;
		if (flags & Truncate)
			mode |= O_TRUNC;
		int fd;
		do
			fd = ::open(path, mode | O_CLOEXEC | O_LARGEFILE, 0666);
		while (fd < 0 && errno == EINTR);
		return fd < 0 ? -errno : fd;
	}

	s64 Seek(s32 fd, s64 offset, int whence)
	{
		const int hostWhence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
		const off64_t position = ::lseek64(fd, offset, hostWhence);
		return position < 0 ? -errno : position;
	}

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
