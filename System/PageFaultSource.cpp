// The page-fault event source and the filter that the SIGSEGV handler runs.
#include "PageFaultSource.h"

#include "Utilities/Assertions.h"
#include "Utilities/HostSignals.h"

#include <exception>

PageFaultSource pageFaultSource __attribute__((init_priority(200)));

// Per thread; static TLS of the executable, which a signal handler may use.
static thread_local bool pageFaultHandled = false;

void IEventListener_PageFault::DispatchEvent(const PageFaultInfo& info)
{
	OrvexFail("Don't call me, damnit.  Use DispatchException instead.");
}

EventListener_PageFault::EventListener_PageFault()
{
	pageFaultSource.Add(*this);
}

EventListener_PageFault::~EventListener_PageFault()
{
	pageFaultSource.Remove(*this);
}

void PageFaultSource::Dispatch(IEventListener_PageFault* const* list, std::size_t count, const PageFaultInfo& info)
{
	for (std::size_t i = 0; i < count && !pageFaultHandled; ++i)
		list[i]->DispatchException(info, pageFaultHandled);
}

void PageFaultSource::Dispatch(const PageFaultInfo& info)
{
	pageFaultHandled = false;
	DispatchEvent(info);
}

bool PageFaultSource::WasHandled() const
{
	return pageFaultHandled;
}

bool SysPageFaultFilter(u32 faultAddress, bool isWrite)
{
	pageFaultSource.Dispatch(PageFaultInfo{faultAddress, isWrite});
	return pageFaultSource.WasHandled();
}

// Inside the signal handler nothing may be thrown: an error of a listener is reported
// with its text and the process aborts. Anything else a listener throws is reported and the
// fault counts as unclaimed.
static bool PageFaultSignalRoutine(uintptr_t faultAddress, bool isWrite)
{
	try
	{
		return SysPageFaultFilter(static_cast<u32>(faultAddress), isWrite);
	}
	catch (const Exception::BaseException& ex)
	{
		HostWriteStderr("Unhandled exception thrown by a page-fault listener; aborting:\n");
		HostWriteStderr(ex.FormatDiagnostic().utf8_str());
		HostWriteStderr("\n");
		HostAbort();
	}
	catch (const std::exception& ex)
	{
		HostWriteStderr("Unknown exception thrown by a page-fault listener; the fault is not handled:\n");
		HostWriteStderr(ex.what());
		HostWriteStderr("\n");
	}
	catch (...)
	{
		HostWriteStderr("Unknown exception thrown by a page-fault listener; the fault is not handled.\n");
	}
	return false;
}

void SysInstallPageFaultHandler()
{
	HostInstallAccessViolationHandler(PageFaultSignalRoutine);
}

void SysRemovePageFaultHandler()
{
	HostRemoveAccessViolationHandler();
}
