// Directory names, joining and normalising paths, and the file-system helpers (MakeTree,
// PathFileSize on a sparse file beyond 4 GB) in a private temporary directory.
#include "Utilities/Path.h"

#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

namespace
{

// Each test gets its own fixture object, so the tests share no directory and can create the same
// names without clashing.
class PathFileSystemTest : public ::testing::Test
{
protected:
	TempDir dir;
	// Must stay declared after dir: members are initialised in declaration order, and this
	// initialiser calls dir.Path().
	const wxString root = wxString::FromUTF8(dir.Path().c_str());
};

} // namespace

TEST(PathTest, DirNameIsTheWholeText)
{
	EXPECT_EQ(DirNameFromString(L"/a/b/").ToPathString(), L"/a/b");
	EXPECT_EQ(DirNameFromString(L"/a/b").ToPathString(), L"/a/b");
	// The last part counts as a directory even with a dot in it: a and b.d make 2, so b.d is not
	// split off as a file name with an extension.
	EXPECT_EQ(DirNameFromString(L"/a/b.d").GetDirCount(), 2u);
	EXPECT_EQ(DirNameFromString(L"/").ToPathString(), L"/");
	EXPECT_EQ(wxDirName("rel/dir").ToPathString(), L"rel/dir");

	wxDirName dir;
	DirNameAssign(dir, L"/x/y");
	EXPECT_TRUE(dir == wxDirName(L"/x/y/"));
	EXPECT_TRUE(dir.GetName().empty());
}

TEST(PathTest, JoiningResolvesAgainstTheDirectory)
{
	const wxDirName base(L"/a/b");
	// Has to run before the loop, because the $ORVEX_PATH_TEST row expects the variable's value in
	// the joined path. The setting stays in the process environment after this test.
	setenv("ORVEX_PATH_TEST", "env", 1);
	const struct
	{
		const wchar_t* file;
		const wchar_t* joined;
	} files[] = {
		{L"f.txt", L"/a/b/f.txt"},
		{L"c/../d.txt", L"/a/b/d.txt"},
		{L"./x/./y.bin", L"/a/b/x/y.bin"},
		{L"../up.ini", L"/a/up.ini"},
		{L"$ORVEX_PATH_TEST/e.cfg", L"/a/b/env/e.cfg"},
		{L"/abs/../abs2/f", L"/abs/../abs2/f"}, // absolute: left as it is
		{L"Case/File.TXT", L"/a/b/Case/File.TXT"},
	};
	for (const auto& f : files)
	{
		EXPECT_EQ(base.JoinFile(wxFileName(f.file)).GetFullPath(), f.joined) << f.file;
		EXPECT_EQ(JoinDirAndFile(wxFileName(f.file), base).GetFullPath(), f.joined) << f.file;
		EXPECT_EQ(PathCombine(L"/a/b", f.file), f.joined) << f.file;
		EXPECT_EQ(PathCombineDir(base, f.file), f.joined) << f.file;
	}

	EXPECT_EQ(base.JoinDir(L"sub/./x").ToPathString(), L"/a/b/sub/x");
	EXPECT_EQ(base.JoinDir(L"..").ToPathString(), L"/a");
	// An absolute directory replaces the base instead of being appended to it.
	EXPECT_EQ(base.JoinDir(wxDirName(L"/other")).ToPathString(), L"/other");
}

TEST(PathTest, NormalisingMakesPathsAbsoluteWithoutFoldingCase)
{
	// Read at run time because relative paths are completed from the current directory, which
	// depends on where the tests are started.
	const wxString cwd = wxGetCwd();
	EXPECT_EQ(PathNormalize(L"/a/./B/../C.txt"), L"/a/C.txt");
	EXPECT_EQ(PathNormalize(L"x/Y.iso"), cwd + L"/x/Y.iso");
	EXPECT_EQ(PathNormalizeDir(wxDirName(L"/p/q/../R/")), L"/p/R");
	EXPECT_EQ(PathNormalizeDir(wxDirName(L"sub")), cwd + L"/sub");

	wxDirName dir(L"/m/./n/..");
	EXPECT_EQ(dir.Normalize().ToPathString(), L"/m");
}

TEST(PathTest, FileNameParts)
{
	const struct
	{
		const wchar_t* path;
		const wchar_t* ext;
		// Only the last extension is replaced, so archive.tar.gz with bz2 becomes archive.tar.bz2.
		// An empty ext removes the dot too, and the dot in /d.dir belongs to the directory and is
		// left alone.
		const wchar_t* replaced;
		const wchar_t* fileName;
		const wchar_t* baseName;
	} cases[] = {
		{L"/d/game.iso", L"bin", L"/d/game.bin", L"game.iso", L"game"},
		{L"/d/game.iso", L"", L"/d/game", L"game.iso", L"game"},
		{L"/d/noext", L"txt", L"/d/noext.txt", L"noext", L"noext"},
		{L"/d.dir/file", L"", L"/d.dir/file", L"file", L"file"},
		{L"rel/archive.tar.gz", L"bz2", L"rel/archive.tar.bz2", L"archive.tar.gz", L"archive.tar"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(PathReplaceExtension(c.path, c.ext), c.replaced) << c.path;
		EXPECT_EQ(PathFileName(c.path), c.fileName) << c.path;
		EXPECT_EQ(PathBaseName(c.path), c.baseName) << c.path;
	}
}

TEST_F(PathFileSystemTest, MakeTreeCreatesEveryMissingLevel)
{
	const wxDirName deep(root + L"/a/b/c");
	EXPECT_TRUE(deep.MakeTree());
	EXPECT_TRUE(wxDirExists(root + L"/a/b/c"));
	EXPECT_TRUE(deep.MakeTree()); // already there

	// A level that is a file cannot become a directory.
	std::FILE* f = std::fopen((root + L"/file").utf8_str(), "w");
	ASSERT_NE(f, nullptr);
	std::fclose(f);
	EXPECT_FALSE(wxDirName(root + L"/file/sub").MakeTree());
	EXPECT_FALSE(wxDirExists(root + L"/file/sub"));
}

TEST_F(PathFileSystemTest, FileSizeBeyondFourGigabytes)
{
	EXPECT_EQ(PathFileSize(root + L"/missing"), -1);
	EXPECT_EQ(PathFileSize(root), -1); // a directory is no file

	// Sparse: one byte written 5 GiB in.
	const wxString big = root + L"/big.iso";
	std::FILE* f = std::fopen(big.utf8_str(), "wb");
	ASSERT_NE(f, nullptr);
	// The cast comes before the shift because 5 << 30 is 5368709120, too large for a 32-bit int.
	const off_t offset = static_cast<off_t>(5) << 30;
	ASSERT_EQ(fseeko(f, offset, SEEK_SET), 0);
	ASSERT_EQ(std::fputc('x', f), 'x');
	// Closing flushes the buffered byte; until then the file on disk may still be empty.
	std::fclose(f);
	// The byte sits at offset 5368709120, so the size is 5368709121. Cut to 32 bits it would read
	// 1073741825.
	EXPECT_EQ(PathFileSize(big), static_cast<wxInt64>(offset) + 1);
}
