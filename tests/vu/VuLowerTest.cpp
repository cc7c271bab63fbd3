// The micro-mode lower instructions of both units, run through their dispatch tables on encoded
// words over register files and memories filled with identifying values. Every case compares the
// whole machine (both records, both data memories) with a copy changed by hand, so what an
// instruction must leave alone is checked as well as what it writes.
#include "ConsoleCapture.h"
#include "GsThreadSession.h"
#include "MachineMemory.h"
#include "Watchdog.h"
#include "VuEncoder.h"
#include "VuFloatFixture.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "vu/VuLower.h"
#include "vu/VuPipeline.h"
#include "vu/VuUsage.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Both units' records and data memories.
struct VuMachine
{
	// Indexed by unit number: 0 for VU0, 1 for VU1, as everywhere else in these tests.
	VuRegisters regs[2];
	u8 data0[VU0_MEMORY_SIZE];
	u8 data1[VU1_MEMORY_SIZE];

	// Copies the live state at the moment of the call. A test presets the live registers first,
	// captures, edits the copy by hand, and then runs the instruction. A preset made after the
	// capture has to be repeated in the copy, or it shows up as a difference.
	static std::unique_ptr<VuMachine> Capture()
	{
		std::unique_ptr<VuMachine> m(new VuMachine);
		m->regs[0] = vu0Regs;
		m->regs[1] = vu1Regs;
		std::memcpy(m->data0, vu0Regs.dataMem, sizeof(m->data0));
		std::memcpy(m->data1, vu1Regs.dataMem, sizeof(m->data1));
		return m;
	}

	// The offset is in bytes and is not range checked or wrapped, so the caller passes a multiple
	// of 4 below the unit's memory size.
	u32& dataWord(int unit, u32 offset)
	{
		return *reinterpret_cast<u32*>((unit ? data1 : data0) + offset);
	}

	// VU1's record as VU0's data window sees it.
	u32& vu1RegsWord(u32 offset) { return *reinterpret_cast<u32*>(reinterpret_cast<u8*>(&regs[1]) + offset); }

	// Refers to the low 16 bits of the slot only. Assigning through it keeps the high half, which
	// is what the integer instructions are expected to do as well.
	u16& vi(int unit, int reg) { return regs[unit].VI[reg].US[0]; }
};

// Lists each 32-bit word that differs, by byte offset. The string is empty when both machines are
// equal, and expectMachine relies on that.
std::string describeDifferences(VuMachine& expected, VuMachine& actual)
{
	std::ostringstream out;
	for (int unit = 0; unit < 2; ++unit)
	{
		// The records are compared as raw words rather than field by field, so pending flags,
		// branch state and pipeline slots are covered without being named here.
		const u32* e = reinterpret_cast<const u32*>(&expected.regs[unit]);
		const u32* a = reinterpret_cast<const u32*>(&actual.regs[unit]);
		for (u32 i = 0; i < sizeof(VuRegisters) / 4; ++i)
			if (e[i] != a[i])
				out << " vu" << unit << "Regs+0x" << std::hex << i * 4 << ": expected " << e[i] << " got " << a[i] << std::dec;
	}
	for (u32 i = 0; i < VU0_MEMORY_SIZE; i += 4)
		if (expected.dataWord(0, i) != actual.dataWord(0, i))
			out << " vu0 data+0x" << std::hex << i << ": expected " << expected.dataWord(0, i) << " got " << actual.dataWord(0, i) << std::dec;
	for (u32 i = 0; i < VU1_MEMORY_SIZE; i += 4)
		if (expected.dataWord(1, i) != actual.dataWord(1, i))
			out << " vu1 data+0x" << std::hex << i << ": expected " << expected.dataWord(1, i) << " got " << actual.dataWord(1, i) << std::dec;
	return out.str();
}

// Captures the live machine after the instruction and compares it with the hand-made copy. The
// copy is not altered, so a test may keep editing the same one through a sequence of instructions.
// A mismatch is recorded without ending the test, so later cases still run.
void expectMachine(VuMachine& expected, const std::string& what)
{
	auto actual = VuMachine::Capture();
	const std::string differences = describeDifferences(expected, *actual);
	EXPECT_TRUE(differences.empty()) << what << ":" << differences;
}

// Through the unit's tables, as the pair step does.
void runLower(int unit, u32 word)
{
	// The handlers take no arguments and find their operands in this field, so it is set before
	// the dispatch. It also changes the record, which is why every expected copy gets the word in
	// its code field. The top seven bits of the word index the table.
	unitRegs(unit).code = word;
	(unit ? vu1LowerOpTable : vu0LowerOpTable)[word >> 25]();
}

void runLower(int unit, const char* mnemonic, const VuOperands& operands)
{
	runLower(unit, vuEncode(mnemonic, operands));
}

std::string label(int unit, const char* mnemonic)
{
	return std::string("VU") + std::to_string(unit) + " " + mnemonic;
}

class VuLowerTest : public ::testing::Test
{
protected:
	// The resets come before the fill, so the pattern is what the test starts from.
	void SetUp() override
	{
		MachineMemory::Reset();
		vuMemoryReset();
		refill();
	}

	// Between the cases of a table.
	static void refill()
	{
		// Both units are refilled even for a case that runs on one, because VU0 can store into
		// VU1's record.
		for (int unit = 0; unit < 2; ++unit)
			fill(unit);
	}

	// Every VF lane, VI slot and data word says where it is; VI slots carry a high half that a
	// 16-bit write must keep.
	static void fill(int unit)
	{
		VuRegisters& regs = unitRegs(unit);
		// Keeps the units apart: VF5 lane z holds 0x10f00502 on VU1 and 0x20f00502 on VU0, so a
		// read from the wrong unit, register or lane shows in the value.
		const u32 tag = unit ? 0x10000000 : 0x20000000;
		// VU0's window may have written VU1's VF0 and VI0 slots in an earlier case.
		setVector(regs.VF[0], 0, 0, 0, 0x3f800000);
		// The loops below start at register 1, so slot 0 is restored separately.
		setVector(regs.VI[0], 0, 0, 0, 0);
		for (u32 r = 1; r < 32; ++r)
			for (u32 lane = 0; lane < 4; ++lane)
				regs.VF[r].UL[lane] = tag | 0x00f00000 | r << 8 | lane;
		// Lane 0 of VI3 becomes 0xa5a50103: the 16-bit value is 0x0103, and 0xa5a5 above it
		// reveals a write that is too wide. The other three lanes are tagged like the VF lanes,
		// with 0xe0 in place of 0xf0.
		for (u32 r = 1; r < 32; ++r)
			for (u32 lane = 0; lane < 4; ++lane)
				regs.VI[r].UL[lane] = lane ? (tag | 0x00e00000 | r << 8 | lane) : (0xa5a50000 | (0x100 + r));
		// TPC is itself a VI slot, so it is cleared after the loop that has just filled it.
		regs.VI[VU_REG_TPC].UL[0] = 0;
		// Recognisable values for the branch and pending flag fields. An untaken branch, or an
		// instruction that has no business with the flags, must leave them as they are.
		regs.branchCountdown = 0x5eed;
		regs.branchTarget = 0xdeadbeef;
		regs.pendingStatus = 0xbeef0001;
		regs.pendingClip = 0xbeef0002;
		regs.pendingMac = 0xbeef0003;
		const u32 size = unit ? VU1_MEMORY_SIZE : VU0_MEMORY_SIZE;
		// A word holds its own byte offset under the unit's tag, so VU1's word at 0x3ff0 reads
		// 0xd1003ff0 and a wrong address can be read off the failure message.
		for (u32 offset = 0; offset < size; offset += 4)
			*reinterpret_cast<u32*>(regs.dataMem + offset) = (unit ? 0xd1000000 : 0xd0000000) | offset;
	}
};

struct IntegerCase
{
	const char* mnemonic;
	VuOperands operands;
	// Two registers to set before the run, A first and then B. Cases with a single source name the
	// same register and value twice.
	int presetA, valueA, presetB, valueB;
	int target;  // 0 when nothing may change
	u16 result;
};

TEST_F(VuLowerTest, IntegerArithmeticWrapsAtSixteenBitsAndSparesVi0)
{
	// The sums are taken modulo 0x10000: 2 + 0x7fff gives 0x8001 without saturating, 0xc000 +
	// 0x4001 gives 1, and 0 - 1 gives 0xffff. The cases with target 0 expect no register change at
	// all.
	const IntegerCase cases[] = {
		{"IADDIU", VuOperands().Ft(3).Fs(3).Imm(0x7fff), 3, 0x0002, 3, 0x0002, 3, 0x8001},
		{"ISUBIU", VuOperands().Ft(3).Fs(0).Imm(1), 3, 0x1234, 3, 0x1234, 3, 0xffff},
		{"IADDIU", VuOperands().Ft(4).Fs(5).Imm(0x4001), 5, 0xc000, 5, 0xc000, 4, 0x0001},
		{"IADDI", VuOperands().Ft(4).Fs(5).Imm(-16), 5, 20, 5, 20, 4, 4},
		{"IADDI", VuOperands().Ft(4).Fs(5).Imm(15), 5, 0xfff1, 5, 0xfff1, 4, 0},
		{"IADD", VuOperands().Fd(6).Fs(1).Ft(2), 1, 0xffff, 2, 2, 6, 1},
		{"ISUB", VuOperands().Fd(6).Fs(1).Ft(2), 1, 1, 2, 2, 6, 0xffff},
		{"IAND", VuOperands().Fd(6).Fs(1).Ft(2), 1, 0xf0f0, 2, 0x3c3c, 6, 0x3030},
		{"IOR", VuOperands().Fd(6).Fs(1).Ft(2), 1, 0xf000, 2, 0x000f, 6, 0xf00f},
		{"IADD", VuOperands().Fd(0).Fs(1).Ft(2), 1, 5, 2, 6, 0, 0},
		{"IADDI", VuOperands().Ft(0).Fs(1).Imm(3), 1, 5, 1, 5, 0, 0},
		{"IADDIU", VuOperands().Ft(16).Fs(1).Imm(3), 1, 5, 1, 5, 0, 0},  // field 16 is VI0
		{"ISUB", VuOperands().Fd(7).Fs(17).Ft(18), 1, 9, 2, 4, 7, 5},     // fields 17, 18 are VI1, VI2
	};
	for (int unit = 0; unit < 2; ++unit)
		for (const auto& c : cases)
		{
			refill();
			VuRegisters& regs = unitRegs(unit);
			regs.VI[c.presetA].US[0] = static_cast<u16>(c.valueA);
			regs.VI[c.presetB].US[0] = static_cast<u16>(c.valueB);
			// Taken after the presets and before the run, so the copy differs from the live
			// machine only by what is edited below.
			auto expected = VuMachine::Capture();
			expected->regs[unit].code = vuEncode(c.mnemonic, c.operands);
			if (c.target)
				expected->vi(unit, c.target) = c.result;
			runLower(unit, c.mnemonic, c.operands);
			expectMachine(*expected, label(unit, c.mnemonic));
		}
}

// Where a load reads or a store writes: VU0 data memory, VU1 data memory or VU1's record.
enum class Space
{
	// The first two values are told apart by a comparison with Vu1Data, whose result serves as the
	// unit index for dataWord.
	Vu0Data,
	Vu1Data,
	Vu1Regs,
};

// One qword load or store with its address already worked out by hand. The test does not repeat
// the address arithmetic, it only applies the listed offset.
struct AddressCase
{
	int unit;
	const char* mnemonic;
	VuOperands operands;
	// Register 0 means the index field selects VI0: nothing is preset, and no step is applied to
	// the expected copy.
	int base;
	u16 baseValue;
	Space space;
	u32 offset;     // byte offset of the qword moved, in that space
	// For the forms that do not step this repeats baseValue, so the test also shows that the index
	// was left alone.
	u16 baseAfter;  // the index register afterwards
};

TEST_F(VuLowerTest, LoadsAndStoresAddressWrapAndStepAsEachUnitDoes)
{
	const u32 all = VU_XYZW, xzw = VU_X | VU_Z | VU_W;
	const AddressCase cases[] = {
		// VU1: 16 KB, wrapping.
		{1, "LQ", VuOperands().Dest(all).Ft(2).Fs(3).Imm(2), 3, 0x3ff, Space::Vu1Data, 0x10, 0x3ff},
		{1, "LQ", VuOperands().Dest(all).Ft(2).Fs(3).Imm(-1), 3, 0, Space::Vu1Data, 0x3ff0, 0},
		{1, "LQ", VuOperands().Dest(xzw).Ft(2).Fs(3).Imm(0x10), 3, 0x7f0, Space::Vu1Data, 0x0000, 0x7f0},
		{1, "SQ", VuOperands().Dest(xzw).Fs(2).Ft(3).Imm(-2), 3, 0x0001, Space::Vu1Data, 0x3ff0, 1},
		// VU0: 4 KB, and bit 10 opens VU1's VF and VI slots.
		{0, "LQ", VuOperands().Dest(all).Ft(2).Fs(3).Imm(5), 3, 0x400, Space::Vu1Regs, 0x50, 0x400},
		{0, "SQ", VuOperands().Dest(all).Fs(2).Ft(3).Imm(1), 3, 0x420, Space::Vu1Regs, 0x210, 0x420},
		{0, "LQ", VuOperands().Dest(all).Ft(2).Fs(3).Imm(0), 3, 0x100, Space::Vu0Data, 0x00, 0x100},
		{0, "SQ", VuOperands().Dest(xzw).Fs(2).Ft(3).Imm(0x3f), 3, 0x0c1, Space::Vu0Data, 0x000, 0x0c1},
		{0, "LQI", VuOperands().Dest(all).Ft(2).Fs(3), 3, 0x43f, Space::Vu1Regs, 0x3f0, 0x440},
		// The stepping forms.
		{1, "LQI", VuOperands().Dest(all).Ft(2).Fs(3), 3, 0x3ff, Space::Vu1Data, 0x3ff0, 0x400},
		{1, "LQD", VuOperands().Dest(xzw).Ft(2).Fs(3), 3, 0x000, Space::Vu1Data, 0x3ff0, 0xffff},
		{1, "SQI", VuOperands().Dest(xzw).Fs(2).Ft(3), 3, 0x005, Space::Vu1Data, 0x50, 6},
		{1, "SQD", VuOperands().Dest(all).Fs(2).Ft(3), 3, 0x005, Space::Vu1Data, 0x40, 4},
		{0, "SQD", VuOperands().Dest(all).Fs(2).Ft(3), 3, 0x421, Space::Vu1Regs, 0x200, 0x420},
		// Nothing moved, the index still steps.
		{1, "LQI", VuOperands().Dest(all).Ft(0).Fs(3), 3, 0x005, Space::Vu1Data, 0x50, 6},
		{1, "LQI", VuOperands().Dest(0).Ft(2).Fs(3), 3, 0x005, Space::Vu1Data, 0x50, 6},
		{0, "LQD", VuOperands().Dest(all).Ft(0).Fs(3), 3, 0x005, Space::Vu0Data, 0x40, 4},
		{0, "SQI", VuOperands().Dest(0).Fs(2).Ft(3), 3, 0x005, Space::Vu0Data, 0x50, 6},
		{1, "SQD", VuOperands().Dest(0).Fs(2).Ft(3), 3, 0x005, Space::Vu1Data, 0x40, 4},
		// Field 16 is VI0: address 0, and VI0 stays 0.
		{1, "LQI", VuOperands().Dest(all).Ft(2).Fs(16), 0, 0, Space::Vu1Data, 0x00, 0},
		{0, "LQD", VuOperands().Dest(all).Ft(2).Fs(16), 0, 0, Space::Vu0Data, 0x00, 0},
		{1, "SQI", VuOperands().Dest(all).Fs(2).Ft(16), 0, 0, Space::Vu1Data, 0x00, 0},
		{0, "SQD", VuOperands().Dest(all).Fs(2).Ft(16), 0, 0, Space::Vu0Data, 0x00, 0},
		// SQ stores VF0 as it is.
		{1, "SQ", VuOperands().Dest(all).Fs(0).Ft(3).Imm(0), 3, 0x123, Space::Vu1Data, 0x1230, 0x123},
	};
	for (const auto& c : cases)
	{
		refill();
		VuRegisters& regs = unitRegs(c.unit);
		if (c.base)
			regs.VI[c.base].US[0] = c.baseValue;
		// Loads below take their value from this copy, which still holds the memory as it was
		// before the instruction.
		auto expected = VuMachine::Capture();
		const u32 word = vuEncode(c.mnemonic, c.operands);
		expected->regs[c.unit].code = word;
		// The store mnemonics in the table start with S and the loads with L, so the first letter
		// decides the direction.
		const bool store = c.mnemonic[0] == 'S';
		for (u32 lane = 0; lane < 4; ++lane)
		{
			// The mask has x in bit 3 and w in bit 0, so lane 0 is tested with 8 and lane 3 with
			// 1.
			if (!(c.operands.dest & (8 >> lane)))
				continue;
			// A reference into the expected copy: a store case assigns to it, a load case reads
			// from it.
			u32& memory = c.space == Space::Vu1Regs ? expected->vu1RegsWord(c.offset + lane * 4)
			                                        : expected->dataWord(c.space == Space::Vu1Data, c.offset + lane * 4);
			// The stored value comes from the live register, which the instruction has not touched
			// yet. Register fields are used directly as indices here, and a load into VF0 leaves
			// the copy unchanged.
			if (store)
				memory = regs.VF[c.operands.fs].UL[lane];
			else if (c.operands.ft)
				expected->regs[c.unit].VF[c.operands.ft].UL[lane] = memory;
		}
		// Applied even when no lane is selected or the target is VF0, because the index steps
		// whether or not data moves.
		if (c.base)
			expected->vi(c.unit, c.base) = c.baseAfter;
		runLower(c.unit, word);
		expectMachine(*expected, label(c.unit, c.mnemonic) + " base 0x" + std::to_string(c.baseValue));
	}
}

// For ILW with several lanes selected the last one wins. ISW writes the 16-bit value into each
// selected lane with a zero high half.
TEST_F(VuLowerTest, IntegerLoadsTakeTheLastLaneAndStoresZeroExtend)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		refill();
		VuRegisters& regs = unitRegs(unit);
		regs.VI[3].US[0] = 7;
		// One copy serves all five instructions below, so each step is checked on top of the
		// results of those before it.
		auto expected = VuMachine::Capture();
		const u32 ilw = vuEncode("ILW", VuOperands().Dest(VU_X | VU_W).Ft(4).Fs(3).Imm(1));
		expected->regs[unit].code = ilw;
		// Index 7 plus 1 is qword 8, byte 0x80. With x and w selected the word at 0x8c is taken,
		// and its low half 0x008c goes into VI4 under the untouched 0xa5a5.
		expected->vi(unit, 4) = static_cast<u16>(expected->dataWord(unit, 0x80 + 12));
		runLower(unit, ilw);
		expectMachine(*expected, label(unit, "ILW.xw"));

		const u32 ilwr = vuEncode("ILWR", VuOperands().Dest(VU_Y).Ft(5).Fs(3));
		expected->regs[unit].code = ilwr;
		expected->vi(unit, 5) = static_cast<u16>(expected->dataWord(unit, 0x70 + 4));
		runLower(unit, ilwr);
		expectMachine(*expected, label(unit, "ILWR.y"));

		// Field 16 stands for VI0, so only the code field may change.
		const u32 ilw0 = vuEncode("ILW", VuOperands().Dest(VU_XYZW).Ft(16).Fs(3));
		expected->regs[unit].code = ilw0;
		runLower(unit, ilw0);
		expectMachine(*expected, label(unit, "ILW into VI0"));

		// The high half 0xa5a5 must not reach memory, and the set bit 15 of 0x8123 would expose a
		// sign extension. The preset is repeated in the copy because it comes after the capture.
		regs.VI[4].UL[0] = 0xa5a58123;
		expected->regs[unit].VI[4].UL[0] = 0xa5a58123;
		const u32 isw = vuEncode("ISW", VuOperands().Dest(VU_XYZW).Ft(4).Fs(3).Imm(-2));
		expected->regs[unit].code = isw;
		// Index 7 minus 2 is qword 5, byte 0x50, and all four lanes receive the same word.
		for (u32 lane = 0; lane < 4; ++lane)
			expected->dataWord(unit, 0x50 + lane * 4) = 0x00008123;
		runLower(unit, isw);
		expectMachine(*expected, label(unit, "ISW.xyzw"));

		const u32 iswr = vuEncode("ISWR", VuOperands().Dest(VU_Z).Ft(4).Fs(3));
		expected->regs[unit].code = iswr;
		expected->dataWord(unit, 0x70 + 8) = 0x00008123;
		runLower(unit, iswr);
		expectMachine(*expected, label(unit, "ISWR.z"));
	}
}

TEST_F(VuLowerTest, MovesAndTheRandomRegister)
{
	// The VI slots that the random-register instructions and MFP work on.
	const int R = 20, P = 23;
	for (int unit = 0; unit < 2; ++unit)
	{
		refill();
		VuRegisters& regs = unitRegs(unit);
		auto expected = VuMachine::Capture();
		// The caller edits the expected copy first, then calls this to run the instruction and
		// compare. State carries over from call to call, so the order of the steps below matters.
		auto run = [&](const char* mnemonic, const VuOperands& operands) {
			expected->regs[unit].code = vuEncode(mnemonic, operands);
			runLower(unit, mnemonic, operands);
			expectMachine(*expected, label(unit, mnemonic));
		};
		// Writes the same four values to the live register and to its expected twin, so the preset
		// itself does not count as a difference.
		auto preset = [&](VuVector& now, VuVector& later, u32 x, u32 y, u32 z, u32 w) {
			const u32 v[4] = {x, y, z, w};
			for (int lane = 0; lane < 4; ++lane)
				now.UL[lane] = later.UL[lane] = v[lane];
		};
		VuVector* ev = expected->regs[unit].VF;

		preset(regs.VF[4], ev[4], 1, 2, 3, 4);
		// Source and target are the same register, so w must receive the old x: (1, 2, 3, 4)
		// becomes (2, 3, 4, 1). Reading x after it has been overwritten would give 2 in w.
		setVector(ev[4], 2, 3, 4, 1);
		run("MR32", VuOperands().Dest(VU_XYZW).Ft(4).Fs(4));
		// VF4 is now (2, 3, 4, 1), so x takes 3 and z takes 1, while y and w of VF5 keep their
		// fill values.
		ev[5].UL[0] = ev[4].UL[1];
		ev[5].UL[2] = ev[4].UL[3];
		run("MR32", VuOperands().Dest(VU_X | VU_Z).Ft(5).Fs(4));
		run("MR32", VuOperands().Dest(VU_XYZW).Ft(0).Fs(4));
		ev[6].UL[1] = ev[4].UL[1];
		run("MOVE", VuOperands().Dest(VU_Y).Ft(6).Fs(4));
		run("MOVE", VuOperands().Dest(VU_XYZW).Ft(0).Fs(4));

		// Set in both machines at once. Bit 15 is set, so MFIR has to sign-extend to 0xffff8000.
		// The next case, 0x7fff, extends with zeros and writes w alone.
		regs.VI[3].US[0] = expected->vi(unit, 3) = 0x8000;
		setVector(ev[7], 0xffff8000, 0xffff8000, 0xffff8000, 0xffff8000);
		run("MFIR", VuOperands().Dest(VU_XYZW).Ft(7).Fs(3));
		regs.VI[3].US[0] = expected->vi(unit, 3) = 0x7fff;
		ev[7].UL[3] = 0x00007fff;
		run("MFIR", VuOperands().Dest(VU_W).Ft(7).Fs(3));
		run("MFIR", VuOperands().Dest(VU_XYZW).Ft(0).Fs(3));

		// Raw bits, not a conversion.
		regs.VF[8].UL[3] = ev[8].UL[3] = 0x7f80c123;
		// The low 16 bits of 0x7f80c123. The second MTIR targets field 16, VI0, and must change
		// nothing.
		expected->vi(unit, 5) = 0xc123;
		run("MTIR", VuOperands().Ft(5).Fs(8).Fsf(VU_FW));
		run("MTIR", VuOperands().Ft(16).Fs(8).Fsf(VU_FW));

		// MFP reads the VI slot and not pendingP, so presetting the slot is enough here.
		regs.VI[P].UL[0] = expected->regs[unit].VI[P].UL[0] = 0xbf123456;
		ev[9].UL[0] = ev[9].UL[2] = 0xbf123456;
		run("MFP", VuOperands().Dest(VU_X | VU_Z).Ft(9));

		// An alias for the expected copy only. The live slot is preset separately wherever a step
		// needs a certain starting value.
		u32& r = expected->regs[unit].VI[R].UL[0];
		regs.VF[10].UL[0] = ev[10].UL[0] = 0xffffffff;
		// RINIT keeps the low 23 bits of the source and puts 0x3f800000 over them, so all ones
		// become 0x3fffffff.
		r = 0x3fffffff;
		run("RINIT", VuOperands().Fs(10).Fsf(VU_FX));
		regs.VF[10].UL[1] = ev[10].UL[1] = 0x00000003;
		regs.VI[R].UL[0] = 0x3f800001;
		// The fractions are combined: 1 xor 3 is 2, and the upper bits stay 0x3f800000.
		r = 0x3f800002;
		run("RXOR", VuOperands().Fs(10).Fsf(VU_FY));
		regs.VI[R].UL[0] = 0x3f800010;
		// With VF0 as target RNEXT does not advance the register, so the starting value is also
		// the expected one. RGET into VF0 has no effect either.
		r = 0x3f800010;
		run("RNEXT", VuOperands().Dest(VU_XYZW).Ft(0));
		run("RGET", VuOperands().Dest(VU_XYZW).Ft(0));
		// One step shifts the fraction left and feeds a bit in at the bottom: 0x10 becomes 0x20,
		// and the set bit 4 feeds back a 1, giving 0x21. The new value is what lands in VF11.
		r = 0x3f800021;
		setVector(ev[11], 0x3f800021, 0x3f800021, 0x3f800021, 0x3f800021);
		run("RNEXT", VuOperands().Dest(VU_XYZW).Ft(11));
		// Bit 22 feeds back: fraction 0x400000 becomes 0x000001 (bit 23 leaves the fraction).
		regs.VI[R].UL[0] = 0x3fc00000;
		r = 0x3f800001;
		ev[12].UL[1] = 0x3f800001;
		run("RNEXT", VuOperands().Dest(VU_Y).Ft(12));
		// RGET copies the value without stepping, so it equals what the RNEXT before it produced.
		ev[13].UL[3] = 0x3f800001;
		run("RGET", VuOperands().Dest(VU_W).Ft(13));
	}
}

struct FlagCase
{
	const char* mnemonic;
	VuOperands operands;
	u32 status, mac, clip;  // VI16-VI18 before
	u16 vi6;                // VI6 before, the FM* operand
	int target;             // VI written (0: none)
	u16 result;
};

TEST_F(VuLowerTest, FlagInstructionsReadTheCommittedFlagsAtTheirWidths)
{
	// The high bits in the presets lie outside the width each instruction reads. FSEQ sees 0xf123
	// as 0x123, and FMAND uses the low 16 bits of 0xabcd1234. FCEQ ignores the top byte of
	// 0xff123456. FCOR gives 1 only when flags and immediate together fill all 24 bits, so
	// 0xff7fffff with 0x800000 passes and with 0 fails. FCGET returns the low 12 bits.
	const FlagCase cases[] = {
		{"FSEQ", VuOperands().Ft(5).Imm(0x123), 0xf123, 0, 0, 0, 5, 1},
		{"FSEQ", VuOperands().Ft(5).Imm(0x124), 0xf123, 0, 0, 0, 5, 0},
		{"FSAND", VuOperands().Ft(5).Imm(0xfff), 0xffff, 0, 0, 0, 5, 0xfff},
		{"FSAND", VuOperands().Ft(5).Imm(0x802), 0x0803, 0, 0, 0, 5, 0x802},
		{"FSOR", VuOperands().Ft(5).Imm(0x800), 0xf001, 0, 0, 0, 5, 0x801},
		{"FSOR", VuOperands().Ft(0).Imm(0x800), 0xf001, 0, 0, 0, 0, 0},
		{"FMAND", VuOperands().Ft(5).Fs(6), 0, 0xabcd1234, 0, 0xffff, 5, 0x1234},
		{"FMOR", VuOperands().Ft(5).Fs(6), 0, 0x00010100, 0, 0x0001, 5, 0x0101},
		{"FMEQ", VuOperands().Ft(5).Fs(6), 0, 0x10005678, 0, 0x5678, 5, 1},
		{"FMEQ", VuOperands().Ft(5).Fs(6), 0, 0x10005678, 0, 0x5679, 5, 0},
		{"FCEQ", VuOperands().Imm(0x123456), 0, 0, 0xff123456, 0, 1, 1},
		{"FCEQ", VuOperands().Imm(0x123457), 0, 0, 0x00123456, 0, 1, 0},
		{"FCAND", VuOperands().Imm(0x000001), 0, 0, 0x01000000, 0, 1, 0},
		{"FCAND", VuOperands().Imm(0x800001), 0, 0, 0x00800000, 0, 1, 1},
		{"FCAND", VuOperands().Imm(0x000001), 0, 0, 0x00fffffe, 0, 1, 0},
		{"FCOR", VuOperands().Imm(0), 0, 0, 0x00ffffff, 0, 1, 1},
		{"FCOR", VuOperands().Imm(0x800000), 0, 0, 0xff7fffff, 0, 1, 1},
		{"FCOR", VuOperands().Imm(0), 0, 0, 0xff7fffff, 0, 1, 0},
		{"FCGET", VuOperands().Ft(5), 0, 0, 0xabcdef, 0, 5, 0xdef},
	};
	for (int unit = 0; unit < 2; ++unit)
		for (const auto& c : cases)
		{
			refill();
			VuRegisters& regs = unitRegs(unit);
			// The flag slots are written in full 32 bits so that these out-of-range bits are
			// present, while VI6 below gets its low half only.
			regs.VI[16].UL[0] = c.status;
			regs.VI[17].UL[0] = c.mac;
			regs.VI[18].UL[0] = c.clip;
			regs.VI[6].US[0] = c.vi6;
			auto expected = VuMachine::Capture();
			expected->regs[unit].code = vuEncode(c.mnemonic, c.operands);
			if (c.target)
				expected->vi(unit, c.target) = c.result;
			runLower(unit, c.mnemonic, c.operands);
			expectMachine(*expected, label(unit, c.mnemonic) + " imm " + std::to_string(c.operands.imm));
		}
}

TEST_F(VuLowerTest, FssetOnlySetsThePendingStatusAndFcsetWritesClipAtOnce)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		refill();
		VuRegisters& regs = unitRegs(unit);
		regs.VI[16].UL[0] = 0x03;
		regs.VI[18].UL[0] = 0x12345678;
		auto expected = VuMachine::Capture();
		// Bits 6-11 come from the immediate and bits 0-5 from VI16: 0xfc0 with 0x03 gives 0xfc3.
		// VI16 itself stays 0x03 in the copy, because the instruction alone does not commit the
		// status.
		expected->regs[unit].pendingStatus = 0xfc3;
		expected->regs[unit].code = vuEncode("FSSET", VuOperands().Imm(0xfc0));
		runLower(unit, "FSSET", VuOperands().Imm(0xfc0));
		expectMachine(*expected, label(unit, "FSSET 0xfc0"));

		// The six current bits come from VI16, never from the immediate.
		regs.VI[16].UL[0] = expected->regs[unit].VI[16].UL[0] = 0xfff;
		// The immediate contributes 0x040 and VI16 contributes 0x03f.
		expected->regs[unit].pendingStatus = 0x07f;
		expected->regs[unit].code = vuEncode("FSSET", VuOperands().Imm(0x07f));
		runLower(unit, "FSSET", VuOperands().Imm(0x07f));
		expectMachine(*expected, label(unit, "FSSET 0x07f"));

		// The immediate's own low six bits are dropped: 0x0bd gives 0x080 over VI16's 0x005.
		regs.VI[16].UL[0] = expected->regs[unit].VI[16].UL[0] = 0x005;
		expected->regs[unit].pendingStatus = 0x085;
		expected->regs[unit].code = vuEncode("FSSET", VuOperands().Imm(0x0bd));
		runLower(unit, "FSSET", VuOperands().Imm(0x0bd));
		expectMachine(*expected, label(unit, "FSSET 0x0bd"));

		// Unlike FSSET, both the pending and the visible clip flags change, and the old 0x12345678
		// in VI18 is replaced in full, top byte included.
		expected->regs[unit].pendingClip = 0xabcdef;
		expected->regs[unit].VI[18].UL[0] = 0x00abcdef;
		expected->regs[unit].code = vuEncode("FCSET", VuOperands().Imm(0xabcdef));
		runLower(unit, "FCSET", VuOperands().Imm(0xabcdef));
		expectMachine(*expected, label(unit, "FCSET"));
	}
}

// The pair step's FMAC entry carries FSSET's pending status into VI16 three cycles later.
TEST_F(VuLowerTest, FssetReachesTheStatusRegisterWhenItsEntryRetires)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		VuRegisters& regs = unitRegs(unit);
		regs.VI[16].UL[0] = 0x03;
		// The entry is added at cycle 10, so three cycles later is 13. The check at 12 shows that
		// it does not retire early.
		regs.cycle = 10;
		runLower(unit, "FSSET", VuOperands().Imm(0xfc0));
		// Follows runLower, which has left the instruction word in the record's code field and the
		// new status in pendingStatus.
		VuRegUsage usage{};
		vuUsageLower(regs, usage);
		vuAddFmacEntry(regs, usage);
		regs.cycle = 12;
		vuTestPipes(regs);
		EXPECT_EQ(0x03u, regs.VI[16].UL[0]) << unit;
		regs.cycle = 13;
		vuTestPipes(regs);
		EXPECT_EQ(0xfc3u, regs.VI[16].UL[0]) << unit;
	}
}

struct BranchCase
{
	int unit;
	const char* mnemonic;
	VuOperands operands;
	// A byte address. Targets and links are counted from here and not from the branch itself.
	u32 tpc;  // already past the branch
	int presetA;
	u16 valueA;
	int presetB;
	u16 valueB;
	bool taken;
	// Byte address expected in branchTarget. It is not looked at when the branch is not taken.
	u32 target;
	// Zero when no link is expected, which includes BAL with VI0 as its link register.
	int linkReg;
	u16 link;
};

TEST_F(VuLowerTest, BranchesSetTargetAndLinkOrChangeNothing)
{
	// Offsets count 8-byte pairs: 0x48 + 3 * 8 = 0x60, and the link is (0x48 + 8) / 8 = 0x0a. B
	// wraps at the unit's size, so 8 - 16 becomes 0x3ff8 on VU1 and 0x0ff8 on VU0, but JR leaves
	// 0xffff * 8 = 0x7fff8 unwrapped. JALR with one register for both roles must read the target
	// before writing the link. IBEZ is taken for 5 as well as 0 and refused for 0x8000: it tests
	// for zero or above.
	const BranchCase cases[] = {
		{1, "BAL", VuOperands().Ft(15).Imm(3), 0x48, 0, 0, 0, 0, true, 0x60, 15, 0x0a},
		{0, "BAL", VuOperands().Ft(15).Imm(-9), 0x48, 0, 0, 0, 0, true, 0x00, 15, 0x0a},
		{1, "BAL", VuOperands().Ft(0).Imm(1), 0x108, 0, 0, 0, 0, true, 0x110, 0, 0},
		{1, "B", VuOperands().Imm(-1), 0x08, 0, 0, 0, 0, true, 0x0000, 0, 0},
		{1, "B", VuOperands().Imm(-2), 0x08, 0, 0, 0, 0, true, 0x3ff8, 0, 0},
		{0, "B", VuOperands().Imm(-2), 0x08, 0, 0, 0, 0, true, 0x0ff8, 0, 0},
		{0, "B", VuOperands().Imm(0x3ff), 0xff8, 0, 0, 0, 0, true, 0xff0, 0, 0},
		{1, "JR", VuOperands().Fs(3), 0x48, 3, 0x0800, 0, 0, true, 0x4000, 0, 0},
		{0, "JR", VuOperands().Fs(3), 0x48, 3, 0xffff, 0, 0, true, 0x7fff8, 0, 0},
		{1, "JALR", VuOperands().Ft(3).Fs(3), 0x48, 3, 0x0010, 0, 0, true, 0x80, 3, 0x0a},
		{0, "JALR", VuOperands().Ft(4).Fs(3), 0x1008, 3, 0x0001, 0, 0, true, 0x08, 4, 0x0202},
		{1, "IBEQ", VuOperands().Ft(1).Fs(2).Imm(4), 0x48, 1, 0x1234, 2, 0x1234, true, 0x68, 0, 0},
		{0, "IBEQ", VuOperands().Ft(1).Fs(2).Imm(4), 0x48, 1, 0x1234, 2, 0x1235, false, 0, 0, 0},
		{1, "IBNE", VuOperands().Ft(1).Fs(2).Imm(4), 0x48, 1, 0x1234, 2, 0x1234, false, 0, 0, 0},
		{0, "IBNE", VuOperands().Ft(1).Fs(2).Imm(-4), 0x48, 1, 0x8000, 2, 0x0000, true, 0x28, 0, 0},
		{1, "IBEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 5, 0, 0, true, 0x50, 0, 0},
		{0, "IBEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0, 0, 0, true, 0x50, 0, 0},
		{1, "IBEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0x8000, 0, 0, false, 0, 0, 0},
		{1, "IBLTZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0xffff, 0, 0, true, 0x50, 0, 0},
		{0, "IBLTZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0x7fff, 0, 0, false, 0, 0, 0},
		{1, "IBGTZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 1, 0, 0, true, 0x50, 0, 0},
		{0, "IBGTZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0, 0, 0, false, 0, 0, 0},
		{1, "IBLEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0, 0, 0, true, 0x50, 0, 0},
		{0, "IBLEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 0x8000, 0, 0, true, 0x50, 0, 0},
		{1, "IBLEZ", VuOperands().Fs(3).Imm(1), 0x48, 3, 1, 0, 0, false, 0, 0, 0},
	};
	for (const auto& c : cases)
	{
		refill();
		VuRegisters& regs = unitRegs(c.unit);
		// Set after the refill, which puts TPC back to 0.
		regs.VI[VU_REG_TPC].UL[0] = c.tpc;
		if (c.presetA)
			regs.VI[c.presetA].US[0] = c.valueA;
		if (c.presetB)
			regs.VI[c.presetB].US[0] = c.valueB;
		auto expected = VuMachine::Capture();
		expected->regs[c.unit].code = vuEncode(c.mnemonic, c.operands);
		if (c.taken)
		{
			// A taken branch only arms the countdown and the target, and TPC stays as preset. For
			// an untaken one the copy keeps 0x5eed and 0xdeadbeef from the fill.
			expected->regs[c.unit].branchCountdown = 2;
			expected->regs[c.unit].branchTarget = c.target;
		}
		if (c.linkReg)
			expected->vi(c.unit, c.linkReg) = c.link;
		runLower(c.unit, c.mnemonic, c.operands);
		expectMachine(*expected, label(c.unit, c.mnemonic) + " at tpc " + std::to_string(c.tpc));
	}
}

TEST_F(VuLowerTest, XtopAndXitopReadTheirVifsRegisters)
{
	// These values are wider than 16 bits, so the results also show the truncation: 0x00012345 is
	// read as 0x2345.
	eeHwRegs.Word(0x10003ce0) = 0x00012345;  // VIF1 TOP
	eeHwRegs.Word(0x10003cd0) = 0x000203ff;  // VIF1 ITOP
	eeHwRegs.Word(0x100038d0) = 0x000300ab;  // VIF0 ITOP
	const struct
	{
		int unit;
		const char* mnemonic;
		int target;
		u16 result;
	} cases[] = {
		{1, "XTOP", 5, 0x2345},
		{1, "XITOP", 5, 0x03ff},
		{0, "XITOP", 5, 0x00ab},
		{0, "XTOP", 0, 0},
		{1, "XTOP", 0, 0},  // it 0
	};
	for (const auto& c : cases)
	{
		refill();
		auto expected = VuMachine::Capture();
		// Target 0 covers two situations. On VU1 the field is 16, which is VI0. On VU0 XTOP names
		// VI5, and still no register may change.
		const VuOperands operands = VuOperands().Ft(c.unit == 1 && c.target == 0 ? 16 : 5);
		expected->regs[c.unit].code = vuEncode(c.mnemonic, operands);
		if (c.target)
			expected->vi(c.unit, c.target) = c.result;
		runLower(c.unit, c.mnemonic, operands);
		expectMachine(*expected, label(c.unit, c.mnemonic));
	}
	// Put back to 0 so that the values do not carry over into tests that run later.
	eeHwRegs.Word(0x10003ce0) = eeHwRegs.Word(0x10003cd0) = eeHwRegs.Word(0x100038d0) = 0;
}

// The divider and the EFU sit in the special tables: a quotient reaches pendingQ, a sum pendingP.
TEST_F(VuLowerTest, DividerAndEfuInstructionsAreReachedThroughTheTables)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		refill();
		VuRegisters& regs = unitRegs(unit);
		// DIV takes fs.y over ft.z, 3 / 2 = 1.5. The two source lanes differ, so both lane
		// selectors are exercised.
		regs.VF[2].UL[1] = 0x40400000;  // 3
		regs.VF[3].UL[2] = 0x40000000;  // 2
		runLower(unit, "DIV", VuOperands().Fs(2).Fsf(VU_FY).Ft(3).Ftf(VU_FZ));
		EXPECT_EQ(0x3fc00000u, regs.pendingQ.UL[0]) << unit;
		// SQRT takes its operand from ft, here 2, and overwrites the quotient in pendingQ.
		runLower(unit, "SQRT", VuOperands().Ft(3).Ftf(VU_FZ));
		EXPECT_EQ(0x3fb504f3u, regs.pendingQ.UL[0]) << unit;
		// ESUM adds the four lanes, 1 + 2 + 3 + 4. ERCPR afterwards uses w alone, 1 / 4.
		setVector(regs.VF[4], 0x3f800000, 0x40000000, 0x40400000, 0x40800000);
		runLower(unit, "ESUM", VuOperands().Fs(4));
		EXPECT_EQ(0x41200000u, regs.pendingP.UL[0]) << unit;  // 10
		runLower(unit, "ERCPR", VuOperands().Fs(4).Fsf(VU_FW));
		EXPECT_EQ(0x3e800000u, regs.pendingP.UL[0]) << unit;  // 0.25
	}
}

TEST_F(VuLowerTest, UnassignedSlotsDoNothing)
{
	// Opcodes from the top seven bits of the word. Opcode 0x40 leads on to the tables listed next.
	const std::vector<u32> mainAssigned = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
		0x16, 0x17, 0x18, 0x1a, 0x1b, 0x1c, 0x20, 0x21, 0x24, 0x25, 0x28, 0x29, 0x2c, 0x2d, 0x2e, 0x2f, 0x40};
	// Selected by the low six bits under opcode 0x40. The values 0x3c to 0x3f lead to the four
	// special tables.
	const std::vector<u32> opAssigned = {0x30, 0x31, 0x32, 0x34, 0x35, 0x3c, 0x3d, 0x3e, 0x3f};
	// Indexed by the low two bits of the word, with the entry number in bits 6-10. A slot that
	// gains an instruction must be added to its list, or the test will expect that instruction to
	// do nothing.
	const std::vector<u32> specialAssigned[4] = {
		{0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f},
		{0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x1a, 0x1c, 0x1d, 0x1e, 0x1f},
		{0x0d, 0x0e, 0x0f, 0x10, 0x1c, 0x1d, 0x1e, 0x1f},
		{0x0d, 0x0f, 0x10, 0x1c}};  // WAITQ (0x0e) and WAITP (0x1e) do nothing either
	auto assigned = [](const std::vector<u32>& list, u32 slot) {
		for (u32 s : list)
			if (s == slot)
				return true;
		return false;
	};
	std::vector<u32> words;
	const u32 noise = 0x01fff7c0;  // every operand bit apart from the sub-opcodes
	for (u32 op = 0; op < 128; ++op)
		if (!assigned(mainAssigned, op))
			words.push_back(op << 25 | noise | 0x3f);
	// The sub-opcode sits in the low six bits, and 0x80000000 is opcode 0x40 shifted up by 25. The
	// special-table field in bits 6-10 is cleared.
	for (u32 sub = 0; sub < 64; ++sub)
		if (!assigned(opAssigned, sub))
			words.push_back(0x80000000 | (noise & ~0x7c0u) | sub);
	// For table 1 and slot 0x19 this builds 0x80000000 | 0x01fff800 | 0x640 | 0x3d = 0x81fffe7d.
	for (u32 table = 0; table < 4; ++table)
		for (u32 sub = 0; sub < 32; ++sub)
			if (!assigned(specialAssigned[table], sub))
				words.push_back(0x80000000 | 0x01fff800 | sub << 6 | 0x3c | table);
	for (int unit = 0; unit < 2; ++unit)
		for (u32 word : words)
		{
			refill();
			auto expected = VuMachine::Capture();
			// The code field is written by the dispatch itself, so it is the one difference an
			// empty slot may show.
			expected->regs[unit].code = word;
			runLower(unit, word);
			expectMachine(*expected, label(unit, "word") + " " + std::to_string(word));
		}
}

// XGKICK into the real GS ring: the GS thread hands each packet to the recording GS plug-in,
// which logs its size and CRC-32.
class VuXgkickTest : public VuLowerTest
{
protected:
	void SetUp() override
	{
		// The base fixture has to run as well, since it resets and fills the memories the packets
		// are built in.
		VuLowerTest::SetUp();
		gifPathReset();
	}

	Watchdog watchdog{60, "XGKICK into the GS ring"};

	// The address counts qwords, and only the low half of VI3 is set.
	static void kick(u16 address)
	{
		vu1Regs.VI[3].US[0] = address;
		runLower(1, "XGKICK", VuOperands().Fs(3));
	}

	// An IMAGE tag at a data-memory qword that announces nloop data qwords.
	static void imageTag(u32 qword, u32 nloop, bool eop)
	{
		// The first word holds the count in bits 0-14 and the end flag in bit 15, so 0x1f with eop
		// gives 0x801f. The 2 in bits 26-27 of the second word selects IMAGE. The whole packet is
		// one qword longer than nloop because of the tag.
		u32 tag[4] = {(nloop & 0x7fff) | (eop ? 0x8000u : 0), 2u << 26, 0, 0};
		std::memcpy(vu1Regs.dataMem + qword * 16, tag, 16);
	}

	// The transfer line of count qwords of data memory from qword first on, wrapping at its end.
	static std::string transferOf(u32 first, u32 count)
	{
		// Reads data memory when called, so a test has to build the expected line before it
		// changes the packet's bytes.
		std::vector<u8> bytes(count * 16);
		for (u32 q = 0; q < count; ++q)
			std::memcpy(&bytes[q * 16], vu1Regs.dataMem + ((first + q) & 0x3ff) * 16, 16);
		return "GSgifTransfer1 " + std::to_string(count) + " " + GsThreadSession::GifCrc(bytes.data(), count);
	}
};

TEST_F(VuXgkickTest, DrainsThePipelinesThenCopiesAWrappingPacketAtOnce)
{
	GsThreadSession gs;
	vu1Regs.cycle = 100;
	// Puts both units in flight so that the kick has something to drain. The second slot decides
	// the final cycle: 98 + 20 = 118, the value checked below.
	vu1Regs.fdivSlot = {1, 0x40490fdb, 100, 7, 0};
	vu1Regs.efuSlot = {1, 0x3f000000, 98, 20};
	// 0x20 qwords from 0x10 qwords before the end of data memory.
	imageTag(0x3f0, 0x1f, true);
	// The tag and 0x1f data qwords make 0x20: half from the end of memory, half from its start.
	const std::string expected = transferOf(0x3f0, 0x20);
	kick(0x43f0);  // VI x 16 is masked to the 16 KB

	EXPECT_EQ(0x40490fdbu, vu1Regs.VI[22].UL[0]) << "Q final";
	EXPECT_EQ(0x3f000000u, vu1Regs.VI[23].UL[0]) << "P final";
	EXPECT_EQ(0u, vu1Regs.fdivSlot.enabled);
	EXPECT_EQ(0u, vu1Regs.efuSlot.enabled);
	// A lower bound: the kick has to wait for the slower unit, and may end later than that.
	EXPECT_GE(vu1Regs.cycle, 118u);

	// A later write to data memory does not reach the packet sent.
	std::memset(vu1Regs.dataMem + 0x3f00, 0x11, 0x100);
	// The two fills cover 0x10 qwords each, exactly the two pieces of the packet. They come before
	// the log is read, so a transfer still pointing into data memory could carry the changed
	// bytes.
	std::memset(vu1Regs.dataMem, 0x22, 0x100);
	// A single entry is expected although the packet wraps, so the two pieces must arrive joined.
	EXPECT_EQ(std::vector<std::string>{expected}, gs.Calls({"GSgifTransfer1"}));
}

TEST_F(VuXgkickTest, APacketWithinTheMemoryIsOnePiece)
{
	GsThreadSession gs;
	imageTag(0x12, 2, true);
	kick(0x12);
	EXPECT_EQ(std::vector<std::string>{transferOf(0x12, 3)}, gs.Calls({"GSgifTransfer1"}));
}

// Tags that claim more than the memory send at most its 1024 qwords, wrapping once, with the
// parser's warning: a packet that wraps stops at 1023, one from the start takes the whole memory.
TEST_F(VuXgkickTest, NeverSendsMoreThanTheDataMemory)
{
	GsThreadSession gs;
	for (const u16 address : {0x3f0, 0x000, 0x200})
	{
		// State from the previous address is dropped: the memory pattern with its old tag, the GIF
		// path and the recorded calls.
		refill();
		gifPathReset();
		gs.ClearCalls();
		imageTag(address, 0x7fff, false);
		// 0x400 qwords are the full 16 KB. The other two starting points stop one qword short of
		// it.
		const std::string expected = transferOf(address, address == 0 ? 0x400 : 0x3ff);
		// Has to exist before the kick to catch the warning, and being local to the loop body it
		// counts for one address only.
		ConsoleCapture console;
		kick(address);
		EXPECT_EQ(std::vector<std::string>{expected}, gs.Calls({"GSgifTransfer1"})) << address;
		EXPECT_EQ(1, console.Count("GIFTAG error")) << address;
	}
}

TEST_F(VuXgkickTest, DoesNothingOnVu0)
{
	GsThreadSession gs;
	vu0Regs.VI[3].US[0] = 0x10;
	// Taken after the index is preset, so the code field is the one change allowed. The empty
	// transfer log below confirms that nothing reached the GS either.
	auto expected = VuMachine::Capture();
	expected->regs[0].code = vuEncode("XGKICK", VuOperands().Fs(3));
	runLower(0, "XGKICK", VuOperands().Fs(3));
	expectMachine(*expected, "VU0 XGKICK");
	EXPECT_TRUE(gs.Calls({"GSgifTransfer1"}).empty());
}

} // namespace
