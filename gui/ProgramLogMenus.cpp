// The program log window's menus and what they control: the palettes of the console colours,
// the font sizes, the console log-source switches with their settings group, and saving the
// window's text (see ProgramLogFrame.h).
#include "ProgramLogFrame.h"

#include "AppConfig.h"
#include "MessageBoxes.h"
#include "SysExecutor.h"
#include "TextWrapping.h"
#include "System/SysLogSources.h"
#include "Utilities/IniAccess.h"
#include "Utilities/Translation.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>

// Turns menu commands into changes of the log's switches, fonts and colours, and writes the
// control's text to disk. A source's index in this table is its menu id minus LogMenu_Sources, so
// menu building, toggling, ticking and the defaults must agree on the order. Theme and font
// commands rebuild the ConsoleColorTable, whose attributes the frame reads when it next appends
// queued text; only the background changes through the control at once. Saving reads the control
// itself, so text still in the queue is not in the file.
BaseLogSource* const consoleLogSourceTable[ConsoleLogSourceCount] = {
	&sysConsoleLog.eeConsole,
	&sysConsoleLog.iopConsole,
	&sysConsoleLog.eeRecPerf,
	nullptr,
	&sysConsoleLog.ELF,
	nullptr,
	&SysEventsLog,
	&ThreadingLog,
};

// Paired by index with consoleLogSourceTable. The settings loop skips null entries, so the values
// at 3 and 5 only hold the place of separators: the 1 at index 3 switches nothing on.
const u8 consoleLogSourceDefaults[ConsoleLogSourceCount] = {1, 1, 0, 1, 0, 0, 0, 0};

void ConsoleLogSourcesLoadSave(IniAccess& ini)
{
	IniGroupScope scope(ini, L"ConsoleLogSources");
	// Each switch passes through a local bool and back, so the same code serves loading and
	// saving.
	bool devel = DevelLogEnabled;
	ini.Value(L"Devel", devel, false);
	DevelLogEnabled = devel;
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
	{
		BaseLogSource* source = consoleLogSourceTable[i];
		if (!source)
			continue;
		bool enabled = source->enabled != 0;
		// The key is built from the source's names, not its index: reordering the table keeps
		// saved settings, while renaming a source loses them.
		ini.Value(source->GetCategory() + L"." + source->GetShortName(), enabled, consoleLogSourceDefaults[i] != 0);
		source->enabled = enabled;
	}
}

// ----------------------------------------------------------------------------------------
// Colours and fonts

namespace
{
	// The row number is the console colour: 0 to 9 normal, 10 to 19 bold, 20 on its own. Adding 10
	// to a normal colour does not always give its bold twin: 1 is green, but 11 is red.
	const u8 defaultPalette[ConsoleColorTable::ColorCount][3] = {
		{0, 0, 0}, {0, 128, 0}, {128, 0, 0}, {0, 0, 128}, {160, 0, 160}, {160, 120, 0}, {108, 108, 108},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		// The bold half: red comes before green here.
		{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {160, 0, 160}, {160, 120, 0}, {108, 108, 108},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{0, 0, 0},
	};

	// Rows must keep the order of defaultPalette, including red at 11 and green at 12, because the
	// same colour number indexes whichever palette is in force.
	const u8 darkPalette[ConsoleColorTable::ColorCount][3] = {
		{255, 255, 255}, {0, 160, 0}, {180, 0, 0}, {32, 32, 204}, {160, 0, 160}, {160, 120, 0}, {128, 128, 128},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{255, 255, 255}, {180, 0, 0}, {0, 160, 0}, {32, 32, 204}, {160, 0, 160}, {160, 120, 0}, {128, 128, 128},
		{128, 180, 180}, {180, 180, 128}, {160, 160, 160},
		{208, 208, 208},
	};

	bool IsBoldColor(int color)
	{
		// Colour 20 lies outside the range and gets the normal weight.
		return color >= 10 && color <= 19;
	}

	// The same shade as the frame's constructor uses for a light start; change both together, or
	// choosing the light theme would alter the look.
	const wxColour lightBackground(230, 235, 242);
	// A dark theme chosen from the menu is not quite black, unlike one the window starts with.
	const wxColour menuDarkBackground(24, 24, 24);
}

ConsoleColorTable::ConsoleColorTable(int fontSize) : attributes(L"ConsoleColorTable", ColorCount)
{
	// The dark flag is still false here, so the table starts with the light palette until
	// ApplyTheme picks one.
	SetFontSize(fontSize);
}

void ConsoleColorTable::SetFontSize(int size)
{
	fontSize = size;
	++fontBuilds;
	// The list is refilled in colour order, so that an attribute's index is its colour number.
	attributes.Clear();
	for (int color = 0; color < ColorCount; ++color)
	{
		wxTextAttr attribute;
		const bool bold = IsBoldColor(color);
		// Bold colours are one size larger: at size 8 they use 9.
		attribute.SetFont(MakeFixedWidthFont(bold ? size + 1 : size, bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL));
		attributes.Add(attribute);
	}
	// The new attributes carry no colour yet; without this step a font change would lose the
	// palette.
	ApplyPalette(dark ? darkPalette : defaultPalette);
}

void ConsoleColorTable::ApplyDefaultPalette()
{
	dark = false;
	ApplyPalette(defaultPalette);
}

void ConsoleColorTable::ApplyDarkPalette()
{
	// Recorded so that a later SetFontSize brings back this palette.
	dark = true;
	ApplyPalette(darkPalette);
}

// Recolours the attributes in place and leaves their fonts alone. All ColorCount attributes must
// already exist.
void ConsoleColorTable::ApplyPalette(const u8 (*palette)[3])
{
	for (int color = 0; color < ColorCount; ++color)
		attributes[color].SetTextColour(wxColour(palette[color][0], palette[color][1], palette[color][2]));
}

void ProgramLogFrame::ApplyTheme(bool darkTheme, const wxColour& background)
{
	if (darkTheme)
		colorTable->ApplyDarkPalette();
	else
		colorTable->ApplyDefaultPalette();
	textCtrl->SetBackgroundColour(background);
	textCtrl->Refresh();
}

// ----------------------------------------------------------------------------------------
// Menus

namespace
{
	wxString Tr(const char* text)
	{
		return TranslateText(text);
	}
}

// Runs in the constructor once options is set. The theme and source ticks are left to the
// constructor, which sets them through the finished menu bar. The bar owns the menus and the frame
// owns the bar, so nothing here is deleted.
void ProgramLogFrame::BuildMenuBar()
{
	auto* appearance = new wxMenu;
	static const struct
	{
		int id;
		int size;
		const char* label;
		const char* help;
	} fontItems[] = {
		{LogMenu_FontSmall, 7, "Small", "Fits a lot of log in a microcosmically small area."},
		{LogMenu_FontNormal, 8, "Normal", "It's what I use (the programmer guy)."},
		{LogMenu_FontLarge, 10, "Large", "Its nice and readable."},
		{LogMenu_FontHuge, 12, "Huge", "In case you have a really high res display."},
	};
	// These ids and sizes must match the sizes array in OnFontSize.
	for (const auto& item : fontItems)
		appearance->AppendRadioItem(item.id, Tr(item.label), Tr(item.help))->Check(options->FontSize == item.size);
	appearance->AppendSeparator();
	appearance->AppendRadioItem(LogMenu_LightTheme, Tr("Light theme"), Tr("Default soft-tone color scheme."));
	appearance->AppendRadioItem(LogMenu_DarkTheme, Tr("Dark theme"),
		Tr("Classic black color scheme for people who enjoy having text seared into their optic nerves."));
	appearance->AppendSeparator();
	appearance->AppendCheckItem(wxID_ANY, Tr("Always on Top"),
		Tr("When checked the log window will be visible over other foreground windows."));

	auto* log = new wxMenu;
	log->Append(wxID_SAVE, Tr("&Save..."), Tr("Save log contents to file"));
	log->Append(wxID_CLEAR, Tr("C&lear"), Tr("Clear the log window contents"));
	log->AppendSeparator();
	log->AppendSubMenu(appearance, Tr("Appearance"), wxEmptyString);
	log->AppendSeparator();
	log->Append(wxID_CLOSE, Tr("&Close"), Tr("Close this log window; contents are preserved"));

	auto* sources = new wxMenu;
	sources->AppendCheckItem(LogMenu_DevVerbose, Tr("Dev/Verbose"), Tr("Shows ORVEX developer logs"));
	sources->AppendSeparator();
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
	{
		// A separator uses up an index too, so the last source, entry 7, has id 263.
		if (BaseLogSource* source = consoleLogSourceTable[i])
			sources->AppendCheckItem(LogMenu_Sources + i, source->GetName(), source->GetDescription());
		else
			sources->AppendSeparator();
	}
	sources->AppendSeparator();
	sources->Append(LogMenu_EnableAllSources, Tr("Enable all"), Tr("Enables all log source filters."));
	sources->Append(LogMenu_DisableAllSources, Tr("Disable all"), Tr("Disables all log source filters."));

	auto* bar = new wxMenuBar;
	bar->Append(log, Tr("&Log"));
	bar->Append(sources, Tr("&Sources"));
	SetMenuBar(bar);
}

void ProgramLogFrame::OnFontSize(wxCommandEvent& event)
{
	static const int sizes[] = {7, 8, 10, 12};
	// The bound id range, 16 to 19, keeps the index within the array: id 18 gives index 2, size
	// 10.
	const int size = sizes[event.GetId() - LogMenu_FontSmall];
	if (size == options->FontSize)
		return;
	options->FontSize = size;
	colorTable->SetFontSize(size);
}

void ProgramLogFrame::OnToggleTheme(wxCommandEvent& event)
{
	const bool dark = event.GetId() == LogMenu_DarkTheme;
	const wxString name = dark ? L"Dark" : L"Default";
	// Applied even when the theme's name stays the same: a window started in dark is pure black,
	// and choosing dark again moves it to the menu's shade.
	ApplyTheme(dark, dark ? menuDarkBackground : lightBackground);
	if (!options->Theme.IsSameAs(name, false))
	{
		options->Theme = name;
		// Comes after ApplyTheme, which has set the dark flag this rebuild relies on.
		colorTable->SetFontSize(options->FontSize);
	}
}

void ProgramLogFrame::OnToggleSource(wxCommandEvent& event)
{
	// Handled first, since its id lies below LogMenu_Sources and would give a negative entry.
	if (event.GetId() == LogMenu_DevVerbose)
	{
		DevelLogEnabled = event.IsChecked();
		return;
	}
	const int entry = event.GetId() - LogMenu_Sources;
	if (entry >= 0 && entry < ConsoleLogSourceCount && consoleLogSourceTable[entry])
		consoleLogSourceTable[entry]->enabled = event.IsChecked();
}

void ProgramLogFrame::OnEnableAllSources(wxCommandEvent&)
{
	for (BaseLogSource* source : consoleLogSourceTable)
		if (source)
			source->enabled = 1;
	// Setting the switches does not move the ticks. DevelLogEnabled is left as it was.
	SyncSourceMenu();
}

void ProgramLogFrame::OnDisableAllSources(wxCommandEvent&)
{
	for (BaseLogSource* source : consoleLogSourceTable)
		if (source)
			source->enabled = 0;
	SyncSourceMenu();
}

void ProgramLogFrame::SyncSourceMenu()
{
	wxMenuBar* bar = GetMenuBar();
	if (!bar)
		return;
	bar->Check(LogMenu_DevVerbose, DevelLogEnabled);
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
		if (BaseLogSource* source = consoleLogSourceTable[i])
			bar->Check(LogMenu_Sources + i, source->enabled != 0);
}

// ----------------------------------------------------------------------------------------
// Saving

wxString ProgramLogFrame::ChooseSaveLogFile()
{
	return wxSaveFileSelector(L"log", L"txt", L"log.txt", this);
}

void ProgramLogFrame::OnSave(wxCommandEvent&)
{
	const wxString path = ChooseSaveLogFile();
	if (!path.empty())
		SaveLogTo(path);
}

namespace
{
	bool WriteAll(wxFile& file, const void* data, size_t bytes)
	{
		// A short write counts as a failure.
		return file.Write(data, bytes) == bytes;
	}

	// The old file's bytes first, for an append.
	bool CopyFileInto(const wxString& path, wxFile& out)
	{
		wxFile in(path, wxFile::read); // reports "can't open file" itself
		if (!in.IsOpened())
			return false;
		char buffer[65536];
		for (;;)
		{
			const ssize_t got = in.Read(buffer, sizeof(buffer));
			if (got == wxInvalidOffset)
				return false;
			if (got == 0)
				return true;
			if (!WriteAll(out, buffer, got))
			{
				wxLogError(L"%s", TranslateText("Can't save log contents to file."));
				return false;
			}
		}
	}
}

bool ProgramLogFrame::SaveLogTo(const wxString& path)
{
	bool append = false;
	const bool exists = wxFileExists(path);
	if (exists)
	{
		const int answer = IssueMessageBox(TranslateText("Save log question"),
			wxString::Format(TranslateText("Append log to file '%s' (choosing [No] will overwrite it)?"), path),
			MessageBoxButtons().Yes().No().Cancel());
		// Any other answer cancels before a temporary file exists.
		if (answer != wxID_YES && answer != wxID_NO)
			return false;
		append = answer == wxID_YES;
	}

	// Written beside the file and renamed over it once complete: a save that fails part-way
	// (a full disk) leaves the old file as it was.
	wxFile out;
	const wxString temp = wxFileName::CreateTempFileName(path, &out);
	if (temp.empty())
		return false; // reported by the library
	if (exists)
	{
		wxStructStat old;
		// The rename puts a new file in place of the old one, so the old mode is carried over
		// first. The mask drops the file type bits: 0100644 becomes 0644.
		if (wxStat(path, &old) == 0)
			wxFileName(temp).SetPermissions(old.st_mode & 07777);
	}

	// If the copy fails, the line loop is skipped, but the closing and removal below still run.
	bool saved = !append || CopyFileInto(path, out);
	// The toolkit counts the empty line behind the last line end as a line of its own.
	int lines = textCtrl->GetNumberOfLines();
	// Text ending in a line end, such as two full lines, counts as three and is saved as two; an
	// empty control gives an empty file. An unfinished last line is kept and gains a line end.
	if (lines > 0 && textCtrl->GetLineLength(lines - 1) == 0)
		--lines;
	for (int line = 0; saved && line < lines; ++line)
	{
		// Kept: the converted bytes live in the string's own cache.
		const wxString text = textCtrl->GetLineText(line) + L"\r\n";
		const wxScopedCharBuffer utf8 = text.utf8_str();
		if (!WriteAll(out, utf8.data(), utf8.length()))
		{
			wxLogError(L"%s", TranslateText("Can't save log contents to file."));
			saved = false;
		}
	}
	// Closed before the rename, so that an error on closing still spares the old file.
	if (!out.Close()) // reports "can't close file descriptor" itself
		saved = false;
	if (saved && !wxRenameFile(temp, path, true))
		saved = false;
	// Each failure after the temporary file was made ends here, so no partial file stays behind.
	if (!saved)
		wxRemoveFile(temp);
	return saved;
}
