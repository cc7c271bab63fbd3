// COP0 in the interpreter: the TLB instructions and their effect on the memory map, the moves
// with Count and the performance counters, ERET, EI/DI and the COP0 and FPU condition branches.
#include "ConsoleCapture.h"
#include "Cop0GuestSlots.h"
#include "GuestMachine.h"
#include "MachineMemory.h"
#include "R5900Execute.h"

#include "ee/EventTest.h"
#include "ee/Hw.h"
#include "ee/InterpCop0.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "R5900TraceDisasm.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

enum : u32
{
	TLBR = 0x42000001,
	TLBWI = 0x42000002,
	TLBWR = 0x42000006,
	TLBP = 0x42000008,
	ERET = 0x42000018,
	EI = 0x42000038,
	DI = 0x42000039,
};

const u32 RtReg = 8;

u32 mfc0(u32 rd, u32 sel = 0, u32 rt = RtReg) { return 0x40000000u | (rt << 16) | (rd << 11) | sel; }
u32 mtc0(u32 rd, u32 sel = 0, u32 rt = RtReg) { return 0x40800000u | (rt << 16) | (rd << 11) | sel; }

void setCop0(u32 reg, u32 value)
{
	eeRegs.gpr[RtReg].UD[0] = value;
	r5900Execute(mtc0(reg));
}

u64 readCop0(u32 reg, u32 sel = 0)
{
	eeRegs.gpr[RtReg].UD[0] = 0x5555555555555555ull;
	r5900Execute(mfc0(reg, sel));
	return eeRegs.gpr[RtReg].UD[0];
}

// EntryLo for a physical address: PFN in bits 6-25, valid, dirty, global as asked.
u32 entryLo(u32 phys, bool valid = true, bool global = false)
{
	return ((phys >> 12) << 6) | (valid ? 2 : 0) | 4 | (global ? 1 : 0);
}

void writeTlb(u32 index, u32 pageMask, u32 entryHi, u32 lo0, u32 lo1)
{
	setCop0(Cop0Index, index);
	setCop0(Cop0PageMask, pageMask);
	setCop0(Cop0EntryHi, entryHi);
	setCop0(Cop0EntryLo0, lo0);
	setCop0(Cop0EntryLo1, lo1);
	r5900Execute(TLBWI);
}

std::vector<u32> invalidatedPages;

void recordInvalidate(u32 address, u32 words)
{
	EXPECT_EQ(1024u, words);
	invalidatedPages.push_back(address);
}

class InterpCop0Test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		MachineMemory::Reset();
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
		std::memset(eeTlb, 0, sizeof(eeTlb));
		eeCountLastCycle = 0;
		eePerfLastCycle[0] = eePerfLastCycle[1] = 0;
		eeCycleFraction = 0;
		invalidatedPages.clear();
		spy = eeInterpreterCpu;
		spy.invalidate = recordInvalidate;
	}

	void TearDown() override { eeActiveCpu = &eeInterpreterCpu; }

	// Writes a marker through the physical page's kseg0 address and reads it back at vaddr.
	static bool mapsTo(u32 vaddr, u32 phys)
	{
		static u32 marker = 0x4d000000;
		marker++;
		vtlbWrite32(0x80000000 | phys, marker);
		return vtlbRead32(vaddr) == marker;
	}

	// The same through the physical page's host memory, for when kseg0 itself is in question.
	static bool mapsToPhysical(u32 vaddr, u32 phys)
	{
		const u32 marker = 0x5a000000 | phys >> 12;
		std::memcpy(vtlbPhysicalHost(phys), &marker, 4);
		return vtlbRead32(vaddr) == marker;
	}

	static bool unmapped(u32 vaddr)
	{
		ConsoleCapture console;
		return vtlbRead32(vaddr) == 0 && console.Count("TLB Miss") == 1;
	}

	R5900CpuProvider spy;
};

} // namespace

TEST_F(InterpCop0Test, TlbwiMapsBothHalvesOfAnEntry)
{
	writeTlb(5, 0, 0xc0000000, entryLo(0x00200000), entryLo(0x00300000));
	EXPECT_TRUE(mapsTo(0xc0000000, 0x00200000));
	EXPECT_TRUE(mapsTo(0xc0000ffc, 0x00200ffc));
	EXPECT_TRUE(mapsTo(0xc0001000, 0x00300000));
	EXPECT_TRUE(unmapped(0xc0002000));
	const R5900TlbEntry& e = eeTlb[5];
	EXPECT_EQ(0xc0000000u, e.VPN2);
	EXPECT_EQ(0x00200000u, e.PFN0);
	EXPECT_EQ(0x00300000u, e.PFN1);
	EXPECT_EQ(0u, e.Mask);
	EXPECT_EQ(0xfffu, e.nMask);
}

TEST_F(InterpCop0Test, PageMaskWidensBothHalves)
{
	// 16 KB pages: the even half covers 0xc0100000-0xc0103fff, the odd one the next 16 KB.
	writeTlb(3, 0x6000, 0xc0100000, entryLo(0x00400000), entryLo(0x00408000));
	EXPECT_EQ(3u, eeTlb[3].Mask);
	for (u32 offset = 0; offset < 0x4000; offset += 0x1000)
	{
		EXPECT_TRUE(mapsTo(0xc0100000 + offset, 0x00400000 + offset)) << offset;
		EXPECT_TRUE(mapsTo(0xc0104000 + offset, 0x00408000 + offset)) << offset;
	}
	EXPECT_TRUE(unmapped(0xc0108000));
}

TEST_F(InterpCop0Test, RewritingAnEntryUnmapsItsOldPagesAndInvalidHalvesMapNothing)
{
	writeTlb(7, 0, 0xc0000000, entryLo(0x00200000), entryLo(0x00300000));
	eeActiveCpu = &spy;
	writeTlb(7, 0, 0xd0000000, entryLo(0x00500000), entryLo(0x00600000, false));
	EXPECT_TRUE(unmapped(0xc0000000));
	EXPECT_TRUE(unmapped(0xc0001000));
	EXPECT_TRUE(mapsTo(0xd0000000, 0x00500000));
	EXPECT_TRUE(unmapped(0xd0001000));
	// Translated code of every page the write unmapped or mapped is dropped.
	EXPECT_EQ((std::vector<u32>{ 0xc0000000, 0xc0001000, 0xd0000000 }), invalidatedPages);
}

TEST_F(InterpCop0Test, EntriesNamingKseg0OrKseg1LeaveTheirFixedMapping)
{
	for (const u32 vpn2 : { 0x80100000u, 0xa0100000u, 0x80200000u })
	{
		SCOPED_TRACE(vpn2);
		const bool scratchpad = vpn2 == 0x80200000u;
		writeTlb(9, 0, vpn2, (scratchpad ? 0x80000000u : 0) | entryLo(0x00500000), entryLo(0x00600000));
		EXPECT_TRUE(mapsToPhysical(vpn2, vpn2 & 0x1fffffff));
		EXPECT_TRUE(mapsToPhysical(vpn2 + 0x1000, (vpn2 & 0x1fffffff) + 0x1000));
		// Replacing the entry must not unmap the segment either.
		writeTlb(9, 0, 0xc0000000, entryLo(0x00200000), entryLo(0x00300000));
		EXPECT_TRUE(mapsToPhysical(vpn2, vpn2 & 0x1fffffff));
		EXPECT_TRUE(mapsToPhysical(vpn2 + 0x1000, (vpn2 & 0x1fffffff) + 0x1000));
	}
}

TEST_F(InterpCop0Test, TlbwiIgnoresIndicesPastTheLastEntry)
{
	writeTlb(48, 0, 0xc0000000, entryLo(0x00200000), entryLo(0x00300000));
	EXPECT_TRUE(unmapped(0xc0000000));
	R5900TlbEntry zero = {};
	for (const R5900TlbEntry& e : eeTlb)
		EXPECT_EQ(0, std::memcmp(&zero, &e, sizeof(e)));
	writeTlb(47, 0, 0xc0000000, entryLo(0x00200000), entryLo(0x00300000));
	EXPECT_EQ(0xc0000000u, eeTlb[47].VPN2);
	EXPECT_TRUE(mapsTo(0xc0000000, 0x00200000));
}

TEST_F(InterpCop0Test, ScratchpadEntryMapsAndUnmapsOnly16Kilobytes)
{
	for (const u32 vpn2 : { 0x70000000u, 0xc0200000u })
	{
		// A 16 KB page pair whose halves are valid: only the scratchpad is mapped.
		writeTlb(1, 0x6000, vpn2, 0x80000000u | entryLo(0x00700000), entryLo(0x00708000));
		vtlbWrite32(vpn2 + 0x10, 0xabcd0000 | (vpn2 >> 20));
		u32 scratch;
		std::memcpy(&scratch, eeMemory + EEMEM_SCRATCHPAD + 0x10, 4);
		EXPECT_EQ(0xabcd0000 | (vpn2 >> 20), scratch) << std::hex << vpn2;
		EXPECT_TRUE(unmapped(vpn2 + 0x4000)) << std::hex << vpn2;

		eeActiveCpu = &spy;
		invalidatedPages.clear();
		writeTlb(1, 0, 0xe0000000, entryLo(0x00200000, false), entryLo(0x00300000, false));
		eeActiveCpu = &eeInterpreterCpu;
		for (u32 offset = 0; offset < 0x8000; offset += 0x1000)
			EXPECT_TRUE(unmapped(vpn2 + offset)) << std::hex << vpn2 + offset;
		EXPECT_EQ((std::vector<u32>{ vpn2, vpn2 + 0x1000, vpn2 + 0x2000, vpn2 + 0x3000 }), invalidatedPages);
	}
}

TEST_F(InterpCop0Test, TlbrReadsEveryEntryWithItsStoredGlobalBit)
{
	// EntryHi bit 12 is set but the entry is not global; bits 8-12 read back as zero.
	writeTlb(40, 0x6000, 0xc0107023, entryLo(0x00400000, true, true), entryLo(0x00408000, true, false));
	writeTlb(33, 0, 0xc0000042, entryLo(0x00200000, true, true), entryLo(0x00300000, true, true));
	for (u32 reg : { Cop0PageMask, Cop0EntryHi, Cop0EntryLo0, Cop0EntryLo1 })
		setCop0(reg, 0);

	setCop0(Cop0Index, 40);
	r5900Execute(TLBR);
	EXPECT_EQ(0x6000u, eeRegs.cop0[Cop0PageMask]);
	EXPECT_EQ(0xc0100023u, eeRegs.cop0[Cop0EntryHi]);
	EXPECT_EQ(entryLo(0x00400000), eeRegs.cop0[Cop0EntryLo0]);
	EXPECT_EQ(entryLo(0x00408000), eeRegs.cop0[Cop0EntryLo1]);

	setCop0(Cop0Index, 33);
	r5900Execute(TLBR);
	EXPECT_EQ(0u, eeRegs.cop0[Cop0PageMask]);
	EXPECT_EQ(0xc0000042u, eeRegs.cop0[Cop0EntryHi]);
	EXPECT_EQ(entryLo(0x00200000, true, true), eeRegs.cop0[Cop0EntryLo0]);
	EXPECT_EQ(entryLo(0x00300000, true, true), eeRegs.cop0[Cop0EntryLo1]);

	setCop0(Cop0Index, 50);  // no such entry: the registers stay
	r5900Execute(TLBR);
	EXPECT_EQ(0xc0000042u, eeRegs.cop0[Cop0EntryHi]);
}

TEST_F(InterpCop0Test, TlbpFindsTheFirstEntryMatchingAddressAndAsid)
{
	writeTlb(2, 0, 0xc0000005, entryLo(0x00200000), entryLo(0x00300000));              // ASID 5
	writeTlb(9, 0x6000, 0xc0100007, entryLo(0x00400000, true, true), entryLo(0x00408000, true, true));  // global
	writeTlb(12, 0, 0xc0000006, entryLo(0x00500000), entryLo(0x00600000));             // ASID 6
	const struct
	{
		u32 entryHi, index;
	} probes[] = {
		{ 0xc0000005, 2 }, { 0xc0001005, 2 }, { 0xc0000006, 12 }, { 0xc0000007, 0x80000000 },
		{ 0xc0106001, 9 }, { 0xc0100000, 9 }, { 0xc0108007, 0x80000000 }, { 0xc0002005, 0x80000000 },
	};
	for (const auto& p : probes)
	{
		setCop0(Cop0EntryHi, p.entryHi);
		setCop0(Cop0Index, 0x3f);
		r5900Execute(TLBP);
		EXPECT_EQ(p.index, eeRegs.cop0[Cop0Index]) << std::hex << p.entryHi;
	}
}

TEST_F(InterpCop0Test, TlbwrStepsRandomDownAndSparesWiredEntries)
{
	setCop0(Cop0PageMask, 0);
	setCop0(Cop0EntryLo0, entryLo(0x00200000));
	setCop0(Cop0EntryLo1, entryLo(0x00300000, false));
	std::vector<u32> written;
	auto writeRandom = [&](u32 entryHi) {
		setCop0(Cop0EntryHi, entryHi);
		const u32 before = eeRegs.cop0[Cop0Random];
		r5900Execute(TLBWR);
		for (u32 i = 0; i < 48; i++)
			if (eeTlb[i].EntryHi == entryHi)
				written.push_back(i);
		return before;
	};
	writeRandom(0xc0000000);  // reset value 0 with no wired entries
	writeRandom(0xc0002000);
	writeRandom(0xc0004000);
	EXPECT_EQ((std::vector<u32>{ 0, 47, 46 }), written);
	EXPECT_EQ(45u, eeRegs.cop0[Cop0Random]);
	EXPECT_TRUE(mapsTo(0xc0004000, 0x00200000));

	written.clear();
	setCop0(Cop0Wired, 10);
	setCop0(Cop0Random, 11);
	for (u32 i = 0; i < 40; i++)
		writeRandom(0xc1000000 + i * 0x2000);
	// 11, 10, then 47 down to 10 again: the wired entries 0-9 are never chosen.
	std::vector<u32> expected = { 11, 10 };
	for (u32 i = 47; expected.size() < 40; i--)
		expected.push_back(i);
	EXPECT_EQ(expected, written);

	written.clear();
	setCop0(Cop0Random, 3);  // below Wired
	writeRandom(0xc2000000);
	EXPECT_EQ(std::vector<u32>{ 47 }, written);
}

TEST_F(InterpCop0Test, MovesSignExtendAndCountAlwaysAdvances)
{
	setCop0(Cop0Count, 100);
	EXPECT_EQ(101u, readCop0(Cop0Count));
	EXPECT_EQ(102u, readCop0(Cop0Count));
	eeRegs.cycle += 500;
	EXPECT_EQ(602u, readCop0(Cop0Count));
	r5900Execute(mfc0(Cop0Count, 0, 0));  // to r0: Count still advances
	EXPECT_EQ(0u, eeRegs.gpr[0].UD[0]);
	EXPECT_EQ(604u, readCop0(Cop0Count));

	setCop0(Cop0Count, 0xfffffffe);
	EXPECT_EQ(0xffffffffffffffffull, readCop0(Cop0Count));

	setCop0(Cop0Status, 0xffffffff);
	EXPECT_EQ(0xfffffffff0c79c1full, readCop0(Cop0Status));
	setCop0(Cop0Epc, 0x80001234);
	EXPECT_EQ(0xffffffff80001234ull, readCop0(Cop0Epc));
	setCop0(Cop0Compare, 0x1234);
	EXPECT_EQ(0x1234ull, readCop0(Cop0Compare));

	eeRegs.gpr[RtReg].UD[0] = 0x77;
	r5900Execute(mfc0(Cop0Epc, 0, 0));
	EXPECT_EQ(0u, eeRegs.gpr[0].UD[0]);
}

TEST_F(InterpCop0Test, DebugRegisterAccessesAreLoggedAndIgnored)
{
	ConsoleCapture console;
	eeRegs.cop0[Cop0Debug] = 0x1234;
	eeRegs.gpr[RtReg].UD[0] = 0x99;
	r5900Execute(mfc0(Cop0Debug, 4));
	EXPECT_EQ(0x99u, eeRegs.gpr[RtReg].UD[0]);
	EXPECT_TRUE(console.Contains("MFC0 Breakpoint debug Registers code = 4"));
	r5900Execute(mtc0(Cop0Debug, 2));
	EXPECT_EQ(0x1234u, eeRegs.cop0[Cop0Debug]);
	EXPECT_TRUE(console.Contains("MTC0 Breakpoint debug Registers code = 2"));
}

TEST_F(InterpCop0Test, StatusWritesAndEretBringTheEventTestForward)
{
	eeRegs.cycle = 1000;
	eeNextEventCycle = 1100;
	setCop0(Cop0Status, 0x10001);
	EXPECT_EQ(1004u, eeNextEventCycle);
	eeNextEventCycle = 1002;
	cop0WriteStatus(0);
	EXPECT_EQ(1002u, eeNextEventCycle);

	eeRegs.cop0[Cop0Epc] = 0x80001000;
	eeRegs.cop0[Cop0ErrorEpc] = 0xbfc00100;
	eeRegs.cop0[Cop0Status] = 0x6;  // ERL and EXL
	eeNextEventCycle = 0x7fffffff;
	r5900Execute(ERET);
	EXPECT_EQ(0xbfc00100u, eeRegs.pc);
	EXPECT_EQ(0x2u, eeRegs.cop0[Cop0Status]);
	EXPECT_EQ(1004u, eeNextEventCycle);
	r5900Execute(ERET);
	EXPECT_EQ(0x80001000u, eeRegs.pc);
	EXPECT_EQ(0u, eeRegs.cop0[Cop0Status]);
}

TEST_F(InterpCop0Test, EiAndDiWorkOnlyWhereTheModeAllows)
{
	const struct
	{
		u32 status;
		bool allowed;
	} cases[] = {
		{ 0x00000000, true },   // kernel
		{ 0x00000010, false },  // user
		{ 0x00000008, false },  // supervisor
		{ 0x00020010, true },   // user with EDI
		{ 0x00000012, true },   // user at exception level
		{ 0x00000014, true },   // user at error level
	};
	for (const auto& c : cases)
	{
		eeRegs.cop0[Cop0Status] = c.status;
		r5900Execute(EI);
		EXPECT_EQ(c.status | (c.allowed ? 0x10000u : 0u), eeRegs.cop0[Cop0Status]) << std::hex << c.status;
		eeRegs.cop0[Cop0Status] = c.status | 0x10000;
		r5900Execute(DI);
		EXPECT_EQ(c.allowed ? c.status : c.status | 0x10000u, eeRegs.cop0[Cop0Status]) << std::hex << c.status;
	}
}

TEST_F(InterpCop0Test, OnlyTheCycleEventsAdvanceACounter)
{
	// Events 1-3 and 12-15 count processor cycles here; the others leave the counter alone.
	const u32 cycleEvents = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15);
	ConsoleCapture console;  // events 7-10 warn
	for (u32 event = 0; event < 32; event++)
	{
		eeRegs.gpr[RtReg].UD[0] = (1u << 1) | (event << 5);
		r5900Execute(mtc0(Cop0Perf, 0));
		eeRegs.gpr[RtReg].UD[0] = 0;
		r5900Execute(mtc0(Cop0Perf, 1));
		eeRegs.cycle += 10;
		EXPECT_EQ((cycleEvents >> event & 1) ? 10u : 0u, readCop0(Cop0Perf, 1)) << "event " << event;
	}
}

TEST_F(InterpCop0Test, PerformanceCountersCountCyclesInTheirModes)
{
	// Counter 0 counts event 1 (processor cycles) with one of PCCR bits 0-3, counter 1 event 12
	// with bit 14.
	const u32 pccr = (1u << 1) | (1u << 5) | (1u << 14) | (12u << 15);
	eeRegs.gpr[RtReg].UD[0] = pccr;
	r5900Execute(mtc0(Cop0Perf, 0));
	EXPECT_EQ(static_cast<u64>(pccr), readCop0(Cop0Perf, 0));
	eeRegs.gpr[RtReg].UD[0] = 0x10;
	r5900Execute(mtc0(Cop0Perf, 1));
	eeRegs.gpr[RtReg].UD[0] = 0x7ffffff0;
	r5900Execute(mtc0(Cop0Perf, 3));
	eeRegs.cycle += 50;
	EXPECT_EQ(0x10u + 50, readCop0(Cop0Perf, 1));
	EXPECT_EQ(0x10u + 51, readCop0(Cop0Perf, 1));  // no cycle passed: still one more
	EXPECT_EQ(0xffffffff80000024ull, readCop0(Cop0Perf, 3));  // 0x7ffffff0 + 52, sign-extended

	// A mode change brings the counters up to date under the old mode first.
	eeRegs.cycle += 10;
	ConsoleCapture console;
	eeRegs.gpr[RtReg].UD[0] = (1u << 1) | (8u << 5);  // counter 0 event 8, counter 1 off
	r5900Execute(mtc0(Cop0Perf, 0));
	EXPECT_TRUE(console.Contains("PERF/PCR0 Unsupported Update Event Mode = 0x8"));
	EXPECT_EQ(0x10u + 62, eeRegs.pcr0);
	eeRegs.cycle += 100;
	EXPECT_EQ(0x10u + 62, readCop0(Cop0Perf, 1));
	EXPECT_EQ(0x7ffffff0u + 62, eeRegs.pcr1);

	// Counter 0 is off with PCCR bits 0-3 clear; selectors other than 0, 1 and 3 do nothing.
	eeRegs.gpr[RtReg].UD[0] = (1u << 4) | (1u << 5);
	r5900Execute(mtc0(Cop0Perf, 0));
	eeRegs.cycle += 100;
	EXPECT_EQ(0x10u + 62, readCop0(Cop0Perf, 1));
	eeRegs.gpr[RtReg].UD[0] = 0x33;
	r5900Execute(mfc0(Cop0Perf, 2));
	EXPECT_EQ(0x33u, eeRegs.gpr[RtReg].UD[0]);
	r5900Execute(mtc0(Cop0Perf, 2));
	EXPECT_EQ(0x10u + 62, eeRegs.pcr0);
	EXPECT_EQ(0x7ffffff0u + 62, eeRegs.pcr1);

	eeRegs.gpr[RtReg].UD[0] = (1u << 14) | (9u << 15);
	r5900Execute(mtc0(Cop0Perf, 0));
	EXPECT_TRUE(console.Contains("PERF/PCR1 Unsupported Update Event Mode = 0x9"));
}

// The COP0 moves hand the instruction to the trace disassembler: MTC0 always, MFC0 unless it
// reads Count or writes r0.
TEST_F(InterpCop0Test, MovesLeaveTheirTraceLine)
{
	r5900TraceActive = true;
	r5900TraceText = "stale";
	r5900Execute(mtc0(Cop0Compare));
	EXPECT_NE(std::string::npos, r5900TraceText.find("MTC0")) << r5900TraceText;
	r5900TraceText = "stale";
	r5900Execute(mfc0(Cop0Epc));
	EXPECT_NE(std::string::npos, r5900TraceText.find("MFC0")) << r5900TraceText;
	r5900TraceText = "stale";
	r5900Execute(mfc0(Cop0Count));
	r5900Execute(mfc0(Cop0Epc, 0, 0));
	EXPECT_EQ("stale", r5900TraceText);
	r5900TraceActive = false;
}

namespace
{
// A taken condition branch at 0x80100000 whose delay slot adds 1 to r9.
struct BranchCase
{
	const char* name;
	u32 word;
	bool taken, likely;
};

const u32 BranchPc = 0x80100000;
const u32 DelaySlot = 0x25290001;  // addiu t1, t1, 1
const u32 ElseSlot = 0x252a0001;   // addiu t2, t1, 1
} // namespace

TEST_F(InterpCop0Test, ConditionBranchesRunTheirDelaySlotAndCommitTheTarget)
{
	eeHwRegs.Word(HW_D_PCR) = 0xfc05;  // channels 0 and 2; bits above 9 do not count
	eeFpuRegs.fcr[31] = 0;
	const BranchCase cases[] = {
		{ "BC0T with all selected channels done", 0x41010010, true, false },
		{ "BC0F with them done", 0x41000010, false, false },
		{ "BC0TL with them done", 0x41030010, true, true },
		{ "BC0FL with them done", 0x41020010, false, true },
		{ "BC1F with the condition clear", 0x45000010, true, false },
		{ "BC1T with it clear", 0x45010010, false, false },
		{ "BC1FL with it clear", 0x45020010, true, true },
		{ "BC1TL with it clear", 0x45030010, false, true },
	};
	for (const bool recompilerProvider : { false, true })
	{
		for (const BranchCase& c : cases)
		{
			eeHwRegs.Word(HW_D_STAT) = 0x0005 | 0xfc00;
			vtlbWrite32(BranchPc, c.word);
			vtlbWrite32(BranchPc + 4, DelaySlot);
			vtlbWrite32(BranchPc + 8, ElseSlot);
			eeRegs.pc = BranchPc;
			eeRegs.gpr[9].UD[0] = 0;
			eeRegs.cycle = 0;
			eeCycleFraction = 0;
			eeActiveCpu = recompilerProvider ? &spy : &eeInterpreterCpu;
			intExecInstruction();
			eeActiveCpu = &eeInterpreterCpu;
			if (c.taken)
			{
				EXPECT_EQ(BranchPc + 4 + 0x40, eeRegs.pc) << c.name;
				EXPECT_EQ(1u, eeRegs.gpr[9].UD[0]) << c.name;
				EXPECT_EQ(0u, eeRegs.inDelaySlot) << c.name;
				// 11 + 9 eighths: folded only under the interpreter's own provider.
				EXPECT_EQ(recompilerProvider ? 0u : 2u, eeRegs.cycle) << c.name;
				EXPECT_EQ(recompilerProvider ? 20u : 4u, eeCycleFraction) << c.name;
			}
			else
			{
				EXPECT_EQ(BranchPc + (c.likely ? 8 : 4), eeRegs.pc) << c.name;
				EXPECT_EQ(0u, eeRegs.gpr[9].UD[0]) << c.name;
				EXPECT_EQ(0u, eeRegs.cycle) << c.name;
			}
		}
	}

	// A channel selected in D_PCR without its D_STAT bit makes the condition false.
	eeHwRegs.Word(HW_D_STAT) = 0x0001;
	vtlbWrite32(BranchPc, 0x41000010);  // BC0F
	eeRegs.pc = BranchPc;
	intExecInstruction();
	EXPECT_EQ(BranchPc + 4 + 0x40, eeRegs.pc);
	eeFpuRegs.fcr[31] = Fcr31Condition;
	vtlbWrite32(BranchPc, 0x45010010);  // BC1T
	eeRegs.pc = BranchPc;
	intExecInstruction();
	EXPECT_EQ(BranchPc + 4 + 0x40, eeRegs.pc);
}

// The same behaviour as a guest program of the test kit, from guest code's point of view.
TEST(InterpCop0Guest, TlbCountModesAndCountersSeenByGuestCode)
{
	ConsoleCapture console;
	GuestMachine machine("cop0_guest");
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	auto slot = [&](u32 n) { return machine.ResultSlot(n); };

	EXPECT_EQ(0x12345678u, slot(SLOT_TLB_EVEN_THROUGH_KSEG0));
	EXPECT_EQ(0x9abcdef0u, slot(SLOT_TLB_ODD_THROUGH_KSEG0));
	EXPECT_EQ(0x0badcafeu, slot(SLOT_TLB_KSEG0_THROUGH_MAPPED));
	EXPECT_EQ(0x1234u, slot(SLOT_TLB_MAPPED_CODE));
	EXPECT_EQ(2u, slot(SLOT_TLBP_HIT));
	EXPECT_EQ(0xffffffff80000000ull, slot(SLOT_TLBP_MISS));
	EXPECT_EQ(0u, slot(SLOT_TLBR_PAGEMASK));
	EXPECT_EQ(0xffffffffc0000000ull, slot(SLOT_TLBR_ENTRYHI));
	EXPECT_EQ(0x8006u, slot(SLOT_TLBR_ENTRYLO0));
	EXPECT_EQ(0xc006u, slot(SLOT_TLBR_ENTRYLO1));

	EXPECT_EQ(0xcafef00du, slot(SLOT_SCRATCHPAD_READ));
	u32 scratch;
	std::memcpy(&scratch, eeMemory + EEMEM_SCRATCHPAD + 0x3ffc, 4);
	EXPECT_EQ(0xcafef00du, scratch);

	// count, Cause (instruction TLB miss, ExcCode 2), EPC, BadVAddr, vector
	const u64 fetchMiss[5] = { 1, 8, 0xc0000100, 0xc0000100, 1 };
	const u64 fetchMissExl[5] = { 1, 8, 0x80001234, 0xc0000200, 2 };
	for (u32 i = 0; i < 5; i++)
	{
		EXPECT_EQ(fetchMiss[i], slot(SLOT_FETCH_MISS + i)) << "fetch miss word " << i;
		EXPECT_EQ(fetchMissExl[i], slot(SLOT_FETCH_MISS_EXL + i)) << "fetch miss with EXL word " << i;
	}

	for (u32 i = 1; i < COUNT_READS; i++)
		EXPECT_LT(slot(SLOT_COUNT_READS + i - 1), slot(SLOT_COUNT_READS + i)) << "read " << i;

	EXPECT_EQ(0x10u, slot(SLOT_EI_USER));
	EXPECT_EQ(0x30010u, slot(SLOT_EI_USER_EDI));
	EXPECT_EQ(0x10000u, slot(SLOT_EI_KERNEL));
	EXPECT_EQ(0u, slot(SLOT_DI_KERNEL));

	// 100 loop passes of three instructions: some 360 cycles.
	EXPECT_EQ(static_cast<u64>(COP0_GUEST_PCCR_COUNTING), slot(SLOT_MFPS));
	EXPECT_GT(slot(SLOT_PCR0_COUNTED), 300u);
	EXPECT_LT(slot(SLOT_PCR0_COUNTED), 500u);
	EXPECT_GT(slot(SLOT_PCR1_COUNTED), 300u);
	EXPECT_LT(slot(SLOT_PCR1_COUNTED), 500u);
	EXPECT_EQ(slot(SLOT_PCR0_STOPPED_BEFORE), slot(SLOT_PCR0_STOPPED_AFTER));
	EXPECT_TRUE(console.Contains("PERF/PCR0 Unsupported Update Event Mode = 0x8"));
	EXPECT_EQ(0xffffffff87654321ull, slot(SLOT_PCR0_WRITTEN));

	// Wired 46, Random 47: the writes go to 47, 46 and 47 again, which replaced the first.
	EXPECT_EQ(0xffffffff80000000ull, slot(SLOT_TLBWR_PROBES));
	EXPECT_EQ(46u, slot(SLOT_TLBWR_PROBES + 1));
	EXPECT_EQ(47u, slot(SLOT_TLBWR_PROBES + 2));
}
