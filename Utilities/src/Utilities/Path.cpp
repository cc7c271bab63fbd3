// wxDirName and the path helpers over text, on top of the GUI library's wxFileName.
#include "Utilities/Path.h"

#include "Utilities/Exceptions.h"
#include "Utilities/StringUtils.h"

#include <wx/log.h>

// Copies src unchanged, including a file name part if it has one; the text constructors instead
// take the whole path as directories.
wxDirName::wxDirName(const wxFileName& src)
	: wxFileName(src)
{
}

wxDirName::wxDirName(const wxString& path)
{
	DirNameAssign(*this, path);
}

wxDirName::wxDirName(const char* path)
{
	DirNameAssign(*this, FromUtf8(path));
}

wxDirName& wxDirName::operator=(const wxString& path)
{
	DirNameAssign(*this, path);
	return *this;
}

wxDirName& wxDirName::operator=(const char* path)
{
	DirNameAssign(*this, FromUtf8(path));
	return *this;
}

wxString wxDirName::ToPathString() const
{
	// No separator is requested at the end of the path.
	return GetPath(wxPATH_GET_VOLUME);
}

wxDirName& wxDirName::Normalize(int flags, const wxString& cwd)
{
	// Turns the base class's false into an exception, which leaves the return value free for
	// chaining, as PathNormalizeDir does.
	if (!wxFileName::Normalize(flags, cwd))
	{
		Exception::ParseError error;
		error.diagnosticMsg = L"wxDirName::Normalize operation failed.";
		throw error;
	}
	return *this;
}

wxFileName wxDirName::JoinFile(const wxFileName& file) const
{
	wxFileName result(file);
	if (result.IsAbsolute())
		return result;
	// A refused normalisation leaves the name as it is; callers get what there is.
	result.Normalize(pathNormJoin, ToPathString());
	return result;
}

wxDirName wxDirName::JoinDir(const wxDirName& dir) const
{
	wxDirName result(dir);
	// This is the throwing Normalize of wxDirName, so unlike JoinFile a refused normalisation
	// reaches the caller as ParseError.
	result.Normalize(pathNormJoin, ToPathString());
	return result;
}

wxDirName wxDirName::JoinDir(const wxString& dir) const
{
	return JoinDir(wxDirName(dir));
}

bool wxDirName::MakeTree() const
{
	if (Exists())
		return true;
	// Nothing left to make: the current directory of a relative path always exists.
	if (GetDirCount() == 0)
		return IsRelative();
	// Parents are made first, by recursion on a shortened copy. For a/b/c with only a present, a/b
	// is made and then a/b/c. Levels already made stay if a later one fails.
	wxDirName parent(*this);
	parent.RemoveLastDir();
	if (!parent.MakeTree())
		return false;
	// The result says it; callers log their own message.
	wxLogNull quiet;
	return Mkdir();
}

void DirNameAssign(wxDirName& dir, const wxString& path)
{
	// The empty name makes the last part a directory too: "a/b" gives directories a and b, where a
	// plain wxFileName would take b as the file.
	dir.Assign(path, wxEmptyString, wxPATH_NATIVE);
}

wxDirName DirNameFromString(const wxString& path)
{
	wxDirName dir;
	DirNameAssign(dir, path);
	return dir;
}

wxFileName JoinDirAndFile(const wxFileName& file, const wxDirName& dir)
{
	return dir.JoinFile(file);
}

wxInt64 PathFileSize(const wxString& path)
{
	// A missing file and an unreadable size both give -1, so 0 means an existing empty file.
	const wxFileName file(path);
	if (!file.FileExists())
		return -1;
	const wxULongLong size = file.GetSize();
	if (size == wxInvalidSize)
		return -1;
	return static_cast<wxInt64>(size.GetValue());
}

wxString PathNormalize(const wxString& path)
{
	wxFileName file(path);
	file.Normalize(pathNormFull);
	return file.GetFullPath();
}

wxString PathNormalizeDir(const wxDirName& dir)
{
	return wxDirName(dir).Normalize(pathNormFull).ToPathString();
}

wxString PathCombine(const wxString& dir, const wxString& file)
{
	// An absolute file wins over dir, which is then ignored (see JoinFile).
	return PathCombineDir(wxDirName(dir), file);
}

wxString PathCombineDir(const wxDirName& dir, const wxString& file)
{
	return dir.JoinFile(wxFileName(file)).GetFullPath();
}

wxString PathReplaceExtension(const wxString& path, const wxString& ext)
{
	wxFileName file(path);
	if (ext.empty())
		file.ClearExt();
	else
		file.SetExt(ext);
	return file.GetFullPath();
}

wxString PathFileName(const wxString& path)
{
	return wxFileName(path).GetFullName();
}

wxString PathBaseName(const wxString& path)
{
	// Just the last extension is dropped: "a.tar.gz" gives "a.tar".
	return wxFileName(path).GetName();
}
