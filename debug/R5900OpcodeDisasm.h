// R5900 assembler-syntax disassembler: the disassemblerOp routines of the EE opcode records.
// Each routine reads the word from eeRegs.code and appends its text in the usual MIPS form
// (lowercase mnemonic, ABI register names, "0x" hexadecimal); it shows no register values.
#pragma once

#include <cstddef>
#include <string>

#include "R5900.h"

typedef void (*R5900DisasmFormatter)(std::string& out);

// Address of the instruction being disassembled; branch and jump targets are computed from it.
extern u32 disasmOpcodeAddress;

extern const char* const disasmGprNames[32];
extern const char* const disasmCop0Names[32];
extern const char* const disasmFprNames[32];
extern const char* const disasmFcrNames[32];
extern const char* const disasmVfNames[32];
extern const char* const disasmViNames[32];
extern const char* const disasmPmfhlFormats[5];

// Appends "0x%08X" of the target, after the name of a symbol that stands exactly there.
void DisasmBranchTarget(u32 target, std::string& out);

// Fillers: the texts of words that encode no instruction, one per decode-table family.
void DisasmUnknown(std::string& out);
void DisasmMmiUnknown(std::string& out);
void DisasmCop0Unknown(std::string& out);
void DisasmFpuUnknown(std::string& out);
void DisasmCop2Unknown(std::string& out);

// The routine of the COP2 record: dispatches the VU0 macro instructions through their own tables.
void DisasmCop2(std::string& out);

// The destination mask (bits 21-24) of eeRegs.code as letters in x, y, z, w order; the buffer is
// rewritten by every call.
const char* DisasmVuDestSuffix();

// Appends the text of word as found at address, through the opcode record's disassemblerOp;
// eeRegs.code and disasmOpcodeAddress are restored afterwards, so a running interpreter's current
// word is left alone.
void R5900DisasmWord(std::string& out, u32 word, u32 address);

// Every instruction record of the opcode tables, by record name.
#define R5900_DISASM_RECORDS(X) \
	X(J) X(JAL) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(ADDI) X(ADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) \
	X(LUI) X(BEQL) X(BNEL) X(BLEZL) X(BGTZL) X(DADDI) X(DADDIU) X(LDL) X(LDR) X(LQ) X(SQ) X(LB) X(LH) \
	X(LWL) X(LW) X(LBU) X(LHU) X(LWR) X(LWU) X(SB) X(SH) X(SWL) X(SW) X(SDL) X(SDR) X(SWR) X(CACHE) \
	X(LWC1) X(PREF) X(LQC2) X(LD) X(SWC1) X(SQC2) X(SD) \
	X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(JR) X(JALR) X(MOVZ) X(MOVN) X(SYSCALL) X(BREAK) \
	X(SYNC) X(MFHI) X(MTHI) X(MFLO) X(MTLO) X(DSLLV) X(DSRLV) X(DSRAV) X(MULT) X(MULTU) X(DIV) X(DIVU) \
	X(ADD) X(ADDU) X(SUB) X(SUBU) X(AND) X(OR) X(XOR) X(NOR) X(MFSA) X(MTSA) X(SLT) X(SLTU) X(DADD) \
	X(DADDU) X(DSUB) X(DSUBU) X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) X(TNE) X(DSLL) X(DSRL) X(DSRA) \
	X(DSLL32) X(DSRL32) X(DSRA32) \
	X(BLTZ) X(BGEZ) X(BLTZL) X(BGEZL) X(TGEI) X(TGEIU) X(TLTI) X(TLTIU) X(TEQI) X(TNEI) X(BLTZAL) \
	X(BGEZAL) X(BLTZALL) X(BGEZALL) X(MTSAB) X(MTSAH) \
	X(MADD) X(MADDU) X(PLZCW) X(MFHI1) X(MTHI1) X(MFLO1) X(MTLO1) X(MULT1) X(MULTU1) X(DIV1) X(DIVU1) \
	X(MADD1) X(MADDU1) X(PMFHL) X(PMTHL) X(PSLLH) X(PSRLH) X(PSRAH) X(PSLLW) X(PSRLW) X(PSRAW) \
	X(PADDW) X(PSUBW) X(PCGTW) X(PMAXW) X(PADDH) X(PSUBH) X(PCGTH) X(PMAXH) X(PADDB) X(PSUBB) X(PCGTB) \
	X(PADDSW) X(PSUBSW) X(PEXTLW) X(PPACW) X(PADDSH) X(PSUBSH) X(PEXTLH) X(PPACH) X(PADDSB) X(PSUBSB) \
	X(PEXTLB) X(PPACB) X(PEXT5) X(PPAC5) \
	X(PABSW) X(PCEQW) X(PMINW) X(PADSBH) X(PABSH) X(PCEQH) X(PMINH) X(PCEQB) X(PADDUW) X(PSUBUW) \
	X(PEXTUW) X(PADDUH) X(PSUBUH) X(PEXTUH) X(PADDUB) X(PSUBUB) X(PEXTUB) X(QFSRV) \
	X(PMADDW) X(PSLLVW) X(PSRLVW) X(PMSUBW) X(PMFHI) X(PMFLO) X(PINTH) X(PMULTW) X(PDIVW) X(PCPYLD) \
	X(PMADDH) X(PHMADH) X(PAND) X(PXOR) X(PMSUBH) X(PHMSBH) X(PEXEH) X(PREVH) X(PMULTH) X(PDIVBW) \
	X(PEXEW) X(PROT3W) \
	X(PMADDUW) X(PSRAVW) X(PMTHI) X(PMTLO) X(PINTEH) X(PMULTUW) X(PDIVUW) X(PCPYUD) X(POR) X(PNOR) \
	X(PEXCH) X(PCPYH) X(PEXCW) \
	X(MFC0) X(MTC0) X(BC0F) X(BC0T) X(BC0FL) X(BC0TL) X(TLBR) X(TLBWI) X(TLBWR) X(TLBP) X(ERET) X(EI) \
	X(DI) \
	X(MFC1) X(CFC1) X(MTC1) X(CTC1) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL) X(ADD_S) X(SUB_S) X(MUL_S) \
	X(DIV_S) X(SQRT_S) X(ABS_S) X(MOV_S) X(NEG_S) X(RSQRT_S) X(ADDA_S) X(SUBA_S) X(MULA_S) X(MADD_S) \
	X(MSUB_S) X(MADDA_S) X(MSUBA_S) X(CVT_W) X(MAX_S) X(MIN_S) X(C_F) X(C_EQ) X(C_LT) X(C_LE) X(CVT_S)

namespace R5900OpcodeDisasm
{
#define R5900_DISASM_DECLARE(record) void record(std::string& out);
	R5900_DISASM_RECORDS(R5900_DISASM_DECLARE)
#undef R5900_DISASM_DECLARE
}

// The formatter of each opcode record by the record's name, fillers and COP2 included; the EE
// opcode tables take their disassemblerOp slots from here as they are built.
struct R5900DisasmRoutine
{
	const char* record;
	R5900DisasmFormatter routine;
};

#define R5900_DISASM_ROUTINE(record) {#record, R5900OpcodeDisasm::record},
inline constexpr R5900DisasmRoutine r5900DisasmRoutines[] = {
	R5900_DISASM_RECORDS(R5900_DISASM_ROUTINE)
	{"COP2", DisasmCop2},
	{"Unknown", DisasmUnknown},
	{"MMI_Unknown", DisasmMmiUnknown},
	{"COP0_Unknown", DisasmCop0Unknown},
	{"COP1_Unknown", DisasmFpuUnknown},
};
#undef R5900_DISASM_ROUTINE

// The formatter for a record name, or null for a name that has none (the decode classes).
constexpr R5900DisasmFormatter R5900DisasmRoutineFor(const char* record)
{
	for (const R5900DisasmRoutine& entry : r5900DisasmRoutines)
	{
		std::size_t i = 0;
		while (entry.record[i] != 0 && entry.record[i] == record[i])
			++i;
		if (entry.record[i] == record[i])
			return entry.routine;
	}
	return nullptr;
}
