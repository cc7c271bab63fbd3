// The plug-in components: their ids and the constant table of short names, type bits and
// API versions that every loop over the plug-ins walks.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

enum PluginId : u32
{
	PluginId_GS = 0,
	PluginId_PAD = 1,
	PluginId_SPU2 = 2,
	PluginId_CDVD = 3,
	PluginId_USB = 4,
	PluginId_FW = 5,
	PluginId_DEV9 = 6,
	PluginId_Count = 7,  // the end record; loops over all plug-ins stop here
	PluginId_Mcd = 8,    // the internal memory-card component
};

struct PluginInfo
{
	const char* shortName;  // null in the end record
	PluginId id;
	u32 typeBit;
	u32 apiVersion;
};

// Indexed by PluginId, 0-8.
extern const PluginInfo pluginInfoTable[9];

// The short name of a plug-in for messages; empty for an id outside the table.
wxString PluginShortName(PluginId id);
