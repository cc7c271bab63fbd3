// Shared set-up for the VU trace tests: both VU register files cleared around each test, VU1 run
// by a stand-in provider whose isInterpreter flag picks value or name-only mode, and an encoder
// for micro instruction words.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "VuCpuProvider.h"
#include "VuRegisters.h"
#include "VuTraceDisasm.h"

class TraceVuProvider : public VuCpuProvider
{
public:
	explicit TraceVuProvider(bool interpreter) { isInterpreter = interpreter; }
	const char* ShortName() const override { return "trace"; }
	wxString LongName() const override { return "trace"; }
	void Allocate() override {}
	void Release() override {}
	void Reset() override {}
	void Run(u32) override {}
	void Invalidate(u32, u32) override {}
};

class VuTraceFixture : public ::testing::Test
{
protected:
	TraceVuProvider interpreter{true};
	TraceVuProvider recompiler{false};

	void SetUp() override
	{
		ClearAll();
		vu1ActiveCpu = &interpreter;
	}

	void TearDown() override
	{
		ClearAll();
		vu1ActiveCpu = nullptr;
		vu0TraceActive = vu1TraceActive = false;
	}

	static void ClearAll()
	{
		std::memset(&vu0Regs, 0, sizeof(vu0Regs));
		std::memset(&vu1Regs, 0, sizeof(vu1Regs));
	}

	void NameOnly(bool on) { vu1ActiveCpu = on ? &recompiler : &interpreter; }

	static u32 Bits(float value)
	{
		u32 bits;
		std::memcpy(&bits, &value, sizeof(bits));
		return bits;
	}
};

// Micro instruction words from their fields: dest x = 8, y = 4, z = 2, w = 1.
namespace VuWord
{
	inline u32 Fields(u32 dest, u32 ft, u32 fs, u32 fd) { return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6); }
	inline u32 Upper(u32 funct, u32 dest, u32 ft, u32 fs, u32 fd) { return Fields(dest, ft, fs, fd) | funct; }
	// The 4 x 32 special slots: table number in bits 0-1, slot in bits 6-10.
	inline u32 UpperSpecial(u32 table, u32 slot, u32 dest, u32 ft, u32 fs) { return Fields(dest, ft, fs, slot) | 0x3c | table; }
	inline u32 Lower(u32 opcode, u32 low25) { return (opcode << 25) | low25; }
	inline u32 LowerOp(u32 funct, u32 dest, u32 ft, u32 fs, u32 fd) { return 0x80000000 | Upper(funct, dest, ft, fs, fd); }
	inline u32 LowerSpecial(u32 table, u32 slot, u32 dest, u32 ft, u32 fs) { return 0x80000000 | UpperSpecial(table, slot, dest, ft, fs); }
}
