// Host page faults on write-protected guest pages as events: the SIGSEGV handler hands the
// faulting address to pageFaultSource, whose listeners (the EE memory's RAM protection)
// unprotect the page; a claimed fault retries the faulting instruction.
#pragma once

#include "Utilities/ListenerList.h"
#include "Utilities/Types.h"

struct PageFaultInfo
{
	u32 addr;     // the faulting data address (host)
	bool isWrite; // a write to a present page (write protection)
};

class IEventListener_PageFault : public IEventDispatcher<PageFaultInfo>
{
public:
	typedef PageFaultInfo EvtParams;

	~IEventListener_PageFault() override = default;
	// Never called: page faults carry a handled flag (DispatchException).
	void DispatchEvent(const PageFaultInfo& info) override;
	virtual void DispatchException(const PageFaultInfo& info, bool& handled) { OnPageFaultEvent(info, handled); }

protected:
	// Sets handled when the listener has resolved the fault. Runs inside the signal
	// handler: no locks, no allocation.
	virtual void OnPageFaultEvent(const PageFaultInfo& info, bool& handled) {}
};

// Adds itself to pageFaultSource when built, removes every entry of itself when destroyed.
class EventListener_PageFault : public IEventListener_PageFault
{
public:
	EventListener_PageFault();
	~EventListener_PageFault() override;
};

class PageFaultSource : public ListenerList<IEventListener_PageFault>
{
public:
	// Stops after the first listener that sets the flag. Errors of a listener are not
	// caught here.
	void Dispatch(IEventListener_PageFault* const* list, std::size_t count, const PageFaultInfo& info) override;

	// Clears the flag and dispatches over the current snapshot.
	void Dispatch(const PageFaultInfo& info);

	// Whether a listener claimed the calling thread's last fault. The flag is per thread:
	// the handler is process-wide, so two threads may fault at once.
	bool WasHandled() const;
};

// Built before every other static object and destroyed after them, so static listeners
// may register at construction and unregister at exit.
extern PageFaultSource pageFaultSource;

// The filter: offers the fault to pageFaultSource; true (retry the instruction) when a
// listener claimed it. Errors of a listener propagate.
bool SysPageFaultFilter(u32 faultAddress, bool isWrite);

// Installs the SIGSEGV handler that runs the filter (faults nobody claims go to the
// handler installed before), and takes it out again.
void SysInstallPageFaultHandler();
void SysRemovePageFaultHandler();
