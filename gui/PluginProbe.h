// The background probe of a folder's plug-in libraries for the plug-in selector: each file is
// loaded, asked for its types, name and versions, and freed again; one thread probes them all
// in turn and reports each file and the end by events posted to the page.
#pragma once

#include "BusyCursor.h"
#include "System/PluginInfo.h"

#include "Utilities/Exceptions.h"
#include "Utilities/HostDynamicLibrary.h"
#include "Utilities/SafeArray.h"
#include "Utilities/rvThread.h"

#include <wx/arrstr.h>
#include <wx/event.h>

// One file probed: extra long = its index in the list, client data = the posting thread.
wxDECLARE_EVENT(EvtEnumeratedNext, wxCommandEvent);
// Every file probed: client data = the posting thread.
wxDECLARE_EVENT(EvtEnumerationFinished, wxCommandEvent);

namespace Exception
{
	// A library that lacks one of the identification entries.
	class NotEnumerablePlugin : public BadStream
	{
	public:
		explicit NotEnumerablePlugin(const wxString& path = wxString());
		ORVEX_STREAM_EXCEPTION_CLONE(NotEnumerablePlugin)
	};
}

typedef u32 (*PluginGetLibTypeFn)();
typedef const char* (*PluginGetLibNameFn)();
typedef u32 (*PluginGetLibVersion2Fn)(u32 typeBit);

// One library under examination, loaded for the object's lifetime.
class PluginProbe
{
public:
	// Throws BadStream for a file that does not load, NotEnumerablePlugin for a library
	// without the identification entries.
	explicit PluginProbe(const wxString& path);

	wxString GetName() const;
	u32 TypeMask() const { return typeMask; }
	u32 Version(u32 typeBit) const { return getVersion(typeBit); }

private:
	wxString path;
	HostDynamicLibrary library;
	PluginGetLibTypeFn getType = nullptr;
	PluginGetLibNameFn getName = nullptr;
	PluginGetLibVersion2Fn getVersion = nullptr;
	u32 typeMask = 0;
};

struct PluginFileInfo
{
	u32 PassedTest = 0; // type bits whose interface version matched
	u32 TypeMask = 0;   // 0 while unprobed and for a file that failed the probe
	wxString Name;
	wxString Version[PluginId_Count];

	// Offered as that type: probed, and the type passed.
	bool Serves(const PluginInfo& info) const { return (TypeMask & info.typeBit) && (PassedTest & info.typeBit); }
};

class PluginProbeThread : public Threading::rvThread
{
public:
	// The list and the handler are the page's; the list stays unchanged while this object
	// exists. One default record per file of the list now.
	PluginProbeThread(const wxArrayString& files, wxEvtHandler& page);
	// Cancels a running probe between two files and waits for it.
	~PluginProbeThread() override;

	// Only after the EvtEnumeratedNext that names the index has arrived.
	const PluginFileInfo& Result(int index) const { return results[index]; }

	void ProbeOne(int index);

protected:
	void ExecuteTask() override;

private:
	SafeList<PluginFileInfo> results;
	const wxArrayString& files;
	wxEvtHandler& page;
	BusyCursorScope busy;
};
