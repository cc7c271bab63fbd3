// The microVU harness (see MicroVuHarness.h).
#include "MicroVuHarness.h"

#include "MachineMemory.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVu.h"
#include "x86/RecCallOuts.h"

#include "System/CoreThread.h"
#include "debug/VuTraceDisasm.h"
#include "emitter/HostCpu.h"
#include "vu/VuMicroControl.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuOps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{
	MicroVU0Provider* mvu0 = nullptr;
	MicroVU1Provider* mvu1 = nullptr;
	Vu0InterpreterProvider* int0 = nullptr;
	Vu1InterpreterProvider* int1 = nullptr;
	VuCpuProvider* savedActive[2];
	u32 savedMxcsr = 0;
	// The case loaded last is of the float domain (see MicroVuSnapshot).
	bool loadedFloatDomain = false;
	// The placed program has an upper instruction that updates status and MAC; a division.
	bool placedFmacFlags = false, placedDivider = false;
	u32 outOfDomain = 0;

	VuRegisters& regsOf(int unit)
	{
		return unit ? vu1Regs : vu0Regs;
	}
	u32 dataSize(int unit)
	{
		return unit ? VU1_MEMORY_SIZE : VU0_MEMORY_SIZE;
	}
	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}
	VuCpuProvider*& activeOf(int unit)
	{
		return unit ? vu1ActiveCpu : vu0ActiveCpu;
	}
	VuCpuProvider* recOf(int unit)
	{
		return unit ? static_cast<VuCpuProvider*>(mvu1) : mvu0;
	}

	const u32 LowerNop = 0x8000033C; // MOVE VF0, VF0 with no lanes
	const u32 UpperNop = 0x000002FF;

	bool isFlagRead(const std::string& m)
	{
		static const std::set<std::string> reads = {"FSAND", "FSOR", "FSEQ", "FMAND", "FMOR", "FMEQ", "FCAND", "FCOR",
			"FCEQ", "FCGET"};
		return reads.count(m) != 0;
	}
	bool isFlagWrite(const std::string& m)
	{
		return m == "FSSET" || m == "FCSET";
	}
	// Upper records that write the status and MAC flags, or (CLIP) the clip flag.
	bool upperWritesFlags(const std::string& m)
	{
		return m != "NOP" && m != "ABS" && m.compare(0, 3, "MAX") != 0 && m.compare(0, 4, "MINI") != 0
			&& m.compare(0, 4, "FTOI") != 0 && m.compare(0, 4, "ITOF") != 0;
	}

	// The float domain: normal values of exponent -1 to 1, so that short chains of FMAC
	// operations stay normal under both engines' rounding.
	u32 randomFloat(std::mt19937& rng)
	{
		return (rng() & 0x807FFFFF) | (126 + recHarnessPick(rng, 3)) << 23;
	}
	// VF28-VF31 hold integers: FTOI writes them and only ITOF reads them. VF24-VF27 are read
	// only, the inputs of FTOI, which stay in range: the interpreters' FTOI gives 0x80000000
	// for every out-of-range input, microVU saturates positive ones to 0x7FFFFFFF. They are
	// also those of the E-instructions taking roots and reciprocals, so VF24 and VF25 are
	// positive. The other lower instructions name VF0-VF15 only.
	const u32 FirstIntegerVf = 28;
	const u32 FirstReadOnlyVf = 24;
	u32 randomFloatVf(std::mt19937& rng)
	{
		return recHarnessPick(rng, FirstIntegerVf);
	}
	u32 randomWrittenVf(std::mt19937& rng)
	{
		return recHarnessPick(rng, FirstReadOnlyVf);
	}

	bool isBranch(const std::string& m)
	{
		static const std::set<std::string> branches = {"B", "BAL", "IBEQ", "IBNE", "IBLTZ", "IBGTZ", "IBLEZ", "IBGEZ", "JR",
			"JALR"};
		return branches.count(m) != 0;
	}

	bool isFdiv(const std::string& m)
	{
		return m == "DIV" || m == "SQRT" || m == "RSQRT";
	}
	// Uppers reading Q are drawn at least this many pairs after a division on every path, or
	// after a WAITQ, as flag reads are (the division's latency is 7).
	const int MicroVuQReadDistance = 8;
	bool upperReadsQ(const std::string& m)
	{
		return m.back() == 'q';
	}
	// Pairs between the last division or EFU instruction and the program's end: more than the
	// latencies of those the programs draw (RSQRT 13, ERSQRT 18).
	const int MicroVuUnitEndDistance = 20;

	bool isEfu(const std::string& m)
	{
		return m[0] == 'E' || m == "MFP" || m == "WAITP";
	}

	bool makesDenormals(const std::string& m)
	{
		return m == "MFIR" || m == "ISW" || m == "ISWR";
	}
	// The lowers that wait for the divider or the EFU. The interpreter's FMAC entries that fall
	// due together in such a wait retire in slot order, not in age, so an older flag value may
	// win: these are never drawn within MicroVuStallFlagDistance pairs after a flag write.
	bool stallsOnDivOrEfu(const std::string& m)
	{
		return isFdiv(m) || m == "WAITQ" || (isEfu(m) && m != "MFP");
	}
	const int MicroVuStallFlagDistance = 4;

	bool isStatusAccess(const std::string& m)
	{
		return m == "FSAND" || m == "FSOR" || m == "FSEQ" || m == "FSSET";
	}

	// The kit's encoder spells IBGEZ as the manual's table does.
	std::string kitName(const std::string& mnemonic)
	{
		return mnemonic == "IBGEZ" ? "IBEZ" : mnemonic;
	}

	// Q: microVU divides and takes roots under the VU's rounding mode (toward zero), the
	// interpreter rounds to nearest, so the two may differ by one unit in the last place. P:
	// microVU rounds each square, sum, root and reciprocal of an E-instruction to single, the
	// interpreter the whole in double: with operands of one sign up to three units apart.
	const u32 QUlps = 1, PUlps = 3;
	void compareWithinUlps(std::string& out, const char* name, u32 a, u32 b, u32 ulps)
	{
		if (!((a ^ b) & 0x80000000u) && (a > b ? a - b : b - a) <= ulps)
			return;
		recHarnessCompareWord(out, name, 0, a, b);
	}

	const VuInstructionInfo& infoOf(const std::string& record)
	{
		const std::string mnemonic = kitName(record);
		static std::map<std::string, const VuInstructionInfo*> byName;
		if (byName.empty())
			for (const VuInstructionInfo& info : vuInstructionTable())
				byName[info.mnemonic] = &info;
		return *byName.at(mnemonic);
	}

	// VI registers of random operands: VI13 holds jump targets and VI14 loop counts.
	u32 randomVi(std::mt19937& rng)
	{
		static const u32 regs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15};
		return regs[recHarnessPick(rng, 14)];
	}

	u32 encodeUpper(const std::string& m, std::mt19937& rng)
	{
		const u32 fields = infoOf(m).fields;
		const bool ftoi = m.compare(0, 4, "FTOI") == 0, itof = m.compare(0, 4, "ITOF") == 0;
		VuOperands o;
		if (fields & VuFieldDest)
			o.Dest(recHarnessPick(rng, 16));
		if (fields & VuFieldFt)
			o.Ft(ftoi ? FirstIntegerVf + recHarnessPick(rng, 4)
					  : (itof || m == "ABS") ? randomWrittenVf(rng) : randomFloatVf(rng));
		if (fields & VuFieldFs)
			o.Fs(itof ? FirstIntegerVf + recHarnessPick(rng, 4)
					  : ftoi ? FirstReadOnlyVf + recHarnessPick(rng, 4) : randomFloatVf(rng));
		if (fields & VuFieldFd)
			o.Fd(randomWrittenVf(rng));
		const u32 word = vuEncode(m, o) & 0x07FFFFFF;
		// The I and Q forms leave the ft bits free: any value must leave the result alone.
		return fields & VuFieldFt ? word : word | (static_cast<u32>(recHarnessPick(rng, 32)) << 16);
	}

	// The VF register an upper word names for its result, 0 for none (ACC, the clip flag); the
	// lanes do not matter.
	u32 upperWrittenVf(const std::string& m, u32 word)
	{
		if (infoOf(m).fields & VuFieldFd)
			return (word >> 6) & 31;
		const bool toFt = m.compare(0, 4, "FTOI") == 0 || m.compare(0, 4, "ITOF") == 0 || m == "ABS";
		return toFt ? (word >> 16) & 31 : 0;
	}

	u32 encodeRandom(const std::string& mnemonic, std::mt19937& rng)
	{
		const u32 fields = infoOf(mnemonic).fields;
		VuOperands o;
		if (fields & VuFieldDest)
			o.Dest(recHarnessPick(rng, 16));
		if (fields & VuFieldFt)
			o.Ft(randomVi(rng));
		if (fields & VuFieldFs)
			o.Fs(randomVi(rng));
		if (fields & VuFieldFd)
			o.Fd(randomVi(rng));
		if (fields & VuFieldImm5)
			o.Imm(static_cast<s32>(recHarnessPick(rng, 32)) - 16);
		if (fields & VuFieldImm12)
			o.Imm(static_cast<s32>(recHarnessPick(rng, 0x1000)));
		if (fields & VuFieldImm15)
			o.Imm(static_cast<s32>(recHarnessPick(rng, 0x8000)));
		if (fields & VuFieldImm24)
			o.Imm(static_cast<s32>(rng() & 0xFFFFFF));
		// By design: ILW and ILWR with several lanes (the interpreter keeps the last lane read,
		// microVU the first); RNEXT with Ft VF0 (microVU still advances R).
		if (mnemonic == "ILW" || mnemonic == "ILWR")
			o.Dest(8 >> recHarnessPick(rng, 4));
		if (mnemonic == "RNEXT")
			o.Ft(1 + recHarnessPick(rng, 12));
		// By design: reciprocals of zero (the interpreter gives the zero), roots of negative
		// values (it keeps the operand) and sums that cancel (microVU rounds after each add,
		// the interpreter once, so no bound in units of the result holds): these read the
		// read-only registers, never zero, of which VF24 and VF25 are positive.
		if (mnemonic == "ERCPR" || mnemonic == "ERSADD" || mnemonic == "ERLENG")
			o.Fs(FirstReadOnlyVf + recHarnessPick(rng, 4));
		if (mnemonic == "ESQRT" || mnemonic == "ERSQRT" || mnemonic == "ESUM")
			o.Fs(FirstReadOnlyVf + recHarnessPick(rng, 2));
		return vuEncode(kitName(mnemonic), o);
	}

	struct GenPair
	{
		u32 upper = UpperNop;
		u32 lower = LowerNop;
		std::string branch;   // mnemonic of a branch placed here
		int target = -1;      // pair index of its target
		bool targetable = true;
	};

	class Generator
	{
	public:
		Generator(int unit, std::mt19937& rng, bool floatDomain, const std::vector<std::string>& records)
			: unit(unit), rng(rng), floatDomain(floatDomain), records(records)
		{
		}

		std::vector<u32> Build(int n)
		{
			length = n;
			for (const std::string& r : records)
				if (infoOf(r).half == VuHalf::Lower)
					lowerRecords.push_back(r);
				else if (floatDomain)
					upperRecords.push_back(r);
			while (static_cast<int>(pairs.size()) < n)
			{
				if (recHarnessPick(rng, 4) == 0)
					Loop();
				else
					Linear(2 + static_cast<int>(recHarnessPick(rng, 10)));
			}
			inLoop = false;
			if (floatDomain)
			{
				// microVU keeps MAC and the status of the last update only for a reader: reads of
				// both after the last write make the flags the program leaves exact.
				for (int i = 0; i < MicroVuFlagReadDistance; i++)
					Add(GenPair());
				for (const char* read : {"FMOR", "FSOR"})
				{
					GenPair p;
					// A read into VI0 is dropped and keeps nothing.
					do
						p.lower = StatusRead(read);
					while (!((p.lower >> 16) & 15));
					Add(p);
				}
			}
			// The E-bit pair and its delay slot.
			Add(PlainLower(false)).upper |= VU_E_BIT;
			pairs.back().targetable = false;
			Add(PlainLower(false)).targetable = false;
			return Words();
		}

	private:
		int unit;
		std::mt19937& rng;
		bool floatDomain;
		const std::vector<std::string>& records;
		std::vector<std::string> lowerRecords, upperRecords;
		std::vector<GenPair> pairs;
		int sinceFlagWrite = 1000, sinceQWrite = 1000;
		bool inLoop = false, loopWrites = false, loopReads = false, loopQWrites = false, loopQReads = false;
		bool loopStalls = false;
		bool fdivProgram = recHarnessPick(rng, 2) == 0;
		bool efuProgram = recHarnessPick(rng, 2) == 0;
		int length = 0;
		// An upper updating status precedes; an FSSET precedes. microVU drops status updates
		// before an FSSET where the interpreters keep their non-sticky bits: programs have
		// one or the other.
		bool statusWritten = false, fssetPlaced = false;
		// The same for CLIP and FCSET: the interpreters let a CLIP beside an FCSET win.
		bool clipWritten = false, fcsetPlaced = false;

		// After FMAC status updates the sticky bits 6-11 differ by design: status reads see
		// bits 0-5 only (FSAND masks them, FSOR sets the others, FSEQ becomes FSAND).
		u32 StatusRead(const std::string& m)
		{
			const u32 sticky = 0x7C0 | 1u << 21;
			if (!statusWritten || (m != "FSAND" && m != "FSOR" && m != "FSEQ"))
				return encodeRandom(m, rng);
			const u32 word = encodeRandom(m == "FSEQ" ? "FSAND" : m, rng);
			return m == "FSOR" ? word | sticky : word & ~sticky;
		}

		GenPair& Add(const GenPair& p)
		{
			pairs.push_back(p);
			if (sinceFlagWrite < MicroVuFlagReadDistance || sinceQWrite < MicroVuQReadDistance)
				pairs.back().targetable = false;
			sinceFlagWrite++;
			sinceQWrite++;
			return pairs.back();
		}

		// A pair of one random non-branch record that keeps the flag rules. A delay slot writes no
		// flag: the branch after it may land right at a read.
		GenPair Plain(bool delaySlot = false)
		{
			GenPair p = PlainLower(delaySlot);
			if (upperRecords.empty() || recHarnessPick(rng, 3) == 0)
				return p;
			for (int tries = 0; tries < 20; tries++)
			{
				const std::string& m = upperRecords[recHarnessPick(rng, static_cast<u32>(upperRecords.size()))];
				const bool writes = upperWritesFlags(m);
				if (writes && (delaySlot || (inLoop && (loopReads || loopStalls)) || (fssetPlaced && m != "CLIP")))
					continue;
				if (m == "CLIP" && fcsetPlaced)
					continue;
				if (upperReadsQ(m) && (sinceQWrite < MicroVuQReadDistance || (inLoop && loopQWrites)))
					continue;
				const u32 word = encodeUpper(m, rng);
				// By design: the upper writing the VF register that a lower writing VI or R also
				// writes (the interpreter drops the whole lower instruction, microVU keeps its VI
				// or R write).
				const u32 vf = upperWrittenVf(m, word);
				if (vf && vf == lowerVfWithSideEffect(p))
					continue;
				clipWritten = clipWritten || m == "CLIP";
				loopQReads = loopQReads || (inLoop && upperReadsQ(m));
				if (writes)
				{
					loopWrites = loopWrites || inLoop;
					sinceFlagWrite = -1;
					statusWritten = statusWritten || m != "CLIP";
				}
				p.upper = (p.upper & ~0x07FFFFFFu) | word;
				break;
			}
			return p;
		}

		// The VF register of a lower word that also writes a VI register or R (LQI, LQD,
		// RNEXT), 0 for others.
		u32 lowerVfWithSideEffect(const GenPair& p) const
		{
			if (p.upper & VU_I_BIT)
				return 0;
			const u32 lq = vuEncode("LQI", VuOperands()), mask = 0xFE0007FF;
			const bool sideEffect = (p.lower & mask) == (lq & mask) || (p.lower & mask) == (vuEncode("LQD", VuOperands()) & mask)
				|| (p.lower & mask) == (vuEncode("RNEXT", VuOperands()) & mask);
			return sideEffect ? (p.lower >> 16) & 31 : 0;
		}

		// The lower word; the flag reads it takes see the writes of earlier pairs only.
		GenPair PlainLower(bool delaySlot)
		{
			GenPair p;
			if (recHarnessPick(rng, 20) == 0)
				p.upper |= VU_M_BIT;
			if (recHarnessPick(rng, 10) == 0)
			{
				// The lower word is I: a finite float, in the float domain one of the domain.
				p.upper |= VU_I_BIT;
				p.lower = floatDomain ? randomFloat(rng) : rng() & 0xFF7FFFFF;
				return p;
			}
			for (int tries = 0; tries < 50; tries++)
			{
				const std::string& m = lowerRecords[recHarnessPick(rng, static_cast<u32>(lowerRecords.size()))];
				if (isBranch(m))
					continue;
				// By design: a program has FDIV instructions or status reads and FSSET, never
				// both (the interpreter raises IS and DS only at the next FDIV instruction); nor
				// MFIR, ISW and ISWR, whose integers are denormals (microVU's divider takes them
				// as zero, the interpreter's as values).
				if (fdivProgram ? isStatusAccess(m) || makesDenormals(m) : isFdiv(m))
					continue;
				// In the float domain the integers of MFIR, ISW and ISWR would leave it.
				if (floatDomain && makesDenormals(m))
					continue;
				// By design: a division or EFU result still under way at the end (the interpreter
				// leaves it out, microVU takes it as the unit drains).
				if ((isFdiv(m) || (isEfu(m) && m != "MFP" && m != "WAITP"))
					&& static_cast<int>(pairs.size()) + MicroVuUnitEndDistance > length)
					continue;
				// By design: MFP inside an EFU latency (microVU reads the instance the analysis
				// picks, the interpreter the retired P): a program has EFU instructions or MFP.
				if (m == "MFP" ? efuProgram : efuProgram ? false : isEfu(m) && m != "WAITP")
					continue;
				// E-instructions only in the float domain: an overflowing sum is infinity to the
				// interpreter, FLT_MAX to microVU, and microVU's chained roundings toward zero
				// drift more than one unit.
				if (isEfu(m) && m != "MFP" && m != "WAITP" && !floatDomain)
					continue;
				// By design: VU0's XTOP reads VIF0's TOP under microVU and does nothing under
				// the interpreter; microVU keeps P for VU1 only.
				if (unit == 0 && (m == "XTOP" || isEfu(m)))
					continue;
				if (isFlagRead(m) && (sinceFlagWrite < MicroVuFlagReadDistance || (inLoop && loopWrites)))
					continue;
				if (isFlagWrite(m) && ((inLoop && (loopReads || loopStalls)) || delaySlot))
					continue;
				if (stallsOnDivOrEfu(m) && (sinceFlagWrite < MicroVuStallFlagDistance - 1 || (inLoop && loopWrites)))
					continue;
				if (isFdiv(m) && ((inLoop && loopQReads) || delaySlot))
					continue;
				// FSSET drops status updates before it (see statusWritten).
				if (m == "FSSET" && statusWritten)
					continue;
				if (m == "FCSET" && clipWritten)
					continue;
				loopStalls = loopStalls || (inLoop && stallsOnDivOrEfu(m));
				if (isFdiv(m))
				{
					loopQWrites = loopQWrites || inLoop;
					sinceQWrite = -1;
				}
				// No branch lies between a division and its WAITQ: Q is settled after it.
				if (m == "WAITQ")
					sinceQWrite = std::max(sinceQWrite, MicroVuQReadDistance - 1);
				fcsetPlaced = fcsetPlaced || m == "FCSET";
				fssetPlaced = fssetPlaced || m == "FSSET";
				if (isFlagRead(m))
					loopReads = loopReads || inLoop;
				if (isFlagWrite(m))
				{
					loopWrites = loopWrites || inLoop;
					sinceFlagWrite = -1;
				}
				p.lower = StatusRead(m);
				return p;
			}
			return p;
		}

		bool MayBranchAt(size_t at) const
		{
			return at > 0 && pairs[at - 1].branch.empty() && sinceFlagWrite >= MicroVuFlagReadDistance
				&& sinceQWrite >= MicroVuQReadDistance;
		}

		void Linear(int length)
		{
			const size_t first = pairs.size();
			std::vector<size_t> branches;
			for (int i = 0; i < length; i++)
			{
				const size_t at = pairs.size();
				const bool last = i >= length - 1;
				if (!last && MayBranchAt(at) && recHarnessPick(rng, 5) == 0)
				{
					const std::string& m = lowerRecords[recHarnessPick(rng, static_cast<u32>(lowerRecords.size()))];
					if (isBranch(m) && (m == "JR" || m == "JALR"))
					{
						if (i + 3 < length)
						{
							Jump(m);
							branches.push_back(pairs.size() - 2);
							i += 3;
							continue;
						}
					}
					else if (isBranch(m))
					{
						pairs[at - 1].lower = pairs[at - 1].upper & VU_I_BIT ? pairs[at - 1].lower : LowerNop;
						GenPair p;
						p.branch = m;
						p.targetable = false;
						Add(p);
						branches.push_back(at);
						Add(Plain(true));
						i++;
						continue;
					}
				}
				Add(Plain());
			}
			// Forward targets inside the segment, never a branch pair.
			for (size_t b : branches)
			{
				std::vector<size_t> targets;
				for (size_t t = b + 2; t < pairs.size(); t++)
					if (pairs[t].targetable && pairs[t].branch.empty())
						targets.push_back(t);
				if (targets.empty())
				{
					pairs[b].branch.clear();
					if (pairs[b].lower == 0)
						pairs[b].lower = LowerNop;
					continue;
				}
				pairs[b].target = static_cast<int>(targets[recHarnessPick(rng, static_cast<u32>(targets.size()))]);
			}
			(void)first;
		}

		// IADDIU VI13, VI0, target; a pair that writes no VI; JR or JALR VI13; the delay slot.
		void Jump(const std::string& m)
		{
			GenPair set;
			set.branch = "SET13";
			Add(set);
			GenPair gap;
			gap.targetable = false;
			Add(gap);
			GenPair jump;
			jump.branch = m;
			jump.targetable = false;
			Add(jump);
			GenPair slot = Plain(true);
			slot.targetable = false;
			Add(slot);
		}

		void Loop()
		{
			GenPair init;
			init.lower = vuEncode("IADDIU", VuOperands().Ft(14).Fs(0).Imm(1 + static_cast<s32>(recHarnessPick(rng, 3))));
			Add(init);
			inLoop = true;
			loopWrites = loopReads = loopQWrites = loopQReads = loopStalls = false;
			const size_t body = pairs.size();
			const int length = 1 + static_cast<int>(recHarnessPick(rng, 5));
			for (int i = 0; i < length; i++)
				Add(Plain());
			pairs[body].targetable = true;
			GenPair dec;
			dec.lower = vuEncode("ISUBIU", VuOperands().Ft(14).Fs(14).Imm(1));
			Add(dec);
			Add(GenPair());
			GenPair back;
			back.branch = "IBNE";
			back.target = static_cast<int>(body);
			back.targetable = false;
			Add(back);
			GenPair slot = Plain();
			slot.targetable = false;
			Add(slot);
			inLoop = false;
		}

		std::vector<u32> Words()
		{
			for (size_t i = 0; i < pairs.size(); i++)
			{
				GenPair& p = pairs[i];
				if (p.branch.empty())
					continue;
				if (p.branch == "SET13")
				{
					// The jump two pairs on.
					const GenPair& jump = pairs[i + 2];
					p.lower = vuEncode("IADDIU", VuOperands().Ft(13).Fs(0).Imm(std::max(jump.target, 0)));
					continue;
				}
				const s32 offset = p.target - static_cast<int>(i) - 1;
				VuOperands o;
				const u32 fields = infoOf(p.branch).fields;
				if (fields & VuFieldImm11)
					o.Imm(offset);
				if (p.branch == "JR" || p.branch == "JALR")
					o.Fs(13);
				else if (fields & VuFieldFs)
					o.Fs(p.branch == "IBNE" && p.target < static_cast<int>(i) ? 14 : randomVi(rng));
				if (fields & VuFieldFt)
					o.Ft(p.branch == "IBNE" && p.target < static_cast<int>(i) ? 0 : randomVi(rng));
				p.lower = vuEncode(kitName(p.branch), o);
			}
			std::vector<u32> words;
			for (const GenPair& p : pairs)
			{
				words.push_back(p.lower);
				words.push_back(p.upper);
			}
			return words;
		}
	};
}

const std::vector<MicroVuExclusion>& MicroVuHarnessExclusions()
{
	static const std::vector<MicroVuExclusion> list = [] {
		std::vector<MicroVuExclusion> l;
		// The interpreters round the exact product's sum (to double, then single), microVU
		// rounds the product first: random chains part by an ulp. MicroVuHarnessTest runs these
		// with operands whose products are exact.
#define MVU_EXCLUDE_UPPER(name, slot, usage, mode, kind) MVU_EXCLUDE_##kind(name)
#define MVU_EXCLUDE_FMAC(op, form, dest) MVU_EXCLUDE_FMAC_##op
#define MVU_EXCLUDE_FMAC_Add(name)
#define MVU_EXCLUDE_FMAC_Sub(name)
#define MVU_EXCLUDE_FMAC_Mul(name)
#define MVU_EXCLUDE_FMAC_Madd(name) l.push_back({#name, "multiply-add rounding differs from the interpreters'"});
#define MVU_EXCLUDE_FMAC_Msub(name) MVU_EXCLUDE_FMAC_Madd(name)
#define MVU_EXCLUDE_OPMSUB(name) MVU_EXCLUDE_FMAC_Madd(name)
#define MVU_EXCLUDE_MAXMINI(...) MVU_EXCLUDE_FMAC_Add
#define MVU_EXCLUDE_ITOF(...) MVU_EXCLUDE_FMAC_Add
#define MVU_EXCLUDE_FTOI(...) MVU_EXCLUDE_FMAC_Add
#define MVU_EXCLUDE_OPMULA(name) l.push_back({#name, "the interpreters' outer product ignores dest and keeps w's MAC bits"});
#define MVU_EXCLUDE_ABS(name)
#define MVU_EXCLUDE_CLIP(name)
#define MVU_EXCLUDE_NOP(name)
		VU_UPPER_OPS(MVU_EXCLUDE_UPPER)
		VU_UPPER_FD_OPS(MVU_EXCLUDE_UPPER)
		l.push_back({"RSQRT", "the square root and the division round apart: compared by hand"});
		l.push_back({"XGKICK", "sends to the GS, which the snapshot does not hold, one or three pairs later than "
			"the interpreter: checked by MicroVuXgkickTest"});
		for (const char* name : {"ESIN", "EATAN", "EATANxy", "EATANxz", "EEXP"})
			l.push_back({name, "microVU's series against the interpreter's host library: compared by hand"});
		return l;
	}();
	return list;
}

const std::vector<std::string>& MicroVuHarnessRecords()
{
	static const std::vector<std::string> records = [] {
		std::set<std::string> excluded;
		for (const MicroVuExclusion& e : MicroVuHarnessExclusions())
			excluded.insert(e.mnemonic);
		std::vector<std::string> r;
#define MVU_RECORD(name, ...) \
	if (!excluded.count(#name)) \
		r.push_back(#name);
		VU_UPPER_OPS(MVU_RECORD)
		VU_UPPER_FD_OPS(MVU_RECORD)
		VU_LOWER_OPS(MVU_RECORD)
		VU_LOWER_SPECIAL1_OPS(MVU_RECORD)
		VU_LOWER_SPECIAL2_OPS(MVU_RECORD)
		return r;
	}();
	return records;
}

MicroVuMachine::MicroVuMachine()
{
	hostCpu.Identify();
	MachineMemory::Reset();
	vuMemoryReset();
	recClearCallOutError();
	mvu0 = new MicroVU0Provider;
	mvu1 = new MicroVU1Provider;
	int0 = new Vu0InterpreterProvider;
	int1 = new Vu1InterpreterProvider;
	mvu0->Allocate();
	mvu1->Allocate();
	for (int unit = 0; unit < 2; unit++)
	{
		savedActive[unit] = activeOf(unit);
		activeOf(unit) = recOf(unit);
	}
	vpuStat() = 0;
	savedMxcsr = vuActiveMxcsr;
}

MicroVuMachine::~MicroVuMachine()
{
	vuActiveMxcsr = savedMxcsr;
	for (int unit = 0; unit < 2; unit++)
		activeOf(unit) = savedActive[unit];
	mvu0->Release();
	mvu1->Release();
	delete mvu0;
	delete mvu1;
	delete int0;
	delete int1;
	vpuStat() = 0;
	recClearCallOutError();
}

bool mVUharnessRun(int unit, bool recompiled, u32 pc)
{
	const bool done = mVUharnessRunOn(unit, recompiled ? recOf(unit) : (unit ? static_cast<VuCpuProvider*>(int1) : int0), pc);
	activeOf(unit) = recOf(unit);
	return done;
}

bool mVUharnessRunOn(int unit, VuCpuProvider* engine, u32 pc)
{
	VuCpuProvider* const active = activeOf(unit);
	activeOf(unit) = engine;
	if (unit)
	{
		vu1StartMicro(static_cast<s32>(pc));
		vu1WaitForEnd();
	}
	else
	{
		vu0ExecMicro(static_cast<s32>(pc));
		vu0WaitForEnd();
	}
	activeOf(unit) = active;
	return !(vpuStat() & (unit ? 0x100u : 1u));
}

void mVUharnessTake(int unit, MicroVuSnapshot& s)
{
	const VuRegisters& regs = regsOf(unit);
	std::memcpy(s.VF, regs.VF, sizeof(s.VF));
	for (int i = 0; i < 16; i++)
		s.VI[i] = regs.VI[i].US[0];
	s.ACC = regs.ACC;
	s.Q = regs.VI[VU_REG_Q].UL[0];
	s.P = regs.VI[VU_REG_P].UL[0];
	s.R = regs.VI[VU_REG_R].UL[0];
	s.I = regs.VI[21].UL[0];
	s.status = regs.VI[VU_REG_STATUS].UL[0];
	s.mac = regs.VI[VU_REG_MAC].UL[0];
	s.clip = regs.VI[VU_REG_CLIP].UL[0];
	std::memset(s.data, 0, sizeof(s.data));
	std::memcpy(s.data, regs.dataMem, dataSize(unit));
	std::memcpy(s.window, &vu1Regs, sizeof(s.window));
	s.floatDomain = loadedFloatDomain;
}

void mVUharnessLoad(int unit, const MicroVuSnapshot& s)
{
	VuRegisters& regs = regsOf(unit);
	std::memcpy(regs.VF, s.VF, sizeof(s.VF));
	if (!unit)
		std::memcpy(&vu1Regs, s.window, sizeof(s.window));
	for (int i = 0; i < 16; i++)
		regs.VI[i].UL[0] = s.VI[i];
	regs.ACC = s.ACC;
	regs.VI[VU_REG_Q].UL[0] = s.Q;
	regs.VI[VU_REG_P].UL[0] = s.P;
	regs.VI[VU_REG_R].UL[0] = s.R;
	regs.VI[21].UL[0] = s.I;
	regs.VI[VU_REG_STATUS].UL[0] = s.status;
	regs.VI[VU_REG_MAC].UL[0] = s.mac;
	regs.VI[VU_REG_CLIP].UL[0] = s.clip;
	// The interpreter's pipelines start empty, holding the flags as they are.
	std::memset(regs.fmacSlots, 0, sizeof(regs.fmacSlots));
	std::memset(&regs.fdivSlot, 0, sizeof(regs.fdivSlot));
	std::memset(&regs.efuSlot, 0, sizeof(regs.efuSlot));
	regs.branchCountdown = regs.ebitCountdown = 0;
	regs.pendingMac = s.mac;
	regs.pendingStatus = s.status;
	regs.pendingClip = s.clip;
	regs.pendingQ.UL[0] = s.Q;
	regs.pendingP.UL[0] = s.P;
	regs.flags = 0;
	std::memcpy(regs.dataMem, s.data, dataSize(unit));
	vpuStat() &= ~(unit ? 0xFF00u : 0xFFu);
	// Round to nearest without flushing in the float domain, as the interpreters compute.
	loadedFloatDomain = s.floatDomain;
	vuActiveMxcsr = s.floatDomain ? 0x1F80 : savedMxcsr;
}

std::string mVUharnessCompare(int unit, const MicroVuSnapshot& a, const MicroVuSnapshot& b)
{
	std::string out;
	// A program that left the float domain: the interpreter saw an underflow or overflow, or a
	// division by zero or of zero by zero gave Q the largest float, or a square root of -0
	// (invalid to microVU, not to the interpreter; checked by hand) raised I.
	if (a.floatDomain && (a.status & 0x30C || (placedDivider && (a.status | b.status) & 0xC30)))
	{
		outOfDomain++;
		return out;
	}
	for (int i = 0; i < 32; i++)
		for (int lane = 0; lane < 4; lane++)
			recHarnessCompareWord(out, lane ? "" : "VF", i, a.VF[i].UL[lane], b.VF[i].UL[lane]);
	for (int i = 0; i < 16; i++)
		recHarnessCompareWord(out, "VI", i, a.VI[i], b.VI[i]);
	for (int lane = 0; lane < 4; lane++)
		recHarnessCompareWord(out, "ACC", lane, a.ACC.UL[lane], b.ACC.UL[lane]);
	compareWithinUlps(out, "Q", a.Q, b.Q, QUlps);
	compareWithinUlps(out, "P", a.P, b.P, PUlps);
	recHarnessCompareWord(out, "R", 0, a.R, b.R);
	recHarnessCompareWord(out, "I", 0, a.I, b.I);
	// IS and DS as microVU raises them, with I and D; after FMAC updates bits 0-5 only.
	const u32 statusMask = placedFmacFlags ? 0x3F : 0xFFF;
	recHarnessCompareWord(out, "status", 0, (a.status | (a.status & 0x30) << 6) & statusMask,
		(b.status | (b.status & 0x30) << 6) & statusMask);
	recHarnessCompareWord(out, "mac", 0, a.mac, b.mac);
	recHarnessCompareWord(out, "clip", 0, a.clip, b.clip);
	const u32* da = reinterpret_cast<const u32*>(a.data);
	const u32* db = reinterpret_cast<const u32*>(b.data);
	for (u32 i = 0; i < dataSize(unit) / 4; i++)
		recHarnessCompareWord(out, "data word ", static_cast<int>(i), da[i], db[i]);
	if (!unit)
		for (int i = 0; i < 64; i++)
			for (int lane = 0; lane < 4; lane++)
				recHarnessCompareWord(out, "VU1 register slot ", i, a.window[i].UL[lane], b.window[i].UL[lane]);
	return out;
}

bool mVUharnessUpperUpdatesFlags(u32 upper)
{
	// Every upper but NOP, ABS, MAX, MINI, FTOI, ITOF and CLIP.
	const u32 opcode = upper & 0x3F, fdIndex = ((upper >> 6) & 31) << 2 | (upper & 3);
	const bool quiet = opcode >= 0x3C ? (fdIndex >= 16 && fdIndex < 24) || fdIndex == 29 || fdIndex == 31 || fdIndex == 47
									  : (opcode >= 0x10 && opcode < 0x18) || opcode == 0x1D || opcode == 0x1F
			|| opcode == 0x2B || opcode == 0x2F;
	return !quiet;
}

void mVUharnessPlace(int unit, const std::vector<u32>& words)
{
	VuProgram program;
	placedFmacFlags = placedDivider = false;
	for (size_t i = 0; i + 1 < words.size(); i += 2)
	{
		program.Pair(words[i + 1], words[i]);
		const u32 upper = words[i + 1];
		placedFmacFlags = placedFmacFlags || mVUharnessUpperUpdatesFlags(upper);
		const u32 lower = words[i], lowerOp = lower & 0xFE0007FF;
		placedDivider = placedDivider
			|| (!(upper & VU_I_BIT) && (lowerOp == (vuEncode("DIV", VuOperands()) & 0xFE0007FF) || lowerOp == (vuEncode("SQRT", VuOperands()) & 0xFE0007FF)));
	}
	vuLoadProgram(unit, 0, program);
}

std::string mVUharnessDisassemble(int unit, const std::vector<u32>& words)
{
	bool& active = unit ? vu1TraceActive : vu0TraceActive;
	const bool saved = active;
	active = true;
	std::string out;
	for (size_t i = 0; i + 1 < words.size(); i += 2)
	{
		const u32 next = static_cast<u32>(i / 2 * 8 + 8);
		out += unit ? Vu1TraceUpper(words[i + 1], next) : Vu0TraceUpper(words[i + 1], next);
		if (words[i + 1] & VU_E_BIT)
			out += " [E]";
		if (words[i + 1] & VU_M_BIT)
			out += " [M]";
		out += "  |  ";
		if (words[i + 1] & VU_I_BIT)
		{
			char text[32];
			std::snprintf(text, sizeof(text), "I = %08x", words[i]);
			out += text;
		}
		else
		{
			out += unit ? Vu1TraceLower(words[i], next) : Vu0TraceLower(words[i], next);
		}
		out += "\n";
	}
	active = saved;
	return out;
}

std::vector<u32> mVUharnessOneUpperProgram(const std::string& record, std::mt19937& rng)
{
	u32 upper = encodeUpper(record, rng);
	if (record.compare(0, 2, "OP") == 0)
		upper = (upper & ~(15u << 21)) | 14u << 21;
	std::vector<u32> words = {LowerNop, upper};
	for (int i = 0; i < MicroVuFlagReadDistance; i++)
		words.insert(words.end(), {LowerNop, UpperNop});
	// The flags it leaves, read: status through bits 0-5 only.
	words.insert(words.end(), {vuEncode("FMOR", VuOperands().Ft(1).Fs(randomVi(rng))), UpperNop});
	words.insert(words.end(), {vuEncode("FSOR", VuOperands().Ft(2).Imm(0xFC0 | static_cast<s32>(recHarnessPick(rng, 64)))), UpperNop});
	words.insert(words.end(), {LowerNop, UpperNop | VU_E_BIT, LowerNop, UpperNop});
	return words;
}

std::vector<std::string> mVUharnessMultiplyAddRecords()
{
	std::vector<std::string> records;
	for (const MicroVuExclusion& e : MicroVuHarnessExclusions())
	{
		const std::string reason = e.reason;
		if (reason.find("multiply-add") != std::string::npos || reason.find("outer product") != std::string::npos)
			records.push_back(e.mnemonic);
	}
	return records;
}

void mVUharnessExactProducts(MicroVuSnapshot& s)
{
	const u32 shortMantissa = 0xFFFE0000;
	for (u32 i = 1; i < FirstIntegerVf; i++)
		for (u32& w : s.VF[i].UL)
			w &= shortMantissa;
	for (u32& w : s.ACC.UL)
		w &= shortMantissa;
	s.I &= shortMantissa;
	s.Q &= shortMantissa;
	s.mac &= 0xEE;
}

void mVUharnessResetRecompilers()
{
	mvu0->Reset();
	mvu1->Reset();
}

u32 mVUharnessOutOfDomain()
{
	return outOfDomain;
}

std::vector<u32> mVUharnessRandomProgram(int unit, std::mt19937& rng, int n, bool floatDomain)
{
	return mVUharnessRandomProgramOf(unit, rng, n, MicroVuHarnessRecords(), floatDomain);
}

std::vector<u32> mVUharnessRandomProgramOf(int unit, std::mt19937& rng, int n, const std::vector<std::string>& records,
	bool floatDomain)
{
	return Generator(unit, rng, floatDomain, records).Build(n);
}

namespace
{
	// Denormals are values to the interpreter and zero to microVU's divider, and the interpreter's
	// divider clamps infinities and NaNs that microVU's divides as they are (clamping the result
	// alone): the state holds zeros and normal finite floats only.
	u32 noDenormal(u32 w)
	{
		if ((w & 0x7F800000) == 0x7F800000)
			return w & ~0x00800000u;
		return (w & 0x7F800000) || !(w & 0x7FFFFF) ? w : w | 0x00800000;
	}
}

void mVUharnessRandomSnapshot(int unit, std::mt19937& rng, MicroVuSnapshot& s, bool floatDomain)
{
	s.floatDomain = floatDomain;
	for (u32 i = 0; i < 32; i++)
		for (u32& w : s.VF[i].UL)
			w = rng();
	for (u32 i = 0; i < 32; i++)
		for (u32& w : s.VF[i].UL)
			if (!floatDomain)
				w = noDenormal(w);
			else if (i < FirstIntegerVf)
				w = (w & (i < FirstReadOnlyVf + 2 && i >= FirstReadOnlyVf ? 0x007FFFFF : 0x807FFFFF))
					| (126 + recHarnessPick(rng, 3)) << 23;
			else
				w = static_cast<u32>(static_cast<s32>(w % (1u << 21)) - (1 << 20));
	s.VF[0].UL[0] = s.VF[0].UL[1] = s.VF[0].UL[2] = 0;
	s.VF[0].F[3] = 1.0f;
	for (u16& vi : s.VI)
		vi = static_cast<u16>(rng());
	s.VI[0] = 0;
	for (u32& w : s.ACC.UL)
		w = floatDomain ? randomFloat(rng) : rng();
	s.Q = floatDomain ? randomFloat(rng) : rng();
	// MFP brings P into the VF registers.
	s.P = floatDomain ? randomFloat(rng) : noDenormal(rng());
	s.R = (rng() & 0x7FFFFF) | 0x3F800000;
	s.I = floatDomain ? randomFloat(rng) : rng();
	// A set I or D flag has its sticky copy set, as the unit leaves them: the interpreter makes
	// them sticky at the next FDIV instruction, microVU when they were raised. In the float
	// domain no underflow, overflow, invalid or division flag before the program: the
	// interpreter's raising one marks a case outside it.
	s.status = rng() & 0xFFF & (floatDomain ? ~0xF3Cu : ~0u);
	s.status |= (s.status & 0x30) << 6;
	s.mac = rng() & 0xFFFF;
	s.clip = rng() & 0xFFFFFF;
	// Data memory from a cheap generator seeded per case: a million cases draw it.
	u32 x = rng() | 1;
	auto next = [&x, floatDomain] {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		return floatDomain ? (x & 0x807FFFFF) | (126 + (x >> 23 & 1)) << 23 : noDenormal(x);
	};
	u32* data = reinterpret_cast<u32*>(s.data);
	for (u32 i = 0; i < sizeof(s.data) / 4; i++)
		data[i] = next();
	for (VuVector& v : s.window)
		for (u32& w : v.UL)
			w = next();
	(void)unit;
}
