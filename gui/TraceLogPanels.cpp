// The trace-logging page and the sources' settings (see TraceLogPanels.h).
#include "TraceLogPanels.h"

#include "AppConfig.h"
#include "System/SysLogSources.h"

#include "Utilities/IniAccess.h"

#include <wx/checkbox.h>
#include <wx/statline.h>
#include <wx/tokenzr.h>

// Shows the trace switches as check boxes and moves their values between the boxes, the settings
// and the log sources. The table's index ties these together: sourceChecks[i] is the box of
// traceLogSourceTable[i], and the table's order is also the order in which the boxes are created.
// A source's category decides which group its box lands in. OnSettingsChanged fills the page;
// Apply writes back only after a click has set the changed flag. An array entry without an
// initialiser would be null, which the loops skip.
BaseLogSource* const traceLogSourceTable[31] = {
	&sysTraceLogSif,

	&sysTraceLog.ee.Bios, &sysTraceLog.ee.Memory,
	&sysTraceLog.ee.R5900, &sysTraceLog.ee.COP0, &sysTraceLog.ee.FPU, &sysTraceLog.ee.VUmacro, &sysTraceLog.ee.Cache,
	&sysTraceLog.ee.HwRegs, &sysTraceLog.ee.UnknownRegs, &sysTraceLog.ee.DmaRegs, &sysTraceLog.ee.IPU,
	&sysTraceLog.ee.GIFtags, &sysTraceLog.ee.VIFcodes,
	&sysTraceLog.ee.DmaCtrl, &sysTraceLog.ee.Counters, &sysTraceLog.ee.MFIFO, &sysTraceLog.ee.VIF, &sysTraceLog.ee.GIF,

	&sysTraceLog.iop.Bios, &sysTraceLog.iop.Memcards, &sysTraceLog.iop.PAD,
	&sysTraceLog.iop.R3000A, &sysTraceLog.iop.COP2, &sysTraceLog.iop.Memory,
	&sysTraceLog.iop.HwRegs, &sysTraceLog.iop.UnknownRegs, &sysTraceLog.iop.DmaRegs,
	&sysTraceLog.iop.DmaCtrl, &sysTraceLog.iop.Counters, &sysTraceLog.iop.CDVD,
};

void TraceLogSourcesLoadSave(IniAccess& ini)
{
	IniGroupScope group(ini, L"TraceLogSources");
	for (BaseLogSource* source : traceLogSourceTable)
	{
		if (!source)
			continue;
		// The switch passes through a local bool, which Value can fill on a load; storing it back
		// then serves both directions.
		bool enabled = source->enabled != 0;
		ini.Value(source->GetCategory() + L"." + source->GetShortName(), enabled, false);
		source->enabled = enabled;
	}
}

// ----------------------------------------------------------------------------------------

TraceLogGroup::TraceLogGroup(wxWindow* parent, const wxString& label, int minWidth)
	: CheckedGroupBox(parent, label)
{
	SetMinWidthOf(minWidth);
	auto* general = new wxStaticBoxSizer(wxVERTICAL, this, wxGetTranslation(L"General"));
	generalSizer = general;
	disasm = new CheckedStaticBox(this, wxGetTranslation(L"Disasm"));
	registers = new CheckedStaticBox(this, wxGetTranslation(L"Registers"));
	events = new CheckedStaticBox(this, wxGetTranslation(L"Events"));

	auto* grid = new wxFlexGridSizer(2, 5, 0);
	grid->AddGrowableCol(0);
	grid->AddGrowableCol(1);
	const wxSizerFlags cell = wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, 2);
	grid->Add(general, cell);
	grid->Add(registers, cell);
	grid->Add(events, cell);
	grid->Add(disasm, cell);

	ThisSizer().AddSpacer(4);
	ThisSizer().Add(grid, wxSizerFlags().Expand());
	SetValue(true);
}

CheckedStaticBox* TraceLogGroup::FindSubGroup(const wxString& name)
{
	// The names are compared untranslated, since they come from the source categories; only the
	// titles on the boxes are translated.
	if (name == L"Disasm")
		return disasm;
	if (name == L"Registers")
		return registers;
	if (name == L"Events")
		return events;
	return nullptr;
}

void TraceLogGroup::LoadBits(u32 bits)
{
	// Bits of 0x0B switch the group, Disasm and Events on and Registers off.
	SetValue(bits & (1u << TraceLogGroup_Cpu));
	disasm->SetValue(bits & (1u << TraceLogGroup_Disasm));
	registers->SetValue(bits & (1u << TraceLogGroup_Registers));
	events->SetValue(bits & (1u << TraceLogGroup_Events));
}

u32 TraceLogGroup::StoreBits(u32 bits) const
{
	// Bits outside these four pass through unchanged: with the group and Disasm on and the other
	// two off, 0xF5 becomes 0xF3.
	const std::pair<int, bool> groups[] = {{TraceLogGroup_Cpu, GetValue()}, {TraceLogGroup_Disasm, disasm->GetValue()},
		{TraceLogGroup_Registers, registers->GetValue()}, {TraceLogGroup_Events, events->GetValue()}};
	for (const auto& [bit, on] : groups)
		bits = on ? bits | (1u << bit) : bits & ~(1u << bit);
	return bits;
}

// ----------------------------------------------------------------------------------------

TraceLogMiscPanel::TraceLogMiscPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
	, sourceChecks(new CheckBoxWithSubtext*[std::size(traceLogSourceTable)]())
{
	// These three must exist before the loop, which puts the sources' boxes into them. The array
	// of box pointers starts as nulls and owns only itself: the windows belong to their parents.
	miscBox = new wxStaticBoxSizer(wxHORIZONTAL, this, wxGetTranslation(L"Misc"));
	eeGroup = new TraceLogGroup(this, wxGetTranslation(L"EE Logs"), 300);
	iopGroup = new TraceLogGroup(this, wxGetTranslation(L"IOP Logs"), 280);

	for (size_t i = 0; i < std::size(traceLogSourceTable); ++i)
	{
		const BaseLogSource* source = traceLogSourceTable[i];
		if (!source)
			continue;
		// A category "EE.Registers" gives cpu "EE" and sub-group "Registers"; "EE" alone finds no
		// sub-group and goes to General. wxTOKEN_STRTOK drops empty tokens, so an empty category
		// gives no parts and lands in Misc, as does any other first part.
		const wxArrayString parts = wxStringTokenize(source->GetCategory(), L".", wxTOKEN_STRTOK);
		const wxString cpu = parts.empty() ? wxString() : parts[0];
		wxWindow* parentWindow = this;
		wxSizer* sizer = miscBox;
		if (cpu == L"EE" || cpu == L"IOP")
		{
			TraceLogGroup* group = cpu == L"EE" ? eeGroup : iopGroup;
			if (CheckedStaticBox* sub = group->FindSubGroup(parts.size() > 1 ? parts[1] : wxString()))
			{
				parentWindow = sub;
				sizer = &sub->ThisSizer();
			}
			else
			{
				parentWindow = group;
				sizer = group->GetGeneralSizer();
			}
		}
		auto* check = new CheckBoxWithSubtext(parentWindow, source->GetName(), wxString());
		sourceChecks[i] = check;
		sizer->Add(check, wxSizerFlags().Expand());
		if (source->HasDescription())
			check->SetToolTip(source->GetDescription());
	}

	masterCheck = new CheckBoxWithSubtext(this, wxGetTranslation(L"Enable Trace Logging"),
		wxGetTranslation(L"Trace logs are all written to emulog.txt.  Toggle trace logging at any time using F10."));
	masterCheck->SetToolTip(wxGetTranslation(L"Warning: Enabling trace logs is typically very slow, and is a leading cause of 'What happened to my FPS?' problems. :)"));

	auto* groups = new wxFlexGridSizer(2, 0, 0);
	groups->AddGrowableCol(0);
	groups->AddGrowableCol(1);
	groups->Add(eeGroup, wxSizerFlags().Expand().Border(wxALL, 4));
	groups->Add(iopGroup, wxSizerFlags().Expand().Border(wxALL, 4));

	wxSizer& sizer = *GetSizer();
	sizer.Add(masterCheck, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, L"staticLine"),
		wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 20));
	sizer.AddSpacer(5);
	sizer.Add(groups, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(miscBox, wxSizerFlags().Border(wxALL, 4));

	// Command events travel up from child windows, so this one handler hears the source boxes and
	// the master switch.
	Bind(wxEVT_CHECKBOX, &TraceLogMiscPanel::OnCheckBoxClicked, this);
	// The checked boxes keep their own check boxes' clicks; those count as changes too.
	for (TraceLogGroup* group : {eeGroup, iopGroup})
		for (CheckedStaticBox* box : {static_cast<CheckedStaticBox*>(group), group->FindSubGroup(L"Disasm"),
				 group->FindSubGroup(L"Registers"), group->FindSubGroup(L"Events")})
			box->GetCheckBox().Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
				// Handlers bound last run first, so without Skip the box would not get its own
				// click.
				event.Skip();
				changed = true;
			});
}

void TraceLogMiscPanel::OnCheckBoxClicked(wxCommandEvent& event)
{
	event.Skip();
	changed = true;
	const wxObject* from = event.GetEventObject();
	// The event may name the composite control or the check box inside it.
	if (from == masterCheck || from == &masterCheck->GetCheckBox())
		EnableGroups();
}

void TraceLogMiscPanel::EnableGroups()
{
	// Only the two groups follow the master switch; the Misc boxes are left as they are.
	const bool on = masterCheck->GetValue();
	eeGroup->Enable(on);
	iopGroup->Enable(on);
}

void TraceLogMiscPanel::OnSettingsChanged()
{
	const TraceLogConfig& config = appSettings.EmuCore.traceLog;
	masterCheck->SetValue(config.Enabled);
	eeGroup->LoadBits(config.EE);
	iopGroup->LoadBits(config.IOP);
	for (size_t i = 0; i < std::size(traceLogSourceTable); ++i)
		if (traceLogSourceTable[i])
			sourceChecks[i]->SetValue(traceLogSourceTable[i]->enabled != 0);
	// Setting a wxCheckBox from code sends no click event, so the groups are brought in line by
	// hand.
	EnableGroups();
}

void TraceLogMiscPanel::Apply()
{
	// Without a click nothing is written, so switches changed elsewhere since the page was filled
	// are not overwritten.
	if (!changed)
		return;
	TraceLogConfig& config = appSettings.EmuCore.traceLog;
	config.Enabled = masterCheck->GetValue();
	// The old bits go in so that StoreBits can keep the ones this page does not show.
	config.EE = eeGroup->StoreBits(config.EE);
	config.IOP = iopGroup->StoreBits(config.IOP);
	changed = false;
	for (size_t i = 0; i < std::size(traceLogSourceTable); ++i)
		if (traceLogSourceTable[i])
			traceLogSourceTable[i]->enabled = sourceChecks[i]->GetValue();
}
