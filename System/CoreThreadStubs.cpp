// Stand-in for the core thread (see CoreThreadStubs.h).
#include "CoreThreadStubs.h"

CoreThreadStandIn coreThread;
