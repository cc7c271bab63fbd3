// Host access-violation hook: a SIGSEGV handler that offers the faulting data address to
// one routine and hands every fault that routine does not claim to the handler installed
// before it (the default action, AddressSanitizer's, a test harness's).
#pragma once

#include <cstdint>

// Returns true when it has resolved the fault, so that the faulting instruction is
// retried. isWrite: the access was a write to a present page (a protection fault), the
// only kind write protection causes. Runs inside the signal handler: it must take no lock
// and allocate nothing on its normal path. An exception that leaves it is reported and the
// process aborts.
typedef bool (*HostAccessViolationRoutine)(uintptr_t faultAddress, bool isWrite);

// Installs the handler (process-wide) the first time, and makes routine the one that the
// handler asks; later calls only replace the routine.
void HostInstallAccessViolationHandler(HostAccessViolationRoutine routine);

// Puts back the handler that was installed before the first install.
void HostRemoveAccessViolationHandler();

// Writes text to the standard error stream with one write call; usable inside a signal
// handler.
void HostWriteStderr(const char* text);

// Ends the process with SIGABRT.
[[noreturn]] void HostAbort();
