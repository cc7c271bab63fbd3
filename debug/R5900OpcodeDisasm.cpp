// R5900 assembler-syntax disassembler, integer core, MMI, COP0 and FPU: the name tables, the
// branch-target text, the fillers and one formatter per opcode record. COP2 is in
// R5900OpcodeDisasmCop2.cpp.
#include "DisasmSymbols.h"
#include "R5900OpTables.h"
#include "R5900OpcodeDisasmForms.h"

// Turns EE instruction words into assembler text by way of the opcode records. R5900DisasmWord
// puts the word in eeRegs.code and its address in disasmOpcodeAddress, lets r5900DecodeOp pick the
// record, and calls that record's disassemblerOp, which appends to the caller's string. The
// formatters take neither word nor address as an argument, so both globals must be set before one
// is called. Macros, one per operand layout, define the formatters; SLL, JALR, PMFHL and PMTHL are
// written out because their text depends on a field's value. Branches and jumps end in
// DisasmBranchTarget.
u32 disasmOpcodeAddress = 0;

// The position is the register number. Five-bit instruction fields index this table directly, so
// it must keep all 32 entries in this order.
const char* const disasmGprNames[32] = {
	"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Indexed by the rd field of mfc0 and mtc0: rd 12 prints Status. Numbers without a name of their
// own print as C0r and the number, so any rd value gives text.
const char* const disasmCop0Names[32] = {
	"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "C0r7",
	"BadVaddr", "Count", "EntryHi", "Compare", "Status", "Cause", "EPC", "PRId",
	"Config", "C0r17", "C0r18", "C0r19", "C0r20", "C0r21", "C0r22", "C0r23",
	"Debug", "Perf", "C0r26", "C0r27", "TagLo", "TagHi", "ErrorPC", "C0r31"};

const char* const disasmFprNames[32] = {
	"f00", "f01", "f02", "f03", "f04", "f05", "f06", "f07", "f08", "f09", "f10", "f11", "f12", "f13", "f14", "f15",
	"f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29", "f30", "f31"};

// The control registers of cfc1 and ctc1, by rd. The field can hold any value from 0 to 31, so the
// whole range has a text.
const char* const disasmFcrNames[32] = {
	"fcr00", "fcr01", "fcr02", "fcr03", "fcr04", "fcr05", "fcr06", "fcr07",
	"fcr08", "fcr09", "fcr10", "fcr11", "fcr12", "fcr13", "fcr14", "fcr15",
	"fcr16", "fcr17", "fcr18", "fcr19", "fcr20", "fcr21", "fcr22", "fcr23",
	"fcr24", "fcr25", "fcr26", "fcr27", "fcr28", "fcr29", "fcr30", "fcr31"};

// Used here for the rt field of lqc2 and sqc2, and by the COP2 formatters for their vector
// operands.
const char* const disasmVfNames[32] = {
	"vf00", "vf01", "vf02", "vf03", "vf04", "vf05", "vf06", "vf07",
	"vf08", "vf09", "vf10", "vf11", "vf12", "vf13", "vf14", "vf15",
	"vf16", "vf17", "vf18", "vf19", "vf20", "vf21", "vf22", "vf23",
	"vf24", "vf25", "vf26", "vf27", "vf28", "vf29", "vf30", "vf31"};

// The position is the sa value that encodes the format: 0 is lw, 3 is lh. Go through PmfhlFormat,
// which keeps sa within the five entries.
const char* const disasmPmfhlFormats[5] = {"lw", "uw", "slw", "lh", "sh"};

// Appends to out, which already holds the mnemonic and any registers. A target of 0x00100008 with
// a symbol main there gives "main 0x00100008"; without a symbol it gives the number alone.
void DisasmBranchTarget(u32 target, std::string& out)
{
	std::string hex;
	StdStringFormat(hex, "0x%08X", target);
	// A null result means that no symbol stands at the target; the name and its blank are then
	// left out and only the number follows.
	if (const char* name = DisasmSymbolLookup(target))
	{
		out += name;
		out += ' ';
	}
	out += hex;
}

// Each filler appends a fixed text and reads no operand field. DisasmMmiUnknown is also called
// directly, by PMFHL and PMTHL, for format values that they cannot name.
R5900_DISASM_TEXT(DisasmUnknown, "?????")
R5900_DISASM_TEXT(DisasmMmiUnknown, "MMI ??")
R5900_DISASM_TEXT(DisasmCop0Unknown, "COP0 ??")
R5900_DISASM_TEXT(DisasmFpuUnknown, "FPU ??")

void R5900DisasmWord(std::string& out, u32 word, u32 address)
{
	// Both globals are saved before either is changed, since an interpreter may be in the middle
	// of the instruction that eeRegs.code holds.
	const u32 savedCode = eeRegs.code;
	const u32 savedAddress = disasmOpcodeAddress;
	// The word must be in place before r5900DecodeOp runs: the call takes no argument, and the
	// chosen formatter reads its operand fields from the same global.
	eeRegs.code = word;
	disasmOpcodeAddress = address;
	r5900DecodeOp().disassemblerOp(out);
	// Restored only after the formatter has returned, because it reads the word and, for branch
	// and jump targets, the address while it builds the text.
	eeRegs.code = savedCode;
	disasmOpcodeAddress = savedAddress;
}

namespace R5900OpcodeDisasm
{
	// These helpers read eeRegs.code at the moment of the call, and they return pointers into the
	// constant name tables, so several can be used in one format call without overwriting each
	// other.
	static const char* RsName() { return disasmGprNames[Rs()]; }
	static const char* RtName() { return disasmGprNames[Rt()]; }
	static const char* RdName() { return disasmGprNames[Rd()]; }
	// The FPU operands sit in the integer fields under other names: fs is rd, ft is rt and fd is
	// sa. The word 0x46020800 has rt 2, rd 1 and sa 0, so it prints "add.s", a tab and "f00, f01,
	// f02".
	static const char* FsName() { return disasmFprNames[Rd()]; }
	static const char* FtName() { return disasmFprNames[Rt()]; }
	static const char* FdName() { return disasmFprNames[Sa()]; }

	// sa 5-31 name no PMFHL or PMTHL format: such a word is no instruction, and reading the
	// five-entry format table past its end would print whatever memory follows it.
	static const char* PmfhlFormat()
	{
		// Null tells PMFHL and PMTHL to print the MMI filler instead: sa 3 returns "lh", sa 5
		// returns null.
		return Sa() < 5 ? disasmPmfhlFormats[Sa()] : nullptr;
	}

// The mnemonic must be a string literal, because it is joined to the operand format at compile
// time. For addu with rd 2, rs 4 and rt 5 the operands read "v0, a0, a1".
#define OP_RD_RS_RT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s, %s", RdName(), RsName(), RtName())
// For shifts by a register: the value in rt comes first and the amount in rs last, the reverse of
// the layout above.
#define OP_RD_RT_RS(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s, %s", RdName(), RtName(), RsName())
// For instructions without an rd result: divisions leave theirs in LO and HI, and the traps only
// compare.
#define OP_RS_RT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s", RsName(), RtName())
#define OP_RD_RT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s", RdName(), RtName())
#define OP_RS(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s", RsName())
#define OP_RD(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s", RdName())
// The shift amount is the raw five-bit sa field, so it runs from 0x00 to 0x1F.
#define OP_SHIFT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s, 0x%02X", RdName(), RtName(), Sa())
// Like OP_SHIFT, but three blanks stand between the mnemonic and the tab; they are part of the
// text.
#define OP_PSHIFT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "   \t%s, %s, 0x%02X", RdName(), RtName(), Sa())
// The immediate is printed in hexadecimal, which never carries a minus sign, so a negative
// constant shows as its bit pattern.
#define OP_RT_RS_IMM(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s, 0x%04X", RtName(), RsName(), Imm16())
#define OP_RS_IMM(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, 0x%04X", RsName(), Imm16())
// Offset and base take the usual MIPS form: rt 2, offset 16 and rs 29 give "v0, 0x0010(sp)".
#define OP_LOADSTORE(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, 0x%04X(%s)", RtName(), Imm16(), RsName())
#define OP_FD_FS_FT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s, %s", FdName(), FsName(), FtName())
#define OP_FD_FS(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s", FdName(), FsName())
// No fd is printed: the accumulator forms write ACC and the compares write the condition flag,
// neither of which is an operand field.
#define OP_FS_FT(record, mnemonic) R5900_DISASM_FORMAT(record, mnemonic "\t%s, %s", FsName(), FtName())

// The mnemonic and registers must be appended first, since DisasmBranchTarget adds its text at the
// end of the string. A MIPS branch counts words from its delay slot: at 0x00100000 an offset field
// of 4 means 0x00100000 + 4 + 16 = 0x00100014.
#define OP_BRANCH_RS_RT(record, mnemonic) \
	void record(std::string& out) \
	{ \
		StdStringAppendFormat(out, mnemonic "\t%s, %s, ", RsName(), RtName()); \
		DisasmBranchTarget(BranchAddress(), out); \
	}
// For branches that compare rs with zero. In the REGIMM ones rt selects the instruction, so it is
// not an operand and is not printed.
#define OP_BRANCH_RS(record, mnemonic) \
	void record(std::string& out) \
	{ \
		StdStringAppendFormat(out, mnemonic "\t%s, ", RsName()); \
		DisasmBranchTarget(BranchAddress(), out); \
	}
// For the coprocessor condition branches, which test a condition signal and name no register; the
// target is their only operand.
#define OP_BRANCH(record, mnemonic) \
	void record(std::string& out) \
	{ \
		out += mnemonic "\t"; \
		DisasmBranchTarget(BranchAddress(), out); \
	}
// The top four bits come from the jump's own address, not from its delay slot's.
#define OP_JUMP(record, mnemonic) \
	void record(std::string& out) \
	{ \
		out += mnemonic "\t"; \
		DisasmBranchTarget(((eeRegs.code & 0x03ffffff) * 4) | (disasmOpcodeAddress & 0xf0000000), out); \
	}

	// Standard table.
	OP_JUMP(J, "j")
	OP_JUMP(JAL, "jal")
	OP_BRANCH_RS_RT(BEQ, "beq")
	OP_BRANCH_RS_RT(BNE, "bne")
	OP_BRANCH_RS_RT(BEQL, "beql")
	OP_BRANCH_RS_RT(BNEL, "bnel")
	OP_BRANCH_RS(BLEZ, "blez")
	OP_BRANCH_RS(BGTZ, "bgtz")
	OP_BRANCH_RS(BLEZL, "blezl")
	OP_BRANCH_RS(BGTZL, "bgtzl")
	OP_RT_RS_IMM(ADDI, "addi")
	OP_RT_RS_IMM(ADDIU, "addiu")
	OP_RT_RS_IMM(SLTI, "slti")
	OP_RT_RS_IMM(SLTIU, "sltiu")
	OP_RT_RS_IMM(ANDI, "andi")
	OP_RT_RS_IMM(ORI, "ori")
	OP_RT_RS_IMM(XORI, "xori")
	OP_RT_RS_IMM(DADDI, "daddi")
	OP_RT_RS_IMM(DADDIU, "daddiu")
	R5900_DISASM_FORMAT(LUI, "lui\t%s, 0x%04X", RtName(), Imm16())
	OP_LOADSTORE(LDL, "ldl")
	OP_LOADSTORE(LDR, "ldr")
	OP_LOADSTORE(LQ, "lq")
	OP_LOADSTORE(SQ, "sq")
	OP_LOADSTORE(LB, "lb")
	OP_LOADSTORE(LH, "lh")
	OP_LOADSTORE(LWL, "lwl")
	OP_LOADSTORE(LW, "lw")
	OP_LOADSTORE(LBU, "lbu")
	OP_LOADSTORE(LHU, "lhu")
	OP_LOADSTORE(LWR, "lwr")
	OP_LOADSTORE(LWU, "lwu")
	OP_LOADSTORE(SB, "sb")
	OP_LOADSTORE(SH, "sh")
	OP_LOADSTORE(SWL, "swl")
	OP_LOADSTORE(SW, "sw")
	OP_LOADSTORE(SDL, "sdl")
	OP_LOADSTORE(SDR, "sdr")
	OP_LOADSTORE(SWR, "swr")
	OP_LOADSTORE(LD, "ld")
	OP_LOADSTORE(SD, "sd")
	R5900_DISASM_FORMAT(LWC1, "lwc1\t%s, 0x%04X(%s)", FtName(), Imm16(), RsName())
	R5900_DISASM_FORMAT(SWC1, "swc1\t%s, 0x%04X(%s)", FtName(), Imm16(), RsName())
	R5900_DISASM_FORMAT(LQC2, "lqc2\t%s, 0x%04X(%s)", disasmVfNames[Rt()], Imm16(), RsName())
	R5900_DISASM_FORMAT(SQC2, "sqc2\t%s, 0x%04X(%s)", disasmVfNames[Rt()], Imm16(), RsName())
	R5900_DISASM_TEXT(CACHE, "cache   ---")
	R5900_DISASM_TEXT(PREF, "pref ---")

	// SPECIAL.
	void SLL(std::string& out)
	{
		// Tests the whole word, not just the shift amount. Word 0 is "sll zero, zero, 0", the
		// usual MIPS nop, while 0x00000040 has sa 1 and still prints as an sll although it too
		// writes only the zero register.
		if (eeRegs.code == 0)
			out += "nop";
		else
			StdStringAppendFormat(out, "sll\t%s, %s, 0x%02X", RdName(), RtName(), Sa());
	}

	void JALR(std::string& out)
	{
		// Register 31, ra, is the assembler's default link register, so it is left out: 0x0320F809
		// has rs 25 and rd 31 and prints only t9. With rd 2 the operands are "v0, t9", because the
		// return address then goes to v0.
		if (Rd() == 31)
			StdStringAppendFormat(out, "jalr\t%s", RsName());
		else
			StdStringAppendFormat(out, "jalr\t%s, %s", RdName(), RsName());
	}

	// The 32 forms also print sa as encoded: dsll32 with sa 4 shifts by 36 but shows 0x04, since
	// the mnemonic already stands for the other 32.
	OP_SHIFT(SRL, "srl")
	OP_SHIFT(SRA, "sra")
	OP_SHIFT(DSLL, "dsll")
	OP_SHIFT(DSRL, "dsrl")
	OP_SHIFT(DSRA, "dsra")
	OP_SHIFT(DSLL32, "dsll32")
	OP_SHIFT(DSRL32, "dsrl32")
	OP_SHIFT(DSRA32, "dsra32")
	OP_RD_RT_RS(SLLV, "sllv")
	OP_RD_RT_RS(SRLV, "srlv")
	OP_RD_RT_RS(SRAV, "srav")
	OP_RD_RT_RS(DSLLV, "dsllv")
	OP_RD_RT_RS(DSRLV, "dsrlv")
	OP_RD_RT_RS(DSRAV, "dsrav")
	OP_RS(JR, "jr")
	OP_RD_RS_RT(MOVZ, "movz")
	OP_RD_RS_RT(MOVN, "movn")
	R5900_DISASM_TEXT(SYSCALL, "syscall ---")
	R5900_DISASM_TEXT(BREAK, "break   ---")
	// Upper case on purpose: it is this system's own text for SYNC.
	R5900_DISASM_TEXT(SYNC, "SYNC")
	OP_RD(MFHI, "mfhi")
	OP_RS(MTHI, "mthi")
	OP_RD(MFLO, "mflo")
	OP_RS(MTLO, "mtlo")
	OP_RD_RS_RT(MULT, "mult")
	OP_RD_RS_RT(MULTU, "multu")
	OP_RS_RT(DIV, "div")
	OP_RS_RT(DIVU, "divu")
	OP_RD_RS_RT(ADD, "add")
	OP_RD_RS_RT(ADDU, "addu")
	OP_RD_RS_RT(SUB, "sub")
	OP_RD_RS_RT(SUBU, "subu")
	OP_RD_RS_RT(AND, "and")
	OP_RD_RS_RT(OR, "or")
	OP_RD_RS_RT(XOR, "xor")
	OP_RD_RS_RT(NOR, "nor")
	OP_RD(MFSA, "mfsa")
	OP_RS(MTSA, "mtsa")
	OP_RD_RS_RT(SLT, "slt")
	OP_RD_RS_RT(SLTU, "sltu")
	OP_RD_RS_RT(DADD, "dadd")
	OP_RD_RS_RT(DADDU, "daddu")
	OP_RD_RS_RT(DSUB, "dsub")
	OP_RD_RS_RT(DSUBU, "dsubu")
	OP_RS_RT(TGE, "tge")
	OP_RS_RT(TGEU, "tgeu")
	OP_RS_RT(TLT, "tlt")
	OP_RS_RT(TLTU, "tltu")
	OP_RS_RT(TEQ, "teq")
	OP_RS_RT(TNE, "tne")

	// REGIMM.
	OP_BRANCH_RS(BLTZ, "bltz")
	OP_BRANCH_RS(BGEZ, "bgez")
	OP_BRANCH_RS(BLTZL, "bltzl")
	OP_BRANCH_RS(BGEZL, "bgezl")
	OP_BRANCH_RS(BLTZAL, "bltzal")
	OP_BRANCH_RS(BGEZAL, "bgezal")
	OP_BRANCH_RS(BLTZALL, "bltzall")
	OP_BRANCH_RS(BGEZALL, "bgezall")
	OP_RS_IMM(TGEI, "tgei")
	OP_RS_IMM(TLTI, "tlti")
	OP_RS_IMM(TEQI, "teqi")
	OP_RS_IMM(TNEI, "tnei")
	OP_RS_IMM(MTSAB, "mtsab")
	OP_RS_IMM(MTSAH, "mtsah")
	R5900_DISASM_FORMAT(TGEIU, "tgeiu\t%s,0x%04X", RsName(), Imm16())
	R5900_DISASM_FORMAT(TLTIU, "tltiu\t%s,0x%04X", RsName(), Imm16())

	// MMI.
	R5900_DISASM_FORMAT(MADD, "madd\t%s, %s %s", RdName(), RsName(), RtName())
	R5900_DISASM_FORMAT(MADDU, "maddu\t%s, %s %s", RdName(), RsName(), RtName())
	R5900_DISASM_FORMAT(MADD1, "madd1\t%s, %s %s", RdName(), RsName(), RtName())
	R5900_DISASM_FORMAT(MADDU1, "maddu1\t%s, %s %s", RdName(), RsName(), RtName())
	R5900_DISASM_FORMAT(PLZCW, "plzcw\t%s, %s", RdName(), RsName())
	OP_RD(MFHI1, "mfhi1")
	OP_RS(MTHI1, "mthi1")
	OP_RD(MFLO1, "mflo1")
	OP_RS(MTLO1, "mtlo1")
	OP_RD_RS_RT(MULT1, "mult1")
	OP_RD_RS_RT(MULTU1, "multu1")
	OP_RS_RT(DIV1, "div1")
	OP_RS_RT(DIVU1, "divu1")
	OP_PSHIFT(PSLLH, "psllh")
	OP_PSHIFT(PSRLH, "psrlh")
	OP_PSHIFT(PSRAH, "psrah")
	OP_PSHIFT(PSLLW, "psllw")
	OP_PSHIFT(PSRLW, "psrlw")
	OP_PSHIFT(PSRAW, "psraw")

	void PMFHL(std::string& out)
	{
		// The format is checked before anything is appended, so for sa 5 to 31 the filler stands
		// alone with no half-written mnemonic before it. With sa 3 and rd 2 the text is
		// "pmfhl.lh", a blank, a tab and "v0".
		if (const char* format = PmfhlFormat())
			StdStringAppendFormat(out, "pmfhl.%s \t%s", format, RdName());
		else
			DisasmMmiUnknown(out);
	}

	void PMTHL(std::string& out)
	{
		// Same range check as in PMFHL, but the register is rs, because this instruction reads a
		// general register and writes HI and LO.
		if (const char* format = PmfhlFormat())
			StdStringAppendFormat(out, "pmthl.%s \t%s", format, RsName());
		else
			DisasmMmiUnknown(out);
	}

	// MMI0.
	OP_RD_RS_RT(PADDW, "paddw")
	OP_RD_RS_RT(PSUBW, "psubw")
	OP_RD_RS_RT(PCGTW, "pcgtw")
	OP_RD_RS_RT(PMAXW, "pmaxw")
	OP_RD_RS_RT(PADDH, "paddh")
	OP_RD_RS_RT(PSUBH, "psubh")
	OP_RD_RS_RT(PCGTH, "pcgth")
	OP_RD_RS_RT(PMAXH, "pmaxh")
	OP_RD_RS_RT(PADDB, "paddb")
	OP_RD_RS_RT(PSUBB, "psubb")
	OP_RD_RS_RT(PCGTB, "pcgtb")
	OP_RD_RS_RT(PADDSW, "paddsw")
	OP_RD_RS_RT(PSUBSW, "psubsw")
	OP_RD_RS_RT(PEXTLW, "pextlw")
	OP_RD_RS_RT(PPACW, "ppacw")
	OP_RD_RS_RT(PADDSH, "paddsh")
	OP_RD_RS_RT(PSUBSH, "psubsh")
	OP_RD_RS_RT(PEXTLH, "pextlh")
	OP_RD_RS_RT(PPACH, "ppach")
	OP_RD_RS_RT(PADDSB, "paddsb")
	OP_RD_RS_RT(PSUBSB, "psubsb")
	OP_RD_RS_RT(PEXTLB, "pextlb")
	OP_RD_RS_RT(PPACB, "ppacb")
	OP_RD_RT(PEXT5, "pext5")
	OP_RD_RT(PPAC5, "ppac5")

	// MMI1. PABSW and PABSH have no tab between mnemonic and operands: that is their text.
	R5900_DISASM_FORMAT(PABSW, "pabsw%s, %s", RdName(), RtName())
	R5900_DISASM_FORMAT(PABSH, "pabsh%s, %s", RdName(), RtName())
	OP_RD_RS_RT(PCEQW, "pceqw")
	OP_RD_RS_RT(PMINW, "pminw")
	OP_RD_RS_RT(PADSBH, "padsbh")
	OP_RD_RS_RT(PCEQH, "pceqh")
	OP_RD_RS_RT(PMINH, "pminh")
	OP_RD_RS_RT(PCEQB, "pceqb")
	OP_RD_RS_RT(PADDUW, "padduw")
	OP_RD_RS_RT(PSUBUW, "psubuw")
	OP_RD_RS_RT(PEXTUW, "pextuw")
	OP_RD_RS_RT(PADDUH, "padduh")
	OP_RD_RS_RT(PSUBUH, "psubuh")
	OP_RD_RS_RT(PEXTUH, "pextuh")
	OP_RD_RS_RT(PADDUB, "paddub")
	OP_RD_RS_RT(PSUBUB, "psubub")
	OP_RD_RS_RT(PEXTUB, "pextub")
	OP_RD_RS_RT(QFSRV, "qfsrv")

	// MMI2. PMSUBW prints "msubw": this system's own spelling.
	OP_RD_RS_RT(PMADDW, "pmaddw")
	// The variable shifts shift rt by rs, so rt comes before rs, as in sllv. This is the GNU
	// assembler's order, kept on purpose so that a listing assembles back to the same word.
	OP_RD_RT_RS(PSLLVW, "psllvw")
	OP_RD_RT_RS(PSRLVW, "psrlvw")
	OP_RD_RS_RT(PMSUBW, "msubw")
	OP_RD(PMFHI, "pmfhi")
	OP_RD(PMFLO, "pmflo")
	OP_RD_RS_RT(PINTH, "pinth")
	OP_RD_RS_RT(PMULTW, "pmultw")
	OP_RS_RT(PDIVW, "pdivw")
	OP_RD_RS_RT(PCPYLD, "pcpyld")
	OP_RD_RS_RT(PMADDH, "pmaddh")
	OP_RD_RS_RT(PHMADH, "phmadh")
	OP_RD_RS_RT(PAND, "pand")
	OP_RD_RS_RT(PXOR, "pxor")
	OP_RD_RS_RT(PMSUBH, "pmsubh")
	OP_RD_RS_RT(PHMSBH, "phmsbh")
	OP_RD_RT(PEXEH, "pexeh")
	OP_RD_RT(PREVH, "prevh")
	OP_RD_RS_RT(PMULTH, "pmulth")
	OP_RS_RT(PDIVBW, "pdivbw")
	OP_RD_RT(PEXEW, "pexew")
	OP_RD_RT(PROT3W, "prot3w")

	// MMI3.
	// A multiply-add of rs by rt, named like pmaddw: rs before rt, the GNU assembler's order,
	// kept on purpose so that a listing assembles back to the same word.
	OP_RD_RS_RT(PMADDUW, "pmadduw")
	OP_RD_RT_RS(PSRAVW, "psravw")
	OP_RS(PMTHI, "pmthi")
	OP_RS(PMTLO, "pmtlo")
	OP_RD_RS_RT(PINTEH, "pinteh")
	OP_RD_RS_RT(PMULTUW, "pmultuw")
	OP_RS_RT(PDIVUW, "pdivuw")
	OP_RD_RS_RT(PCPYUD, "pcpyud")
	OP_RD_RS_RT(POR, "por")
	OP_RD_RS_RT(PNOR, "pnor")
	OP_RD_RT(PEXCH, "pexch")
	OP_RD_RT(PCPYH, "pcpyh")
	OP_RD_RT(PEXCW, "pexcw")

	// COP0.
	R5900_DISASM_FORMAT(MFC0, "mfc0\t%s, %s", RtName(), disasmCop0Names[Rd()])
	R5900_DISASM_FORMAT(MTC0, "mtc0\t%s, %s", RtName(), disasmCop0Names[Rd()])
	OP_BRANCH(BC0F, "bc0f")
	OP_BRANCH(BC0T, "bc0t")
	OP_BRANCH(BC0FL, "bc0fl")
	OP_BRANCH(BC0TL, "bc0tl")
	R5900_DISASM_TEXT(TLBR, "tlbr")
	R5900_DISASM_TEXT(TLBWI, "tlbwi")
	R5900_DISASM_TEXT(TLBWR, "tlbwr")
	R5900_DISASM_TEXT(TLBP, "tlbp")
	R5900_DISASM_TEXT(ERET, "eret")
	R5900_DISASM_TEXT(EI, "ei")
	R5900_DISASM_TEXT(DI, "di")

	// COP1 (FPU).
	R5900_DISASM_FORMAT(MFC1, "mfc1\t%s, %s", RtName(), FsName())
	R5900_DISASM_FORMAT(MTC1, "mtc1\t%s, %s", RtName(), FsName())
	R5900_DISASM_FORMAT(CFC1, "cfc1\t%s, %s", RtName(), disasmFcrNames[Rd()])
	R5900_DISASM_FORMAT(CTC1, "ctc1\t%s, %s", RtName(), disasmFcrNames[Rd()])
	OP_BRANCH(BC1F, "bc1f")
	OP_BRANCH(BC1T, "bc1t")
	OP_BRANCH(BC1FL, "bc1fl")
	OP_BRANCH(BC1TL, "bc1tl")
	OP_FD_FS_FT(ADD_S, "add.s")
	OP_FD_FS_FT(SUB_S, "sub.s")
	OP_FD_FS_FT(MUL_S, "mul.s")
	OP_FD_FS_FT(DIV_S, "div.s")
	OP_FD_FS_FT(RSQRT_S, "rsqrt.s")
	OP_FD_FS_FT(MADD_S, "madd.s")
	OP_FD_FS_FT(MSUB_S, "msub.s")
	OP_FD_FS_FT(MAX_S, "max.s")
	OP_FD_FS_FT(MIN_S, "min.s")
	OP_FD_FS(ABS_S, "abs.s")
	OP_FD_FS(MOV_S, "mov.s")
	OP_FD_FS(NEG_S, "neg.s")
	OP_FD_FS(CVT_W, "cvt.w.s")
	OP_FD_FS(CVT_S, "cvt.s.w")
	R5900_DISASM_FORMAT(SQRT_S, "sqrt.s\t%s, %s", FdName(), FtName())
	OP_FS_FT(ADDA_S, "adda.s")
	OP_FS_FT(SUBA_S, "suba.s")
	OP_FS_FT(MULA_S, "mula.s")
	OP_FS_FT(MADDA_S, "madda.s")
	OP_FS_FT(MSUBA_S, "msuba.s")
	OP_FS_FT(C_F, "c.f.s")
	OP_FS_FT(C_EQ, "c.eq.s")
	OP_FS_FT(C_LT, "c.lt.s")
	OP_FS_FT(C_LE, "c.le.s")
}
