// The built-in images and the resource holder (see AppResources.h). Everything but the holder's
// creation runs on the GUI thread; the game-database loader thread reaches the holder too.
#include "AppResources.h"

#include "AppConfig.h"
#include "AppHelpers.h"
#include "GameIndexDatabase.h"

#include "Utilities/Console.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <map>

// Serves the compiled-in pictures and the wx objects made from them, each built at the first
// request and then kept. A name leads through the built-in map to a holder that decodes its bytes
// on demand; the getters at the end turn such images into an icon bundle, a bitmap or an image
// list stored in one shared resource object. The logo and the settings icons try the theme's
// folder first. Theme and icon size are read only while an object is built, so a changed setting
// takes effect after ReleaseImageResources and a new request.
#define ORVEX_EMBEDDED(name) \
	extern const unsigned char embedded_##name[]; \
	extern const std::size_t embedded_##name##_size;
ORVEX_EMBEDDED(AppIcon32)
ORVEX_EMBEDDED(AppIcon64)
ORVEX_EMBEDDED(AppIcon16)
ORVEX_EMBEDDED(BackgroundLogo)
ORVEX_EMBEDDED(ConfigIcon_Paths)
ORVEX_EMBEDDED(ConfigIcon_Plugins)
ORVEX_EMBEDDED(ConfigIcon_Gamefixes)
ORVEX_EMBEDDED(ConfigIcon_Speedhacks)
ORVEX_EMBEDDED(ConfigIcon_MemoryCard)
ORVEX_EMBEDDED(ConfigIcon_Video)
ORVEX_EMBEDDED(ConfigIcon_Cpu)
ORVEX_EMBEDDED(ButtonIcon_Screenshot)
#undef ORVEX_EMBEDDED

namespace
{
	std::map<wxString, EmbeddedImageHolder>& Builtins()
	{
		// Filled once and not added to afterwards; map nodes do not move, so pointers to the
		// holders stay valid.
		static std::map<wxString, EmbeddedImageHolder> images = [] {
			std::map<wxString, EmbeddedImageHolder> map;
// The name gives both key and symbols: AppIcon32 becomes L"AppIcon32", embedded_AppIcon32 and
// embedded_AppIcon32_size.
#define ORVEX_BUILTIN(name) map.emplace(L## #name, EmbeddedImageHolder(embedded_##name, embedded_##name##_size));
			ORVEX_BUILTIN(AppIcon32)
			ORVEX_BUILTIN(AppIcon64)
			ORVEX_BUILTIN(AppIcon16)
			ORVEX_BUILTIN(BackgroundLogo)
			ORVEX_BUILTIN(ConfigIcon_Paths)
			ORVEX_BUILTIN(ConfigIcon_Plugins)
			ORVEX_BUILTIN(ConfigIcon_Gamefixes)
			ORVEX_BUILTIN(ConfigIcon_Speedhacks)
			ORVEX_BUILTIN(ConfigIcon_MemoryCard)
			ORVEX_BUILTIN(ConfigIcon_Video)
			ORVEX_BUILTIN(ConfigIcon_Cpu)
			ORVEX_BUILTIN(ButtonIcon_Screenshot)
#undef ORVEX_BUILTIN
			return map;
		}();
		return images;
	}

	// Indexed by ConfigIconId, so the order must match the enum, and each name must be a key of
	// the built-in map because GetConfigImageList dereferences the lookup.
	const wxChar* const configIconNames[ConfigIcon_Count] = {L"ConfigIcon_Paths", L"ConfigIcon_Plugins",
		L"ConfigIcon_Gamefixes", L"ConfigIcon_Speedhacks", L"ConfigIcon_MemoryCard", L"ConfigIcon_Video",
		L"ConfigIcon_Cpu"};

	bool UsesTheme()
	{
		return appSettings.DeskTheme != L"default";
	}

	wxDirName ThemeFolder()
	{
		return ThemesFolderPath().JoinDir(appSettings.DeskTheme);
	}

	Mutex& ResourcesMutex()
	{
		// Never deleted, so it can still be locked while other statics are being destroyed.
		static Mutex* mutex = new Mutex;
		return *mutex;
	}

	std::unique_ptr<AppImageResources>& Holder()
	{
		static std::unique_ptr<AppImageResources> holder;
		return holder;
	}
}

void EnsurePngHandler()
{
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
		wxImage::AddHandler(new wxPNGHandler);
}

const wxImage& EmbeddedImageHolder::Get()
{
	// An image that is not OK means not decoded yet; a failed decode leaves it so, and the next
	// call tries again.
	if (!image.IsOk())
	{
		EnsurePngHandler();
		// The built-in pictures are PNG data, the about box's logo a JPEG.
		const bool jpeg = length >= 2 && data[0] == 0xFF && data[1] == 0xD8;
		if (jpeg && !wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
			wxImage::AddHandler(new wxJPEGHandler);
		wxMemoryInputStream stream(data, length);
		image.LoadFile(stream, jpeg ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG);
		// With the default -1 for width and height the decoded size stays.
		if (image.IsOk() && width > 0 && height > 0 && (image.GetWidth() != width || image.GetHeight() != height))
			image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
	}
	return image;
}

wxImage EmbeddedImageHolder::ScaledCopy(int w, int h)
{
	wxImage copy;
	ScaledCopy(copy, w, h);
	return copy;
}

void EmbeddedImageHolder::ScaledCopy(wxImage& out, int w, int h)
{
	const wxImage& source = Get();
	// At equal size the copy shares the source's reference-counted pixels; otherwise Scale starts
	// from what Get returns, which SetSize may already have resized.
	out = source.GetWidth() == w && source.GetHeight() == h ? source : source.Scale(w, h, wxIMAGE_QUALITY_HIGH);
}

void EmbeddedImageHolder::SetSize(int w, int h)
{
	if (w == width && h == height)
		return;
	width = w;
	height = h;
	// Dropping the picture makes the next Get decode the original bytes again, so going from 16 to
	// 64 does not enlarge a shrunken copy.
	image = wxImage();
}

EmbeddedImageHolder* BuiltinImage(const wxString& name)
{
	auto found = Builtins().find(name);
	return found == Builtins().end() ? nullptr : &found->second;
}

AppImageResources::AppImageResources()
{
	for (int& index : configIconIndex)
		index = -1;
}

// Defined here because the header only forward-declares GameIndexDatabase, and unique_ptr needs
// the complete type to delete it.
AppImageResources::~AppImageResources() = default;

AppImageResources& ImageResources()
{
	// Guards the check and the creation only; the members are filled after the lock is released.
	MutexLock lock(ResourcesMutex());
	if (!Holder())
		Holder().reset(new AppImageResources);
	return *Holder();
}

void ReleaseImageResources()
{
	MutexLock lock(ResourcesMutex());
	// References handed out by the getters dangle from here on; the next ImageResources call
	// starts an empty holder.
	Holder().reset();
}

wxImage LoadThemeImage(const wxDirName& themeFolder, bool useTheme, const wxString& name, EmbeddedImageHolder& builtin)
{
	if (useTheme)
	{
		// A missing or unreadable file is passed over silently.
		wxLogNull quiet;
		for (const wxChar* extension : {L"png", L"jpg", L"bmp"})
		{
			// A file that exists but fails to decode does not end the search: after a broken png
			// the jpg is tried.
			const wxString path = themeFolder.JoinFile(wxFileName(name + L"." + extension)).GetFullPath();
			if (!wxFileExists(path))
				continue;
			wxImage image;
			if (image.LoadFile(path, wxBITMAP_TYPE_ANY))
				return image;
		}
	}
	return builtin.Get();
}

const wxIconBundle& GetAppIconBundle()
{
	AppImageResources& resources = ImageResources();
	if (!resources.iconBundle)
	{
		resources.iconBundle.reset(new wxIconBundle);
		for (const wxChar* name : {L"AppIcon32", L"AppIcon64", L"AppIcon16"})
		{
			wxIcon icon;
			icon.CopyFromBitmap(wxBitmap(BuiltinImage(name)->Get()));
			resources.iconBundle->AddIcon(icon);
		}
	}
	return *resources.iconBundle;
}

const wxBitmap& GetBackgroundLogo()
{
	AppImageResources& resources = ImageResources();
	if (!resources.backgroundLogo)
	{
		const bool useTheme = UsesTheme();
		if (useTheme)
		{
			const wxString zip = ThemesFolderPath().JoinFile(wxFileName(appSettings.DeskTheme + L".zip")).GetFullPath();
			if (wxFileExists(zip))
				ConsoleError(MainConsole, "Loading themes from zipfile is not supported yet.\nFalling back on default theme.");
		}
		const wxImage logo = LoadThemeImage(ThemeFolder(), useTheme, L"BackgroundLogo", *BuiltinImage(L"BackgroundLogo"));
		resources.backgroundLogo.reset(new wxBitmap(logo));
	}
	return *resources.backgroundLogo;
}

wxImageList& GetConfigImageList()
{
	AppImageResources& resources = ImageResources();
	if (!resources.configImages)
	{
		resources.configImages.reset(new wxImageList(32, 32, true, 1));
		const int edge = appSettings.Listbook_ImageSize;
		const bool useTheme = UsesTheme();
		for (int icon = 0; icon < ConfigIcon_Count; ++icon)
		{
			EmbeddedImageHolder& builtin = *BuiltinImage(configIconNames[icon]);
			// Must precede LoadThemeImage, whose fallback calls Get. The size stays set on the
			// shared built-in holder.
			builtin.SetSize(edge, edge);
			const wxImage image = LoadThemeImage(ThemeFolder(), useTheme, configIconNames[icon], builtin);
			// Keeps the position Add returned, so an icon is found by its ConfigIconId.
			resources.configIconIndex[icon] = resources.configImages->Add(wxBitmap(image));
		}
	}
	return *resources.configImages;
}
