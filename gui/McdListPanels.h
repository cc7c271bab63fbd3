// The memory-card manager's list page: the card folder, the table of slots, creating, deleting,
// enabling and disabling cards, and copying or swapping two slots' cards by dragging one row
// onto another. The slots' enable flags reach the settings only when the owner applies.
// GUI thread only.
#pragma once

#include "EnumListPanels.h"
#include "McdListView.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>

class wxButton;
class wxListEvent;
class wxMenu;

// Tests the card file and describes it in the record: true for a file of at least 0x84000
// bytes; a shorter one is reported truncated. IsEnabled and Slot are left as they are.
bool EnumerateMemoryCard(McdSlotInfo& dest, const wxFileName& filename);

// Renames for the card drops (wxRenameFile); tests put a failing one in its place.
extern bool (*mcdRenameFile)(const wxString& from, const wxString& to, bool overwrite);

class McdListPanelBase : public BaseEnumListPanel, public IMcdList
{
public:
	explicit McdListPanelBase(wxWindow* parent);

	void RefreshMcds() const override;
	wxDirName GetMcdPath() const override;
	int GetRowSlot(int row) const override { return McdRowSlot(row, multitapEnabled[0], multitapEnabled[1]); }
	void OnSettingsChanged() override;

	// The multitap shown for a port (0 or 1); the manager sets it from its check boxes.
	void SetMultitapEnabled(int port, bool on) { multitapEnabled[port != 0] = on; }
	bool IsMultitapEnabled(int port) const { return multitapEnabled[port != 0]; }

	BaseMcdListView* GetListView() const { return listView; }
	DirPickerPanel* GetFolderPicker() const { return folderPicker; }
	wxButton* GetRefreshButton() const { return refreshButton; }

protected:
	void CreateLayout();
	// The card file of a slot: its configured file name in the page's folder.
	wxString SlotFilePath(int slot) const;

	DirPickerPanel* folderPicker;
	BaseMcdListView* listView = nullptr;
	wxButton* refreshButton;
	wxBoxSizer* leftGroup;
	wxBoxSizer* rightGroup;
	bool multitapEnabled[2] = {false, false};
};

class McdSimpleListPanel : public McdListPanelBase
{
public:
	explicit McdSimpleListPanel(wxWindow* parent);

	void Apply() override;
	void OnSettingsChanged() override;
	bool IsEnumerationCurrent() override;
	void Repopulate() override;

	int GetLength() const override;
	McdSlotInfo& GetCard(int slot) override { return cards[slot]; }
	const McdSlotInfo& GetCard(int slot) const override { return cards[slot]; }

	void UpdateUI();
	// The row's pop-up menu (-1: no row).
	wxMenu* CreateItemMenu(int row) const;

	wxButton* GetCreateButton() const { return createButton; }
	wxButton* GetMountButton() const { return mountButton; }

	enum
	{
		MenuId_Create = 2184,
		MenuId_Mount,
		MenuId_Refresh,
	};

protected:
	void OnCreateCard(wxCommandEvent& event);
	void OnMountCard(wxCommandEvent& event);
	void OnListDrag(wxListEvent& event);
	void OnListSelectionChanged(wxListEvent& event);
	void OnOpenItemContextMenu(wxListEvent& event);
	// The slot of the selected row, or -1.
	int SelectedSlot() const;

	McdSlotInfo cards[8];
	wxButton* createButton;
	wxButton* mountButton;
};

// A dragged slot index: 4 bytes, only 0-7 accepted.
class CardSlotDataObject : public wxDataObjectSimple
{
public:
	explicit CardSlotDataObject(int slot = -1);

	static wxDataFormat Format();
	int GetSlot() const { return slot; }

	size_t GetDataSize() const override { return sizeof(int); }
	bool GetDataHere(void* buffer) const override;
	bool SetData(size_t length, const void* buffer) override;
	// The format-taking forms, which GTK calls, lead to the ones above.
	size_t GetDataSize(const wxDataFormat&) const override { return GetDataSize(); }
	bool GetDataHere(const wxDataFormat&, void* buffer) const override { return GetDataHere(buffer); }
	bool SetData(const wxDataFormat&, size_t length, const void* buffer) override { return SetData(length, buffer); }

private:
	int slot;
};

class CardSlotDropTarget : public wxDropTarget
{
public:
	explicit CardSlotDropTarget(BaseMcdListView* view);

	wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult proposed) override { return OnDragOver(x, y, proposed); }
	wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult proposed) override;
	void OnLeave() override;
	bool OnDrop(wxCoord x, wxCoord y) override;
	wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult proposed) override;
	// Copies (wxDragCopy) or swaps (wxDragMove) the two slots' card files.
	virtual wxDragResult OnDropMcd(McdSlotInfo& source, McdSlotInfo& dest, wxDragResult proposed);

	CardSlotDataObject& GetCardData() { return *static_cast<CardSlotDataObject*>(GetDataObject()); }

protected:
	// Fetches the dragged data into the data object (wxDropTarget::GetData).
	virtual bool ReadDraggedData() { return GetData(); }
	int RowAt(wxCoord x, wxCoord y) const;

	BaseMcdListView* view;

private:
	bool CopyCard(const wxString& from, const wxString& to) const;
	void SwapCards(const wxString& from, const wxString& to) const;
};
