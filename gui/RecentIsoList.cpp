// The recent disc-image list and its menu items.
#include "RecentIsoList.h"

#include "AppConfig.h"
#include "CoreThreadScopes.h"
#include "OrvexApp.h"
#include "MainFrame.h"
#include "Utilities/IniAccess.h"
#include "Utilities/Path.h"
#include "Utilities/Translation.h"

#include <algorithm>
#include <wx/config.h>
#include <wx/menu.h>

// Keeps a bounded list of disc-image paths, oldest first, and mirrors it as radio items after a
// separator in a menu the list does not own. Paths enter through Add, from the settings or from a
// caller, and the cursor follows the entry last added or picked. A load detaches the items, fills
// the list with the menu set aside, then builds them in one go. A click comes back through
// OnMenuSelect, which matches the item's id to an entry and passes its path to ConfirmIsoChange.
RecentIsoList* recentIsoList = nullptr;

// A count of -5 becomes 0 and 250 becomes 100, so indices stop at 99 and fit the two digits of the
// key names.
int RecentIsoList::ClampedCount(int count)
{
	return std::min(std::max(count, 0), 100);
}

RecentIsoList::RecentIsoList(wxMenu* menu)
	: menu(menu)
	, maximum(ClampedCount(appSettings.RecentIsoCount))
{
	Bind(wxEVT_MENU, &RecentIsoList::OnMenuSelect, this);
}

RecentIsoList::~RecentIsoList()
{
	Unbind(wxEVT_MENU, &RecentIsoList::OnMenuSelect, this);
	if (recentIsoList == this)
		recentIsoList = nullptr;
}

std::vector<wxString> RecentIsoList::Paths() const
{
	std::vector<wxString> paths;
	for (const Entry& entry : entries)
		paths.push_back(entry.path);
	return paths;
}

void RecentIsoList::Add(const wxString& path)
{
	if (path.empty())
		return;
	const wxString normalized = PathNormalize(path);
	for (size_t index = 0; index < entries.size(); ++index)
	{
		if (entries[index].path != normalized)
			continue;
		// A known path keeps its place and only the cursor moves, so the order is that of first
		// adding, not of last use.
		cursor = int(index);
		if (entries[index].item)
			entries[index].item->Check();
		return;
	}
	if (entries.empty() && menu)
		separator = menu->AppendSeparator();
	entries.push_back({normalized, nullptr});
	cursor = int(entries.size()) - 1;
	AppendMenuItem(cursor);
	// With a maximum of 2 and entries A and B, adding C puts the cursor at 2; dropping A lowers it
	// to 1, still on C. A maximum of 0 drops C as well.
	while (int(entries.size()) > maximum && !entries.empty())
	{
		if (menu && entries.front().item)
			menu->Destroy(entries.front().item);
		entries.erase(entries.begin());
		--cursor;
	}
	if (entries.empty() && menu && separator)
	{
		menu->Destroy(separator);
		separator = nullptr;
	}
	cursor = std::max(cursor, 0);
}

void RecentIsoList::AppendMenuItem(int index)
{
	if (!menu)
		return;
	Entry& entry = entries[index];
	entry.item = menu->AppendRadioItem(wxID_ANY, PathFileName(entry.path), entry.path);
	if (index == cursor)
		entry.item->Check();
}

void RecentIsoList::DetachMenuItems()
{
	for (Entry& entry : entries)
	{
		if (menu && entry.item)
			menu->Destroy(entry.item);
		entry.item = nullptr;
	}
	if (menu && separator)
		menu->Destroy(separator);
	separator = nullptr;
}

void RecentIsoList::Clear()
{
	DetachMenuItems();
	entries.clear();
	cursor = 0;
}

void RecentIsoList::RebuildMenu()
{
	if (entries.empty() || !menu)
		return;
	// The old separator and item pointers are overwritten here, so DetachMenuItems has to come
	// first.
	separator = menu->AppendSeparator();
	for (size_t index = 0; index < entries.size(); ++index)
		AppendMenuItem(int(index));
}

void RecentIsoList::OnUiSettingsLoadSave(const AppEventInfo& event)
{
	if (event.ini)
		LoadSave(*event.ini);
}

void RecentIsoList::LoadSave(IniAccess& ini)
{
	wxConfigBase* config = ini.GetConfig();
	if (!config)
		return;
	const bool recording = config->IsRecordingDefaults();
	// While recording is on, wxConfig writes the default of a missing key it reads, which would
	// store empty names for unused slots.
	config->SetRecordDefaults(false);
	const wxString oldPath = config->GetPath();
	if (ini.IsLoading())
	{
		// A second load in one run keeps the entries and gives the menu back in list order:
		// the new ones are appended with their items, the kept ones get theirs afresh.
		DetachMenuItems();
		maximum = ClampedCount(appSettings.RecentIsoCount);
		wxMenu* const keptMenu = menu;
		menu = nullptr;
		config->SetPath(L"/RecentIso");
		for (int index = 0; index < maximum; ++index)
		{
			wxString path;
			ini.Value(wxString::Format(L"Filename%02d", index), path, wxString());
			if (!path.empty())
				Add(path);
		}
		Add(appSettings.CurrentIso);
		menu = keptMenu;
		RebuildMenu();
	}
	else
	{
		// Without this, a list that shrank from 5 entries to 3 would leave Filename03 and
		// Filename04 behind for the next load.
		config->DeleteGroup(L"/RecentIso");
		config->SetPath(L"/RecentIso");
		for (size_t index = 0; index < entries.size(); ++index)
			ini.Value(wxString::Format(L"Filename%02d", int(index)), entries[index].path, wxString());
	}
	config->SetPath(oldPath);
	config->SetRecordDefaults(recording);
}

void RecentIsoList::OnMenuSelect(wxCommandEvent& event)
{
	for (size_t index = 0; index < entries.size(); ++index)
	{
		if (!entries[index].item || entries[index].item->GetId() != event.GetId())
			continue;
		cursor = int(index);
		CoreThreadPopupScope scope;
		OrvexApp* app = GetOrvexApp();
		ConfirmIsoChange(app ? app->GetMainFrame() : nullptr, scope, entries[index].path, IsoSelectedMessage());
		return;
	}
	// An id that belongs to no entry, such as that of "Browse...", is left to other handlers.
	event.Skip();
}

// ----------------------------------------------------------------------------------------

RecentIsoMenuHolder::RecentIsoMenuHolder()
	: menu(new wxMenu)
{
	menu->Append(27, TranslateText("Browse..."), TranslateText("Browse for an Iso that is not in your recent history."));
	list.reset(new RecentIsoList(menu.get()));
}

RecentIsoMenuHolder::~RecentIsoMenuHolder()
{
	list.reset();
	menu.reset();
}
