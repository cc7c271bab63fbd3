// The R5900 instruction records and the decode tables built from them at compile time.
// Interpreter slots of families not interpreted yet hold the filler stub; the recompiler
// slots hold the translators of x86/ee where one exists. The disassembler slots are filled from the
// debug library's list of assembler-syntax formatters as the tables are built.
#include "R5900OpTables.h"
#include "R5900OpcodeDisasm.h"

#include "InterpCop0.h"
#include "InterpCore.h"
#include "InterpFpu.h"
#include "InterpInteger.h"
#include "InterpMmi.h"
#include "vu/Cop2.h"

#include "x86/ee/RecFpu.h"
#include "x86/ee/RecTranslators.h"
#include "x86/ee/RecMmi.h"

#include <initializer_list>

namespace
{

// primary opcodes
constexpr R5900OpcodeInfo opJ = { "J", 9, nullptr, R5900Interp::J, R5900Rec::J, nullptr };
constexpr R5900OpcodeInfo opJAL = { "JAL", 9, nullptr, R5900Interp::JAL, R5900Rec::JAL, nullptr };
constexpr R5900OpcodeInfo opBEQ = { "BEQ", 11, nullptr, R5900Interp::BEQ, R5900Rec::BEQ, nullptr };
constexpr R5900OpcodeInfo opBNE = { "BNE", 11, nullptr, R5900Interp::BNE, R5900Rec::BNE, nullptr };
constexpr R5900OpcodeInfo opBLEZ = { "BLEZ", 11, nullptr, R5900Interp::BLEZ, R5900Rec::BLEZ, nullptr };
constexpr R5900OpcodeInfo opBGTZ = { "BGTZ", 11, nullptr, R5900Interp::BGTZ, R5900Rec::BGTZ, nullptr };
constexpr R5900OpcodeInfo opADDI = { "ADDI", 9, nullptr, R5900Interp::ADDI, R5900Rec::ADDI, nullptr };
constexpr R5900OpcodeInfo opADDIU = { "ADDIU", 9, nullptr, R5900Interp::ADDIU, R5900Rec::ADDI, nullptr };
constexpr R5900OpcodeInfo opSLTI = { "SLTI", 9, nullptr, R5900Interp::SLTI, R5900Rec::SLTI, nullptr };
constexpr R5900OpcodeInfo opSLTIU = { "SLTIU", 9, nullptr, R5900Interp::SLTIU, R5900Rec::SLTIU, nullptr };
constexpr R5900OpcodeInfo opANDI = { "ANDI", 9, nullptr, R5900Interp::ANDI, R5900Rec::ANDI, nullptr };
constexpr R5900OpcodeInfo opORI = { "ORI", 9, nullptr, R5900Interp::ORI, R5900Rec::ORI, nullptr };
constexpr R5900OpcodeInfo opXORI = { "XORI", 9, nullptr, R5900Interp::XORI, R5900Rec::XORI, nullptr };
constexpr R5900OpcodeInfo opLUI = { "LUI", 9, nullptr, R5900Interp::LUI, R5900Rec::LUI, nullptr };
constexpr R5900OpcodeInfo opCOP2 = { "COP2", 9, nullptr, R5900Interp::COP2, nullptr, nullptr };
constexpr R5900OpcodeInfo opBEQL = { "BEQL", 11, nullptr, R5900Interp::BEQL, R5900Rec::BEQL, nullptr };
constexpr R5900OpcodeInfo opBNEL = { "BNEL", 11, nullptr, R5900Interp::BNEL, R5900Rec::BNEL, nullptr };
constexpr R5900OpcodeInfo opBLEZL = { "BLEZL", 11, nullptr, R5900Interp::BLEZL, R5900Rec::BLEZL, nullptr };
constexpr R5900OpcodeInfo opBGTZL = { "BGTZL", 11, nullptr, R5900Interp::BGTZL, R5900Rec::BGTZL, nullptr };
constexpr R5900OpcodeInfo opDADDI = { "DADDI", 9, nullptr, R5900Interp::DADDI, R5900Rec::DADDI, nullptr };
constexpr R5900OpcodeInfo opDADDIU = { "DADDIU", 9, nullptr, R5900Interp::DADDIU, R5900Rec::DADDI, nullptr };
constexpr R5900OpcodeInfo opLDL = { "LDL", 14, nullptr, R5900Interp::LDL, R5900Rec::LDL, nullptr };
constexpr R5900OpcodeInfo opLDR = { "LDR", 14, nullptr, R5900Interp::LDR, R5900Rec::LDR, nullptr };
constexpr R5900OpcodeInfo opLQ = { "LQ", 14, nullptr, R5900Interp::LQ, R5900Rec::LQ, nullptr };
constexpr R5900OpcodeInfo opSQ = { "SQ", 14, nullptr, R5900Interp::SQ, R5900Rec::SQ, nullptr };
constexpr R5900OpcodeInfo opLB = { "LB", 14, nullptr, R5900Interp::LB, R5900Rec::LB, nullptr };
constexpr R5900OpcodeInfo opLH = { "LH", 14, nullptr, R5900Interp::LH, R5900Rec::LH, nullptr };
constexpr R5900OpcodeInfo opLWL = { "LWL", 14, nullptr, R5900Interp::LWL, R5900Rec::LWL, nullptr };
constexpr R5900OpcodeInfo opLW = { "LW", 14, nullptr, R5900Interp::LW, R5900Rec::LW, nullptr };
constexpr R5900OpcodeInfo opLBU = { "LBU", 14, nullptr, R5900Interp::LBU, R5900Rec::LBU, nullptr };
constexpr R5900OpcodeInfo opLHU = { "LHU", 14, nullptr, R5900Interp::LHU, R5900Rec::LHU, nullptr };
constexpr R5900OpcodeInfo opLWR = { "LWR", 14, nullptr, R5900Interp::LWR, R5900Rec::LWR, nullptr };
constexpr R5900OpcodeInfo opLWU = { "LWU", 14, nullptr, R5900Interp::LWU, R5900Rec::LWU, nullptr };
constexpr R5900OpcodeInfo opSB = { "SB", 14, nullptr, R5900Interp::SB, R5900Rec::SB, nullptr };
constexpr R5900OpcodeInfo opSH = { "SH", 14, nullptr, R5900Interp::SH, R5900Rec::SH, nullptr };
constexpr R5900OpcodeInfo opSWL = { "SWL", 14, nullptr, R5900Interp::SWL, R5900Rec::SWL, nullptr };
constexpr R5900OpcodeInfo opSW = { "SW", 14, nullptr, R5900Interp::SW, R5900Rec::SW, nullptr };
constexpr R5900OpcodeInfo opSDL = { "SDL", 14, nullptr, R5900Interp::SDL, R5900Rec::SDL, nullptr };
constexpr R5900OpcodeInfo opSDR = { "SDR", 14, nullptr, R5900Interp::SDR, R5900Rec::SDR, nullptr };
constexpr R5900OpcodeInfo opSWR = { "SWR", 14, nullptr, R5900Interp::SWR, R5900Rec::SWR, nullptr };
constexpr R5900OpcodeInfo opCACHE = { "CACHE", 9, nullptr, R5900Interp::CACHE, nullptr, nullptr };
constexpr R5900OpcodeInfo opLWC1 = { "LWC1", 14, nullptr, R5900Interp::LWC1, R5900Rec::LWC1, nullptr };
constexpr R5900OpcodeInfo opPREF = { "PREF", 9, nullptr, R5900Interp::PREF, nullptr, nullptr };
constexpr R5900OpcodeInfo opLQC2 = { "LQC2", 14, nullptr, R5900Interp::LQC2, R5900Rec::LQC2, nullptr };
constexpr R5900OpcodeInfo opLD = { "LD", 14, nullptr, R5900Interp::LD, R5900Rec::LD, nullptr };
constexpr R5900OpcodeInfo opSWC1 = { "SWC1", 14, nullptr, R5900Interp::SWC1, R5900Rec::SWC1, nullptr };
constexpr R5900OpcodeInfo opSQC2 = { "SQC2", 14, nullptr, R5900Interp::SQC2, R5900Rec::SQC2, nullptr };
constexpr R5900OpcodeInfo opSD = { "SD", 14, nullptr, R5900Interp::SD, R5900Rec::SD, nullptr };

// SPECIAL
constexpr R5900OpcodeInfo opSLL = { "SLL", 9, nullptr, R5900Interp::SLL, R5900Rec::SLL, nullptr };
constexpr R5900OpcodeInfo opSRL = { "SRL", 9, nullptr, R5900Interp::SRL, R5900Rec::SRL, nullptr };
constexpr R5900OpcodeInfo opSRA = { "SRA", 9, nullptr, R5900Interp::SRA, R5900Rec::SRA, nullptr };
constexpr R5900OpcodeInfo opSLLV = { "SLLV", 9, nullptr, R5900Interp::SLLV, R5900Rec::SLLV, nullptr };
constexpr R5900OpcodeInfo opSRLV = { "SRLV", 9, nullptr, R5900Interp::SRLV, R5900Rec::SRLV, nullptr };
constexpr R5900OpcodeInfo opSRAV = { "SRAV", 9, nullptr, R5900Interp::SRAV, R5900Rec::SRAV, nullptr };
constexpr R5900OpcodeInfo opJR = { "JR", 9, nullptr, R5900Interp::JR, R5900Rec::JR, nullptr };
constexpr R5900OpcodeInfo opJALR = { "JALR", 9, nullptr, R5900Interp::JALR, R5900Rec::JALR, nullptr };
constexpr R5900OpcodeInfo opMOVZ = { "MOVZ", 9, nullptr, R5900Interp::MOVZ, R5900Rec::MOVZ, nullptr };
constexpr R5900OpcodeInfo opMOVN = { "MOVN", 9, nullptr, R5900Interp::MOVN, R5900Rec::MOVN, nullptr };
constexpr R5900OpcodeInfo opSYSCALL = { "SYSCALL", 9, nullptr, R5900Interp::SYSCALL, R5900Rec::SYSCALL, nullptr };
constexpr R5900OpcodeInfo opBREAK = { "BREAK", 9, nullptr, R5900Interp::BREAK, R5900Rec::BREAK, nullptr };
constexpr R5900OpcodeInfo opSYNC = { "SYNC", 9, nullptr, R5900Interp::SYNC, nullptr, nullptr };
constexpr R5900OpcodeInfo opMFHI = { "MFHI", 9, nullptr, R5900Interp::MFHI, R5900Rec::MFHI, nullptr };
constexpr R5900OpcodeInfo opMTHI = { "MTHI", 9, nullptr, R5900Interp::MTHI, R5900Rec::MTHI, nullptr };
constexpr R5900OpcodeInfo opMFLO = { "MFLO", 9, nullptr, R5900Interp::MFLO, R5900Rec::MFLO, nullptr };
constexpr R5900OpcodeInfo opMTLO = { "MTLO", 9, nullptr, R5900Interp::MTLO, R5900Rec::MTLO, nullptr };
constexpr R5900OpcodeInfo opDSLLV = { "DSLLV", 9, nullptr, R5900Interp::DSLLV, R5900Rec::DSLLV, nullptr };
constexpr R5900OpcodeInfo opDSRLV = { "DSRLV", 9, nullptr, R5900Interp::DSRLV, R5900Rec::DSRLV, nullptr };
constexpr R5900OpcodeInfo opDSRAV = { "DSRAV", 9, nullptr, R5900Interp::DSRAV, R5900Rec::DSRAV, nullptr };
constexpr R5900OpcodeInfo opMULT = { "MULT", 16, nullptr, R5900Interp::MULT, R5900Rec::MULT, nullptr };
constexpr R5900OpcodeInfo opMULTU = { "MULTU", 16, nullptr, R5900Interp::MULTU, R5900Rec::MULTU, nullptr };
constexpr R5900OpcodeInfo opDIV = { "DIV", 112, nullptr, R5900Interp::DIV, R5900Rec::DIV, nullptr };
constexpr R5900OpcodeInfo opDIVU = { "DIVU", 112, nullptr, R5900Interp::DIVU, R5900Rec::DIVU, nullptr };
constexpr R5900OpcodeInfo opADD = { "ADD", 9, nullptr, R5900Interp::ADD, R5900Rec::ADD, nullptr };
constexpr R5900OpcodeInfo opADDU = { "ADDU", 9, nullptr, R5900Interp::ADDU, R5900Rec::ADD, nullptr };
constexpr R5900OpcodeInfo opSUB = { "SUB", 9, nullptr, R5900Interp::SUB, R5900Rec::SUB, nullptr };
constexpr R5900OpcodeInfo opSUBU = { "SUBU", 9, nullptr, R5900Interp::SUBU, R5900Rec::SUB, nullptr };
constexpr R5900OpcodeInfo opAND = { "AND", 9, nullptr, R5900Interp::AND, R5900Rec::AND, nullptr };
constexpr R5900OpcodeInfo opOR = { "OR", 9, nullptr, R5900Interp::OR, R5900Rec::OR, nullptr };
constexpr R5900OpcodeInfo opXOR = { "XOR", 9, nullptr, R5900Interp::XOR, R5900Rec::XOR, nullptr };
constexpr R5900OpcodeInfo opNOR = { "NOR", 9, nullptr, R5900Interp::NOR, R5900Rec::NOR, nullptr };
constexpr R5900OpcodeInfo opMFSA = { "MFSA", 9, nullptr, R5900Interp::MFSA, R5900Rec::MFSA, nullptr };
constexpr R5900OpcodeInfo opMTSA = { "MTSA", 9, nullptr, R5900Interp::MTSA, R5900Rec::MTSA, nullptr };
constexpr R5900OpcodeInfo opSLT = { "SLT", 9, nullptr, R5900Interp::SLT, R5900Rec::SLT, nullptr };
constexpr R5900OpcodeInfo opSLTU = { "SLTU", 9, nullptr, R5900Interp::SLTU, R5900Rec::SLTU, nullptr };
constexpr R5900OpcodeInfo opDADD = { "DADD", 9, nullptr, R5900Interp::DADD, R5900Rec::DADD, nullptr };
constexpr R5900OpcodeInfo opDADDU = { "DADDU", 9, nullptr, R5900Interp::DADDU, R5900Rec::DADD, nullptr };
constexpr R5900OpcodeInfo opDSUB = { "DSUB", 9, nullptr, R5900Interp::DSUB, R5900Rec::DSUB, nullptr };
constexpr R5900OpcodeInfo opDSUBU = { "DSUBU", 9, nullptr, R5900Interp::DSUBU, R5900Rec::DSUB, nullptr };
constexpr R5900OpcodeInfo opTGE = { "TGE", 11, nullptr, R5900Interp::TGE, R5900Rec::TGE, nullptr };
constexpr R5900OpcodeInfo opTGEU = { "TGEU", 11, nullptr, R5900Interp::TGEU, R5900Rec::TGEU, nullptr };
constexpr R5900OpcodeInfo opTLT = { "TLT", 11, nullptr, R5900Interp::TLT, R5900Rec::TLT, nullptr };
constexpr R5900OpcodeInfo opTLTU = { "TLTU", 11, nullptr, R5900Interp::TLTU, R5900Rec::TLTU, nullptr };
constexpr R5900OpcodeInfo opTEQ = { "TEQ", 11, nullptr, R5900Interp::TEQ, R5900Rec::TEQ, nullptr };
constexpr R5900OpcodeInfo opTNE = { "TNE", 11, nullptr, R5900Interp::TNE, R5900Rec::TNE, nullptr };
constexpr R5900OpcodeInfo opDSLL = { "DSLL", 9, nullptr, R5900Interp::DSLL, R5900Rec::DSLL, nullptr };
constexpr R5900OpcodeInfo opDSRL = { "DSRL", 9, nullptr, R5900Interp::DSRL, R5900Rec::DSRL, nullptr };
constexpr R5900OpcodeInfo opDSRA = { "DSRA", 9, nullptr, R5900Interp::DSRA, R5900Rec::DSRA, nullptr };
constexpr R5900OpcodeInfo opDSLL32 = { "DSLL32", 9, nullptr, R5900Interp::DSLL32, R5900Rec::DSLL32, nullptr };
constexpr R5900OpcodeInfo opDSRL32 = { "DSRL32", 9, nullptr, R5900Interp::DSRL32, R5900Rec::DSRL32, nullptr };
constexpr R5900OpcodeInfo opDSRA32 = { "DSRA32", 9, nullptr, R5900Interp::DSRA32, R5900Rec::DSRA32, nullptr };

// REGIMM
constexpr R5900OpcodeInfo opBLTZ = { "BLTZ", 11, nullptr, R5900Interp::BLTZ, R5900Rec::BLTZ, nullptr };
constexpr R5900OpcodeInfo opBGEZ = { "BGEZ", 11, nullptr, R5900Interp::BGEZ, R5900Rec::BGEZ, nullptr };
constexpr R5900OpcodeInfo opBLTZL = { "BLTZL", 11, nullptr, R5900Interp::BLTZL, R5900Rec::BLTZL, nullptr };
constexpr R5900OpcodeInfo opBGEZL = { "BGEZL", 11, nullptr, R5900Interp::BGEZL, R5900Rec::BGEZL, nullptr };
constexpr R5900OpcodeInfo opTGEI = { "TGEI", 11, nullptr, R5900Interp::TGEI, R5900Rec::TGEI, nullptr };
constexpr R5900OpcodeInfo opTGEIU = { "TGEIU", 11, nullptr, R5900Interp::TGEIU, R5900Rec::TGEIU, nullptr };
constexpr R5900OpcodeInfo opTLTI = { "TLTI", 11, nullptr, R5900Interp::TLTI, R5900Rec::TLTI, nullptr };
constexpr R5900OpcodeInfo opTLTIU = { "TLTIU", 11, nullptr, R5900Interp::TLTIU, R5900Rec::TLTIU, nullptr };
constexpr R5900OpcodeInfo opTEQI = { "TEQI", 11, nullptr, R5900Interp::TEQI, R5900Rec::TEQI, nullptr };
constexpr R5900OpcodeInfo opTNEI = { "TNEI", 11, nullptr, R5900Interp::TNEI, R5900Rec::TNEI, nullptr };
constexpr R5900OpcodeInfo opBLTZAL = { "BLTZAL", 11, nullptr, R5900Interp::BLTZAL, R5900Rec::BLTZAL, nullptr };
constexpr R5900OpcodeInfo opBGEZAL = { "BGEZAL", 11, nullptr, R5900Interp::BGEZAL, R5900Rec::BGEZAL, nullptr };
constexpr R5900OpcodeInfo opBLTZALL = { "BLTZALL", 11, nullptr, R5900Interp::BLTZALL, R5900Rec::BLTZALL, nullptr };
constexpr R5900OpcodeInfo opBGEZALL = { "BGEZALL", 11, nullptr, R5900Interp::BGEZALL, R5900Rec::BGEZALL, nullptr };
constexpr R5900OpcodeInfo opMTSAB = { "MTSAB", 9, nullptr, R5900Interp::MTSAB, R5900Rec::MTSAB, nullptr };
constexpr R5900OpcodeInfo opMTSAH = { "MTSAH", 9, nullptr, R5900Interp::MTSAH, R5900Rec::MTSAH, nullptr };

// MMI
constexpr R5900OpcodeInfo opMADD = { "MADD", 16, nullptr, R5900Interp::MADD, R5900Rec::MADD, nullptr };
constexpr R5900OpcodeInfo opMADDU = { "MADDU", 16, nullptr, R5900Interp::MADDU, R5900Rec::MADDU, nullptr };
constexpr R5900OpcodeInfo opPLZCW = { "PLZCW", 14, nullptr, R5900Interp::PLZCW, R5900Rec::PLZCW, nullptr };
constexpr R5900OpcodeInfo opMFHI1 = { "MFHI1", 9, nullptr, R5900Interp::MFHI1, R5900Rec::MFHI1, nullptr };
constexpr R5900OpcodeInfo opMTHI1 = { "MTHI1", 9, nullptr, R5900Interp::MTHI1, R5900Rec::MTHI1, nullptr };
constexpr R5900OpcodeInfo opMFLO1 = { "MFLO1", 9, nullptr, R5900Interp::MFLO1, R5900Rec::MFLO1, nullptr };
constexpr R5900OpcodeInfo opMTLO1 = { "MTLO1", 9, nullptr, R5900Interp::MTLO1, R5900Rec::MTLO1, nullptr };
constexpr R5900OpcodeInfo opMULT1 = { "MULT1", 16, nullptr, R5900Interp::MULT1, R5900Rec::MULT1, nullptr };
constexpr R5900OpcodeInfo opMULTU1 = { "MULTU1", 16, nullptr, R5900Interp::MULTU1, R5900Rec::MULTU1, nullptr };
constexpr R5900OpcodeInfo opDIV1 = { "DIV1", 112, nullptr, R5900Interp::DIV1, R5900Rec::DIV1, nullptr };
constexpr R5900OpcodeInfo opDIVU1 = { "DIVU1", 112, nullptr, R5900Interp::DIVU1, R5900Rec::DIVU1, nullptr };
constexpr R5900OpcodeInfo opMADD1 = { "MADD1", 16, nullptr, R5900Interp::MADD1, R5900Rec::MADD1, nullptr };
constexpr R5900OpcodeInfo opMADDU1 = { "MADDU1", 16, nullptr, R5900Interp::MADDU1, R5900Rec::MADDU1, nullptr };
constexpr R5900OpcodeInfo opPMFHL = { "PMFHL", 14, nullptr, R5900Interp::PMFHL, R5900Rec::PMFHL, nullptr };
constexpr R5900OpcodeInfo opPMTHL = { "PMTHL", 14, nullptr, R5900Interp::PMTHL, R5900Rec::PMTHL, nullptr };
constexpr R5900OpcodeInfo opPSLLH = { "PSLLH", 14, nullptr, R5900Interp::PSLLH, R5900Rec::PSLLH, nullptr };
constexpr R5900OpcodeInfo opPSRLH = { "PSRLH", 14, nullptr, R5900Interp::PSRLH, R5900Rec::PSRLH, nullptr };
constexpr R5900OpcodeInfo opPSRAH = { "PSRAH", 14, nullptr, R5900Interp::PSRAH, R5900Rec::PSRAH, nullptr };
constexpr R5900OpcodeInfo opPSLLW = { "PSLLW", 14, nullptr, R5900Interp::PSLLW, R5900Rec::PSLLW, nullptr };
constexpr R5900OpcodeInfo opPSRLW = { "PSRLW", 14, nullptr, R5900Interp::PSRLW, R5900Rec::PSRLW, nullptr };
constexpr R5900OpcodeInfo opPSRAW = { "PSRAW", 14, nullptr, R5900Interp::PSRAW, R5900Rec::PSRAW, nullptr };

// MMI0
constexpr R5900OpcodeInfo opPADDW = { "PADDW", 14, nullptr, R5900Interp::PADDW, R5900Rec::PADDW, nullptr };
constexpr R5900OpcodeInfo opPSUBW = { "PSUBW", 14, nullptr, R5900Interp::PSUBW, R5900Rec::PSUBW, nullptr };
constexpr R5900OpcodeInfo opPCGTW = { "PCGTW", 14, nullptr, R5900Interp::PCGTW, R5900Rec::PCGTW, nullptr };
constexpr R5900OpcodeInfo opPMAXW = { "PMAXW", 14, nullptr, R5900Interp::PMAXW, R5900Rec::PMAXW, nullptr };
constexpr R5900OpcodeInfo opPADDH = { "PADDH", 14, nullptr, R5900Interp::PADDH, R5900Rec::PADDH, nullptr };
constexpr R5900OpcodeInfo opPSUBH = { "PSUBH", 14, nullptr, R5900Interp::PSUBH, R5900Rec::PSUBH, nullptr };
constexpr R5900OpcodeInfo opPCGTH = { "PCGTH", 14, nullptr, R5900Interp::PCGTH, R5900Rec::PCGTH, nullptr };
constexpr R5900OpcodeInfo opPMAXH = { "PMAXH", 14, nullptr, R5900Interp::PMAXH, R5900Rec::PMAXH, nullptr };
constexpr R5900OpcodeInfo opPADDB = { "PADDB", 14, nullptr, R5900Interp::PADDB, R5900Rec::PADDB, nullptr };
constexpr R5900OpcodeInfo opPSUBB = { "PSUBB", 14, nullptr, R5900Interp::PSUBB, R5900Rec::PSUBB, nullptr };
constexpr R5900OpcodeInfo opPCGTB = { "PCGTB", 14, nullptr, R5900Interp::PCGTB, R5900Rec::PCGTB, nullptr };
constexpr R5900OpcodeInfo opPADDSW = { "PADDSW", 14, nullptr, R5900Interp::PADDSW, R5900Rec::PADDSW, nullptr };
constexpr R5900OpcodeInfo opPSUBSW = { "PSUBSW", 14, nullptr, R5900Interp::PSUBSW, R5900Rec::PSUBSW, nullptr };
constexpr R5900OpcodeInfo opPEXTLW = { "PEXTLW", 14, nullptr, R5900Interp::PEXTLW, R5900Rec::PEXTLW, nullptr };
constexpr R5900OpcodeInfo opPPACW = { "PPACW", 14, nullptr, R5900Interp::PPACW, R5900Rec::PPACW, nullptr };
constexpr R5900OpcodeInfo opPADDSH = { "PADDSH", 14, nullptr, R5900Interp::PADDSH, R5900Rec::PADDSH, nullptr };
constexpr R5900OpcodeInfo opPSUBSH = { "PSUBSH", 14, nullptr, R5900Interp::PSUBSH, R5900Rec::PSUBSH, nullptr };
constexpr R5900OpcodeInfo opPEXTLH = { "PEXTLH", 14, nullptr, R5900Interp::PEXTLH, R5900Rec::PEXTLH, nullptr };
constexpr R5900OpcodeInfo opPPACH = { "PPACH", 14, nullptr, R5900Interp::PPACH, R5900Rec::PPACH, nullptr };
constexpr R5900OpcodeInfo opPADDSB = { "PADDSB", 14, nullptr, R5900Interp::PADDSB, R5900Rec::PADDSB, nullptr };
constexpr R5900OpcodeInfo opPSUBSB = { "PSUBSB", 14, nullptr, R5900Interp::PSUBSB, R5900Rec::PSUBSB, nullptr };
constexpr R5900OpcodeInfo opPEXTLB = { "PEXTLB", 14, nullptr, R5900Interp::PEXTLB, R5900Rec::PEXTLB, nullptr };
constexpr R5900OpcodeInfo opPPACB = { "PPACB", 14, nullptr, R5900Interp::PPACB, R5900Rec::PPACB, nullptr };
constexpr R5900OpcodeInfo opPEXT5 = { "PEXT5", 14, nullptr, R5900Interp::PEXT5, R5900Rec::PEXT5, nullptr };
constexpr R5900OpcodeInfo opPPAC5 = { "PPAC5", 14, nullptr, R5900Interp::PPAC5, R5900Rec::PPAC5, nullptr };

// MMI1
constexpr R5900OpcodeInfo opPABSW = { "PABSW", 14, nullptr, R5900Interp::PABSW, R5900Rec::PABSW, nullptr };
constexpr R5900OpcodeInfo opPCEQW = { "PCEQW", 14, nullptr, R5900Interp::PCEQW, R5900Rec::PCEQW, nullptr };
constexpr R5900OpcodeInfo opPMINW = { "PMINW", 14, nullptr, R5900Interp::PMINW, R5900Rec::PMINW, nullptr };
constexpr R5900OpcodeInfo opPADSBH = { "PADSBH", 14, nullptr, R5900Interp::PADSBH, R5900Rec::PADSBH, nullptr };
constexpr R5900OpcodeInfo opPABSH = { "PABSH", 14, nullptr, R5900Interp::PABSH, R5900Rec::PABSH, nullptr };
constexpr R5900OpcodeInfo opPCEQH = { "PCEQH", 14, nullptr, R5900Interp::PCEQH, R5900Rec::PCEQH, nullptr };
constexpr R5900OpcodeInfo opPMINH = { "PMINH", 14, nullptr, R5900Interp::PMINH, R5900Rec::PMINH, nullptr };
constexpr R5900OpcodeInfo opPCEQB = { "PCEQB", 14, nullptr, R5900Interp::PCEQB, R5900Rec::PCEQB, nullptr };
constexpr R5900OpcodeInfo opPADDUW = { "PADDUW", 14, nullptr, R5900Interp::PADDUW, R5900Rec::PADDUW, nullptr };
constexpr R5900OpcodeInfo opPSUBUW = { "PSUBUW", 14, nullptr, R5900Interp::PSUBUW, R5900Rec::PSUBUW, nullptr };
constexpr R5900OpcodeInfo opPEXTUW = { "PEXTUW", 14, nullptr, R5900Interp::PEXTUW, R5900Rec::PEXTUW, nullptr };
constexpr R5900OpcodeInfo opPADDUH = { "PADDUH", 14, nullptr, R5900Interp::PADDUH, R5900Rec::PADDUH, nullptr };
constexpr R5900OpcodeInfo opPSUBUH = { "PSUBUH", 14, nullptr, R5900Interp::PSUBUH, R5900Rec::PSUBUH, nullptr };
constexpr R5900OpcodeInfo opPEXTUH = { "PEXTUH", 14, nullptr, R5900Interp::PEXTUH, R5900Rec::PEXTUH, nullptr };
constexpr R5900OpcodeInfo opPADDUB = { "PADDUB", 14, nullptr, R5900Interp::PADDUB, R5900Rec::PADDUB, nullptr };
constexpr R5900OpcodeInfo opPSUBUB = { "PSUBUB", 14, nullptr, R5900Interp::PSUBUB, R5900Rec::PSUBUB, nullptr };
constexpr R5900OpcodeInfo opPEXTUB = { "PEXTUB", 14, nullptr, R5900Interp::PEXTUB, R5900Rec::PEXTUB, nullptr };
constexpr R5900OpcodeInfo opQFSRV = { "QFSRV", 14, nullptr, R5900Interp::QFSRV, R5900Rec::QFSRV, nullptr };

// MMI2
constexpr R5900OpcodeInfo opPMADDW = { "PMADDW", 24, nullptr, R5900Interp::PMADDW, R5900Rec::PMADDW, nullptr };
constexpr R5900OpcodeInfo opPSLLVW = { "PSLLVW", 14, nullptr, R5900Interp::PSLLVW, R5900Rec::PSLLVW, nullptr };
constexpr R5900OpcodeInfo opPSRLVW = { "PSRLVW", 14, nullptr, R5900Interp::PSRLVW, R5900Rec::PSRLVW, nullptr };
constexpr R5900OpcodeInfo opPMSUBW = { "PMSUBW", 24, nullptr, R5900Interp::PMSUBW, R5900Rec::PMSUBW, nullptr };
constexpr R5900OpcodeInfo opPMFHI = { "PMFHI", 24, nullptr, R5900Interp::PMFHI, R5900Rec::PMFHI, nullptr };
constexpr R5900OpcodeInfo opPMFLO = { "PMFLO", 24, nullptr, R5900Interp::PMFLO, R5900Rec::PMFLO, nullptr };
constexpr R5900OpcodeInfo opPINTH = { "PINTH", 14, nullptr, R5900Interp::PINTH, R5900Rec::PINTH, nullptr };
constexpr R5900OpcodeInfo opPMULTW = { "PMULTW", 24, nullptr, R5900Interp::PMULTW, R5900Rec::PMULTW, nullptr };
constexpr R5900OpcodeInfo opPDIVW = { "PDIVW", 176, nullptr, R5900Interp::PDIVW, R5900Rec::PDIVW, nullptr };
constexpr R5900OpcodeInfo opPCPYLD = { "PCPYLD", 14, nullptr, R5900Interp::PCPYLD, R5900Rec::PCPYLD, nullptr };
constexpr R5900OpcodeInfo opPMADDH = { "PMADDH", 24, nullptr, R5900Interp::PMADDH, R5900Rec::PMADDH, nullptr };
constexpr R5900OpcodeInfo opPHMADH = { "PHMADH", 24, nullptr, R5900Interp::PHMADH, R5900Rec::PHMADH, nullptr };
constexpr R5900OpcodeInfo opPAND = { "PAND", 14, nullptr, R5900Interp::PAND, R5900Rec::PAND, nullptr };
constexpr R5900OpcodeInfo opPXOR = { "PXOR", 14, nullptr, R5900Interp::PXOR, R5900Rec::PXOR, nullptr };
constexpr R5900OpcodeInfo opPMSUBH = { "PMSUBH", 24, nullptr, R5900Interp::PMSUBH, R5900Rec::PMSUBH, nullptr };
constexpr R5900OpcodeInfo opPHMSBH = { "PHMSBH", 24, nullptr, R5900Interp::PHMSBH, R5900Rec::PHMSBH, nullptr };
constexpr R5900OpcodeInfo opPEXEH = { "PEXEH", 14, nullptr, R5900Interp::PEXEH, R5900Rec::PEXEH, nullptr };
constexpr R5900OpcodeInfo opPREVH = { "PREVH", 14, nullptr, R5900Interp::PREVH, R5900Rec::PREVH, nullptr };
constexpr R5900OpcodeInfo opPMULTH = { "PMULTH", 24, nullptr, R5900Interp::PMULTH, R5900Rec::PMULTH, nullptr };
constexpr R5900OpcodeInfo opPDIVBW = { "PDIVBW", 176, nullptr, R5900Interp::PDIVBW, R5900Rec::PDIVBW, nullptr };
constexpr R5900OpcodeInfo opPEXEW = { "PEXEW", 14, nullptr, R5900Interp::PEXEW, R5900Rec::PEXEW, nullptr };
constexpr R5900OpcodeInfo opPROT3W = { "PROT3W", 14, nullptr, R5900Interp::PROT3W, R5900Rec::PROT3W, nullptr };

// MMI3
constexpr R5900OpcodeInfo opPMADDUW = { "PMADDUW", 24, nullptr, R5900Interp::PMADDUW, R5900Rec::PMADDUW, nullptr };
constexpr R5900OpcodeInfo opPSRAVW = { "PSRAVW", 14, nullptr, R5900Interp::PSRAVW, R5900Rec::PSRAVW, nullptr };
constexpr R5900OpcodeInfo opPMTHI = { "PMTHI", 14, nullptr, R5900Interp::PMTHI, R5900Rec::PMTHI, nullptr };
constexpr R5900OpcodeInfo opPMTLO = { "PMTLO", 14, nullptr, R5900Interp::PMTLO, R5900Rec::PMTLO, nullptr };
constexpr R5900OpcodeInfo opPINTEH = { "PINTEH", 14, nullptr, R5900Interp::PINTEH, R5900Rec::PINTEH, nullptr };
constexpr R5900OpcodeInfo opPMULTUW = { "PMULTUW", 24, nullptr, R5900Interp::PMULTUW, R5900Rec::PMULTUW, nullptr };
constexpr R5900OpcodeInfo opPDIVUW = { "PDIVUW", 176, nullptr, R5900Interp::PDIVUW, R5900Rec::PDIVUW, nullptr };
constexpr R5900OpcodeInfo opPCPYUD = { "PCPYUD", 14, nullptr, R5900Interp::PCPYUD, R5900Rec::PCPYUD, nullptr };
constexpr R5900OpcodeInfo opPOR = { "POR", 14, nullptr, R5900Interp::POR, R5900Rec::POR, nullptr };
constexpr R5900OpcodeInfo opPNOR = { "PNOR", 14, nullptr, R5900Interp::PNOR, R5900Rec::PNOR, nullptr };
constexpr R5900OpcodeInfo opPEXCH = { "PEXCH", 14, nullptr, R5900Interp::PEXCH, R5900Rec::PEXCH, nullptr };
constexpr R5900OpcodeInfo opPCPYH = { "PCPYH", 14, nullptr, R5900Interp::PCPYH, R5900Rec::PCPYH, nullptr };
constexpr R5900OpcodeInfo opPEXCW = { "PEXCW", 14, nullptr, R5900Interp::PEXCW, R5900Rec::PEXCW, nullptr };

// COP0
constexpr R5900OpcodeInfo opMFC0 = { "MFC0", 7, nullptr, R5900Interp::MFC0, R5900Rec::MFC0, nullptr };
constexpr R5900OpcodeInfo opMTC0 = { "MTC0", 7, nullptr, R5900Interp::MTC0, R5900Rec::MTC0, nullptr };

// COP0_BC0
constexpr R5900OpcodeInfo opBC0F = { "BC0F", 11, nullptr, R5900Interp::BC0F, R5900Rec::BC0F, nullptr };
constexpr R5900OpcodeInfo opBC0T = { "BC0T", 11, nullptr, R5900Interp::BC0T, R5900Rec::BC0T, nullptr };
constexpr R5900OpcodeInfo opBC0FL = { "BC0FL", 11, nullptr, R5900Interp::BC0FL, R5900Rec::BC0FL, nullptr };
constexpr R5900OpcodeInfo opBC0TL = { "BC0TL", 11, nullptr, R5900Interp::BC0TL, R5900Rec::BC0TL, nullptr };

// COP0_C0
constexpr R5900OpcodeInfo opTLBR = { "TLBR", 7, nullptr, R5900Interp::TLBR, R5900Rec::TLBR, nullptr };
constexpr R5900OpcodeInfo opTLBWI = { "TLBWI", 7, nullptr, R5900Interp::TLBWI, R5900Rec::TLBWI, nullptr };
constexpr R5900OpcodeInfo opTLBWR = { "TLBWR", 7, nullptr, R5900Interp::TLBWR, R5900Rec::TLBWR, nullptr };
constexpr R5900OpcodeInfo opTLBP = { "TLBP", 7, nullptr, R5900Interp::TLBP, R5900Rec::TLBP, nullptr };
constexpr R5900OpcodeInfo opERET = { "ERET", 7, nullptr, R5900Interp::ERET, R5900Rec::ERET, nullptr };
constexpr R5900OpcodeInfo opEI = { "EI", 7, nullptr, R5900Interp::EI, R5900Rec::EI, nullptr };
constexpr R5900OpcodeInfo opDI = { "DI", 7, nullptr, R5900Interp::DI, R5900Rec::DI, nullptr };

// COP1
constexpr R5900OpcodeInfo opMFC1 = { "MFC1", 7, nullptr, R5900Interp::MFC1, R5900Rec::MFC1, nullptr };
constexpr R5900OpcodeInfo opCFC1 = { "CFC1", 7, nullptr, R5900Interp::CFC1, R5900Rec::CFC1, nullptr };
constexpr R5900OpcodeInfo opMTC1 = { "MTC1", 7, nullptr, R5900Interp::MTC1, R5900Rec::MTC1, nullptr };
constexpr R5900OpcodeInfo opCTC1 = { "CTC1", 7, nullptr, R5900Interp::CTC1, R5900Rec::CTC1, nullptr };

// COP1_BC1
constexpr R5900OpcodeInfo opBC1F = { "BC1F", 11, nullptr, R5900Interp::BC1F, R5900Rec::BC1F, nullptr };
constexpr R5900OpcodeInfo opBC1T = { "BC1T", 11, nullptr, R5900Interp::BC1T, R5900Rec::BC1T, nullptr };
constexpr R5900OpcodeInfo opBC1FL = { "BC1FL", 11, nullptr, R5900Interp::BC1FL, R5900Rec::BC1FL, nullptr };
constexpr R5900OpcodeInfo opBC1TL = { "BC1TL", 11, nullptr, R5900Interp::BC1TL, R5900Rec::BC1TL, nullptr };

// COP1_S
constexpr R5900OpcodeInfo opADD_S = { "ADD_S", 7, nullptr, R5900Interp::ADD_S, R5900Rec::ADD_S, nullptr };
constexpr R5900OpcodeInfo opSUB_S = { "SUB_S", 7, nullptr, R5900Interp::SUB_S, R5900Rec::SUB_S, nullptr };
constexpr R5900OpcodeInfo opMUL_S = { "MUL_S", 32, nullptr, R5900Interp::MUL_S, R5900Rec::MUL_S, nullptr };
constexpr R5900OpcodeInfo opDIV_S = { "DIV_S", 48, nullptr, R5900Interp::DIV_S, R5900Rec::DIV_S, nullptr };
constexpr R5900OpcodeInfo opSQRT_S = { "SQRT_S", 48, nullptr, R5900Interp::SQRT_S, R5900Rec::SQRT_S, nullptr };
constexpr R5900OpcodeInfo opABS_S = { "ABS_S", 7, nullptr, R5900Interp::ABS_S, R5900Rec::ABS_S, nullptr };
constexpr R5900OpcodeInfo opMOV_S = { "MOV_S", 7, nullptr, R5900Interp::MOV_S, R5900Rec::MOV_S, nullptr };
constexpr R5900OpcodeInfo opNEG_S = { "NEG_S", 7, nullptr, R5900Interp::NEG_S, R5900Rec::NEG_S, nullptr };
constexpr R5900OpcodeInfo opRSQRT_S = { "RSQRT_S", 64, nullptr, R5900Interp::RSQRT_S, R5900Rec::RSQRT_S, nullptr };
constexpr R5900OpcodeInfo opADDA_S = { "ADDA_S", 7, nullptr, R5900Interp::ADDA_S, R5900Rec::ADDA_S, nullptr };
constexpr R5900OpcodeInfo opSUBA_S = { "SUBA_S", 7, nullptr, R5900Interp::SUBA_S, R5900Rec::SUBA_S, nullptr };
constexpr R5900OpcodeInfo opMULA_S = { "MULA_S", 32, nullptr, R5900Interp::MULA_S, R5900Rec::MULA_S, nullptr };
constexpr R5900OpcodeInfo opMADD_S = { "MADD_S", 32, nullptr, R5900Interp::MADD_S, R5900Rec::MADD_S, nullptr };
constexpr R5900OpcodeInfo opMSUB_S = { "MSUB_S", 32, nullptr, R5900Interp::MSUB_S, R5900Rec::MSUB_S, nullptr };
constexpr R5900OpcodeInfo opMADDA_S = { "MADDA_S", 32, nullptr, R5900Interp::MADDA_S, R5900Rec::MADDA_S, nullptr };
constexpr R5900OpcodeInfo opMSUBA_S = { "MSUBA_S", 32, nullptr, R5900Interp::MSUBA_S, R5900Rec::MSUBA_S, nullptr };
constexpr R5900OpcodeInfo opCVT_W = { "CVT_W", 7, nullptr, R5900Interp::CVT_W, R5900Rec::CVT_W, nullptr };
constexpr R5900OpcodeInfo opMAX_S = { "MAX_S", 7, nullptr, R5900Interp::MAX_S, R5900Rec::MAX_S, nullptr };
constexpr R5900OpcodeInfo opMIN_S = { "MIN_S", 7, nullptr, R5900Interp::MIN_S, R5900Rec::MIN_S, nullptr };
constexpr R5900OpcodeInfo opC_F = { "C_F", 7, nullptr, R5900Interp::C_F, R5900Rec::C_F, nullptr };
constexpr R5900OpcodeInfo opC_EQ = { "C_EQ", 7, nullptr, R5900Interp::C_EQ, R5900Rec::C_EQ, nullptr };
constexpr R5900OpcodeInfo opC_LT = { "C_LT", 7, nullptr, R5900Interp::C_LT, R5900Rec::C_LT, nullptr };
constexpr R5900OpcodeInfo opC_LE = { "C_LE", 7, nullptr, R5900Interp::C_LE, R5900Rec::C_LE, nullptr };

// COP1_W
constexpr R5900OpcodeInfo opCVT_S = { "CVT_S", 7, nullptr, R5900Interp::CVT_S, R5900Rec::CVT_S, nullptr };

// Fillers: what an unassigned slot of each table family decodes to
constexpr R5900OpcodeInfo opUnknown = { "Unknown", 9, nullptr, R5900Interp::Unknown, R5900Rec::Unknown, nullptr };
constexpr R5900OpcodeInfo opMMI_Unknown = { "MMI_Unknown", 9, nullptr, R5900Interp::MMI_Unknown, R5900Rec::MMI_Unknown, nullptr };
constexpr R5900OpcodeInfo opCOP0_Unknown = { "COP0_Unknown", 9, nullptr, R5900Interp::COP0_Unknown, R5900Rec::COP0_Unknown, nullptr };
constexpr R5900OpcodeInfo opCOP1_Unknown = { "COP1_Unknown", 9, nullptr, R5900Interp::COP1_Unknown, R5900Rec::COP1_Unknown, nullptr };

// Decode classes: no cost and no routines of their own, only the selector of the next level
constexpr R5900OpcodeInfo opSPECIAL = { "SPECIAL", 0, r5900SubclassDecoder::SPECIAL, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opREGIMM = { "REGIMM", 0, r5900SubclassDecoder::REGIMM, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opMMI = { "MMI", 0, r5900SubclassDecoder::MMI, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opMMI0 = { "MMI0", 0, r5900SubclassDecoder::MMI0, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opMMI1 = { "MMI1", 0, r5900SubclassDecoder::MMI1, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opMMI2 = { "MMI2", 0, r5900SubclassDecoder::MMI2, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opMMI3 = { "MMI3", 0, r5900SubclassDecoder::MMI3, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP0 = { "COP0", 0, r5900SubclassDecoder::COP0, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP0_BC0 = { "COP0_BC0", 0, r5900SubclassDecoder::COP0_BC0, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP0_C0 = { "COP0_C0", 0, r5900SubclassDecoder::COP0_C0, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP1 = { "COP1", 0, r5900SubclassDecoder::COP1, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP1_BC1 = { "COP1_BC1", 0, r5900SubclassDecoder::COP1_BC1, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP1_S = { "COP1_S", 0, r5900SubclassDecoder::COP1_S, nullptr, nullptr, nullptr };
constexpr R5900OpcodeInfo opCOP1_W = { "COP1_W", 0, r5900SubclassDecoder::COP1_W, nullptr, nullptr, nullptr };

struct OpSlot
{
	unsigned index;
	const R5900OpcodeInfo* record;
};

// A copy of a record with its disassembler routine; the names of the decode classes have none.
constexpr R5900OpcodeInfo withDisassembler(R5900OpcodeInfo record)
{
	record.disassemblerOp = R5900DisasmRoutineFor(record.name);
	return record;
}

// Every slot starts as a copy of the table's filler; the listed slots get copies of their records.
template <std::size_t N>
constexpr std::array<R5900OpcodeInfo, N> makeOpTable(const R5900OpcodeInfo& filler, std::initializer_list<OpSlot> slots)
{
	std::array<R5900OpcodeInfo, N> table{};
	for (std::size_t i = 0; i < N; ++i)
		table[i] = withDisassembler(filler);
	for (const OpSlot& slot : slots)
		table[slot.index] = withDisassembler(*slot.record);
	return table;
}
} // namespace

constexpr R5900OpTableSet r5900OpTables = {
	// standard
	makeOpTable<64>(opUnknown, {
		{0, &opSPECIAL}, {1, &opREGIMM}, {2, &opJ}, {3, &opJAL}, {4, &opBEQ}, {5, &opBNE}, {6, &opBLEZ},
		{7, &opBGTZ}, {8, &opADDI}, {9, &opADDIU}, {10, &opSLTI}, {11, &opSLTIU}, {12, &opANDI},
		{13, &opORI}, {14, &opXORI}, {15, &opLUI}, {16, &opCOP0}, {17, &opCOP1}, {18, &opCOP2},
		{20, &opBEQL}, {21, &opBNEL}, {22, &opBLEZL}, {23, &opBGTZL}, {24, &opDADDI}, {25, &opDADDIU},
		{26, &opLDL}, {27, &opLDR}, {28, &opMMI}, {30, &opLQ}, {31, &opSQ}, {32, &opLB}, {33, &opLH},
		{34, &opLWL}, {35, &opLW}, {36, &opLBU}, {37, &opLHU}, {38, &opLWR}, {39, &opLWU}, {40, &opSB},
		{41, &opSH}, {42, &opSWL}, {43, &opSW}, {44, &opSDL}, {45, &opSDR}, {46, &opSWR}, {47, &opCACHE},
		{49, &opLWC1}, {51, &opPREF}, {54, &opLQC2}, {55, &opLD}, {57, &opSWC1}, {62, &opSQC2},
		{63, &opSD}
	}),
	// SPECIAL
	makeOpTable<64>(opUnknown, {
		{0, &opSLL}, {2, &opSRL}, {3, &opSRA}, {4, &opSLLV}, {6, &opSRLV}, {7, &opSRAV}, {8, &opJR},
		{9, &opJALR}, {10, &opMOVZ}, {11, &opMOVN}, {12, &opSYSCALL}, {13, &opBREAK}, {15, &opSYNC},
		{16, &opMFHI}, {17, &opMTHI}, {18, &opMFLO}, {19, &opMTLO}, {20, &opDSLLV}, {22, &opDSRLV},
		{23, &opDSRAV}, {24, &opMULT}, {25, &opMULTU}, {26, &opDIV}, {27, &opDIVU}, {32, &opADD},
		{33, &opADDU}, {34, &opSUB}, {35, &opSUBU}, {36, &opAND}, {37, &opOR}, {38, &opXOR},
		{39, &opNOR}, {40, &opMFSA}, {41, &opMTSA}, {42, &opSLT}, {43, &opSLTU}, {44, &opDADD},
		{45, &opDADDU}, {46, &opDSUB}, {47, &opDSUBU}, {48, &opTGE}, {49, &opTGEU}, {50, &opTLT},
		{51, &opTLTU}, {52, &opTEQ}, {54, &opTNE}, {56, &opDSLL}, {58, &opDSRL}, {59, &opDSRA},
		{60, &opDSLL32}, {62, &opDSRL32}, {63, &opDSRA32}
	}),
	// REGIMM
	makeOpTable<32>(opUnknown, {
		{0, &opBLTZ}, {1, &opBGEZ}, {2, &opBLTZL}, {3, &opBGEZL}, {8, &opTGEI}, {9, &opTGEIU},
		{10, &opTLTI}, {11, &opTLTIU}, {12, &opTEQI}, {14, &opTNEI}, {16, &opBLTZAL}, {17, &opBGEZAL},
		{18, &opBLTZALL}, {19, &opBGEZALL}, {24, &opMTSAB}, {25, &opMTSAH}
	}),
	// MMI
	makeOpTable<64>(opMMI_Unknown, {
		{0, &opMADD}, {1, &opMADDU}, {4, &opPLZCW}, {8, &opMMI0}, {9, &opMMI2}, {16, &opMFHI1},
		{17, &opMTHI1}, {18, &opMFLO1}, {19, &opMTLO1}, {24, &opMULT1}, {25, &opMULTU1}, {26, &opDIV1},
		{27, &opDIVU1}, {32, &opMADD1}, {33, &opMADDU1}, {40, &opMMI1}, {41, &opMMI3}, {48, &opPMFHL},
		{49, &opPMTHL}, {52, &opPSLLH}, {54, &opPSRLH}, {55, &opPSRAH}, {60, &opPSLLW}, {62, &opPSRLW},
		{63, &opPSRAW}
	}),
	// MMI0
	makeOpTable<32>(opMMI_Unknown, {
		{0, &opPADDW}, {1, &opPSUBW}, {2, &opPCGTW}, {3, &opPMAXW}, {4, &opPADDH}, {5, &opPSUBH},
		{6, &opPCGTH}, {7, &opPMAXH}, {8, &opPADDB}, {9, &opPSUBB}, {10, &opPCGTB}, {16, &opPADDSW},
		{17, &opPSUBSW}, {18, &opPEXTLW}, {19, &opPPACW}, {20, &opPADDSH}, {21, &opPSUBSH},
		{22, &opPEXTLH}, {23, &opPPACH}, {24, &opPADDSB}, {25, &opPSUBSB}, {26, &opPEXTLB},
		{27, &opPPACB}, {30, &opPEXT5}, {31, &opPPAC5}
	}),
	// MMI1
	makeOpTable<32>(opMMI_Unknown, {
		{1, &opPABSW}, {2, &opPCEQW}, {3, &opPMINW}, {4, &opPADSBH}, {5, &opPABSH}, {6, &opPCEQH},
		{7, &opPMINH}, {10, &opPCEQB}, {16, &opPADDUW}, {17, &opPSUBUW}, {18, &opPEXTUW},
		{20, &opPADDUH}, {21, &opPSUBUH}, {22, &opPEXTUH}, {24, &opPADDUB}, {25, &opPSUBUB},
		{26, &opPEXTUB}, {27, &opQFSRV}
	}),
	// MMI2
	makeOpTable<32>(opMMI_Unknown, {
		{0, &opPMADDW}, {2, &opPSLLVW}, {3, &opPSRLVW}, {4, &opPMSUBW}, {8, &opPMFHI}, {9, &opPMFLO},
		{10, &opPINTH}, {12, &opPMULTW}, {13, &opPDIVW}, {14, &opPCPYLD}, {16, &opPMADDH},
		{17, &opPHMADH}, {18, &opPAND}, {19, &opPXOR}, {20, &opPMSUBH}, {21, &opPHMSBH}, {26, &opPEXEH},
		{27, &opPREVH}, {28, &opPMULTH}, {29, &opPDIVBW}, {30, &opPEXEW}, {31, &opPROT3W}
	}),
	// MMI3
	makeOpTable<32>(opMMI_Unknown, {
		{0, &opPMADDUW}, {3, &opPSRAVW}, {8, &opPMTHI}, {9, &opPMTLO}, {10, &opPINTEH}, {12, &opPMULTUW},
		{13, &opPDIVUW}, {14, &opPCPYUD}, {18, &opPOR}, {19, &opPNOR}, {26, &opPEXCH}, {27, &opPCPYH},
		{30, &opPEXCW}
	}),
	// COP0
	makeOpTable<32>(opCOP0_Unknown, {
		{0, &opMFC0}, {4, &opMTC0}, {8, &opCOP0_BC0}, {16, &opCOP0_C0}
	}),
	// COP0_BC0
	makeOpTable<32>(opCOP0_Unknown, {
		{0, &opBC0F}, {1, &opBC0T}, {2, &opBC0FL}, {3, &opBC0TL}
	}),
	// COP0_C0
	makeOpTable<64>(opCOP0_Unknown, {
		{1, &opTLBR}, {2, &opTLBWI}, {6, &opTLBWR}, {8, &opTLBP}, {24, &opERET}, {56, &opEI},
		{57, &opDI}
	}),
	// COP1
	makeOpTable<32>(opCOP1_Unknown, {
		{0, &opMFC1}, {2, &opCFC1}, {4, &opMTC1}, {6, &opCTC1}, {8, &opCOP1_BC1}, {16, &opCOP1_S},
		{20, &opCOP1_W}
	}),
	// COP1_BC1
	makeOpTable<32>(opCOP1_Unknown, {
		{0, &opBC1F}, {1, &opBC1T}, {2, &opBC1FL}, {3, &opBC1TL}
	}),
	// COP1_S
	makeOpTable<64>(opCOP1_Unknown, {
		{0, &opADD_S}, {1, &opSUB_S}, {2, &opMUL_S}, {3, &opDIV_S}, {4, &opSQRT_S}, {5, &opABS_S},
		{6, &opMOV_S}, {7, &opNEG_S}, {22, &opRSQRT_S}, {24, &opADDA_S}, {25, &opSUBA_S},
		{26, &opMULA_S}, {28, &opMADD_S}, {29, &opMSUB_S}, {30, &opMADDA_S}, {31, &opMSUBA_S},
		{36, &opCVT_W}, {40, &opMAX_S}, {41, &opMIN_S}, {48, &opC_F}, {50, &opC_EQ}, {52, &opC_LT},
		{54, &opC_LE}
	}),
	// COP1_W
	makeOpTable<64>(opCOP1_Unknown, {
		{32, &opCVT_S}
	}),
};

namespace r5900SubclassDecoder
{
const R5900OpcodeInfo* SPECIAL()
{
	return &r5900OpTables.special[eeRegs.code & 0x3f];
}

const R5900OpcodeInfo* REGIMM()
{
	return &r5900OpTables.regimm[(eeRegs.code >> 16) & 0x1f];
}

const R5900OpcodeInfo* MMI()
{
	return &r5900OpTables.mmi[eeRegs.code & 0x3f];
}

const R5900OpcodeInfo* MMI0()
{
	return &r5900OpTables.mmi0[(eeRegs.code >> 6) & 0x1f];
}

const R5900OpcodeInfo* MMI1()
{
	return &r5900OpTables.mmi1[(eeRegs.code >> 6) & 0x1f];
}

const R5900OpcodeInfo* MMI2()
{
	return &r5900OpTables.mmi2[(eeRegs.code >> 6) & 0x1f];
}

const R5900OpcodeInfo* MMI3()
{
	return &r5900OpTables.mmi3[(eeRegs.code >> 6) & 0x1f];
}

const R5900OpcodeInfo* COP0()
{
	return &r5900OpTables.cop0[(eeRegs.code >> 21) & 0x1f];
}

const R5900OpcodeInfo* COP0_BC0()
{
	return &r5900OpTables.cop0Bc0[(eeRegs.code >> 16) & 0x03];
}

const R5900OpcodeInfo* COP0_C0()
{
	return &r5900OpTables.cop0C0[eeRegs.code & 0x3f];
}

const R5900OpcodeInfo* COP1()
{
	return &r5900OpTables.cop1[(eeRegs.code >> 21) & 0x1f];
}

const R5900OpcodeInfo* COP1_BC1()
{
	return &r5900OpTables.cop1Bc1[(eeRegs.code >> 16) & 0x1f];
}

const R5900OpcodeInfo* COP1_S()
{
	return &r5900OpTables.cop1S[eeRegs.code & 0x3f];
}

const R5900OpcodeInfo* COP1_W()
{
	return &r5900OpTables.cop1W[eeRegs.code & 0x3f];
}

}
