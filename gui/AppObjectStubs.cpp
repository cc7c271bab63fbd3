// Stand-ins of the application object's neighbours (see AppObjectStubs.h).
#include "AppObjectStubs.h"

int frameLimiterMode = 0;

void LogicalVsync()
{
}

int frameTimeMonitorResets = 0;

void ResetFrameTimeMonitor()
{
	++frameTimeMonitorResets;
}
