// Plug-in failures. Their stored texts keep a "%s" that the formatters fill with the plug-in's
// short name; a thaw failure is a broken savestate, not a plug-in error.
#pragma once

#include "PluginInfo.h"

#include "Utilities/CoreExceptions.h"

namespace Exception
{
	class PluginError : public RuntimeError
	{
	public:
		PluginId pluginId;

		explicit PluginError(PluginId id);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(PluginError)
	};

	// The thrower sets both texts and the library's file name.
	class PluginLoadError : public PluginError
	{
	public:
		wxString streamName;  // the plug-in's file name

		explicit PluginLoadError(PluginId id);
		PluginLoadError(PluginId id, const wxString& fileName);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(PluginLoadError)
		virtual PluginLoadError& SetStreamName(const char* utf8Name);
		virtual PluginLoadError& SetStreamName(const wxString& name);
	};

	class PluginInitError : public PluginError
	{
	public:
		explicit PluginInitError(PluginId id);
		ORVEX_EXCEPTION_CLONE(PluginInitError)
	};

	class PluginOpenError : public PluginError
	{
	public:
		explicit PluginOpenError(PluginId id);
		ORVEX_EXCEPTION_CLONE(PluginOpenError)
	};

	class FreezePluginFailure : public PluginError
	{
	public:
		explicit FreezePluginFailure(PluginId id);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_EXCEPTION_CLONE(FreezePluginFailure)
	};

	class ThawPluginFailure : public SaveStateLoadError
	{
	public:
		PluginId pluginId;

		explicit ThawPluginFailure(PluginId id);
		wxString FormatDiagnostic() const override;
		wxString FormatForUser() const override;
		ORVEX_STREAM_EXCEPTION_CLONE(ThawPluginFailure)
	};
}
