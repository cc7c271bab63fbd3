// The memory-card table (see McdListView.h).
#include "McdListView.h"

#include "Utilities/Translation.h"

// Maps table rows to card slots and draws the cells from the card source's records whenever the
// control asks. Attaching a source sets the row count and repaints; detaching it leaves no rows.
// Drawing goes from row to slot to record, so the count and the row mapping must agree on which
// multitaps are on. The row under a drag is kept apart from the records and only changes the
// background.
int McdRowSlot(int row, bool multitapPort1, bool multitapPort2)
{
	if (row < 0)
		return -1;
	if (row < 2)
		return row;
	// From here on the row counts within the multitap rows.
	row -= 2;
	if (multitapPort1)
	{
		if (row < 3)
			return row + 2;
		row -= 3;
	}
	// With only the second multitap on, row 3 becomes 1 and gives slot 6. With both on, row 6
	// becomes 4, then 1, and gives slot 6 as well.
	return multitapPort2 && row < 3 ? row + 5 : -1;
}

int McdRowCount(bool multitapPort1, bool multitapPort2)
{
	// Gives 2, 5 or 8, the same rows for which McdRowSlot finds a slot.
	return 2 + (multitapPort1 ? 3 : 0) + (multitapPort2 ? 3 : 0);
}

BaseMcdListView::BaseMcdListView(wxWindow* parent)
	: wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL,
		  wxDefaultValidator, L"listCtrl")
{
}

void BaseMcdListView::SetInterface(IMcdList* source)
{
	cardSource = source;
	SetCardCount(source ? source->GetLength() : 0);
}

void BaseMcdListView::SetTargetedItem(int row)
{
	if (row == targetedItem)
		return;
	// The list may have shrunk since this row was marked, so it is checked against the current
	// count.
	if (targetedItem >= 0 && targetedItem < GetItemCount())
		RefreshItem(targetedItem);
	targetedItem = row;
	if (row >= 0 && row < GetItemCount())
		RefreshItem(row);
}

McdListView::McdListView(wxWindow* parent) : BaseMcdListView(parent)
{
	AppendColumn(TranslateText("Slot"), wxLIST_FORMAT_LEFT);
	AppendColumn(TranslateText("Status"), wxLIST_FORMAT_CENTRE);
	AppendColumn(TranslateText("Size"), wxLIST_FORMAT_LEFT);
	AppendColumn(TranslateText("Formatted"), wxLIST_FORMAT_CENTRE);
	AppendColumn(TranslateText("Modified"), wxLIST_FORMAT_LEFT);
	AppendColumn(TranslateText("Created On"), wxLIST_FORMAT_LEFT);
}

void McdListView::SetCardCount(int count)
{
	SetItemCount(cardSource ? count : 0);
	// The records may have changed while the count stayed the same, so all rows are redrawn.
	Refresh();
}

static wxString CardDate(const McdSlotInfo& card, const wxDateTime& date)
{
	// The record of an absent card may hold dates from an earlier read, so presence is tested
	// first.
	if (!card.IsPresent || !date.IsValid())
		return L"N/A";
	return date.Format(L"%x", wxDateTime::Local);
}

wxString McdListView::OnGetItemText(long row, long column) const
{
	if (!cardSource)
		return wxListView::OnGetItemText(row, column);
	const int slot = cardSource->GetRowSlot(static_cast<int>(row));
	if (slot < 0)
		return wxString();
	const McdSlotInfo& card = static_cast<const IMcdList*>(cardSource)->GetCard(slot);
	switch (column)
	{
		case 0:
			// Shown from 1 to 8, while the code counts from 0.
			return wxString::Format(L"%u", static_cast<unsigned>(slot + 1));
		case 1:
			if (!card.IsPresent)
				return TranslateText("Missing");
			return card.IsEnabled ? TranslateText("Enabled") : TranslateText("Disabled");
		case 2:
			return card.IsPresent ? wxString::Format(L"%u MB", card.SizeInMB) : TranslateText("N/A");
		case 3:
			return card.IsFormatted ? TranslateText("Yes") : TranslateText("No");
		case 4:
			return CardDate(card, card.DateModified);
		case 5:
			return CardDate(card, card.DateCreated);
		default:
			return wxString();
	}
}

int McdListView::OnGetItemImage(long) const
{
	return -1;
}

int McdListView::OnGetItemColumnImage(long row, long column) const
{
	return column == 0 ? OnGetItemImage(row) : -1;
}

wxListItemAttr* McdListView::OnGetItemAttr(long row) const
{
	if (!cardSource)
		return nullptr;
	// The control gets a pointer, so the attributes live in a member, and they are reset on each
	// call to keep one row's colours from reaching the next.
	attr = wxListItemAttr();
	const int slot = cardSource->GetRowSlot(static_cast<int>(row));
	if (slot < 0 || !static_cast<const IMcdList*>(cardSource)->GetCard(slot).IsPresent)
		attr.SetTextColour(*wxLIGHT_GREY);
	// Set apart from the text colour, so an empty slot under a drag is both grey and highlighted.
	if (row == targetedItem)
		attr.SetBackgroundColour(wxColour(L"Wheat"));
	return &attr;
}
