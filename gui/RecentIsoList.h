// The disc images used most recently, as radio items of the main window's image menu below
// "Browse...", kept in the settings' group "RecentIso".
#pragma once

#include "AppEventSources.h"

#include <memory>
#include <vector>
#include <wx/event.h>
#include <wx/string.h>

class wxMenu;
class wxMenuItem;

class RecentIsoList : public wxEvtHandler, public IEventListener_AppEvents
{
public:
	explicit RecentIsoList(wxMenu* menu);
	~RecentIsoList() override;

	void Add(const wxString& path);
	void Clear();
	void DetachMenuItems();
	void RebuildMenu();
	void LoadSave(IniAccess& ini);

	// Oldest first.
	std::vector<wxString> Paths() const;
	int Cursor() const { return cursor; }
	int Maximum() const { return maximum; }

	// The count the settings file gives, kept in range so a damaged file neither stalls a
	// load nor empties the list.
	static int ClampedCount(int count);

protected:
	void OnUiSettingsLoadSave(const AppEventInfo& event) override;
	void OnMenuSelect(wxCommandEvent& event);
	void AppendMenuItem(int index);

private:
	struct Entry
	{
		wxString path;
		wxMenuItem* item = nullptr;
	};
	std::vector<Entry> entries;
	wxMenu* menu;
	int maximum;
	int cursor = 0;
	wxMenuItem* separator = nullptr;
};

// The menu and its list, owned by the application.
struct RecentIsoMenuHolder
{
	RecentIsoMenuHolder();
	~RecentIsoMenuHolder();

	std::unique_ptr<wxMenu> menu;
	std::unique_ptr<RecentIsoList> list;
};

// The application's list (null when there is none); SaveAppSettings adds the image in use.
extern RecentIsoList* recentIsoList;
