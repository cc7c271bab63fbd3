// The register-usage analysis of VU instruction words: which pipeline a word occupies, which VF
// registers and lanes it writes and reads, which integer and control registers it touches and how
// long an FDIV or EFU result takes. The micro-mode pair steps read it to find stalls and to arm
// the pipelines (VuPipeline.h); superVU reads the same records, so their layout is fixed.
#pragma once

#include "Utilities/Types.h"

#include <array>
#include <cstddef>

struct VuRegisters;

enum class VuPipe : u8
{
	NONE = 0,
	FMAC = 1,
	FDIV = 2,
	EFU = 3,
	IALU = 4,
	BRANCH = 5,
	XGKICK = 6,
};

// Lane masks as in the dest field: x = 8, y = 4, z = 2, w = 1.
struct VuRegUsage
{
	VuPipe pipe;
	u8 vfWrite;       // 0 for none (a write to VF0 reads as none)
	u8 vfWriteLanes;  // for the accumulator forms the lanes of ACC, with vfWrite 0
	u8 vfRead0Lanes;
	u8 vfRead1Lanes;
	u8 vfRead0;
	u8 vfRead1;
	u32 viWrite;  // VU_USE_* bits
	u32 viRead;
	s32 cycles;   // FDIV/EFU latency; 3 or 0 for the IALU rows
};

static_assert(offsetof(VuRegUsage, pipe) == 0 && sizeof(VuPipe) == 1, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfWrite) == 1, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfWriteLanes) == 2, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfRead0Lanes) == 3, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfRead1Lanes) == 4, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfRead0) == 5, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, vfRead1) == 6, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, viWrite) == 8, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, viRead) == 12, "VuRegUsage layout");
static_assert(offsetof(VuRegUsage, cycles) == 16, "VuRegUsage layout");
static_assert(sizeof(VuRegUsage) == 20, "VuRegUsage layout");

// Bits of viWrite and viRead. Bits 0-15 are VI0-VI15 by the 4-bit register index.
static const u32 VU_USE_STATUS = 1u << 16;
static const u32 VU_USE_MAC = 1u << 17;
static const u32 VU_USE_CLIP = 1u << 18;
static const u32 VU_USE_ACC = 1u << 19;  // the accumulator, not VI19
static const u32 VU_USE_R = 1u << 20;
static const u32 VU_USE_I = 1u << 21;
static const u32 VU_USE_Q = 1u << 22;
static const u32 VU_USE_P = 1u << 23;
static const u32 VU_USE_VF0 = 1u << 24;  // VF0 read as an operand, not VI24

// A usage routine fills the record for the word in the unit's code. Unassigned slots hold an
// empty routine that leaves the record untouched; an assigned one writes pipe, the register
// numbers and both masks always, lane masks and cycles only where its instruction has them.
typedef void (*VuUsageRoutine)(const VuRegisters& unit, VuRegUsage& usage);

// Per unit, identical row for row: upper by bits 5-0 (60-63 lead to the sub-table of bits 1-0,
// indexed by bits 10-6); lower by bits 31-25 (64 leads to the special table by bits 5-0, whose
// 60-63 lead to the sub-table of bits 1-0, indexed by bits 10-6).
extern const std::array<VuUsageRoutine, 64> vu0UpperUsageTable, vu1UpperUsageTable;
extern const std::array<std::array<VuUsageRoutine, 32>, 4> vu0UpperUsageSubTables, vu1UpperUsageSubTables;
extern const std::array<VuUsageRoutine, 128> vu0LowerUsageTable, vu1LowerUsageTable;
extern const std::array<VuUsageRoutine, 64> vu0LowerUsageSpecialTable, vu1LowerUsageSpecialTable;
extern const std::array<std::array<VuUsageRoutine, 32>, 4> vu0LowerUsageSubTables, vu1LowerUsageSubTables;

// The dispatch entries of slots 60-63 of the upper tables and slot 64 of the lower tables.
void vu0UsageUpperSub(const VuRegisters& unit, VuRegUsage& usage);
void vu1UsageUpperSub(const VuRegisters& unit, VuRegUsage& usage);
void vu0UsageLowerSpecial(const VuRegisters& unit, VuRegUsage& usage);
void vu1UsageLowerSpecial(const VuRegisters& unit, VuRegUsage& usage);

// The caller stores the word in unit.code first; vu1Regs uses the VU1 tables, any other record
// the VU0 tables. The record is an output only.
void vuUsageUpper(const VuRegisters& unit, VuRegUsage& usage);
void vuUsageLower(const VuRegisters& unit, VuRegUsage& usage);
