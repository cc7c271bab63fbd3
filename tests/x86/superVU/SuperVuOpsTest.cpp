// superVU's opcode tables: words of every table level reach an instruction or the bad-opcode
// entry, which warns and emits nothing.
#include "ConsoleCapture.h"
#include "EmitterHarness.h"

#include "x86/superVU/SuperVuOps.h"

#include <gtest/gtest.h>

// Each word is stored in vu.code and passed to svuRecUpper or svuRecLower with 0 as the second
// argument. Known words must stay silent and also emit nothing there, so the console count alone
// tells an instruction from the bad-opcode entry.
TEST(SuperVuOpsTest, WordsWithoutAnInstructionWarnAndEmitNothing)
{
	const struct
	{
		const char* name;
		bool upper;
		// An index in a second-level table is bits 6-10 times 4 plus the low two bits: 0x2BF gives
		// 10 * 4 + 3 = 43. A lower word's first slot is its top seven bits: 0x04000000 >> 25 = 2.
		u32 word;
		bool known;
	} cases[] = {
		{"upper ADD", true, 0x00000028, true},
		{"upper NOP through FD 0x3F", true, 0x000002FF, true},
		{"upper ABS into VF0 through FD 0x3D", true, 0x000001FD, true},
		{"upper slot 0x30", true, 0x00000030, false},
		{"upper FD index 43", true, 0x000002BF, false},
		{"lower LQ", false, 0x00000000, true},
		{"lower ILW", false, 0x08000000, true},
		{"lower FCGET", false, 0x38000000, true},
		{"lower IADD in SPECIAL1", false, 0x80000030, true},
		{"lower WAITP in SPECIAL2", false, 0x800007BF, true},
		{"lower slot 0x02", false, 0x04000000, false},
		{"lower SPECIAL1 slot 0x33", false, 0x80000033, false},
		{"lower SPECIAL2 index 50", false, 0x8000033E, false},
	};
	VuRegisters& vu = vu1Regs;
	const u32 savedCode = vu.code;
	for (const auto& c : cases)
	{
		ConsoleCapture console;
		vu.code = c.word;
		const EmitterHarness::Bytes code = EmitterHarness::EmitCase([&] { (c.upper ? svuRecUpper : svuRecLower)(vu, 0); });
		EXPECT_TRUE(code.empty()) << c.name;
		EXPECT_EQ(c.known ? 0 : 1, console.Count("Unknown SVU micromode opcode called")) << c.name;
	}
	vu.code = savedCode;
}
