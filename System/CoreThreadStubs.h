// Stand-ins for what the EE execution engines ask of the core thread and of the GS thread
// until those threads exist; delete with them. Tests set the fields to drive the engines.
#pragma once

#include <wx/string.h>

struct CoreThreadStandIn
{
	bool hasActiveMachine = true;
	bool stopRequested = false;    // the mode is Suspending or Pausing
	wxString elfOverride;          // GetElfOverride
	int elfEntryReachedCalls = 0;
	int vsyncPatchCalls = 0;

	const wxString& GetElfOverride() const { return elfOverride; }
	void OnElfEntryReached() { elfEntryReachedCalls++; }
	void ApplyVsyncPatches() { vsyncPatchCalls++; }
};

struct GsThreadStandIn
{
	bool hasCapturedError = false;
	bool busy = false;            // running and above Suspended
	int waitForIdleCalls = 0;

	void WaitForIdle() { waitForIdleCalls++; }
};

extern CoreThreadStandIn coreThread;
extern GsThreadStandIn gsThread;
