// Shared set-up for the disassembler tests: clears the EE and VU0 register files around each
// test, since the formatters read them live.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "R5900.h"
#include "R5900OpcodeDisasm.h"
#include "VuRegisters.h"

class RegisterFileFixture : public ::testing::Test
{
protected:
	void SetUp() override { ClearAll(); }
	void TearDown() override { ClearAll(); }

	static void ClearAll()
	{
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
		std::memset(&vu0Regs, 0, sizeof(vu0Regs));
		disasmOpcodeAddress = 0;
	}

	static void SetFloat(u32& bits, float value) { std::memcpy(&bits, &value, sizeof(bits)); }
};
