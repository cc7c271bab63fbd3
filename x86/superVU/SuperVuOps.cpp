// The superVU column of the VU instruction list: the upper table by bits 5-0 with the four FD
// tables by bits 10-6, the lower table by bits 31-25 with SPECIAL1 by bits 5-0 and the four
// SPECIAL2 tables by bits 10-6.
#include "SuperVuOps.h"

#include "Utilities/Console.h"
#include "vu/VuOps.h"

#include <algorithm>
#include <array>

// Picks the recompiler for each half of a VU instruction pair by indexing function pointer tables
// with opcode bits. An upper word takes one lookup, or two through svuRecFd; a lower word takes up
// to three, through svuRecSpecial and then svuRecSub. The tables are built once, on first use,
// from the same row lists that declare the functions here, so a listed row without a definition
// fails at link time.
#define SVU_DECLARE_OP(name, ...) void svuRec##name(VuRegisters& vu, u32 info);
VU_UPPER_OPS(SVU_DECLARE_OP)
VU_UPPER_FD_OPS(SVU_DECLARE_OP)
VU_LOWER_OPS(SVU_DECLARE_OP)
VU_LOWER_SPECIAL1_OPS(SVU_DECLARE_OP)
VU_LOWER_SPECIAL2_OPS(SVU_DECLARE_OP)
#undef SVU_DECLARE_OP

namespace
{
struct SvuTables
{
	SvuRecOp upper[64];
	std::array<std::array<SvuRecOp, 32>, 4> fd;
	SvuRecOp lower[128];
	SvuRecOp special[64];
	std::array<std::array<SvuRecOp, 32>, 4> sub;
};

// Declared ahead because the nested dispatchers read the tables that hold their own addresses.
const SvuTables& Tables();

void svuRecFd(VuRegisters& vu, u32 info)
{
	Tables().fd[vu.code & 3][(vu.code >> 6) & 31](vu, info);
}

void svuRecSpecial(VuRegisters& vu, u32 info)
{
	Tables().special[vu.code & 0x3F](vu, info);
}

// For example, 0x8000033C goes through lower[0x40] and special[0x3C] to sub[0][12].
void svuRecSub(VuRegisters& vu, u32 info)
{
	Tables().sub[vu.code & 3][(vu.code >> 6) & 31](vu, info);
}

SvuTables BuildTables()
{
	SvuTables t;
	// Filled before the rows are entered, so a slot no row claims still holds a callable function.
	std::fill(std::begin(t.upper), std::end(t.upper), svuRecBadOp);
	std::fill(std::begin(t.lower), std::end(t.lower), svuRecBadOp);
	std::fill(std::begin(t.special), std::end(t.special), svuRecBadOp);
	std::array<SvuRecOp, 128> byFdIndex, bySubIndex;
	byFdIndex.fill(svuRecBadOp);
	bySubIndex.fill(svuRecBadOp);
#define SVU_ROW_INTO(table, name, slot, ...) table[slot] = svuRec##name;
#define SVU_UPPER_ENTRY(name, slot, ...) SVU_ROW_INTO(t.upper, name, slot)
#define SVU_FD_ENTRY(name, slot, ...) SVU_ROW_INTO(byFdIndex, name, slot)
#define SVU_LOWER_ENTRY(name, slot, ...) SVU_ROW_INTO(t.lower, name, slot)
#define SVU_SPECIAL_ENTRY(name, slot, ...) SVU_ROW_INTO(t.special, name, slot)
#define SVU_SUB_ENTRY(name, slot, ...) SVU_ROW_INTO(bySubIndex, name, slot)
	VU_UPPER_OPS(SVU_UPPER_ENTRY)
	VU_UPPER_FD_OPS(SVU_FD_ENTRY)
	VU_LOWER_OPS(SVU_LOWER_ENTRY)
	VU_LOWER_SPECIAL1_OPS(SVU_SPECIAL_ENTRY)
	VU_LOWER_SPECIAL2_OPS(SVU_SUB_ENTRY)
#undef SVU_ROW_INTO
#undef SVU_UPPER_ENTRY
#undef SVU_FD_ENTRY
#undef SVU_LOWER_ENTRY
#undef SVU_SPECIAL_ENTRY
#undef SVU_SUB_ENTRY
	for (int slot = 0x3C; slot < 0x40; ++slot)
	{
		// All four slots share one dispatcher, which reads bits 1-0 again to choose the table.
		t.upper[slot] = svuRecFd;
		t.special[slot] = svuRecSub;
	}
	t.lower[0x40] = svuRecSpecial;
	t.fd = vuSplitSubTables(byFdIndex);
	t.sub = vuSplitSubTables(bySubIndex);
	return t;
}

const SvuTables& Tables()
{
	static const SvuTables tables = BuildTables();
	return tables;
}
}

void svuRecUpper(VuRegisters& vu, u32 info)
{
	Tables().upper[vu.code & 0x3F](vu, info);
}

void svuRecLower(VuRegisters& vu, u32 info)
{
	// The shift leaves 7 bits, so the index stays within the 128 entries.
	Tables().lower[vu.code >> 25](vu, info);
}

// Warns while the program is being compiled, not when it runs, and emits no code for that half.
void svuRecBadOp(VuRegisters&, u32)
{
	ConsoleWarning(MainConsole, "Unknown SVU micromode opcode called");
}

