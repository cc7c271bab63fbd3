// The option controls of the settings pages: a check box with an explanatory sub-text, a
// group box switched on and off by its own check box, and a group of radio buttons with
// sub-texts and a highlighted default.
#pragma once

#include "DialogHelpers.h"
#include "Utilities/SafeArray.h"

#include <vector>

class wxCheckBox;
class wxRadioButton;

class CheckBoxWithSubtext : public wxPanelWithHelpers
{
public:
	CheckBoxWithSubtext(wxWindow* parent, const wxString& label, const wxString& subtext);

	CheckBoxWithSubtext& SetToolTip(const wxString& text);
	bool Enable(bool enable = true) override;

	bool GetValue() const;
	void SetValue(bool checked);
	wxCheckBox& GetCheckBox() { return *checkBox; }
	WrappedLabel* GetSubText() const { return subText; }
	wxSizerItem* GetSubTextItem() const { return subTextItem; }

protected:
	void OnCheckClicked(wxCommandEvent& event);

	wxCheckBox* checkBox;
	WrappedLabel* subText = nullptr;
	int subTextBottomBorder = 8;
	wxSizerItem* subTextItem = nullptr;
};

class CheckedStaticBox : public wxPanelWithHelpers
{
public:
	CheckedStaticBox(wxWindow* parent, const wxString& label);

	virtual void OnCheckClicked(wxCommandEvent& event);
	bool Enable(bool enable = true) override;

	// Sets the box and enables or disables every other child with it.
	void SetValue(bool checked);
	bool GetValue() const;
	wxCheckBox& GetCheckBox() { return *checkBox; }
	// The group's controls go here.
	wxStaticBoxSizer& ThisSizer() { return *boxSizer; }

protected:
	void EnableGroup(bool enable);

	wxStaticBoxSizer* boxSizer;
	wxCheckBox* checkBox;
};

struct RadioItem
{
	RadioItem() = default;
	RadioItem(const wxString& label, const wxString& subLabel = wxString(), const wxString& toolTip = wxString())
		: label(label), subLabel(subLabel), toolTip(toolTip)
	{
	}

	wxString label;
	wxString subLabel;
	wxString toolTip;
	// Owners attach their own data to an option (a card size, for one).
	int userValue = 0;
	int userValue2 = 0;
};

class RadioButtonPanel : public wxPanelWithHelpers
{
public:
	RadioButtonPanel(wxWindow* parent, const std::vector<RadioItem>& items = std::vector<RadioItem>());

	// Before Realize; later items get no windows.
	RadioButtonPanel& Append(const RadioItem& item);
	// Creates the windows, once.
	void Realize();

	// Before Realize: extra pixels below each item's sub-text.
	RadioButtonPanel& SetPaddingBelowSubtext(int pixels)
	{
		extraSpacing = pixels;
		return *this;
	}
	// How far the sub-texts stand in from the buttons.
	int GetSubTextIndent() const { return subTextIndent; }
	RadioButtonPanel& SetItemToolTip(int index, const wxString& text);
	RadioButtonPanel& SetDefaultItem(int index);
	RadioButtonPanel& SetSelection(int index);
	RadioButtonPanel& EnableItem(int index, bool enable = true);
	bool IsItemEnabled(int index) const;

	int GetSelection() const;
	const RadioItem& SelectedItem() const { return items[GetSelection()]; }
	const RadioItem& Item(int index) const { return items[index]; }
	wxRadioButton* GetButton(int index) const;
	WrappedLabel* GetSubText(int index) const;
	int GetDefaultItem() const { return defaultItem; }
	bool IsRealized() const { return realized; }

protected:
	struct ItemWindows
	{
		wxRadioButton* button;
		WrappedLabel* subText;
	};

	void UpdateDefaultHighlight();

	std::vector<RadioItem> items;
	SafeArray<ItemWindows> objects;
	bool realized = false;
	int extraSpacing = 0;
	int subTextIndent = 23;
	int defaultItem = -1;
};
