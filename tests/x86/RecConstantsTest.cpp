// The constant-propagation flushes: the shared-EAX sequence of eeConstFlushAll as
// disassembled text and as the stores it makes, the lone all-ones word as an immediate, and
// eeFlushGpr writing back a dirty XMM copy that stays mapped.
#include "EmitterHarness.h"
#include "GeneratedCode.h"

#include "x86/RecAllocator.h"
#include "x86/RecConstants.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
	// A guest register whose low 64 bits are known at translation time, given as two 32-bit words
	// because the flush picks a store for each word separately.
	struct KnownGpr
	{
		int reg;
		u32 low, high;
	};

	// Makes the listed registers known but not flushed, so that a flush has to store them. The
	// slots are reset as well, so no register has a host copy.
	void SetKnown(std::initializer_list<KnownGpr> gprs)
	{
		recSlotsResetAll();
		eeConstKnown = eeConstFlushed = 1;
		std::memset(eeConstValues, 0, sizeof(eeConstValues));
		for (const KnownGpr& gpr : gprs)
		{
			eeConstKnown |= 1u << gpr.reg;
			eeConstValues[gpr.reg].UL[0] = gpr.low;
			eeConstValues[gpr.reg].UL[1] = gpr.high;
			// A filler that matches none of the constants, so a word the flush leaves out is
			// noticed when memory is compared.
			eeRegs.gpr[gpr.reg].UD[0] = 0x5A5A5A5A5A5A5A5Aull;
		}
	}

	std::string Word(int reg, int word)
	{
		char text[48];
		std::snprintf(text, sizeof(text), "DWORD PTR ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(&eeRegs.gpr[reg].UL[word])));
		return text;
	}
}

TEST(RecConstantsTest, FlushAllSharesEaxForZeroAndAllOnesWords)
{
	// Four words are zero and one is all ones. EAX is cleared for the zero stores, which must come
	// first, then inverted for the low word of GPR 5. The value 0x1234 fits neither and goes out
	// as an immediate.
	const std::initializer_list<KnownGpr> example = {{3, 0, 0}, {5, 0xFFFFFFFF, 0}, {8, 0x1234, 0}};
	EmitterHarness::AsmOracle oracle;
	// The state is set inside the lambda because a flush marks the registers as flushed, and a
	// second emission would otherwise produce nothing.
	oracle.ExpectAsmText("three registers", [&] { SetKnown(example); eeConstFlushAll(); },
		"xor eax, eax; mov " + Word(3, 0) + ", eax; mov " + Word(3, 1) + ", eax; mov " + Word(5, 1) + ", eax; mov " +
			Word(8, 1) + ", eax; not eax; mov " + Word(5, 0) + ", eax; mov " + Word(8, 0) + ", 0x1234");
	// With no zero word to share EAX, one all-ones word does not justify preparing the register,
	// and both words are stored as immediates.
	oracle.ExpectAsmText("a lone all-ones word", [&] { SetKnown({{4, 0xFFFFFFFF, 7}}); eeConstFlushAll(); },
		"mov " + Word(4, 0) + ", 0xffffffff; mov " + Word(4, 1) + ", 0x7");
	// Two all-ones words are enough to build the value in EAX, even without a zero word.
	oracle.ExpectAsmText("two all-ones words", [&] { SetKnown({{4, 0xFFFFFFFF, 0xFFFFFFFF}}); eeConstFlushAll(); },
		"xor eax, eax; not eax; mov " + Word(4, 0) + ", eax; mov " + Word(4, 1) + ", eax");
	oracle.Run();

	GeneratedCode code;
	SetKnown(example);
	GeneratedCode::Run(code.Routine([] { eeConstFlushAll(); }));
	EXPECT_EQ(0ull, eeRegs.gpr[3].UD[0]);
	EXPECT_EQ(0x00000000FFFFFFFFull, eeRegs.gpr[5].UD[0]);
	EXPECT_EQ(0x0000000000001234ull, eeRegs.gpr[8].UD[0]);
	EXPECT_EQ(eeConstKnown, eeConstFlushed);

	// Nothing left to flush: nothing emitted.
	EXPECT_TRUE(EmitterHarness::EmitCase([] { eeConstFlushAll(); }).empty());
}

TEST(RecConstantsTest, FlushOneStoresOnlyKnownUnflushedRegisters)
{
	SetKnown({{6, 0x01020304, 0x05060708}});
	EXPECT_TRUE(EmitterHarness::EmitCase([] { eeConstFlushOne(7); }).empty()) << "not known";
	// HI is number 32, one past the GPRs, so it has no tracked constant to store.
	EXPECT_TRUE(EmitterHarness::EmitCase([] { eeConstFlushOne(32); }).empty()) << "HI";
	GeneratedCode code;
	GeneratedCode::Run(code.Routine([] { eeConstFlushOne(6); }));
	EXPECT_EQ(0x0506070801020304ull, eeRegs.gpr[6].UD[0]);
	EXPECT_TRUE(eeConstFlushed & (1u << 6));
	EXPECT_TRUE(EmitterHarness::EmitCase([] { eeConstFlushOne(6); }).empty()) << "already flushed";
}

TEST(RecConstantsTest, FlushGprWritesBackADirtyXmmCopyAndKeepsIt)
{
	SetKnown({});
	alignas(16) static const u32 value[4] = {1, 2, 3, 4};
	// Clears the home so that the four words found there later must come from the flush.
	std::memset(&eeRegs.gpr[10], 0, sizeof(eeRegs.gpr[10]));
	GeneratedCode code;
	int slot = -1;
	GeneratedCode::Run(code.Routine([&] {
		slot = xmmSlotAllocGpr(10, SlotMode_Write);
		xMOVAPS_xmm_m128(slot, reinterpret_cast<uptr>(value));
		// Runs during emission, after the move that fills the register, so the store it emits
		// writes the new value.
		eeFlushGpr(10);
	}));
	for (int word = 0; word < 4; word++)
		EXPECT_EQ(value[word], eeRegs.gpr[10].UL[word]);
	EXPECT_TRUE(xmmSlots[slot].inUse);
	// The slot was mapped for writing alone. After the store the register and memory agree, so it
	// becomes a readable copy and freeing it needs no second store.
	EXPECT_EQ(SlotMode_Read, xmmSlots[slot].mode & (SlotMode_Read | SlotMode_Write));
	std::memset(&eeRegs.gpr[10], 0, sizeof(eeRegs.gpr[10]));
}
