// Host services of the application (see AppHost.h).
#include "AppHost.h"

#include "Utilities/CoreExceptions.h"
#include "Utilities/HostErrors.h"

#include <cerrno>

// Turns errno values into the stream exception classes, so callers can catch by kind and still
// read the cause; the multimedia scheduling call does nothing here.
void EnableDwmMmcss()
{
}

void ThrowWin32StreamError(const wxString& path)
{
	// Call it straight after the failure, before another call can change the thread's error.
	ThrowStreamErrorFor(HostLastError(), path);
}

void ThrowStreamErrorFor(int error, const wxString& path)
{
	switch (error)
	{
		case ENOENT:
		case ENOTDIR:
			throw Exception::FileNotFound(path);
		case EMFILE:
		case ENFILE:
		{
			Exception::CannotCreateStream ex(path);
			ex.diagnosticMsg = L"Too many open files";
			throw ex;
		}
		case EACCES:
		case EPERM:
			throw Exception::AccessDenied(path);
		case EBADF:
		{
			Exception::BadStream ex(path);
			ex.diagnosticMsg = L"Stream object or handle is invalid";
			throw ex;
		}
		case ETXTBSY:
		case EBUSY:
		{
			Exception::AccessDenied ex(path);
			ex.diagnosticMsg = L"Sharing violation";
			throw ex;
		}
		// Other codes keep their number in the diagnostic: ENOSPC gives "[GetLastError: 28]" on
		// Linux.
		default:
		{
			Exception::Stream ex;
			ex.SetMessages("General file operation error.");
			ex.streamName = path;
			ex.diagnosticMsg = wxString::Format(L"General Win32 File/stream error [GetLastError: %d]", error);
			throw ex;
		}
	}
}
