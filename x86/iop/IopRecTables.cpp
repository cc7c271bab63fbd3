// The IOP recompiler's translator tables, indexed as the interpreter's (main by bits 26-31,
// SPECIAL by function, REGIMM by rt, COP0 by rs), "psxUNK" for every word without a
// translator, and the import-stub hook that hands calls of BIOS exports to their high-level
// replacements.
#include "IopRecTranslators.h"

#include "emitter/Emitter.h"
#include "iop/IopBiosHle.h"
#include "iop/IopInterp.h"
#include "iop/IopOpTables.h"
#include "Utilities/Console.h"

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

	extern const std::array<IopRecTranslator, 64> iopRecSpecialTable;
	extern const std::array<IopRecTranslator, 32> iopRecRegimmTable;
	extern const std::array<IopRecTranslator, 32> iopRecCop0Table;

	void special() { iopRecSpecialTable[iopRegs.code & 0x3f](); }
	void regimm() { iopRecRegimmTable[iopRt()](); }
	void cop0() { iopRecCop0Table[iopRs()](); }

	template <size_t N>
	std::array<IopRecTranslator, N> buildTable(std::initializer_list<IopOpTableEntry> entries)
	{
		return iopBuildOpTable<N>(psxUNK, entries);
	}

	using namespace IopRec;

	const std::array<IopRecTranslator, 64> iopRecSpecialTable = buildTable<64>({
		{0, SLL}, {2, SRL}, {3, SRA}, {4, SLLV}, {6, SRLV}, {7, SRAV},
		{8, JR}, {9, JALR}, {12, SYSCALL}, {13, BREAK},
		{16, MFHI}, {17, MTHI}, {18, MFLO}, {19, MTLO},
		{24, MULT}, {25, MULTU}, {26, DIV}, {27, DIVU},
		{32, ADDU}, {33, ADDU}, {34, SUBU}, {35, SUBU}, {36, AND}, {37, OR}, {38, XOR}, {39, NOR},
		{42, SLT}, {43, SLTU},
	});

	const std::array<IopRecTranslator, 32> iopRecRegimmTable = buildTable<32>({
		{0, BLTZ}, {1, BGEZ}, {16, BLTZAL}, {17, BGEZAL},
	});

	const std::array<IopRecTranslator, 32> iopRecCop0Table = buildTable<32>({
		{0, MFC0}, {2, MFC0}, {4, MTC0}, {6, MTC0}, {16, RFE},
	});

	// COP1, COP2, COP3 and the coprocessor loads and stores have no translator.
	const std::array<IopRecTranslator, 64> iopRecMain = buildTable<64>({
		{0, special}, {1, regimm}, {2, J}, {3, JAL}, {4, BEQ}, {5, BNE}, {6, BLEZ}, {7, BGTZ},
		{8, ADDI}, {9, ADDIU}, {10, SLTI}, {11, SLTIU}, {12, ANDI}, {13, ORI}, {14, XORI}, {15, LUI},
		{16, cop0},
		{32, LB}, {33, LH}, {34, LWL}, {35, LW}, {36, LBU}, {37, LHU}, {38, LWR},
		{40, SB}, {41, SH}, {42, SWL}, {43, SW}, {46, SWR},
	});
}

const IopRecTranslator* const iopRecMainTable = iopRecMain.data();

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
