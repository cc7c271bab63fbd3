// Loading the configured BIOS image (and its companion ROM1, ROM2 and EROM images) into the
// ROM areas of the EE memory, the version in its ROM directory, and the one-line
// description of a candidate BIOS file.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

// major * 256 + minor of the loaded BIOS, 0xFFFFFFFF when none was found.
extern u32 biosVersion;

extern void biosLoadImage();
extern u32 biosGetVersion();
extern void biosLoadExtraRom(const wxString& extension, u8* dest, u32 maxSize);
extern bool biosDescribeFile(const wxString& filename, wxString& description);
