// The probe of plug-in libraries on real files: our null plug-ins and their variants, a
// library of the wrong architecture, a truncated library and a text file, each probed by the
// enumeration thread and checked through its record, its console lines and the call log; the
// events it posts; the deletion of a running probe, and one stuck inside a library.
#include "GuiHarness.h"

#include "AppCoreFixture.h"
#include "ConsoleCapture.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "gui/PluginProbe.h"

#include "Utilities/HostDynamicLibrary.h"

#include <wx/filefn.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace
{
	// Records the probe's events in their order of arrival.
	class EventRecorder : public wxEvtHandler
	{
	public:
		EventRecorder()
		{
			Bind(EvtEnumeratedNext, [this](wxCommandEvent& e) { events.push_back({e.GetExtraLong(), e.GetClientData()}); });
			Bind(EvtEnumerationFinished, [this](wxCommandEvent& e) {
				finished = true;
				events.push_back({-1, e.GetClientData()});
			});
		}
		struct Seen
		{
			long index; // -1 for the finish
			void* thread;
		};
		std::vector<Seen> events;
		bool finished = false;
	};

	std::string Copy(const std::string& from, const TempDir& dir, const std::string& name)
	{
		const std::string to = dir.File(name);
		EXPECT_TRUE(wxCopyFile(wxString::FromUTF8(from), wxString::FromUTF8(to)));
		return to;
	}

	void Write(const std::string& path, const std::string& bytes)
	{
		std::ofstream(path, std::ios::binary) << bytes;
	}

	struct ProbeCase
	{
		const char* label;
		const char* variant;      // of the GS, or null for a made-up file
		const char* madeUp;       // "host", "truncated" or "text"
		u32 typeMask;
		u32 passed;
		const char* gsVersion;
		const char* padVersion;
		const char* name;
		const char* warning;      // a console text expected, or null
		int versionCallsGs;       // PS2EgetLibVersion2 0x1 calls in the log
	};

	const u32 allTypes = 0x7f;

	const ProbeCase probeCases[] = {
		{"recording", "recording", nullptr, allTypes, 0x01, "1.2.3", "", "GSnull-recording", nullptr, 2},
		{"two types", "twotype", nullptr, allTypes, 0x03, "1.2.3", "1.2.3", "GSnull-twotype", nullptr, 2},
		{"wrong PAD version", "wrongversion", nullptr, allTypes, 0x01, "1.2.3", "", "GSnull-wrongversion",
			"PAD Plugin %s:  Version 9 != 2", 2},
		{"no identification", "noident", nullptr, 0, 0, "", "", "", "File is not a Orvex plugin", 0},
		{"no type entry", "minimal", nullptr, 0, 0, "", "", "", "File is not a Orvex plugin", 0},
		{"null name", "nullname", nullptr, allTypes, 0x01, "1.2.3", "", "", nullptr, 2},
		{"x86-64 library", nullptr, "host", 0, 0, "", "", "", "File is not a valid dynamic library.", 0},
		{"truncated library", nullptr, "truncated", 0, 0, "", "", "", "File is not a valid dynamic library.", 0},
		{"text file", nullptr, "text", 0, 0, "", "", "", "File is not a valid dynamic library.", 0},
	};

	std::string Replace(std::string text, const std::string& what, const std::string& with)
	{
		const size_t at = text.find(what);
		if (at != std::string::npos)
			text.replace(at, what.size(), with);
		return text;
	}

	class PluginProbeTest : public testing::Test
	{
	protected:
		TempDir folder;
		PluginCallLog calls;
		ConsoleCapture console;
	};
}

TEST_F(PluginProbeTest, EachKindOfFileGetsItsRecordAndMessages)
{
	for (const ProbeCase& c : probeCases)
	{
		SCOPED_TRACE(c.label);
		calls.Clear();
		console.Clear();
		std::string path;
		if (c.variant)
			path = Copy(PluginFile("GS", c.variant), folder, std::string("gs-") + c.variant + ".so");
		else if (std::string(c.madeUp) == "host")
		{
			const char* host = "/lib/x86_64-linux-gnu/libc.so.6";
			if (!wxFileExists(host))
				continue;
			path = Copy(host, folder, "host64.so");
		}
		else if (std::string(c.madeUp) == "truncated")
		{
			std::ifstream in(PluginFile("GS", "recording"), std::ios::binary);
			std::string head(600, '\0');
			in.read(&head[0], head.size());
			path = folder.File("truncated.so");
			Write(path, head);
		}
		else
		{
			path = folder.File("readme.so");
			Write(path, "This is no library.\n");
		}

		wxArrayString files;
		files.Add(wxString::FromUTF8(path));
		EventRecorder recorder;
		Watchdog watchdog(60, "plug-in probe");
		{
			PluginProbeThread probe(files, recorder);
			probe.Start();
			ASSERT_TRUE(PumpUntil([&] { return recorder.finished; }, 15000));
			const PluginFileInfo& record = probe.Result(0);
			EXPECT_EQ(c.typeMask, record.TypeMask);
			EXPECT_EQ(c.passed, record.PassedTest);
			EXPECT_EQ(c.name, record.Name.utf8_string());
			EXPECT_EQ(c.gsVersion, record.Version[PluginId_GS].utf8_string());
			EXPECT_EQ(c.padVersion, record.Version[PluginId_PAD].utf8_string());
			for (int id = PluginId_SPU2; id < int(PluginId_Count); ++id)
				EXPECT_TRUE(record.Version[id].empty());

			ASSERT_EQ(2u, recorder.events.size());
			EXPECT_EQ(0, recorder.events[0].index);
			EXPECT_EQ(&probe, recorder.events[0].thread);
			EXPECT_EQ(-1, recorder.events[1].index);
			EXPECT_EQ(&probe, recorder.events[1].thread);
		}
		if (c.warning)
		{
			const std::string expected = Replace(c.warning, "%s", path);
			EXPECT_TRUE(console.Contains(expected)) << expected;
			if (!c.variant || c.typeMask == 0)
			{
				EXPECT_TRUE(console.Contains(path));
			}
		}
		else
			EXPECT_FALSE(console.Contains("Version")) << "no version warning";

		int gsCalls = 0, padCalls = 0;
		for (const std::string& line : calls.Lines())
		{
			gsCalls += line == "PS2EgetLibVersion2 0x1";
			padCalls += line == "PS2EgetLibVersion2 0x2";
		}
		EXPECT_EQ(c.versionCallsGs, gsCalls);
		// The second call only for a type that passed.
		EXPECT_EQ(c.passed & 0x02 ? 2 : (c.typeMask && std::string(c.variant) == "wrongversion" ? 1 : 0), padCalls);
	}
}

TEST_F(PluginProbeTest, AnEmptyListPostsOnlyTheFinish)
{
	wxArrayString files;
	EventRecorder recorder;
	Watchdog watchdog(60, "plug-in probe");
	PluginProbeThread probe(files, recorder);
	probe.Start();
	ASSERT_TRUE(PumpUntil([&] { return recorder.finished; }, 15000));
	ASSERT_EQ(1u, recorder.events.size());
	EXPECT_EQ(-1, recorder.events[0].index);
	EXPECT_EQ(&probe, recorder.events[0].thread);
}

TEST_F(PluginProbeTest, DeletingARunningProbeWaitsForItAndLeavesTheLoaderUsable)
{
	wxArrayString files;
	for (int i = 0; i < 40; ++i)
		files.Add(wxString::FromUTF8(Copy(PluginFile("GS", "recording"), folder, "gs" + std::to_string(i) + ".so")));
	EventRecorder recorder;
	Watchdog watchdog(60, "probe deletion");
	for (int round = 0; round < 5; ++round)
	{
		recorder.events.clear();
		std::unique_ptr<PluginProbeThread> probe(new PluginProbeThread(files, recorder));
		probe->Start();
		ASSERT_TRUE(PumpUntil([&] { return !recorder.events.empty(); }, 15000));
		probe.reset();
		// Whatever it posted before it ended arrives now; nothing after the deletion.
		PumpFor(50);
		const size_t seen = recorder.events.size();
		PumpFor(100);
		EXPECT_EQ(seen, recorder.events.size());
		EXPECT_LT(seen, files.GetCount());
		EXPECT_FALSE(recorder.finished);
	}
	// Deleted at once, while it still waits for the GUI thread's idle queue, which the
	// deleting GUI thread must not block on; it probes nothing.
	recorder.events.clear();
	{
		PluginProbeThread probe(files, recorder);
		probe.Start();
	}
	PumpFor(50);
	EXPECT_TRUE(recorder.events.empty());
	// A probe cut off inside the loader would have left its lock taken: this load would hang.
	HostDynamicLibrary library;
	EXPECT_TRUE(library.Load(files[0]));
}

namespace
{
	// Tells when the idle queue has deleted it.
	class WatchedProbe : public PluginProbeThread
	{
	public:
		WatchedProbe(const wxArrayString& files, wxEvtHandler& page, bool& deleted)
			: PluginProbeThread(files, page), deleted(deleted)
		{
		}
		~WatchedProbe() override { deleted = true; }

	private:
		bool& deleted;
	};

	int CountLines(const std::vector<std::string>& lines, const std::string& wanted)
	{
		int count = 0;
		for (const std::string& line : lines)
			count += line == wanted;
		return count;
	}
}

TEST_F(PluginProbeTest, AProbeStuckInALibraryIsLeftBehindAndDeletedOnceItReturns)
{
	const std::string hold = folder.File("hold");
	Write(hold, "");
	setenv("ORVEX_PLUGIN_HOLD_FILE", hold.c_str(), 1);
	wxArrayString files;
	files.Add(wxString::FromUTF8(Copy(PluginFile("GS", "hold"), folder, "gs-hold.so")));
	files.Add(wxString::FromUTF8(Copy(PluginFile("GS", "recording"), folder, "gs-next.so")));
	EventRecorder recorder;
	Watchdog watchdog(60, "stuck probe");
	bool deleted = false;
	auto* probe = new WatchedProbe(files, recorder, deleted);
	probe->Start();
	ASSERT_TRUE(PumpUntil([&] { return CountLines(calls.Lines(), "PS2EgetLibType") == 1; }, 15000));

	const auto asked = std::chrono::steady_clock::now();
	EXPECT_FALSE(probe->StopWithin(wxTimeSpan::Milliseconds(300)));
	EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
	EXPECT_TRUE(console.Contains("Plugin probe left behind, still inside " + files[0].utf8_string()));
	PumpFor(100);
	EXPECT_FALSE(deleted);

	// The library returns: the probe stops before the next file and the idle queue deletes it.
	wxRemoveFile(wxString::FromUTF8(hold));
	EXPECT_TRUE(PumpUntil([&] { return deleted; }, 15000));
	unsetenv("ORVEX_PLUGIN_HOLD_FILE");
	EXPECT_TRUE(recorder.events.empty()) << "nothing posted after the stop request";
	EXPECT_EQ(1, CountLines(calls.Lines(), "PS2EgetLibType"));
}
