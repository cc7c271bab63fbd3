// The R5900 instruction records and the decode tables, built at compile time from the rows of
// R5900Ops.h: each record takes its interpreter routine, its recompile entry (where it has one)
// and its assembler-syntax formatter from the names the list gives.
#include "R5900OpTables.h"
#include "R5900OpcodeDisasm.h"

#include "x86/ee/RecTranslators.h"
#include "Utilities/SlotTable.h"

namespace
{
typedef SlotTableRow<R5900Table, R5900OpcodeInfo> OpRow;

#define R5900_LEAF_ROW(table, slot, name, cycles, rec) \
	{ R5900Table::table, slot, { #name, cycles, nullptr, R5900Interp::name, R5900_REC_ENTRY(name, rec), R5900OpcodeDisasm::name } },
#define R5900_COP2_ROW(table, slot, name, cycles, rec) \
	{ R5900Table::table, slot, { #name, cycles, nullptr, R5900Interp::name, R5900_REC_ENTRY(name, rec), DisasmCop2 } },
// Decode classes: no cost and no routines of their own, only the selector of the next level.
#define R5900_CLASS_ROW(table, slot, name, subtable) \
	{ R5900Table::table, slot, { #name, 0, r5900SubclassDecoder::name, nullptr, nullptr, nullptr } },
constexpr OpRow opRows[] = {
	R5900_OPS(R5900_LEAF_ROW)
	R5900_COP2_OPS(R5900_COP2_ROW)
	R5900_CLASSES(R5900_CLASS_ROW)
};
#undef R5900_CLASS_ROW
#undef R5900_COP2_ROW
#undef R5900_LEAF_ROW

#define R5900_FILLER_RECORD(name, cycles, formatter) \
	constexpr R5900OpcodeInfo op##name = { #name, cycles, nullptr, R5900Interp::name, R5900Rec::name, formatter };
R5900_FILLERS(R5900_FILLER_RECORD)
#undef R5900_FILLER_RECORD

struct TableField
{
	unsigned shift;
	u32 mask;
};

#define R5900_TABLE_FIELD(table, size, filler, shift, mask) { shift, mask },
constexpr TableField tableFields[] = { R5900_TABLES(R5900_TABLE_FIELD) };
#undef R5900_TABLE_FIELD

// The slot of table in the word held in eeRegs.code.
inline u32 slotOf(R5900Table table)
{
	return (eeRegs.code >> tableFields[static_cast<int>(table)].shift) & tableFields[static_cast<int>(table)].mask;
}
} // namespace

// Every slot holds a copy of its record or of the table's filler.
#define R5900_TABLE_BUILD(table, size, filler, ...) BuildSlotTable<size>(op##filler, opRows, R5900Table::table),
constexpr R5900OpTableSet r5900OpTables = { R5900_TABLES(R5900_TABLE_BUILD) };
#undef R5900_TABLE_BUILD

namespace r5900SubclassDecoder
{
#define R5900_SELECTOR(table, slot, name, subtable) \
	const R5900OpcodeInfo* name() { return &r5900OpTables.subtable[slotOf(R5900Table::subtable)]; }
R5900_CLASSES(R5900_SELECTOR)
#undef R5900_SELECTOR
}
