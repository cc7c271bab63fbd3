// Program entry. Until the application object exists it prints the console banner and
// the version through the console and exits.
#include "Utilities/Console.h"
#include "Utilities/LogWriters.h"

int main()
{
	InstallConsoleWriter(ConsoleWriter_Stderr);
	ConsoleWriteLine(MainConsole, " >>  %s  --  A Playstation2 Emulator for the PC  <<", "Orvex");
	ConsoleWriteLine(MainConsole, "Version %s", ORVEX_VERSION);
	return 0;
}
