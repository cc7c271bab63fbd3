// Texts of the plug-in failures; the short name is filled in as text, never as a format.
#include "PluginExceptions.h"

#include "Utilities/StringUtils.h"
#include "Utilities/Translation.h"

// Builds the log and dialog texts of plug-in failures. Constructors store the id and, in some
// classes, a text with "%s"; the formatters look up the short name only when asked, so a text
// replaced after construction is still filled in. Load errors add the file name, while freeze and
// thaw failures use a fixed log text.
Exception::PluginError::PluginError(PluginId id)
	: pluginId(id)
{
	diagnosticMsg = L"Generic plugin error";
}

wxString Exception::PluginError::FormatDiagnostic() const
{
	return SubstituteName(diagnosticMsg, PluginShortName(pluginId));
}

// No fall-back to the developer text: throwers that want a dialog text set userMsg.
wxString Exception::PluginError::FormatForUser() const
{
	return SubstituteName(userMsg, PluginShortName(pluginId));
}

Exception::PluginLoadError::PluginLoadError(PluginId id)
	: PluginError(id)
{
}

Exception::PluginLoadError::PluginLoadError(PluginId id, const wxString& fileName)
	: PluginError(id)
	, streamName(fileName)
{
}

wxString Exception::PluginLoadError::FormatDiagnostic() const
{
	// Appended after the substitution, so a "%s" inside the file name stays as it is; an empty
	// name leaves two trailing line breaks.
	return PluginError::FormatDiagnostic() + L"\n\n" + streamName;
}

wxString Exception::PluginLoadError::FormatForUser() const
{
	return PluginError::FormatForUser() + L"\n\n" + streamName;
}

Exception::PluginLoadError& Exception::PluginLoadError::SetStreamName(const char* utf8Name)
{
	streamName = utf8Name ? FromUtf8(utf8Name) : wxString();
	return *this;
}

Exception::PluginLoadError& Exception::PluginLoadError::SetStreamName(const wxString& name)
{
	streamName = name;
	return *this;
}

Exception::PluginInitError::PluginInitError(PluginId id)
	: PluginError(id)
{
	diagnosticMsg = L"%s plugin initialization failed!";
	// Translated now but filled in later, so a translation has to keep the "%s".
	userMsg = TranslateText("%s plugin failed to initialize.  Your system may have insufficient memory or resources needed.");
}

Exception::PluginOpenError::PluginOpenError(PluginId id)
	: PluginError(id)
{
	diagnosticMsg = L"%s plugin failed to open!";
	userMsg = TranslateText("%s plugin failed to open.  Your computer may have insufficient resources, or incompatible hardware/drivers.");
}

Exception::FreezePluginFailure::FreezePluginFailure(PluginId id)
	: PluginError(id)
{
}

wxString Exception::FreezePluginFailure::FormatDiagnostic() const
{
	// Bypasses diagnosticMsg, which still holds the base constructor's generic text.
	return SubstituteName(L"%s plugin returned an error while saving the state.\n\n", PluginShortName(pluginId));
}

wxString Exception::FreezePluginFailure::FormatForUser() const
{
	return userMsg;
}

// Not derived from PluginError, so a handler for that type misses it and the id needs its own
// member.
Exception::ThawPluginFailure::ThawPluginFailure(PluginId id)
	: pluginId(id)
{
}

wxString Exception::ThawPluginFailure::FormatDiagnostic() const
{
	return SubstituteName(L"%s plugin returned an error while loading the state.\n\n", PluginShortName(pluginId));
}

wxString Exception::ThawPluginFailure::FormatForUser() const
{
	return userMsg;
}
