// The memory-card manager's table: a virtual list with one row per shown card slot, whose cells
// it builds on demand from the page's records, and the row a dragged card is over highlighted.
// GUI thread only.
#pragma once

#include "Utilities/Path.h"
#include "Utilities/Types.h"

#include <wx/datetime.h>
#include <wx/listctrl.h>

// What the manager found for one slot (0 and 1 the ports, 2-4 behind port 1's multitap, 5-7
// behind port 2's).
struct McdSlotInfo
{
	bool IsPresent = false; // a card file of usable length
	bool IsEnabled = false; // edited in the manager, stored by Apply
	bool IsFormatted = false;
	u32 SizeInMB = 0;
	wxDateTime DateCreated;  // invalid where the file system gives none
	wxDateTime DateModified;
	int Slot = -1;
	wxFileName Filename;

	void Clear() { *this = McdSlotInfo(); }
};

// The slot a row shows: 0 and 1, then 2-4 when port 1's multitap is on, then 5-7 when port 2's
// is; -1 past the last row. The table, the buttons, the menu and the drops all go by it, so a
// row never acts on a slot it does not show.
int McdRowSlot(int row, bool multitapPort1, bool multitapPort2);
int McdRowCount(bool multitapPort1, bool multitapPort2);

class IMcdList
{
public:
	virtual ~IMcdList() = default;
	// Re-reads the cards later, on the GUI thread.
	virtual void RefreshMcds() const = 0;
	virtual int GetLength() const = 0;
	virtual McdSlotInfo& GetCard(int slot) = 0;
	virtual const McdSlotInfo& GetCard(int slot) const = 0;
	virtual wxDirName GetMcdPath() const = 0;
	// The slot of a row (McdRowSlot for the page's multitaps).
	virtual int GetRowSlot(int row) const = 0;
};

class BaseMcdListView : public wxListView
{
public:
	explicit BaseMcdListView(wxWindow* parent);

	virtual void SetCardCount(int count) = 0;
	// Null shows no rows.
	virtual void SetInterface(IMcdList* source);
	virtual IMcdList* GetInterface() const { return cardSource; }
	// The drop target's row; -1 for none.
	virtual void SetTargetedItem(int row);
	int GetTargetedItem() const { return targetedItem; }

protected:
	IMcdList* cardSource = nullptr;
	int targetedItem = -1;
};

class McdListView : public BaseMcdListView
{
public:
	explicit McdListView(wxWindow* parent);

	void SetCardCount(int count) override;

	// Public for the tests, which read what the control would draw.
	wxString OnGetItemText(long row, long column) const override;
	int OnGetItemImage(long row) const override;
	int OnGetItemColumnImage(long row, long column) const override;
	wxListItemAttr* OnGetItemAttr(long row) const override;

private:
	mutable wxListItemAttr attr;
};
