// The program's coreThread and corePlugins are the application's classes. Compiled into each
// program that links the application framework (an interface source of gui), so the program
// holds these definitions and never the core's own (System/CoreInstances.cpp).
#include "AppCorePlugins.h"
#include "AppCoreThread.h"

// Never destroyed, like the base's: at exit, the objects its end would use may be gone.
AppCoreThread& appCoreThread = *new AppCoreThread;
SysCoreThread& coreThread = appCoreThread;

static AppSysCorePlugins appCorePlugins;
SysCorePlugins& corePlugins = appCorePlugins;
