// The core's own coreThread and corePlugins, for the programs that run the core without the
// application (the core's tests and benchmarks link the SystemInstances objects); the program
// links the application's classes instead (gui/AppInstances.cpp).
#include "CoreThread.h"
#include "PluginManager.h"

// Never destroyed, like the GS thread: at exit, other static objects that its end would use
// (the plug-in manager, the log sources) may already be gone.
SysCoreThread& coreThread = *new SysCoreThread;

static SysCorePlugins baseCorePlugins;
SysCorePlugins& corePlugins = baseCorePlugins;
