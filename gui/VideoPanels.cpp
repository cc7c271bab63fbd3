// The GS window page and the GS, frame-limiter and frame-skip pages (see VideoPanels.h).
#include "VideoPanels.h"

#include "AppConfig.h"
#include "CheckedControls.h"

#include "Utilities/Translation.h"
#include "ee/Counters.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
	// Copies the video settings between appSettings and four pages of controls. Each page ends its
	// constructor with OnSettingsChanged, so it opens with the current values, and Apply goes the
	// opposite way. Input that cannot be used is refused by throwing CannotApplySettings with the
	// page, a diagnostic text and a translated message; the window size and the two frame rates
	// can cause this. GsSettingsPanel contains the frame-skip and limiter pages but neither loads
	// nor stores their values, as they do that themselves.
	CheckBoxWithSubtext* NewBox(wxWindow* parent, const char* label, const char* key = nullptr, const char* toolTip = nullptr,
		const char* subText = nullptr)
	{
		auto* box = new CheckBoxWithSubtext(parent, TranslateText(label), TranslateToString(subText));
		if (key)
			box->SetToolTip(TranslateKeyed(key, toolTip));
		return box;
	}

	// A whole decimal number, as the C library's conversion reads one; nothing may follow it.
	bool ParseWindowSide(const wxString& text, int& side)
	{
		long value = 0;
		// A long can be wider than an int, so 3000000000 may convert and still has to be refused
		// here. "800px" and an empty field fail in ToLong; "-5" passes and is left to the range
		// check in Apply. side is written only on success.
		if (!text.ToLong(&value, 10) || value < INT_MIN || value > INT_MAX)
			return false;
		side = static_cast<int>(value);
		return true;
	}
}

GSWindowPanel::GSWindowPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	// The position in this list is stored as AspectRatio, 0 for fitting, 1 for 4:3 and 2 for 16:9,
	// so the order must stay in step with the setting's values.
	const wxString ratios[] = {TranslateText("Fit to Window/Screen"), TranslateText("Standard (4:3)"),
		TranslateText("Widescreen (16:9)")};
	aspectRatio = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, ratios);

	closeOnEsc = NewBox(this, "Hide window on suspend", ".Tooltip:Window:HideGS",
		"Completely closes the often large and bulky GS window when pressing ESC or suspending the emulator.");
	disableResizeBorders = NewBox(this, "Disable window resize border");
	vsync = NewBox(this, "Wait for vsync on refresh", ".Tooltip:Window:Vsync",
		"Vsync eliminates screen tearing but typically has a big performance hit. It usually only applies to "
		"fullscreen mode, and may not work with all GS plugins.");
	defaultToFullscreen = NewBox(this, "Default to fullscreen mode on open", ".Tooltip:Window:Fullscreen",
		"Enables automatic mode switch to fullscreen when starting or resuming emulation. You can still toggle "
		"fullscreen display at any time using alt-enter.");
	exclusiveFullscreen = NewBox(this, "Use exclusive fullscreen mode (if available)", ".Tooltip:Window:FullscreenExclusive",
		"Fullscreen Exclusive Mode may look better on older CRTs and might be a little faster on older video cards, "
		"but typically can lead to memory leaks or random crashes when entering/leaving fullscreen mode.");
	alwaysHideMouse = NewBox(this, "Always hide mouse cursor", ".Tooltip:Window:HideMouse",
		"Check this to force the mouse cursor invisible inside the GS window; useful if using the mouse as a primary "
		"control device for gaming.  By default the mouse auto-hides after 2 seconds of inactivity.");
	width = CreateNumberTextCtrl(this, 5);
	height = CreateNumberTextCtrl(this, 5);

	auto* grid = new wxFlexGridSizer(2, 4, 4);
	grid->AddGrowableCol(1);
	grid->Add(AddLabel(TranslateText("Aspect Ratio:")), wxSizerFlags().CentreVertical());
	grid->Add(aspectRatio, wxSizerFlags().Expand());
	grid->Add(AddLabel(TranslateText("Custom Window Size:")), wxSizerFlags().CentreVertical());
	auto* size = new wxBoxSizer(wxHORIZONTAL);
	size->Add(width);
	size->Add(AddLabel(L"x"), wxSizerFlags().CentreVertical().Border(wxALL, 4));
	size->Add(height);
	grid->Add(size, wxSizerFlags().Right());

	auto* column = new wxBoxSizer(wxVERTICAL);
	column->Add(grid, wxSizerFlags().Expand());
	column->Add(disableResizeBorders);
	column->Add(alwaysHideMouse);
	column->Add(closeOnEsc);
	column->Add(new wxStaticLine(this), wxSizerFlags().Expand().Border(wxTOP | wxBOTTOM, 4));
	column->Add(defaultToFullscreen);
	column->Add(exclusiveFullscreen);
	column->Add(vsync);
	GetSizer()->Add(column, wxSizerFlags().Expand().Border(wxALL, 4));

	// A virtual call from a constructor reaches this class's version, and that one needs all the
	// controls above to exist.
	OnSettingsChanged();
}

void GSWindowPanel::Apply()
{
	// The switches are stored before the size is looked at: when the size is refused, they are
	// already in appSettings while WindowSize keeps its old value.
	AppSettingsGSWindow& window = appSettings.GSWindow;
	window.CloseOnEsc = closeOnEsc->GetValue();
	window.DefaultToFullscreen = defaultToFullscreen->GetValue();
	window.AlwaysHideMouse = alwaysHideMouse->GetValue();
	window.DisableResizeBorders = disableResizeBorders->GetValue();
	window.AspectRatio = aspectRatio->GetSelection();
	appSettings.EmuCore.gs.VsyncEnable = vsync->GetValue();

	wxSize size;
	// The height is parsed only if the width was accepted, and size is a local, so a bad field
	// leaves the stored size alone.
	if (!ParseWindowSide(width->GetValue(), size.x) || !ParseWindowSide(height->GetValue(), size.y))
	{
		Exception::CannotApplySettings refused(this);
		refused.diagnosticMsg = L"User submitted non-numeric window size parameters!";
		refused.userMsg = TranslateText("Invalid window dimensions specified: Size cannot contain non-numeric digits! >_<");
		throw refused;
	}
	// The GS window would be bounded to these at the next load; until then it would open at
	// any size, none at all or larger than the screen.
	const wxSize smallest = AppSettingsGSWindow::SmallestWindow();
	const wxSize largest = AppSettingsGSWindow::LargestWindow(wxGetDisplaySize());
	// Both bounds are inclusive: a side equal to the smallest or the largest is accepted.
	if (size.x < smallest.x || size.y < smallest.y || size.x > largest.x || size.y > largest.y)
	{
		Exception::CannotApplySettings refused(this);
		refused.diagnosticMsg = wxString::Format(L"User submitted a window size of %d x %d outside the display.", size.x, size.y);
		refused.userMsg = wxString::Format(
			TranslateText("Invalid window dimensions specified: the size must lie between %d x %d and %d x %d."),
			smallest.x, smallest.y, largest.x, largest.y);
		throw refused;
	}
	window.WindowSize = size;
}

void GSWindowPanel::OnSettingsChanged()
{
	const AppSettingsGSWindow& window = appSettings.GSWindow;
	closeOnEsc->SetValue(window.CloseOnEsc);
	defaultToFullscreen->SetValue(window.DefaultToFullscreen);
	alwaysHideMouse->SetValue(window.AlwaysHideMouse);
	disableResizeBorders->SetValue(window.DisableResizeBorders);
	aspectRatio->SetSelection(window.AspectRatio);
	vsync->SetValue(appSettings.EmuCore.gs.VsyncEnable);
	// ChangeValue sends no text event, unlike SetValue, so filling the page does not look like
	// typing.
	width->ChangeValue(wxString::Format(L"%d", window.WindowSize.x));
	height->ChangeValue(wxString::Format(L"%d", window.WindowSize.y));
}

// ----------------------------------------------------------------------------------------

namespace
{
	wxSpinCtrl* NewSpin(wxWindow* parent, int minimum, int maximum)
	{
		// The field starts at its minimum and shows that until OnSettingsChanged puts in the
		// stored value.
		auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
			minimum, maximum, minimum);
		// The width for the digits is set first, as the next step compares it with the best size:
		// 60 against 110 gives 110.
		SetMinWidthForDigits(spin);
		// Never narrower than the toolkit draws its field and buttons in.
		spin->SetMinSize(wxSize(std::max(spin->GetMinSize().x, spin->GetBestSize().x), -1));
		return spin;
	}

	// label, spacer, control, unit, spacer.
	void AddFieldRow(wxPanelWithHelpers& panel, wxFlexGridSizer& grid, const char* label, wxWindow* control, const wxString& unit)
	{
		// One row is five cells, so the grid must have five columns; another count would shift the
		// later rows.
		grid.Add(panel.AddLabel(TranslateText(label)), wxSizerFlags().CentreVertical());
		grid.AddSpacer(5);
		grid.Add(control);
		grid.Add(panel.AddLabel(unit), wxSizerFlags().CentreVertical());
		grid.AddSpacer(5);
	}

	// The parse, then whether the video timing can run the rate.
	FixedInt ParseFramerate(const wxString& text, bool pal)
	{
		// Text that is no number and a rate the timing cannot run end in the same exception, so
		// Apply handles both in one place.
		const FixedInt rate = FixedInt::FromString(text);
		// The rate is judged by its raw fixed-point value together with the video standard, so one
		// that is usable for NTSC may be refused for PAL.
		if (!vsyncRateUsable(rate.raw, pal))
			throw Exception::ParseError();
		return rate;
	}
}

FramelimiterPanel::FramelimiterPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	// The box is the negative of FrameLimitEnable; Apply and OnSettingsChanged both invert it.
	disableLimiter = NewBox(this, "Disable Framelimiting", ".Tooltip:Framelimiter:Disable",
		"Note that when Framelimiting is disabled, Turbo and SlowMotion modes will not be available either.",
		"Useful for running benchmarks. Toggle this option in-game by pressing F4.");
	// These are percentages; slow motion may go down to 1, the other two stop at 10.
	nominal = NewSpin(this, 10, 1000);
	slomo = NewSpin(this, 1, 1000);
	turbo = NewSpin(this, 10, 1000);
	ntsc = CreateNumberTextCtrl(this, 7);
	pal = CreateNumberTextCtrl(this, 7);

	auto* scalars = new wxFlexGridSizer(5, 0, 0);
	AddFieldRow(*this, *scalars, "Base Framerate Adjust:", nominal, L"%");
	AddFieldRow(*this, *scalars, "Slow Motion Adjust:", slomo, L"%");
	AddFieldRow(*this, *scalars, "Turbo Adjust:", turbo, L"%");
	// Five spacers make up one whole row, which leaves a gap of 15 between the percentages and the
	// frame rates.
	for (int column = 0; column < 5; ++column)
		scalars->AddSpacer(15);
	auto* rates = new wxFlexGridSizer(5, 0, 0);
	AddFieldRow(*this, *rates, "NTSC Framerate:", ntsc, TranslateText("FPS"));
	AddFieldRow(*this, *rates, "PAL Framerate:", pal, TranslateText("FPS"));

	// At least 280 wide; a minimum size of the panel's own would also cap its contents.
	GetSizer()->Add(280, 0);
	GetSizer()->Add(disableLimiter, wxSizerFlags().Expand());
	GetSizer()->Add(scalars);
	GetSizer()->Add(rates);
	GetSizer()->AddSpacer(5);
	GetSizer()->Add(AddHeading(TranslateKeyed(".Panel:Framelimiter:Heading",
		"The internal framelimiter regulates the speed of the virtual machine. Adjustment values below are in "
		"percentages of the default region-based framerate, which can also be configured below.")),
		wxSizerFlags().Expand());
	OnSettingsChanged();
}

void FramelimiterPanel::Apply()
{
	GsConfig& gs = appSettings.EmuCore.gs;
	AppSettingsFramerate& framerate = appSettings.Framerate;
	gs.FrameLimitEnable = !disableLimiter->GetValue();
	// The percentage is stored as the raw value without scaling: 150 in the field becomes raw 150,
	// and OnSettingsChanged shows the raw value again.
	framerate.NominalScalar = FixedInt::FromRaw(nominal->GetValue());
	framerate.TurboScalar = FixedInt::FromRaw(turbo->GetValue());
	framerate.SlomoScalar = FixedInt::FromRaw(slomo->GetValue());
	try
	{
		// NTSC is stored before PAL is parsed, so when only PAL is refused, the new NTSC rate, the
		// percentages and the limiter switch are already in appSettings.
		gs.FramerateNTSC = ParseFramerate(ntsc->GetValue(), false);
		gs.FrameratePAL = ParseFramerate(pal->GetValue(), true);
	}
	catch (const Exception::ParseError&)
	{
		// The handler does not know which of the two fields failed, so the diagnostic text quotes
		// both.
		Exception::CannotApplySettings refused(this);
		refused.diagnosticMsg = wxString::Format(
			L"Error while parsing either NTSC or PAL framerate settings.\n\tNTSC Input = %s\n\tPAL Input  = %s",
			ntsc->GetValue(), pal->GetValue());
		refused.userMsg = TranslateText(
			"Error while parsing either NTSC or PAL framerate settings.  Settings must be valid floating point numerics.");
		throw refused;
	}
	// Not reached when a rate was refused, as the throw leaves first.
	framerate.SanityCheck();
}

void FramelimiterPanel::OnSettingsChanged()
{
	const GsConfig& gs = appSettings.EmuCore.gs;
	const AppSettingsFramerate& framerate = appSettings.Framerate;
	disableLimiter->SetValue(!gs.FrameLimitEnable);
	nominal->SetValue(framerate.NominalScalar.raw);
	turbo->SetValue(framerate.TurboScalar.raw);
	slomo->SetValue(framerate.SlomoScalar.raw);
	// The text must be one that ParseFramerate reads back, because Apply parses both fields even
	// when the user has not touched them.
	ntsc->ChangeValue(gs.FramerateNTSC.ToString());
	pal->ChangeValue(gs.FrameratePAL.ToString());
}

// ----------------------------------------------------------------------------------------

FrameskipPanel::FrameskipPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	skip = NewSpin(this, 0, 100);
	draw = NewSpin(this, 0, 100);
	// The positions carry meaning: Apply and OnSettingsChanged use 0 for disabled, 1 for turbo
	// only and 2 for constant, so adding or moving an item means changing both.
	mode = new RadioButtonPanel(this,
		{RadioItem(TranslateText("Disabled [default]")), RadioItem(TranslateText("Skip when on Turbo only")),
			RadioItem(TranslateText("Constant skipping"), wxString(),
				TranslateText("Normal and Turbo limit rates skip frames.  Slow motion mode will still disable "
							  "frameskipping."))});
	mode->Realize();

	auto* counts = new wxFlexGridSizer(4, 0, 0);
	// Draw comes first on the page although skip is created first; the label is picked by
	// comparing the pointer.
	for (wxSpinCtrl* spin : {draw, skip})
	{
		counts->Add(spin);
		counts->AddSpacer(10);
		counts->Add(AddLabel(spin == draw ? TranslateText("Frames to Draw") : TranslateText("Frames to Skip")),
			wxSizerFlags().CentreVertical());
		counts->AddSpacer(10);
	}
	GetSizer()->Add(280, 0);
	GetSizer()->Add(mode, wxSizerFlags().Expand());
	GetSizer()->Add(counts);
	GetSizer()->Add(AddHeading(TranslateKeyed(".Panel:Frameskip:Heading",
		"Notice: Due to PS2 hardware design, precise frame skipping is impossible. Enabling it will cause severe "
		"graphical errors in some games.")),
		wxSizerFlags().Expand());
	OnSettingsChanged();
}

void FrameskipPanel::Apply()
{
	GsConfig& gs = appSettings.EmuCore.gs;
	AppSettingsFramerate& framerate = appSettings.Framerate;
	gs.FramesToDraw = draw->GetValue();
	gs.FramesToSkip = skip->GetValue();
	const int selected = mode->GetSelection();
	// The choice becomes two flags: 0 sets neither, 1 sets SkipOnTurbo and 2 sets both, since
	// constant skipping includes turbo.
	framerate.SkipOnTurbo = selected >= 1;
	framerate.SkipOnLimit = selected == 2;
	framerate.SanityCheck();
}

void FrameskipPanel::OnSettingsChanged()
{
	const AppSettingsFramerate& framerate = appSettings.Framerate;
	// SkipOnLimit is tested first because constant skipping sets both flags; the other way round
	// it would show as turbo only. Settings with SkipOnLimit alone also show as constant, and the
	// next Apply then sets both.
	mode->SetSelection(framerate.SkipOnLimit ? 2 : framerate.SkipOnTurbo ? 1 : 0);
	draw->SetValue(appSettings.EmuCore.gs.FramesToDraw);
	skip->SetValue(appSettings.EmuCore.gs.FramesToSkip);
}

// ----------------------------------------------------------------------------------------

GsSettingsPanel::GsSettingsPanel(wxWindow* parent)
	: BaseApplicablePanel(parent, wxVERTICAL)
{
	auto* left = new wxPanelWithHelpers(this, wxVERTICAL);
	auto* right = new wxPanelWithHelpers(this, wxVERTICAL);
	// Constructed in the order the pages apply: this page, frame skipping, the limiter.
	skipper = new FrameskipPanel(right);
	// The parent decides the column and the construction order decides the applying, so the
	// limiter stands on the left although it comes second.
	limiter = new FramelimiterPanel(left);
	limiter->WrapInStaticBox(TranslateText("Framelimiter"));
	skipper->WrapInStaticBox(TranslateText("Frame Skipping"));

	syncMtgs = NewBox(right, "Use Synchronized MTGS", ".Tooltip:GS:SyncMTGS",
		"Enable this if you think MTGS thread sync is causing crashes or graphical errors.",
		"For troubleshooting potential bugs in the MTGS only, as it is potentially very slow.");
	disableOutput = NewBox(right, "Disable all GS output", ".Tooltip:GS:DisableOutput",
		"Removes any benchmark noise caused by the MTGS thread or GPU overhead.  This option is best used in "
		"conjunction with savestates: save a state at an ideal scene, enable this option, and re-load the "
		"savestate.\n\nWarning: This option can be enabled on-the-fly but typically cannot be disabled on-the-fly "
		"(video will typically be garbage).",
		"Completely disables all GS plugin activity; ideal for benchmarking EEcore components.");

	left->GetSizer()->Add(limiter, wxSizerFlags().Expand());
	left->GetSizer()->AddSpacer(5);
	right->GetSizer()->Add(skipper, wxSizerFlags().Expand());
	right->GetSizer()->AddSpacer(5);
	right->GetSizer()->Add(syncMtgs, wxSizerFlags().Expand());
	right->GetSizer()->Add(disableOutput, wxSizerFlags().Expand());

	auto* columns = new wxFlexGridSizer(2, 0, 0);
	// Equal proportions share extra width evenly between the two columns.
	columns->AddGrowableCol(0, 1);
	columns->AddGrowableCol(1, 1);
	columns->Add(left, wxSizerFlags().Expand().Border(wxALL, 4));
	columns->Add(right, wxSizerFlags().Expand().Border(wxALL, 4));
	GetSizer()->Add(columns, wxSizerFlags().Expand());
	// This fills the two switches only; the nested pages have already loaded themselves in their
	// own constructors.
	OnSettingsChanged();
}

void GsSettingsPanel::Apply()
{
	appSettings.EmuCore.gs.SynchronousMTGS = syncMtgs->GetValue();
	appSettings.EmuCore.gs.DisableOutput = disableOutput->GetValue();
}

void GsSettingsPanel::OnSettingsChanged()
{
	syncMtgs->SetValue(appSettings.EmuCore.gs.SynchronousMTGS);
	disableOutput->SetValue(appSettings.EmuCore.gs.DisableOutput);
}
