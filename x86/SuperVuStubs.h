// Stand-in for the superVU recompiler's translation state until superVU exists; goes with
// SuperVuStubs.cpp and is deleted with it.
#pragma once

#include "vu/VuRegisters.h"

// The VU whose program superVU is translating: the VF and ACC slots of the register
// allocator pick their home (and their VU flag) from it.
extern VuRegisters* superVuCurrentRegs;

#include "vu/VuCpuProvider.h"

// superVU's code cache: null base while not allocated. The stand-in never allocates one.
struct SuperVuCodeCache
{
	u8* base = nullptr;
	u8* writePos = nullptr;
	u8 lookup[4096] = {};
};
extern SuperVuCodeCache superVuCache;
// Frees the code cache shared by both units; counted so that callers can be checked.
extern void superVuReleaseShared();
extern int superVuSharedReleases;
// Frees one unit's translation state.
extern void superVuRelease(int vu);

// The superVU providers: their Allocate fails until superVU exists.
class SuperVuStandIn : public VuCpuProvider
{
public:
	explicit SuperVuStandIn(int index) { vuIndex = index; }
	const char* ShortName() const override { return vuIndex ? "sVU1" : "sVU0"; }
	wxString LongName() const override { return vuIndex ? L"SuperVU1 Recompiler" : L"SuperVU0 Recompiler"; }
	void Allocate() override;
	void Release() override {}
	void Reset() override {}
	void Run(u32) override {}
	void Invalidate(u32, u32) override {}
};

class SuperVU0Provider : public SuperVuStandIn
{
public:
	SuperVU0Provider() : SuperVuStandIn(0) {}
};

class SuperVU1Provider : public SuperVuStandIn
{
public:
	SuperVU1Provider() : SuperVuStandIn(1) {}
};
