// IniReader and IniWriter over wxConfigBase, with the text forms of each value kind:
// bools as "enabled"/"disabled", enumerations by name, points and rectangles as
// comma-separated numbers, FixedInt as "59.94".
#include "Utilities/IniAccess.h"

#include "Utilities/Console.h"
#include "Utilities/StringUtils.h"

#include <wx/confbase.h>

namespace
{

const wxChar* boolText(bool value)
{
	return value ? L"enabled" : L"disabled";
}

wxString geometryText(const wxRect& value)
{
	return RectToText(value);
}
wxString geometryText(const wxSize& value)
{
	return SizeToText(value);
}
wxString geometryText(const wxPoint& value)
{
	return PointToText(value);
}
// Overload resolution prefers this plain function for rectangles, which have four numbers; points
// and sizes go to the template below.
void parseGeometry(wxRect& value, const wxString& text, const wxRect& defvalue)
{
	TextToRect(value, text, defvalue);
}
template <typename Pair>
void parseGeometry(Pair& value, const wxString& text, const Pair& defvalue)
{
	TextToPoint(value, text, defvalue);
}

// Rectangles, sizes and points: read with the default's text as default; a text that
// does not parse gives the default.
template <typename Geometry>
void readGeometry(wxConfigBase* config, const wxString& key, Geometry& value, const Geometry& defvalue)
{
	// Without a configuration the default is taken directly. Otherwise the default is turned to
	// text for Read, so a missing key passes through the same parser as a stored one.
	if (!config)
		value = defvalue;
	else
		parseGeometry(value, config->Read(key, geometryText(defvalue)), defvalue);
}

template <typename Geometry>
void writeGeometry(wxConfigBase* config, const wxString& key, const Geometry& value)
{
	if (config)
		config->Write(key, geometryText(value));
}

} // namespace

IniAccess::IniAccess(wxConfigBase* config)
	: config(config)
{
}

IniAccess::~IniAccess()
{
	// The configuration is flushed but not deleted here, so it has to stay alive until this object
	// is gone. The false asks for all pending changes to be written.
	if (config)
		config->Flush(false);
}

bool IniAccess::Value(const wxString& key, bool value)
{
	// The by-reference overload works on a copy, so the caller gets the outcome as the return
	// value and its own argument stays as it was.
	bool result = value;
	Value(key, result, value);
	return result;
}

int IniAccess::Value(const wxString& key, int value)
{
	// Signed values share the unsigned path. A -1 travels as 4294967295 and the cast at the end
	// turns it back into -1.
	unsigned int result = static_cast<unsigned int>(value);
	Value(key, result, static_cast<unsigned int>(value));
	return static_cast<int>(result);
}

// Counts the names up to the terminating null pointer and corrects defvalue in place, so that
// afterwards it can index the table. With three names, a default of 7 becomes 2. A null or empty
// table gives a count of 0 and a default of -1, which callers must not use as an index.
int IniAccess::CheckEnumTable(const wxChar* const* names, int& defvalue, const char* context)
{
	int count = 0;
	while (names && names[count])
		count++;
	if (count == 0)
	{
		ConsoleError(MainConsole, "(%s) Default enumeration index is out of bounds. Truncating.", context);
		defvalue = -1;
	}
	else if (static_cast<unsigned int>(defvalue) >= static_cast<unsigned int>(count))
	{
		// The unsigned comparison that leads here also catches negative defaults: -1 counts as
		// 4294967295 and ends up as the last index, not the first.
		ConsoleError(MainConsole, "(%s) Default enumeration index is out of bounds. Truncating.", context);
		defvalue = count - 1;
	}
	return count;
}

// ---------------------------------------------------------------------------------------
// IniReader

IniReader::IniReader(wxConfigBase* config)
	: IniAccess(config)
{
}

void IniReader::Value(const wxString& key, wxRect& value, const wxRect& defvalue)
{
	readGeometry(config, key, value, defvalue);
}

void IniReader::Value(const wxString& key, wxSize& value, const wxSize& defvalue)
{
	readGeometry(config, key, value, defvalue);
}

void IniReader::Value(const wxString& key, wxPoint& value, const wxPoint& defvalue)
{
	readGeometry(config, key, value, defvalue);
}

void IniReader::Value(const wxString& key, FixedInt& value, const FixedInt& defvalue)
{
	// The variable's own value is the default; an unreadable text leaves it as it is.
	if (!config)
		return;
	// A missing key gives back the variable's own text, which is then parsed into it again;
	// defvalue plays no part.
	const wxString text = config->Read(key, value.ToString());
	FixedInt::ParseText(text, value);
}

void IniReader::Value(const wxString& key, bool& value, const bool defvalue)
{
	if (!config)
	{
		value = defvalue;
		return;
	}
	// The default goes in as text, so a missing key is decided by the same comparison as a stored
	// one.
	const wxString text = config->Read(key, wxString(boolText(defvalue)));
	// Text other than these two forms reads as false, even when the default is true. The
	// comparison is case-sensitive, so "Enabled" is false as well.
	value = (text == L"enabled" || text == L"1");
}

void IniReader::Value(const wxString& key, int& value, const int defvalue)
{
	// The configuration reads integers as long, hence the wider variable, which is narrowed to int
	// at the end. Without a configuration it simply keeps the default.
	long number = defvalue;
	if (config)
		config->Read(key, &number, defvalue);
	value = static_cast<int>(number);
}

void IniReader::Value(const wxString& key, unsigned int& value, const unsigned int defvalue)
{
	// Stored as a signed long (see IniWriter): 2^31 and more come back as negative numbers.
	long number = static_cast<long>(defvalue);
	if (config)
		config->Read(key, &number, static_cast<long>(defvalue));
	// The conversion works modulo 2^32, so a stored -1 becomes 4294967295.
	value = static_cast<unsigned int>(number);
}

void IniReader::Value(const wxString& key, wxFileName& value, const wxFileName& defvalue)
{
	if (!config)
	{
		value = defvalue;
		return;
	}
	value.Assign(config->Read(key, defvalue.GetFullPath()));
}

void IniReader::Value(const wxString& key, wxDirName& value, const wxDirName& defvalue)
{
	// The default is left out of the read on purpose of the test below: no configuration, a
	// missing key and an empty entry all give empty text, and all three take defvalue.
	const wxString text = config ? config->Read(key, wxString()) : wxString();
	if (text.empty())
		value = defvalue;
	else
		DirNameAssign(value, text);
}

void IniReader::Value(const wxString& key, wxString& value, const wxString& defvalue)
{
	value = config ? config->Read(key, defvalue) : defvalue;
}

void IniReader::EnumValue(const wxString& key, int& value, const wxChar* const* names, int defvalue)
{
	// This must come before the first use of names[defvalue]: it corrects the local copy of the
	// default, which indexes the table in the read and in the warning below.
	const int count = CheckEnumTable(names, defvalue, "LoadSettings");
	if (count == 0)
	{
		value = -1; // no names: nothing to read and no default to take
		return;
	}
	if (!config)
	{
		value = defvalue;
		return;
	}
	// A missing key yields the default's own name, so the search finds it and no warning is
	// printed.
	const wxString text = config->Read(key, wxString(names[defvalue]));
	for (int i = 0; i < count; i++)
	{
		// Names must match exactly, including case. If the table holds a name twice, the lower
		// index wins.
		if (text == names[i])
		{
			value = i;
			return;
		}
	}
	ConsoleWarningW(MainConsole, L"(LoadSettings) Warning: Unrecognized value '%ls' on key '%ls'\n\tUsing the default setting of '%ls'.",
		text.wc_str(), key.wc_str(), names[defvalue]);
	value = defvalue;
}

// ---------------------------------------------------------------------------------------
// IniWriter

IniWriter::IniWriter(wxConfigBase* config)
	: IniAccess(config)
{
}

// Like the other writers here, this stores the value even when it equals the default, and defvalue
// is not consulted. Without a configuration nothing happens.
void IniWriter::Value(const wxString& key, wxRect& value, const wxRect& defvalue)
{
	writeGeometry(config, key, value);
}

void IniWriter::Value(const wxString& key, wxSize& value, const wxSize& defvalue)
{
	writeGeometry(config, key, value);
}

void IniWriter::Value(const wxString& key, wxPoint& value, const wxPoint& defvalue)
{
	writeGeometry(config, key, value);
}

void IniWriter::Value(const wxString& key, FixedInt& value, const FixedInt& defvalue)
{
	if (config)
		config->Write(key, value.ToString());
}

void IniWriter::Value(const wxString& key, bool& value, const bool defvalue)
{
	// Writes the same words that IniReader compares against, so both sides have to change
	// together.
	if (config)
		config->Write(key, wxString(boolText(value)));
}

void IniWriter::Value(const wxString& key, int& value, const int defvalue)
{
	if (config)
		config->Write(key, static_cast<long>(value));
}

void IniWriter::Value(const wxString& key, unsigned int& value, const unsigned int defvalue)
{
	// Through the signed long form: the configuration reads nothing else back for values
	// of 2^31 and more.
	if (config)
		config->Write(key, static_cast<long>(value));
}

void IniWriter::Value(const wxString& key, wxFileName& value, const wxFileName& defvalue)
{
	if (config)
		config->Write(key, value.GetFullPath());
}

void IniWriter::Value(const wxString& key, wxDirName& value, const wxDirName& defvalue)
{
	// If this text is empty, IniReader treats the entry as missing and takes its default.
	if (config)
		config->Write(key, value.ToPathString());
}

void IniWriter::Value(const wxString& key, wxString& value, const wxString& defvalue)
{
	if (config)
		config->Write(key, value);
}

void IniWriter::EnumValue(const wxString& key, int& value, const wxChar* const* names, int defvalue)
{
	// The table check runs before the configuration test, so a bad default is reported even when
	// nothing can be written.
	const int count = CheckEnumTable(names, defvalue, "SaveSettings");
	if (!config)
		return;
	// An illegal index is replaced in the caller's variable too, not just in the stored text. With
	// three names, a value of 9 and a default of 1, value becomes 1 and names[1] is written. With
	// an empty table count is 0, so every value lands here and becomes -1.
	if (value < 0 || value >= count)
	{
		ConsoleWarningW(MainConsole, L"(SaveSettings) An illegal enumerated index was detected when saving '%ls'", key.wc_str());
		// The indent is set on a local copy, which leaves the shared console writer unchanged. The
		// slot below receives the copy's address, so the copy must outlive it.
		ConsoleWriter indented = MainConsole.Get();
		indented.baseIndent = 1;
		const ConsoleWriterSlot indentedConsole(&indented, false);
		ConsoleWarningW(indentedConsole, L"Illegal Value: %d\nUsing Default: %d (%ls)\n", value, defvalue,
			count ? names[defvalue] : L"");
		value = defvalue;
	}
	// An empty table has no name to write.
	if (count != 0)
		config->Write(key, wxString(names[value]));
}

// ---------------------------------------------------------------------------------------
// IniGroupScope

IniGroupScope::IniGroupScope(IniAccess& access, const wxString& group)
	: access(access)
{
	// The destructor climbs exactly one level, so group should name a single level below the
	// current path: after "A/B" the path would be left in "A". Nested scopes must end in reverse
	// order.
	if (wxConfigBase* config = access.GetConfig())
		config->SetPath(group);
}

IniGroupScope::~IniGroupScope()
{
	if (wxConfigBase* config = access.GetConfig())
		config->SetPath(L"..");
}
