// VU0 and VU1 micro-mode trace disassemblers: one body of formatters for both units. A formatter
// is a template over the unit and an instruction record (mnemonic, dest suffix, operand pattern);
// the unit decides the register file, the line text and the layout. VU1 differs in three ways: it
// shows only register names while a recompiler runs it, its mnemonic field is 12 columns with no
// comma, and its vectors show each element's bit pattern and its field operands lack the "Q ".
#include "VuTraceDisasm.h"

#include <cstring>

#include "Utilities/SlotTable.h"
#include "R5900TraceDisasm.h"
#include "Utilities/StdStringFormat.h"
#include "VuCpuProvider.h"
#include "VuTraceForms.h"
#include "VuOps.h"

// Turns one VU micro instruction word into one line of trace text, kept in one string per unit. An
// entry function checks the unit's active flag and indexes the unit's first table with bits of the
// word; the slot holds either a formatter or a selector that indexes a further table with other
// bits. The formatter starts the line, writes the mnemonic and runs the record's operand pattern,
// which appends registers from the unit's live state. The upper and lower calls of a unit share
// the string, so the first result must be used or copied before the second call.
std::string vu0TraceText;
std::string vu1TraceText;
// The flags gate only the four entry functions; a formatter reached straight through a table
// writes its line whatever they say.
bool vu0TraceActive = false;
bool vu1TraceActive = false;

namespace
{
	// Control registers by VI number.
	const u32 viStatus = 16;
	const u32 viMac = 17;
	const u32 viClip = 18;
	const u32 viR = 20;
	const u32 viI = 21;
	const u32 viQ = 22;
	const u32 viP = 23;
	// Elements are numbered in storage order, x = 0 to w = 3, which is also how the bc, fsf and
	// ftf fields count them.
	const u32 elementW = 3;

	// The register fields are five bits wide, so the result is 0 to 31 and can index the VF file
	// and its names without a check.
	u32 Fd(u32 code) { return (code >> 6) & 31; }
	u32 Fs(u32 code) { return (code >> 11) & 31; }
	u32 Ft(u32 code) { return (code >> 16) & 31; }
	// The two element selectors fill bits 24 to 21, the same bits the dest suffix is read from. A
	// value of 2 selects z.
	u32 Fsf(u32 code) { return (code >> 21) & 3; }
	u32 Ftf(u32 code) { return (code >> 23) & 3; }
	u32 Bc(u32 code) { return code & 3; }
	// Shifting left by 21 brings bit 10 to the sign position, and the signed shift back drops the
	// six bits below the field while extending the sign. The range is -16 to 15: a field of 0x1f
	// gives -1, 0x0f gives 15.
	s32 Imm5(u32 code) { return static_cast<s32>(code << 21) >> 27; }
	// Signed, -1024 to 1023: low bits 0x7ff give -1. Branches print this number as it stands, not
	// as a target address.
	s32 Imm11(u32 code) { return static_cast<s32>(code << 21) >> 21; }
	// The immediate is split: bit 21 of the word becomes bit 11, above the low eleven bits.
	// 0x00200005 gives 0x805.
	u32 Imm12(u32 code) { return ((code >> 10) & 0x800) | (code & 0x7ff); }
	// Bits 24 to 21 become bits 14 to 11, so 0x01e007ff gives 0x7fff. The result is unsigned, and
	// an instruction using it has no room for dest bits.
	u32 Imm15(u32 code) { return ((code >> 10) & 0x7800) | (code & 0x7ff); }
	u32 Imm24(u32 code) { return code & 0xffffff; }

	// One line being built: whose registers it shows, and how.
	struct VuLine
	{
		// Both references point at the unit's globals; the line owns nothing, so the text outlives
		// it.
		std::string& out;
		const VuRegisters& regs;
		bool values; // false: VU1's name-only mode
		// Picks column widths and layouts only. It is separate from values because VU1 keeps its
		// own mnemonic column in both of its modes.
		bool vu1;
	};

	// VU1 shows register values only while its interpreter runs it; the values a recompiler keeps
	// in host registers are not in vu1Regs. No provider is chosen before the first reset.
	bool Vu1ShowsValues() { return vu1ActiveCpu != nullptr && vu1ActiveCpu->isInterpreter; }

	// Any Unit other than 0 is taken as VU1. The text is rewritten here, so this must run before
	// anything is appended to the line.
	template <int Unit>
	VuLine StartLine(u32 code, u32 pc)
	{
		if (Unit == 0)
		{
			StdStringFormat(vu0TraceText, "%8.8x %8.8x:", pc, code);
			return {vu0TraceText, vu0Regs, true, false};
		}
		// Asked once per line, so all operands of a line use the same mode. In name-only mode the
		// text starts empty: the line has neither pc nor word and opens with the mnemonic.
		const bool values = Vu1ShowsValues();
		if (values)
			StdStringFormat(vu1TraceText, "%8.8x %8.8x:", pc, code);
		else
			vu1TraceText.clear();
		return {vu1TraceText, vu1Regs, values, true};
	}

	// The mnemonic, with "." and the letters of the dest bits 24 to 21 (x to w) when it has them.
	void Mnemonic(VuLine& l, const char* mnemonic, bool dest, u32 code)
	{
		// There is no length check: a mnemonic with a suffix may have at most 18 characters,
		// leaving room for the dot, four letters and the terminator. The longest such mnemonic
		// below has six.
		char text[24];
		std::size_t length = std::strlen(mnemonic);
		std::memcpy(text, mnemonic, length);
		if (dest)
		{
			// The dot is written even when no dest bit is set, which gives "ADD." for an empty
			// mask.
			text[length++] = '.';
			for (u32 element = 0; element < 4; ++element)
			{
				// Element 0 tests bit 24 and element 3 tests bit 21. ADDx with bits 24 and 22 set
				// becomes "ADDx.xz". The column width only pads, so a longer text is kept whole
				// and pushes the operands right.
				if (code & (0x01000000 >> element))
					text[length++] = "xyzw"[element];
			}
		}
		// The copy above took the characters without their terminator, and the format call needs
		// one.
		text[length] = 0;
		StdStringAppendFormat(l.out, l.vu1 ? " %-12s" : " %-7s,", text);
	}

	// A whole VF register. The VU1 form runs from w down to x, the reverse of storage order, and
	// puts the register name last.
	void Vf(VuLine& l, u32 reg)
	{
		const VuVector& v = l.regs.VF[reg];
		if (!l.values)
			StdStringAppendFormat(l.out, " %s,", traceVfNames[reg]);
		else if (l.vu1)
			StdStringAppendFormat(l.out, " w=%f (%8.8x) z=%f (%8.8x) y=%f (%8.8x) x=%f (%8.8x) (%s),", static_cast<double>(v.F[3]),
				v.UL[3], static_cast<double>(v.F[2]), v.UL[2], static_cast<double>(v.F[1]), v.UL[1], static_cast<double>(v.F[0]),
				v.UL[0], traceVfNames[reg]);
		else
		{
			l.out += ' ';
			VuTraceVector(l.out, v, traceVfNames[reg]);
		}
	}

	// Unlike Vf, this has no separate VU1 layout: with values shown, both units go through
	// VuTraceVector.
	void Acc(VuLine& l)
	{
		l.out += ' ';
		if (l.values)
			VuTraceVector(l.out, l.regs.ACC, "ACC");
		else
			l.out += "ACC,";
	}

	// Broadcast element; in name-only mode the letter stands in the mnemonic already.
	void Component(VuLine& l, u32 element, u32 reg)
	{
		l.out += ' ';
		if (l.values)
			VuTraceComponent(l.out, l.regs.VF[reg], element, traceVfNames[reg]);
		else
			StdStringAppendFormat(l.out, "%s,", traceVfNames[reg]);
	}

	// For registers that hold a float; Control reads the same VI slots as integer words. Using the
	// wrong one would show the right bits in the wrong form.
	void Scalar(VuLine& l, u32 vi, const char* name)
	{
		l.out += ' ';
		if (l.values)
			VuTraceScalar(l.out, l.regs.VI[vi].F[0], name);
		else
			StdStringAppendFormat(l.out, "%s,", name);
	}

	void I(VuLine& l) { Scalar(l, viI, "I"); }
	void Q(VuLine& l) { Scalar(l, viQ, "Q"); }

	// A fixed register under a fixed label.
	void Control(VuLine& l, u32 vi, const char* label)
	{
		l.out += ' ';
		if (l.values)
			VuTraceWord(l.out, l.regs.VI[vi].UL[0], label);
		else
			StdStringAppendFormat(l.out, "%s,", label);
	}

	// Only sixteen VI registers: the field's top bit is not looked at.
	void Vi(VuLine& l, u32 field) { Control(l, field & 15, traceViNames[field & 15]); }

	// One element of a VF register, picked by fsf or ftf. The name-only form must add the element
	// name itself, since these mnemonics carry no broadcast letter.
	void Field(VuLine& l, u32 element, u32 reg)
	{
		if (!l.values)
			StdStringAppendFormat(l.out, " %s%s,", traceVfNames[reg], traceComponentNames[element]);
		else
		{
			l.out += l.vu1 ? " " : " Q ";
			VuTraceField(l.out, l.regs.VF[reg], element, traceVfNames[reg]);
		}
	}

	// Immediates come from the word, not from a register, so they are printed in name-only mode
	// too.
	void Decimal(VuLine& l, s32 value) { StdStringAppendFormat(l.out, " %d,", value); }

	// Operand patterns.
	void None(VuLine&, u32) {}
	// In these patterns the comma operator guarantees left-to-right evaluation, and each call
	// appends to the line, so the order written is the order printed. Separate function arguments
	// would not give that guarantee.
	void FdFsFt(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Vf(l, Ft(code)); }
	void FdFsI(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), I(l); }
	void FdFsQ(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Q(l); }
	void FdFsBc(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Component(l, Bc(code), Ft(code)); }
	void AccFsFt(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Vf(l, Ft(code)); }
	void AccFsI(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), I(l); }
	void AccFsQ(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Q(l); }
	void AccFsBc(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Component(l, Bc(code), Ft(code)); }
	// The accumulating forms print the VF destination first and then reuse the ACC pattern,
	// because here ACC is a source and not the destination.
	void FdAccFsFt(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsFt(l, code); }
	void FdAccFsI(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsI(l, code); }
	void FdAccFsQ(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsQ(l, code); }
	void FdAccFsBc(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsBc(l, code); }
	// One-source instructions keep their destination in the ft field, not in fd, whose bits take
	// part in selecting the instruction.
	void FtFs(VuLine& l, u32 code) { Vf(l, Ft(code)), Vf(l, Fs(code)); }
	void Clip(VuLine& l, u32 code) { Vf(l, Fs(code)), Component(l, elementW, Ft(code)); }
	void FtIsImm11(VuLine& l, u32 code) { Vf(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, Imm11(code)); }
	void FtIs(VuLine& l, u32 code) { Vf(l, Ft(code)), Vi(l, Fs(code)); }
	// The roles are swapped against FtIsImm11: a store takes its data from fs and its base address
	// from the VI register in the ft field, while a load uses ft for the data and fs for the base.
	void FsItImm11(VuLine& l, u32 code) { Vf(l, Fs(code)), Vi(l, Ft(code)), Decimal(l, Imm11(code)); }
	void FsIt(VuLine& l, u32 code) { Vf(l, Fs(code)), Vi(l, Ft(code)); }
	void ItImm11Is(VuLine& l, u32 code) { Vi(l, Ft(code)), Decimal(l, Imm11(code)), Vi(l, Fs(code)); }
	void ItIs(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)); }
	void ItFsf(VuLine& l, u32 code) { Vi(l, Ft(code)), Field(l, Fsf(code), Fs(code)); }
	// P goes through Control, so the result register appears as a word and not as a float.
	void FtP(VuLine& l, u32 code) { Vf(l, Ft(code)), Control(l, viP, "*RES*"); }
	void RFsf(VuLine& l, u32 code) { Control(l, viR, "R"), Field(l, Fsf(code), Fs(code)); }
	void RFt(VuLine& l, u32 code) { Control(l, viR, "R"), Vf(l, Ft(code)); }
	void FsfFtf(VuLine& l, u32 code) { Field(l, Fsf(code), Fs(code)), Field(l, Ftf(code), Ft(code)); }
	// This shares its name with the field extractor above, as do Fsf and Imm11. The inner call
	// passes only the word and so picks the extractor, while a record's pointer type picks the
	// pattern.
	void Ftf(VuLine& l, u32 code) { Field(l, Ftf(code), Ft(code)); }
	void FsWhole(VuLine& l, u32 code) { Vf(l, Fs(code)); }
	void Fsf(VuLine& l, u32 code) { Field(l, Fsf(code), Fs(code)); }
	void IdIsIt(VuLine& l, u32 code) { Vi(l, Fd(code)), Vi(l, Fs(code)), Vi(l, Ft(code)); }
	void ItIsImm5(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, Imm5(code)); }
	// The cast changes nothing, since the value is at most 32767.
	void ItIsImm15(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, static_cast<s32>(Imm15(code))); }
	void ItStatusImm12(VuLine& l, u32 code) { Vi(l, Ft(code)), Control(l, viStatus, "Status"), StdStringAppendFormat(l.out, " %.3x,", Imm12(code)); }
	void Status(VuLine& l, u32) { Control(l, viStatus, "Status"); }
	void ItMacIs(VuLine& l, u32 code) { Vi(l, Ft(code)), Control(l, viMac, "MAC"), Vi(l, Fs(code)); }
	// VI01 is fixed by the instruction and not named by any field, so its number is a constant
	// here.
	void Vi01Imm24(VuLine& l, u32 code) { Control(l, 1, "VI01"), StdStringAppendFormat(l.out, " %8.8x,", Imm24(code)); }
	void Vi01Clip(VuLine& l, u32) { Control(l, 1, "VI01"), Control(l, viClip, "Clip"); }
	void ClipImm24(VuLine& l, u32 code) { Control(l, viClip, "Clip"), StdStringAppendFormat(l.out, " %.6x,", Imm24(code)); }
	void ItClip(VuLine& l, u32 code) { Vi(l, Ft(code)), Control(l, viClip, "Clip"); }
	void Imm11ItIs(VuLine& l, u32 code) { Decimal(l, Imm11(code)), Vi(l, Ft(code)), Vi(l, Fs(code)); }
	void Imm11(VuLine& l, u32 code) { Decimal(l, Imm11(code)); }
	void Imm11It(VuLine& l, u32 code) { Decimal(l, Imm11(code)), Vi(l, Ft(code)); }
	void Is(VuLine& l, u32 code) { Vi(l, Fs(code)); }
	void It(VuLine& l, u32 code) { Vi(l, Ft(code)); }

	// The lower MOVE of VF00 into VF00 is the usual lower no-operation.
	void MoveOrNop(VuLine& l, u32 code)
	{
		// Both fields must be zero. A MOVE from VF05 into VF00 is still printed as MOVE with its
		// two operands, and the NOP line keeps its dest suffix.
		if (Fs(code) == 0 && Ft(code) == 0)
			Mnemonic(l, "NOP", true, code);
		else
		{
			Mnemonic(l, "MOVE", true, code);
			FtFs(l, code);
		}
	}

	// One instruction; a record without a mnemonic writes its own (MoveOrNop).
	struct VuTraceOp
	{
		const char* mnemonic;
		bool dest;
		// Called without a null test, so an instruction without operands must name None.
		void (*operands)(VuLine& l, u32 code);
	};

	// The record is a template argument, so each pair of unit and record becomes a function of its
	// own with the plain signature the tables store.
	template <int Unit, const VuTraceOp& op>
	const char* Format(u32 code, u32 pc)
	{
		VuLine line = StartLine<Unit>(code, pc);
		// A null mnemonic leaves the column to the operand function, which must then write it
		// before any operand.
		if (op.mnemonic)
			Mnemonic(line, op.mnemonic, op.dest, code);
		op.operands(line, code);
		// The pointer leads into the unit's global string, so it stays usable after line is gone,
		// until that string is next changed.
		return line.out.c_str();
	}

	// Readable values for the records' dest column: dest adds the suffix, plain leaves it out.
	const bool dest = true;
	const bool plain = false;

// The record of each row of VuOps.h is trace<name>.
#define VU_OP(name, mnemonic, hasDest, operands) constexpr VuTraceOp trace##name{mnemonic, hasDest, operands};
// A broadcast family: one record per element, the element being the word's bc field.
#define VU_OP_BC(name, operands) \
	VU_OP(name##x, #name "x", dest, operands) \
	VU_OP(name##y, #name "y", dest, operands) \
	VU_OP(name##z, #name "z", dest, operands) \
	VU_OP(name##w, #name "w", dest, operands)

	// No suffix, since the dest bits of an unknown word mean nothing. At 14 characters the text is
	// wider than either mnemonic column and gets no padding.
	constexpr VuTraceOp badOp{"*** Bad OP ***", plain, None};

	// Upper instructions.
	VU_OP_BC(ADD, FdFsBc)
	VU_OP_BC(SUB, FdFsBc)
	VU_OP_BC(MADD, FdAccFsBc)
	VU_OP_BC(MSUB, FdAccFsBc)
	VU_OP_BC(MAX, FdFsBc)
	VU_OP_BC(MINI, FdFsBc)
	VU_OP_BC(MUL, FdFsBc)
	VU_OP(MULq, "MULq", dest, FdFsQ)
	VU_OP(MAXi, "MAXi", dest, FdFsI)
	VU_OP(MULi, "MULi", dest, FdFsI)
	VU_OP(MINIi, "MINIi", dest, FdFsI)
	VU_OP(ADDq, "ADDq", dest, FdFsQ)
	VU_OP(MADDq, "MADDq", dest, FdAccFsQ)
	VU_OP(ADDi, "ADDi", dest, FdFsI)
	VU_OP(MADDi, "MADDi", dest, FdAccFsI)
	VU_OP(SUBq, "SUBq", dest, FdFsQ)
	VU_OP(MSUBq, "MSUBq", dest, FdAccFsQ)
	VU_OP(SUBi, "SUBi", dest, FdFsI)
	VU_OP(MSUBi, "MSUBi", dest, FdAccFsI)
	VU_OP(ADD, "ADD", dest, FdFsFt)
	VU_OP(MADD, "MADD", dest, FdAccFsFt)
	VU_OP(MUL, "MUL", dest, FdFsFt)
	VU_OP(MAX, "MAX", dest, FdFsFt)
	VU_OP(SUB, "SUB", dest, FdFsFt)
	VU_OP(MSUB, "MSUB", dest, FdAccFsFt)
	VU_OP(OPMSUB, "OPMSUB", dest, FdFsFt)
	VU_OP(MINI, "MINI", dest, FdFsFt)
	VU_OP_BC(ADDA, AccFsBc)
	VU_OP_BC(SUBA, AccFsBc)
	VU_OP_BC(MADDA, AccFsBc)
	VU_OP_BC(MSUBA, AccFsBc)
	VU_OP_BC(MULA, AccFsBc)
	VU_OP(ITOF0, "ITOF0", dest, FtFs)
	VU_OP(ITOF4, "ITOF4", dest, FtFs)
	VU_OP(ITOF12, "ITOF12", dest, FtFs)
	VU_OP(ITOF15, "ITOF15", dest, FtFs)
	VU_OP(FTOI0, "FTOI0", dest, FtFs)
	VU_OP(FTOI4, "FTOI4", dest, FtFs)
	VU_OP(FTOI12, "FTOI12", dest, FtFs)
	VU_OP(FTOI15, "FTOI15", dest, FtFs)
	VU_OP(MULAq, "MULAq", dest, AccFsQ)
	VU_OP(ABS, "ABS", dest, FtFs)
	VU_OP(MULAi, "MULAi", dest, AccFsI)
	VU_OP(CLIP, "CLIP", dest, Clip)
	VU_OP(ADDAq, "ADDAq", dest, AccFsQ)
	VU_OP(MADDAq, "MADDAq", dest, AccFsQ)
	VU_OP(ADDAi, "ADDAi", dest, AccFsI)
	VU_OP(MADDAi, "MADDAi", dest, AccFsI)
	VU_OP(SUBAq, "SUBAq", dest, AccFsQ)
	VU_OP(MSUBAq, "MSUBAq", dest, AccFsQ)
	VU_OP(SUBAi, "SUBAi", dest, AccFsI)
	VU_OP(MSUBAi, "MSUBAi", dest, AccFsI)
	VU_OP(ADDA, "ADDA", dest, AccFsFt)
	VU_OP(MADDA, "MADDA", dest, AccFsFt)
	VU_OP(MULA, "MULA", dest, AccFsFt)
	VU_OP(SUBA, "SUBA", dest, AccFsFt)
	VU_OP(MSUBA, "MSUBA", dest, AccFsFt)
	VU_OP(OPMULA, "OPMULA", dest, AccFsFt)
	VU_OP(NOP, "NOP", plain, None)

	// Lower instructions.
	VU_OP(LQ, "LQ", dest, FtIsImm11)
	VU_OP(SQ, "SQ", dest, FsItImm11)
	VU_OP(ILW, "ILW", dest, ItImm11Is)
	VU_OP(ISW, "ISW", dest, ItImm11Is)
	VU_OP(IADDIU, "IADDIU", plain, ItIsImm15)
	VU_OP(ISUBIU, "ISUBIU", plain, ItIsImm15)
	VU_OP(FCEQ, "FCEQ", plain, Vi01Clip)
	VU_OP(FCSET, "FCSET", plain, ClipImm24)
	VU_OP(FCAND, "FCAND", plain, Vi01Imm24)
	VU_OP(FCOR, "FCOR", plain, Vi01Clip)
	VU_OP(FSEQ, "FSEQ", plain, ItStatusImm12)
	VU_OP(FSSET, "FSSET", plain, Status)
	VU_OP(FSAND, "FSAND", plain, ItStatusImm12)
	VU_OP(FSOR, "FSOR", plain, ItStatusImm12)
	VU_OP(FMEQ, "FMEQ", plain, ItMacIs)
	VU_OP(FMAND, "FMAND", plain, ItMacIs)
	VU_OP(FMOR, "FMOR", plain, ItMacIs)
	VU_OP(FCGET, "FCGET", plain, ItClip)
	VU_OP(B, "B", plain, Imm11)
	VU_OP(BAL, "BAL", plain, Imm11It)
	VU_OP(JR, "JR", plain, Is)
	VU_OP(JALR, "JALR", plain, ItIs)
	VU_OP(IBEQ, "IBEQ", plain, Imm11ItIs)
	VU_OP(IBNE, "IBNE", plain, Imm11ItIs)
	VU_OP(IBLTZ, "IBLTZ", plain, Imm11ItIs)
	VU_OP(IBGTZ, "IBGTZ", plain, Imm11ItIs)
	VU_OP(IBLEZ, "IBLEZ", plain, Imm11ItIs)
	// "IBEZ" is this system's own spelling of IBGEZ in trace lines.
	VU_OP(IBGEZ, "IBEZ", plain, Imm11ItIs)
	VU_OP(IADD, "IADD", plain, IdIsIt)
	VU_OP(ISUB, "ISUB", plain, IdIsIt)
	VU_OP(IADDI, "IADDI", plain, ItIsImm5)
	VU_OP(IAND, "IAND", plain, IdIsIt)
	VU_OP(IOR, "IOR", plain, IdIsIt)
	VU_OP(MOVE, nullptr, dest, MoveOrNop)
	VU_OP(MR32, "MR32", dest, FtFs)
	VU_OP(LQI, "LQI", dest, FtIs)
	VU_OP(SQI, "SQI", dest, FsIt)
	VU_OP(LQD, "LQD", dest, FtIs)
	VU_OP(SQD, "SQD", dest, FsIt)
	VU_OP(DIV, "DIV", plain, FsfFtf)
	VU_OP(SQRT, "SQRT", plain, Ftf)
	VU_OP(RSQRT, "RSQRT", plain, FsfFtf)
	VU_OP(WAITQ, "WAITQ", plain, None)
	VU_OP(MTIR, "MTIR", dest, ItFsf)
	VU_OP(MFIR, "MFIR", dest, FtIs)
	VU_OP(ILWR, "ILWR", dest, ItIs)
	VU_OP(ISWR, "ISWR", dest, ItIs)
	VU_OP(RNEXT, "RNEXT", dest, RFt)
	VU_OP(RGET, "RGET", dest, RFt)
	VU_OP(RINIT, "RINIT", dest, RFsf)
	VU_OP(RXOR, "RXOR", dest, RFsf)
	VU_OP(MFP, "MFP", dest, FtP)
	VU_OP(XTOP, "XTOP", plain, It)
	VU_OP(XITOP, "XITOP", plain, It)
	VU_OP(XGKICK, "XGKICK", plain, Is)
	VU_OP(ESADD, "ESADD", plain, FsWhole)
	VU_OP(ERSADD, "ERSADD", plain, FsWhole)
	VU_OP(ELENG, "ELENG", plain, FsWhole)
	VU_OP(ERLENG, "ERLENG", plain, FsWhole)
	VU_OP(EATANxy, "EATANxy", plain, FsWhole)
	VU_OP(EATANxz, "EATANxz", plain, FsWhole)
	VU_OP(ESUM, "ESUM", plain, FsWhole)
	VU_OP(ESQRT, "ESQRT", plain, Fsf)
	VU_OP(ERSQRT, "ERSQRT", plain, Fsf)
	VU_OP(ERCPR, "ERCPR", plain, Fsf)
	VU_OP(WAITP, "WAITP", plain, None)
	VU_OP(ESIN, "ESIN", plain, Fsf)
	VU_OP(EATAN, "EATAN", plain, Fsf)
	VU_OP(EEXP, "EEXP", plain, Fsf)

#undef VU_OP_BC
#undef VU_OP

	template <int Unit>
	constexpr Vu0TraceFormatter BadOp() { return Unit == 0 ? Vu0TraceBadOp : Vu1TraceBadOp; }

	// Vu1TraceFormatter is the same type as Vu0TraceFormatter, so these names match the header's
	// declarations for both units.
	typedef std::array<Vu0TraceFormatter, 32> SpecialRow;
	typedef std::array<SpecialRow, 4> SpecialTable;

	// Both arms are lvalues of one type, so this and the functions like it return the table itself
	// and not a copy.
	template <int Unit>
	const std::array<Vu0TraceFormatter, 64>& UpperTable() { return Unit == 0 ? vu0TraceUpperTable : vu1TraceUpperTable; }
	template <int Unit>
	const SpecialTable& UpperSpecialTable() { return Unit == 0 ? vu0TraceUpperSpecialTable : vu1TraceUpperSpecialTable; }
	template <int Unit>
	const std::array<Vu0TraceFormatter, 64>& LowerOpTable() { return Unit == 0 ? vu0TraceLowerOpTable : vu1TraceLowerOpTable; }
	template <int Unit>
	const SpecialTable& LowerSpecialTable() { return Unit == 0 ? vu0TraceLowerSpecialTable : vu1TraceLowerSpecialTable; }

	// The selecting entries pass the word and pc on; the formatter they reach starts the line.
	template <int Unit>
	const char* SelectUpperSpecial(u32 code, u32 pc) { return UpperSpecialTable<Unit>()[code & 3][(code >> 6) & 0x1f](code, pc); }
	// Indexes are masked to the table's size, so no word can reach past its end.
	template <int Unit>
	const char* SelectLowerOp(u32 code, u32 pc) { return LowerOpTable<Unit>()[code & 0x3f](code, pc); }
	// Word 0x8000033c shows the full path: code >> 25 is 0x40, which leads to the lower OP table;
	// code & 0x3f is 0x3c, which leads here; then code & 3 is 0 and bits 10 to 6 are 12, giving
	// entry [0][12].
	template <int Unit>
	const char* SelectLowerSpecial(u32 code, u32 pc) { return LowerSpecialTable<Unit>()[code & 3][(code >> 6) & 0x1f](code, pc); }

	// The builders store the exported functions and not the Select templates, so a table entry can
	// be compared with the names in the header.
	template <int Unit>
	constexpr Vu0TraceFormatter UpperSpecial() { return Unit == 0 ? Vu0TraceUpperSpecial : Vu1TraceUpperSpecial; }
	template <int Unit>
	constexpr Vu0TraceFormatter LowerOp() { return Unit == 0 ? Vu0TraceLowerOp : Vu1TraceLowerOp; }
	template <int Unit>
	constexpr Vu0TraceFormatter LowerSpecial() { return Unit == 0 ? Vu0TraceLowerSpecial : Vu1TraceLowerSpecial; }

	typedef SlotTableEntry<Vu0TraceFormatter> Slot;
#define VU_TRACE_SLOT(name, slot, usage, mode, kind) Slot{slot, Format<Unit, trace##name>},

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 64> BuildUpperTable()
	{
		// Slots 0x3c to 0x3f share one selector because their low two bits are the row it reads: a
		// word ending in 0x3e goes to row 2.
		return BuildSlotTable<64>(BadOp<Unit>(), {VU_UPPER_OPS(VU_TRACE_SLOT)},
			{SlotTableRange<Vu0TraceFormatter>{0x3c, 0x3f, UpperSpecial<Unit>()}});
	}

	template <int Unit>
	constexpr SpecialTable BuildUpperSpecialTable()
	{
		// Built flat with 128 slots, then cut into the four rows of 32 that the selector indexes.
		return vuSplitSubTables(BuildSlotTable<128>(BadOp<Unit>(), {VU_UPPER_FD_OPS(VU_TRACE_SLOT)}));
	}

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 128> BuildLowerTable()
	{
		// Slot 0x40 is the value of code >> 25 when bit 31 alone is set among the top seven. It
		// holds no instruction itself but leads on to the lower OP table.
		return BuildSlotTable<128>(BadOp<Unit>(), {VU_LOWER_OPS(VU_TRACE_SLOT) Slot{0x40, LowerOp<Unit>()}});
	}

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 64> BuildLowerOpTable()
	{
		return BuildSlotTable<64>(BadOp<Unit>(), {VU_LOWER_SPECIAL1_OPS(VU_TRACE_SLOT)},
			{SlotTableRange<Vu0TraceFormatter>{0x3c, 0x3f, LowerSpecial<Unit>()}});
	}

	template <int Unit>
	constexpr SpecialTable BuildLowerSpecialTable()
	{
		return vuSplitSubTables(BuildSlotTable<128>(BadOp<Unit>(), {VU_LOWER_SPECIAL2_OPS(VU_TRACE_SLOT)}));
	}

#undef VU_TRACE_SLOT

	// The flag is read on each call, so tracing can be switched between two instructions.
	template <int Unit>
	const char* TraceUpper(bool active, std::string& text, u32 code, u32 pc)
	{
		if (!active)
		{
			// Clearing drops the last traced line, so a caller gets an empty string and never a
			// stale line or a null pointer.
			text.clear();
			return text.c_str();
		}
		return UpperTable<Unit>()[code & 0x3f](code, pc);
	}

	template <int Unit>
	const char* TraceLower(bool active, std::string& text, u32 code, u32 pc)
	{
		if (!active)
		{
			text.clear();
			return text.c_str();
		}
		// Shifting a 32-bit word right by 25 leaves 0 to 127, exactly the table's range, so no
		// mask is needed.
		return (Unit == 0 ? vu0TraceLowerTable : vu1TraceLowerTable)[code >> 25](code, pc);
	}
}

// The selectors stored here read other tables of this group only when called, so the order of
// these definitions does not matter to them.
const std::array<Vu0TraceFormatter, 64> vu0TraceUpperTable = BuildUpperTable<0>();
const SpecialTable vu0TraceUpperSpecialTable = BuildUpperSpecialTable<0>();
const std::array<Vu0TraceFormatter, 128> vu0TraceLowerTable = BuildLowerTable<0>();
const std::array<Vu0TraceFormatter, 64> vu0TraceLowerOpTable = BuildLowerOpTable<0>();
const SpecialTable vu0TraceLowerSpecialTable = BuildLowerSpecialTable<0>();

const std::array<Vu1TraceFormatter, 64> vu1TraceUpperTable = BuildUpperTable<1>();
const SpecialTable vu1TraceUpperSpecialTable = BuildUpperSpecialTable<1>();
const std::array<Vu1TraceFormatter, 128> vu1TraceLowerTable = BuildLowerTable<1>();
const std::array<Vu1TraceFormatter, 64> vu1TraceLowerOpTable = BuildLowerOpTable<1>();
const SpecialTable vu1TraceLowerSpecialTable = BuildLowerSpecialTable<1>();

// These give the selectors external names. The builders take their addresses earlier, which works
// because the header declares them.
const char* Vu0TraceUpperSpecial(u32 code, u32 pc) { return SelectUpperSpecial<0>(code, pc); }
const char* Vu0TraceLowerOp(u32 code, u32 pc) { return SelectLowerOp<0>(code, pc); }
const char* Vu0TraceLowerSpecial(u32 code, u32 pc) { return SelectLowerSpecial<0>(code, pc); }
const char* Vu1TraceUpperSpecial(u32 code, u32 pc) { return SelectUpperSpecial<1>(code, pc); }
const char* Vu1TraceLowerOp(u32 code, u32 pc) { return SelectLowerOp<1>(code, pc); }
const char* Vu1TraceLowerSpecial(u32 code, u32 pc) { return SelectLowerSpecial<1>(code, pc); }

const char* Vu0TraceBadOp(u32 code, u32 pc) { return Format<0, badOp>(code, pc); }
const char* Vu1TraceBadOp(u32 code, u32 pc) { return Format<1, badOp>(code, pc); }

// Flag and text must belong to the same unit as the template argument, since the formatters write
// to the unit's own string whatever is passed here.
const char* Vu0TraceUpper(u32 code, u32 pc) { return TraceUpper<0>(vu0TraceActive, vu0TraceText, code, pc); }
const char* Vu0TraceLower(u32 code, u32 pc) { return TraceLower<0>(vu0TraceActive, vu0TraceText, code, pc); }
const char* Vu1TraceUpper(u32 code, u32 pc) { return TraceUpper<1>(vu1TraceActive, vu1TraceText, code, pc); }
const char* Vu1TraceLower(u32 code, u32 pc) { return TraceLower<1>(vu1TraceActive, vu1TraceText, code, pc); }
