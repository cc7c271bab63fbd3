// The IOP recompiler's translator tables, built from the rows of R3000Ops.h and indexed as the
// interpreter's, "psxUNK" for every word without a translator, and the import-stub hook that
// hands calls of BIOS exports to their high-level replacements.
#include "IopRecTranslators.h"

#include "emitter/Emitter.h"
#include "iop/IopBiosHle.h"
#include "iop/IopInterp.h"
#include "Utilities/Console.h"
#include "Utilities/SlotTable.h"

#include <array>

namespace
{
	// Translation-time only: the word runs as nothing.
	void psxUNK()
	{
		ConsoleWriteLine(MainConsole, "psxUNK: %8.8x", iopRegs.code);
	}

	int REC_CALL callImportHandler(u32 handler) noexcept
	{
		int handled = 0;
		recGuardCallOut([&] { handled = reinterpret_cast<IopImportHandler>(handler)(); });
		return handled;
	}

	typedef SlotTableRow<R3000Table, IopRecTranslator> Row;

	// Only the classes with a translator dispatch; the others' slots hold psxUNK.
#define R3000_REC_DISPATCH_DECLARE(table, slot, Name, subtable, rec) R3000_REC_DISPATCH_DECLARE_##rec(Name)
#define R3000_REC_DISPATCH_DECLARE_RecOwn(Name) void Name();
#define R3000_REC_DISPATCH_DECLARE_RecNone(Name)
	R3000_CLASSES(R3000_REC_DISPATCH_DECLARE)

	// The rec column as the translator of a slot.
#define R3000_REC_ROUTINE(name, rec) R3000_REC_ROUTINE_##rec(name)
#define R3000_REC_ROUTINE_RecOwn(name) IopRec::name
#define R3000_REC_ROUTINE_RecShares(other) IopRec::other R3000_OPS_DROP
#define R3000_REC_ROUTINE_RecNone(name) psxUNK
#define R3000_REC_ROW(table, slot, name, interp, rec) { R3000Table::table, slot, R3000_REC_ROUTINE(name, rec) },
#define R3000_REC_CLASS_ROW(table, slot, Name, subtable, rec) { R3000Table::table, slot, R3000_REC_CLASS_##rec(Name) },
#define R3000_REC_CLASS_RecOwn(Name) Name
#define R3000_REC_CLASS_RecNone(Name) psxUNK
	constexpr Row rows[] = {
		R3000_OPS(R3000_REC_ROW)
		R3000_CLASSES(R3000_REC_CLASS_ROW)
	};

#define R3000_REC_TABLE(table, size, ...) \
	constexpr std::array<IopRecTranslator, size> table##Table = BuildSlotTable<size>(IopRecTranslator(psxUNK), rows, R3000Table::table);
	R3000_TABLES(R3000_REC_TABLE)

#define R3000_REC_DISPATCH(table, slot, Name, subtable, rec) R3000_REC_DISPATCH_##rec(Name, subtable)
#define R3000_REC_DISPATCH_RecOwn(Name, subtable) \
	void Name() { subtable##Table[r3000SlotOf(R3000Table::subtable, iopRegs.code)](); }
#define R3000_REC_DISPATCH_RecNone(Name, subtable)
	R3000_CLASSES(R3000_REC_DISPATCH)
}

const IopRecTranslator* const iopRecMainTable = mainTable.data();

// The pc is stored past the word, everything known is flushed; a handler that performed the
// call returns nonzero and the run continues through the dispatcher at the pc it set.
void iopRecImportStubHook()
{
	const u32 word = iopRegs.code;
	xMOV_m32_imm32(iopCodeAddr(), word);
	xMOV_m32_imm32(iopPcAddr(), iopRecCompilePc);
	iopConstFlushAll();
	const char* module = irxFindModuleName(iopRecCompilePc - 4);
	const IopImportHandler handler = module ? hleFindImportHandler(module, word & 0xffff) : nullptr;
	if (!handler)
		return;
	xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(handler)));
	iopRecEmitCall(reinterpret_cast<const void*>(&callImportHandler));
	xCMP_r32_imm32(eax.Id, 0);
	xEmitJccTo(xCond_NE, iopRecDispatcher);
}
