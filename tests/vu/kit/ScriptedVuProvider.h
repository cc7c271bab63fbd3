// A test engine for the VU scheduling and waits: each Run advances the unit's cycle by the
// cycles asked for (or what is left of its script) and clears the running bit when the script
// ends; it can mark the M-bit pair at a chosen cycle of the program.
#pragma once

#include "vu/VuCpuProvider.h"

#include <vector>

class ScriptedVuProvider : public VuCpuProvider
{
public:
	static const u32 Forever = 0xffffffff;

	explicit ScriptedVuProvider(int unit);

	// Starts a script: the program ends after that many cycles (Forever: never); when mBitAt is
	// non-zero, the M-bit pair runs at that cycle of the program.
	void Script(u32 cycles, u32 mBitAt = 0);

	std::vector<u32> runs;  // the budget of every Run call

	const char* ShortName() const override { return "testVU"; }
	wxString LongName() const override { return L"VU test engine"; }
	void Allocate() override {}
	void Release() override {}
	void Reset() override {}
	void Run(u32 cycles) override;
	void Invalidate(u32, u32) override {}

private:
	u32 cyclesLeft = 0;
	u32 programCycles = 0;
	u32 mBitCycle = 0;
};
