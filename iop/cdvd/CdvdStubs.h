// Stand-ins for what the CDVD drive reads of units not built yet; the GS unit deletes its own.
#pragma once

#include "Utilities/Types.h"

// The GS video-mode word: 0 for NTSC, non-zero for PAL.
extern u32 gsVideoMode;
