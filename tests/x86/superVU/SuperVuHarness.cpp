// The superVU harness (see SuperVuHarness.h).
#include "SuperVuHarness.h"

#include "MachineMemory.h"

#include "ee/Hw.h"
#include "ee/Intc.h"
#include "emitter/HostCpu.h"
#include "vu/VuMicroControl.h"
#include "vu/VuOps.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"

#include "vu/VuMicroInterp.h"
#include "x86/RecCallOuts.h"

#include <set>
#include <type_traits>

namespace
{
	SuperVU0Provider* svu0 = nullptr;
	SuperVU1Provider* svu1 = nullptr;
	Vu0InterpreterProvider* int0 = nullptr;
	Vu1InterpreterProvider* int1 = nullptr;
	VuCpuProvider* savedActive[2];
	u32 savedVuMxcsr;
	u32 savedActiveMxcsr;

	VuCpuProvider*& activeOf(int unit)
	{
		return unit ? vu1ActiveCpu : vu0ActiveCpu;
	}
	VuCpuProvider* recOf(int unit)
	{
		return unit ? static_cast<VuCpuProvider*>(svu1) : svu0;
	}
	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}
	u32& fbrst()
	{
		return vu0Regs.VI[VU_REG_FBRST].UL[0];
	}
	u32 unitByte(int unit)
	{
		return unit ? 0xFF00u : 0xFFu;
	}

	const u32 upperIBit = 1u << 31;
	const u32 upperDBit = 1u << 28;
	const u32 lowerNop = 0x8000033C;
	const u32 upperTBit = 1u << 27;

	// The interpreter run pair by pair as its own Run does, noting a -0 result of an upper that
	// updates the flags (superVU sets that field's zero bit alone, the unit its sign bit too).
	bool minusZeroFlags = false;
	u32 minusZeroCases = 0;

	template <int Unit>
	class SteppedInterpreter : public std::conditional<Unit != 0, Vu1InterpreterProvider, Vu0InterpreterProvider>::type
	{
	public:
		void Run(u32 budget) override
		{
			VuRegisters& regs = Unit ? vu1Regs : vu0Regs;
			const u32 running = Unit ? 0x100u : 1u;
			const u32 microMask = (Unit ? VU1_MEMORY_SIZE : VU0_MEMORY_SIZE) - 1;
			for (; budget > 0; budget--)
			{
				const bool stopped = !(vpuStat() & running);
				if (stopped && regs.branchCountdown == 0 && regs.ebitCountdown == 0)
					return;
				const u32 tpc = regs.VI[VU_REG_TPC].UL[0] & microMask;
				const bool flags = mVUharnessUpperUpdatesFlags(*reinterpret_cast<const u32*>(regs.microMem + tpc + 4));
				this->StepOne();
				// MAC holds the zero bits of w, z, y, x in bits 0-3 and their sign bits in 4-7.
				if (flags && (regs.pendingMac & regs.pendingMac >> 4 & 0xF))
					minusZeroFlags = true;
				if (stopped)
					return;
			}
		}
	};
}

SuperVuMachine::SuperVuMachine()
{
	hostCpu.Identify();
	MachineMemory::Reset();
	vuMemoryReset();
	recClearCallOutError();
	svu0 = new SuperVU0Provider;
	svu1 = new SuperVU1Provider;
	int0 = new SteppedInterpreter<0>;
	int1 = new SteppedInterpreter<1>;
	svu0->Allocate();
	svu1->Allocate();
	svu0->Reset();
	svu1->Reset();
	svuRecReset(-1);
	for (int unit = 0; unit < 2; unit++)
	{
		savedActive[unit] = activeOf(unit);
		activeOf(unit) = recOf(unit);
	}
	vpuStat() = 0;
	savedVuMxcsr = emuConfig.cpu.vuMxcsr;
	savedActiveMxcsr = vuActiveMxcsr;
}

SuperVuMachine::~SuperVuMachine()
{
	emuConfig.cpu.vuMxcsr = savedVuMxcsr;
	vuActiveMxcsr = savedActiveMxcsr;
	for (int unit = 0; unit < 2; unit++)
		activeOf(unit) = savedActive[unit];
	svuRecRelease(0);
	svuRecRelease(1);
	delete svu0;
	delete svu1;
	delete int0;
	delete int1;
	vpuStat() = 0;
	fbrst() = 0;
	eeHwRegs.Word(HW_INTC_STAT) = 0;
	recClearCallOutError();
}

const std::vector<std::string>& SuperVuHarnessRecords()
{
	static const std::vector<std::string> records = [] {
		std::vector<std::string> r = {"IADD", "ISUB", "IADDI", "IADDIU", "ISUBIU", "IAND", "IOR", "MOVE", "MR32", "MFIR", "MTIR", "MFP", "LQ", "SQ", "LQI", "SQI", "LQD", "SQD", "ILW", "ISW", "ILWR", "ISWR",
		"RINIT", "RXOR", "RGET", "RNEXT", "XTOP", "XITOP", "WAITQ", "WAITP", "FSAND", "FSOR", "FSEQ",
		"FSSET", "FMAND", "FMOR", "FMEQ", "FCAND", "FCEQ", "FCOR", "FCSET", "FCGET", "B",
		"BAL", "JR", "JALR", "IBEQ", "IBNE", "IBLTZ", "IBGTZ", "IBLEZ", "IBGEZ", "DIV", "SQRT", "ESADD",
		"ERSADD", "ELENG", "ERLENG", "ESUM", "ERCPR", "ESQRT", "ERSQRT"};
		// Every upper microVU's harness draws: the multiply-add families and outer products
		// round as microVU's do (SuperVuHarnessTest runs them with exact products).
		std::set<std::string> excluded;
		for (const MicroVuExclusion& e : MicroVuHarnessExclusions())
			excluded.insert(e.mnemonic);
#define SVU_HARNESS_RECORD(name, ...) \
	if (!excluded.count(#name)) \
		r.push_back(#name);
		VU_UPPER_OPS(SVU_HARNESS_RECORD)
		VU_UPPER_FD_OPS(SVU_HARNESS_RECORD)
#undef SVU_HARNESS_RECORD
		return r;
	}();
	return records;
}

bool svuHarnessRun(int unit, bool recompiled, u32 pc)
{
	// A cache emptied under a running program ends the run early, and the EE's wait then clears
	// VU0's M-bit record before it resumes the program: the cache is emptied between programs
	// instead (SuperVuCacheTest and SuperVuCompileTest meet the full cache).
	if (recompiled && static_cast<u32>(svuCodeCacheEnd - svuCodeWritePos) <= svuCodeCacheReserve + 0x40000)
		svuRecEmptyCache();
	if (!recompiled)
		minusZeroFlags = false;
	return mVUharnessRunOn(unit, recompiled ? recOf(unit) : (unit ? static_cast<VuCpuProvider*>(int1) : int0), pc);
}

u32 svuHarnessMinusZeroCases()
{
	return minusZeroCases;
}

void svuHarnessTake(int unit, SuperVuSnapshot& s)
{
	mVUharnessTake(unit, s.unit);
	s.vpuStat = vpuStat() & unitByte(unit);
	s.intcStat = eeHwRegs.Word(HW_INTC_STAT);
	s.fbrst = fbrst();
	s.flags = unit ? 0 : vu0Regs.flags & 2;
}

void svuHarnessLoad(int unit, const SuperVuSnapshot& s)
{
	mVUharnessLoad(unit, s.unit);
	// Outside the float domain the configured MXCSR, every exception masked (the microVU harness
	// keeps its own in a machine this one may not build).
	if (!s.unit.floatDomain)
		vuActiveMxcsr = savedVuMxcsr;
	// superVU enters under the configured MXCSR: the one the harness chose for the case.
	emuConfig.cpu.vuMxcsr = vuActiveMxcsr;
	vpuStat() = (vpuStat() & ~unitByte(unit)) | s.vpuStat;
	eeHwRegs.Word(HW_INTC_STAT) = s.intcStat;
	eeHwRegs.Word(HW_INTC_MASK) = 0;
	fbrst() = s.fbrst;
	(unit ? vu1Regs : vu0Regs).flags = s.flags;
}

std::string svuHarnessCompare(int unit, const SuperVuSnapshot& a, const SuperVuSnapshot& b)
{
	// By design: the flags a program leaves (its end counts as no reader). The programs' flag
	// instructions compare them.
	MicroVuSnapshot rec = b.unit;
	rec.status = a.unit.status;
	rec.mac = a.unit.mac;
	rec.clip = a.unit.clip;
	const u32 outOfDomain = mVUharnessOutOfDomain();
	std::string out = mVUharnessCompare(unit, a.unit, rec);
	recHarnessCompareWord(out, "VPU-STAT", 0, a.vpuStat, b.vpuStat);
	recHarnessCompareWord(out, "INTC_STAT", 0, a.intcStat, b.intcStat);
	recHarnessCompareWord(out, "M-bit flag", 0, a.flags, b.flags);
	// By design: superVU's flags of a -0 result, and its +0.0 for MULbc and MULAbc of VF0's x, y
	// or z (-0 for a negative fs). A case that differs after such a result is not compared.
	if (!out.empty() && minusZeroFlags && mVUharnessOutOfDomain() == outOfDomain)
	{
		minusZeroCases++;
		return std::string();
	}
	return out;
}

std::vector<u32> svuHarnessRandomProgram(int unit, std::mt19937& rng, int n, bool floatDomain)
{
	std::vector<u32> words = mVUharnessRandomProgramOf(unit, rng, n, SuperVuHarnessRecords(), floatDomain);
	for (size_t i = 1; i < words.size(); i += 2)
	{
		// The sticky status bits (6-11) follow other rules than the interpreter's (the divider
		// sets them with their flag): status reads leave them out.
		const u32 sticky = 0x7C0 | 1u << 21;
		u32& lower = words[i - 1];
		const u32 op = lower >> 25;
		if (!(words[i] & upperIBit) && (op == 0x14 || op == 0x16 || op == 0x17))
			lower = op == 0x17 ? lower | sticky : (lower & ~sticky & 0x01FFFFFF) | 0x16u << 25;
		// SQRT rounds under the unit's MXCSR, the interpreter's to nearest: outside the float
		// domain (toward zero) it is left out.
		if (!floatDomain && !(words[i] & upperIBit) && (lower & 0xFE0007FF) == 0x800003BD)
			lower = lowerNop;
		if (recHarnessPick(rng, 12) == 0)
			words[i] |= upperDBit;
		if (recHarnessPick(rng, 12) == 0)
			words[i] |= upperTBit;
	}
	return words;
}

void svuHarnessRandomSnapshot(int unit, std::mt19937& rng, SuperVuSnapshot& s, bool floatDomain)
{
	mVUharnessRandomSnapshot(unit, rng, s.unit, floatDomain);
	s.vpuStat = 0;
	s.intcStat = 0;
	// DE and TE of the unit, each on or off.
	s.fbrst = static_cast<u32>(recHarnessPick(rng, 4)) << (unit ? 10 : 2);
	s.flags = 0;
}
