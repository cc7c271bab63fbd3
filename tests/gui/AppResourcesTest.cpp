// The built-in images and themes: sizes, the icon bundle, theme files chosen by extension and
// content, the built-in fallback, the zip notice, and the settings image list.
#include "GuiHarness.h"

#include "gui/AppConfig.h"
#include "gui/AppResources.h"

#include "ConsoleCapture.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/image.h>

namespace
{
	class AppResourcesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			wxInitAllImageHandlers();
			programFolderOverride = wxDirName(wxString::FromUTF8(folder.Path()));
			saved = appSettings;
			ReleaseImageResources();
		}
		void TearDown() override
		{
			ReleaseImageResources();
			appSettings = saved;
			programFolderOverride = wxDirName();
		}

		// A theme's file: a solid image of the given colour, written by wx in the given format.
		void ThemeFile(const std::string& theme, const std::string& file, int w, int h, unsigned char red, wxBitmapType type)
		{
			wxDirName(wxString::FromUTF8(folder.Path() + "/themes/" + theme)).MakeTree();
			wxImage image(w, h);
			image.SetRGB(wxRect(0, 0, w, h), red, 10, 20);
			ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(folder.Path() + "/themes/" + theme + "/" + file), type));
		}

		TempDir folder;
		AppSettings saved;
	};
}

TEST_F(AppResourcesTest, TheElevenBuiltInImagesDecodeAtTheirSizes)
{
	struct Size
	{
		const char* name;
		int w, h;
	};
	const Size sizes[] = {{"AppIcon32", 32, 32}, {"AppIcon64", 64, 64}, {"AppIcon16", 16, 16},
		{"BackgroundLogo", 380, 180}, {"ConfigIcon_Paths", 128, 128}, {"ConfigIcon_Plugins", 128, 128},
		{"ConfigIcon_Gamefixes", 128, 128}, {"ConfigIcon_Speedhacks", 106, 106}, {"ConfigIcon_MemoryCard", 128, 128},
		{"ConfigIcon_Video", 256, 256}, {"ConfigIcon_Cpu", 256, 256}};
	for (const Size& s : sizes)
	{
		EmbeddedImageHolder* holder = BuiltinImage(wxString::FromUTF8(s.name));
		ASSERT_NE(holder, nullptr) << s.name;
		const wxImage& image = holder->Get();
		ASSERT_TRUE(image.IsOk()) << s.name;
		EXPECT_EQ(image.GetWidth(), s.w) << s.name;
		EXPECT_EQ(image.GetHeight(), s.h) << s.name;
		// wx drops the alpha channel of a wholly opaque image (the logo) when it decodes.
		if (std::string(s.name) != "BackgroundLogo")
		{
			EXPECT_TRUE(image.HasAlpha()) << s.name;
		}
	}
	const wxIconBundle& icons = GetAppIconBundle();
	ASSERT_EQ(icons.GetIconCount(), 3u);
	EXPECT_EQ(icons.GetIconByIndex(0).GetWidth(), 32);
	EXPECT_EQ(icons.GetIconByIndex(1).GetWidth(), 64);
	EXPECT_EQ(icons.GetIconByIndex(2).GetWidth(), 16);
}

TEST_F(AppResourcesTest, TheDefaultThemeNeverTouchesTheDisk)
{
	// The themes folder is a file: looking inside it would fail.
	WriteBytesFile(folder.Path() + "/themes", {'x'});
	appSettings.DeskTheme = L"default";
	ConsoleCapture console;
	const wxBitmap& logo = GetBackgroundLogo();
	EXPECT_EQ(logo.GetWidth(), 380);
	EXPECT_TRUE(console.Lines().empty());
}

TEST_F(AppResourcesTest, ThemeFilesAreChosenByExtensionOrderAndContent)
{
	// "Default" is a theme of that name, in themes/Default.
	ThemeFile("Default", "BackgroundLogo.jpg", 50, 40, 200, wxBITMAP_TYPE_JPEG);
	ThemeFile("Default", "BackgroundLogo.bmp", 60, 30, 100, wxBITMAP_TYPE_BMP);
	const wxDirName theme(wxString::FromUTF8(folder.Path() + "/themes/Default"));
	wxImage chosen = LoadThemeImage(theme, true, L"BackgroundLogo", *BuiltinImage(L"BackgroundLogo"));
	EXPECT_EQ(chosen.GetWidth(), 50) << "jpg before bmp";

	// An unreadable png is passed over; with nothing else the built-in logo stands.
	ThemeFile("Broken", "placeholder.bmp", 4, 4, 1, wxBITMAP_TYPE_BMP);
	WriteBytesFile(folder.Path() + "/themes/Broken/BackgroundLogo.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
	appSettings.DeskTheme = L"Broken";
	ConsoleCapture console;
	EXPECT_EQ(GetBackgroundLogo().GetWidth(), 380);
	EXPECT_FALSE(console.Contains("zipfile"));
}

TEST_F(AppResourcesTest, AZippedThemeIsReportedOnceAndItsFolderStillServes)
{
	ThemeFile("Packed", "BackgroundLogo.png", 70, 20, 50, wxBITMAP_TYPE_PNG);
	WriteBytesFile(folder.Path() + "/themes/Packed.zip", {'P', 'K'});
	appSettings.DeskTheme = L"Packed";
	ConsoleCapture console;
	EXPECT_EQ(GetBackgroundLogo().GetWidth(), 70);
	GetBackgroundLogo();
	EXPECT_EQ(console.Count("Loading themes from zipfile is not supported yet."), 1);
}

TEST_F(AppResourcesTest, TheSettingsImageListHoldsTheSevenIcons)
{
	ThemeFile("Mixed", "ConfigIcon_Video.png", 48, 48, 250, wxBITMAP_TYPE_PNG);
	appSettings.DeskTheme = L"Mixed";
	appSettings.Listbook_ImageSize = 32;
	wxImageList& list = GetConfigImageList();
	EXPECT_EQ(list.GetImageCount(), 7);
	int width = 0, height = 0;
	list.GetSize(0, width, height);
	EXPECT_EQ(width, 32);
	EXPECT_EQ(height, 32);
	for (int icon = 0; icon < ConfigIcon_Count; ++icon)
		EXPECT_EQ(ImageResources().configIconIndex[icon], icon);
	// Built-in icons come at the listbook size, theme images at their own.
	EXPECT_EQ(BuiltinImage(L"ConfigIcon_Cpu")->Get().GetWidth(), 32);
	const wxDirName theme(wxString::FromUTF8(folder.Path() + "/themes/Mixed"));
	EXPECT_EQ(LoadThemeImage(theme, true, L"ConfigIcon_Video", *BuiltinImage(L"ConfigIcon_Video")).GetWidth(), 48);
	EXPECT_EQ(&GetConfigImageList(), &list) << "built once";
}
