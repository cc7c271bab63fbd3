// Stand-ins for the CDVD drive (see CdvdStubs.h).
#include "CdvdStubs.h"

u32 gsVideoMode = 0;
