// The background probe of a folder's plug-in libraries for the plug-in selector: each file is
// loaded, asked for its types, name and versions, and freed again; one thread probes them all
// in turn and reports each file and the end by events posted to the page. The thread is never
// cancelled: a stop request is honoured between two files, since a thread cut off inside the
// loader or a library's code leaves their locks taken.
#pragma once

#include "BusyCursor.h"
#include "PluginAbi.h"
#include "System/PluginInfo.h"

#include "Utilities/Exceptions.h"
#include "Utilities/HostDynamicLibrary.h"
#include "Utilities/SafeArray.h"
#include "Utilities/rvThread.h"

#include <wx/arrstr.h>
#include <wx/event.h>

#include <atomic>
#include <memory>
#include <mutex>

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
	// The libraries' own convention: a caller-cleans call to a callee-cleans entry would move
	// the stack pointer with every argument.
	PS2EgetLibTypeFn* getType = nullptr;
	PS2EgetLibNameFn* getName = nullptr;
	PS2EgetLibVersion2Fn* getVersion = nullptr;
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
	// The thread probes its own copy of the list; the handler is the page's. One default
	// record per file of the list now.
	PluginProbeThread(const wxArrayString& files, wxEvtHandler& page);
	// Stops a running probe after the file it is on and waits for it.
	~PluginProbeThread() override;

	// Only after the EvtEnumeratedNext that names the index has arrived.
	const PluginFileInfo& Result(int index) const { return results[index]; }

	void ProbeOne(int index);

	// GUI thread. Nothing is posted to the page once this is called; the thread ends after the
	// file it is on. False when it has not ended within the timeout (a library's code that does
	// not return): the object is then abandoned by its owner, who must not delete it, and is
	// deleted from the GUI's idle queue should that call ever return.
	bool StopWithin(const wxTimeSpan& timeout);

protected:
	void ExecuteTask() override;

private:
	void RequestStop();
	bool StopRequested();
	// Posts to the page unless a stop was asked for.
	void PostToPage(wxCommandEvent& event);

	SafeList<PluginFileInfo> results;
	const wxArrayString files;
	wxEvtHandler& page;
	std::unique_ptr<BusyCursorScope> busy;

	std::mutex stopLock; // orders the stop request against the posts and the last check
	bool stopRequested = false;
	bool abandoned = false;
	bool pastLastCheck = false;
	std::atomic<int> probing{-1}; // the index of the file being probed, -1 between files
};
