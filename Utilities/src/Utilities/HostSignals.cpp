// Host access-violation hook over sigaction(SIGSEGV, SA_SIGINFO): the only file of the
// system that installs a signal handler.
#include "Utilities/HostSignals.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

static std::atomic<HostAccessViolationRoutine> accessViolationRoutine{nullptr};
static struct sigaction previousAction;
static bool handlerInstalled = false;
static std::mutex installLock;

// The disposition that was there before ours decides about a fault we do not claim.
static void ChainToPrevious(int sig, siginfo_t* info, void* context)
{
	if (previousAction.sa_flags & SA_SIGINFO)
	{
		if (previousAction.sa_sigaction)
		{
			previousAction.sa_sigaction(sig, info, context);
			return;
		}
	}
	else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN)
	{
		previousAction.sa_handler(sig);
		return;
	}

	// Default action (an ignored SIGSEGV from a fault would spin on the instruction, so it
	// gets the default too): once this handler returns, the faulting instruction runs again
	// and the kernel ends the process with SIGSEGV.
	struct sigaction fallback;
	memset(&fallback, 0, sizeof(fallback));
	fallback.sa_handler = SIG_DFL;
	sigemptyset(&fallback.sa_mask);
	sigaction(SIGSEGV, &fallback, nullptr);
	// A sent SIGSEGV (kill, raise) has no instruction to repeat; it stays pending while
	// this handler runs and is delivered when it returns.
	if (info->si_code <= 0)
		raise(SIGSEGV);
}

// A write to a mapped page that refuses it: SEGV_ACCERR, and the page-fault error code's
// write bit (bit 1) that the kernel passes in the context.
static bool IsWriteProtectionFault(const siginfo_t* info, const void* context)
{
	const ucontext_t* ucontext = static_cast<const ucontext_t*>(context);
	return info->si_code == SEGV_ACCERR && (ucontext->uc_mcontext.gregs[REG_ERR] & 2);
}

static void AccessViolationHandler(int sig, siginfo_t* info, void* context)
{
	const HostAccessViolationRoutine routine = accessViolationRoutine.load();
	// Only a fault has a faulting address; a sent signal goes straight on.
	if (routine && info->si_code > 0)
	{
		bool claimed = false;
		try
		{
			claimed = routine(reinterpret_cast<uintptr_t>(info->si_addr), IsWriteProtectionFault(info, context));
		}
		catch (...)
		{
			// Nothing may be thrown out of a signal handler.
			HostWriteStderr("Unhandled exception thrown by the access-violation handler; aborting.\n");
			HostAbort();
		}
		if (claimed)
			return;
	}
	ChainToPrevious(sig, info, context);
}

void HostInstallAccessViolationHandler(HostAccessViolationRoutine routine)
{
	std::lock_guard<std::mutex> guard(installLock);
	accessViolationRoutine.store(routine);
	if (handlerInstalled)
		return;

	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_sigaction = AccessViolationHandler;
	// SA_ONSTACK: a stack overflow can still reach the previous handler on an alternate
	// stack where the thread has one.
	action.sa_flags = SA_SIGINFO | SA_ONSTACK;
	sigemptyset(&action.sa_mask);
	if (sigaction(SIGSEGV, &action, &previousAction) == 0)
		handlerInstalled = true;
}

void HostRemoveAccessViolationHandler()
{
	std::lock_guard<std::mutex> guard(installLock);
	if (handlerInstalled)
	{
		sigaction(SIGSEGV, &previousAction, nullptr);
		handlerInstalled = false;
	}
	accessViolationRoutine.store(nullptr);
}

void HostWriteStderr(const char* text)
{
	const ssize_t written = write(STDERR_FILENO, text, strlen(text));
	(void)written;
}

void HostAbort()
{
	abort();
}
