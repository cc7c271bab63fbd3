// Exceptions of the emulator core that need nothing beyond the utility library: broken
// savestates, a missing BIOS, an unusable host and conflicting memory reservations. The
// plug-in errors live beside the plug-in table (System/PluginExceptions.h), the EE's beside
// its register file (ee/R5900Exceptions.h).
#pragma once

#include "Utilities/Exceptions.h"

namespace Exception
{
	class SaveStateLoadError : public BadStream
	{
	public:
		SaveStateLoadError();
		explicit SaveStateLoadError(const wxString& streamName);
		ORVEX_STREAM_EXCEPTION_CLONE(SaveStateLoadError)
	};

	class BiosLoadFailed : public FileNotFound
	{
	public:
		explicit BiosLoadFailed(const wxString& fileName = wxString());
		ORVEX_STREAM_EXCEPTION_CLONE(BiosLoadFailed)
	};

	class HardwareDeficiency : public RuntimeError
	{
	public:
		HardwareDeficiency();
		ORVEX_EXCEPTION_CLONE(HardwareDeficiency)
	};

	// Start-up ended on the user's word (a cancelled first-run wizard, for one).
	class StartupAborted : public CancelEvent
	{
	public:
		explicit StartupAborted(const wxString& reason = L"Startup initialization was aborted by the user.");
		ORVEX_EXCEPTION_CLONE(StartupAborted)
	};

	// A file that may not be opened or changed.
	class AccessDenied : public CannotCreateStream
	{
	public:
		explicit AccessDenied(const wxString& streamName = wxString());
		ORVEX_STREAM_EXCEPTION_CLONE(AccessDenied)
	};

	// The thrower sets the user text.
	class VirtualMemoryMapConflict : public OutOfMemory
	{
	public:
		VirtualMemoryMapConflict();
		ORVEX_EXCEPTION_CLONE(VirtualMemoryMapConflict)
	};
}
