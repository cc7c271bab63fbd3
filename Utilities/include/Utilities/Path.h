// Directory paths (wxDirName) and the path helpers over text. Paths are the host's:
// case-sensitive and without volumes; file names go through the GUI library's file
// name conversion.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

// The normalisations of paths joined onto a directory: environment variables, "." and
// "..", made absolute against the directory.
const int pathNormJoin = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE;
// Every normalisation except case folding.
const int pathNormFull = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE
	| wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT;

// A directory: a wxFileName whose every part is a directory (no file name).
class wxDirName : public wxFileName
{
public:
	wxDirName() = default;
	explicit wxDirName(const wxFileName& src);
	// The whole text names the directory.
	explicit wxDirName(const wxString& path);
	explicit wxDirName(const char* path);
	wxDirName& operator=(const wxString& path);
	wxDirName& operator=(const char* path);

	// The full path, volume included, without a trailing separator.
	wxString ToPathString() const;

	// Throws Exception::ParseError when the GUI library refuses.
	wxDirName& Normalize(int flags = pathNormFull, const wxString& cwd = wxEmptyString);

	// An absolute file name unchanged, a relative one normalised against this directory.
	wxFileName JoinFile(const wxFileName& file) const;
	// The relative directory normalised against this one (throws as Normalize).
	wxDirName JoinDir(const wxDirName& dir) const;
	wxDirName JoinDir(const wxString& dir) const;

	// Creates the directory and every missing parent; true when it exists afterwards.
	bool MakeTree() const;

	bool operator==(const wxDirName& other) const { return SameAs(other); }
	bool operator!=(const wxDirName& other) const { return !SameAs(other); }
};

// Makes `dir` stand for the directory that the whole text names.
void DirNameAssign(wxDirName& dir, const wxString& path);
wxDirName DirNameFromString(const wxString& path);

wxFileName JoinDirAndFile(const wxFileName& file, const wxDirName& dir);

// The file's size in bytes, -1 when it does not exist.
wxInt64 PathFileSize(const wxString& path);
// Every normalisation but case folding, against the current directory, as a full path.
wxString PathNormalize(const wxString& path);
wxString PathNormalizeDir(const wxDirName& dir);
// The file joined onto the directory (wxDirName::JoinFile), as a full path.
wxString PathCombine(const wxString& dir, const wxString& file);
wxString PathCombineDir(const wxDirName& dir, const wxString& file);
// An empty extension removes the extension and its dot.
wxString PathReplaceExtension(const wxString& path, const wxString& ext);
wxString PathFileName(const wxString& path); // with extension
wxString PathBaseName(const wxString& path); // without extension
