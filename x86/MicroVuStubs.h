// Stand-ins for the microVU providers until microVU exists: their code cache cannot be
// reserved, so the provider pack records the failure and keeps the interpreters. Deleted by
// the microVU issue.
#pragma once

#include "vu/VuCpuProvider.h"

class MicroVuStandIn : public VuCpuProvider
{
public:
	explicit MicroVuStandIn(int index) { vuIndex = index; }
	const char* ShortName() const override { return vuIndex ? "mVU1" : "mVU0"; }
	wxString LongName() const override { return vuIndex ? L"microVU1 Recompiler" : L"microVU0 Recompiler"; }
	void Allocate() override;
	void Release() override {}
	void Reset() override {}
	void Run(u32) override {}
	void Invalidate(u32, u32) override {}
};

class MicroVU0Provider : public MicroVuStandIn
{
public:
	MicroVU0Provider() : MicroVuStandIn(0) {}
};

class MicroVU1Provider : public MicroVuStandIn
{
public:
	MicroVU1Provider() : MicroVuStandIn(1) {}
};
