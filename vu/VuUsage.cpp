// The usage tables of both units. Each instruction's usage kind is a column of the list of
// VuOps.h; each kind is one row descriptor here, turned into a routine at compile time, so a
// lookup costs a few shifts and masks of the word and no allocation. The two units' tables are
// built by the same functions and differ only in the unit their dispatch entries lead to.
#include "VuUsage.h"

#include "VuOps.h"
#include "VuRegisters.h"

#include "Utilities/SlotTable.h"

namespace
{
	// The word field a register number comes from; None stands for 0.
	enum class Reg : u8
	{
		None,
		Ft,
		Fs,
		Fd,
	};

	// Where a lane mask comes from; Keep leaves the record's field as the caller left it.
	enum class Lanes : u8
	{
		Keep,
		Dest,
		Xyz,
		W,
		Bc,       // the broadcast lane, bits 1-0
		Fsf,
		Ftf,
		Rotated,  // MR32: x reads fs.y, y fs.z, z fs.w, w fs.x
		Zero,
		All,      // 0xff, the moves' unused second operand
	};

	// When the word counts as reading VF0 as an operand.
	enum class Vf0 : u8
	{
		Never,
		FsOrFt,
		Fs,
		Ft,
		FsNotFt,  // a zero broadcast lane of VF0 reads nothing; the moves only read into a real register
		OneOf,    // MAX of VF0 with itself is VF0 whatever the lane
	};

	// Row mask bits resolved from the word; the real bits of a mask stay below 25.
	const u32 VI_IT = 1u << 28;
	const u32 VI_IS = 1u << 29;
	const u32 VI_ID = 1u << 30;
	const u32 ACC_IF_PARTIAL = 1u << 31;  // a partial ACC write keeps the other lanes
	const u32 REAL_BITS = (1u << 25) - 1;
	const s32 NO_CYCLES = -1;

	struct UsageRow
	{
		VuPipe pipe;
		Reg write;
		Lanes writeLanes;
		Reg read0;
		Lanes read0Lanes;
		Reg read1;
		Lanes read1Lanes;
		u32 viWrite;
		u32 viRead;
		Vf0 vf0 = Vf0::Never;
		s32 cycles = NO_CYCLES;
		// MUL and MULA by x, y or z of VF0 into all lanes multiply by zero and read nothing.
		bool zeroBroadcastReadsNothing = false;
	};

	constexpr u32 dest(u32 code) { return code >> 21 & 15; }
	constexpr u32 ft(u32 code) { return code >> 16 & 31; }
	constexpr u32 fs(u32 code) { return code >> 11 & 31; }

	constexpr u8 regNumber(Reg reg, u32 code)
	{
		switch (reg)
		{
			case Reg::Ft: return static_cast<u8>(ft(code));
			case Reg::Fs: return static_cast<u8>(fs(code));
			case Reg::Fd: return static_cast<u8>(code >> 6 & 31);
			default: return 0;
		}
	}

	constexpr u8 laneMask(Lanes lanes, u32 code)
	{
		switch (lanes)
		{
			case Lanes::Dest: return static_cast<u8>(dest(code));
			case Lanes::Xyz: return 14;
			case Lanes::W: return 1;
			case Lanes::Bc: return static_cast<u8>(8 >> (code & 3));
			case Lanes::Fsf: return static_cast<u8>(8 >> (code >> 21 & 3));
			case Lanes::Ftf: return static_cast<u8>(8 >> (code >> 23 & 3));
			case Lanes::Rotated: return static_cast<u8>((dest(code) & 1) << 3 | dest(code) >> 1);
			case Lanes::All: return 0xff;
			default: return 0;
		}
	}

	// The integer registers are named by the low four bits of their fields.
	constexpr u32 resolveMask(u32 mask, u32 code)
	{
		u32 bits = mask & REAL_BITS;
		if (mask & VI_IT)
			bits |= 1u << (code >> 16 & 15);
		if (mask & VI_IS)
			bits |= 1u << (code >> 11 & 15);
		if (mask & VI_ID)
			bits |= 1u << (code >> 6 & 15);
		if ((mask & ACC_IF_PARTIAL) && dest(code) != 15)
			bits |= VU_USE_ACC;
		return bits;
	}

	constexpr bool readsVf0(Vf0 rule, u32 code)
	{
		switch (rule)
		{
			case Vf0::FsOrFt: return fs(code) == 0 || ft(code) == 0;
			case Vf0::Fs: return fs(code) == 0;
			case Vf0::Ft: return ft(code) == 0;
			case Vf0::FsNotFt: return fs(code) == 0 && ft(code) != 0;
			case Vf0::OneOf: return (fs(code) == 0) != (ft(code) == 0);
			default: return false;
		}
	}

	void usageUnassigned(const VuRegisters&, VuRegUsage&)
	{
	}

	template <const UsageRow& Row>
	void usageOf(const VuRegisters& unit, VuRegUsage& usage)
	{
		const u32 code = unit.code;
		usage.pipe = Row.pipe;
		usage.vfWrite = regNumber(Row.write, code);
		usage.vfRead0 = regNumber(Row.read0, code);
		usage.vfRead1 = regNumber(Row.read1, code);
		if (Row.writeLanes != Lanes::Keep)
			usage.vfWriteLanes = laneMask(Row.writeLanes, code);
		if (Row.read0Lanes != Lanes::Keep)
			usage.vfRead0Lanes = laneMask(Row.read0Lanes, code);
		if (Row.read1Lanes != Lanes::Keep)
			usage.vfRead1Lanes = laneMask(Row.read1Lanes, code);
		usage.viWrite = resolveMask(Row.viWrite, code);
		usage.viRead = resolveMask(Row.viRead, code) | (readsVf0(Row.vf0, code) ? VU_USE_VF0 : 0);
		if (Row.zeroBroadcastReadsNothing && ft(code) == 0 && dest(code) == 15)
		{
			usage.vfRead0 = 0;
			usage.vfRead1 = 0;
			usage.viRead = 0;
		}
		if (Row.cycles != NO_CYCLES)
			usage.cycles = Row.cycles;
	}

	constexpr VuPipe FMAC = VuPipe::FMAC;
	constexpr u32 ACC = VU_USE_ACC;

	constexpr UsageRow row(VuPipe pipe, Reg write, Lanes writeLanes, Reg read0, Lanes read0Lanes, Reg read1, Lanes read1Lanes,
		u32 viWrite, u32 viRead, Vf0 vf0 = Vf0::Never, s32 cycles = NO_CYCLES, bool zeroBroadcastReadsNothing = false)
	{
		return UsageRow{pipe, write, writeLanes, read0, read0Lanes, read1, read1Lanes, viWrite, viRead, vf0, cycles, zeroBroadcastReadsNothing};
	}

	// A lower row that names no VF register.
	constexpr UsageRow integerRow(VuPipe pipe, u32 viWrite, u32 viRead, s32 cycles = NO_CYCLES)
	{
		return row(pipe, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, viWrite, viRead, Vf0::Never, cycles);
	}

	// Upper arithmetic into fd: by a broadcast lane, by Q or I, or lane by lane.
	constexpr UsageRow toFd(Reg ft, Lanes ftLanes, u32 viRead, Vf0 vf0, bool zeroBroadcast = false)
	{
		return row(FMAC, Reg::Fd, Lanes::Dest, Reg::Fs, Lanes::Dest, ft, ftLanes, 0, viRead, vf0, NO_CYCLES, zeroBroadcast);
	}

	// The same into ACC, whose lanes go in vfWriteLanes.
	constexpr UsageRow toAcc(Reg ft, Lanes ftLanes, u32 viRead, Vf0 vf0, bool zeroBroadcast = false)
	{
		return row(FMAC, Reg::None, Lanes::Dest, Reg::Fs, Lanes::Dest, ft, ftLanes, ACC, viRead, vf0, NO_CYCLES, zeroBroadcast);
	}

	constexpr UsageRow efu(Lanes fsLanes, s32 cycles)
	{
		return row(VuPipe::EFU, Reg::None, Lanes::Keep, Reg::Fs, fsLanes, Reg::None, Lanes::Keep, VU_USE_P, 0, Vf0::Fs, cycles);
	}

	// Upper main table.
	constexpr UsageRow addBc = toFd(Reg::Ft, Lanes::Bc, 0, Vf0::FsOrFt);  // ADD, SUB, MINI
	constexpr UsageRow maddBc = toFd(Reg::Ft, Lanes::Bc, ACC, Vf0::FsNotFt);
	constexpr UsageRow maddW = toFd(Reg::Ft, Lanes::Bc, ACC, Vf0::Fs);
	constexpr UsageRow msubBc = toFd(Reg::Ft, Lanes::Bc, ACC, Vf0::FsOrFt);
	constexpr UsageRow maxBc = toFd(Reg::Ft, Lanes::Bc, 0, Vf0::OneOf);
	constexpr UsageRow mulBc = toFd(Reg::Ft, Lanes::Bc, 0, Vf0::Fs, true);
	constexpr UsageRow mulW = toFd(Reg::Ft, Lanes::Bc, 0, Vf0::Fs);
	constexpr UsageRow byQ = toFd(Reg::None, Lanes::Keep, VU_USE_Q, Vf0::Fs);
	constexpr UsageRow accumulateByQ = toFd(Reg::None, Lanes::Keep, ACC | VU_USE_Q, Vf0::Fs);
	constexpr UsageRow byI = toFd(Reg::None, Lanes::Keep, VU_USE_I, Vf0::Fs);
	constexpr UsageRow accumulateByI = toFd(Reg::None, Lanes::Keep, ACC | VU_USE_I, Vf0::Fs);
	constexpr UsageRow laneByLane = toFd(Reg::Ft, Lanes::Dest, 0, Vf0::FsOrFt);
	constexpr UsageRow accumulateLaneByLane = toFd(Reg::Ft, Lanes::Dest, ACC, Vf0::FsOrFt);
	constexpr UsageRow opmsub = row(FMAC, Reg::Fd, Lanes::Xyz, Reg::Fs, Lanes::Xyz, Reg::Ft, Lanes::Xyz, 0, ACC, Vf0::FsOrFt);

	// Upper sub-tables.
	constexpr UsageRow addaBc = toAcc(Reg::Ft, Lanes::Bc, ACC_IF_PARTIAL, Vf0::FsOrFt);  // ADDA, SUBA
	constexpr UsageRow maddaBc = toAcc(Reg::Ft, Lanes::Bc, ACC, Vf0::FsOrFt);           // MADDA, MSUBA
	constexpr UsageRow mulaBc = toAcc(Reg::Ft, Lanes::Bc, ACC_IF_PARTIAL, Vf0::Fs, true);
	constexpr UsageRow mulaW = toAcc(Reg::Ft, Lanes::Bc, ACC_IF_PARTIAL, Vf0::Fs);
	constexpr UsageRow accByQ = toAcc(Reg::None, Lanes::Keep, ACC_IF_PARTIAL | VU_USE_Q, Vf0::Fs);
	constexpr UsageRow accAccumulateByQ = toAcc(Reg::None, Lanes::Keep, ACC | VU_USE_Q, Vf0::Fs);
	constexpr UsageRow accByI = toAcc(Reg::None, Lanes::Keep, ACC_IF_PARTIAL | VU_USE_I, Vf0::Fs);
	constexpr UsageRow accAccumulateByI = toAcc(Reg::None, Lanes::Keep, ACC | VU_USE_I, Vf0::Fs);
	constexpr UsageRow accLaneByLane = toAcc(Reg::Ft, Lanes::Dest, ACC_IF_PARTIAL, Vf0::FsOrFt);
	constexpr UsageRow accAccumulateLaneByLane = toAcc(Reg::Ft, Lanes::Dest, ACC, Vf0::FsOrFt);
	constexpr UsageRow opmula = row(FMAC, Reg::None, Lanes::Xyz, Reg::Fs, Lanes::Xyz, Reg::Ft, Lanes::Xyz, ACC, ACC, Vf0::FsOrFt);
	// ITOF, FTOI, ABS and the lower MOVE: fs into ft.
	constexpr UsageRow fsToFt = row(FMAC, Reg::Ft, Lanes::Dest, Reg::Fs, Lanes::Dest, Reg::None, Lanes::All, 0, 0, Vf0::FsNotFt);
	constexpr UsageRow clip = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Xyz, Reg::Ft, Lanes::W, VU_USE_CLIP, VU_USE_CLIP, Vf0::FsOrFt);
	constexpr UsageRow nop = integerRow(VuPipe::NONE, 0, 0);

	// Lower main table.
	constexpr UsageRow lq = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, 0, VI_IS);
	constexpr UsageRow sq = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Dest, Reg::None, Lanes::Keep, 0, VI_IT);
	constexpr UsageRow ilw = integerRow(VuPipe::IALU, VI_IT, VI_IS, 3);  // ILW, ILWR
	constexpr UsageRow isw = integerRow(VuPipe::IALU, 0, VI_IS | VI_IT);  // ISW, ISWR
	constexpr UsageRow iaddiu = integerRow(VuPipe::IALU, VI_IT, VI_IS, 0);  // IADDIU, ISUBIU, IADDI
	constexpr UsageRow clipTest = integerRow(FMAC, 1u << 1, VU_USE_CLIP);  // FCEQ, FCAND, FCOR answer in VI1
	constexpr UsageRow fcset = integerRow(FMAC, VU_USE_CLIP, 0);
	constexpr UsageRow statusTest = integerRow(FMAC, VI_IT, VU_USE_STATUS);
	constexpr UsageRow fsset = integerRow(FMAC, VU_USE_STATUS, 0);
	constexpr UsageRow macTest = integerRow(FMAC, VI_IT, VI_IS | VU_USE_MAC);
	constexpr UsageRow fcget = integerRow(FMAC, VI_IT, VU_USE_CLIP);
	constexpr UsageRow branch = integerRow(VuPipe::BRANCH, 0, 0);
	constexpr UsageRow bal = integerRow(VuPipe::BRANCH, VI_IT, 0);
	constexpr UsageRow branchOnIs = integerRow(VuPipe::BRANCH, 0, VI_IS);  // JR, IBLTZ, IBGTZ, IBLEZ, IBGEZ
	constexpr UsageRow jalr = integerRow(VuPipe::BRANCH, VI_IT, VI_IS);
	constexpr UsageRow branchOnIsIt = integerRow(VuPipe::BRANCH, 0, VI_IS | VI_IT);  // IBEQ, IBNE

	// Lower special table.
	constexpr UsageRow iadd = integerRow(VuPipe::IALU, VI_ID, VI_IS | VI_IT, 0);  // IADD, ISUB, IAND, IOR

	// Lower sub-tables.
	constexpr UsageRow mr32 = row(FMAC, Reg::Ft, Lanes::Dest, Reg::Fs, Lanes::Rotated, Reg::None, Lanes::All, 0, 0, Vf0::FsNotFt);
	constexpr UsageRow lqi = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, VI_IS, VI_IS);  // LQI, LQD
	constexpr UsageRow sqi = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Dest, Reg::None, Lanes::Keep, VI_IT, VI_IT);  // SQI, SQD
	constexpr UsageRow div = row(VuPipe::FDIV, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Fsf, Reg::Ft, Lanes::Ftf, VU_USE_Q, 0, Vf0::FsOrFt, 6);
	constexpr UsageRow sqrt = row(VuPipe::FDIV, Reg::None, Lanes::Keep, Reg::None, Lanes::Zero, Reg::Ft, Lanes::Ftf, VU_USE_Q, 0, Vf0::Ft, 6);
	constexpr UsageRow rsqrt = row(VuPipe::FDIV, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Fsf, Reg::Ft, Lanes::Ftf, VU_USE_Q, 0, Vf0::FsOrFt, 12);
	constexpr UsageRow waitq = integerRow(VuPipe::FDIV, 0, 0);
	constexpr UsageRow mtir = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Fsf, Reg::None, Lanes::Keep, VI_IT, 0, Vf0::Fs);
	constexpr UsageRow mfir = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, 0, VI_IS);
	constexpr UsageRow rnext = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, VU_USE_R, VU_USE_R);
	constexpr UsageRow rget = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, 0, VU_USE_R);
	constexpr UsageRow rinit = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Fsf, Reg::None, Lanes::Keep, VU_USE_R, 0, Vf0::Fs);
	constexpr UsageRow rxor = row(FMAC, Reg::None, Lanes::Keep, Reg::Fs, Lanes::Fsf, Reg::None, Lanes::Keep, VU_USE_R, VU_USE_R, Vf0::Fs);
	constexpr UsageRow mfp = row(FMAC, Reg::Ft, Lanes::Dest, Reg::None, Lanes::Keep, Reg::None, Lanes::Keep, 0, VU_USE_P);
	constexpr UsageRow xtop = integerRow(VuPipe::IALU, VI_IT, 0, 0);  // XTOP, XITOP
	constexpr UsageRow xgkick = integerRow(VuPipe::XGKICK, 0, VI_IS);
	constexpr UsageRow esadd = efu(Lanes::Dest, 10);
	constexpr UsageRow ersadd = efu(Lanes::Dest, 17);  // ERSADD, ELENG
	constexpr UsageRow erleng = efu(Lanes::Dest, 23);
	constexpr UsageRow eatanVector = efu(Lanes::Dest, 53);  // EATANxy, EATANxz
	constexpr UsageRow esum = efu(Lanes::Dest, 11);
	constexpr UsageRow esqrt = efu(Lanes::Fsf, 11);  // ESQRT, ERCPR
	constexpr UsageRow ersqrt = efu(Lanes::Fsf, 17);
	constexpr UsageRow waitp = integerRow(VuPipe::EFU, 0, 0);
	constexpr UsageRow esin = efu(Lanes::Fsf, 28);
	constexpr UsageRow eatan = efu(Lanes::Fsf, 53);
	constexpr UsageRow eexp = efu(Lanes::Fsf, 43);

	typedef std::array<VuUsageRoutine, 32> SubTable;
	typedef std::array<SubTable, 4> SubTables;

	typedef SlotTableEntry<VuUsageRoutine> Slot;

#define VU_USAGE_SLOT(name, slot, usage, mode, kind) Slot{slot, usageOf<usage>},

	constexpr std::array<VuUsageRoutine, 64> makeUpperTable(VuUsageRoutine subTables)
	{
		return BuildSlotTable<64>(usageUnassigned, {VU_UPPER_OPS(VU_USAGE_SLOT)},
			{SlotTableRange<VuUsageRoutine>{60, 63, subTables}});
	}

	constexpr SubTables makeUpperSubTables()
	{
		return vuSplitSubTables(BuildSlotTable<128>(usageUnassigned, {VU_UPPER_FD_OPS(VU_USAGE_SLOT)}));
	}

	constexpr std::array<VuUsageRoutine, 128> makeLowerTable(VuUsageRoutine special)
	{
		return BuildSlotTable<128>(usageUnassigned, {VU_LOWER_OPS(VU_USAGE_SLOT) Slot{64, special}});
	}

	constexpr std::array<VuUsageRoutine, 64> makeLowerSpecialTable(VuUsageRoutine subTables)
	{
		return BuildSlotTable<64>(usageUnassigned, {VU_LOWER_SPECIAL1_OPS(VU_USAGE_SLOT)},
			{SlotTableRange<VuUsageRoutine>{60, 63, subTables}});
	}

	constexpr SubTables makeLowerSubTables()
	{
		return vuSplitSubTables(BuildSlotTable<128>(usageUnassigned, {VU_LOWER_SPECIAL2_OPS(VU_USAGE_SLOT)}));
	}

#undef VU_USAGE_SLOT

	inline void dispatchSub(const SubTables& tables, const VuRegisters& unit, VuRegUsage& usage)
	{
		tables[unit.code & 3][unit.code >> 6 & 31](unit, usage);
	}
}

namespace
{
	// Slots 60-63 of the lower special tables.
	void vu0UsageLowerSub(const VuRegisters& unit, VuRegUsage& usage)
	{
		dispatchSub(vu0LowerUsageSubTables, unit, usage);
	}

	void vu1UsageLowerSub(const VuRegisters& unit, VuRegUsage& usage)
	{
		dispatchSub(vu1LowerUsageSubTables, unit, usage);
	}
}

const std::array<VuUsageRoutine, 64> vu0UpperUsageTable = makeUpperTable(vu0UsageUpperSub);
const std::array<VuUsageRoutine, 64> vu1UpperUsageTable = makeUpperTable(vu1UsageUpperSub);
const SubTables vu0UpperUsageSubTables = makeUpperSubTables();
const SubTables vu1UpperUsageSubTables = makeUpperSubTables();
const std::array<VuUsageRoutine, 128> vu0LowerUsageTable = makeLowerTable(vu0UsageLowerSpecial);
const std::array<VuUsageRoutine, 128> vu1LowerUsageTable = makeLowerTable(vu1UsageLowerSpecial);
const std::array<VuUsageRoutine, 64> vu0LowerUsageSpecialTable = makeLowerSpecialTable(vu0UsageLowerSub);
const std::array<VuUsageRoutine, 64> vu1LowerUsageSpecialTable = makeLowerSpecialTable(vu1UsageLowerSub);
const SubTables vu0LowerUsageSubTables = makeLowerSubTables();
const SubTables vu1LowerUsageSubTables = makeLowerSubTables();

void vu0UsageUpperSub(const VuRegisters& unit, VuRegUsage& usage)
{
	dispatchSub(vu0UpperUsageSubTables, unit, usage);
}

void vu1UsageUpperSub(const VuRegisters& unit, VuRegUsage& usage)
{
	dispatchSub(vu1UpperUsageSubTables, unit, usage);
}

void vu0UsageLowerSpecial(const VuRegisters& unit, VuRegUsage& usage)
{
	vu0LowerUsageSpecialTable[unit.code & 63](unit, usage);
}

void vu1UsageLowerSpecial(const VuRegisters& unit, VuRegUsage& usage)
{
	vu1LowerUsageSpecialTable[unit.code & 63](unit, usage);
}

void vuUsageUpper(const VuRegisters& unit, VuRegUsage& usage)
{
	const auto& table = &unit == &vu1Regs ? vu1UpperUsageTable : vu0UpperUsageTable;
	table[unit.code & 63](unit, usage);
}

void vuUsageLower(const VuRegisters& unit, VuRegUsage& usage)
{
	const auto& table = &unit == &vu1Regs ? vu1LowerUsageTable : vu0LowerUsageTable;
	table[unit.code >> 25](unit, usage);
}
