// Stand-ins of the application object's neighbours (see AppObjectStubs.h).
#include "AppObjectStubs.h"
#include "FramerateMeter.h"

#include "System/CoreThread.h"

#include <wx/app.h>

void LogicalVsync()
{
	if (wxTheApp)
		wxTheApp->CallAfter([] {
			if (coreThread.HasActiveMachine())
				AppFramerateMeter().RecordFrame();
		});
}
