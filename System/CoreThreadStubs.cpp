// Stand-ins for the core thread and the GS thread (see CoreThreadStubs.h).
#include "CoreThreadStubs.h"

CoreThreadStandIn coreThread;
GsThreadStandIn gsThread;
