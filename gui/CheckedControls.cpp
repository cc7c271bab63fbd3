// The check-box and radio-button composites (see CheckedControls.h).
#include "CheckedControls.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>

// Builds three composite option controls from wxWidgets check boxes, radio buttons and wrapped
// labels, each on a panel whose vertical sizer stacks the parts. The two check-box composites are
// complete once constructed and listen to their inner box: one re-sends the click under its own
// id, the other uses it to switch its group's children. The radio panel works in two stages: items
// are collected first, then Realize creates their windows. Until then, its index-taking methods
// touch no window and its queries give neutral answers, such as 0 from GetSelection and null from
// GetButton.
CheckBoxWithSubtext::CheckBoxWithSubtext(wxWindow* parent, const wxString& label, const wxString& subtext)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	checkBox = new wxCheckBox(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"check");
	GetSizer()->Add(checkBox, wxSizerFlags().Expand().Border(wxALL, 4));
	// Without a sub-text no label is made: subText and subTextItem stay null, and callers of their
	// getters must allow for that.
	if (!subtext.empty())
	{
		subText = new WrappedLabel(this, subtext, 0);
		auto* grid = new wxFlexGridSizer(3, 0, 0);
		grid->AddGrowableCol(1);
		// The fixed first column indents the text by 23 pixels; only column 1 grows, so the label
		// takes the remaining width.
		grid->AddSpacer(23);
		subTextItem = grid->Add(subText, wxSizerFlags().Expand().Border(wxBOTTOM, subTextBottomBorder));
		GetSizer()->Add(grid, wxSizerFlags().Expand());
	}
	checkBox->Bind(wxEVT_CHECKBOX, &CheckBoxWithSubtext::OnCheckClicked, this);
}

// Owners bind to the composite's id, so the click is passed on as the composite's own.
void CheckBoxWithSubtext::OnCheckClicked(wxCommandEvent& event)
{
	// Skip lets the original event travel on with the inner box's id; the copy below is a second
	// event carrying the composite's id.
	event.Skip();
	wxCommandEvent copy(event);
	copy.SetId(GetId());
	copy.SetEventObject(this);
	GetEventHandler()->ProcessEvent(copy);
}

CheckBoxWithSubtext& CheckBoxWithSubtext::SetToolTip(const wxString& text)
{
	const wxString wrapped = WrapToolTipText(this, text);
	SetToolTipWrapped(checkBox, wrapped);
	SetToolTipWrapped(subText, wrapped);
	return *this;
}

bool CheckBoxWithSubtext::Enable(bool enable)
{
	const bool changed = wxPanelWithHelpers::Enable(enable);
	checkBox->Enable(enable);
	// The label exists only when the constructor was given a sub-text.
	if (subText)
		subText->Enable(enable);
	return changed;
}

bool CheckBoxWithSubtext::GetValue() const
{
	return checkBox->GetValue();
}

void CheckBoxWithSubtext::SetValue(bool checked)
{
	checkBox->SetValue(checked);
}

CheckedStaticBox::CheckedStaticBox(wxWindow* parent, const wxString& label) : wxPanelWithHelpers(parent, wxVERTICAL)
{
	boxSizer = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
	// Placed over the empty caption of the box.
	checkBox = new wxCheckBox(this, wxID_ANY, label, wxPoint(8, 0), wxDefaultSize, 0, wxDefaultValidator, L"check");
	GetSizer()->Add(checkBox);
	GetSizer()->Add(boxSizer, wxSizerFlags().Expand());
	// Keeps the panel wider than its caption: a check box 120 pixels wide asks for 152.
	SetMinWidthOf(checkBox->GetSize().x + 32);
	checkBox->Bind(wxEVT_CHECKBOX, &CheckedStaticBox::OnCheckClicked, this);
}

// Handled here: the click goes no further.
void CheckedStaticBox::OnCheckClicked(wxCommandEvent& event)
{
	SetValue(event.IsChecked());
}

void CheckedStaticBox::EnableGroup(bool enable)
{
	// Direct children only. The check box is left out, as otherwise unchecking it would disable
	// the one control that can switch the group on again.
	for (wxWindow* child : GetChildren())
		if (child != checkBox)
			child->Enable(enable);
}

void CheckedStaticBox::SetValue(bool checked)
{
	// wxCheckBox::SetValue sends no event, so the group has to be updated here, and calling this
	// from OnCheckClicked cannot loop.
	checkBox->SetValue(checked);
	EnableGroup(checked);
}

bool CheckedStaticBox::GetValue() const
{
	return checkBox->GetValue();
}

bool CheckedStaticBox::Enable(bool enable)
{
	// False from the base means the state did not change, so the children are left as they are.
	if (!wxPanelWithHelpers::Enable(enable))
		return false;
	// Enabling the panel must not wake the children of an unchecked group, so both conditions
	// count.
	EnableGroup(enable && checkBox->GetValue());
	return true;
}

RadioButtonPanel::RadioButtonPanel(wxWindow* parent, const std::vector<RadioItem>& items)
	: wxPanelWithHelpers(parent, wxVERTICAL), items(items)
{
}

RadioButtonPanel& RadioButtonPanel::Append(const RadioItem& item)
{
	items.push_back(item);
	return *this;
}

void RadioButtonPanel::Realize()
{
	// An empty panel stays unrealized, so items can still be appended and Realize called again.
	if (items.empty() || realized)
		return;
	// Set before the loops because SetItemToolTip and UpdateDefaultHighlight do nothing while it
	// is false.
	realized = true;
	const int count = static_cast<int>(items.size());
	objects.ExactAlloc(count);
	// The first button opens the group with wxRB_GROUP and the others join it, which makes them
	// mutually exclusive.
	for (int i = 0; i < count; ++i)
		objects[i].button = new wxRadioButton(this, wxID_ANY, items[i].label, wxDefaultPosition, wxDefaultSize,
			i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, L"radioButton");
	for (int i = 0; i < count; ++i)
		objects[i].subText = items[i].subLabel.empty() ? nullptr : new WrappedLabel(this, items[i].subLabel, 0);
	for (int i = 0; i < count; ++i)
	{
		GetSizer()->Add(objects[i].button, wxSizerFlags().Expand().Border(wxALL, 4));
		if (objects[i].subText)
		{
			GetSizer()->Add(objects[i].subText, wxSizerFlags().Expand().Border(wxLEFT, subTextIndent));
			// Only items with a sub-text get this gap: a padding of 5 gives 14 pixels.
			GetSizer()->Add(extraSpacing + 9, extraSpacing + 9);
		}
		if (!items[i].toolTip.empty())
			SetItemToolTip(i, items[i].toolTip);
	}
	UpdateDefaultHighlight();
}

RadioButtonPanel& RadioButtonPanel::SetItemToolTip(int index, const wxString& text)
{
	// The range is checked against objects, not items, because items appended after Realize have
	// no windows.
	if (!realized || index < 0 || index >= objects.GetSize())
		return *this;
	const wxString wrapped = WrapToolTipText(this, text);
	SetToolTipWrapped(objects[index].button, wrapped);
	SetToolTipWrapped(objects[index].subText, wrapped);
	return *this;
}

RadioButtonPanel& RadioButtonPanel::SetDefaultItem(int index)
{
	if (index == defaultItem)
		return *this;
	// Puts the previous default back to the panel's own font and colour; the initial -1 has
	// nothing to undo.
	if (realized && defaultItem >= 0 && defaultItem < objects.GetSize())
	{
		wxRadioButton* old = objects[defaultItem].button;
		old->SetFont(GetFont());
		old->SetForegroundColour(GetForegroundColour());
	}
	// Stored without a range check, so a default chosen before Realize is kept and highlighted
	// there.
	defaultItem = index;
	UpdateDefaultHighlight();
	return *this;
}

void RadioButtonPanel::UpdateDefaultHighlight()
{
	if (!realized || defaultItem < 0 || defaultItem >= objects.GetSize())
		return;
	wxRadioButton* button = objects[defaultItem].button;
	wxFont bold = GetFont();
	bold.SetWeight(wxFONTWEIGHT_BOLD);
	button->SetFont(bold);
	button->SetForegroundColour(wxColour(20, 128, 40));
}

RadioButtonPanel& RadioButtonPanel::SetSelection(int index)
{
	if (realized && index >= 0 && index < objects.GetSize())
		objects[index].button->SetValue(true);
	return *this;
}

RadioButtonPanel& RadioButtonPanel::EnableItem(int index, bool enable)
{
	if (!realized || index < 0 || index >= objects.GetSize())
		return *this;
	objects[index].button->Enable(enable);
	if (objects[index].subText)
		objects[index].subText->Enable(enable);
	return *this;
}

bool RadioButtonPanel::IsItemEnabled(int index) const
{
	return realized && index >= 0 && index < objects.GetSize() && objects[index].button->IsEnabled();
}

int RadioButtonPanel::GetSelection() const
{
	if (!realized)
		return 0;
	// Falls back to 0 when no button is set. SelectedItem uses this result as an index, so it
	// needs at least one item.
	for (int i = 0; i < objects.GetSize(); ++i)
		if (objects[i].button->GetValue())
			return i;
	return 0;
}

wxRadioButton* RadioButtonPanel::GetButton(int index) const
{
	return realized && index >= 0 && index < objects.GetSize() ? objects[index].button : nullptr;
}

WrappedLabel* RadioButtonPanel::GetSubText(int index) const
{
	return realized && index >= 0 && index < objects.GetSize() ? objects[index].subText : nullptr;
}
