// The memory-card list page and the card drops (see McdListPanels.h).
#include "McdListPanels.h"

#include "AppConfig.h"
#include "BusyCursor.h"
#include "CoreThreadScopes.h"
#include "MessageBoxes.h"
#include "NewMemoryCardDialog.h"

#include "System/MemoryCardFile.h"
#include "Utilities/Console.h"
#include "Utilities/HostFile.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <cstring>

namespace
{
	// Shows one row per card slot, drawn from records that are read from the card files. A refresh
	// fills the records, using the folder chosen on the page and the file names in the settings,
	// and then hands them to the table. The buttons, the menu and the drags turn the selected row
	// back into a slot before acting. Deleting, copying and swapping change the files at once,
	// with the core thread closed meanwhile, while the enable flags wait in the records for Apply.
	// A drop that did something posts a refresh, so the records catch up with the files.
	const wxFileOffset MIN_CARD_LENGTH = 0x84000;
	const char FORMAT_SIGNATURE[] = "Sony PS2 Memory Card Format";

	bool IsMcdFormatted(wxFFile& file)
	{
		// The array's size counts the terminating zero, which is not in the file: 28 - 1 = 27
		// bytes are read and compared.
		char head[sizeof(FORMAT_SIGNATURE) - 1];
		// A read that comes up short counts as unformatted, not as an error.
		return file.Seek(0) && file.Read(head, sizeof(head)) == sizeof(head) &&
			std::memcmp(head, FORMAT_SIGNATURE, sizeof(head)) == 0;
	}

	// The file's birth time where the file system keeps one; invalid otherwise.
	wxDateTime BirthTime(const wxString& path)
	{
		// A negative result means no birth time; it becomes an invalid date, which the table shows
		// as N/A.
		const s64 born = HostFileBirthTime(path.utf8_str());
		return born < 0 ? wxDateTime() : wxDateTime(static_cast<time_t>(born));
	}

	bool RenameCard(const wxString& from, const wxString& to, bool overwrite)
	{
		// Keeps the toolkit from reporting a failed rename itself; the callers act on the result
		// and tell the user.
		wxLogNull quiet;
		return wxRenameFile(from, to, overwrite);
	}
}

bool (*mcdRenameFile)(const wxString& from, const wxString& to, bool overwrite) = RenameCard;

bool EnumerateMemoryCard(McdSlotInfo& dest, const wxFileName& filename)
{
	// Both flags are cleared before the first test, so each early return leaves the slot absent.
	// The size, dates and file name keep their former values then, so they mean something only
	// while IsPresent is set.
	dest.IsFormatted = false;
	dest.IsPresent = false;
	const wxString path = filename.GetFullPath();
	if (!filename.FileExists())
		return false;
	ConsoleWriteLineW(MainConsole, L"%ls", static_cast<const wchar_t*>(path.wc_str()));
	wxLogNull quiet;
	wxFFile file(path, L"rb");
	if (!file.IsOpened())
		return false;
	// A length that cannot be read comes back as -1 and is turned away by the same test as a short
	// file.
	const wxFileOffset length = file.Length();
	if (length < MIN_CARD_LENGTH)
	{
		ConsoleWarning(MainConsole, "... MemoryCard appears to be truncated.  Ignoring.");
		return false;
	}
	dest.IsPresent = true;
	dest.Filename = filename;
	// Rounds down to whole megabytes.
	dest.SizeInMB = static_cast<u32>(length / MCD_BYTES_PER_MB);
	dest.IsFormatted = IsMcdFormatted(file);
	if (!filename.GetTimes(nullptr, &dest.DateModified, nullptr))
		dest.DateModified = wxDateTime();
	dest.DateCreated = BirthTime(path);
	return true;
}

// ----------------------------------------------------------------------------------------

McdListPanelBase::McdListPanelBase(wxWindow* parent) : BaseEnumListPanel(parent)
{
	// The list view is still null here; the derived constructor makes it and then calls
	// CreateLayout.
	folderPicker = new DirPickerPanel(this, FolderId_MemoryCards, TranslateText("Select folder with PS2 memory cards"));
	refreshButton = new wxButton(this, wxID_ANY, TranslateText("Refresh list"));
	leftGroup = new wxBoxSizer(wxHORIZONTAL);
	rightGroup = new wxBoxSizer(wxHORIZONTAL);
	Bind(wxEVT_BUTTON, &McdListPanelBase::OnRefreshButton, this, refreshButton->GetId());
}

// Needs listView to be set already. The derived page adds its own buttons to leftGroup afterwards,
// so they stand to the right of the refresh button.
void McdListPanelBase::CreateLayout()
{
	auto* row = new wxBoxSizer(wxHORIZONTAL);
	row->Add(leftGroup);
	row->AddStretchSpacer();
	row->Add(rightGroup);
	GetSizer()->Add(folderPicker, wxSizerFlags().Expand());
	GetSizer()->Add(listView, wxSizerFlags(1).Expand());
	GetSizer()->Add(row, wxSizerFlags().Expand());
	leftGroup->Add(refreshButton);
}

// Posts a click of the refresh button instead of reading the cards here, so a drop or a settings
// change finishes before the rows are rebuilt. The interface declares this const, hence the cast
// to reach the event handler.
void McdListPanelBase::RefreshMcds() const
{
	wxCommandEvent click(wxEVT_BUTTON, refreshButton->GetId());
	click.SetEventObject(refreshButton);
	const_cast<McdListPanelBase*>(this)->GetEventHandler()->AddPendingEvent(click);
}

wxDirName McdListPanelBase::GetMcdPath() const
{
	return folderPicker->GetPath();
}

// Only takes over the flags; the simple list page overrides this to refresh as well when they
// change.
void McdListPanelBase::OnSettingsChanged()
{
	multitapEnabled[0] = appSettings.EmuCore.options.Get(EmuOption_MultitapPort0);
	multitapEnabled[1] = appSettings.EmuCore.options.Get(EmuOption_MultitapPort1);
}

// Takes only the name part of the configured file and joins it to the picker's folder, so the page
// works on the folder it displays, whatever directory the setting holds.
wxString McdListPanelBase::SlotFilePath(int slot) const
{
	return GetMcdPath().JoinFile(appSettings.MemoryCards[slot].Filename.GetFullName()).GetFullPath();
}

// ----------------------------------------------------------------------------------------

McdSimpleListPanel::McdSimpleListPanel(wxWindow* parent) : McdListPanelBase(parent)
{
	listView = new McdListView(this);
	// Room for the headings and all eight slots.
	listView->SetMinSize(wxSize(wxDefaultCoord, (listView->GetCharHeight() + 10) * 9));
	// The window owns its drop target, and the drop target owns its data object, so neither is
	// deleted here.
	listView->SetDropTarget(new CardSlotDropTarget(listView));
	createButton = new wxButton(this, wxID_ANY, TranslateText("Create"));
	mountButton = new wxButton(this, wxID_ANY, TranslateText("Mount"));
	CreateLayout();
	leftGroup->Add(createButton);
	leftGroup->AddSpacer(2);
	leftGroup->Add(mountButton);

	const int list = listView->GetId();
	Bind(wxEVT_LIST_BEGIN_DRAG, &McdSimpleListPanel::OnListDrag, this, list);
	Bind(wxEVT_LIST_ITEM_SELECTED, &McdSimpleListPanel::OnListSelectionChanged, this, list);
	Bind(wxEVT_LIST_ITEM_DESELECTED, &McdSimpleListPanel::OnListSelectionChanged, this, list);
	Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &McdSimpleListPanel::OnOpenItemContextMenu, this, list);
	Bind(wxEVT_BUTTON, &McdSimpleListPanel::OnMountCard, this, mountButton->GetId());
	Bind(wxEVT_BUTTON, &McdSimpleListPanel::OnCreateCard, this, createButton->GetId());
	// The menu entries share the buttons' handlers, so both act on the selected row.
	Bind(wxEVT_MENU, &McdSimpleListPanel::OnCreateCard, this, MenuId_Create);
	Bind(wxEVT_MENU, &McdSimpleListPanel::OnMountCard, this, MenuId_Mount);
	Bind(wxEVT_MENU, &McdSimpleListPanel::OnRefreshButton, this, MenuId_Refresh);
	UpdateUI();
}

int McdSimpleListPanel::GetLength() const
{
	return McdRowCount(multitapEnabled[0], multitapEnabled[1]);
}

void McdSimpleListPanel::Repopulate()
{
	for (int slot = 0; slot < 8; ++slot)
	{
		// Slots 2-4 depend on the first multitap and 5-7 on the second; with only the second on,
		// 0, 1, 5, 6 and 7 are read. A skipped slot keeps its old record.
		if (slot >= 2 && !multitapEnabled[slot < 5 ? 0 : 1])
			continue;
		EnumerateMemoryCard(cards[slot], wxFileName(SlotFilePath(slot)));
		// The enumeration leaves Slot alone, so it is set here. A record not read yet still has
		// -1, which OnDropMcd refuses.
		cards[slot].Slot = slot;
	}
	// Attached only after the records are filled, because this also sets the row count and
	// redraws.
	listView->SetInterface(this);
	UpdateUI();
}

// Detaches the table, which empties it until Repopulate attaches it again, and reports the records
// as out of date on every call.
bool McdSimpleListPanel::IsEnumerationCurrent()
{
	listView->SetInterface(nullptr);
	return false;
}

void McdSimpleListPanel::OnSettingsChanged()
{
	// Overwrites flags toggled on the page but not applied yet.
	for (int slot = 0; slot < 8; ++slot)
		cards[slot].IsEnabled = appSettings.MemoryCards[slot].Enabled;
	const bool port1 = appSettings.EmuCore.options.Get(EmuOption_MultitapPort0);
	const bool port2 = appSettings.EmuCore.options.Get(EmuOption_MultitapPort1);
	// The cards are read again only when the set of visible rows changes; the base version would
	// copy the flags without a refresh.
	if (port1 != multitapEnabled[0] || port2 != multitapEnabled[1])
	{
		multitapEnabled[0] = port1;
		multitapEnabled[1] = port2;
		RefreshMcds();
	}
}

// Writes the flags with the core thread closed. A slot without a usable card is stored as
// disabled, even if its record is still flagged enabled.
void McdSimpleListPanel::Apply()
{
	CoreThreadCloseScope closed;
	closed.AllowResume();
	for (int slot = 0; slot < 8; ++slot)
		appSettings.MemoryCards[slot].Enabled = cards[slot].IsPresent && cards[slot].IsEnabled;
}

int McdSimpleListPanel::SelectedSlot() const
{
	// With nothing selected the list gives -1, which GetRowSlot passes on as -1, so callers need
	// one test only.
	return listView ? GetRowSlot(static_cast<int>(listView->GetFirstSelected())) : -1;
}

void McdSimpleListPanel::UpdateUI()
{
	if (!listView)
		return;
	const int slot = SelectedSlot();
	if (slot < 0)
	{
		createButton->Disable();
		mountButton->Disable();
		return;
	}
	// One button serves two purposes: its label follows IsPresent, and OnCreateCard tests the same
	// flag to choose between creating and deleting.
	const McdSlotInfo& card = cards[slot];
	createButton->Enable();
	createButton->SetLabel(card.IsPresent ? TranslateText("Delete") : TranslateText("Create"));
	createButton->SetToolTip(card.IsPresent ? TranslateText("Deletes the existing memory card from disk (all contents are lost).")
											: TranslateText("Creates a new memory card in the empty slot."));
	mountButton->Enable(card.IsPresent);
	mountButton->SetLabel(card.IsEnabled ? TranslateText("Disable") : TranslateText("Enable"));
	mountButton->SetToolTip(card.IsEnabled ? TranslateText("Disables the selected memory card, so that it will not be seen by games or BIOS.")
										   : TranslateText("Mounts the selected memory card, so that games can see it again."));
	// The new labels may differ in width, so the buttons are placed again.
	Layout();
}

void McdSimpleListPanel::OnListSelectionChanged(wxListEvent&)
{
	UpdateUI();
}

void McdSimpleListPanel::OnMountCard(wxCommandEvent& event)
{
	event.Skip();
	const int slot = SelectedSlot();
	if (slot < 0)
		return;
	// Changes the record only; the settings get it in Apply.
	cards[slot].IsEnabled = !cards[slot].IsEnabled;
	listView->RefreshItem(listView->GetFirstSelected());
	UpdateUI();
}

void McdSimpleListPanel::OnCreateCard(wxCommandEvent&)
{
	const int slot = SelectedSlot();
	if (slot < 0)
		return;
	// The core thread stays closed while the dialog or question is open and until the cards have
	// been read again.
	CoreThreadCloseScope closed;
	McdSlotInfo& card = cards[slot];
	// An absent card opens the creation dialog, and anything but Cancel enables the slot. A
	// present one is deleted: at once if unformatted, after a question if formatted.
	if (!card.IsPresent)
	{
		NewMemoryCardDialog dialog(this, slot, GetMcdPath(), wxString());
		if (dialog.ShowModal() != wxID_CANCEL)
			card.IsEnabled = true;
	}
	else if (!card.IsFormatted ||
			 MsgYesNo(TranslateText("Delete memory card?"),
				 wxString::Format(TranslateKeyed(".Popup:Mcd:Delete",
									  "You are about to delete the formatted memory card in slot %u. All data on this "
									  "card will be lost!  Are you absolutely and quite positively sure?"),
					 static_cast<unsigned>(slot))))
	{
		wxLogNull quiet;
		wxRemoveFile(SlotFilePath(slot));
	}
	// The record still describes the card as it was before, so it is read again here and not
	// through a posted click.
	RefreshNow();
	closed.AllowResume();
}

wxMenu* McdSimpleListPanel::CreateItemMenu(int row) const
{
	auto* menu = new wxMenu;
	const int slot = GetRowSlot(row);
	if (slot >= 0)
	{
		const McdSlotInfo& card = cards[slot];
		menu->Append(MenuId_Create, card.IsPresent ? TranslateText("Delete") : TranslateText("Create new..."));
		menu->Append(MenuId_Mount, card.IsEnabled ? TranslateText("Disable") : TranslateText("Enable"));
		menu->AppendSeparator();
	}
	// Also offered without a row, where it is the sole entry.
	menu->Append(MenuId_Refresh, TranslateText("Refresh List"));
	return menu;
}

void McdSimpleListPanel::OnOpenItemContextMenu(wxListEvent& event)
{
	const int row = static_cast<int>(event.GetIndex());
	wxMenu* menu = CreateItemMenu(row);
	// Returns once the menu is closed. The window does not take ownership of it, so it is deleted
	// afterwards.
	PopupMenu(menu);
	delete menu;
	if (row >= 0)
		listView->RefreshItem(row);
	UpdateUI();
}

void McdSimpleListPanel::OnListDrag(wxListEvent&)
{
	const int slot = SelectedSlot();
	if (slot < 0)
		return;
	CardSlotDataObject data(slot);
	wxDropSource source(data, listView);
	// Permits moving as well as copying; the drop target swaps the cards for a move and copies for
	// a copy.
	source.DoDragDrop(wxDrag_AllowMove);
}

// ----------------------------------------------------------------------------------------

CardSlotDataObject::CardSlotDataObject(int slot) : wxDataObjectSimple(Format()), slot(slot)
{
}

wxDataFormat CardSlotDataObject::Format()
{
	// A format of our own name: the toolkit refuses the private one.
	return wxDataFormat(L"application/x-orvex-card-slot");
}

bool CardSlotDataObject::GetDataHere(void* buffer) const
{
	// Copied as bytes, since the buffer need not be aligned for an int. Both ends belong to this
	// program, so byte order does not matter.
	std::memcpy(buffer, &slot, sizeof(slot));
	return true;
}

bool CardSlotDataObject::SetData(size_t length, const void* buffer)
{
	if (length != sizeof(slot))
		return false;
	std::memcpy(&slot, buffer, sizeof(slot));
	// The cast turns negative values into large ones, so one comparison refuses both -1 and 8. The
	// value is stored even when refused, so OnData checks the range again.
	return static_cast<unsigned>(slot) < 8;
}

// Starts with slot -1, which OnData refuses if no drag has filled it in.
CardSlotDropTarget::CardSlotDropTarget(BaseMcdListView* view) : wxDropTarget(new CardSlotDataObject(-1)), view(view)
{
}

int CardSlotDropTarget::RowAt(wxCoord x, wxCoord y) const
{
	int flags = 0;
	const long row = view->HitTest(wxPoint(x, y), flags);
	return row == wxNOT_FOUND ? -1 : static_cast<int>(row);
}

wxDragResult CardSlotDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult proposed)
{
	const int row = RowAt(x, y);
	// Moves the highlight along with the pointer; outside the rows -1 clears it and the drop is
	// declined.
	view->SetTargetedItem(row);
	return row < 0 ? wxDragNone : proposed;
}

void CardSlotDropTarget::OnLeave()
{
	view->SetTargetedItem(-1);
}

bool CardSlotDropTarget::OnDrop(wxCoord x, wxCoord y)
{
	// The toolkit calls OnData only after true is returned here.
	return RowAt(x, y) >= 0;
}

wxDragResult CardSlotDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult proposed)
{
	// The highlight goes first, so it is cleared on each path out, refused drops included.
	view->SetTargetedItem(-1);
	const int row = RowAt(x, y);
	IMcdList* cards = view->GetInterface();
	// The list has no interface while it is detached for a refresh, and a drop at that moment is
	// refused.
	if (row < 0 || !cards || !ReadDraggedData())
		return wxDragNone;
	const int source = GetCardData().GetSlot();
	const int dest = cards->GetRowSlot(row);
	if (source < 0 || source > 7 || dest < 0)
		return wxDragNone;
	const wxDragResult result = OnDropMcd(cards->GetCard(source), cards->GetCard(dest), proposed);
	if (result != wxDragNone)
		cards->RefreshMcds();
	return result;
}

wxDragResult CardSlotDropTarget::OnDropMcd(McdSlotInfo& source, McdSlotInfo& dest, wxDragResult proposed)
{
	// Dropping a card on its own slot ends here, before any file is touched.
	if (source.Slot == dest.Slot || source.Slot < 0 || dest.Slot < 0 || source.Slot > 7 || dest.Slot > 7)
		return wxDragNone;
	const wxDirName folder = view->GetInterface()->GetMcdPath();
	const wxString from = folder.JoinFile(appSettings.MemoryCards[source.Slot].Filename.GetFullName()).GetFullPath();
	const wxString to = folder.JoinFile(appSettings.MemoryCards[dest.Slot].Filename.GetFullName()).GetFullPath();

	if (proposed == wxDragCopy)
	{
		// Only a formatted card on the target slot calls for the question.
		if (dest.IsPresent && dest.IsFormatted &&
			!MsgYesNo(TranslateText("Copy memory card?"),
				wxString::Format(TranslateKeyed(".Popup:Mcd:Overwrite",
									 "This will copy the contents of the memory card in slot %u over the memory card "
									 "in slot %u. All data on the target slot will be lost.  Are you sure?"),
					static_cast<unsigned>(source.Slot), static_cast<unsigned>(dest.Slot))))
			return wxDragNone;
		// No lock keeps an open card's file from being replaced here: the machine lets go of it.
		CoreThreadCloseScope closed;
		// Given before the copy, so it also holds for the return after a failed one.
		closed.AllowResume();
		bool copied;
		{
			// The inner block ends the busy cursor before the alert appears.
			BusyCursorScope busy;
			copied = CopyCard(from, to);
		}
		if (!copied)
		{
			MsgAlert(wxString::Format(TranslateKeyed(".Error:Mcd:Copy Failed",
										  "Error!  Could not copy the memory card into slot %u.  The destination file "
										  "is in use."),
						 static_cast<unsigned>(dest.Slot)) +
					L"\n\n",
				TranslateText("Copy failed!"));
			return wxDragNone;
		}
		return wxDragCopy;
	}
	if (proposed == wxDragMove)
	{
		CoreThreadCloseScope closed;
		closed.AllowResume();
		// SwapCards reports its own failures, so the move is returned either way and the list is
		// read again.
		SwapCards(from, to);
		return wxDragMove;
	}
	return proposed;
}

bool CardSlotDropTarget::CopyCard(const wxString& from, const wxString& to) const
{
	wxLogNull quiet;
	wxFFile in(from, L"rb");
	if (!in.IsOpened())
		return false;
	// Copied beside the destination and renamed over it once complete, so a copy that fails
	// part-way (a full disk) leaves the old card whole.
	wxFFile out;
	const wxString temp = McdOpenTempBeside(to, out);
	if (temp.empty())
		return false;
	char buffer[65536];
	bool copied = true;
	while (copied && !in.Eof())
	{
		const size_t got = in.Read(buffer, sizeof(buffer));
		if (in.Error())
			copied = false;
		else if (got > 0)
			copied = out.Write(buffer, got) == got;
		// Covers an empty source, where end of file shows only after the first read.
		if (got == 0)
			break;
	}
	// Closing writes out what is still buffered, so a full disk may show only here. Close comes
	// first in the expression, so the file is closed after a failed write too, before it is
	// renamed or removed.
	copied = out.Close() && copied;
	if (copied && mcdRenameFile(temp, to, true))
		return true;
	wxRemoveFile(temp);
	return false;
}

void CardSlotDropTarget::SwapCards(const wxString& from, const wxString& to) const
{
	wxLogNull quiet;
	// Asks the disk and not IsPresent: a file too short to count as a card still occupies the
	// name. With one file missing, the swap is a single rename.
	const bool haveSource = wxFileExists(from);
	const bool haveDest = wxFileExists(to);
	if (!haveSource && !haveDest)
		return;
	bool swapped;
	wxString stranded; // a card left under the temporary name
	if (!haveDest)
		swapped = mcdRenameFile(from, to, true);
	else if (!haveSource)
		swapped = mcdRenameFile(to, from, true);
	else
	{
		// Creates an empty file to reserve the name, which is why the rename onto it may
		// overwrite. With X in the source and Y in the destination: X goes to the temporary name,
		// Y to the source's name, then X to the destination's. It lies in the destination's
		// folder, so the last step stays within it.
		const wxString temp = wxFileName::CreateTempFileName(wxFileName(to).GetPath(wxPATH_GET_SEPARATOR));
		swapped = false;
		if (temp.empty() || !mcdRenameFile(from, temp, true))
		{
			// Here it is still the empty reserved file, so removing it loses no card.
			if (!temp.empty())
				wxRemoveFile(temp);
		}
		else if (!mcdRenameFile(to, from, false))
		{
			// Nothing has moved but the source card: it goes back.
			if (!mcdRenameFile(temp, from, false))
				stranded = temp;
		}
		else if (!mcdRenameFile(temp, to, true))
		{
			// The destination card went to the source's name: both go back.
			if (!mcdRenameFile(from, to, false) || !mcdRenameFile(temp, from, false))
				stranded = temp;
		}
		else
			swapped = true;
	}
	if (swapped)
		return;
	ConsoleError(MainConsole, "(FileMcd) memory card swap failed.");
	ConsoleWriteLineW(MainConsole, L"\tSrc : %ls", static_cast<const wchar_t*>(from.wc_str()));
	ConsoleWriteLineW(MainConsole, L"\tDest: %ls", static_cast<const wchar_t*>(to.wc_str()));
	// Without a stranded card the failure goes to the console alone; the alert is for a card the
	// user must find by its temporary name.
	if (stranded.empty())
		return;
	ConsoleWriteLineW(MainConsole, L"\tTemp: %ls", static_cast<const wchar_t*>(stranded.wc_str()));
	MsgAlert(wxString::Format(TranslateText("The memory cards could not be swapped, nor put back.  The card of the "
											"source slot is kept as:\n\n%s"),
				 stranded),
		TranslateText("Swap failed!"));
}
