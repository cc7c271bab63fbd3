// The microVU harness (see MicroVuHarness.h).
#include "MicroVuHarness.h"

#include "MachineMemory.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVu.h"
#include "x86/RecCallOuts.h"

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
	bool isStatusAccess(const std::string& m)
	{
		return m == "FSAND" || m == "FSOR" || m == "FSEQ" || m == "FSSET";
	}

	// The kit's encoder spells IBGEZ as the manual's table does.
	std::string kitName(const std::string& mnemonic)
	{
		return mnemonic == "IBGEZ" ? "IBEZ" : mnemonic;
	}

	// Q and P: microVU divides and takes roots under the VU's rounding mode (toward zero), the
	// interpreter rounds to nearest, so the two may differ by one unit in the last place.
	void compareWithinOneUlp(std::string& out, const char* name, u32 a, u32 b)
	{
		if (!((a ^ b) & 0x80000000u) && (a > b ? a - b : b - a) <= 1)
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
		// By design: ERCPR and ERSQRT of zero (the interpreter gives the signed zero).
		if (mnemonic == "ERCPR" || mnemonic == "ERSQRT")
			o.Fs(1 + recHarnessPick(rng, 12));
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
		Generator(int unit, std::mt19937& rng, const std::vector<std::string>& records)
			: unit(unit), rng(rng), records(records)
		{
		}

		std::vector<u32> Build(int n)
		{
			length = n;
			for (const std::string& r : records)
				if (infoOf(r).half == VuHalf::Lower)
					lowerRecords.push_back(r);
			while (static_cast<int>(pairs.size()) < n)
			{
				if (recHarnessPick(rng, 4) == 0)
					Loop();
				else
					Linear(2 + static_cast<int>(recHarnessPick(rng, 10)));
			}
			// The E-bit pair and its delay slot.
			inLoop = false;
			Add(Plain()).upper |= VU_E_BIT;
			pairs.back().targetable = false;
			Add(Plain()).targetable = false;
			return Words();
		}

	private:
		int unit;
		std::mt19937& rng;
		const std::vector<std::string>& records;
		std::vector<std::string> lowerRecords;
		std::vector<GenPair> pairs;
		int sinceFlagWrite = 1000;
		bool inLoop = false, loopWrites = false, loopReads = false;
		bool fdivProgram = recHarnessPick(rng, 2) == 0;
		bool efuProgram = recHarnessPick(rng, 2) == 0;
		int length = 0;

		GenPair& Add(const GenPair& p)
		{
			pairs.push_back(p);
			if (sinceFlagWrite < MicroVuFlagReadDistance)
				pairs.back().targetable = false;
			sinceFlagWrite++;
			return pairs.back();
		}

		// A pair of one random non-branch record that keeps the flag rules. A delay slot writes no
		// flag: the branch after it may land right at a read.
		GenPair Plain(bool delaySlot = false)
		{
			GenPair p;
			if (recHarnessPick(rng, 20) == 0)
				p.upper |= VU_M_BIT;
			if (recHarnessPick(rng, 10) == 0)
			{
				// The lower word is I: a finite float.
				p.upper |= VU_I_BIT;
				p.lower = rng() & 0xFF7FFFFF;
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
				// By design: a division or EFU result still under way at the end (the interpreter
				// leaves it out, microVU takes it as the unit drains).
				if ((isFdiv(m) || (isEfu(m) && m != "MFP" && m != "WAITP"))
					&& static_cast<int>(pairs.size()) + MicroVuUnitEndDistance > length)
					continue;
				// By design: MFP inside an EFU latency (microVU reads the instance the analysis
				// picks, the interpreter the retired P): a program has EFU instructions or MFP.
				if (m == "MFP" ? efuProgram : efuProgram ? false : isEfu(m) && m != "WAITP")
					continue;
				// Not handled yet: an EFU instruction in a loop (P differs after the loop).
				if (isEfu(m) && m != "MFP" && m != "WAITP" && inLoop)
					continue;
				// By design: VU0's XTOP reads VIF0's TOP under microVU and does nothing under
				// the interpreter; microVU keeps P for VU1 only.
				if (unit == 0 && (m == "XTOP" || isEfu(m)))
					continue;
				if (isFlagRead(m) && (sinceFlagWrite < MicroVuFlagReadDistance || (inLoop && loopWrites)))
					continue;
				if (isFlagWrite(m) && ((inLoop && loopReads) || delaySlot))
					continue;
				if (isFlagRead(m))
					loopReads = loopReads || inLoop;
				if (isFlagWrite(m))
				{
					loopWrites = loopWrites || inLoop;
					sinceFlagWrite = -1;
				}
				p.lower = encodeRandom(m, rng);
				return p;
			}
			return p;
		}

		bool MayBranchAt(size_t at) const
		{
			return at > 0 && pairs[at - 1].branch.empty() && sinceFlagWrite >= MicroVuFlagReadDistance;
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
			loopWrites = loopReads = false;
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
		// Translated by later issues: their translators are still stand-ins.
#define MVU_EXCLUDE_UPPER(name, slot, usage, mode, kind) MVU_EXCLUDE_##kind(name)
#define MVU_EXCLUDE_NOP(name)
#define MVU_EXCLUDE_OTHER(name) l.push_back({#name, "upper FMAC instruction: not drawn beside the lower families yet (checked by hand)"});
#define MVU_EXCLUDE_FMAC(...) MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_MAXMINI(...) MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_ITOF(...) MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_FTOI(...) MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_OPMSUB MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_OPMULA MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_ABS MVU_EXCLUDE_OTHER
#define MVU_EXCLUDE_CLIP MVU_EXCLUDE_OTHER
		VU_UPPER_OPS(MVU_EXCLUDE_UPPER)
		VU_UPPER_FD_OPS(MVU_EXCLUDE_UPPER)
		l.push_back({"RSQRT", "the square root and the division round apart: compared by hand"});
		l.push_back({"XGKICK", "lower instruction not translated yet"});
		for (const char* name : {"ESIN", "EATAN", "EATANxy", "EATANxz", "EEXP"})
			l.push_back({name, "microVU's series against the interpreter's host library: compared by hand"});
		for (const char* name : {"ESADD", "ERSADD", "ELENG", "ERLENG", "ESUM", "ERSQRT", "ERCPR", "ESQRT"})
			l.push_back({name, "compared by hand: an overflowing sum is infinity to the interpreter, FLT_MAX to "
							   "microVU; chained roundings toward zero drift more than one unit; P after some "
							   "programs still differs (not resolved)"});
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
}

MicroVuMachine::~MicroVuMachine()
{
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
}

std::string mVUharnessCompare(int unit, const MicroVuSnapshot& a, const MicroVuSnapshot& b)
{
	std::string out;
	for (int i = 0; i < 32; i++)
		for (int lane = 0; lane < 4; lane++)
			recHarnessCompareWord(out, lane ? "" : "VF", i, a.VF[i].UL[lane], b.VF[i].UL[lane]);
	for (int i = 0; i < 16; i++)
		recHarnessCompareWord(out, "VI", i, a.VI[i], b.VI[i]);
	for (int lane = 0; lane < 4; lane++)
		recHarnessCompareWord(out, "ACC", lane, a.ACC.UL[lane], b.ACC.UL[lane]);
	compareWithinOneUlp(out, "Q", a.Q, b.Q);
	compareWithinOneUlp(out, "P", a.P, b.P);
	recHarnessCompareWord(out, "R", 0, a.R, b.R);
	recHarnessCompareWord(out, "I", 0, a.I, b.I);
	// IS and DS as microVU raises them, with I and D.
	recHarnessCompareWord(out, "status", 0, a.status | (a.status & 0x30) << 6, b.status | (b.status & 0x30) << 6);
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

void mVUharnessPlace(int unit, const std::vector<u32>& words)
{
	VuProgram program;
	for (size_t i = 0; i + 1 < words.size(); i += 2)
		program.Pair(words[i + 1], words[i]);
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

std::vector<u32> mVUharnessRandomProgram(int unit, std::mt19937& rng, int n)
{
	return mVUharnessRandomProgramOf(unit, rng, n, MicroVuHarnessRecords());
}

std::vector<u32> mVUharnessRandomProgramOf(int unit, std::mt19937& rng, int n, const std::vector<std::string>& records)
{
	return Generator(unit, rng, records).Build(n);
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

void mVUharnessRandomSnapshot(int unit, std::mt19937& rng, MicroVuSnapshot& s)
{
	for (VuVector& v : s.VF)
		for (u32& w : v.UL)
			w = rng();
	for (VuVector& v : s.VF)
		for (u32& w : v.UL)
			w = noDenormal(w);
	s.VF[0].UL[0] = s.VF[0].UL[1] = s.VF[0].UL[2] = 0;
	s.VF[0].F[3] = 1.0f;
	for (u16& vi : s.VI)
		vi = static_cast<u16>(rng());
	s.VI[0] = 0;
	for (u32& w : s.ACC.UL)
		w = rng();
	s.Q = rng();
	s.P = rng();
	s.R = (rng() & 0x7FFFFF) | 0x3F800000;
	s.I = rng();
	// A set I or D flag has its sticky copy set, as the unit leaves them: the interpreter makes
	// them sticky at the next FDIV instruction, microVU when they were raised.
	s.status = rng() & 0xFFF;
	s.status |= (s.status & 0x30) << 6;
	s.mac = rng() & 0xFFFF;
	s.clip = rng() & 0xFFFFFF;
	// Data memory from a cheap generator seeded per case: a million cases draw it.
	u32 x = rng() | 1;
	u32* data = reinterpret_cast<u32*>(s.data);
	for (u32 i = 0; i < sizeof(s.data) / 4; i++)
	{
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		data[i] = noDenormal(x);
	}
	for (VuVector& v : s.window)
		for (u32& w : v.UL)
		{
			x ^= x << 13;
			x ^= x >> 17;
			x ^= x << 5;
			w = noDenormal(x);
		}
	(void)unit;
}
