// The interface through which the system runs a vector unit: interpreters and recompilers
// derive from VuCpuProvider; the active engine of each unit is vu0ActiveCpu / vu1ActiveCpu.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

class CpuProviderBase
{
public:
	int reservationCount = 0;

	virtual ~CpuProviderBase();
	virtual const char* ShortName() const = 0;
	virtual wxString LongName() const = 0;
	virtual void Allocate() = 0;
	virtual void Release() = 0;
	virtual void Reset() = 0;
	virtual void Run(u32 cycles) = 0;
	virtual void SyncRun(bool startUp) = 0;
	virtual void StepOne() = 0;
	virtual void Invalidate(u32 address, u32 size) = 0;
};

class VuCpuProvider : public CpuProviderBase
{
public:
	bool isInterpreter = false;
	int vuIndex = 0;
	u32 lastRunCycle = 0;

	~VuCpuProvider() override;
	// Runs the unit in step with the EE: the start-up form runs a first slice, the catch-up form
	// (from the event test) runs half the EE cycles elapsed since the last run.
	void SyncRun(bool startUp) override;
	// The short slice of recompiled COP2 code.
	void SyncRunShort();
	// The unit's VPU-STAT running bit.
	bool IsRunning() const;
	void StepOne() override {}
	virtual void Vsync() {}
};

extern VuCpuProvider* vu0ActiveCpu;
extern VuCpuProvider* vu1ActiveCpu;
