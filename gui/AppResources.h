// The application's pictures: twelve images compiled in as PNG data (window icons, the main
// window's background logo, the settings pages' icons, the screenshot button), each replaceable
// by a theme's file, and the resource holder that keeps what was built (and the loaded game
// database) for the run.
#pragma once

#include <memory>
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include "Utilities/Path.h"

class GameIndexDatabase;

// The built-in images are PNG data, and so are the pictures the program saves.
void EnsurePngHandler();

class EmbeddedImageHolder
{
public:
	// width and height -1: the image's own size.
	EmbeddedImageHolder(const unsigned char* data, size_t length, int width = -1, int height = -1)
		: data(data), length(length), width(width), height(height)
	{
	}
	virtual ~EmbeddedImageHolder() = default;

	// Decoded on first use, rescaled to the requested size.
	virtual const wxImage& Get();
	virtual wxImage ScaledCopy(int w, int h);
	virtual void ScaledCopy(wxImage& out, int w, int h);

	void SetSize(int w, int h);

private:
	const unsigned char* data;
	size_t length;
	int width, height;
	wxImage image;
};

// The built-in images by name: "AppIcon32", "AppIcon64", "AppIcon16", "BackgroundLogo",
// "ConfigIcon_Paths" ... "ConfigIcon_Cpu",
// "ButtonIcon_Screenshot"; null for an unknown name.
EmbeddedImageHolder* BuiltinImage(const wxString& name);

enum ConfigIconId
{
	ConfigIcon_Paths = 0,
	ConfigIcon_Plugins,
	ConfigIcon_Gamefixes,
	ConfigIcon_Speedhacks,
	ConfigIcon_MemoryCard,
	ConfigIcon_Video,
	ConfigIcon_Cpu,
	ConfigIcon_Count
};

struct AppImageResources
{
	AppImageResources();
	~AppImageResources();

	std::unique_ptr<wxImageList> configImages;
	std::unique_ptr<wxIconBundle> iconBundle;
	std::unique_ptr<wxBitmap> backgroundLogo;
	std::unique_ptr<GameIndexDatabase> gameDatabase; // built by GetGameDatabase
	int configIconIndex[ConfigIcon_Count];
};

// The application's holder, created on first use under its resources mutex (any thread).
AppImageResources& ImageResources();
// Deletes the holder and everything in it (the application's clean-up; tests).
void ReleaseImageResources();

// The theme's file of that name (png, jpg, bmp in this order), else the built-in image.
wxImage LoadThemeImage(const wxDirName& themeFolder, bool useTheme, const wxString& name, EmbeddedImageHolder& builtin);

const wxIconBundle& GetAppIconBundle();
const wxBitmap& GetBackgroundLogo();
wxImageList& GetConfigImageList();
