// R5900 trace disassembler, MMI and COP2 (VU0 macro mode): their formatters, the VU0 operand
// forms and the dispatch tables below the main table's MMI, COP2, LQC2 and SQC2 slots.
#include "Utilities/SlotTable.h"
#include "R5900TraceForms.h"
#include "VuTraceForms.h"
#include "VuOps.h"

// Formats the R5900's MMI and COP2 words as trace lines, with live VU0 values for the VU0 operands
// that a line shows. MMI formatters are reached from the main dispatch tables, while
// R5900TraceDisasmCop2 takes each COP2 word and walks up to three tables of this file: by rs, then
// by rt for the BC2 branches or by the low six bits for the macro instructions, and from there by
// sa and the low two bits. Each step passes the word on unchanged, and slots without a row end in
// the bad-op formatter. Many formatters have an empty operand list.
const char* const traceVfNames[32] = {
	"VF00", "VF01", "VF02", "VF03", "VF04", "VF05", "VF06", "VF07",
	"VF08", "VF09", "VF10", "VF11", "VF12", "VF13", "VF14", "VF15",
	"VF16", "VF17", "VF18", "VF19", "VF20", "VF21", "VF22", "VF23",
	"VF24", "VF25", "VF26", "VF27", "VF28", "VF29", "VF30", "VF31"};

const char* const traceViNames[32] = {
	"VI00", "VI01", "VI02", "VI03", "VI04", "VI05", "VI06", "VI07",
	"VI08", "VI09", "VI10", "VI11", "VI12", "VI13", "VI14", "VI15",
	"Status", "MAC", "Clip", "*RES*", "R", "I", "Q", "*RES*",
	"*RES*", "*RES*", "TPC", "CMSAR0", "FBRST", "VPU-STAT", "*RES*", "CMSAR1"};

// Same order as VuComponent: 0 is x and 3 is w.
const char* const traceComponentNames[4] = {"x", "y", "z", "w"};

namespace R5900Trace
{
	// VU0 registers by number: I and Q are floats held in VI slots 21 and 22.
	static const u32 vuRegI = 21;
	static const u32 vuRegQ = 22;
	// The order has to stay, as the values 0 to 3 match the two-bit component field that VuSqrt
	// reads from the word.
	enum VuComponent
	{
		VuX,
		VuY,
		VuZ,
		VuW,
	};

	void VuVi(std::string& out, u32 reg) { VuTraceWord(out, vu0Regs.VI[reg].UL[0], traceViNames[reg]); }
	void VuVf(std::string& out, u32 reg) { VuTraceVector(out, vu0Regs.VF[reg], traceVfNames[reg]); }
	void VuAcc(std::string& out) { VuTraceVector(out, vu0Regs.ACC, "ACC"); }
	// For broadcast forms such as VMADDy, where one component of ft is applied to the fields of
	// fs: the caller names the component, because it is part of the opcode and not of an operand
	// field.
	void VuComp(std::string& out, u32 component, u32 reg) { VuTraceComponent(out, vu0Regs.VF[reg], component, traceVfNames[reg]); }
	void VuQ(std::string& out) { VuTraceScalar(out, vu0Regs.VI[vuRegQ].F[0], "Q"); }
	void VuI(std::string& out) { VuTraceScalar(out, vu0Regs.VI[vuRegI].F[0], "I"); }

	// VSQRT picks its component of ft with a field of the word, unlike the broadcast forms, whose
	// opcode fixes it. Q is only named, without a value.
	void VuSqrt(std::string& out, u32 code)
	{
		const u32 ft = Rt(code);
		out += "Q ";
		// Bits 23 and 24 select the component: 0 is x and 3 is w, so a word with bit 24 set and
		// bit 23 clear shows z of ft.
		VuTraceField(out, vu0Regs.VF[ft], (code >> 23) & 3, traceVfNames[ft]);
	}

	// Declared ahead because of a cycle: the tables below store these functions, and the functions
	// index those tables.
	static void R5900TraceDisasmBc2(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code);

	// The multiply-adds, the HI1/LO1 moves, the pipeline-1 divides, PLZCW, PMFHL, PMTHL and the
	// constant shifts have no line of their own: they show as bad words.
#define R5900_TRACE_NO_LINE(routine) \
	void routine(std::string& out, u32 code) { R5900TraceDisasmBadOp(out, code); }
	// These still need a function each, because the dispatch rows name a formatter for every
	// instruction in the shared list. They are not static, since the tables that hold them are
	// built outside this file. Giving one a real line means replacing its entry here with an
	// R5900_TRACE_OP; keeping both would define it twice.
	R5900_TRACE_NO_LINE(MADD)
	R5900_TRACE_NO_LINE(MADDU)
	R5900_TRACE_NO_LINE(PLZCW)
	R5900_TRACE_NO_LINE(MFHI1)
	R5900_TRACE_NO_LINE(MTHI1)
	R5900_TRACE_NO_LINE(MFLO1)
	R5900_TRACE_NO_LINE(MTLO1)
	R5900_TRACE_NO_LINE(DIV1)
	R5900_TRACE_NO_LINE(DIVU1)
	R5900_TRACE_NO_LINE(MADD1)
	R5900_TRACE_NO_LINE(MADDU1)
	R5900_TRACE_NO_LINE(PMFHL)
	R5900_TRACE_NO_LINE(PMTHL)
	R5900_TRACE_NO_LINE(PSLLH)
	R5900_TRACE_NO_LINE(PSRLH)
	R5900_TRACE_NO_LINE(PSRAH)
	R5900_TRACE_NO_LINE(PSLLW)
	R5900_TRACE_NO_LINE(PSRLW)
	R5900_TRACE_NO_LINE(PSRAW)
#undef R5900_TRACE_NO_LINE

	R5900_TRACE_OP(MULT1, "MULT1", )
	R5900_TRACE_OP(MULTU1, "MULTU1", )

	// MMI0.
	R5900_TRACE_OP(PADDW, "PADDW", )
	R5900_TRACE_OP(PSUBW, "PSUBW", )
	R5900_TRACE_OP(PCGTW, "PCGTW", )
	R5900_TRACE_OP(PMAXW, "PMAXW", )
	R5900_TRACE_OP(PADDH, "PADDH", )
	R5900_TRACE_OP(PSUBH, "PSUBH", )
	R5900_TRACE_OP(PCGTH, "PCGTH", )
	R5900_TRACE_OP(PMAXH, "PMAXH", )
	R5900_TRACE_OP(PADDB, "PADDB", )
	R5900_TRACE_OP(PSUBB, "PSUBB", )
	R5900_TRACE_OP(PCGTB, "PCGTB", )
	R5900_TRACE_OP(PADDSW, "PADDSW", )
	R5900_TRACE_OP(PSUBSW, "PSUBSW", )
	R5900_TRACE_OP(PEXTLW, "PEXTLW", (Gpr128(out, Rd(code)), Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(PPACW, "PPACW", )
	R5900_TRACE_OP(PADDSH, "PADDSH", )
	R5900_TRACE_OP(PSUBSH, "PSUBSH", )
	R5900_TRACE_OP(PEXTLH, "PEXTLH", (Gpr128(out, Rd(code)), Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(PPACH, "PPACH", )
	R5900_TRACE_OP(PADDSB, "PADDSB", )
	R5900_TRACE_OP(PSUBSB, "PSUBSB", )
	R5900_TRACE_OP(PEXTLB, "PEXTLB", )
	R5900_TRACE_OP(PPACB, "PPACB", )
	// "PEXTS" and "PPACS" are this system's own spellings of PEXT5 and PPAC5.
	R5900_TRACE_OP(PEXT5, "PEXTS", )
	R5900_TRACE_OP(PPAC5, "PPACS", )

	// MMI1.
	R5900_TRACE_OP(PABSW, "PABSW", )
	R5900_TRACE_OP(PCEQW, "PCEQW", )
	R5900_TRACE_OP(PMINW, "PMINW", )
	R5900_TRACE_OP(PADSBH, "PADSBH", )
	R5900_TRACE_OP(PABSH, "PABSH", )
	R5900_TRACE_OP(PCEQH, "PCEQH", )
	R5900_TRACE_OP(PMINH, "PMINH", )
	R5900_TRACE_OP(PCEQB, "PCEQB", )
	R5900_TRACE_OP(PADDUW, "PADDUW", )
	R5900_TRACE_OP(PSUBUW, "PSUBUW", )
	R5900_TRACE_OP(PEXTUW, "PEXTUW", (Gpr128(out, Rd(code)), Gpr64Upper(out, Rs(code)), Gpr64Upper(out, Rt(code))))
	R5900_TRACE_OP(PADDUH, "PADDUH", )
	R5900_TRACE_OP(PSUBUH, "PSUBUH", )
	R5900_TRACE_OP(PEXTUH, "PEXTUH", (Gpr128(out, Rd(code)), Gpr64Upper(out, Rs(code)), Gpr64Upper(out, Rt(code))))
	R5900_TRACE_OP(PADDUB, "PADDUB", )
	R5900_TRACE_OP(PSUBUB, "PSUBUB", )
	R5900_TRACE_OP(PEXTUB, "PEXTUB", )
	R5900_TRACE_OP(QFSRV, "QFSRV", )

	// MMI2.
	R5900_TRACE_OP(PMADDW, "PMADDW", )
	R5900_TRACE_OP(PSLLVW, "PSLLVW", )
	R5900_TRACE_OP(PSRLVW, "PSRLVW", )
	R5900_TRACE_OP(PMSUBW, "PMSUBW", )
	R5900_TRACE_OP(PMFHI, "PMFHI", )
	R5900_TRACE_OP(PMFLO, "PMFLO", )
	R5900_TRACE_OP(PINTH, "PINTH", )
	R5900_TRACE_OP(PMULTW, "PMULTW", )
	R5900_TRACE_OP(PDIVW, "PDIVW", )
// Operand patterns that several instructions share.
#define TRACE_QUAD_RD_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr128(out, Rd(code)), Gpr128(out, Rs(code)), Gpr128(out, Rt(code))))
#define TRACE_VF_FD_FS_FT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuVf(out, Rt(code))))

	TRACE_QUAD_RD_RS_RT(PCPYLD, "PCPYLD")
	R5900_TRACE_OP(PMADDH, "PMADDH", )
	R5900_TRACE_OP(PHMADH, "PHMADH", )
	TRACE_QUAD_RD_RS_RT(PAND, "PAND")
	TRACE_QUAD_RD_RS_RT(PXOR, "PXOR")
	R5900_TRACE_OP(PMSUBH, "PMSUBH", )
	R5900_TRACE_OP(PHMSBH, "PHMSBH", )
	R5900_TRACE_OP(PEXEH, "PEXEH", )
	R5900_TRACE_OP(PREVH, "PREVH", )
	R5900_TRACE_OP(PMULTH, "PMULTH", )
	R5900_TRACE_OP(PDIVBW, "PDIVBW", )
	R5900_TRACE_OP(PEXEW, "PEXEW", )
	R5900_TRACE_OP(PROT3W, "PROT3W", )

	// MMI3.
	R5900_TRACE_OP(PMADDUW, "PMADDUW", )
	R5900_TRACE_OP(PSRAVW, "PSRAVW", )
	R5900_TRACE_OP(PMTHI, "PMTHI", )
	R5900_TRACE_OP(PMTLO, "PMTLO", )
	R5900_TRACE_OP(PINTEH, "PINTEH", )
	R5900_TRACE_OP(PMULTUW, "PMULTUW", )
	R5900_TRACE_OP(PDIVUW, "PDIVUW", )
	R5900_TRACE_OP(PCPYUD, "PCPYUD", (Gpr128(out, Rd(code)), Gpr128(out, Rt(code)), Gpr128(out, Rs(code))))
	TRACE_QUAD_RD_RS_RT(POR, "POR")
	TRACE_QUAD_RD_RS_RT(PNOR, "PNOR")
	R5900_TRACE_OP(PEXCH, "PEXCH", )
	R5900_TRACE_OP(PCPYH, "PCPYH", (Gpr128(out, Rd(code)), Gpr128(out, Rt(code))))
	R5900_TRACE_OP(PEXCW, "PEXCW", )

	// COP2: ft, fs and fd are the rt, rd and sa fields.
	R5900_TRACE_OP(QMFC2, "QMFC2", )
	R5900_TRACE_OP(CFC2, "CFC2", (Gpr32(out, Rt(code)), VuVi(out, Rd(code))))
	R5900_TRACE_OP(QMTC2, "QMTC2", )
	R5900_TRACE_OP(CTC2, "CTC2", (VuVi(out, Rd(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(BC2F, "BC2F", )
	R5900_TRACE_OP(BC2T, "BC2T", )
	R5900_TRACE_OP(BC2FL, "BC2FL", )
	R5900_TRACE_OP(BC2TL, "BC2TL", )

	void LQC2(std::string& out, u32 code)
	{
		// Header replaces the text, so it has to come before the operands. rt is a VU0 register
		// here and not a GPR, while rs is still the integer base register that MemRef shows.
		Header(out, code, "LQC2");
		VuVf(out, Rt(code));
		MemRef(out, code);
	}

	void SQC2(std::string& out, u32 code)
	{
		Header(out, code, "SQC2");
		VuVf(out, Rt(code));
		MemRef(out, code);
	}

	// COP2 special1. The operands shown differ between members of one family (VADDx shows ft
	// whole, VMADDx only its broadcast component): that is the trace format, not an omission.
	TRACE_VF_FD_FS_FT(VADDx, "VADDx")
	TRACE_VF_FD_FS_FT(VADDy, "VADDy")
	TRACE_VF_FD_FS_FT(VADDz, "VADDz")
	TRACE_VF_FD_FS_FT(VADDw, "VADDw")
	TRACE_VF_FD_FS_FT(VSUBx, "VSUBx")
	TRACE_VF_FD_FS_FT(VSUBy, "VSUBy")
	TRACE_VF_FD_FS_FT(VSUBz, "VSUBz")
	TRACE_VF_FD_FS_FT(VSUBw, "VSUBw")
	R5900_TRACE_OP(VMADDx, "VMADDx", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(VMADDy, "VMADDy", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuY, Rt(code))))
	R5900_TRACE_OP(VMADDz, "VMADDz", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuZ, Rt(code))))
	R5900_TRACE_OP(VMADDw, "VMADDw", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuW, Rt(code))))
	R5900_TRACE_OP(VMSUBx, "VMSUBx", )
	R5900_TRACE_OP(VMSUBy, "VMSUBy", )
	R5900_TRACE_OP(VMSUBz, "VMSUBz", )
	R5900_TRACE_OP(VMSUBw, "VMSUBw", )
	R5900_TRACE_OP(VMAXx, "VMAXx", )
	R5900_TRACE_OP(VMAXy, "VMAXy", )
	R5900_TRACE_OP(VMAXz, "VMAXz", )
	R5900_TRACE_OP(VMAXw, "VMAXw", )
	R5900_TRACE_OP(VMINIx, "VMINIx", )
	R5900_TRACE_OP(VMINIy, "VMINIy", )
	R5900_TRACE_OP(VMINIz, "VMINIz", )
	R5900_TRACE_OP(VMINIw, "VMINIw", )
	R5900_TRACE_OP(VMULx, "VMULx", )
	R5900_TRACE_OP(VMULy, "VMULy", )
	R5900_TRACE_OP(VMULz, "VMULz", )
	R5900_TRACE_OP(VMULw, "VMULw", )
	R5900_TRACE_OP(VMULq, "VMULq", )
	R5900_TRACE_OP(VMAXi, "VMAXi", )
	R5900_TRACE_OP(VMULi, "VMULi", )
	R5900_TRACE_OP(VMINIi, "VMINIi", )
	R5900_TRACE_OP(VADDq, "VADDq", (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuQ(out)))
	R5900_TRACE_OP(VMADDq, "VMADDq", )
	R5900_TRACE_OP(VADDi, "VADDi", (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuI(out)))
	R5900_TRACE_OP(VMADDi, "VMADDi", )
	R5900_TRACE_OP(VSUBq, "VSUBq", )
	R5900_TRACE_OP(VMSUBq, "VMSUBq", )
	R5900_TRACE_OP(VSUBi, "VSUBi", )
	R5900_TRACE_OP(VMSUBi, "VMSUBi", )
	R5900_TRACE_OP(VADD, "VADD", )
	R5900_TRACE_OP(VMADD, "VMADD", )
	R5900_TRACE_OP(VMUL, "VMUL", )
	R5900_TRACE_OP(VMAX, "VMAX", )
	R5900_TRACE_OP(VSUB, "VSUB", )
	R5900_TRACE_OP(VMSUB, "VMSUB", )
	R5900_TRACE_OP(VOPMSUB, "VOPMSUB", )
	R5900_TRACE_OP(VMINI, "VMINI", )
	R5900_TRACE_OP(VIADD, "VIADD", )
	R5900_TRACE_OP(VISUB, "VISUB", )
	R5900_TRACE_OP(VIADDI, "VIADDI", )
	R5900_TRACE_OP(VIAND, "VIAND", )
	R5900_TRACE_OP(VIOR, "VIOR", )
	R5900_TRACE_OP(VCALLMS, "VCALLMS", )
	R5900_TRACE_OP(VCALLMSR, "VCALLMSR", )

	// COP2 special2.
	R5900_TRACE_OP(VADDAx, "VADDAx", )
	R5900_TRACE_OP(VADDAy, "VADDAy", )
	R5900_TRACE_OP(VADDAz, "VADDAz", )
	R5900_TRACE_OP(VADDAw, "VADDAw", )
	R5900_TRACE_OP(VSUBAx, "VSUBAx", )
	R5900_TRACE_OP(VSUBAy, "VSUBAy", )
	R5900_TRACE_OP(VSUBAz, "VSUBAz", )
	R5900_TRACE_OP(VSUBAw, "VSUBAw", )
	R5900_TRACE_OP(VMADDAx, "VMADDAx", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(VMADDAy, "VMADDAy", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuY, Rt(code))))
	R5900_TRACE_OP(VMADDAz, "VMADDAz", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuZ, Rt(code))))
	R5900_TRACE_OP(VMADDAw, "VMADDAw", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuW, Rt(code))))
	R5900_TRACE_OP(VMSUBAx, "VMSUBAx", )
	R5900_TRACE_OP(VMSUBAy, "VMSUBAy", )
	R5900_TRACE_OP(VMSUBAz, "VMSUBAz", )
	R5900_TRACE_OP(VMSUBAw, "VMSUBAw", )
	R5900_TRACE_OP(VITOF0, "VITOF0", )
	R5900_TRACE_OP(VITOF4, "VITOF4", )
	R5900_TRACE_OP(VITOF12, "VITOF12", )
	R5900_TRACE_OP(VITOF15, "VITOF15", )
	R5900_TRACE_OP(VFTOI0, "VFTOI0", )
	R5900_TRACE_OP(VFTOI4, "VFTOI4", )
	R5900_TRACE_OP(VFTOI12, "VFTOI12", )
	R5900_TRACE_OP(VFTOI15, "VFTOI15", )
	R5900_TRACE_OP(VMULAx, "VMULAx", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(VMULAy, "VMULAy", )
	R5900_TRACE_OP(VMULAz, "VMULAz", )
	R5900_TRACE_OP(VMULAw, "VMULAw", )
	R5900_TRACE_OP(VADDAq, "VADDAq", )
	R5900_TRACE_OP(VMADDAq, "VMADDAq", )
	R5900_TRACE_OP(VADDAi, "VADDAi", )
	R5900_TRACE_OP(VMADDAi, "VMADDAi", )
	R5900_TRACE_OP(VADDA, "VADDA", )
	R5900_TRACE_OP(VMADDA, "VMADDA", )
	R5900_TRACE_OP(VMULA, "VMULA", )
	R5900_TRACE_OP(VMOVE, "VMOVE", (VuVf(out, Rt(code)), VuVf(out, Rd(code))))
	R5900_TRACE_OP(VMR32, "VMR32", )
	R5900_TRACE_OP(VDIV, "VDIV", )
	R5900_TRACE_OP(VSQRT, "VSQRT", VuSqrt(out, code))
	R5900_TRACE_OP(VRSQRT, "VRSQRT", )
	R5900_TRACE_OP(VWAITQ, "VWAITQ", )
	R5900_TRACE_OP(VRNEXT, "VRNEXT", )
	R5900_TRACE_OP(VRGET, "VRGET", )
	R5900_TRACE_OP(VRINIT, "VRINIT", )
	R5900_TRACE_OP(VRXOR, "VRXOR", )

	// These VU0 macro instructions have no line of their own here: they show as bad words.
#define R5900_TRACE_NO_LINE(routine) \
	static void routine(std::string& out, u32 code) { R5900TraceDisasmBadOp(out, code); }
	R5900_TRACE_NO_LINE(VMULAq)
	R5900_TRACE_NO_LINE(VABS)
	R5900_TRACE_NO_LINE(VMULAi)
	R5900_TRACE_NO_LINE(VCLIP)
	R5900_TRACE_NO_LINE(VSUBAq)
	R5900_TRACE_NO_LINE(VMSUBAq)
	R5900_TRACE_NO_LINE(VSUBAi)
	R5900_TRACE_NO_LINE(VMSUBAi)
	R5900_TRACE_NO_LINE(VSUBA)
	R5900_TRACE_NO_LINE(VMSUBA)
	R5900_TRACE_NO_LINE(VOPMULA)
	R5900_TRACE_NO_LINE(VNOP)
	R5900_TRACE_NO_LINE(VLQI)
	R5900_TRACE_NO_LINE(VSQI)
	R5900_TRACE_NO_LINE(VLQD)
	R5900_TRACE_NO_LINE(VSQD)
	R5900_TRACE_NO_LINE(VMTIR)
	R5900_TRACE_NO_LINE(VMFIR)
	R5900_TRACE_NO_LINE(VILWR)
	R5900_TRACE_NO_LINE(VISWR)
#undef R5900_TRACE_NO_LINE

	// The tables of the rows of VuOps.h that COP2 has (formatter V<name>) and of COP2's own.
	typedef SlotTableEntry<R5900TraceFormatter> Slot;
#define TRACE_COP2_OWN_SLOT(name, slot) Slot{slot, name},
// VU_IF_ plus the row's mode decides whether the slot is kept. The comma is part of its argument,
// so a row that is left out takes its comma along and the initialiser list stays valid. Kept rows
// need a formatter with a V in front: a row named ADDx calls for VADDx.
#define TRACE_COP2_SLOT(name, slot, usage, mode, kind) VU_IF_##mode(Slot{slot, V##name},)
	// Indexed by rs. With bit 25 of the word set, rs is 16 or more and its low four bits are the
	// destination mask of a macro instruction, not part of the opcode, so all 16 values lead to
	// special1: mask f gives 31 and mask 8 gives 24. Slot 8 holds the branches, which are told
	// apart by rt.
	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceCop2Table = BuildSlotTable<32>(R5900TraceDisasmBadOp,
		{VU_COP2_OPS(TRACE_COP2_OWN_SLOT) Slot{8, R5900TraceDisasmBc2}},
		{SlotTableRange<R5900TraceFormatter>{16, 31, R5900TraceDisasmCop2Special1}});

	// Indexed by rt; values without a row in the BC2 list show as bad words.
	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceBc2Table =
		BuildSlotTable<32>(R5900TraceDisasmBadOp, {VU_COP2_BC2_OPS(TRACE_COP2_OWN_SLOT)});

	// Indexed by the low six bits. Values 60 to 63 have their upper four bits set and mark the
	// longer special2 opcodes, whose remaining two bits are read again for the next table, so all
	// four slots lead to one function.
	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceCop2Special1Table = BuildSlotTable<64>(R5900TraceDisasmBadOp,
		{VU_UPPER_OPS(TRACE_COP2_SLOT) VU_LOWER_SPECIAL1_OPS(TRACE_COP2_SLOT) VU_COP2_SPECIAL1_OPS(TRACE_COP2_OWN_SLOT)},
		{SlotTableRange<R5900TraceFormatter>{60, 63, R5900TraceDisasmCop2Special2}});

	// Has 128 slots because the index joins the five bits of sa with the low two bits of the word,
	// which reaches 31 * 4 + 3 = 127.
	static constexpr std::array<R5900TraceFormatter, 128> r5900TraceCop2Special2Table = BuildSlotTable<128>(
		R5900TraceDisasmBadOp, {VU_UPPER_FD_OPS(TRACE_COP2_SLOT) VU_LOWER_SPECIAL2_OPS(TRACE_COP2_SLOT)});
#undef TRACE_COP2_SLOT
#undef TRACE_COP2_OWN_SLOT

	// The entry to these tables from outside: the main dispatch gives it every COP2 row. Rs is a
	// five-bit field, so the index stays inside the 32 slots.
	void R5900TraceDisasmCop2(std::string& out, u32 code) { r5900TraceCop2Table[Rs(code)](out, code); }
	static void R5900TraceDisasmBc2(std::string& out, u32 code) { r5900TraceBc2Table[Rt(code)](out, code); }
	// A word such as VMADDx is resolved here, with sa free to be its fd; funct 60 to 63 goes one
	// table further.
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code) { r5900TraceCop2Special1Table[Funct(code)](out, code); }
	// sa is part of the opcode here and cannot name fd, which is why special2 formatters such as
	// VMADDAx and VMOVE show the accumulator or rt as the destination. Funct 61 with sa 14 gives
	// slot 14 * 4 + 1 = 57.
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code) { r5900TraceCop2Special2Table[Sa(code) * 4 + (code & 3)](out, code); }
}
