// Stand-ins for the disc layer's globals and its open and close steps (see CdvdDiscStubs.h):
// until the disc sources exist the CDVD plug-in is the source, opened without a file name;
// delete with them.
#include "CdvdDiscStubs.h"

#include "CdvdSource.h"

CdvdSourceApi cdvdPluginApi = {};
CdvdSourceApi* cdvdActiveApi = nullptr;
uint32_t cdvdLastReadSector = 0;
uint32_t cdvdLastReadSize = 0;

int32_t cdvdDiscType = -1;

bool cdvdSourceOpen()
{
	cdvdActiveApi = &cdvdPluginApi;
	return cdvdPluginApi.open && cdvdPluginApi.open(nullptr) == 0;
}

void cdvdBlockDumpRelease()
{
}

void PS2E_CALLBACK cdvdOnNewDisc()
{
	cdvdDiscType = -1;
}
