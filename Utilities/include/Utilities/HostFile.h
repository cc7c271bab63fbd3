// Host layer: files read and written at 64-bit positions, for disc images and block dumps.
#pragma once

#include "Utilities/Types.h"

// One open host file, closed when the object goes away. Opens take the file exclusively
// (an advisory lock), so that the same image is never open twice at once, not even in this
// process: a second open of a locked file fails.
class HostFile
{
public:
	HostFile() = default;
	~HostFile();
	HostFile(const HostFile&) = delete;
	HostFile& operator=(const HostFile&) = delete;

	// An existing regular file for reading; false when it cannot be opened, is in use or is
	// not a regular file.
	bool OpenRead(const char* utf8Name);
	// A new or truncated file for writing; false when it cannot be created or is in use.
	bool Create(const char* utf8Name);
	void Close();
	bool IsOpen() const { return fd >= 0; }

	// Bytes read at the position (fewer at the end of the file, -1 on an error or a negative
	// position); retries interrupted and partial reads.
	s64 ReadAt(s64 position, void* dest, u32 size) const;
	// True when all bytes were written at the position.
	bool WriteAt(s64 position, const void* src, u32 size) const;
	// The file's size, -1 on an error.
	s64 Size() const;

private:
	int fd = -1;
};

// Whether the name is a regular file (after following links): a FIFO or a device found where a
// file is expected would block or mislead a later open.
bool HostIsRegularFile(const char* utf8Name);

// Puts the file's data on disk, renames it over the target (atomically: the target holds its
// old or its new content, never a part) and puts the folder's entry on disk. False when a step
// fails; a failed sync or rename leaves both files as they were.
bool HostReplaceFileDurably(const char* utf8From, const char* utf8To, const char* utf8Folder);

// The file's birth time in seconds since 1970, where the file system keeps one; -1 otherwise.
s64 HostFileBirthTime(const char* utf8Name);
