// Host services of the application: multimedia scheduling and file errors as exceptions.
#pragma once

#include <wx/string.h>

// Multimedia scheduling through the desktop window manager: nothing of the kind on Linux.
void EnableDwmMmcss();

// Throws the stream exception that matches the calling thread's last error (errno): missing
// file or folder, too many open files, access denied, bad descriptor, file busy, others.
[[noreturn]] void ThrowWin32StreamError(const wxString& path);
[[noreturn]] void ThrowStreamErrorFor(int error, const wxString& path);
