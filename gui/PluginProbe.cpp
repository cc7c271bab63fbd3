// The plug-in probe and its thread (see PluginProbe.h).
#include "PluginProbe.h"

#include "AppHelpers.h"

#include "Utilities/Console.h"

#include <wx/log.h>
#include <wx/utils.h>

// Examines the listed libraries one after another on a worker thread and reports to the page by
// events. ExecuteTask calls ProbeOne for a file, which loads it through a short-lived PluginProbe,
// fills the record of the same index and then posts that index. The stop flags share stopLock with
// the posts, so a stop request falls either before a post or after it. The same lock settles
// whether the owner or the thread sees to the deletion when a wait times out.
wxDEFINE_EVENT(EvtEnumeratedNext, wxCommandEvent);
wxDEFINE_EVENT(EvtEnumerationFinished, wxCommandEvent);

Exception::NotEnumerablePlugin::NotEnumerablePlugin(const wxString& path)
	: BadStream(path)
{
	SetMessages("File is not a Orvex plugin");
}

PluginProbe::PluginProbe(const wxString& path)
	: path(path)
{
	if (!library.Load(path))
	{
		Exception::BadStream failed(path);
		failed.SetMessages("File is not a valid dynamic library.");
		throw failed;
	}
	{
		// Silences wxWidgets' log messages while symbols are looked up; a missing entry shows as a
		// null pointer and is reported by the exception below.
		wxLogNull quiet;
		getType = reinterpret_cast<PS2EgetLibTypeFn*>(library.GetSymbol("PS2EgetLibType"));
		getName = reinterpret_cast<PS2EgetLibNameFn*>(library.GetSymbol("PS2EgetLibName"));
		getVersion = reinterpret_cast<PS2EgetLibVersion2Fn*>(library.GetSymbol("PS2EgetLibVersion2"));
	}
	if (!getType || !getName || !getVersion)
		throw Exception::NotEnumerablePlugin(path);
	typeMask = getType();
}

wxString PluginProbe::GetName() const
{
	// A library may answer null: it then has no name to show.
	const char* name = getName();
	return name ? wxString::FromUTF8(name) : wxString();
}

PluginProbeThread::PluginProbeThread(const wxArrayString& files, wxEvtHandler& page)
	: rvThread(L"rvThread")
	, results(int(files.GetCount()), L"PluginSelectorResults")
	, files(files)
	, page(page)
	, busy(new BusyCursorScope(BusyCursorLevel::ArrowWait))
{
}

PluginProbeThread::~PluginProbeThread()
{
	RequestStop();
	try
	{
		// The thread uses the members of this object, so it must have ended before they are
		// destroyed.
		Block();
	}
	catch (const Exception::BaseException& ex)
	{
		// The probe's own failure, captured on its thread: nobody waits for it any more.
		ConsoleError(MainConsole, "%s", static_cast<const char*>(ex.FormatDiagnostic().utf8_str()));
	}
}

void PluginProbeThread::RequestStop()
{
	std::lock_guard<std::mutex> lock(stopLock);
	stopRequested = true;
}

bool PluginProbeThread::StopWithin(const wxTimeSpan& timeout)
{
	RequestStop();
	try
	{
		if (Block(timeout))
			return true;
	}
	catch (const Exception::BaseException& ex)
	{
		ConsoleError(MainConsole, "%s", static_cast<const char*>(ex.FormatDiagnostic().utf8_str()));
		return true;
	}

	// The wait has timed out, but the thread may have moved on since. Taking the lock that
	// ExecuteTask holds for its last check gives one clear answer: either it is past that check
	// and the owner deletes it, or it will find abandoned set and schedule its own deletion.
	std::lock_guard<std::mutex> lock(stopLock);
	// Ending after all: a deletion now waits only for its last steps.
	if (pastLastCheck)
		return true;
	abandoned = true;
	// The object may now outlive the page for long, so the busy cursor is given back here.
	busy.reset();
	const int index = probing.load();
	ConsoleError(MainConsole, "(PluginSelector) Plugin probe left behind, still inside %s.",
		static_cast<const char*>((index >= 0 ? files[index] : wxString(L"its start")).utf8_str()));
	return false;
}

bool PluginProbeThread::StopRequested()
{
	std::lock_guard<std::mutex> lock(stopLock);
	return stopRequested;
}

void PluginProbeThread::PostToPage(wxCommandEvent& event)
{
	// Held across the post: once RequestStop has returned, no post is under way and a later one
	// finds the flag set.
	std::lock_guard<std::mutex> lock(stopLock);
	if (!stopRequested)
		page.AddPendingEvent(event);
}

void PluginProbeThread::ProbeOne(int index)
{
	PluginFileInfo& record = results[index];
	record.TypeMask = 0;
	const wxString& path = files[index];
	probing.store(index);
	try
	{
		PluginProbe probe(path);
		record.Name = probe.GetName();
		for (const PluginInfo* info = pluginInfoTable; info->shortName; ++info)
		{
			record.TypeMask |= info->typeBit;
			if (!(probe.TypeMask() & info->typeBit))
				continue;
			// The version word holds four bytes: 0x07040102 gives interface version 4 here and the
			// text "1.2.7" below.
			const u32 found = (probe.Version(info->typeBit) >> 16) & 0xff;
			if (found == info->apiVersion)
			{
				record.PassedTest |= info->typeBit;
				const u32 version = probe.Version(info->typeBit);
				record.Version[info->id] =
					wxString::Format(L"%d.%d.%d", (version >> 8) & 0xff, version & 0xff, (version >> 24) & 0xff);
			}
			else
			{
				ConsoleWarning(MainConsole, "%s Plugin %s:  Version %x != %x", info->shortName,
					static_cast<const char*>(path.utf8_str()), found, info->apiVersion);
			}
		}
	}
	catch (const Exception::BadStream& ex)
	{
		// With the mask at 0, Serves answers false for any type, whatever PassedTest holds.
		record.TypeMask = 0;
		ConsoleWarning(MainConsole, "%s", static_cast<const char*>(ex.FormatDiagnostic().utf8_str()));
	}
	probing.store(-1);

	wxCommandEvent next(EvtEnumeratedNext, 0);
	next.SetExtraLong(index);
	next.SetClientData(this);
	PostToPage(next);
}

void PluginProbeThread::ExecuteTask()
{
	DevelWriteLine("Plugin Enumeration Thread started...");
	if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->WaitForIdleQueue();

	wxMilliSleep(2);
	for (int index = 0; index < int(files.GetCount()) && !StopRequested(); ++index)
	{
		ProbeOne(index);
		wxMilliSleep(5);
	}

	// Held to the end, so that StopWithin sees this step either not begun or complete. The event
	// is added directly, since PostToPage would take the same non-recursive mutex again.
	std::lock_guard<std::mutex> lock(stopLock);
	pastLastCheck = true;
	if (!stopRequested)
	{
		wxCommandEvent finished(EvtEnumerationFinished, 0);
		finished.SetClientData(this);
		page.AddPendingEvent(finished);
		DevelWriteLine("Plugin Enumeration Thread complete!");
	}
	else if (abandoned)
	{
		// Its owner could not wait for it and has gone: nobody else deletes it.
		if (wxAppWithHelpers* app = GetAppWithHelpers())
			app->ScheduleThreadDeletion(this);
	}
}
