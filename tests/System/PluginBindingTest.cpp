// Binding our plug-in libraries and their test variants: which are accepted, which are refused with
// which error, and what a refusal leaves behind (nothing: entry points and process untouched).
#include "PluginTestSupport.h"

#include "PluginExceptions.h"
#include "PluginFallbacks.h"
#include "TempDir.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace
{
	// digits is the least width, filled with zeros: Hex(0x01020300, 8) gives "0x01020300", while
	// Hex(4, 0) gives "0x4".
	std::string Hex(u32 value, int digits)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "0x%0*x", digits, value);
		return text;
	}

	class PluginBindingTest : public testing::TestWithParam<PluginComponent>
	{
	protected:
		const PluginComponent& comp = GetParam();
		// Built with the fixture, before the test body binds a library, so the identification
		// calls are already caught.
		PluginCallLog log;

		// The file of this component's given test variant, such as "recording" or "minimal".
		std::string Path(const char* variant) const { return TestPluginPath(comp.prefix, variant); }
	};

	// The refusals a plug-in variant can earn, and the texts they must carry.
	struct Refusal
	{
		const char* variant;
		std::string diagnostic;   // before the "\n\n" and the file name
		std::string user;
	};

	// Builds the exact texts from the component's prefix. A missing entry is worded in two ways:
	// missingIsCommon gives a text without the component's name, otherwise the prefix is part of
	// both messages. With the prefix GS the latter starts "\nGS plugin init error".
	std::vector<Refusal> RefusalsOf(const PluginComponent& comp)
	{
		const std::string name = comp.prefix;
		const std::string missing = comp.missingIsCommon
			? "\nMethod binding failure on: " + std::string(comp.missingEntry) + "\n"
			: "\n" + name + " plugin init error; Method binding failed: " + comp.missingEntry + "\n";
		const std::string missingUser = comp.missingIsCommon
			? "Configured plugin is not a Orvex plugin, or is for an older unsupported version of Orvex."
			: "Configured " + name + " plugin is not a valid Orvex plugin, or is for an older unsupported version of Orvex.";
		return {
			{"missing", missing, missingUser},
			{"noident", name + " plugin init failed: Method binding failure on GetLibName or GetLibVersion2.",
				"The configured " + name + " plugin is not a Orvex plugin, or is for an older unsupported version of Orvex."},
			{"testfail", "Plugin Test failure, return code: -7",
				"The plugin reports that your hardware or software/drivers are not supported."},
		};
	}
}

TEST_P(PluginBindingTest, RecordingVariantBindsAfterTheIdentificationCalls)
{
	PluginStatus status(comp.id, Text(Path("recording")));

	EXPECT_EQ(comp.id, status.pluginId);
	// Binding only finds and identifies the library; init and open are separate steps, and the
	// call list below shows that neither ran.
	EXPECT_FALSE(status.isInitialized);
	EXPECT_FALSE(status.isOpened);
	EXPECT_EQ(std::string(comp.prefix) + "null-recording", status.displayName.ToStdString());
	EXPECT_EQ("1.2.3", status.versionText);
	for (void* entry : EntryPointsOf(comp.id))
		EXPECT_NE(nullptr, entry);

	// Version 1.2.3 would give 0x01020300; the lowest byte stays zero. Eight digits in Hex keep
	// the leading zero.
	const u32 emuVersion = (ORVEX_TEST_VERSION_MAJOR << 24) | (ORVEX_TEST_VERSION_MINOR << 16) | (ORVEX_TEST_VERSION_PATCH << 8);
	// The order is part of the check: the library hears the emulator version first, then is asked
	// for its name and version, and test comes last.
	const std::vector<std::string> expected = {
		"PS2EsetEmuVersion ORVEX " + Hex(emuVersion, 8),
		"PS2EgetLibName",
		"PS2EgetLibVersion2 " + Hex(pluginInfoTable[comp.id].typeBit, 0),
		std::string(comp.prefix) + "test",
	};
	EXPECT_EQ(expected, log.Lines());
}

TEST_P(PluginBindingTest, MinimalVariantGetsTheCommonFallbacks)
{
	PluginStatus status(comp.id, Text(Path("minimal")));

	// These compare addresses, so they prove which function was bound and not just that one
	// behaves like the fallback.
	EXPECT_EQ(&FallbackSetDir, status.common.setSettingsDir);
	EXPECT_EQ(&FallbackSetDir, status.common.setLogDir);
	EXPECT_EQ(&FallbackFreeze, status.common.freeze);
	EXPECT_EQ(&FallbackTest, status.common.test);
	EXPECT_EQ(&FallbackConfigure, status.common.configure);
	EXPECT_EQ(&FallbackAbout, status.common.about);
	// The PAD's "keyEvent" name is its required PADkeyEvent, so it is the library's own.
	if (comp.id == PluginId_PAD)
		EXPECT_EQ(EntryAddress(PADkeyEvent), EntryAddress(status.common.keyEvent));
	else
		EXPECT_EQ(&FallbackKeyEvent, status.common.keyEvent);

	// A library without state saves nothing.
	PluginFreezeData data = {123, nullptr};
	// The size starts at 123, so the zero afterwards shows that the fallback wrote the field.
	EXPECT_EQ(0, status.common.freeze(PluginFreezeMode_Size, &data));
	EXPECT_EQ(0, data.size);
	EXPECT_EQ(0, status.common.freeze(PluginFreezeMode_Save, &data));
	EXPECT_EQ(0, status.common.freeze(PluginFreezeMode_Load, &data));
	// Zero means the plug-in accepts the system; the "testfail" variant is refused for returning
	// -7.
	EXPECT_EQ(0, status.common.test());

	// No PS2EsetEmuVersion to tell and no test() of its own to call.
	const std::vector<std::string> expected = {
		"PS2EgetLibName",
		"PS2EgetLibVersion2 " + Hex(pluginInfoTable[comp.id].typeBit, 0),
	};
	EXPECT_EQ(expected, log.Lines());
}

TEST_P(PluginBindingTest, NullLibraryNameGivesAnEmptyDisplayName)
{
	// A library may return a null name. That is no reason to refuse it, and the version is still
	// read.
	PluginStatus status(comp.id, Text(Path("nullname")));
	EXPECT_TRUE(status.displayName.IsEmpty());
	EXPECT_EQ("1.2.3", status.versionText);
}

TEST_P(PluginBindingTest, ProductionNullPluginBinds)
{
	const std::string path = NullPluginPath(comp.prefix);
	{
		// The inner block ends the record's life, so the check after it can see that the library
		// has left the process.
		PluginStatus status(comp.id, Text(path));
		EXPECT_EQ(std::string(comp.prefix) + "null", status.displayName.ToStdString());
		EXPECT_EQ(wxString::Format("%d.%d.%d", ORVEX_TEST_VERSION_MAJOR, ORVEX_TEST_VERSION_MINOR, ORVEX_TEST_VERSION_PATCH),
			status.versionText);
		EXPECT_TRUE(IsLibraryInProcess(path));
		for (void* entry : EntryPointsOf(comp.id))
			EXPECT_NE(nullptr, entry);
		PluginFreezeData data = {0, nullptr};
		// Unlike the minimal variant, this plug-in has state to save, so the size query must raise
		// the zero.
		EXPECT_EQ(0, status.common.freeze(PluginFreezeMode_Size, &data));
		EXPECT_GT(data.size, 0);
	}
	EXPECT_FALSE(IsLibraryInProcess(path));
}

TEST_P(PluginBindingTest, ProductionNullPluginExportsOnlyPlainEntryNames)
{
	// As the binutils see the library: undecorated, unmangled names of this component only.
	const std::string path = NullPluginPath(comp.prefix);
	// The -D option lists the dynamic symbols, and --defined-only leaves out those the library
	// merely imports. The quotes keep a path with spaces in one piece for the shell.
	FILE* nm = popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
	ASSERT_NE(nullptr, nm);
	std::vector<std::string> names;
	char line[512];
	while (std::fgets(line, sizeof(line), nm))
	{
		std::string name = line;
		// A line such as "00001234 T PS2EgetLibName" keeps what follows its last space. Without a
		// space, npos + 1 wraps to 0 and the whole line stays. The last character, dropped next,
		// is the newline that fgets keeps.
		name = name.substr(name.find_last_of(' ') + 1);
		name.pop_back();
		names.push_back(name);
	}
	// Also waits for nm to end. A failed run stops the test here, before its partial list is
	// judged.
	ASSERT_EQ(0, pclose(nm));
	const std::string prefix = comp.prefix;
	for (const std::string& name : names)
	{
		SCOPED_TRACE(name);
		EXPECT_TRUE(name.compare(0, 4, "PS2E") == 0 || name.compare(0, prefix.size(), prefix) == 0);
		// Letters and digits alone rule out the underscores of mangled C++ names and the "@8"
		// style suffix of decorated ones.
		EXPECT_EQ(std::string::npos, name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
	}
	// The loop would pass on an empty list, so two names that have to be there are looked up as
	// well.
	EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "PS2EgetLibName"));
	EXPECT_NE(names.end(), std::find(names.begin(), names.end(), prefix + "init"));
}

TEST_P(PluginBindingTest, RefusalLeavesEntryPointsAndProcessUntouched)
{
	// A good library of the type is bound first, so the entry points hold something to protect.
	const std::string goodPath = Path("recording");
	// Stays alive for the whole test, so a refused library that wrote or cleared an entry point
	// would show against the saved addresses.
	PluginStatus good(comp.id, Text(goodPath));
	const std::vector<void*> before = EntryPointsOf(comp.id);

	for (const Refusal& refusal : RefusalsOf(comp))
	{
		SCOPED_TRACE(refusal.variant);
		const std::string path = Path(refusal.variant);
		log.Clear();
		try
		{
			PluginStatus status(comp.id, Text(path));
			// Does not end the test, unlike FAIL, so the remaining variants are still tried.
			ADD_FAILURE() << "the library was accepted";
		}
		catch (const Exception::PluginLoadError& error)
		{
			EXPECT_EQ(comp.id, error.pluginId);
			EXPECT_EQ(Text(path), error.streamName);
			// Both texts end with a blank line and the path of the refused file, not of the one
			// already bound.
			EXPECT_EQ(Text(refusal.diagnostic + "\n\n" + path), error.FormatDiagnostic());
			EXPECT_EQ(Text(refusal.user + "\n\n" + path), error.FormatForUser());
		}
		EXPECT_EQ(before, EntryPointsOf(comp.id));
		// The constructor threw, so no destructor of the record will run; the library must have
		// been unloaded on the way out.
		EXPECT_FALSE(IsLibraryInProcess(path));
	}
	EXPECT_TRUE(IsLibraryInProcess(goodPath));

	// test() runs only once every entry was found.
	log.Clear();
	EXPECT_THROW(PluginStatus(comp.id, Text(Path("testfail"))), Exception::PluginLoadError);
	// Fatal, because back() on an empty vector is undefined.
	ASSERT_FALSE(log.Lines().empty());
	EXPECT_EQ(std::string(comp.prefix) + "test", log.Lines().back());
}

TEST_P(PluginBindingTest, ReleasedRecordTakesItsEntryPointsAlong)
{
	const std::string path = Path("recording");
	// Held by pointer so that the test chooses the moment of release.
	auto status = std::make_unique<PluginStatus>(comp.id, Text(path));
	EXPECT_TRUE(IsLibraryInProcess(path));
	status.reset();
	EXPECT_FALSE(IsLibraryInProcess(path));
	for (void* entry : EntryPointsOf(comp.id))
		EXPECT_EQ(nullptr, entry);
}

TEST_P(PluginBindingTest, ReplacedRecordLeavesTheNewLibrarysEntryPoints)
{
	// The manager binds the new library before it destroys the old record.
	auto old = std::make_unique<PluginStatus>(comp.id, Text(Path("minimal")));
	auto replacement = std::make_unique<PluginStatus>(comp.id, Text(Path("recording")));
	const std::vector<void*> bound = EntryPointsOf(comp.id);
	// The previous test shows that a release clears the entry points. Here they already belong to
	// the replacement, so destroying the old record must leave them as they are.
	old.reset();
	EXPECT_EQ(bound, EntryPointsOf(comp.id));
	EXPECT_FALSE(IsLibraryInProcess(Path("minimal")));
	EXPECT_TRUE(IsLibraryInProcess(Path("recording")));
}

// The prefix becomes the last part of each test's name, so it has to be unique among the
// components.
INSTANTIATE_TEST_SUITE_P(AllComponents, PluginBindingTest, testing::ValuesIn(pluginComponents),
	[](const testing::TestParamInfo<PluginComponent>& info) { return std::string(info.param.prefix); });

TEST(PluginFileTest, EmptyFileNameIsAnInitError)
{
	// Handlers are tried in order, so the load error comes first: behind a handler for a base
	// class of its own it would never be reached.
	try
	{
		PluginStatus status(PluginId_SPU2, wxString());
		FAIL() << "an empty file name was accepted";
	}
	catch (const Exception::PluginLoadError&)
	{
		FAIL() << "an empty file name is an init error, not a load error";
	}
	catch (const Exception::PluginInitError& error)
	{
		EXPECT_EQ(PluginId_SPU2, error.pluginId);
		EXPECT_EQ("Empty plugin filename", error.FormatDiagnostic());
	}
}

TEST(PluginFileTest, MissingOrForeignFilesAreLoadErrors)
{
	const TempDir folder;
	const std::string& dir = folder.Path();
	const std::string text = dir + "/notes.so";
	// The temporary stream is destroyed at the end of the statement, which writes and closes the
	// file before it is loaded.
	std::ofstream(text) << "not a library\n";
	const std::string truncated = dir + "/truncated.so";
	{
		std::ifstream in(NullPluginPath("GS"), std::ios::binary);
		// The first 64 bytes of a real plug-in: the file starts like a library but its contents
		// are missing.
		std::string head(64, '\0');
		in.read(&head[0], head.size());
		std::ofstream(truncated, std::ios::binary) << head;
	}

	struct Case
	{
		std::string path;
		const char* text;
	};
	// A directory counts as not found, although the path exists. Files that exist but cannot be
	// loaded get the other text.
	const Case cases[] = {
		{dir + "/absent.so", "The configured %s plugin file was not found"},
		{dir, "The configured %s plugin file was not found"},
		{text, "The configured %s plugin file is not a valid dynamic library"},
		{truncated, "The configured %s plugin file is not a valid dynamic library"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.path);
		try
		{
			PluginStatus status(PluginId_DEV9, Text(c.path));
			ADD_FAILURE() << "accepted";
		}
		catch (const Exception::PluginLoadError& error)
		{
			const wxString expected = wxString::Format(c.text, "DEV9") + "\n\n" + Text(c.path);
			EXPECT_EQ(expected, error.FormatDiagnostic());
			EXPECT_EQ(expected, error.FormatForUser());
		}
	}
	// After four refusals the entry point must still be unbound.
	EXPECT_EQ(nullptr, DEV9open);
}

TEST(PluginFileTest, RelativePathLoadsTheNamedFileNotALibraryPathSearch)
{
	// A bare name with no directory would make the loader search its path; the binding resolves
	// the name against the working folder instead.
	char* saved = getcwd(nullptr, 0);
	ASSERT_EQ(0, chdir(ORVEX_TEST_PLUGIN_DIR));
	{
		// The inner block releases the record while the working folder is still the plug-in
		// folder.
		PluginStatus status(PluginId_FW, "FWnull-recording.so");
		EXPECT_EQ("FWnull-recording", status.displayName);
	}
	EXPECT_EQ(0, chdir(saved));
	free(saved);
}

// In 0x7f00ff80 bits 8 to 15 hold 0xff, bits 0 to 7 hold 0x80 and bits 24 to 31 hold 0x7f, which
// gives "255.128.127". Bits 16 to 23 do not appear in the text: the 05 in 0x00050102 is dropped.
TEST(PluginVersionTextTest, FieldsAreMajorMinorPatchFromBits8_0_24)
{
	struct Case
	{
		u32 word;
		const char* text;
	};
	const Case cases[] = {
		{0x00050102, "1.2.0"},
		{0x03060201, "2.1.3"},
		{0x00000000, "0.0.0"},
		{0xffffffff, "255.255.255"},
		{0x7f00ff80, "255.128.127"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.text, PluginVersionText(c.word)) << std::hex << c.word;
}

// This word is laid out differently from a library's version word, with major, minor and patch
// from the top byte down. PluginVersionText would misread it: 0x01020300 would come out as
// "3.0.1".
TEST(PluginVersionTextTest, EmulatorVersionWordHoldsThisBuild)
{
	EXPECT_EQ(u32((ORVEX_TEST_VERSION_MAJOR << 24) | (ORVEX_TEST_VERSION_MINOR << 16) | (ORVEX_TEST_VERSION_PATCH << 8)),
		PluginEmuVersionWord());
	EXPECT_EQ(0u, PluginEmuVersionWord() & 0xff);
}
