// Texts of the emulator core's exceptions that need nothing beyond the utility library.
#include "Utilities/CoreExceptions.h"

#include "Utilities/Translation.h"

// Gives the emulator core's exceptions their texts at construction: a developer text and, for some
// types, a user text or the name of the stream concerned. SetMessages derives both texts from one
// English string, whereas BiosLoadFailed words them separately. Nothing is combined here; joining
// a text with its stream name is left to the formatters.
Exception::SaveStateLoadError::SaveStateLoadError()
{
	diagnosticMsg = L"The savestate appears to be corrupt or incomplete.";
}

Exception::SaveStateLoadError::SaveStateLoadError(const wxString& name)
	: SaveStateLoadError()
{
	streamName = name;
}

Exception::BiosLoadFailed::BiosLoadFailed(const wxString& fileName)
{
	streamName = fileName;
	diagnosticMsg = L"BIOS has not been configured, or the configuration has been corrupted.";
	userMsg = TranslateText("The PS2 BIOS could not be loaded.  The BIOS has not been configured, or the configuration has been corrupted.  Please re-configure.");
}

Exception::HardwareDeficiency::HardwareDeficiency()
{
	diagnosticMsg = L"Your machine's hardware is incapable of running Orvex.  Sorry dood.";
}

Exception::StartupAborted::StartupAborted(const wxString& reason) : CancelEvent(reason)
{
}

Exception::AccessDenied::AccessDenied(const wxString& streamName)
{
	// The parameter hides the member of the same name, so this-> is needed to reach the member.
	this->streamName = streamName;
	SetMessages("Permission denied to file.");
}

Exception::VirtualMemoryMapConflict::VirtualMemoryMapConflict()
{
	diagnosticMsg = L"Virtual memory map confict: Unable to claim specific required memory regions.";
	userMsg.clear();
	allocDescription.clear();
}
