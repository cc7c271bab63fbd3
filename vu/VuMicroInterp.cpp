// The micro-mode pair step of both vector units and their interpreter providers. The step reads
// the two words' usage records to find stalls and the hazards between the words, runs the upper
// then the lower handler, enters the results into the pipelines (VuPipeline.h) and then moves the
// branch and end-of-program countdowns. The unit decides only the tables, the memory size, the
// M bit and which VPU-STAT, FBRST, INTC and VIF bits the control bits touch.
#include "VuMicroInterp.h"

#include "VuFloat.h"
#include "VuLower.h"
#include "VuPipeline.h"
#include "VuRegisters.h"
#include "VuUpper.h"
#include "VuUsage.h"
#include "debug/VuTraceDisasm.h"
#include "ee/Hw.h"
#include "ee/Intc.h"
#include "Utilities/Console.h"

#include <utility>

namespace
{
	const u32 upperIBit = 1u << 31;
	const u32 upperEBit = 1u << 30;
	const u32 upperMBit = 1u << 29;
	const u32 upperDBit = 1u << 28;
	const u32 upperTBit = 1u << 27;
	const u32 vifStatVew = 1u << 2;
	const int viI = 21;

	// What differs between the units; everything else in the step is shared.
	template <int Unit>
	struct VuUnit;

	template <>
	struct VuUnit<0>
	{
		static VuRegisters& regs() { return vu0Regs; }
		static const u32 microMask = VU0_MEMORY_SIZE - 1;
		static const u32 runningBit = 1u << 0;
		static const u32 debugEnable = 1u << 2;  // FBRST DE0
		static const u32 traceEnable = 1u << 3;  // FBRST TE0
		static const u32 debugStat = 1u << 1;
		static const u32 traceStat = 1u << 2;
		static const u32 intcLine = EeIntcVu0;
		static const u32 vifStat = 0x10003800;
		static const bool looksAtMBit = true;
		static const std::array<VuUsageRoutine, 64>& upperUsage() { return vu0UpperUsageTable; }
		static const std::array<VuUsageRoutine, 128>& lowerUsage() { return vu0LowerUsageTable; }
		static const std::array<VuLowerHandler, 128>& lowerOps() { return vu0LowerOpTable; }
		static const std::array<VuLowerHandler, 64>& lowerOpSub() { return vu0LowerOpSubTable; }
		static const std::array<std::array<VuLowerHandler, 32>, 4>& lowerSpecial() { return vu0LowerSpecialTables; }
		static bool tracing() { return vu0TraceActive; }
		static void traceUpper(u32 code, u32 pc) { Vu0TraceUpper(code, pc); }
		static void traceLower(u32 code, u32 pc) { Vu0TraceLower(code, pc); }
	};

	template <>
	struct VuUnit<1>
	{
		static VuRegisters& regs() { return vu1Regs; }
		static const u32 microMask = VU1_MEMORY_SIZE - 1;
		static const u32 runningBit = 1u << 8;
		static const u32 debugEnable = 1u << 10;  // FBRST DE1
		static const u32 traceEnable = 1u << 11;  // FBRST TE1
		static const u32 debugStat = 1u << 9;
		static const u32 traceStat = 1u << 10;
		static const u32 intcLine = EeIntcVu1;
		static const u32 vifStat = 0x10003c00;
		static const bool looksAtMBit = false;
		static const std::array<VuUsageRoutine, 64>& upperUsage() { return vu1UpperUsageTable; }
		static const std::array<VuUsageRoutine, 128>& lowerUsage() { return vu1LowerUsageTable; }
		static const std::array<VuLowerHandler, 128>& lowerOps() { return vu1LowerOpTable; }
		static const std::array<VuLowerHandler, 64>& lowerOpSub() { return vu1LowerOpSubTable; }
		static const std::array<std::array<VuLowerHandler, 32>, 4>& lowerSpecial() { return vu1LowerSpecialTables; }
		static bool tracing() { return vu1TraceActive; }
		static void traceUpper(u32 code, u32 pc) { Vu1TraceUpper(code, pc); }
		static void traceLower(u32 code, u32 pc) { Vu1TraceLower(code, pc); }
	};

	// The nearest window of a run, opened once around all of its pairs so that the instructions
	// leave the control word alone; a run inside another keeps the outer window.
	class RunWindow
	{
	public:
		RunWindow() : window(!vuRunWindowOpen), wasOpen(vuRunWindowOpen) { vuRunWindowOpen = true; }
		~RunWindow() { vuRunWindowOpen = wasOpen; }
		RunWindow(const RunWindow&) = delete;
		RunWindow& operator=(const RunWindow&) = delete;

	private:
		const HostNearestWindow window;
		const bool wasOpen;
	};

	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}

	// The handler of a word, through the sub-tables its opcode leads to.
	template <int Unit>
	VuUpperHandler upperOp(u32 upper)
	{
		if ((upper & 0x3c) == 0x3c)
			return vuUpperFdTables[Unit][upper & 3][(upper >> 6) & 0x1f];
		return vuUpperTable[Unit][upper & 0x3f];
	}

	template <int Unit>
	VuLowerHandler lowerOp(u32 lower)
	{
		typedef VuUnit<Unit> U;
		if ((lower >> 25) != 0x40)
			return U::lowerOps()[lower >> 25];
		if ((lower & 0x3c) != 0x3c)
			return U::lowerOpSub()[lower & 0x3f];
		return U::lowerSpecial()[lower & 3][(lower >> 6) & 0x1f];
	}

	template <int Unit>
	void execUpper(VuRegisters& regs, u32 upper)
	{
		regs.code = upper;
		upperOp<Unit>(upper)();
	}

	template <int Unit>
	void execLower(VuRegisters& regs, u32 lower)
	{
		regs.code = lower;
		lowerOp<Unit>(lower)();
	}

	// What the step does around a pair's handlers beside the plain case.
	enum PairStep : u16
	{
		STEP_CONTROL = 1 << 0,  // an E, D or T bit, or VU0's M bit
		STEP_I_BIT = 1 << 1,  // the lower word is I's value
		STEP_WAIT_FDIV = 1 << 2,
		STEP_WAIT_EFU = 1 << 3,
		STEP_DISCARD_LOWER = 1 << 4,
		STEP_WARN_CLIP = 1 << 5,
		STEP_ON_COPIES = 1 << 6,
		STEP_ARM_FDIV = 1 << 7,
		STEP_ARM_EFU = 1 << 8,
		STEP_UPPER_ENTRY = 1 << 9,
		STEP_LOWER_ENTRY = 1 << 10,
		STEP_UPPER_CALL = 1 << 11,  // the upper is not the empty routine
		// Any of these sends the pair through the general step.
		STEP_UNCOMMON = STEP_CONTROL | STEP_I_BIT | STEP_DISCARD_LOWER | STEP_WARN_CLIP | STEP_ON_COPIES,
	};

	// Everything the step derives from a pair's words, kept per micro memory slot with the words:
	// a program runs its loops from the same words, so a pair is analysed again only when one of
	// its words has changed. The analysis reads nothing but the words.
	struct PairPlan
	{
		u32 lower, upper;
		bool valid;
		u8 vfSaved, viSaved;  // the register the lower reads from before the upper, 0 for none
		u8 reads;             // FMAC-kind reads in readReg/readLanes: the upper's, then the lower's
		u16 steps;            // PairStep bits
		u8 readReg[4], readLanes[4];
		u32 stallRegs;        // the registers of those reads as bits
		VuUpperHandler upperOp;
		VuLowerHandler lowerOp;
		s32 entryReg[2];      // what the upper's and the lower's entries are waited on by
		u32 entryLanes[2];
		VuRegUsage lregs;     // arms the divider or the EFU
	};

	template <int Unit>
	PairPlan pairPlans[(VuUnit<Unit>::microMask + 1) / 8];

	void addReads(PairPlan& plan, const VuRegUsage& usage)
	{
		if (usage.pipe != VuPipe::FMAC)
			return;
		for (const auto& read : {std::make_pair(usage.vfRead0, usage.vfRead0Lanes), std::make_pair(usage.vfRead1, usage.vfRead1Lanes)})
		{
			if (read.first == 0)
				continue;
			plan.readReg[plan.reads] = read.first;
			plan.readLanes[plan.reads] = read.second;
			plan.reads++;
			plan.stallRegs |= 1u << read.first;
		}
	}

	// Out of line: in a loop every pair finds its plan, and the analysis inline would cost the
	// step registers it needs.
	template <int Unit>
	__attribute__((noinline)) void planPair(VuRegisters& regs, PairPlan& plan, u32 lower, u32 upper)
	{
		typedef VuUnit<Unit> U;
		plan = PairPlan{};
		plan.lower = lower;
		plan.upper = upper;
		plan.valid = true;
		plan.upperOp = upperOp<Unit>(upper);
		plan.lowerOp = lowerOp<Unit>(lower);
		// Both records start empty: an unassigned word fills nothing and so adds no stall or entry.
		VuRegUsage uregs = {};
		VuRegUsage& lregs = plan.lregs;
		regs.code = upper;
		U::upperUsage()[upper & 0x3f](regs, uregs);
		u32 steps = plan.upperOp != vuUpperNoOp ? STEP_UPPER_CALL : 0;
		if ((upper & (upperEBit | upperDBit | upperTBit)) || (U::looksAtMBit && (upper & upperMBit)))
			steps |= STEP_CONTROL;
		if (uregs.pipe == VuPipe::FMAC)
		{
			steps |= STEP_UPPER_ENTRY;
			plan.entryReg[0] = vuFmacEntryReg(uregs);
			plan.entryLanes[0] = vuFmacEntryLanes(uregs);
		}
		addReads(plan, uregs);
		// With the I bit the lower word is I's value, not an instruction.
		if (upper & upperIBit)
			steps |= STEP_I_BIT;
		else
		{
			regs.code = lower;
			U::lowerUsage()[lower >> 25](regs, lregs);
			addReads(plan, lregs);
			switch (lregs.pipe)
			{
			case VuPipe::FMAC:
				steps |= STEP_LOWER_ENTRY;
				plan.entryReg[1] = vuFmacEntryReg(lregs);
				plan.entryLanes[1] = vuFmacEntryLanes(lregs);
				break;
			case VuPipe::FDIV:
				steps |= STEP_WAIT_FDIV | (lregs.viWrite & VU_USE_Q ? STEP_ARM_FDIV : 0);
				break;
			case VuPipe::EFU:
				steps |= STEP_WAIT_EFU | (lregs.viWrite & VU_USE_P ? STEP_ARM_EFU : 0);
				break;
			default:
				break;
			}

			// The lower word reads the VF and clip values from before the upper of its pair.
			if (uregs.vfWrite != 0)
			{
				if (lregs.vfWrite == uregs.vfWrite)
					steps |= STEP_DISCARD_LOWER;
				else if (lregs.vfRead0 == uregs.vfWrite || lregs.vfRead1 == uregs.vfWrite)
					plan.vfSaved = uregs.vfWrite;
			}
			if (uregs.viRead & VU_USE_CLIP)
			{
				if (lregs.viWrite & VU_USE_CLIP)
					steps |= STEP_DISCARD_LOWER | STEP_WARN_CLIP;
				else if (lregs.viRead & VU_USE_CLIP)
					plan.viSaved = VU_REG_CLIP;
			}
			if (!(steps & STEP_DISCARD_LOWER) && (plan.vfSaved || plan.viSaved))
				steps |= STEP_ON_COPIES;
		}
		plan.steps = static_cast<u16>(steps);
	}

	template <int Unit>
	const PairPlan& planOf(VuRegisters& regs, u32 slot, u32 lower, u32 upper)
	{
		PairPlan& plan = pairPlans<Unit>[slot];
		if (!plan.valid || plan.lower != lower || plan.upper != upper)
			planPair<Unit>(regs, plan, lower, upper);
		return plan;
	}

	void addEntry(VuRegisters& regs, VuFmacWrites& writes, const PairPlan& plan, int word)
	{
		vuAddFmacEntry(regs, plan.entryReg[word], plan.entryLanes[word]);
		writes.add(plan.entryReg[word]);
	}

	// The FMAC entries of both words, after the pair.
	inline void addEntries(VuRegisters& regs, VuFmacWrites& writes, const PairPlan& plan)
	{
		if (plan.steps & STEP_UPPER_ENTRY)
			addEntry(regs, writes, plan, 0);
		if (plan.steps & STEP_LOWER_ENTRY)
			addEntry(regs, writes, plan, 1);
	}

	// The FMAC stall tests of a pair that reads a register some entry may still write: the
	// upper's reads, then the lower's.
	__attribute__((noinline)) void fmacStalls(VuRegisters& regs, VuFmacWrites& writes, const PairPlan& plan)
	{
		for (u32 i = 0; i < plan.reads; i++)
			vuTestFmacStall(regs, writes, plan.readReg[i], plan.readLanes[i]);
	}

	inline void testFmacStalls(VuRegisters& regs, VuFmacWrites& writes, const PairPlan& plan)
	{
		if (plan.stallRegs & writes.vfRegs)
			fmacStalls(regs, writes, plan);
	}

	// Both words of a pair whose lower word reads what its upper writes: the lower runs on copies of
	// the values from before the upper, and the upper's results are put back after it. Out of line,
	// so that the step keeps no aligned vectors of its own.
	template <int Unit>
	__attribute__((noinline)) void execPairOnCopies(
		VuRegisters& regs, u32 lower, u32 upper, int vfSaved, int viSaved, bool tracing)
	{
		typedef VuUnit<Unit> U;
		const u32 tpc = regs.VI[VU_REG_TPC].UL[0];
		VuVector vfCopy;
		VuVector viCopy;
		if (vfSaved)
			vfCopy = regs.VF[vfSaved];
		if (viSaved)
			viCopy = regs.VI[viSaved];
		if (tracing)
			U::traceUpper(upper, tpc);
		execUpper<Unit>(regs, upper);
		if (vfSaved)
			std::swap(vfCopy, regs.VF[vfSaved]);
		if (viSaved)
			std::swap(viCopy, regs.VI[viSaved]);
		if (tracing)
			U::traceLower(lower, tpc);
		execLower<Unit>(regs, lower);
		if (vfSaved)
			regs.VF[vfSaved] = vfCopy;
		if (viSaved)
			regs.VI[viSaved] = viCopy;
	}

	// Before a lower word of the divider or the EFU.
	inline void waitForResult(VuRegisters& regs, u32 steps)
	{
		if (!(steps & (STEP_WAIT_FDIV | STEP_WAIT_EFU)))
			return;
		if (steps & STEP_WAIT_FDIV)
			vuTestFdivStall(regs);
		else
			vuTestEfuStall(regs);
	}

	inline void arm(VuRegisters& regs, const PairPlan& plan)
	{
		if (!(plan.steps & (STEP_ARM_FDIV | STEP_ARM_EFU)))
			return;
		if (plan.steps & STEP_ARM_FDIV)
			vuArmFdiv(regs, plan.lregs);
		else
			vuArmEfu(regs, plan.lregs);
	}

	// A pair with any of the uncommon steps: the control bits, the hazard rules between the words,
	// the I bit, tracing.
	template <int Unit>
	__attribute__((noinline)) void generalStep(VuRegisters& regs, VuFmacWrites& writes, const PairPlan& plan)
	{
		typedef VuUnit<Unit> U;
		const u32 steps = plan.steps;
		const u32 lower = plan.lower;
		const u32 upper = plan.upper;
		if (steps & STEP_CONTROL)
		{
			if (upper & upperEBit)
				regs.ebitCountdown = 2;
			if (U::looksAtMBit && (upper & upperMBit))
				regs.flags |= 2;
			const u32 fbrst = vu0Regs.VI[VU_REG_FBRST].UL[0];
			if ((upper & upperDBit) && (fbrst & U::debugEnable))
			{
				vpuStat() |= U::debugStat;
				eeIntcRaise(U::intcLine);
			}
			if ((upper & upperTBit) && (fbrst & U::traceEnable))
			{
				vpuStat() |= U::traceStat;
				eeIntcRaise(U::intcLine);
			}
		}
		testFmacStalls(regs, writes, plan);
		waitForResult(regs, steps);

		const bool tracing = U::tracing();
		const u32 tpc = regs.VI[VU_REG_TPC].UL[0];
		if (steps & STEP_ON_COPIES)
			execPairOnCopies<Unit>(regs, lower, upper, plan.vfSaved, plan.viSaved, tracing);
		else
		{
			if (steps & STEP_WARN_CLIP)
				ConsoleWarning(MainConsole, "*ORVEX*: Warning, VI write to the same reg in both lower/upper cycle");
			if (tracing)
				U::traceUpper(upper, tpc);
			regs.code = upper;
			plan.upperOp();
			if (steps & STEP_I_BIT)
				regs.VI[viI].UL[0] = lower;  // the upper instruction still saw the previous I
			else if (!(steps & STEP_DISCARD_LOWER))
			{
				if (tracing)
					U::traceLower(lower, tpc);
				regs.code = lower;
				plan.lowerOp();
			}
		}
		addEntries(regs, writes, plan);
		arm(regs, plan);
	}

	template <int Unit>
	void pairStep(VuFmacWrites& writes)
	{
		typedef VuUnit<Unit> U;
		VuRegisters& regs = U::regs();
		u32& tpc = regs.VI[VU_REG_TPC].UL[0];

		// An unaligned TPC (CMSAR1 takes any low bits) must not read past the micro memory.
		const u32 slot = (tpc & U::microMask) >> 3;
		const u32* pair = reinterpret_cast<const u32*>(regs.microMem + 8 * slot);
		const u32 lower = pair[0];
		const u32 upper = pair[1];
		tpc += 8;

		const PairPlan& plan = planOf<Unit>(regs, slot, lower, upper);
		const u32 steps = plan.steps;
		if ((steps & STEP_UNCOMMON) || U::tracing())
			generalStep<Unit>(regs, writes, plan);
		else
		{
			// Both words run in order, each on what the other leaves, and enter the FMAC pipeline.
			testFmacStalls(regs, writes, plan);
			waitForResult(regs, steps);
			regs.code = upper;
			if (steps & STEP_UPPER_CALL)
				plan.upperOp();
			regs.code = lower;
			plan.lowerOp();
			addEntries(regs, writes, plan);
			arm(regs, plan);
		}
		vuTestPipes(regs);

		if (regs.branchCountdown > 0 && --regs.branchCountdown == 0)
			tpc = regs.branchTarget;
		if (regs.ebitCountdown > 0 && --regs.ebitCountdown == 0)
		{
			vuFlushAll(regs);
			vpuStat() &= ~U::runningBit;
			eeHwRegs.Word(U::vifStat) &= ~vifStatVew;
		}
	}

	// A step outside a run: the registers in flight are taken from the slots, which anything may
	// have written since.
	template <int Unit>
	void pairStep()
	{
		VuFmacWrites writes(VuUnit<Unit>::regs());
		pairStep<Unit>(writes);
	}

	template <int Unit>
	void stepOne(VuFmacWrites& writes)
	{
		VuRegisters& regs = VuUnit<Unit>::regs();
		regs.VI[VU_REG_TPC].UL[0] &= VuUnit<Unit>::microMask;
		pairStep<Unit>(writes);
		regs.cycle++;
	}

	template <int Unit>
	void stepOne()
	{
		VuFmacWrites writes(VuUnit<Unit>::regs());
		stepOne<Unit>(writes);
	}

	// The budget counts pairs; stalls and flushes advance cycle but not the budget. During a run
	// only the pair step adds entries, so the registers in flight are taken once.
	template <int Unit>
	void run(u32 budget)
	{
		const VuRegisters& regs = VuUnit<Unit>::regs();
		const RunWindow window;
		VuFmacWrites writes(regs);
		for (; budget > 0; budget--)
		{
			if (!(vpuStat() & VuUnit<Unit>::runningBit))
			{
				if (regs.branchCountdown != 0 || regs.ebitCountdown != 0)
					stepOne<Unit>(writes);
				return;
			}
			stepOne<Unit>(writes);
		}
	}
}

void vuPairExecute(VuRegisters& unit)
{
	const RunWindow window;
	if (&unit == &vu1Regs)
		pairStep<1>();
	else
		pairStep<0>();
}

void vu1ExecPair(VuRegisters&)
{
	const RunWindow window;
	pairStep<1>();
}

void vu1ExecLower(VuRegisters& unit, const u32* pair)
{
	const RunWindow window;
	execLower<1>(unit, pair[0]);
}

void vu1ExecUpper(VuRegisters& unit, const u32* pair)
{
	const RunWindow window;
	execUpper<1>(unit, pair[1]);
}

Vu0InterpreterProvider::Vu0InterpreterProvider()
{
	vuIndex = 0;
	isInterpreter = true;
}

void Vu0InterpreterProvider::Run(u32 cycles)
{
	run<0>(cycles);
}

void Vu0InterpreterProvider::StepOne()
{
	const RunWindow window;
	stepOne<0>();
}

Vu1InterpreterProvider::Vu1InterpreterProvider()
{
	vuIndex = 1;
	isInterpreter = true;
}

void Vu1InterpreterProvider::Run(u32 cycles)
{
	run<1>(cycles);
}

void Vu1InterpreterProvider::StepOne()
{
	const RunWindow window;
	stepOne<1>();
}
