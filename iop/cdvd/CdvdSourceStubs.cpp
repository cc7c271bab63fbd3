// Stand-ins for the disc layer's globals until the disc sources (image, plug-in, empty drive)
// exist: the plug-in table and the active-source pointer, with nothing selected yet.
#include "cdvd/CdvdSource.h"

CdvdSourceApi cdvdPluginApi = {};
CdvdSourceApi* cdvdActiveApi = nullptr;
uint32_t cdvdLastReadSector = 0;
uint32_t cdvdLastReadSize = 0;
