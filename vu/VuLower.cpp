// The micro-mode lower instructions (see VuLower.h). One body per instruction serves both units;
// the tables bind it to vu0Regs or vu1Regs. Timing is the pair step's: these only compute, and the
// flag instructions read the committed VI16-VI18.
#include "VuLower.h"

#include "VuDivider.h"
#include "VuOps.h"
#include "VuPipeline.h"
#include "ee/Hw.h"
#include "ee/GsThread.h"
#include "Utilities/Console.h"
#include "Utilities/FastMem.h"
#include "Utilities/SlotTable.h"

#include <cstring>

namespace
{


const u32 VIF0_ITOP = 0x100038d0;
const u32 VIF1_ITOP = 0x10003cd0;
const u32 VIF1_TOP = 0x10003ce0;

const u32 VU1_DATA_QWORDS = VU1_MEMORY_SIZE / 16;

bool isVu1(const VuRegisters& regs)
{
	return &regs == &vu1Regs;
}

// Register fields: VF fields take all 5 bits, VI fields the low 4.
u32 ft(u32 code) { return (code >> 16) & 31; }
u32 fs(u32 code) { return (code >> 11) & 31; }
u32 it(u32 code) { return (code >> 16) & 15; }
u32 is(u32 code) { return (code >> 11) & 15; }
u32 id(u32 code) { return (code >> 6) & 15; }
u32 dest(u32 code) { return (code >> 21) & 15; }
u32 fsf(u32 code) { return (code >> 21) & 3; }
s32 imm5(u32 code) { return static_cast<s32>(code << 21) >> 27; }
s32 imm11(u32 code) { return static_cast<s32>(code << 21) >> 21; }
u32 imm12(u32 code) { return ((code >> 10) & 0x800) | (code & 0x7ff); }
u32 imm15(u32 code) { return ((code >> 10) & 0x7800) | (code & 0x7ff); }
u32 imm24(u32 code) { return code & 0xffffff; }

bool laneSelected(u32 code, int lane)
{
	return dest(code) & (8 >> lane);
}

u16 vi(const VuRegisters& regs, u32 index)
{
	return regs.VI[index].US[0];
}

// Only the low half of the slot changes, and VI0 never does.
void setVi(VuRegisters& regs, u32 index, u32 value)
{
	if (index)
		regs.VI[index].US[0] = static_cast<u16>(value);
}

u32 status(const VuRegisters& regs) { return regs.VI[VU_REG_STATUS].UL[0]; }
u32 mac(const VuRegisters& regs) { return regs.VI[VU_REG_MAC].UL[0]; }
u32 clip(const VuRegisters& regs) { return regs.VI[VU_REG_CLIP].UL[0]; }
u32& rReg(VuRegisters& regs) { return regs.VI[VU_REG_R].UL[0]; }

// The qword a 16-bit address selects. VU0's bit 10 opens the window on VU1's VF and VI slots.
u32* qword(VuRegisters& regs, u32 address)
{
	if (isVu1(regs))
		return reinterpret_cast<u32*>(regs.dataMem + (address & 0x3ff) * 16);
	if (address & 0x400)
		return reinterpret_cast<u32*>(reinterpret_cast<u8*>(&vu1Regs) + (address & 0x3f) * 16);
	return reinterpret_cast<u32*>(regs.dataMem + (address & 0xff) * 16);
}

u32 offsetAddress(const VuRegisters& regs, u32 base)
{
	return vi(regs, base) + imm11(regs.code);
}

void loadLanes(VuRegisters& regs, u32 address)
{
	const u32 reg = ft(regs.code);
	if (!reg)
		return;
	const u32* source = qword(regs, address);
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(regs.code, lane))
			regs.VF[reg].UL[lane] = source[lane];
}

void storeLanes(VuRegisters& regs, u32 address)
{
	u32* target = qword(regs, address);
	const VuVector& source = regs.VF[fs(regs.code)];
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(regs.code, lane))
			target[lane] = source.UL[lane];
}

// With several lanes selected the last one read stays.
void loadInteger(VuRegisters& regs, u32 address)
{
	const u32* source = qword(regs, address);
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(regs.code, lane))
			setVi(regs, it(regs.code), source[lane]);
}

void storeInteger(VuRegisters& regs, u32 address)
{
	u32* target = qword(regs, address);
	const u32 value = vi(regs, it(regs.code));
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(regs.code, lane))
			target[lane] = value;
}

void setLanes(VuRegisters& regs, u32 value)
{
	const u32 reg = ft(regs.code);
	if (!reg)
		return;
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(regs.code, lane))
			regs.VF[reg].UL[lane] = value;
}

u32 tpc(const VuRegisters& regs)
{
	return regs.VI[VU_REG_TPC].UL[0];
}

void branchTo(VuRegisters& regs, u32 target)
{
	regs.branchCountdown = 2;
	regs.branchTarget = target;
}

void branchRelative(VuRegisters& regs)
{
	const u32 mask = isVu1(regs) ? 0x3fff : 0xfff;
	branchTo(regs, (tpc(regs) + imm11(regs.code) * 8) & mask);
}

// The pair after the delay slot, in 8-byte units.
void link(VuRegisters& regs)
{
	setVi(regs, it(regs.code), (tpc(regs) + 8) / 8);
}

s16 signedIs(const VuRegisters& regs)
{
	return static_cast<s16>(vi(regs, is(regs.code)));
}

u32 randomFromFraction(u32 bits)
{
	return (bits & 0x7fffff) | 0x3f800000;
}

u32 fsLane(const VuRegisters& regs)
{
	return regs.VF[fs(regs.code)].UL[fsf(regs.code)];
}

template <void (*body)(VuRegisters&), int unit>
void on()
{
	body(unit ? vu1Regs : vu0Regs);
}

template <int unit>
const std::array<VuLowerHandler, 64>& opSubTable()
{
	return unit ? vu1LowerOpSubTable : vu0LowerOpSubTable;
}

template <int unit>
const std::array<std::array<VuLowerHandler, 32>, 4>& specialTables()
{
	return unit ? vu1LowerSpecialTables : vu0LowerSpecialTables;
}

template <int unit>
void opSub()
{
	opSubTable<unit>()[(unit ? vu1Regs : vu0Regs).code & 0x3f]();
}

template <int unit, int table>
void special()
{
	specialTables<unit>()[table][((unit ? vu1Regs : vu0Regs).code >> 6) & 31]();
}

typedef SlotTableEntry<VuLowerHandler> Slot;

// The routine of a row's kind (see VuOps.h) on the unit of the table being built. WAITQ and WAITP
// stay empty: their wait is the stall the pair step applies first.
#define VU_MICRO_LOWER(name) on<vu##name, unit>
#define VU_MICRO_FDIV(name) on<vu##name, unit>
#define VU_MICRO_WAIT(name) vuLowerNoOp
#define VU_MICRO_SLOT(name, slot, usage, mode, kind) Slot{slot, VU_MICRO_##kind(name)},

template <int unit>
constexpr std::array<VuLowerHandler, 128> makeOpTable()
{
	return BuildSlotTable<128>(vuLowerNoOp, {VU_LOWER_OPS(VU_MICRO_SLOT) Slot{0x40, opSub<unit>}});
}

template <int unit>
constexpr std::array<VuLowerHandler, 64> makeOpSubTable()
{
	return BuildSlotTable<64>(vuLowerNoOp, {VU_LOWER_SPECIAL1_OPS(VU_MICRO_SLOT)
		Slot{0x3c, special<unit, 0>}, {0x3d, special<unit, 1>}, {0x3e, special<unit, 2>}, {0x3f, special<unit, 3>}});
}

template <int unit>
constexpr std::array<std::array<VuLowerHandler, 32>, 4> makeSpecialTables()
{
	return vuSplitSubTables(BuildSlotTable<128>(vuLowerNoOp, {VU_LOWER_SPECIAL2_OPS(VU_MICRO_SLOT)}));
}

#undef VU_MICRO_SLOT

} // namespace

void vuLowerNoOp()
{
}

const std::array<VuLowerHandler, 128> vu0LowerOpTable = makeOpTable<0>();
const std::array<VuLowerHandler, 128> vu1LowerOpTable = makeOpTable<1>();
const std::array<VuLowerHandler, 64> vu0LowerOpSubTable = makeOpSubTable<0>();
const std::array<VuLowerHandler, 64> vu1LowerOpSubTable = makeOpSubTable<1>();
const std::array<std::array<VuLowerHandler, 32>, 4> vu0LowerSpecialTables = makeSpecialTables<0>();
const std::array<std::array<VuLowerHandler, 32>, 4> vu1LowerSpecialTables = makeSpecialTables<1>();

// Integer arithmetic, 16 bits wrapping.

void vuIADD(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, id(c), vi(regs, is(c)) + vi(regs, it(c)));
}

void vuISUB(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, id(c), vi(regs, is(c)) - vi(regs, it(c)));
}

void vuIAND(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, id(c), vi(regs, is(c)) & vi(regs, it(c)));
}

void vuIOR(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, id(c), vi(regs, is(c)) | vi(regs, it(c)));
}

void vuIADDI(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, it(c), vi(regs, is(c)) + imm5(c));
}

void vuIADDIU(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, it(c), vi(regs, is(c)) + imm15(c));
}

void vuISUBIU(VuRegisters& regs)
{
	const u32 c = regs.code;
	setVi(regs, it(c), vi(regs, is(c)) - imm15(c));
}

// Loads and stores. The stepping forms step their index even when nothing is moved; the 4-bit
// index keeps VI0 at 0.

void vuLQ(VuRegisters& regs)
{
	loadLanes(regs, offsetAddress(regs, is(regs.code)));
}

void vuSQ(VuRegisters& regs)
{
	storeLanes(regs, offsetAddress(regs, it(regs.code)));
}

void vuLQI(VuRegisters& regs)
{
	const u32 base = is(regs.code);
	loadLanes(regs, vi(regs, base));
	setVi(regs, base, vi(regs, base) + 1);
}

void vuLQD(VuRegisters& regs)
{
	const u32 base = is(regs.code);
	setVi(regs, base, vi(regs, base) - 1);
	loadLanes(regs, vi(regs, base));
}

void vuSQI(VuRegisters& regs)
{
	const u32 base = it(regs.code);
	storeLanes(regs, vi(regs, base));
	setVi(regs, base, vi(regs, base) + 1);
}

void vuSQD(VuRegisters& regs)
{
	const u32 base = it(regs.code);
	setVi(regs, base, vi(regs, base) - 1);
	storeLanes(regs, vi(regs, base));
}

void vuILW(VuRegisters& regs)
{
	loadInteger(regs, offsetAddress(regs, is(regs.code)));
}

void vuISW(VuRegisters& regs)
{
	storeInteger(regs, offsetAddress(regs, is(regs.code)));
}

void vuILWR(VuRegisters& regs)
{
	loadInteger(regs, vi(regs, is(regs.code)));
}

void vuISWR(VuRegisters& regs)
{
	storeInteger(regs, vi(regs, is(regs.code)));
}

// Transfers.

void vuMOVE(VuRegisters& regs)
{
	const u32 c = regs.code;
	if (!ft(c))
		return;
	const VuVector source = regs.VF[fs(c)];
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(c, lane))
			regs.VF[ft(c)].UL[lane] = source.UL[lane];
}

// The source is copied first, so ft = fs rotates in place.
void vuMR32(VuRegisters& regs)
{
	const u32 c = regs.code;
	if (!ft(c))
		return;
	const VuVector source = regs.VF[fs(c)];
	for (int lane = 0; lane < 4; ++lane)
		if (laneSelected(c, lane))
			regs.VF[ft(c)].UL[lane] = source.UL[(lane + 1) & 3];
}

void vuMTIR(VuRegisters& regs)
{
	setVi(regs, it(regs.code), fsLane(regs));
}

void vuMFIR(VuRegisters& regs)
{
	setLanes(regs, static_cast<u32>(static_cast<s32>(signedIs(regs))));
}

void vuMFP(VuRegisters& regs)
{
	setLanes(regs, regs.VI[VU_REG_P].UL[0]);
}

// Status and clip flags: 12 status bits, 24 clip bits, 16 MAC bits.

void vuFSAND(VuRegisters& regs)
{
	setVi(regs, it(regs.code), imm12(regs.code) & status(regs) & 0xfff);
}

void vuFSEQ(VuRegisters& regs)
{
	setVi(regs, it(regs.code), (status(regs) & 0xfff) == imm12(regs.code));
}

void vuFSOR(VuRegisters& regs)
{
	setVi(regs, it(regs.code), (imm12(regs.code) | status(regs)) & 0xfff);
}

// Only the pending value: VI16 takes it when this pair's FMAC entry retires.
void vuFSSET(VuRegisters& regs)
{
	regs.pendingStatus = (imm12(regs.code) & 0xfc0) | (status(regs) & 0x3f);
}

void vuFMAND(VuRegisters& regs)
{
	setVi(regs, it(regs.code), vi(regs, is(regs.code)) & (mac(regs) & 0xffff));
}

void vuFMOR(VuRegisters& regs)
{
	setVi(regs, it(regs.code), vi(regs, is(regs.code)) | mac(regs));
}

void vuFMEQ(VuRegisters& regs)
{
	setVi(regs, it(regs.code), (mac(regs) & 0xffff) == vi(regs, is(regs.code)));
}

// FCSET writes VI18 at once as well as the pending clip.
void vuFCSET(VuRegisters& regs)
{
	regs.pendingClip = imm24(regs.code);
	regs.VI[VU_REG_CLIP].UL[0] = imm24(regs.code);
}

// The clip tests always answer in VI1.
void vuFCAND(VuRegisters& regs)
{
	setVi(regs, 1, (clip(regs) & imm24(regs.code)) != 0);
}

void vuFCEQ(VuRegisters& regs)
{
	setVi(regs, 1, ((clip(regs) ^ imm24(regs.code)) & 0xffffff) == 0);
}

void vuFCOR(VuRegisters& regs)
{
	setVi(regs, 1, ((clip(regs) | imm24(regs.code)) & 0xffffff) == 0xffffff);
}

void vuFCGET(VuRegisters& regs)
{
	setVi(regs, it(regs.code), clip(regs) & 0xfff);
}

// Branches: TPC already points past the branch pair; a taken branch leaves the move after the
// delay slot to the pair step.

void vuB(VuRegisters& regs)
{
	branchRelative(regs);
}

void vuBAL(VuRegisters& regs)
{
	branchRelative(regs);
	link(regs);
}

// Not masked here: the next fetch masks TPC.
void vuJR(VuRegisters& regs)
{
	branchTo(regs, vi(regs, is(regs.code)) * 8u);
}

// The target is read before the link is written, so it = is jumps to the old value.
void vuJALR(VuRegisters& regs)
{
	branchTo(regs, vi(regs, is(regs.code)) * 8u);
	link(regs);
}

void vuIBEQ(VuRegisters& regs)
{
	if (vi(regs, it(regs.code)) == vi(regs, is(regs.code)))
		branchRelative(regs);
}

void vuIBNE(VuRegisters& regs)
{
	if (vi(regs, it(regs.code)) != vi(regs, is(regs.code)))
		branchRelative(regs);
}

void vuIBLTZ(VuRegisters& regs)
{
	if (signedIs(regs) < 0)
		branchRelative(regs);
}

void vuIBGTZ(VuRegisters& regs)
{
	if (signedIs(regs) > 0)
		branchRelative(regs);
}

void vuIBLEZ(VuRegisters& regs)
{
	if (signedIs(regs) <= 0)
		branchRelative(regs);
}

void vuIBGEZ(VuRegisters& regs)
{
	if (signedIs(regs) >= 0)
		branchRelative(regs);
}

// The random register always holds a float in [1, 2).

void vuRINIT(VuRegisters& regs)
{
	rReg(regs) = randomFromFraction(fsLane(regs));
}

void vuRXOR(VuRegisters& regs)
{
	rReg(regs) = randomFromFraction(fsLane(regs) ^ rReg(regs));
}

// The fraction shifts left and takes bit 22 XOR bit 4 as its new bit 0; with ft 0 R stays.
void vuRNEXT(VuRegisters& regs)
{
	if (!ft(regs.code))
		return;
	const u32 r = rReg(regs);
	rReg(regs) = randomFromFraction((r << 1) ^ ((r >> 22) & 1) ^ ((r >> 4) & 1));
	setLanes(regs, rReg(regs));
}

void vuRGET(VuRegisters& regs)
{
	setLanes(regs, rReg(regs));
}

// The VIF registers and the GIF path; VU0 has neither TOP nor a GIF path.

void vuXTOP(VuRegisters& regs)
{
	if (isVu1(regs))
		setVi(regs, it(regs.code), eeHwRegs.Word(VIF1_TOP));
}

void vuXITOP(VuRegisters& regs)
{
	setVi(regs, it(regs.code), eeHwRegs.Word(isVu1(regs) ? VIF1_ITOP : VIF0_ITOP));
}

// The packet is copied at once, so later writes to data memory do not reach it. Anything the ring
// packet holds beyond one memory's worth is zeroed rather than left stale.
void vuXgkickSend(u32 q)
{
	u8* const memory = vu1Regs.dataMem;
	const u32 start = (q * 16) & (VU1_MEMORY_SIZE - 1);
	const u32 toEnd = VU1_DATA_QWORDS - start / 16;
	const u32 size = mtgsThread.PrepareGifPacket(0, memory + start, toEnd, true);
	u8* ring = reinterpret_cast<u8*>(&mtgsRing[mtgsThread.PacketStart()]);
	u32 copied = size;
	if (copied > VU1_DATA_QWORDS)
	{
		DevelWarning("XGKICK > GIF packet of %u qwords cut to the %u qwords of VU1 data memory", size, VU1_DATA_QWORDS);
		copied = VU1_DATA_QWORDS;
	}
	const u32 first = copied < toEnd ? copied : toEnd;
	FastMemCopy(ring, memory + start, first * 16);
	FastMemCopy(ring + first * 16, memory, (copied - first) * 16);
	std::memset(ring + copied * 16, 0, (size - copied) * 16);
	mtgsThread.CommitPacket();
}

void vuXGKICK(VuRegisters& regs)
{
	if (!isVu1(regs))
		return;
	vuFlushAll(regs);
	vuXgkickSend(vi(regs, is(regs.code)));
}
