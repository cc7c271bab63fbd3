// The memory-card manager and its options (see McdConfigDialog.h).
#include "McdConfigDialog.h"

#include "AppConfig.h"
#include "CheckedControls.h"
#include "McdListPanels.h"

#include "Utilities/Translation.h"

#include <wx/checkbox.h>
#include <wx/statline.h>

McdOptionsPanel::McdOptionsPanel(wxWindow* parent) : BaseApplicablePanel(parent, wxVERTICAL)
{
	for (int port = 0; port < 2; ++port)
	{
		multitap[port] = new CheckBoxWithSubtext(this,
			wxString::Format(TranslateText("Enable Multitap on Port %u"), static_cast<unsigned>(port + 1)), wxString());
		multitap[port]->SetName(wxString::Format(L"CheckBox::Multitap%u", static_cast<unsigned>(port)));
		multitap[port]->SetClientData(reinterpret_cast<void*>(static_cast<intptr_t>(port)));
	}
	ejection = new CheckBoxWithSubtext(this, TranslateText("Auto-eject memory cards when loading savestates"),
		TranslateKeyed(".Panel:Mcd:EnableEjection",
			"Avoids memory card corruption by forcing games to re-index card contents after loading from savestates.  "
			"May not be compatible with all games (Guitar Hero)."));
	ntfsCompress = new CheckBoxWithSubtext(this, TranslateText("Enable NTFS Compression on all cards by default."),
		TranslateKeyed(".Panel:Mcd:NtfsCompress",
			"NTFS compression is built-in, fast, and completely reliable; and typically compresses memory cards very "
			"well (this option is highly recommended)."));

	wxSizer& sizer = *GetSizer();
	sizer.Add(multitap[0], wxSizerFlags().Expand());
	sizer.Add(multitap[1], wxSizerFlags().Expand());
	sizer.AddSpacer(4);
	sizer.Add(ejection, wxSizerFlags().Expand());
	sizer.Add(ntfsCompress, wxSizerFlags().Expand());
}

void McdOptionsPanel::Apply()
{
	EmuOptionBits& options = appSettings.EmuCore.options;
	options.Set(multitap[0]->GetValue(), EmuOption_MultitapPort0);
	options.Set(multitap[1]->GetValue(), EmuOption_MultitapPort1);
	options.Set(ejection->GetValue(), EmuOption_McdEnableEjection);
	appSettings.McdCompressNTFS = ntfsCompress->GetValue();
}

void McdOptionsPanel::OnSettingsChanged()
{
	const EmuOptionBits& options = appSettings.EmuCore.options;
	multitap[0]->SetValue(options.Get(EmuOption_MultitapPort0));
	multitap[1]->SetValue(options.Get(EmuOption_MultitapPort1));
	ejection->SetValue(options.Get(EmuOption_McdEnableEjection));
	ntfsCompress->SetValue(appSettings.McdCompressNTFS);
}

// ----------------------------------------------------------------------------------------

McdConfigDialog::McdConfigDialog(wxWindow* parent)
	: BaseSettingsBookDialog(parent, TranslateText("MemoryCard Manager"), 600)
{
	wxSizer& sizer = *GetSizer();
	sizer.Add(AddWrappedText(TranslateText("Drag items over other items in the list to swap or copy memory cards.")),
		wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(4);
	listPanel = new McdSimpleListPanel(this);
	sizer.Add(listPanel, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, L"staticLine"),
		wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(4);
	optionsPanel = new McdOptionsPanel(this);
	sizer.Add(optionsPanel, wxSizerFlags().Expand().Border(wxALL, 4));

	for (unsigned port = 0; port < 2; ++port)
		if (wxWindow* box = FindWindow(wxString::Format(L"CheckBox::Multitap%u", port)))
			Bind(wxEVT_CHECKBOX, &McdConfigDialog::OnMultitapClicked, this, box->GetId());
	AddOkCancel();
}

wxString& McdConfigDialog::LastPageSetting()
{
	return appSettings.McdSettingsTabName;
}

bool McdConfigDialog::Show(bool show)
{
	if (show && listPanel)
		listPanel->RefreshIfStale();
	return BaseSettingsBookDialog::Show(show);
}

int McdConfigDialog::ShowModal()
{
	if (listPanel)
		listPanel->RefreshIfStale();
	return BaseSettingsBookDialog::ShowModal();
}

void McdConfigDialog::OnMultitapClicked(wxCommandEvent& event)
{
	event.Skip();
	// The composite passes its box's click on as its own.
	auto* box = dynamic_cast<CheckBoxWithSubtext*>(event.GetEventObject());
	if (!listPanel || !box)
		return;
	const int port = static_cast<int>(reinterpret_cast<intptr_t>(box->GetClientData()));
	listPanel->SetMultitapEnabled(port, box->GetValue());
	listPanel->RefreshMcds();
}
