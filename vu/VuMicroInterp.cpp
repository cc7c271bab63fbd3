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

	template <int Unit>
	void execUpper(VuRegisters& regs, u32 upper)
	{
		regs.code = upper;
		vuUpperTable[Unit][upper & 0x3f]();
	}

	template <int Unit>
	void execLower(VuRegisters& regs, u32 lower)
	{
		regs.code = lower;
		VuUnit<Unit>::lowerOps()[lower >> 25]();
	}

	// The usage records of the pair at each micro memory slot, with the words they were made from:
	// a program runs its loops from the same words, so a pair is analysed again only when one of
	// its words has changed. The analysis reads nothing but the words.
	struct PairUsage
	{
		u32 lower, upper;
		bool valid;
		VuRegUsage uregs, lregs;
	};

	template <int Unit>
	PairUsage pairUsage[(VuUnit<Unit>::microMask + 1) / 8];

	// Out of line: in a loop every pair finds its records, and the analysis inline would cost the
	// step registers it needs.
	template <int Unit>
	__attribute__((noinline)) void analysePair(VuRegisters& regs, PairUsage& pair, u32 lower, u32 upper)
	{
		typedef VuUnit<Unit> U;
		// Both records start empty: an unassigned word fills nothing and so adds no stall or entry.
		pair = PairUsage{lower, upper, true, {}, {}};
		regs.code = upper;
		U::upperUsage()[upper & 0x3f](regs, pair.uregs);
		// With the I bit the lower word is I's value, not an instruction.
		if (!(upper & upperIBit))
		{
			regs.code = lower;
			U::lowerUsage()[lower >> 25](regs, pair.lregs);
		}
	}

	template <int Unit>
	const PairUsage& usageOfPair(VuRegisters& regs, u32 slot, u32 lower, u32 upper)
	{
		PairUsage& pair = pairUsage<Unit>[slot];
		if (!pair.valid || pair.lower != lower || pair.upper != upper)
			analysePair<Unit>(regs, pair, lower, upper);
		return pair;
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

	template <int Unit>
	void pairStep()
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

		if (upper & upperEBit)
			regs.ebitCountdown = 2;
		if (U::looksAtMBit && (upper & upperMBit))
			regs.flags |= 2;
		if (upper & (upperDBit | upperTBit))
		{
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

		const PairUsage& usage = usageOfPair<Unit>(regs, slot, lower, upper);
		const VuRegUsage& uregs = usage.uregs;
		const VuRegUsage& lregs = usage.lregs;
		if (uregs.pipe == VuPipe::FMAC)
		{
			if (uregs.vfRead0)
				vuTestFmacStall(regs, uregs.vfRead0, uregs.vfRead0Lanes);
			if (uregs.vfRead1)
				vuTestFmacStall(regs, uregs.vfRead1, uregs.vfRead1Lanes);
		}

		const bool tracing = U::tracing();
		if (upper & upperIBit)
		{
			// The upper instruction still sees the previous I.
			if (tracing)
				U::traceUpper(upper, tpc);
			execUpper<Unit>(regs, upper);
			regs.VI[viI].UL[0] = lower;
		}
		else
		{
			switch (lregs.pipe)
			{
			case VuPipe::FMAC:
				if (lregs.vfRead0)
					vuTestFmacStall(regs, lregs.vfRead0, lregs.vfRead0Lanes);
				if (lregs.vfRead1)
					vuTestFmacStall(regs, lregs.vfRead1, lregs.vfRead1Lanes);
				break;
			case VuPipe::FDIV:
				vuTestFdivStall(regs);
				break;
			case VuPipe::EFU:
				vuTestEfuStall(regs);
				break;
			default:
				break;
			}

			// The lower word reads the VF and clip values from before the upper of its pair.
			bool discardLower = false;
			int vfSaved = 0;
			int viSaved = 0;
			if (uregs.vfWrite != 0)
			{
				if (lregs.vfWrite == uregs.vfWrite)
					discardLower = true;
				else if (lregs.vfRead0 == uregs.vfWrite || lregs.vfRead1 == uregs.vfWrite)
					vfSaved = uregs.vfWrite;
			}
			if (uregs.viRead & VU_USE_CLIP)
			{
				if (lregs.viWrite & VU_USE_CLIP)
				{
					ConsoleWarning(MainConsole, "*ORVEX*: Warning, VI write to the same reg in both lower/upper cycle");
					discardLower = true;
				}
				else if (lregs.viRead & VU_USE_CLIP)
					viSaved = VU_REG_CLIP;
			}

			if (!discardLower && (vfSaved || viSaved))
				execPairOnCopies<Unit>(regs, lower, upper, vfSaved, viSaved, tracing);
			else
			{
				if (tracing)
					U::traceUpper(upper, tpc);
				execUpper<Unit>(regs, upper);
				if (!discardLower)
				{
					if (tracing)
						U::traceLower(lower, tpc);
					execLower<Unit>(regs, lower);
				}
			}
		}

		if (uregs.pipe == VuPipe::FMAC)
			vuAddFmacEntry(regs, uregs);
		switch (lregs.pipe)
		{
		case VuPipe::FMAC:
			vuAddFmacEntry(regs, lregs);
			break;
		case VuPipe::FDIV:
			vuArmFdiv(regs, lregs);
			break;
		case VuPipe::EFU:
			vuArmEfu(regs, lregs);
			break;
		default:
			break;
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

	template <int Unit>
	void stepOne()
	{
		VuRegisters& regs = VuUnit<Unit>::regs();
		regs.VI[VU_REG_TPC].UL[0] &= VuUnit<Unit>::microMask;
		pairStep<Unit>();
		regs.cycle++;
	}

	// The budget counts pairs; stalls and flushes advance cycle but not the budget.
	template <int Unit>
	void run(u32 budget)
	{
		const VuRegisters& regs = VuUnit<Unit>::regs();
		const RunWindow window;
		for (; budget > 0; budget--)
		{
			if (!(vpuStat() & VuUnit<Unit>::runningBit))
			{
				if (regs.branchCountdown != 0 || regs.ebitCountdown != 0)
					stepOne<Unit>();
				return;
			}
			stepOne<Unit>();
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
