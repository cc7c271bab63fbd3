// Stand-in for what the EE execution engines ask of the core thread until it exists; delete
// with it. Tests set the fields to drive the engines.
#pragma once

#include <wx/string.h>

struct CoreThreadStandIn
{
	bool hasActiveMachine = true;
	bool stopRequested = false;    // the mode is Suspending or Pausing
	wxString elfOverride;          // GetElfOverride
	int elfEntryReachedCalls = 0;

	const wxString& GetElfOverride() const { return elfOverride; }
	void OnElfEntryReached() { elfEntryReachedCalls++; }
};

extern CoreThreadStandIn coreThread;
