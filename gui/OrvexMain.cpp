// Program entry: the GUI library starts and calls the factory, which checks the library's
// build options against the program's and creates the application object.
#include "OrvexApp.h"

#include "Utilities/LogWriters.h"

class OrvexAppFactory
{
public:
	static wxAppConsole* Create()
	{
		wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "ORVEX");
		return new OrvexApp;
	}
};

int main(int argc, char** argv)
{
	// Until the log window's writers exist the console goes to standard error.
	InstallConsoleWriter(ConsoleWriter_Stderr);
	wxApp::SetInitializerFunction(OrvexAppFactory::Create);
	return wxEntry(argc, argv);
}
