// Settings access: every settings record lists its entries once in a LoadSave routine,
// which loads through an IniReader or saves through an IniWriter over the GUI library's
// configuration object (an ini file). Without a configuration object loading gives the
// defaults and saving writes nothing.
#pragma once

#include "Utilities/FixedInt.h"
#include "Utilities/Path.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxConfigBase;

class IniAccess
{
public:
	// Flushes the whole configuration, when there is one.
	virtual ~IniAccess();

	virtual bool IsLoading() const = 0;

	virtual void Value(const wxString& key, wxRect& value, const wxRect& defvalue) = 0;
	virtual void Value(const wxString& key, wxSize& value, const wxSize& defvalue) = 0;
	virtual void Value(const wxString& key, wxPoint& value, const wxPoint& defvalue) = 0;
	virtual void Value(const wxString& key, FixedInt& value, const FixedInt& defvalue) = 0;
	virtual void Value(const wxString& key, bool& value, const bool defvalue) = 0;
	virtual void Value(const wxString& key, int& value, const int defvalue) = 0;
	virtual void Value(const wxString& key, unsigned int& value, const unsigned int defvalue) = 0;
	virtual void Value(const wxString& key, wxFileName& value, const wxFileName& defvalue) = 0;
	virtual void Value(const wxString& key, wxDirName& value, const wxDirName& defvalue) = 0;
	virtual void Value(const wxString& key, wxString& value, const wxString& defvalue) = 0;

	// The forms above on a temporary: loaded value, or the value as saved.
	virtual bool Value(const wxString& key, bool value);
	virtual int Value(const wxString& key, int value);

	// An enumeration stored by name; `names` ends with a null entry.
	virtual void EnumValue(const wxString& key, int& value, const wxChar* const* names, int defvalue) = 0;

	wxConfigBase* GetConfig() const { return config; }

protected:
	explicit IniAccess(wxConfigBase* config);
	IniAccess(const IniAccess&) = delete;
	IniAccess& operator=(const IniAccess&) = delete;

	// The number of names, with the default index brought into range (-1 for an empty
	// table); `context` is "LoadSettings" or "SaveSettings" for the message.
	static int CheckEnumTable(const wxChar* const* names, int& defvalue, const char* context);

	wxConfigBase* config; // may be null
};

class IniReader : public IniAccess
{
public:
	explicit IniReader(wxConfigBase* config);

	bool IsLoading() const override { return true; }

	using IniAccess::Value;
	void Value(const wxString& key, wxRect& value, const wxRect& defvalue) override;
	void Value(const wxString& key, wxSize& value, const wxSize& defvalue) override;
	void Value(const wxString& key, wxPoint& value, const wxPoint& defvalue) override;
	void Value(const wxString& key, FixedInt& value, const FixedInt& defvalue) override;
	void Value(const wxString& key, bool& value, const bool defvalue) override;
	void Value(const wxString& key, int& value, const int defvalue) override;
	void Value(const wxString& key, unsigned int& value, const unsigned int defvalue) override;
	void Value(const wxString& key, wxFileName& value, const wxFileName& defvalue) override;
	void Value(const wxString& key, wxDirName& value, const wxDirName& defvalue) override;
	void Value(const wxString& key, wxString& value, const wxString& defvalue) override;
	void EnumValue(const wxString& key, int& value, const wxChar* const* names, int defvalue) override;
};

class IniWriter : public IniAccess
{
public:
	explicit IniWriter(wxConfigBase* config);

	bool IsLoading() const override { return false; }

	using IniAccess::Value;
	void Value(const wxString& key, wxRect& value, const wxRect& defvalue) override;
	void Value(const wxString& key, wxSize& value, const wxSize& defvalue) override;
	void Value(const wxString& key, wxPoint& value, const wxPoint& defvalue) override;
	void Value(const wxString& key, FixedInt& value, const FixedInt& defvalue) override;
	void Value(const wxString& key, bool& value, const bool defvalue) override;
	void Value(const wxString& key, int& value, const int defvalue) override;
	void Value(const wxString& key, unsigned int& value, const unsigned int defvalue) override;
	void Value(const wxString& key, wxFileName& value, const wxFileName& defvalue) override;
	void Value(const wxString& key, wxDirName& value, const wxDirName& defvalue) override;
	void Value(const wxString& key, wxString& value, const wxString& defvalue) override;
	void EnumValue(const wxString& key, int& value, const wxChar* const* names, int defvalue) override;
};

// Enters a settings group for a scope: the configuration's path goes to the group and
// one level back up ("..") at the end.
class IniGroupScope
{
public:
	IniGroupScope(IniAccess& access, const wxString& group);
	~IniGroupScope();
	IniGroupScope(const IniGroupScope&) = delete;
	IniGroupScope& operator=(const IniGroupScope&) = delete;

private:
	IniAccess& access;
};
