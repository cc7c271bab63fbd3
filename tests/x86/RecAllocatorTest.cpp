// The host register allocator, by running the code it emits against values computed here:
// GPR 0 without a load, byte registers, known constants stored before a load, 16-bit VI
// homes, VF values written in some lanes, the XMM error line, and the eviction order.
#include "EmitterHarness.h"
#include "GeneratedCode.h"
#include "ConsoleCapture.h"

#include "x86/RecAllocator.h"
#include "x86/RecConstants.h"
#include "x86/superVU/SuperVu.h"

#include "ee/R5900.h"
#include "vu/VuRegisters.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
	// Generated code stores the content of a slot here so that the test can read it afterwards.
	// The alignment is needed because xMOVAPS_m128_xmm faults on an address that is not a multiple
	// of 16.
	alignas(16) R5900Quad loaded;

	class RecAllocatorTest : public ::testing::Test
	{
	protected:
		GeneratedCode code;
		EeInstInfo info;

		void SetUp() override { ResetTranslationState(); }
		void TearDown() override { ResetTranslationState(); }

		// Puts the slot tables, the constant masks and the instruction info into a known start
		// state. Tests that loop over cases call it again per case, since allocations and flushes
		// leave their traces in these globals.
		void ResetTranslationState()
		{
			recSlotsResetAll();
			// Bit 0 stands for GPR 0: known, with the value zero set below, and already flushed,
			// so a flush has nothing to store for it.
			eeConstKnown = eeConstFlushed = 1;
			std::memset(eeConstValues, 0, sizeof(eeConstValues));
			eeInstInfoInit(&info);
			// The allocator reads usage through this pointer, so the eviction tests steer it by
			// writing to info.usage.
			eeCurInstInfo = &info;
			// VF slots find their home through this pointer. The VF test therefore looks for its
			// results in vu0Regs.
			superVuCurrentRegs = &vu0Regs;
			std::memset(&loaded, 0, sizeof(loaded));
		}
	};

	// Spells an absolute address the way the disassembler prints it, so that expected texts can be
	// built from the address of a variable.
	std::string Address(const void* p)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(p)));
		return text;
	}
}

TEST_F(RecAllocatorTest, Gpr0IsZeroedWithoutALoad)
{
	eeRegs.gpr[0].UL[0] = 0xDEADBEEF; // never read
	EmitterHarness::AsmOracle oracle;
	oracle.ExpectAsmText("x86", [&] { recSlotsResetAll(); x86SlotAlloc(-1, X86Type_Gpr, 0, SlotMode_Read); }, "xor ecx, ecx");
	oracle.ExpectAsmText("mmx", [&] { recSlotsResetAll(); mmxSlotAlloc(0, SlotMode_Read); }, "pxor mm0, mm0");
	oracle.ExpectAsmText("xmm", [&] { recSlotsResetAll(); xmmSlotAllocGpr(0, SlotMode_Read); }, "pxor xmm0, xmm0");
	// A slot mapped for writing holds no loaded value yet. The Write request emits nothing, and
	// the later find with Read has to produce the zero, so the text holds a single xor.
	oracle.ExpectAsmText("x86 found unloaded", [&] {
		recSlotsResetAll();
		const int slot = x86SlotAlloc(-1, X86Type_Gpr, 0, SlotMode_Write);
		x86SlotFind(X86Type_Gpr, 0, SlotMode_Read);
		EXPECT_EQ(1, slot);
	}, "xor ecx, ecx");
	oracle.Run();
	eeRegs.gpr[0].UL[0] = 0;
}

TEST_F(RecAllocatorTest, ByteRegisterRequestsNeverYieldEsiOrEdi)
{
	// Every slot state leaves only ECX, EDX or EBX, or nothing.
	for (int nextPick = 0; nextPick < 8; nextPick++)
	{
		recSlotsResetAll();
		// Starts the round robin at each of the eight positions, including those of ESP, EBP, ESI
		// and EDI, which a byte request has to step over.
		x86SlotNextPick = static_cast<u8>(nextPick);
		for (int round = 0; round < 4; round++)
		{
			// The slots stay needed because nothing clears that flag between rounds. Three
			// requests thus use up ECX, EDX and EBX, and the fourth finds nothing it may evict.
			const int slot = x86SlotAlloc(-1, X86Type_Temp, 0, SlotMode_Write | SlotMode_ByteReg);
			if (round < 3)
				EXPECT_TRUE(slot >= 1 && slot <= 3) << "slot " << slot << " from " << nextPick;
			else
				EXPECT_EQ(-1, slot) << "all byte registers needed";
		}
	}
	// ESI and EDI are free, yet never given.
	EXPECT_FALSE(x86Slots[6].inUse || x86Slots[7].inUse);
	// Without the byte request they are.
	EXPECT_EQ(6, x86SlotPickFree(SlotMode_Write));
}

TEST_F(RecAllocatorTest, DirtyValueInEsiMovesToAByteRegisterAndStaysDirty)
{
	// A stale home value that tells the outcomes apart: 0x11111111 left at the end means no store
	// took place, 0 means the store came from ESI, and 0xABCD is right.
	eeRegs.gpr[7].UL[0] = 0x11111111;
	// The lambda runs while code is being emitted, so its checks on x86Slots see the translation
	// state. The moves and stores it emits happen later, in GeneratedCode::Run.
	const u8* entry = code.Routine([&] {
		const int esiSlot = x86SlotAlloc(esi.Id, X86Type_Gpr, 7, SlotMode_Write);
		ASSERT_EQ(esi.Id, esiSlot);
		xMOV_r32_imm32(esi.Id, 0x0000ABCD); // the instruction's result
		// Ends the instruction that wrote ESI, as a translator would before the next instruction
		// asks for its slots.
		x86SlotsClearNeeded();

		const int byteSlot = x86SlotAlloc(-1, X86Type_Gpr, 7, SlotMode_Read | SlotMode_ByteReg);
		ASSERT_TRUE(byteSlot >= 1 && byteSlot <= 3) << byteSlot;
		EXPECT_FALSE(x86Slots[esi.Id].inUse);
		EXPECT_TRUE(x86Slots[byteSlot].mode & SlotMode_Write) << "the dirty bit moved along";
		xMOV_r32_imm32(esi.Id, 0); // ESI no longer holds the value
		// Freeing a dirty slot emits the store to its home. The store must use the byte register,
		// as ESI has just been overwritten.
		x86SlotFree(byteSlot);
	});
	GeneratedCode::Run(entry);
	EXPECT_EQ(0x0000ABCDu, eeRegs.gpr[7].UL[0]);
}

TEST_F(RecAllocatorTest, KnownConstantIsStoredBeforeAnySlotLoadsIt)
{
	struct Loader
	{
		const char* name;
		// A plain function pointer, so the lambdas below capture nothing and store to the
		// namespace-level variable instead of a local one.
		void (*emit)();
		bool wholeRegister;
	};
	const Loader loaders[] = {
		{"x86", [] { xMOV_m32_r32(reinterpret_cast<uptr>(&loaded.UL[0]), x86SlotAlloc(-1, X86Type_Gpr, 9, SlotMode_Read)); }, false},
		{"mmx", [] {
			xMOVQ_m64_mm(reinterpret_cast<uptr>(&loaded), mmxSlotAlloc(9, SlotMode_Read));
			// MMX registers share the x87 register stack. Without EMMS the stack would look full
			// to floating-point code that runs after the routine.
			xEMMS();
		}, false},
		{"xmm", [] { xMOVAPS_m128_xmm(reinterpret_cast<uptr>(&loaded), xmmSlotAllocGpr(9, SlotMode_Read)); }, true},
	};
	for (const Loader& loader : loaders)
	{
		ResetTranslationState();
		// Marks GPR 9 as known but not flushed: its bit in eeConstFlushed stays clear, so memory
		// is out of date until the allocator stores the constant.
		eeConstKnown |= 1u << 9;
		eeConstValues[9].UL[0] = 0x11223344;
		eeConstValues[9].UL[1] = 0x55667788;
		// Differs from the constant in both words, so a load that skipped the store would bring
		// back 0xDEADDEAD.
		eeRegs.gpr[9].UD[0] = 0xDEADDEADDEADDEADull;
		eeRegs.gpr[9].UD[1] = 0xBBBBBBBBAAAAAAAAull;
		GeneratedCode::Run(code.Routine(loader.emit));

		// Both words must be stored even for the x86 slot, which loads just the low one. Once the
		// flushed bit is set, later code relies on memory for the high word too.
		EXPECT_EQ(0x5566778811223344ull, eeRegs.gpr[9].UD[0]) << loader.name;
		EXPECT_TRUE(eeConstFlushed & (1u << 9)) << loader.name;
		EXPECT_EQ(0x11223344u, loaded.UL[0]) << loader.name;
		if (loader.wholeRegister)
		{
			EXPECT_EQ(0x55667788u, loaded.UL[1]) << loader.name;
			EXPECT_EQ(0xBBBBBBBBAAAAAAAAull, loaded.UD[1]) << loader.name << ": upper half from memory";
		}
	}

	// Mapping a GPR into XMM for writing ends its known value.
	ResetTranslationState();
	// A write through XMM makes the tracked constant obsolete. If the bit stayed set, a later
	// flush could store the old constant over the new value.
	eeConstKnown |= 1u << 12;
	xmmSlotAllocGpr(12, SlotMode_Write);
	EXPECT_FALSE(eeConstKnown & (1u << 12));
}

TEST_F(RecAllocatorTest, ViHomesBelow16AreSixteenBitsWide)
{
	const struct
	{
		int type;
		int reg;
		VuRegisters* vu;
		// With a 16-bit home the store replaces the low half alone: 0xAAAA5555 becomes 0xAAAA8765.
		// With a 32-bit home the whole word becomes 0x12348765.
		u32 afterStore; // VI word after storing 0x12348765 over 0xAAAA5555
		// A load from a 16-bit home is zero-extended, so 0xAAAA5555 gives 0x00005555 and the upper
		// half of the word is ignored.
		u32 afterLoad;  // what a load of 0xAAAA5555 gives
	} cases[] = {
		{X86Type_Vi, 5, &vu0Regs, 0xAAAA8765, 0x00005555},
		{X86Type_Vi, 15, &vu0Regs, 0xAAAA8765, 0x00005555},
		{X86Type_Vi, 16, &vu0Regs, 0x12348765, 0xAAAA5555},
		{X86Type_Vi, 20, &vu0Regs, 0x12348765, 0xAAAA5555},
		{X86Type_Vi | X86Type_Vu1, 3, &vu1Regs, 0xAAAA8765, 0x00005555},
		{X86Type_VuQ, 0, &vu0Regs, 0x12348765, 0xAAAA5555},
	};
	for (const auto& c : cases)
	{
		// Q is asked for as register 0 of its own type, but its home is VI word 22. The VU1 bit is
		// masked off before the comparison because it selects the unit and not the kind of
		// register.
		const int index = (c.type & ~X86Type_Vu1) == X86Type_VuQ ? 22 : c.reg;
		u32& word = c.vu->VI[index].UL[0];
		word = 0xAAAA5555;
		ResetTranslationState();
		GeneratedCode::Run(code.Routine([&] {
			const int slot = x86SlotAlloc(-1, c.type, c.reg, SlotMode_Read);
			// Saves the loaded value first, since the write mapping below may be given the same
			// host register.
			xMOV_m32_r32(reinterpret_cast<uptr>(&loaded.UL[0]), slot);
			x86SlotDelete(c.type, c.reg, 2);
			const int written = x86SlotAlloc(-1, c.type, c.reg, SlotMode_Write);
			// Fills all 32 bits of the host register, so a store that is too wide shows up in the
			// upper half of the home word.
			xMOV_r32_imm32(written, 0x12348765);
			x86SlotFree(written);
		}));
		EXPECT_EQ(c.afterLoad, loaded.UL[0]) << "type " << c.type << " reg " << c.reg;
		EXPECT_EQ(c.afterStore, word) << "type " << c.type << " reg " << c.reg;
		// The VU registers are global, so the word is zeroed for the tests that follow.
		word = 0;
	}
	// VI 0 reads as zero.
	EmitterHarness::AsmOracle oracle;
	oracle.ExpectAsmText("VI 0", [&] { recSlotsResetAll(); x86SlotAlloc(-1, X86Type_Vi, 0, SlotMode_Read); }, "xor ecx, ecx");
	oracle.Run();
}

TEST_F(RecAllocatorTest, VfWrittenInSomeLanesStoresOnlyThoseAndAnOldValueNone)
{
	// Four different values, none of them equal to a start value in VF 3, so a lane that was
	// swapped or wrongly stored can be recognised.
	alignas(16) static const u32 written[4] = {0xA0A0A0A0, 0xB0B0B0B0, 0xC0C0C0C0, 0xD0D0D0D0};
	alignas(16) static u32 registerAfter[4];
	const struct
	{
		const char* name;
		// Mode bits that limit the store: SlotMode_VuZ keeps x, y and z, SlotMode_VuXY keeps x and
		// y, and 0 stores the full register. SlotMode_VuOld suppresses the store, even together
		// with a lane bit.
		int lanes;
		bool spareRegister;
		u32 expected[4];
	} cases[] = {
		{"xyz, spare register", SlotMode_VuZ, true, {0xA0A0A0A0, 0xB0B0B0B0, 0xC0C0C0C0, 4}},
		{"xyz, no spare register", SlotMode_VuZ, false, {0xA0A0A0A0, 0xB0B0B0B0, 0xC0C0C0C0, 4}},
		{"xy", SlotMode_VuXY, true, {0xA0A0A0A0, 0xB0B0B0B0, 3, 4}},
		{"xyzw", 0, false, {0xA0A0A0A0, 0xB0B0B0B0, 0xC0C0C0C0, 0xD0D0D0D0}},
		// A value from before the pair's upper op: the upper op's result stays home.
		{"old value", SlotMode_VuOld, true, {1, 2, 3, 4}},
		{"old value, xy", SlotMode_VuOld | SlotMode_VuXY, true, {1, 2, 3, 4}},
	};
	for (const auto& c : cases)
	{
		ResetTranslationState();
		for (int lane = 0; lane < 4; lane++)
			vu0Regs.VF[3].UL[lane] = lane + 1;
		GeneratedCode::Run(code.Routine([&] {
			const int slot = xmmSlotAllocVF(-1, 3, SlotMode_Read);
			if (!c.spareRegister)
			{
				// Seven temporaries occupy the remaining XMM registers. The three-lane store then
				// has to manage without a scratch register and still leave its source unchanged.
				for (int t = 0; t < 7; t++)
					ASSERT_GE(xmmSlotAllocTemp(-1, 1), 0);
			}
			EXPECT_EQ(c.spareRegister, xmmSlotHasFree());
			xMOVAPS_xmm_m128(slot, reinterpret_cast<uptr>(written));
			// The slot was mapped for reading, so it is made dirty by hand. Otherwise freeing it
			// would store nothing and each case would leave 1, 2, 3, 4 in memory.
			xmmSlots[slot].mode |= SlotMode_Write | c.lanes;
			xmmSlotFree(slot);
			// The slot is free by now, but its number still names the host register. Saving it
			// after the store shows whether the store rearranged the lanes and failed to put them
			// back.
			xMOVAPS_m128_xmm(reinterpret_cast<uptr>(registerAfter), slot);
		}));
		for (int lane = 0; lane < 4; lane++)
		{
			EXPECT_EQ(c.expected[lane], vu0Regs.VF[3].UL[lane]) << c.name << " lane " << lane;
			EXPECT_EQ(written[lane], registerAfter[lane]) << c.name << ": the register keeps lane " << lane;
		}
	}
	std::memset(&vu0Regs.VF[3], 0, sizeof(vu0Regs.VF[3]));
}

TEST_F(RecAllocatorTest, EightNeededXmmSlotsGiveTheErrorLine)
{
	// Temporaries are handed out in ascending order and stay needed, which leaves no slot to
	// evict.
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(t, xmmSlotAllocTemp(-1, 0));
	ConsoleCapture console;
	EXPECT_EQ(-1, _getFreeXMMreg());
	EXPECT_TRUE(console.Contains("*ORVEX*: XMM Reg Allocation Error in _getFreeXMMreg()!"));
	EXPECT_EQ(-1, xmmSlotAllocGpr(4, SlotMode_Read));

	// Once an instruction is done the slots can be evicted again.
	xmmSlotsClearNeeded();
	// The eight slots still hold temporaries. None is free, so the first temporary in order, slot
	// 0, is given up.
	EXPECT_EQ(0, _getFreeXMMreg());
}

namespace
{
	// One slot of an eviction case: '-' free, 't' temporary, 'g' guest register; upper case
	// needed. The stamp follows.
	struct SlotState
	{
		char kind;
		// Entries that leave the stamp out get 0, the oldest possible value.
		u16 stamp = 0;
	};
}

TEST_F(RecAllocatorTest, X86EvictionOrder)
{
	// A free slot wins, searched from nextPick with wrap-around: from 6 with ESI and EDI taken,
	// the search comes round to ECX. Without a free slot the first temporary goes, whatever its
	// stamp, and then the register with the lowest stamp. In the byte case EBX with stamp 3 is
	// evicted although ESI has stamp 0 and EDI is free.
	const struct
	{
		const char* name;
		SlotState slots[8]; // EAX .. EDI; EAX, ESP and EBP are never picked
		u8 nextPick;
		int mode;
		int expected;
	} cases[] = {
		{"round robin from the start", {{'-'}, {'g'}, {'-'}, {'-'}, {'-'}, {'-'}, {'-'}, {'-'}}, 0, 0, 2},
		{"round robin wraps past EDI", {{'-'}, {'-'}, {'g'}, {'g'}, {'-'}, {'-'}, {'g'}, {'g'}}, 6, 0, 1},
		{"round robin skips ESP and EBP", {{'-'}, {'g'}, {'g'}, {'g'}, {'-'}, {'-'}, {'-'}, {'g'}}, 4, 0, 6},
		{"oldest stamp", {{'-'}, {'g', 5}, {'g', 3}, {'g', 4}, {'-'}, {'-'}, {'g', 9}, {'g', 1}}, 0, 0, 7},
		{"ties go to the lower number", {{'-'}, {'g', 5}, {'g', 3}, {'g', 3}, {'-'}, {'-'}, {'g', 9}, {'g', 8}}, 0, 0, 2},
		{"byte request: EBX at most", {{'-'}, {'g', 5}, {'g', 4}, {'g', 3}, {'-'}, {'-'}, {'g', 0}, {'-'}}, 0, SlotMode_ByteReg, 3},
		{"a temporary before older registers", {{'-'}, {'g', 5}, {'g', 0}, {'g', 0}, {'-'}, {'-'}, {'t', 9}, {'g', 0}}, 0, 0, 6},
		{"first temporary in order", {{'-'}, {'g', 0}, {'t', 9}, {'g', 0}, {'-'}, {'-'}, {'t', 1}, {'g', 0}}, 0, 0, 2},
		{"needed slots stay", {{'-'}, {'G', 0}, {'G', 0}, {'g', 7}, {'-'}, {'-'}, {'T', 0}, {'g', 6}}, 0, 0, 7},
		{"everything needed", {{'-'}, {'G'}, {'G'}, {'T'}, {'-'}, {'-'}, {'G'}, {'G'}}, 0, 0, -1},
		{"EAX free is not enough", {{'-'}, {'G'}, {'G'}, {'G'}, {'-'}, {'-'}, {'-'}, {'-'}}, 0, SlotMode_ByteReg, -1},
	};
	for (const auto& c : cases)
	{
		recSlotsResetAll();
		for (int s = 0; s < 8; s++)
		{
			const char kind = c.slots[s].kind;
			X86SlotRecord& slot = x86Slots[s];
			slot.inUse = kind != '-';
			slot.type = (kind == 't' || kind == 'T') ? X86Type_Temp : X86Type_Gpr;
			slot.guestReg = static_cast<u8>(10 + s);
			// The '-' of a free slot lies outside 'A' to 'Z', so it never counts as needed.
			slot.needed = kind >= 'A' && kind <= 'Z';
			slot.lruStamp = c.slots[s].stamp;
		}
		x86SlotNextPick = c.nextPick;
		EXPECT_EQ(c.expected, x86SlotPickFree(c.mode)) << c.name;
	}
}

TEST_F(RecAllocatorTest, XmmEvictionOrder)
{
	// 'd' a GPR dead from here on (usage 0), 'x' a live GPR that wants XMM (usage 0x25),
	// 'g' a live GPR as the EE compiler leaves it (0x05), 'v' a VF register, 't' a
	// temporary; upper case needed.
	const struct
	{
		const char* name;
		SlotState slots[8];
		int expected;
	} cases[] = {
		{"a free slot", {{'x'}, {'x'}, {'-'}, {'x'}, {'x'}, {'x'}, {'x'}, {'x'}}, 2},
		{"a dead GPR first", {{'v', 0}, {'x'}, {'g'}, {'d'}, {'t'}, {'x'}, {'x'}, {'x'}}, 3},
		{"then a GPR that does not want XMM", {{'v', 0}, {'x'}, {'X'}, {'g'}, {'t'}, {'g'}, {'x'}, {'x'}}, 3},
		{"then the first temporary", {{'v', 0}, {'x', 0}, {'t', 9}, {'x'}, {'t'}, {'x'}, {'x'}, {'x'}}, 2},
		{"then the oldest", {{'v', 7}, {'x', 5}, {'V', 1}, {'x', 2}, {'x', 2}, {'v', 3}, {'x', 8}, {'x', 9}}, 3},
		{"a stamp of 0xFFFF is never oldest", {{'V'}, {'V'}, {'V'}, {'V'}, {'v', 0xFFFF}, {'V'}, {'V'}, {'V'}}, -1},
	};
	for (const auto& c : cases)
	{
		recSlotsResetAll();
		ConsoleCapture console;
		for (int s = 0; s < 8; s++)
		{
			const char kind = c.slots[s].kind;
			// Setting bit 0x20 turns an upper-case letter into lower case and leaves '-' (0x2D) as
			// it is, because that bit is already set there.
			const char lower = static_cast<char>(kind | 0x20);
			XmmSlotRecord& slot = xmmSlots[s];
			slot.inUse = kind != '-';
			slot.type = lower == 'v' ? XmmType_Vf : lower == 't' ? XmmType_Temp : XmmType_Gpr;
			// Must match the usage index written below, or the picker would judge the slot by
			// another register's usage. The offset of 1 keeps clear of GPR 0.
			slot.guestReg = static_cast<u8>(s + 1);
			slot.needed = kind >= 'A' && kind <= 'Z';
			slot.lruStamp = c.slots[s].stamp;
			info.usage[s + 1] = lower == 'd' ? 0x00 : lower == 'x' ? 0x25 : 0x05;
		}
		EXPECT_EQ(c.expected, _getFreeXMMreg()) << c.name;
	}
}

TEST_F(RecAllocatorTest, MmxEvictionOrder)
{
	// 'g' a GPR as the EE compiler leaves it (usage 0x05: not read later), 'r' a GPR read later
	// in the block (0x45), 'f' an FPU register, 't' a temporary; upper case needed.
	const struct
	{
		const char* name;
		SlotState slots[8];
		int expected;
	} cases[] = {
		{"a free slot", {{'g'}, {'g'}, {'g'}, {'g'}, {'g'}, {'-'}, {'g'}, {'g'}}, 5},
		{"a GPR not read later first", {{'f', 0}, {'t'}, {'r'}, {'g', 9}, {'r'}, {'g'}, {'r'}, {'r'}}, 3},
		{"then any GPR", {{'f', 0}, {'t'}, {'R'}, {'r', 9}, {'r'}, {'f'}, {'r'}, {'r'}}, 3},
		{"then the first temporary", {{'f', 0}, {'F', 0}, {'t', 9}, {'f'}, {'t'}, {'f'}, {'f'}, {'f'}}, 2},
		{"then the oldest", {{'f', 7}, {'f', 5}, {'F', 1}, {'f', 2}, {'f', 2}, {'f', 3}, {'R'}, {'G'}}, 3},
		{"everything needed", {{'F'}, {'G'}, {'R'}, {'T'}, {'F'}, {'F'}, {'F'}, {'F'}}, -1},
	};
	for (const auto& c : cases)
	{
		recSlotsResetAll();
		for (int s = 0; s < 8; s++)
		{
			const char kind = c.slots[s].kind;
			const char lower = static_cast<char>(kind | 0x20);
			MmxSlotRecord& slot = mmxSlots[s];
			slot.inUse = kind != '-';
			// An MMX slot has no separate type field. The kind is part of the register number:
			// GPRs use their own number, FPU registers start at MmxReg_Fpr, and a temporary has
			// one fixed value.
			slot.guestReg = static_cast<u8>(lower == 'f' ? MmxReg_Fpr + s : lower == 't' ? MmxReg_Temp : s + 1);
			slot.needed = kind >= 'A' && kind <= 'Z';
			slot.lruStamp = c.slots[s].stamp;
			info.usage[s + 1] = lower == 'r' ? 0x45 : 0x05;
		}
		EXPECT_EQ(c.expected, mmxSlotPickFree()) << c.name;
	}
}

TEST_F(RecAllocatorTest, XmmGprTakesTheLowHalfFromADirtyMmxCopy)
{
	alignas(16) static const u32 mmxValue[2] = {0x11112222, 0x33334444};
	// The low half in memory is zero, so the expected value can come from the MMX register alone.
	// The upper half exists nowhere but in memory, and the XMM load has to join the two.
	eeRegs.gpr[11].UD[0] = 0;
	eeRegs.gpr[11].UD[1] = 0x9999888877776666ull;
	int xmm = -1;
	GeneratedCode::Run(code.Routine([&] {
		const int mm = mmxSlotAlloc(11, SlotMode_Write);
		xMOVQ_mm_m64(mm, reinterpret_cast<uptr>(mmxValue));
		mmxSlotsClearNeeded();
		// Two mapped copies of one GPR could drift apart, so this request also has to end the MMX
		// mapping.
		xmm = xmmSlotAllocGpr(11, SlotMode_Read);
		EXPECT_FALSE(mmxSlots[mm].inUse) << "one copy only";
		xMOVAPS_m128_xmm(reinterpret_cast<uptr>(&loaded), xmm);
		xEMMS();
	}));
	EXPECT_EQ(0x3333444411112222ull, loaded.UD[0]);
	EXPECT_EQ(0x9999888877776666ull, loaded.UD[1]);
	// Read without Write: the XMM copy is clean, so the dirty MMX value went to memory first.
	EXPECT_EQ(0x3333444411112222ull, eeRegs.gpr[11].UD[0]);
	EXPECT_FALSE(xmmSlots[xmm].mode & SlotMode_Write);
	std::memset(&eeRegs.gpr[11], 0, sizeof(eeRegs.gpr[11]));
}

TEST_F(RecAllocatorTest, SignExtendedStoresFillTheHighWord)
{
	// The XMM store is tried with and without a free register, since it may work on a copy when
	// one is available.
	for (bool spare : {true, false})
	{
		ResetTranslationState();
		eeRegs.gpr[4].UD[0] = 0;
		eeRegs.gpr[5].UD[0] = 0;
		// Bit 31 is set, so sign extension must give 0xFFFFFFFF in the high word. The homes start
		// at zero, which makes a missing high word visible.
		alignas(16) static const u32 value[4] = {0x80000001, 0, 0, 0};
		alignas(16) static u32 registerAfter[4];
		GeneratedCode::Run(code.Routine([&] {
			const int mm = mmxSlotAlloc(MmxReg_Temp, 0);
			xMOVD_mm_m32(mm, reinterpret_cast<uptr>(value));
			EXPECT_EQ(-1, mmxSlotStoreSignExtended(4, mm));
			xEMMS();

			int x = xmmSlotAllocTemp(-1, 0);
			if (!spare)
				for (int t = 0; t < 7; t++)
					xmmSlotAllocTemp(-1, 0);
			xMOVAPS_xmm_m128(x, reinterpret_cast<uptr>(value));
			xmmSlotStoreSignExtended(x, reinterpret_cast<uptr>(&eeRegs.gpr[5]));
			// With a spare register the temporary may now live in another slot. Just one was
			// requested in that case, so a different slot in use as a temporary is the copy, and
			// the save below must read that one.
			for (int s = 0; s < 8; s++)
				if (xmmSlots[s].inUse && xmmSlots[s].type == XmmType_Temp && s != x && spare)
					x = s; // the copy took the mapping over
			xMOVAPS_m128_xmm(reinterpret_cast<uptr>(registerAfter), x);
		}));
		EXPECT_EQ(0xFFFFFFFF80000001ull, eeRegs.gpr[4].UD[0]);
		EXPECT_EQ(0xFFFFFFFF80000001ull, eeRegs.gpr[5].UD[0]) << (spare ? "spare" : "no spare");
		EXPECT_EQ(0x80000001u, registerAfter[0]) << "the mapped register keeps the value";
	}
}

TEST_F(RecAllocatorTest, LogicOperationsByKind)
{
	static u32 operand;
	const std::string mem = "DWORD PTR " + Address(&operand);
	const uptr address = reinterpret_cast<uptr>(&operand);
	// Indexed by kind. Kinds 1 and 3 both emit OR.
	const char* names[] = {"and", "or", "xor", "or"};
	EmitterHarness::AsmOracle oracle;
	for (int kind = 0; kind < 4; kind++)
	{
		const std::string op = names[kind];
		oracle.ExpectAsmText(op + " reg, mem", [&] { recLogicOpRegMem(kind, address); }, op + " ecx, " + mem);
		oracle.ExpectAsmText(op + " reg, imm", [&] { recLogicOpRegImm(kind, 0x12345); }, op + " eax, 0x12345");
		oracle.ExpectAsmText(op + " mem, imm", [&] { recLogicOpMemImm(kind, address, 0x12345); }, op + " " + mem + ", 0x12345");
	}
	oracle.Run();
	// Kind 4 is past the last operation and must emit no bytes in any of the three forms.
	EXPECT_TRUE(EmitterHarness::EmitCase([&] {
		recLogicOpRegMem(4, address);
		recLogicOpRegImm(4, 1);
		recLogicOpMemImm(4, address, 1);
	}).empty());
}

TEST_F(RecAllocatorTest, NextWriteFindsTheFirstRecordWritingTheRegister)
{
	EeInstInfo records[4];
	for (EeInstInfo& record : records)
		eeInstInfoInit(&record);
	EXPECT_EQ(0x05, records[0].usage[33]);
	EXPECT_EQ(0x01, records[0].fpuUsage[32]);
	// Register number 8 is written as an FPR here and as a GPR in the next record, so a search
	// that ignores the type would stop too early.
	records[1].writeType[0] = XmmType_Fpr;
	records[1].writeReg[0] = 8;
	records[2].writeType[0] = XmmType_Gpr;
	records[2].writeReg[0] = 3;
	// A record can name more than one written register. GPR 8 stands in the second entry, so
	// looking at the first alone would miss it.
	records[2].writeType[1] = XmmType_Gpr;
	records[2].writeReg[1] = 8;
	const struct
	{
		// The result counts records from 1, which leaves 0 free to mean that no write was found:
		// GPR 8 is written by records[2], giving 3.
		int reg, count, type, expected;
	} cases[] = {
		{8, 4, XmmType_Gpr, 3},
		{8, 4, XmmType_Fpr, 2},
		{3, 2, XmmType_Gpr, 0}, // beyond the records asked about
		{9, 4, XmmType_Gpr, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.expected, eeInstInfoNextWrite(c.reg, records, c.count, c.type)) << c.reg << "/" << c.type;
}

TEST_F(RecAllocatorTest, StampsFollowTheNextWriteOfEachSlot)
{
	EeInstInfo records[3];
	for (EeInstInfo& record : records)
		eeInstInfoInit(&record);
	records[1].writeType[0] = XmmType_Gpr;
	records[1].writeReg[0] = 6;
	records[2].writeType[0] = XmmType_Vf;
	records[2].writeReg[0] = 2;
	// The last value is an old stamp. All four slots start at 77 to show that the stamp is
	// replaced, even where the new one is 0.
	xmmSlots[0] = {1, 6, XmmType_Gpr, SlotMode_Read, 0, 0, 77};
	xmmSlots[1] = {1, 2, XmmType_Vf, SlotMode_Read, 0, 0, 77};
	xmmSlots[2] = {1, 9, XmmType_Gpr, SlotMode_Read, 0, 0, 77};
	mmxSlots[0] = {1, 6, SlotMode_Read, 0, 77};
	// The stamp is 1000 minus the result of the next-write search: GPR 6 is written by the second
	// record, giving 998, and VF 2 by the third, giving 997. A slot with no further write gets 0,
	// so it is the first to go when stamps decide.
	recSlotsStampFromInfo(records, 3);
	EXPECT_EQ(998, xmmSlots[0].lruStamp); // written by the second record
	EXPECT_EQ(997, xmmSlots[1].lruStamp);
	EXPECT_EQ(0, xmmSlots[2].lruStamp); // never written again
	EXPECT_EQ(998, mmxSlots[0].lruStamp);
}
