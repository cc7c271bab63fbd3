// The plug-in manager with our recording null plug-ins: the order of the life-cycle calls, the
// memory-card component, the PAD's init argument, a library failing part-way, the freeze body
// and its failures, names, folders and key events.
#include "PluginManager.h"
#include "SysPathsEdit.h"

#include "TempDir.h"
#include "MemoryCardFile.h"
#include "ConsoleCapture.h"
#include "ee/GsThread.h"
#include "PluginExceptions.h"
#include "IdleEe.h"
#include "PluginTestSupport.h"
#include "SaveState.h"
#include "Watchdog.h"
#include "iop/cdvd/CdvdSource.h"
#include "Utilities/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};

	// Every component's recording variant, with some replaced.
	struct PluginSet
	{
		wxString files[PluginId_Count];

		PluginSet()
		{
			for (int id = 0; id < int(PluginId_Count); ++id)
				Use(PluginId(id), "recording");
		}

		PluginSet& Use(PluginId id, const char* variant)
		{
			files[id] = wxString::FromUTF8(TestPluginPath(prefixes[id], variant).c_str());
			return *this;
		}
	};

	// The calls of the log that are one of the given entries of some component (the entry name
	// without its arguments), in order.
	std::vector<std::string> EntryCalls(const std::vector<std::string>& lines, const std::vector<std::string>& suffixes)
	{
		std::vector<std::string> calls;
		for (const std::string& line : lines)
		{
			const std::string name = line.substr(0, line.find(' '));
			for (const char* prefix : prefixes)
				for (const std::string& suffix : suffixes)
					if (name == prefix + suffix)
						calls.push_back(name);
		}
		return calls;
	}

	std::vector<std::string> Named(const std::vector<const char*>& order, const std::string& suffix)
	{
		std::vector<std::string> names;
		for (const char* prefix : order)
			names.push_back(prefix + suffix);
		return names;
	}

	const std::vector<const char*> forward = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
	const std::vector<const char*> backward = {"DEV9", "FW", "USB", "CDVD", "SPU2", "PAD", "GS"};

	bool HasLine(const std::vector<std::string>& lines, const std::string& line)
	{
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	int mcdOpens = 0;
	int mcdCloses = 0;
	void (*mcdRealOpen)(McdComponentApi*, void*) = nullptr;
	void (*mcdRealClose)(McdComponentApi*) = nullptr;

	void CountingMcdOpen(McdComponentApi* instance, void* param)
	{
		++mcdOpens;
		mcdRealOpen(instance, param);
	}

	void CountingMcdClose(McdComponentApi* instance)
	{
		++mcdCloses;
		mcdRealClose(instance);
	}

	class PluginManagerTest : public testing::Test
	{
	protected:
		// The recording CDVD plug-in is the disc source, as the application selects it; the
		// memory cards that opening creates go to the test's own folder.
		void SetUp() override
		{
			cdvdSelectSource(CdvdSource_Plugin);
			EditSysPaths([&](SysAppPaths& paths) { paths.mcdFolder = wxString::FromUTF8(cardFolder.Path().c_str()); });
		}

		void TearDown() override
		{
			ReleasePluginsOrFail();
			corePlugins.SetSettingsFolder(wxString());
			corePlugins.SetLogFolder(wxString());
			cdvdSelectSource(CdvdSource_NoDisc);
			EditSysPaths([](SysAppPaths& paths) { paths.mcdFolder.clear(); });
		}

		TempDir cardFolder;
		PluginCallLog log;
	};
}

TEST_F(PluginManagerTest, LifeCycleRunsForwardThenBackward)
{
	Watchdog watchdog(60, "the plug-in life cycle");
	ConsoleCapture console;
	// Without GSopen2 the GS thread's open is awaited right after the GS: the order is fixed.
	corePlugins.Load(PluginSet().Use(PluginId_GS, "minimal").files);
	corePlugins.Open();
	corePlugins.Close();
	corePlugins.Shutdown();
	corePlugins.Unload();

	const std::vector<std::string> lines = log.Lines();
	std::vector<std::string> expected = Named(forward, "init");
	expected[PluginId_PAD] = "PADinit";
	for (const std::string& name : Named(forward, "open"))
		expected.push_back(name);
	for (const std::string& name : Named(backward, "close"))
		expected.push_back(name);
	for (const std::string& name : Named(backward, "shutdown"))
		expected.push_back(name);
	EXPECT_EQ(expected, EntryCalls(lines, {"init", "open", "close", "shutdown"}));
	EXPECT_TRUE(HasLine(lines, "PADinit 3"));
	EXPECT_TRUE(HasLine(lines, "GSopen ORVEX 1"));

	std::vector<std::string> bindings;
	for (const std::string& line : console.Lines())
		if (line.find("Binding ") != std::string::npos)
		{
			EXPECT_EQ(0u, line.find("\tBinding ")) << "one level of indent: " << line;
			bindings.push_back(line.substr(line.find("Binding ") + 8, line.find('\t') == std::string::npos ? 0 : line.find("\t:") - line.find("Binding ") - 8));
		}
	EXPECT_EQ(std::vector<std::string>(forward.begin(), forward.end()), bindings);
	for (int id = 0; id < int(PluginId_Count); ++id)
		EXPECT_FALSE(corePlugins.IsLoaded(PluginId(id)));
}

TEST_F(PluginManagerTest, GsWithItsOwnWindowClosesThePadFirst)
{
	Watchdog watchdog(60, "closing the GS");
	corePlugins.Load(PluginSet().Use(PluginId_GS, "minimal").files);
	corePlugins.Open();
	log.Clear();
	corePlugins.Close(PluginId_GS);
	EXPECT_EQ((std::vector<std::string>{"PADclose", "GSclose"}), EntryCalls(log.Lines(), {"close"}));
	EXPECT_FALSE(corePlugins.IsOpen(PluginId_GS));
	EXPECT_FALSE(corePlugins.IsOpen(PluginId_PAD));
	EXPECT_TRUE(corePlugins.IsOpen(PluginId_SPU2));
}

TEST_F(PluginManagerTest, GsWithGSopen2OpensOnTheGsThread)
{
	Watchdog watchdog(60, "opening a GSopen2 library");
	corePlugins.Load(PluginSet().files);
	corePlugins.Open();
	const std::vector<std::string> lines = log.Lines();
	EXPECT_TRUE(HasLine(lines, "GSopen2 1"));
	EXPECT_FALSE(HasLine(lines, "GSopen ORVEX 1"));
	EXPECT_TRUE(corePlugins.IsOpen(PluginId_GS));
	EXPECT_EQ(ThreadMode_Running, mtgsThread.GetMode());
	corePlugins.Close();
	EXPECT_EQ(ThreadMode_Suspended, mtgsThread.GetMode());
	EXPECT_EQ(Named(backward, "close"), EntryCalls(log.Lines(), {"close"}));
}

TEST_F(PluginManagerTest, MemoryCardComponentOpensOncePerCycle)
{
	Watchdog watchdog(60, "the memory-card component");
	corePlugins.Load(PluginSet().files);
	corePlugins.Init();
	ASSERT_NE(nullptr, mcdComponent);
	mcdRealOpen = mcdComponent->Open;
	mcdRealClose = mcdComponent->Close;
	mcdComponent->Open = CountingMcdOpen;
	mcdComponent->Close = CountingMcdClose;
	mcdOpens = mcdCloses = 0;

	ConsoleCapture console;
	corePlugins.Open();
	corePlugins.Open();
	EXPECT_EQ(1, mcdOpens);
	// The second Open found everything open: no log line of its own.
	EXPECT_EQ(1, console.Count("Opening plugins..."));
	corePlugins.Close();
	corePlugins.Close();
	EXPECT_EQ(1, mcdCloses);
	corePlugins.Open();
	EXPECT_EQ(2, mcdOpens);
	corePlugins.Close();
	corePlugins.Shutdown();
	EXPECT_EQ(nullptr, mcdComponent);
}

TEST_F(PluginManagerTest, PadInitGetsBothPortsAlsoWhenLoadedAlone)
{
	corePlugins.Load(PluginId_PAD, PluginSet().files[PluginId_PAD]);
	corePlugins.Init(PluginId_PAD);
	EXPECT_TRUE(corePlugins.IsInitialized(PluginId_PAD));
	EXPECT_TRUE(HasLine(log.Lines(), "PADinit 3"));
	EXPECT_FALSE(corePlugins.AreLoaded());
}

TEST_F(PluginManagerTest, LibraryFailingPartWayLeavesTheOnesBefore)
{
	ConsoleCapture console;
	EXPECT_THROW(corePlugins.Load(PluginSet().Use(PluginId_SPU2, "missing").files), Exception::PluginLoadError);
	EXPECT_TRUE(corePlugins.IsLoaded(PluginId_GS));
	EXPECT_TRUE(corePlugins.IsLoaded(PluginId_PAD));
	for (PluginId id : {PluginId_SPU2, PluginId_CDVD, PluginId_USB, PluginId_FW, PluginId_DEV9})
		EXPECT_FALSE(corePlugins.IsLoaded(id)) << id;
	EXPECT_FALSE(console.Contains("Plugins loaded successfully."));
	EXPECT_EQ(nullptr, cdvdPluginApi.newDiskCB);

	// The PAD's init wrapper came with the PAD itself.
	corePlugins.Init(PluginId_PAD);
	EXPECT_TRUE(HasLine(log.Lines(), "PADinit 3"));
}

TEST_F(PluginManagerTest, FailedReloadKeepsTheLoadedLibrary)
{
	const PluginSet plugins;
	corePlugins.Load(PluginId_SPU2, plugins.files[PluginId_SPU2]);
	EXPECT_THROW(corePlugins.Load(PluginId_SPU2, PluginSet().Use(PluginId_SPU2, "testfail").files[PluginId_SPU2]),
		Exception::PluginLoadError);
	EXPECT_EQ(L"SPU2null-recording", corePlugins.GetName(PluginId_SPU2));
	EXPECT_NE(nullptr, SPU2write);
}

TEST_F(PluginManagerTest, FailingInitLeavesTheOnesBeforeInitialised)
{
	corePlugins.Load(PluginSet().Use(PluginId_CDVD, "initfail").files);
	try
	{
		corePlugins.Init();
		ADD_FAILURE() << "the failing init was accepted";
	}
	catch (const Exception::PluginInitError& error)
	{
		EXPECT_EQ(PluginId_CDVD, error.pluginId);
	}
	for (PluginId id : {PluginId_GS, PluginId_PAD, PluginId_SPU2})
		EXPECT_TRUE(corePlugins.IsInitialized(id)) << id;
	for (PluginId id : {PluginId_CDVD, PluginId_USB, PluginId_FW, PluginId_DEV9})
		EXPECT_FALSE(corePlugins.IsInitialized(id)) << id;
	EXPECT_EQ(nullptr, mcdComponent);
}

TEST_F(PluginManagerTest, LoadingWhatIsLoadedDoesNothing)
{
	corePlugins.Load(PluginSet().files);
	ConsoleCapture console;
	log.Clear();
	corePlugins.Load(PluginSet().files);
	EXPECT_TRUE(console.Lines().empty());
	EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PluginManagerTest, NamesAndVersions)
{
	EXPECT_EQ(TranslateText("Unloaded Plugin"), corePlugins.GetName(PluginId_SPU2));
	EXPECT_EQ(L"0.0", corePlugins.GetVersion(PluginId_SPU2));
	corePlugins.Load(PluginSet().files);
	EXPECT_EQ(L"SPU2null-recording", corePlugins.GetName(PluginId_SPU2));
	EXPECT_EQ(L"1.2.3", corePlugins.GetVersion(PluginId_SPU2));
}

TEST_F(PluginManagerTest, FoldersAndKeyEventsReachTheLoadedLibraries)
{
	corePlugins.Load(PluginSet().files);
	log.Clear();
	corePlugins.SetSettingsFolder(L"/settings/inis");
	corePlugins.SetLogFolder(L"/settings/logs/");
	// Stored only; sent on request.
	EXPECT_TRUE(log.Lines().empty());
	corePlugins.SendSettingsFolder();
	corePlugins.SendLogFolder();
	const PluginKeyEvent event = {42, PluginKeyEvent_Press};
	EXPECT_FALSE(corePlugins.SendKeyEvent(event));

	const std::vector<std::string> lines = log.Lines();
	for (const char* prefix : prefixes)
	{
		EXPECT_TRUE(HasLine(lines, std::string(prefix) + "setSettingsDir /settings/inis/")) << prefix;
		EXPECT_TRUE(HasLine(lines, std::string(prefix) + "setLogDir /settings/logs/")) << prefix;
		if (std::string(prefix) != "PAD")
		{
			EXPECT_TRUE(HasLine(lines, std::string(prefix) + "keyEvent 42 1")) << prefix;
		}
	}
	EXPECT_EQ(6, static_cast<int>(EntryCalls(lines, {"keyEvent"}).size()));
}

namespace
{
	struct NullState
	{
		char magic[4];
		u32 typeBit;
	};

	// Freezes one plug-in into a fresh buffer and checks the body: a size, then that many bytes.
	void ExpectFreezeBody(PluginId id, u32 typeBit, SafeArray<u8>& buffer)
	{
		StateWriter writer(buffer);
		corePlugins.Freeze(id, writer);
		ASSERT_EQ(12, writer.GetPosition());
		s32 size;
		std::memcpy(&size, buffer.GetPtr(), 4);
		EXPECT_EQ(8, size);
		NullState state;
		std::memcpy(&state, buffer.GetPtr(4), sizeof(state));
		EXPECT_EQ(0, std::memcmp(state.magic, "ONUL", 4));
		EXPECT_EQ(typeBit, state.typeBit);
	}
}

TEST_F(PluginManagerTest, FreezeBodyIsASizeThenThatManyBytes)
{
	Watchdog watchdog(60, "plug-in freezes");
	corePlugins.Load(PluginSet().files);
	corePlugins.Open();

	const u32 typeBits[PluginId_Count] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x10};
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		SafeArray<u8> buffer(L"FreezeTest");
		ExpectFreezeBody(PluginId(id), typeBits[id], buffer);
		StateReader reader(buffer);
		corePlugins.Freeze(PluginId(id), reader);
		EXPECT_EQ(12, reader.GetPosition()) << prefixes[id];
	}
	// The GS was frozen on the GS thread, which the freeze resumed.
	EXPECT_TRUE(HasLine(log.Lines(), "GSfreeze 1 8"));

	// Another component's state is refused by the library.
	SafeArray<u8> padState(L"FreezeTest");
	ExpectFreezeBody(PluginId_PAD, 0x02, padState);
	StateReader reader(padState);
	EXPECT_THROW(corePlugins.Freeze(PluginId_SPU2, reader), Exception::ThawPluginFailure);
}

TEST_F(PluginManagerTest, StoredFreezeSizesAreChecked)
{
	corePlugins.Load(PluginSet().files);
	corePlugins.Init();
	// A size beyond the data, a negative size, a size past the end of the buffer.
	for (s32 stored : {1000, -8, 0x7ffffff0})
	{
		SafeArray<u8> buffer(12, L"FreezeTest");
		std::memset(buffer.GetPtr(), 0, 12);
		std::memcpy(buffer.GetPtr(), &stored, 4);
		StateReader reader(buffer);
		EXPECT_THROW(corePlugins.Freeze(PluginId_PAD, reader), Exception::SaveStateLoadError) << stored;
	}
	// A stored size of 0 for a plug-in that has state only warns.
	SafeArray<u8> empty(4, L"FreezeTest");
	std::memset(empty.GetPtr(), 0, 4);
	ConsoleCapture console;
	StateReader reader(empty);
	corePlugins.Freeze(PluginId_PAD, reader);
	EXPECT_TRUE(console.Contains("Warning: No data for this plugin was found. Plugin status may be unpredictable."));
}

TEST_F(PluginManagerTest, FailingFreezeRaisesFreezePluginFailure)
{
	Watchdog watchdog(60, "failing freezes");
	// The PAD reports a negative size, the others fail the save itself.
	corePlugins.Load(PluginSet().Use(PluginId_SPU2, "freezefail").Use(PluginId_GS, "freezefail").Use(PluginId_PAD, "freezenegative").files);
	corePlugins.Open();
	for (PluginId id : {PluginId_SPU2, PluginId_GS, PluginId_PAD})
	{
		SafeArray<u8> buffer(L"FreezeTest");
		StateWriter writer(buffer);
		try
		{
			corePlugins.Freeze(id, writer);
			ADD_FAILURE() << "no failure for " << prefixes[id];
		}
		catch (const Exception::FreezePluginFailure& failure)
		{
			EXPECT_EQ(id, failure.pluginId);
		}
	}
}

namespace
{
	// Plug-ins whose freeze entry reports 8 bytes to save, then hands back its own size from
	// the save itself.
	class SizedSavePlugins : public SysCorePlugins
	{
	public:
		explicit SizedSavePlugins(s32 savedSize) : savedSize(savedSize) {}
		bool DoFreeze(PluginId, int mode, PluginFreezeData* data) override
		{
			data->size = mode == PluginFreezeMode_Save ? savedSize : 8;
			return true;
		}

	private:
		s32 savedSize;
	};
}

// Only the block the plug-in was given can be stored: a save that claims more, or a negative
// size, fails the save for that plug-in.
TEST_F(PluginManagerTest, ASaveReturningASizeOutsideItsBlockFails)
{
	for (s32 size : {9, 0x7fffffff, -1})
	{
		SCOPED_TRACE(size);
		SizedSavePlugins plugins(size);
		SafeArray<u8> buffer(L"FreezeTest");
		StateWriter writer(buffer);
		try
		{
			plugins.Freeze(PluginId_SPU2, writer);
			ADD_FAILURE() << "the save was taken";
		}
		catch (const Exception::FreezePluginFailure& failure)
		{
			EXPECT_EQ(PluginId_SPU2, failure.pluginId);
		}
	}
	// The block's own size is taken.
	SizedSavePlugins plugins(8);
	SafeArray<u8> buffer(L"FreezeTest");
	StateWriter writer(buffer);
	plugins.Freeze(PluginId_SPU2, writer);
	EXPECT_EQ(4 + 8, writer.GetPosition());
}
