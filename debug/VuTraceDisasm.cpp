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

std::string vu0TraceText;
std::string vu1TraceText;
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
	const u32 elementW = 3;

	u32 Fd(u32 code) { return (code >> 6) & 31; }
	u32 Fs(u32 code) { return (code >> 11) & 31; }
	u32 Ft(u32 code) { return (code >> 16) & 31; }
	u32 Fsf(u32 code) { return (code >> 21) & 3; }
	u32 Ftf(u32 code) { return (code >> 23) & 3; }
	u32 Bc(u32 code) { return code & 3; }
	s32 Imm5(u32 code) { return static_cast<s32>(code << 21) >> 27; }
	s32 Imm11(u32 code) { return static_cast<s32>(code << 21) >> 21; }
	u32 Imm12(u32 code) { return ((code >> 10) & 0x800) | (code & 0x7ff); }
	u32 Imm15(u32 code) { return ((code >> 10) & 0x7800) | (code & 0x7ff); }
	u32 Imm24(u32 code) { return code & 0xffffff; }

	// One line being built: whose registers it shows, and how.
	struct VuLine
	{
		std::string& out;
		const VuRegisters& regs;
		bool values; // false: VU1's name-only mode
		bool vu1;
	};

	// VU1 shows register values only while its interpreter runs it; the values a recompiler keeps
	// in host registers are not in vu1Regs. No provider is chosen before the first reset.
	bool Vu1ShowsValues() { return vu1ActiveCpu != nullptr && vu1ActiveCpu->isInterpreter; }

	template <int Unit>
	VuLine StartLine(u32 code, u32 pc)
	{
		if (Unit == 0)
		{
			StdStringFormat(vu0TraceText, "%8.8x %8.8x:", pc, code);
			return {vu0TraceText, vu0Regs, true, false};
		}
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
		char text[24];
		std::size_t length = std::strlen(mnemonic);
		std::memcpy(text, mnemonic, length);
		if (dest)
		{
			text[length++] = '.';
			for (u32 element = 0; element < 4; ++element)
			{
				if (code & (0x01000000 >> element))
					text[length++] = "xyzw"[element];
			}
		}
		text[length] = 0;
		StdStringAppendFormat(l.out, l.vu1 ? " %-12s" : " %-7s,", text);
	}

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

	void Decimal(VuLine& l, s32 value) { StdStringAppendFormat(l.out, " %d,", value); }

	// Operand patterns.
	void None(VuLine&, u32) {}
	void FdFsFt(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Vf(l, Ft(code)); }
	void FdFsI(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), I(l); }
	void FdFsQ(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Q(l); }
	void FdFsBc(VuLine& l, u32 code) { Vf(l, Fd(code)), Vf(l, Fs(code)), Component(l, Bc(code), Ft(code)); }
	void AccFsFt(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Vf(l, Ft(code)); }
	void AccFsI(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), I(l); }
	void AccFsQ(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Q(l); }
	void AccFsBc(VuLine& l, u32 code) { Acc(l), Vf(l, Fs(code)), Component(l, Bc(code), Ft(code)); }
	void FdAccFsFt(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsFt(l, code); }
	void FdAccFsI(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsI(l, code); }
	void FdAccFsQ(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsQ(l, code); }
	void FdAccFsBc(VuLine& l, u32 code) { Vf(l, Fd(code)), AccFsBc(l, code); }
	void FtFs(VuLine& l, u32 code) { Vf(l, Ft(code)), Vf(l, Fs(code)); }
	void Clip(VuLine& l, u32 code) { Vf(l, Fs(code)), Component(l, elementW, Ft(code)); }
	void FtIsImm11(VuLine& l, u32 code) { Vf(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, Imm11(code)); }
	void FtIs(VuLine& l, u32 code) { Vf(l, Ft(code)), Vi(l, Fs(code)); }
	void FsItImm11(VuLine& l, u32 code) { Vf(l, Fs(code)), Vi(l, Ft(code)), Decimal(l, Imm11(code)); }
	void FsIt(VuLine& l, u32 code) { Vf(l, Fs(code)), Vi(l, Ft(code)); }
	void ItImm11Is(VuLine& l, u32 code) { Vi(l, Ft(code)), Decimal(l, Imm11(code)), Vi(l, Fs(code)); }
	void ItIs(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)); }
	void ItFsf(VuLine& l, u32 code) { Vi(l, Ft(code)), Field(l, Fsf(code), Fs(code)); }
	void FtP(VuLine& l, u32 code) { Vf(l, Ft(code)), Control(l, viP, "*RES*"); }
	void RFsf(VuLine& l, u32 code) { Control(l, viR, "R"), Field(l, Fsf(code), Fs(code)); }
	void RFt(VuLine& l, u32 code) { Control(l, viR, "R"), Vf(l, Ft(code)); }
	void FsfFtf(VuLine& l, u32 code) { Field(l, Fsf(code), Fs(code)), Field(l, Ftf(code), Ft(code)); }
	void Ftf(VuLine& l, u32 code) { Field(l, Ftf(code), Ft(code)); }
	void FsWhole(VuLine& l, u32 code) { Vf(l, Fs(code)); }
	void Fsf(VuLine& l, u32 code) { Field(l, Fsf(code), Fs(code)); }
	void IdIsIt(VuLine& l, u32 code) { Vi(l, Fd(code)), Vi(l, Fs(code)), Vi(l, Ft(code)); }
	void ItIsImm5(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, Imm5(code)); }
	void ItIsImm15(VuLine& l, u32 code) { Vi(l, Ft(code)), Vi(l, Fs(code)), Decimal(l, static_cast<s32>(Imm15(code))); }
	void ItStatusImm12(VuLine& l, u32 code) { Vi(l, Ft(code)), Control(l, viStatus, "Status"), StdStringAppendFormat(l.out, " %.3x,", Imm12(code)); }
	void Status(VuLine& l, u32) { Control(l, viStatus, "Status"); }
	void ItMacIs(VuLine& l, u32 code) { Vi(l, Ft(code)), Control(l, viMac, "MAC"), Vi(l, Fs(code)); }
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
		void (*operands)(VuLine& l, u32 code);
	};

	template <int Unit, const VuTraceOp& op>
	const char* Format(u32 code, u32 pc)
	{
		VuLine line = StartLine<Unit>(code, pc);
		if (op.mnemonic)
			Mnemonic(line, op.mnemonic, op.dest, code);
		op.operands(line, code);
		return line.out.c_str();
	}

	const bool dest = true;
	const bool plain = false;

#define VU_OP(id, mnemonic, hasDest, operands) constexpr VuTraceOp id{mnemonic, hasDest, operands};
// A broadcast family: one record per element, the element being the word's bc field.
#define VU_OP_BC(id, mnemonic, operands) \
	VU_OP(id##X, mnemonic "x", dest, operands) \
	VU_OP(id##Y, mnemonic "y", dest, operands) \
	VU_OP(id##Z, mnemonic "z", dest, operands) \
	VU_OP(id##W, mnemonic "w", dest, operands)

	VU_OP(badOp, "*** Bad OP ***", plain, None)

	// Upper instructions.
	VU_OP_BC(addBc, "ADD", FdFsBc)
	VU_OP_BC(subBc, "SUB", FdFsBc)
	VU_OP_BC(maddBc, "MADD", FdAccFsBc)
	VU_OP_BC(msubBc, "MSUB", FdAccFsBc)
	VU_OP_BC(maxBc, "MAX", FdFsBc)
	VU_OP_BC(miniBc, "MINI", FdFsBc)
	VU_OP_BC(mulBc, "MUL", FdFsBc)
	VU_OP(mulq, "MULq", dest, FdFsQ)
	VU_OP(maxi, "MAXi", dest, FdFsI)
	VU_OP(muli, "MULi", dest, FdFsI)
	VU_OP(minii, "MINIi", dest, FdFsI)
	VU_OP(addq, "ADDq", dest, FdFsQ)
	VU_OP(maddq, "MADDq", dest, FdAccFsQ)
	VU_OP(addi, "ADDi", dest, FdFsI)
	VU_OP(maddi, "MADDi", dest, FdAccFsI)
	VU_OP(subq, "SUBq", dest, FdFsQ)
	VU_OP(msubq, "MSUBq", dest, FdAccFsQ)
	VU_OP(subi, "SUBi", dest, FdFsI)
	VU_OP(msubi, "MSUBi", dest, FdAccFsI)
	VU_OP(add, "ADD", dest, FdFsFt)
	VU_OP(madd, "MADD", dest, FdAccFsFt)
	VU_OP(mul, "MUL", dest, FdFsFt)
	VU_OP(max, "MAX", dest, FdFsFt)
	VU_OP(sub, "SUB", dest, FdFsFt)
	VU_OP(msub, "MSUB", dest, FdAccFsFt)
	VU_OP(opmsub, "OPMSUB", dest, FdFsFt)
	VU_OP(mini, "MINI", dest, FdFsFt)
	VU_OP_BC(addaBc, "ADDA", AccFsBc)
	VU_OP_BC(subaBc, "SUBA", AccFsBc)
	VU_OP_BC(maddaBc, "MADDA", AccFsBc)
	VU_OP_BC(msubaBc, "MSUBA", AccFsBc)
	VU_OP_BC(mulaBc, "MULA", AccFsBc)
	VU_OP(itof0, "ITOF0", dest, FtFs)
	VU_OP(itof4, "ITOF4", dest, FtFs)
	VU_OP(itof12, "ITOF12", dest, FtFs)
	VU_OP(itof15, "ITOF15", dest, FtFs)
	VU_OP(ftoi0, "FTOI0", dest, FtFs)
	VU_OP(ftoi4, "FTOI4", dest, FtFs)
	VU_OP(ftoi12, "FTOI12", dest, FtFs)
	VU_OP(ftoi15, "FTOI15", dest, FtFs)
	VU_OP(mulaq, "MULAq", dest, AccFsQ)
	VU_OP(abs, "ABS", dest, FtFs)
	VU_OP(mulai, "MULAi", dest, AccFsI)
	VU_OP(clip, "CLIP", dest, Clip)
	VU_OP(addaq, "ADDAq", dest, AccFsQ)
	VU_OP(maddaq, "MADDAq", dest, AccFsQ)
	VU_OP(addai, "ADDAi", dest, AccFsI)
	VU_OP(maddai, "MADDAi", dest, AccFsI)
	VU_OP(subaq, "SUBAq", dest, AccFsQ)
	VU_OP(msubaq, "MSUBAq", dest, AccFsQ)
	VU_OP(subai, "SUBAi", dest, AccFsI)
	VU_OP(msubai, "MSUBAi", dest, AccFsI)
	VU_OP(adda, "ADDA", dest, AccFsFt)
	VU_OP(madda, "MADDA", dest, AccFsFt)
	VU_OP(mula, "MULA", dest, AccFsFt)
	VU_OP(suba, "SUBA", dest, AccFsFt)
	VU_OP(msuba, "MSUBA", dest, AccFsFt)
	VU_OP(opmula, "OPMULA", dest, AccFsFt)
	VU_OP(nop, "NOP", plain, None)

	// Lower instructions.
	VU_OP(lq, "LQ", dest, FtIsImm11)
	VU_OP(sq, "SQ", dest, FsItImm11)
	VU_OP(ilw, "ILW", dest, ItImm11Is)
	VU_OP(isw, "ISW", dest, ItImm11Is)
	VU_OP(iaddiu, "IADDIU", plain, ItIsImm15)
	VU_OP(isubiu, "ISUBIU", plain, ItIsImm15)
	VU_OP(fceq, "FCEQ", plain, Vi01Clip)
	VU_OP(fcset, "FCSET", plain, ClipImm24)
	VU_OP(fcand, "FCAND", plain, Vi01Imm24)
	VU_OP(fcor, "FCOR", plain, Vi01Clip)
	VU_OP(fseq, "FSEQ", plain, ItStatusImm12)
	VU_OP(fsset, "FSSET", plain, Status)
	VU_OP(fsand, "FSAND", plain, ItStatusImm12)
	VU_OP(fsor, "FSOR", plain, ItStatusImm12)
	VU_OP(fmeq, "FMEQ", plain, ItMacIs)
	VU_OP(fmand, "FMAND", plain, ItMacIs)
	VU_OP(fmor, "FMOR", plain, ItMacIs)
	VU_OP(fcget, "FCGET", plain, ItClip)
	VU_OP(b, "B", plain, Imm11)
	VU_OP(bal, "BAL", plain, Imm11It)
	VU_OP(jr, "JR", plain, Is)
	VU_OP(jalr, "JALR", plain, ItIs)
	VU_OP(ibeq, "IBEQ", plain, Imm11ItIs)
	VU_OP(ibne, "IBNE", plain, Imm11ItIs)
	VU_OP(ibltz, "IBLTZ", plain, Imm11ItIs)
	VU_OP(ibgtz, "IBGTZ", plain, Imm11ItIs)
	VU_OP(iblez, "IBLEZ", plain, Imm11ItIs)
	// "IBEZ" is this system's own spelling of IBGEZ in trace lines.
	VU_OP(ibez, "IBEZ", plain, Imm11ItIs)
	VU_OP(iadd, "IADD", plain, IdIsIt)
	VU_OP(isub, "ISUB", plain, IdIsIt)
	VU_OP(iaddi, "IADDI", plain, ItIsImm5)
	VU_OP(iand, "IAND", plain, IdIsIt)
	VU_OP(ior, "IOR", plain, IdIsIt)
	VU_OP(moveOrNop, nullptr, dest, MoveOrNop)
	VU_OP(mr32, "MR32", dest, FtFs)
	VU_OP(lqi, "LQI", dest, FtIs)
	VU_OP(sqi, "SQI", dest, FsIt)
	VU_OP(lqd, "LQD", dest, FtIs)
	VU_OP(sqd, "SQD", dest, FsIt)
	VU_OP(div, "DIV", plain, FsfFtf)
	VU_OP(sqrt, "SQRT", plain, Ftf)
	VU_OP(rsqrt, "RSQRT", plain, FsfFtf)
	VU_OP(waitq, "WAITQ", plain, None)
	VU_OP(mtir, "MTIR", dest, ItFsf)
	VU_OP(mfir, "MFIR", dest, FtIs)
	VU_OP(ilwr, "ILWR", dest, ItIs)
	VU_OP(iswr, "ISWR", dest, ItIs)
	VU_OP(rnext, "RNEXT", dest, RFt)
	VU_OP(rget, "RGET", dest, RFt)
	VU_OP(rinit, "RINIT", dest, RFsf)
	VU_OP(rxor, "RXOR", dest, RFsf)
	VU_OP(mfp, "MFP", dest, FtP)
	VU_OP(xtop, "XTOP", plain, It)
	VU_OP(xitop, "XITOP", plain, It)
	VU_OP(xgkick, "XGKICK", plain, Is)
	VU_OP(esadd, "ESADD", plain, FsWhole)
	VU_OP(ersadd, "ERSADD", plain, FsWhole)
	VU_OP(eleng, "ELENG", plain, FsWhole)
	VU_OP(erleng, "ERLENG", plain, FsWhole)
	VU_OP(eatanxy, "EATANxy", plain, FsWhole)
	VU_OP(eatanxz, "EATANxz", plain, FsWhole)
	VU_OP(esum, "ESUM", plain, FsWhole)
	VU_OP(esqrt, "ESQRT", plain, Fsf)
	VU_OP(ersqrt, "ERSQRT", plain, Fsf)
	VU_OP(ercpr, "ERCPR", plain, Fsf)
	VU_OP(waitp, "WAITP", plain, None)
	VU_OP(esin, "ESIN", plain, Fsf)
	VU_OP(eatan, "EATAN", plain, Fsf)
	VU_OP(eexp, "EEXP", plain, Fsf)

#undef VU_OP_BC
#undef VU_OP

	template <int Unit>
	constexpr Vu0TraceFormatter BadOp() { return Unit == 0 ? Vu0TraceBadOp : Vu1TraceBadOp; }

	typedef std::array<Vu0TraceFormatter, 32> SpecialRow;
	typedef std::array<SpecialRow, 4> SpecialTable;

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
	template <int Unit>
	const char* SelectLowerOp(u32 code, u32 pc) { return LowerOpTable<Unit>()[code & 0x3f](code, pc); }
	template <int Unit>
	const char* SelectLowerSpecial(u32 code, u32 pc) { return LowerSpecialTable<Unit>()[code & 3][(code >> 6) & 0x1f](code, pc); }

	template <int Unit>
	constexpr Vu0TraceFormatter UpperSpecial() { return Unit == 0 ? Vu0TraceUpperSpecial : Vu1TraceUpperSpecial; }
	template <int Unit>
	constexpr Vu0TraceFormatter LowerOp() { return Unit == 0 ? Vu0TraceLowerOp : Vu1TraceLowerOp; }
	template <int Unit>
	constexpr Vu0TraceFormatter LowerSpecial() { return Unit == 0 ? Vu0TraceLowerSpecial : Vu1TraceLowerSpecial; }

#define VU_SLOT(index, op) SlotTableEntry<Vu0TraceFormatter>{index, Format<Unit, op>}
#define VU_SLOT_BC(first, op) VU_SLOT(first, op##X), VU_SLOT(first + 1, op##Y), VU_SLOT(first + 2, op##Z), VU_SLOT(first + 3, op##W)

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 64> BuildUpperTable()
	{
		return BuildSlotTable<64>(BadOp<Unit>(), {
			VU_SLOT_BC(0x00, addBc), VU_SLOT_BC(0x04, subBc), VU_SLOT_BC(0x08, maddBc), VU_SLOT_BC(0x0c, msubBc),
			VU_SLOT_BC(0x10, maxBc), VU_SLOT_BC(0x14, miniBc), VU_SLOT_BC(0x18, mulBc),
			VU_SLOT(0x1c, mulq), VU_SLOT(0x1d, maxi), VU_SLOT(0x1e, muli), VU_SLOT(0x1f, minii),
			VU_SLOT(0x20, addq), VU_SLOT(0x21, maddq), VU_SLOT(0x22, addi), VU_SLOT(0x23, maddi),
			VU_SLOT(0x24, subq), VU_SLOT(0x25, msubq), VU_SLOT(0x26, subi), VU_SLOT(0x27, msubi),
			VU_SLOT(0x28, add), VU_SLOT(0x29, madd), VU_SLOT(0x2a, mul), VU_SLOT(0x2b, max),
			VU_SLOT(0x2c, sub), VU_SLOT(0x2d, msub), VU_SLOT(0x2e, opmsub), VU_SLOT(0x2f, mini),
		}, { SlotTableRange<Vu0TraceFormatter>{0x3c, 0x3f, UpperSpecial<Unit>()} });
	}

	template <int Unit>
	constexpr SpecialTable BuildUpperSpecialTable()
	{
		return {
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(0, addaBcX), VU_SLOT(1, subaBcX), VU_SLOT(2, maddaBcX), VU_SLOT(3, msubaBcX), VU_SLOT(4, itof0),
				VU_SLOT(5, ftoi0), VU_SLOT(6, mulaBcX), VU_SLOT(7, mulaq), VU_SLOT(8, addaq), VU_SLOT(9, subaq),
				VU_SLOT(10, adda), VU_SLOT(11, suba),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(0, addaBcY), VU_SLOT(1, subaBcY), VU_SLOT(2, maddaBcY), VU_SLOT(3, msubaBcY), VU_SLOT(4, itof4),
				VU_SLOT(5, ftoi4), VU_SLOT(6, mulaBcY), VU_SLOT(7, abs), VU_SLOT(8, maddaq), VU_SLOT(9, msubaq),
				VU_SLOT(10, madda), VU_SLOT(11, msuba),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(0, addaBcZ), VU_SLOT(1, subaBcZ), VU_SLOT(2, maddaBcZ), VU_SLOT(3, msubaBcZ), VU_SLOT(4, itof12),
				VU_SLOT(5, ftoi12), VU_SLOT(6, mulaBcZ), VU_SLOT(7, mulai), VU_SLOT(8, addai), VU_SLOT(9, subai),
				VU_SLOT(10, mula), VU_SLOT(11, opmula),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(0, addaBcW), VU_SLOT(1, subaBcW), VU_SLOT(2, maddaBcW), VU_SLOT(3, msubaBcW), VU_SLOT(4, itof15),
				VU_SLOT(5, ftoi15), VU_SLOT(6, mulaBcW), VU_SLOT(7, clip), VU_SLOT(8, maddai), VU_SLOT(9, msubai),
				VU_SLOT(11, nop),
			}),
		};
	}

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 128> BuildLowerTable()
	{
		return BuildSlotTable<128>(BadOp<Unit>(), {
			VU_SLOT(0x00, lq), VU_SLOT(0x01, sq), VU_SLOT(0x04, ilw), VU_SLOT(0x05, isw),
			VU_SLOT(0x08, iaddiu), VU_SLOT(0x09, isubiu),
			VU_SLOT(0x10, fceq), VU_SLOT(0x11, fcset), VU_SLOT(0x12, fcand), VU_SLOT(0x13, fcor),
			VU_SLOT(0x14, fseq), VU_SLOT(0x15, fsset), VU_SLOT(0x16, fsand), VU_SLOT(0x17, fsor),
			VU_SLOT(0x18, fmeq), VU_SLOT(0x1a, fmand), VU_SLOT(0x1b, fmor), VU_SLOT(0x1c, fcget),
			VU_SLOT(0x20, b), VU_SLOT(0x21, bal), VU_SLOT(0x24, jr), VU_SLOT(0x25, jalr),
			VU_SLOT(0x28, ibeq), VU_SLOT(0x29, ibne), VU_SLOT(0x2c, ibltz), VU_SLOT(0x2d, ibgtz),
			VU_SLOT(0x2e, iblez), VU_SLOT(0x2f, ibez),
			SlotTableEntry<Vu0TraceFormatter>{0x40, LowerOp<Unit>()},
		});
	}

	template <int Unit>
	constexpr std::array<Vu0TraceFormatter, 64> BuildLowerOpTable()
	{
		return BuildSlotTable<64>(BadOp<Unit>(), {
			VU_SLOT(0x30, iadd), VU_SLOT(0x31, isub), VU_SLOT(0x32, iaddi), VU_SLOT(0x34, iand), VU_SLOT(0x35, ior),
		}, { SlotTableRange<Vu0TraceFormatter>{0x3c, 0x3f, LowerSpecial<Unit>()} });
	}

	template <int Unit>
	constexpr SpecialTable BuildLowerSpecialTable()
	{
		return {
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(12, moveOrNop), VU_SLOT(13, lqi), VU_SLOT(14, div), VU_SLOT(15, mtir), VU_SLOT(16, rnext),
				VU_SLOT(25, mfp), VU_SLOT(26, xtop), VU_SLOT(27, xgkick), VU_SLOT(28, esadd), VU_SLOT(29, eatanxy),
				VU_SLOT(30, esqrt), VU_SLOT(31, esin),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(12, mr32), VU_SLOT(13, sqi), VU_SLOT(14, sqrt), VU_SLOT(15, mfir), VU_SLOT(16, rget),
				VU_SLOT(26, xitop), VU_SLOT(28, ersadd), VU_SLOT(29, eatanxz), VU_SLOT(30, ersqrt), VU_SLOT(31, eatan),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(13, lqd), VU_SLOT(14, rsqrt), VU_SLOT(15, ilwr), VU_SLOT(16, rinit), VU_SLOT(28, eleng),
				VU_SLOT(29, esum), VU_SLOT(30, ercpr), VU_SLOT(31, eexp),
			}),
			BuildSlotTable<32>(BadOp<Unit>(), {
				VU_SLOT(13, sqd), VU_SLOT(14, waitq), VU_SLOT(15, iswr), VU_SLOT(16, rxor), VU_SLOT(28, erleng),
				VU_SLOT(30, waitp),
			}),
		};
	}

#undef VU_SLOT_BC
#undef VU_SLOT

	template <int Unit>
	const char* TraceUpper(bool active, std::string& text, u32 code, u32 pc)
	{
		if (!active)
		{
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
		return (Unit == 0 ? vu0TraceLowerTable : vu1TraceLowerTable)[code >> 25](code, pc);
	}
}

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

const char* Vu0TraceUpperSpecial(u32 code, u32 pc) { return SelectUpperSpecial<0>(code, pc); }
const char* Vu0TraceLowerOp(u32 code, u32 pc) { return SelectLowerOp<0>(code, pc); }
const char* Vu0TraceLowerSpecial(u32 code, u32 pc) { return SelectLowerSpecial<0>(code, pc); }
const char* Vu1TraceUpperSpecial(u32 code, u32 pc) { return SelectUpperSpecial<1>(code, pc); }
const char* Vu1TraceLowerOp(u32 code, u32 pc) { return SelectLowerOp<1>(code, pc); }
const char* Vu1TraceLowerSpecial(u32 code, u32 pc) { return SelectLowerSpecial<1>(code, pc); }

const char* Vu0TraceBadOp(u32 code, u32 pc) { return Format<0, badOp>(code, pc); }
const char* Vu1TraceBadOp(u32 code, u32 pc) { return Format<1, badOp>(code, pc); }

const char* Vu0TraceUpper(u32 code, u32 pc) { return TraceUpper<0>(vu0TraceActive, vu0TraceText, code, pc); }
const char* Vu0TraceLower(u32 code, u32 pc) { return TraceLower<0>(vu0TraceActive, vu0TraceText, code, pc); }
const char* Vu1TraceUpper(u32 code, u32 pc) { return TraceUpper<1>(vu1TraceActive, vu1TraceText, code, pc); }
const char* Vu1TraceLower(u32 code, u32 pc) { return TraceLower<1>(vu1TraceActive, vu1TraceText, code, pc); }
