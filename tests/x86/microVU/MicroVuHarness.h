// The microVU recompiler-versus-interpreter harness: a micro program run from one snapshot of a
// unit (VF, VI, ACC, Q, P, R, I, the flags, data memory and, for VU0, the VU1 register block its
// data window reaches) under the unit's interpreter and under microVU, both started as the EE
// starts them, then the state compared. Random programs come from a seed, drawn per record of
// the VU instruction list over the translated families. The tests and bench/vuRecFuzz share it.
//
// Differences by design, which the programs never contain (MicroVuHarnessExclusions names the
// records left out):
// - timing: the unit's cycle, the EE cycles charged, where VU0 stops on its budget;
// - reads of Q, P or a flag inside its producer's latency: a flag is read at least
//   MicroVuFlagReadDistance pairs after the last write on every path, and never in a loop that
//   also writes it;
// - uppers reading Q within a division's latency (MicroVuQReadDistance pairs, or up to a WAITQ);
// - a wait for the divider or the EFU within 3 pairs after a flag write, or in a loop that
//   writes flags: the interpreter retires the FMAC entries falling due in it in slot order;
// - a branch reading a VI register that the pair before it writes (microVU's VI delay);
// - status bits 6-11 after FMAC updates (the interpreters' sticky rule against microVU's OR);
// - floats outside the domain where the uppers are drawn: half the cases are of the float
//   domain, whose operands (registers, ACC, I, Q, P, data memory) are normal with exponents
//   near 0, run with vuMxcsr 0x1F80; a case where the interpreter raises U or O is not compared,
//   nor one with a division raising I or D (Q the largest float; microVU's square root of -0).
//   The other half draw the lower families only, over any finite floats but denormals;
// - E-instructions outside the float domain (an overflowing sum is infinity to the
//   interpreter, FLT_MAX to microVU; chained roundings toward zero drift); inside it P is
//   compared within three units in the last place (microVU rounds every step to single), and
//   ERCPR, ERSADD, ERLENG read registers that are never zero, ESQRT, ERSQRT and ESUM positive
//   ones (the interpreter keeps the operand of a negative root, gives zero for the reciprocal
//   of zero, and a cancelling sum has no bound in units of its result);
// - flags left unread (microVU keeps MAC and the last status only for a reader): every program
//   of the float domain ends by reading both; FSSET beside status-writing uppers, CLIP beside
//   FCSET;
// - the multiply-add rounding and the interpreters' outer product (the excluded records);
//   out-of-range FTOI inputs (the interpreters give 0x80000000 for both signs);
// - an upper writing the VF register of a lower that also writes VI or R in the same pair
//   (LQI, LQD, RNEXT): the interpreter drops the whole lower instruction, microVU only its VF
//   write;
// - undefined opcodes; D and T bits; a branch in a branch or E-bit delay slot, an E bit in a
//   branch delay slot; VU1's M-bit flag word; programs that never end.
#pragma once

#include "RecHarnessCommon.h"

#include "vu/VuRegisters.h"

#include <random>
#include <string>
#include <vector>

class VuCpuProvider;

// The records the random programs leave out, by mnemonic, with the reason.
struct MicroVuExclusion
{
	const char* mnemonic;
	const char* reason;
};
const std::vector<MicroVuExclusion>& MicroVuHarnessExclusions();
// The records they draw from: every row of the instruction list not excluded.
const std::vector<std::string>& MicroVuHarnessRecords();

static const int MicroVuFlagReadDistance = 5;

struct MicroVuSnapshot
{
	VuVector VF[32];
	u16 VI[16];
	VuVector ACC;
	u32 Q, P, R, I;
	u32 status, mac, clip;
	u8 data[VU1_MEMORY_SIZE];
	VuVector window[64]; // VU1's VF and VI, which VU0's data window reaches
	// Not unit state: the case draws the uppers and runs under vuMxcsr 0x1F80 (see above).
	bool floatDomain = false;
};

// Both microVU providers reserved over the machine's memory and the interpreters beside them;
// undone by the destructor.
class MicroVuMachine
{
public:
	MicroVuMachine();
	~MicroVuMachine();
};

// Starts the unit at pc under the engine as the EE does (vu0ExecMicro or vu1StartMicro, then
// the unit's wait); true when the program ended.
bool mVUharnessRun(int unit, bool recompiled, u32 pc);
// The same under any engine of the unit; the active one is restored after.
bool mVUharnessRunOn(int unit, VuCpuProvider* engine, u32 pc);
void mVUharnessTake(int unit, MicroVuSnapshot& snapshot);
void mVUharnessLoad(int unit, const MicroVuSnapshot& snapshot);
std::string mVUharnessCompare(int unit, const MicroVuSnapshot& interp, const MicroVuSnapshot& rec);
// Whether the upper word updates status and MAC.
bool mVUharnessUpperUpdatesFlags(u32 upper);
// The program's pairs (lower word first) at the start of micro memory, through the EE map.
void mVUharnessPlace(int unit, const std::vector<u32>& words);
std::string mVUharnessDisassemble(int unit, const std::vector<u32>& words);
// A random program of about n pairs ending in an E bit; words in pairs, lower first.
std::vector<u32> mVUharnessRandomProgram(int unit, std::mt19937& rng, int n, bool floatDomain = false);
// The same drawing from the given records (the uppers among them drawn only in the float domain).
std::vector<u32> mVUharnessRandomProgramOf(int unit, std::mt19937& rng, int n, const std::vector<std::string>& records,
	bool floatDomain = false);
void mVUharnessRandomSnapshot(int unit, std::mt19937& rng, MicroVuSnapshot& snapshot, bool floatDomain = false);
// Cases not compared so far because the interpreter left the float domain (underflow or
// overflow: microVU computes under its own MXCSR and never raises them).
u32 mVUharnessOutOfDomain();
// One upper instruction of record (the outer products with dest xyz), then reads of the MAC
// and status flags it leaves, then the end.
std::vector<u32> mVUharnessOneUpperProgram(const std::string& record, std::mt19937& rng);
// The records left out for the multiply-add rounding and the interpreters' outer product, which
// round alike where the products are exact.
std::vector<std::string> mVUharnessMultiplyAddRecords();
// Shortens the operands of the snapshot to six-bit mantissas, whose products are exact, and
// clears the w bits of MAC, which the interpreters' outer product keeps.
void mVUharnessExactProducts(MicroVuSnapshot& snapshot);
// Drops both units' compiled blocks, as after a change of the settings they are emitted under.
void mVUharnessResetRecompilers();

template <int Unit>
struct MicroVuEngines
{
	using Snapshot = MicroVuSnapshot;
	static const u32 Code = 0;
	static const u32 Stop = 0;
	static u32 entry;
	static void Take(Snapshot& s) { mVUharnessTake(Unit, s); }
	static void Load(const Snapshot& s) { mVUharnessLoad(Unit, s); }
	static std::string Compare(const Snapshot& a, const Snapshot& b) { return mVUharnessCompare(Unit, a, b); }
	static void Enter(u32 pc) { entry = pc; }
	static bool RunInterpreted(u32) { return mVUharnessRun(Unit, false, entry); }
	static bool RunRecompiled(u32) { return mVUharnessRun(Unit, true, entry); }
	static void PlaceBlock(const std::vector<u32>& words) { mVUharnessPlace(Unit, words); }
	static std::string Disassemble(const std::vector<u32>& words) { return mVUharnessDisassemble(Unit, words); }
	static void RandomSnapshot(std::mt19937& rng, Snapshot& s) { mVUharnessRandomSnapshot(Unit, rng, s); }
	static std::vector<u32> RandomBlock(std::mt19937& rng, int n) { return mVUharnessRandomProgram(Unit, rng, n); }
	// The usual seeded case: of the float domain or not by a coin, the snapshot, then the program.
	static std::vector<u32> RandomCase(std::mt19937& rng, Snapshot& s)
	{
		const bool floatDomain = rng() & 1;
		mVUharnessRandomSnapshot(Unit, rng, s, floatDomain);
		return mVUharnessRandomProgram(Unit, rng, 4 + static_cast<int>(rng() % 40), floatDomain);
	}
};
template <int Unit>
u32 MicroVuEngines<Unit>::entry = 0;
