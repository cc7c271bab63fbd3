// The CDVD drive registers as the EE reaches them through 8-bit accesses of 0x1f40xxxx.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

extern u8 cdvdRegRead8(u32 addr);
extern void cdvdRegWrite8(u32 addr, u8 value);

// The boot values of the inserted disc, cleared by the EE reset.
extern u32 bootElfCrc;
extern wxString cdvdDiscSerial;
extern wxString cdvdBootElfName;

// Reads the boot ELF ("host:" and a path, or empty for the disc's SYSTEM.CNF entry) and sets
// elfEntryPoint and the boot values.
extern void cdvdRefreshBootElf(const wxString& elfOverride);
