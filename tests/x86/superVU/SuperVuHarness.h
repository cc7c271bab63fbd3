// The superVU recompiler-versus-interpreter harness: the microVU harness's snapshot, listing and
// random programs, run under the unit's interpreter and under superVU as the EE starts them, with
// what the D, T and M bits touch compared besides: VPU-STAT, INTC_STAT (lines 6 and 7) and VU0's
// M-bit flag. FBRST's debug and trace enables come from the seed.
//
// The programs draw the lower rows superVU compiles (SuperVuHarnessRecords) and, in the float
// domain, every upper the microVU harness draws, I and Q forms and VF0 operands included, with
// I, M, D and T bits. The differences by design are the microVU harness's (among them: a case
// where the interpreter raises underflow or overflow is not compared, so superVU's MAC bits 8-15
// of 0 and its cleared status U and O never show), and:
// - the sticky status bits (6-11), which status reads leave out;
// - the flags a program ends with (VI16-VI18; its end counts as no reader);
// - a -0 result of an upper updating the flags sets that field's zero bit and not its sign bit,
//   and MULbc and MULAbc of VF0's x, y or z give +0.0 where a negative fs gives the unit -0: a
//   case whose run under the interpreter gave -0 in a selected field of such an upper and whose
//   results differ is not compared (svuHarnessMinusZeroCases counts them);
// - the x87 E-instructions (within one unit in the last place of the interpreter's) and RSQRT,
//   compared by hand; SQRT outside the float domain.
#pragma once

#include "MicroVuHarness.h"

#include "x86/superVU/SuperVu.h"

struct SuperVuSnapshot
{
	MicroVuSnapshot unit;
	u32 vpuStat;  // the unit's byte of it
	u32 intcStat;
	u32 fbrst;
	u32 flags;
};

// Both superVU providers allocated beside the interpreters and active; undone by the destructor.
class SuperVuMachine
{
public:
	SuperVuMachine();
	~SuperVuMachine();
};

const std::vector<std::string>& SuperVuHarnessRecords();

bool svuHarnessRun(int unit, bool recompiled, u32 pc);
void svuHarnessTake(int unit, SuperVuSnapshot& snapshot);
void svuHarnessLoad(int unit, const SuperVuSnapshot& snapshot);
std::string svuHarnessCompare(int unit, const SuperVuSnapshot& interp, const SuperVuSnapshot& rec);
// Cases not compared so far because an upper writing the flags gave -0 in a selected field.
u32 svuHarnessMinusZeroCases();
std::vector<u32> svuHarnessRandomProgram(int unit, std::mt19937& rng, int n, bool floatDomain = false);
void svuHarnessRandomSnapshot(int unit, std::mt19937& rng, SuperVuSnapshot& snapshot, bool floatDomain = false);

template <int Unit>
struct SuperVuEngines
{
	using Snapshot = SuperVuSnapshot;
	static const u32 Code = 0;
	static const u32 Stop = 0;
	static u32 entry;
	static void Take(Snapshot& s) { svuHarnessTake(Unit, s); }
	static void Load(const Snapshot& s) { svuHarnessLoad(Unit, s); }
	static std::string Compare(const Snapshot& a, const Snapshot& b) { return svuHarnessCompare(Unit, a, b); }
	static void Enter(u32 pc) { entry = pc; }
	static bool RunInterpreted(u32) { return svuHarnessRun(Unit, false, entry); }
	static bool RunRecompiled(u32) { return svuHarnessRun(Unit, true, entry); }
	static void PlaceBlock(const std::vector<u32>& words) { mVUharnessPlace(Unit, words); }
	static std::string Disassemble(const std::vector<u32>& words) { return mVUharnessDisassemble(Unit, words); }
	static void RandomSnapshot(std::mt19937& rng, Snapshot& s) { svuHarnessRandomSnapshot(Unit, rng, s); }
	static std::vector<u32> RandomBlock(std::mt19937& rng, int n) { return svuHarnessRandomProgram(Unit, rng, n); }
	// The seeded case: of the float domain or not by a coin.
	static std::vector<u32> RandomCase(std::mt19937& rng, Snapshot& s)
	{
		const bool floatDomain = rng() & 1;
		svuHarnessRandomSnapshot(Unit, rng, s, floatDomain);
		return svuHarnessRandomProgram(Unit, rng, 4 + static_cast<int>(rng() % 40), floatDomain);
	}
};
template <int Unit>
u32 SuperVuEngines<Unit>::entry = 0;
