// Stand-ins for the CDVD drive (see CdvdDiscStubs.h); delete with it.
#include "CdvdDiscStubs.h"

#include "CdvdSource.h"
#include "Utilities/Console.h"

void PS2E_CALLBACK cdvdOnNewDisc()
{
	cdvdDiscTypeCache = -1;
}

void cdvdTrayOpen()
{
	ConsoleWarning(MainConsole, "Open virtual disk tray");
}
