// The GUI path of the waits: slices of GuiYieldInterval with the application's yield
// between them. Shared by the mutexes and the semaphores.
#pragma once

#include "Utilities/Types.h"

namespace Threading
{
	// One timed attempt of sliceMs; true when it got what the wait is for.
	typedef bool (*GuiWaitAttempt)(void* object, s64 sliceMs);

	// Attempts in slices until one succeeds.
	void WaitInGuiSlicesForever(GuiWaitAttempt attempt, void* object);
	// Attempts in slices until one succeeds or the failed slices add up to timeoutMs (a
	// single immediate attempt for 0 or less); the time spent yielding is not counted.
	bool WaitInGuiSlices(GuiWaitAttempt attempt, void* object, s64 timeoutMs);
}
