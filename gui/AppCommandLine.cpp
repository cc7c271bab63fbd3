// The command line: its options as the GUI library's parser takes them (long options need
// "--"), what they set in the two records of the application object, the plug-in override
// error dialog, and the usage text, which the parser prints through the application's traits.
#include "OrvexApp.h"

#include "AppConfig.h"
#include "GameIndexDatabase.h"
#include "MessageBoxes.h"
#include "System/PluginManager.h"
#include "Utilities/Console.h"
#include "Utilities/Translation.h"

#include <wx/apptrait.h>
#include <wx/msgout.h>
#include <wx/textctrl.h>

// Registers the program's options with the toolkit's parser and turns the parsed result into
// start-up options and overrides. OnInitCmdLine declares the options; OnCmdLineParsed reads them,
// leaves values and plug-in files to ParseValueOptions, and finally copies the results to the
// records that other code reads, this array among them. A false result tells the toolkit not to go
// on with the start. Usage and error text from the parser travels through the message output class
// to ShowCommandLineHelp. The two exception hooks at the end pass the current exception on.
wxFileName commandLinePluginFiles[PluginId_Count];

// A new gamefix needs a name here too: an array shorter than Gamefix_Count is filled up with null
// pointers, which the help loop would then read.
static const wchar_t* const gamefixNames[Gamefix_Count] = {L"VuAddSub", L"VuClipFlag", L"FpuCompare", L"FpuMul",
	L"FpuNegDiv", L"XGKick", L"IpuWait", L"EETiming", L"SkipMpeg", L"OPHFlag"};

namespace
{
	// The parser's usage and errors reach the user as the help dialog.
	class CommandLineHelpOutput : public wxMessageOutput
	{
	protected:
		void Output(const wxString& text) override { ShowCommandLineHelp(text); }
	};

	class OrvexAppTraits : public wxGUIAppTraits
	{
	public:
		// Asked for when no message output exists yet; OnInitCmdLine replaces one that was made
		// earlier.
		wxMessageOutput* CreateMessageOutput() override { return new CommandLineHelpOutput; }
	};
}

void OrvexApp::OnInitCmdLine(wxCmdLineParser& parser)
{
	// The output may exist already (made before the traits were ours, by a library message).
	delete wxMessageOutput::Set(new CommandLineHelpOutput);
	// The parser prints the logo ahead of the usage, so it lands in the part that
	// ShowCommandLineHelp uses as its heading.
	parser.SetLogo(ConsoleBanner() + L"\n\n"
		+ TranslateText("All options are for the current session only and will not be saved.\n"));

	// As an optional parameter it is printed as [IsoFile], the mark at which ShowCommandLineHelp
	// splits the text. A translated name does not match that mark, and the help then appears as a
	// plain message.
	parser.AddParam(TranslateText("IsoFile"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
	// The help flag makes the parser print the usage by itself, so OnCmdLineParsed has no branch
	// for it.
	parser.AddSwitch(L"h", L"help", TranslateText("displays this list of command line options"),
		wxCMD_LINE_OPTION_HELP);
	parser.AddLongSwitch(L"console", TranslateText("forces the program log/console to be visible"));
	parser.AddLongSwitch(L"fullscreen", TranslateText("use fullscreen GS mode"));
	parser.AddLongSwitch(L"windowed", TranslateText("use windowed GS mode"));
	parser.AddLongSwitch(L"nogui", TranslateText("disables display of the gui while running games"));
	parser.AddLongOption(L"elf", TranslateText("executes an ELF image"));
	parser.AddLongSwitch(L"nodisc", TranslateText("boots an empty dvd tray; use to enter the PS2 system menu"));
	parser.AddLongSwitch(L"usecd", TranslateText("boots from the CDVD plugin (overrides IsoFile parameter)"));
	parser.AddLongSwitch(L"nohacks", TranslateText("disables all speedhacks"));

	// The comma goes in front of each name but the first: VuAddSub,VuClipFlag and so on.
	wxString fixes;
	for (const wchar_t* name : gamefixNames)
		fixes += (fixes.empty() ? L"" : L",") + wxString(name);
	parser.AddLongOption(L"gamefixes",
		TranslateText("use the specified comma or pipe-delimited list of gamefixes.") + L" " + fixes);
	parser.AddLongSwitch(L"fullboot", TranslateText("disables fast booting"));
	parser.AddLongOption(L"cfgpath", TranslateText("changes the configuration file path"));
	parser.AddLongOption(L"cfg", TranslateText("specifies the ORVEX configuration file to use"));
	parser.AddLongSwitch(L"forcewiz", FormatWithAppName(TranslateText("forces %s to start the First-time Wizard")));

	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		const wxString name = PluginShortName(PluginId(id));
		// ParseValueOptions looks the option up by the same lower-cased short name, so the two
		// must change together.
		parser.AddLongOption(name.Lower(),
			Exception::SubstituteName(TranslateText("specify the file to use as the %s plugin"), name));
	}
	// On Windows the parser also takes a slash as a switch character by default; with the dash
	// alone, a path such as /games/a.iso is read as the disc image.
	parser.SetSwitchChars(L"-");
}

bool OrvexApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
	// Handled first, so that the override warnings logged by ParseValueOptions come after the log
	// is opened.
	if (parser.Found(L"console"))
	{
		startupOptions.forceConsole = true;
		OpenProgramLog();
	}
	useGui = !parser.Found(L"nogui");
	// False means the user cancelled at a bad plug-in file; the override records below are then
	// left untouched.
	if (!ParseValueOptions(parser))
		return false;
	startupOptions.noFastBoot = parser.Found(L"fullboot");
	startupOptions.forceWizard = parser.Found(L"forcewiz");
	// A disc image boots from the image, "--nodisc" with the empty tray, "--usecd" from the
	// CDVD plug-in (over the other two); "--elf" boots the ELF with the configured source.
	if (parser.GetParamCount() > 0)
	{
		startupOptions.isoFile = parser.GetParam(0);
		startupOptions.cdvdSource = CdvdSource_Iso;
		startupOptions.sysAutoRun = true;
	}
	if (parser.Found(L"nodisc"))
	{
		startupOptions.cdvdSource = CdvdSource_NoDisc;
		startupOptions.sysAutoRun = true;
	}
	// Tested last, so its assignment stands: with game.iso, --nodisc and --usecd together, the
	// source ends as CdvdSource_Plugin, while isoFile still holds game.iso.
	if (parser.Found(L"usecd"))
	{
		startupOptions.cdvdSource = CdvdSource_Plugin;
		startupOptions.sysAutoRun = true;
	}
	wxString elf;
	// Leaves cdvdSource alone. An empty value counts as no option and starts nothing.
	if (parser.Found(L"elf", &elf) && !elf.empty())
	{
		startupOptions.elfFile = elf;
		startupOptions.sysAutoRun = true;
	}
	// What the settings, the plug-in loader and the game's settings read of the command line.
	settingsOverrides.settingsFolder = overrides.settingsFolder;
	// These copies come after ParseValueOptions, which fills the overrides they read.
	settingsOverrides.settingsFile = overrides.settingsFile;
	settingsOverrides.forceWizard = startupOptions.forceWizard;
	gameSettingsOverrides.disableSpeedHacks = overrides.disableSpeedhacks;
	gameSettingsOverrides.hasGameFixes = overrides.applyCustomGamefixes;
	gameSettingsOverrides.gameFixes = overrides.gamefixes;
	for (int id = 0; id < int(PluginId_Count); ++id)
		commandLinePluginFiles[id] = overrides.filenames[id];
	return true;
}

// The file does not exist or is a folder: OK goes on with the configured plug-in.
static bool AskPluginOverrideError(const wxString& shortName, const wxString& path)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr,
		FormatWithAppName(TranslateText("Plugin Override Error - %s")));
	wxSizer& sizer = *dialog->GetSizer();
	wxString heading = TranslateText(
		"%s Plugin Override Error!  The following file does not exist or is not a valid %s plugin:\n\n");
	// The heading has two %s places, so the name is put in by two nested calls.
	heading = Exception::SubstituteName(Exception::SubstituteName(heading, shortName), shortName);
	sizer.Add(dialog->AddHeading(heading), wxSizerFlags().Expand());
	sizer.AddSpacer(dialog->GetCharHeight());
	sizer.Add(new WrappedLabel(dialog, path, wxALIGN_CENTER_HORIZONTAL), wxSizerFlags().Expand());
	sizer.AddSpacer(dialog->GetCharHeight());
	sizer.Add(dialog->AddHeading(FormatWithAppName(
				  TranslateText("Press OK to use the default configured plugin, or Cancel to close %s."))),
		wxSizerFlags().Expand());
	const int answer = RunConfirmationDialog(MessageBoxButtons().OKCancel(), *dialog);
	dialog->Destroy();
	return answer == wxID_OK;
}

bool OrvexApp::ParseValueOptions(wxCmdLineParser& parser)
{
	wxString value;
	// One string serves all the options. It is read only after Found has reported the option as
	// given, so a value left from an earlier option is not mistaken for this one. An empty path is
	// ignored.
	if (parser.Found(L"cfgpath", &value) && !value.empty())
	{
		ConsoleWarningW(MainConsole, L"Config path override: %ls", value.wc_str());
		overrides.settingsFolder = wxDirName(value);
	}
	if (parser.Found(L"cfg", &value) && !value.empty())
	{
		ConsoleWarningW(MainConsole, L"Config file override: %ls", value.wc_str());
		overrides.settingsFile = wxFileName(value);
	}
	overrides.disableSpeedhacks = parser.Found(L"nohacks");
	if (parser.Found(L"gamefixes", &value))
	{
		// The flag is set even for an empty list, which tells a list without fixes from no option
		// at all. The record is reset first, so the list starts from the defaults.
		overrides.applyCustomGamefixes = true;
		overrides.gamefixes = GamefixConfig();
		overrides.gamefixes.SetByList(value);
	}
	if (parser.Found(L"fullscreen"))
		overrides.gsWindowMode = 2;
	// Comes second, so --windowed wins when both are given: the mode ends as 1, not 2. With
	// neither, the mode keeps its earlier value.
	if (parser.Found(L"windowed"))
		overrides.gsWindowMode = 1;

	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		const wxString name = PluginShortName(PluginId(id));
		if (!parser.Found(name.Lower(), &value))
			continue;
		const wxFileName file(value);
		if (!file.FileExists() || wxDirExists(value))
		{
			// OK skips this override and goes on with the next plug-in; Cancel ends the whole
			// parse.
			if (!AskPluginOverrideError(name, value))
				return false;
			continue;
		}
		ConsoleWarningW(MainConsole, L"%ls override: %ls", name.wc_str(), value.wc_str());
		overrides.filenames[id] = file;
	}
	return true;
}

void ShowCommandLineHelp(const wxString& text)
{
	// Text without the parameter's mark gets the plain message box instead of the two-part dialog.
	const int split = text.Find(L"[IsoFile]");
	if (split == wxNOT_FOUND)
	{
		ShowMessageDialog(L"ORVEX Message", text, MessageBoxButtons().OK());
		return;
	}
	// The mark itself stays in the heading: found at position 40, its 9 characters put the split
	// at 49.
	const size_t headEnd = size_t(split) + wxStrlen(L"[IsoFile]");
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr,
		FormatWithAppName(TranslateText("%s Commandline Options")), DialogStyleOptions().MinWidth(640));
	wxSizer& sizer = *dialog->GetSizer();
	sizer.Add(dialog->AddHeading(text.Left(headEnd)), wxSizerFlags().Expand());

	auto* box = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
		wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxTE_DONTWRAP, wxDefaultValidator, L"usage");
	// The font is set before the wrapping and the line height are worked out, since both are taken
	// from this box.
	box->SetFont(MakeFixedWidthFont(8, wxFONTWEIGHT_NORMAL));
	StringTextWrapper wrapped(wxString(L' ', 18));
	// Blanks at the start of the option list are trimmed. The breaks are put in here because the
	// control itself is created without wrapping.
	WrapText(text.Mid(headEnd).Trim(false), wrapped, *box, 600);
	box->SetValue(wrapped.result);
	// Room for 18 lines and 18 pixels more: a line height of 14 gives 270.
	wxDialogWithHelpers::SetMinHeightOf(box, GetLineHeight(box) * 18 + 18);
	box->ShowPosition(0);
	sizer.Add(box, wxSizerFlags(1).Expand().Border(wxALL, 12));
	RunConfirmationDialog(MessageBoxButtons().Close(), *dialog);
	dialog->Destroy();
}

wxAppTraits* OrvexApp::CreateTraits()
{
	// The toolkit takes ownership of the traits object and deletes it.
	return new OrvexAppTraits;
}

bool OrvexApp::OnExceptionInMainLoop()
{
	// Called by the toolkit while it is handling an exception; the bare throw sends that same
	// exception out of the main loop, so no value is ever returned.
	throw;
}

void OrvexApp::OnUnhandledException()
{
	// Relies on an exception being in flight as well: a bare throw without one ends the program
	// through std::terminate.
	throw;
}
