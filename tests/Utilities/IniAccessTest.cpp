// IniReader and IniWriter over an in-memory wxFileConfig: one LoadSave routine serves
// both directions, the written ini text is checked line by line, and the fallbacks of
// loading (bad texts, unknown names, out-of-range indices) log as they should.
#include "Utilities/IniAccess.h"

#include "TestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <wx/fileconf.h>
#include <wx/sstream.h>

namespace
{

// Drives IniReader and IniWriter over wxFileConfig objects built from strings. Settings::LoadSave
// is the shared path: it makes the same calls whichever of the two it is given, so a writer puts
// the fields into the configuration and a reader fills them from it. configFromText supplies the
// starting contents and configText turns the result back into text. Tests of messages keep a
// CaptureWriter alive around the calls and then compare the lines it recorded. The name tables end
// with a null pointer.
const wxChar* const modeNames[] = {L"First", L"Second", L"Third", nullptr};
const wxChar* const noNames[] = {nullptr};

// One field for each kind of value. The round-trip test saves something other than these defaults
// in every field, so a field that failed to load shows up as a difference.
struct Settings
{
	wxRect rect{10, 20, 300, 200};
	wxSize size{640, 480};
	wxPoint point{-1, -1};
	FixedInt scalar = FixedInt::FromRaw(100);
	bool flag = false;
	bool other = true;
	int count = 0;
	unsigned int mask = 0;
	wxFileName file{L"/default/file.bin"};
	wxDirName dir{L"/default/dir"};
	wxString text = L"default";
	int mode = 0;

	void LoadSave(IniAccess& ini)
	{
		// A fresh object supplies the defaults, so they stay the ones above even when the fields
		// of this object were changed before loading.
		const Settings def;
		IniGroupScope scope(ini, L"Test");
		ini.Value(L"Rect", rect, def.rect);
		ini.Value(L"Size", size, def.size);
		ini.Value(L"Point", point, def.point);
		ini.Value(L"Scalar", scalar, def.scalar);
		ini.Value(L"Flag", flag, def.flag);
		ini.Value(L"Other", other, def.other);
		ini.Value(L"Count", count, def.count);
		ini.Value(L"Mask", mask, def.mask);
		ini.Value(L"File", file, def.file);
		ini.Value(L"Dir", dir, def.dir);
		ini.Value(L"Text", text, def.text);
		ini.EnumValue(L"Mode", mode, modeNames, def.mode);
	}

	bool operator==(const Settings& o) const
	{
		// A field added to LoadSave belongs here too, or the round-trip test would not notice its
		// loss.
		return rect == o.rect && size == o.size && point == o.point && scalar == o.scalar && flag == o.flag && other == o.other
			&& count == o.count && mask == o.mask && file == o.file && dir == o.dir && text == o.text && mode == o.mode;
	}
};

std::unique_ptr<wxFileConfig> configFromText(const wxString& text)
{
	// The stream may end with this function, because the wxFileConfig constructor reads it to the
	// end.
	wxStringInputStream in(text);
	return std::unique_ptr<wxFileConfig>(new wxFileConfig(in));
}

wxString configText(wxFileConfig& config)
{
	wxStringOutputStream out;
	config.Save(out);
	return out.GetString();
}

} // namespace

TEST(IniAccessTest, EveryValueKindRoundTripsWithItsTextForm)
{
	Settings saved;
	saved.rect = wxRect(1, 2, 3, 4);
	saved.size = wxSize(800, 600);
	saved.point = wxPoint(-5, 7);
	// The raw number counts hundredths: 5994 is written as 59.94.
	saved.scalar = FixedInt::FromRaw(5994);
	saved.flag = true;
	saved.other = false;
	saved.count = -12;
	// Unsigned values are written in signed form: 0xfffffffe is 4294967294, less 4294967296 gives
	// the -2 expected below.
	saved.mask = 0xfffffffeu;
	saved.file.Assign(L"/games/disc image.iso");
	saved.dir = L"/home/user/bios";
	saved.text = L"hello world";
	saved.mode = 2;

	auto config = configFromText(L"");
	{
		IniWriter writer(config.get());
		EXPECT_FALSE(writer.IsLoading());
		saved.LoadSave(writer);
	}
	const wxString text = configText(*config);
	EXPECT_EQ(text,
		L"[Test]\n"
		L"Rect=1,2,3,4\n"
		L"Size=800,600\n"
		L"Point=-5,7\n"
		L"Scalar=59.94\n"
		L"Flag=enabled\n"
		L"Other=disabled\n"
		L"Count=-12\n"
		L"Mask=-2\n"
		L"File=/games/disc image.iso\n"
		L"Dir=/home/user/bios\n"
		L"Text=hello world\n"
		L"Mode=Third\n");

	auto reread = configFromText(text);
	Settings loaded;
	{
		IniReader reader(reread.get());
		EXPECT_TRUE(reader.IsLoading());
		loaded.LoadSave(reader);
	}
	EXPECT_TRUE(loaded == saved);
}

TEST(IniAccessTest, UnsignedValuesOfTwoToTheThirtyFirstAndMoreRoundTrip)
{
	// Both sides of the point where the signed form turns negative: 0x7fffffff is 2147483647,
	// while 0x80000000 becomes -2147483648.
	const unsigned int values[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xdeadbeefu, 0xffffffffu};
	for (unsigned int value : values)
	{
		auto config = configFromText(L"");
		{
			IniWriter writer(config.get());
			writer.Value(L"U", value, 5u);
			// This form returns its result: a writer hands back the value it was given, and for a
			// reader the second argument is the default.
			EXPECT_EQ(writer.Value(L"I", static_cast<int>(value)), static_cast<int>(value));
		}
		IniReader reader(config.get());
		// 5 is not among the tested values, so neither an untouched variable nor the default could
		// pass for a loaded value.
		unsigned int back = 5;
		reader.Value(L"U", back, 5u);
		EXPECT_EQ(back, value);
		EXPECT_EQ(static_cast<unsigned int>(reader.Value(L"I", 0)), value);
	}
}

TEST(IniAccessTest, MissingKeysAndNoConfigurationGiveTheDefaults)
{
	const Settings def;
	Settings changed;
	changed.rect = wxRect(5, 5, 5, 5);
	changed.flag = true;
	changed.text = L"changed";
	changed.mode = 1;
	changed.scalar = FixedInt::FromRaw(250);

	auto empty = configFromText(L"");
	// Loading starts from altered fields, so rect, flag, text and mode have to be set back
	// actively, while scalar stays at raw 250.
	Settings fromEmpty = changed;
	{
		IniReader reader(empty.get());
		fromEmpty.LoadSave(reader);
	}
	Settings withScalar = def;
	withScalar.scalar = changed.scalar; // FixedInt keeps its value when the key is missing
	EXPECT_TRUE(fromEmpty == withScalar);

	Settings fromNothing = changed;
	{
		IniReader reader(nullptr);
		fromNothing.LoadSave(reader);
	}
	EXPECT_TRUE(fromNothing == withScalar);

	// Saving without a configuration does nothing, also to the variables.
	Settings unchanged = changed;
	{
		IniWriter writer(nullptr);
		unchanged.LoadSave(writer);
	}
	EXPECT_TRUE(unchanged == changed);
}

TEST(IniAccessTest, HandWrittenTextsLoadByTheirExactForm)
{
	const struct
	{
		const wchar_t* text;
		bool value;
	} bools[] = {
		{L"enabled", true}, {L"1", true}, {L"disabled", false}, {L"0", false}, {L"yes", false},
		{L"true", false}, {L"Enabled", false}, {L"", false},
	};
	for (const auto& b : bools)
	{
		auto config = configFromText(wxString(L"B=") + b.text + L"\n");
		IniReader reader(config.get());
		// The variable starts at the opposite value and the default is true, so a false result for
		// "yes" or for the empty text comes from the stored text and not from a fallback.
		bool value = !b.value;
		reader.Value(L"B", value, true);
		EXPECT_EQ(value, b.value) << b.text;
		// The default is now the opposite of the expected value, which shows that a key with an
		// empty text still counts as present.
		EXPECT_EQ(reader.Value(L"B", !b.value), b.value) << b.text;
	}

	auto config = configFromText(L"P=12;4\nS=1,2,3\nR=1,2\nF=1.2.3\nG=.5\nD=\nN=12abc\nU=4294967295\n");
	IniReader reader(config.get());
	int number = 0;
	// The whole text has to be a number: "12abc" gives the default 42, not 12.
	reader.Value(L"N", number, 42);
	EXPECT_EQ(number, 42);
	unsigned int unsignedNumber = 0;
	reader.Value(L"U", unsignedNumber, 3u);
	EXPECT_EQ(unsignedNumber, 3u); // beyond the long form: the default
	wxPoint point;
	// Only a comma separates the numbers, so "12;4" gives the default point.
	reader.Value(L"P", point, wxPoint(3, 4));
	EXPECT_EQ(point, wxPoint(3, 4));
	wxSize size;
	reader.Value(L"S", size, wxSize(9, 9));
	EXPECT_EQ(size, wxSize(1, 2)); // the third number is ignored
	wxRect rect;
	// Two numbers of the four needed are not used in part; the whole rectangle takes the default.
	reader.Value(L"R", rect, wxRect(1, 1, 1, 1));
	EXPECT_EQ(rect, wxRect(1, 1, 1, 1));
	FixedInt fixed = FixedInt::FromRaw(321);
	// A malformed fixed-point text leaves the variable at 321 and does not even apply the default,
	// unlike the other kinds above.
	reader.Value(L"F", fixed, FixedInt());
	EXPECT_EQ(fixed.raw, 321);
	reader.Value(L"G", fixed, FixedInt());
	// ".5" needs no leading zero and is 50 hundredths.
	EXPECT_EQ(fixed.raw, 50);
	wxDirName dir;
	// A directory key that is present but empty takes the default.
	reader.Value(L"D", dir, wxDirName(L"/fallback"));
	EXPECT_EQ(dir.ToPathString(), L"/fallback");
}

TEST(IniAccessTest, EnumerationsLoadByExactNameOrTakeTheDefault)
{
	const struct
	{
		const wchar_t* stored;
		int expected;
		bool warned;
	} cases[] = {
		{L"Second", 1, false},
		{L"second", 2, true}, // letter case counts
		{L"Fourth", 2, true},
	};
	for (const auto& c : cases)
	{
		CaptureWriter capture;
		auto config = configFromText(wxString(L"M=") + c.stored + L"\n");
		IniReader reader(config.get());
		// -5 is no index of the table, so a call that left the variable alone would fail in each
		// case.
		int value = -5;
		reader.EnumValue(L"M", value, modeNames, 2);
		EXPECT_EQ(value, c.expected) << c.stored;
		if (c.warned)
		{
			// The warning counts as one captured line although its text contains a line break.
			ASSERT_EQ(capture.Lines().size(), 1u);
			EXPECT_EQ(capture.Lines()[0], wxString(L"(LoadSettings) Warning: Unrecognized value '") + c.stored
				+ L"' on key 'M'\n\tUsing the default setting of 'Third'.");
			EXPECT_EQ(capture.EventsOf(WriterEvent::WriteLine)[0].color, Color_Warning);
		}
		else
			EXPECT_TRUE(capture.Lines().empty());
	}
}

TEST(IniAccessTest, IllegalEnumerationIndexSavesTheDefault)
{
	CaptureWriter capture;
	auto config = configFromText(L"");
	// 7 lies beyond the three names. Saving writes the name of the default and also changes the
	// variable itself from 7 to 1.
	int value = 7;
	{
		IniWriter writer(config.get());
		writer.EnumValue(L"Mode", value, modeNames, 1);
	}
	EXPECT_EQ(value, 1);
	EXPECT_EQ(configText(*config), L"Mode=Second\n");
	ASSERT_EQ(capture.Lines().size(), 2u);
	EXPECT_EQ(capture.Lines()[0], L"(SaveSettings) An illegal enumerated index was detected when saving 'Mode'");
	// The second message goes through a copy of the writer indented by one tab.
	EXPECT_EQ(capture.Lines()[1], L"\tIllegal Value: 7\n\tUsing Default: 1 (Second)\n\t");
}

TEST(IniAccessTest, EnumerationDefaultsOutOfBoundsAreTruncated)
{
	CaptureWriter capture;
	auto config = configFromText(L"");
	int value = -1;
	{
		IniReader reader(config.get());
		reader.EnumValue(L"Mode", value, modeNames, 9);
	}
	// The default 9 is cut to the last index, 3 - 1 = 2. The missing key then takes it without a
	// further message.
	EXPECT_EQ(value, 2);
	ASSERT_EQ(capture.Lines().size(), 1u);
	EXPECT_EQ(capture.Lines()[0], L"(LoadSettings) Default enumeration index is out of bounds. Truncating.");
	EXPECT_EQ(capture.EventsOf(WriterEvent::WriteLine)[0].color, Color_Error);

	// An empty table has no name to read or write: -1 and nothing written.
	capture.Clear();
	{
		IniReader reader(config.get());
		value = 0;
		// With no names the last index is 0 - 1 = -1, so even a default of 0 is out of bounds.
		reader.EnumValue(L"Mode", value, noNames, 0);
		EXPECT_EQ(value, -1);
		IniWriter writer(config.get());
		value = 0;
		writer.EnumValue(L"Mode", value, noNames, 0);
		EXPECT_EQ(value, -1);
	}
	EXPECT_EQ(configText(*config), L"");
	ASSERT_GE(capture.Lines().size(), 2u);
	EXPECT_EQ(capture.Lines()[0], L"(LoadSettings) Default enumeration index is out of bounds. Truncating.");
	EXPECT_EQ(capture.Lines()[1], L"(SaveSettings) Default enumeration index is out of bounds. Truncating.");
}

TEST(IniAccessTest, GroupScopeRestoresThePath)
{
	auto config = configFromText(L"");
	// The path starts below the root, so that a scope which merely went back to "/" would fail.
	config->SetPath(L"/Outer");
	IniWriter writer(config.get());
	{
		IniGroupScope scope(writer, L"Inner");
		EXPECT_EQ(config->GetPath(), L"/Outer/Inner");
		writer.Value(L"Key", true);
	}
	EXPECT_EQ(config->GetPath(), L"/Outer");
	EXPECT_TRUE(config->HasEntry(L"/Outer/Inner/Key"));

	IniReader none(nullptr);
	IniGroupScope scope(none, L"Nothing"); // no configuration: nothing to move
}
