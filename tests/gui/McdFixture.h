// The memory-card manager's tests: a fresh user whose card folder is a folder of the test, card
// files written there under the slots' default names, and the rows' texts as the table would
// draw them.
#pragma once

#include "SettingsPageFixture.h"

#include "CardComponent.h"
#include "TestFiles.h"
#include "gui/McdListView.h"
#include "System/MemoryCardFile.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dir.h>

#include <cstring>
#include <sys/stat.h>

static const size_t CARD_MB_BYTES = 0x108000;

// Random bytes of the length, with the format's signature in front.
inline std::vector<u8> FormattedCard(size_t length, unsigned seed)
{
	std::vector<u8> bytes = RandomBytes(length, seed);
	std::memcpy(bytes.data(), "Sony PS2 Memory Card Format", 27);
	return bytes;
}

inline bool AllBytesAre(const std::vector<u8>& bytes, u8 value)
{
	for (u8 byte : bytes)
		if (byte != value)
			return false;
	return true;
}

class McdTest : public SettingsPageTest
{
protected:
	void SetUp() override
	{
		SettingsPageTest::SetUp();
		folder = home.File("cards");
		ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
		appSettings.Folders.MemoryCards = wxDirName(wxString::FromUTF8(folder));
		appSettings.Folders.SetUsesDefault(FolderId_MemoryCards, false);
		for (int slot = 0; slot < 8; ++slot)
			appSettings.MemoryCards[slot].Enabled = true;
	}

	std::string CardPath(int slot) const { return folder + "/" + McdDefaultFileName(slot).utf8_string(); }
	void WriteCard(int slot, const std::vector<u8>& bytes) const { WriteBytesFile(CardPath(slot), bytes); }
	bool CardExists(int slot) const
	{
		struct stat info;
		return stat(CardPath(slot).c_str(), &info) == 0;
	}
	// The names in the card folder, sorted.
	std::vector<std::string> FolderNames() const
	{
		std::vector<std::string> names;
		wxDir dir(wxString::FromUTF8(folder));
		wxString name;
		for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
			names.push_back(name.utf8_string());
		std::sort(names.begin(), names.end());
		return names;
	}
	static void SetMultitaps(bool port1, bool port2)
	{
		appSettings.EmuCore.options.Set(port1, EmuOption_MultitapPort0);
		appSettings.EmuCore.options.Set(port2, EmuOption_MultitapPort1);
	}

	std::string folder;
};

// Every row's cells, columns 0-5.
inline std::vector<std::vector<std::string>> RowTexts(const wxListCtrl& view)
{
	std::vector<std::vector<std::string>> rows;
	for (long row = 0; row < view.GetItemCount(); ++row)
	{
		std::vector<std::string> cells;
		for (long column = 0; column < 6; ++column)
			cells.push_back(view.GetItemText(row, column).utf8_string());
		rows.push_back(cells);
	}
	return rows;
}

inline std::vector<std::string> Column(const wxListCtrl& view, int column)
{
	std::vector<std::string> cells;
	for (const std::vector<std::string>& row : RowTexts(view))
		cells.push_back(row[column]);
	return cells;
}

// Presses the dialog's button from the event queue, so that a box the press shows is answered
// by the inspector, which then waits in no handler; the id itself ends a dialog without it.
inline int PressButtonLater(wxDialog& dialog, int id)
{
	auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
	if (!button)
		return id;
	wxCommandEvent click(wxEVT_BUTTON, id);
	click.SetEventObject(button);
	button->GetEventHandler()->AddPendingEvent(click);
	return 0;
}
