// Host layer: the low-level file calls behind the emulated programs' "host:" files (open,
// lseek, read, write, close on a descriptor). Failures answer the host's error number, negated.
#pragma once

#include "Utilities/Types.h"

namespace HostLowFile
{
	enum OpenFlag : u32
	{
		ReadOnly = 0,
		WriteOnly = 1,
		ReadWrite = 2,
		AccessMask = 3,
		Append = 4,
		Create = 8,
		Truncate = 16,
	};

	// The host's error numbers the callers tell apart.
	enum ErrorNumber
	{
		NoSuchFile = 2,
		PermissionDenied = 13,
		IsDirectory = 21,
	};

	// A descriptor for a path relative to the folder root, or -errno. The path stays beneath the
	// folder on the host too: a ".." or a symbolic link leading out of it fails with -EXDEV.
	// Kernels without openat2 (before 5.6) answer -ENOSYS: no file opens rather than one
	// outside. Created files get read and write permission for everyone the umask allows.
	s32 OpenBeneath(const char* root, const char* relative, u32 flags);
	// whence 0 set, 1 current, 2 end; the new position or -errno.
	s64 Seek(s32 fd, s64 offset, int whence);
	// Bytes transferred or -errno; interrupted calls are retried.
	s32 Read(s32 fd, void* dest, u32 size);
	s32 Write(s32 fd, const void* src, u32 size);
	void Close(s32 fd);
}
