// The micro-mode interpreters of both vector units: the pair step, which runs one 64-bit
// instruction pair with the hazard rules between its two words, the pipelines, the branch and
// end-of-program delays and the D/T interrupt bits, and the two interpreter providers that drive
// it. One step, parameterised by the unit, serves VU0 and VU1.
#pragma once

#include "VuCpuProvider.h"

struct VuRegisters;

// One pair of vu0Regs or vu1Regs at its TPC (the caller masks TPC and counts the cycle).
void vuPairExecute(VuRegisters& unit);

// The VU1 entries of the step: the pair, and the lower (pair[0]) or upper (pair[1]) word alone.
void vu1ExecPair(VuRegisters& unit);
void vu1ExecLower(VuRegisters& unit, const u32* pair);
void vu1ExecUpper(VuRegisters& unit, const u32* pair);

class Vu0InterpreterProvider : public VuCpuProvider
{
public:
	Vu0InterpreterProvider();

	const char* ShortName() const override { return "intVU0"; }
	wxString LongName() const override { return L"VU0 Interpreter"; }
	void Allocate() override {}
	void Release() override {}
	void Reset() override {}
	// Runs up to `cycles` pairs while VU0 runs; a stopped unit with a pending branch or end
	// countdown drains exactly one more pair, so TPC holds the branch target.
	void Run(u32 cycles) override;
	void StepOne() override;
	void Invalidate(u32, u32) override {}
};

class Vu1InterpreterProvider : public VuCpuProvider
{
public:
	Vu1InterpreterProvider();

	const char* ShortName() const override { return "intVU1"; }
	wxString LongName() const override { return L"VU1 Interpreter"; }
	void Allocate() override {}
	void Release() override {}
	void Reset() override {}
	void Run(u32 cycles) override;
	void StepOne() override;
	void Invalidate(u32, u32) override {}
};
