// Host layer: anonymous pipes put behind the process's standard descriptors, for the capture
// of standard output and standard error. Every call keeps the host's error number on failure
// (HostLastError).
#pragma once

#include <cstddef>

// A pipe whose two ends are closed on exec, so that programs started later hold only what is
// put on their standard descriptors. False on failure, with both ends left at -1.
bool HostPipeCreate(int& readEnd, int& writeEnd);
// A duplicate of the descriptor, closed on exec; -1 on failure.
int HostDescriptorDuplicate(int fd);
// The descriptor copied onto the target (which is closed first); false on failure.
bool HostDescriptorCopyOnto(int fd, int target);
void HostDescriptorClose(int fd);
// Bytes read, 0 at end of file, -1 on an error; interrupted reads are retried.
long HostDescriptorRead(int fd, void* dest, std::size_t size);
// Bytes waiting in the pipe, -1 on an error.
int HostPipeBytesWaiting(int fd);
// Lowers the calling thread's scheduling priority one step below the normal.
void HostLowerThreadPriority();
