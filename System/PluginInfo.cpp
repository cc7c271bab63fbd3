// The constant plug-in component table.
#include "PluginInfo.h"

#include "Utilities/StringUtils.h"

// Lookups index this by id, so rows must keep PluginId order; the type bits do not follow it (row
// 6 has 0x10).
const PluginInfo pluginInfoTable[9] = {
	{"GS", PluginId_GS, 0x01, 6},
	{"PAD", PluginId_PAD, 0x02, 2},
	{"SPU2", PluginId_SPU2, 0x04, 5},
	{"CDVD", PluginId_CDVD, 0x08, 5},
	{"USB", PluginId_USB, 0x20, 3},
	{"FW", PluginId_FW, 0x40, 2},
	{"DEV9", PluginId_DEV9, 0x10, 3},
	{nullptr, PluginId_GS, 0, 0},
	{"Mcd", PluginId_Mcd, 0, 0},
};

wxString PluginShortName(PluginId id)
{
	// Id 7 passes the range check, but its null name also yields an empty string.
	if (id >= sizeof(pluginInfoTable) / sizeof(pluginInfoTable[0]) || !pluginInfoTable[id].shortName)
		return wxString();
	return FromUtf8(pluginInfoTable[id].shortName);
}
