// Interpreter routines of COP0 and the TLB. TLB writes unmap the old pages of an entry and map
// the new ones through the virtual TLB, dropping translated code of every page they touch.
#include "InterpCop0.h"

#include "EventSchedule.h"
#include "EventTest.h"
#include "Hw.h"
#include "InterpCore.h"
#include "R5900.h"
#include "Vtlb.h"

#include "R5900TraceDisasm.h"
#include "Utilities/Console.h"

u32 eeCountLastCycle = 0;
u32 eePerfLastCycle[2] = { 0, 0 };

namespace
{

const u32 PCCR_COUNTER1_ENABLE = 1u << 14;
const u32 SCRATCHPAD_VPN2 = 0x70000000;
const u32 SCRATCHPAD_SIZE = 0x4000;
const u32 PAGE_SIZE = 0x1000;
const u32 PAGE_WORDS = PAGE_SIZE / 4;
const u32 TLB_PROBE_MISS = 0x80000000;
const u32 ENTRYLO_VALID = 2;


// A pending interrupt is seen at the next event test once it is at most 4 cycles away.
const s32 INTERRUPT_CHECK_DELAY = 4;

// Count runs with the cycle counter; two reads without a cycle between still see it move.
void advanceCount()
{
	const u32 elapsed = eeRegs.cycle - eeCountLastCycle;
	eeRegs.cop0[Cop0Count] += elapsed ? elapsed : 1;
	eeCountLastCycle = eeRegs.cycle;
}

u32 counterEvent(int counter) { return (eeRegs.pccr >> (counter ? 15 : 5)) & 0x1f; }

bool countsCycles(u32 event)
{
	return event == 1 || event == 2 || event == 3 || (event >= 12 && event <= 15);
}

void advancePerfCounter(u32& counter, u32& lastCycle)
{
	const u32 elapsed = eeRegs.cycle - lastCycle;
	counter += elapsed ? elapsed : 1;
	lastCycle = eeRegs.cycle;
}

void invalidatePages(u32 vaddr, u32 size)
{
	for (u32 offset = 0; offset < size; offset += PAGE_SIZE)
		eeActiveCpu->invalidate(vaddr + offset, PAGE_WORDS);
}

// kseg0 and kseg1 are never translated: an entry that names them leaves their fixed mapping.
bool inUntranslatedSegments(u32 vaddr, u32 size)
{
	return vaddr + (size - 1) >= 0x80000000u && vaddr < 0xc0000000u;
}

// Calls visit(virtual page, physical address) for every translated page of the entry's valid
// halves.
template <typename Visit>
void forEachMappedPage(const R5900TlbEntry& e, Visit visit)
{
	const u32 first = e.VPN2 >> 12;
	const u32 m = (~e.Mask & 0x7ffff) << 1;
	const u32 halfPages = e.Mask + 1;
	const struct
	{
		u32 entryLo, pfn, start;
	} halves[2] = { { e.EntryLo0, e.PFN0, first }, { e.EntryLo1, e.PFN1, first + halfPages } };
	for (const auto& half : halves)
	{
		if (!(half.entryLo & ENTRYLO_VALID))
			continue;
		for (u32 p = half.start; p < half.start + halfPages; p++)
		{
			if ((p & m) == (first & m) && !inUntranslatedSegments(p << 12, PAGE_SIZE))
				visit(p << 12, half.pfn + PAGE_SIZE * (p - half.start));
		}
	}
}

int tlbIndexOf(u32 reg)
{
	return static_cast<int>(eeRegs.cop0[reg] & 0x3f);
}

void writeTlbEntryAt(int index)
{
	if (index >= R5900TlbEntryCount)
		return;
	cop0UnmapTlbEntry(index);
	cop0WriteTlbEntry(index);
}

// MFC0 results are 32-bit values sign-extended into the 64-bit register, as on the hardware.
void setRt(u32 value)
{
	eeRegs.gpr[rtField()].SD[0] = static_cast<s32>(value);
}

// Every DMA channel selected in D_PCR bits 0-9 has its D_STAT bit set.
bool cop0Condition()
{
	const u32 pcr = eeHwRegs.Word(HW_D_PCR), stat = eeHwRegs.Word(HW_D_STAT);
	return ((~pcr & 0x3ff) | (stat & 0x3ff)) == 0x3ff;
}

} // namespace

void __attribute__((fastcall)) cop0WriteStatus(u32 value)
{
	eeRegs.cop0[Cop0Status] = value;
	eeSetNextEvent(eeRegs.cycle, INTERRUPT_CHECK_DELAY);
}

void cop0UpdatePerfCounters()
{
	if ((eeRegs.pccr & 0xf) && countsCycles(counterEvent(0)))
		advancePerfCounter(eeRegs.pcr0, eePerfLastCycle[0]);
	if ((eeRegs.pccr & PCCR_COUNTER1_ENABLE) && countsCycles(counterEvent(1)))
		advancePerfCounter(eeRegs.pcr1, eePerfLastCycle[1]);
}

void cop0CheckPerfModes()
{
	const u32 event0 = counterEvent(0), event1 = counterEvent(1);
	if (event0 >= 7 && event0 <= 10)
		ConsoleWarning(MainConsole, "PERF/PCR0 Unsupported Update Event Mode = 0x%x", event0);
	if (event1 >= 7 && event1 <= 10)
		ConsoleWarning(MainConsole, "PERF/PCR1 Unsupported Update Event Mode = 0x%x", event1);
}

void cop0ConditionBranch(bool taken, bool likely)
{
	if (!taken)
	{
		if (likely)
			eeRegs.pc += 4;
		return;
	}
	// Under the recompiler's provider the caller does the cycle and event bookkeeping.
	if (eeActiveCpu == &eeInterpreterCpu)
		intDoBranch(intBranchTarget());
	else
		intRunDelaySlot(intBranchTarget());
}

void cop0WriteTlbEntry(int index)
{
	const u32* cop0 = eeRegs.cop0;
	R5900TlbEntry& e = eeTlb[index];
	e.PageMask = cop0[Cop0PageMask];
	e.EntryHi = cop0[Cop0EntryHi];
	e.EntryLo0 = cop0[Cop0EntryLo0];
	e.EntryLo1 = cop0[Cop0EntryLo1];
	e.Mask = (e.PageMask >> 13) & 0xfff;
	e.nMask = ~e.Mask & 0xfff;
	e.ASID = e.EntryHi & 0xfff;
	e.G = e.EntryLo0 & e.EntryLo1 & 1;
	e.VPN2 = (~e.Mask << 13) & e.EntryHi;
	e.PFN0 = ((~e.Mask << 6) & e.EntryLo0) << 6;
	e.PFN1 = ((~e.Mask << 6) & e.EntryLo1) << 6;
	e.S = e.EntryLo0 & 0x80000000u;
	cop0MapTlbEntry(index);
}

// A scratchpad entry maps the 16 KB scratchpad and nothing else, wherever it is placed, so that
// unmapping it later removes exactly what it mapped.
void cop0MapTlbEntry(int index)
{
	const R5900TlbEntry& e = eeTlb[index];
	DevelWriteLine("MAP TLB %d: 0x%08X-> [0x%08X 0x%08X] S=0x%08X G=%d ASID=%d Mask=0x%03X", index, e.VPN2, e.PFN0,
		e.PFN1, e.S, e.G, e.ASID, e.Mask);
	if (e.S)
	{
		if (!inUntranslatedSegments(e.VPN2, SCRATCHPAD_SIZE))
		{
			vtlbMapScratchpad(e.VPN2);
			invalidatePages(e.VPN2, SCRATCHPAD_SIZE);
		}
		return;
	}
	if (e.VPN2 == SCRATCHPAD_VPN2)
		return;
	forEachMappedPage(e, [](u32 vpage, u32 phys) {
		vtlbMapVirtual(phys, vpage, PAGE_SIZE);
		eeActiveCpu->invalidate(vpage, PAGE_WORDS);
	});
}

void cop0UnmapTlbEntry(int index)
{
	const R5900TlbEntry& e = eeTlb[index];
	if (e.S)
	{
		if (!inUntranslatedSegments(e.VPN2, SCRATCHPAD_SIZE))
		{
			vtlbUnmapVirtual(e.VPN2, SCRATCHPAD_SIZE);
			invalidatePages(e.VPN2, SCRATCHPAD_SIZE);
		}
		return;
	}
	if (e.VPN2 == SCRATCHPAD_VPN2)
		return;
	forEachMappedPage(e, [](u32 vpage, u32) {
		vtlbUnmapVirtual(vpage, PAGE_SIZE);
		eeActiveCpu->invalidate(vpage, PAGE_WORDS);
	});
}

namespace R5900Interp
{

void MFC0()
{
	const u32 rt = rtField(), rd = rdField();
	if (rd == Cop0Count)
	{
		advanceCount();
		if (rt)
			setRt(eeRegs.cop0[Cop0Count]);
		return;
	}
	if (rt == 0)
		return;
	R5900DisasmCurrentOp();
	switch (rd)
	{
		case Cop0Status:
			setRt(eeRegs.cop0[Cop0Status] & STATUS_READ_MASK);
			break;
		case Cop0Debug:
			ConsoleWriteLine(MainConsole, "MFC0 Breakpoint debug Registers code = %x", eeRegs.code & 0x3ff);
			break;
		case Cop0Perf:
			switch (eeRegs.code & 0x3f)
			{
				case 0: setRt(eeRegs.pccr); break;
				case 1: cop0UpdatePerfCounters(); setRt(eeRegs.pcr0); break;
				case 3: cop0UpdatePerfCounters(); setRt(eeRegs.pcr1); break;
				default: break;
			}
			break;
		default:
			setRt(eeRegs.cop0[rd]);
			break;
	}
}

void MTC0()
{
	R5900DisasmCurrentOp();
	const u32 value = eeRegs.gpr[rtField()].UL[0];
	switch (rdField())
	{
		case Cop0Count:
			eeRegs.cop0[Cop0Count] = value;
			eeCountLastCycle = eeRegs.cycle;
			break;
		case Cop0Status:
			cop0WriteStatus(value);
			break;
		case Cop0Debug:
			ConsoleWriteLine(MainConsole, "MTC0 Breakpoint debug Registers code = %x", eeRegs.code & 0x3ff);
			break;
		case Cop0Perf:
			switch (eeRegs.code & 0x3f)
			{
				case 0:
					cop0UpdatePerfCounters();  // up to now under the old control word
					eeRegs.pccr = value;
					cop0CheckPerfModes();
					break;
				case 1:
					eeRegs.pcr0 = value;
					eePerfLastCycle[0] = eeRegs.cycle;
					break;
				case 3:
					eeRegs.pcr1 = value;
					eePerfLastCycle[1] = eeRegs.cycle;
					break;
				default:
					break;
			}
			break;
		default:
			eeRegs.cop0[rdField()] = value;
			break;
	}
}

void BC0F() { cop0ConditionBranch(!cop0Condition(), false); }
void BC0T() { cop0ConditionBranch(cop0Condition(), false); }
void BC0FL() { cop0ConditionBranch(!cop0Condition(), true); }
void BC0TL() { cop0ConditionBranch(cop0Condition(), true); }

// Entries 32-47 are reachable: Index has six bits. The global bit read back is the entry's own.
void TLBR()
{
	const int index = tlbIndexOf(Cop0Index);
	if (index >= R5900TlbEntryCount)
		return;
	const R5900TlbEntry& e = eeTlb[index];
	u32* cop0 = eeRegs.cop0;
	cop0[Cop0PageMask] = e.PageMask;
	cop0[Cop0EntryHi] = e.EntryHi & ~(e.PageMask | 0x1f00);
	cop0[Cop0EntryLo0] = (e.EntryLo0 & ~1u) | e.G;
	cop0[Cop0EntryLo1] = (e.EntryLo1 & ~1u) | e.G;
}

void TLBWI()
{
	writeTlbEntryAt(tlbIndexOf(Cop0Index));
}

// Random picks among the entries above the wired ones and steps down after each write, wrapping
// from Wired back to 47, so that successive writes spread over the TLB and spare wired entries.
void TLBWR()
{
	u32* cop0 = eeRegs.cop0;
	const u32 wired = cop0[Cop0Wired] & 0x3f;
	u32 index = cop0[Cop0Random] & 0x3f;
	if (index < wired || index >= static_cast<u32>(R5900TlbEntryCount))
		index = R5900TlbEntryCount - 1;
	writeTlbEntryAt(static_cast<int>(index));
	cop0[Cop0Random] = index <= wired ? R5900TlbEntryCount - 1 : index - 1;
}

void TLBP()
{
	u32* cop0 = eeRegs.cop0;
	const u32 entryHi = cop0[Cop0EntryHi];
	cop0[Cop0Index] = TLB_PROBE_MISS;
	for (int i = 0; i < R5900TlbEntryCount; i++)
	{
		const R5900TlbEntry& e = eeTlb[i];
		const bool vpnMatches = ((~e.Mask << 13) & entryHi) == e.VPN2;
		if (vpnMatches && (e.G || (e.ASID & 0xff) == (entryHi & 0xff)))
		{
			cop0[Cop0Index] = static_cast<u32>(i);
			return;
		}
	}
}

// ERET has no delay slot.
void ERET()
{
	u32& status = eeRegs.cop0[Cop0Status];
	if (status & STATUS_ERL)
	{
		eeRegs.pc = eeRegs.cop0[Cop0ErrorEpc];
		status &= ~STATUS_ERL;
	}
	else
	{
		eeRegs.pc = eeRegs.cop0[Cop0Epc];
		status &= ~STATUS_EXL;
	}
	eeSetNextEvent(eeRegs.cycle, INTERRUPT_CHECK_DELAY);
}

namespace
{
// EI and DI work in kernel mode, at exception level, or anywhere when Status.EDI allows them.
bool interruptControlAllowed()
{
	const u32 status = eeRegs.cop0[Cop0Status];
	return (status & STATUS_EDI) || (status & (STATUS_EXL | STATUS_ERL)) || (status & STATUS_KSU) == 0;
}
} // namespace

void EI()
{
	if (!interruptControlAllowed())
		return;
	eeRegs.cop0[Cop0Status] |= STATUS_EIE;
	eeSetNextEvent(eeRegs.cycle, INTERRUPT_CHECK_DELAY);
}

void DI()
{
	if (interruptControlAllowed())
		eeRegs.cop0[Cop0Status] &= ~STATUS_EIE;
}

} // namespace R5900Interp
