// The GUI tests' main: GoogleTest inside an active event loop of the harness's application.
#include "GuiHarness.h"

int main(int argc, char** argv)
{
	return RunTestsInEventLoop(argc, argv, new GuiTestApp, true);
}
