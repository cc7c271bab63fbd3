// R5900 trace disassembler, MMI and COP2 (VU0 macro mode): their formatters, the VU0 operand
// forms and the dispatch tables below the main table's MMI, COP2, LQC2 and SQC2 slots.
#include "Utilities/SlotTable.h"
#include "R5900TraceForms.h"
#include "VuTraceForms.h"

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

const char* const traceComponentNames[4] = {"x", "y", "z", "w"};

namespace R5900Trace
{
	// VU0 registers by number: I and Q are floats held in VI slots 21 and 22.
	static const u32 vuRegI = 21;
	static const u32 vuRegQ = 22;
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
	void VuComp(std::string& out, u32 component, u32 reg) { VuTraceComponent(out, vu0Regs.VF[reg], component, traceVfNames[reg]); }
	void VuQ(std::string& out) { VuTraceScalar(out, vu0Regs.VI[vuRegQ].F[0], "Q"); }
	void VuI(std::string& out) { VuTraceScalar(out, vu0Regs.VI[vuRegI].F[0], "I"); }

	void VuSqrt(std::string& out, u32 code)
	{
		const u32 ft = Rt(code);
		out += "Q ";
		VuTraceField(out, vu0Regs.VF[ft], (code >> 23) & 3, traceVfNames[ft]);
	}

	static void R5900TraceDisasmMmi0(std::string& out, u32 code);
	static void R5900TraceDisasmMmi1(std::string& out, u32 code);
	static void R5900TraceDisasmMmi2(std::string& out, u32 code);
	static void R5900TraceDisasmMmi3(std::string& out, u32 code);
	static void R5900TraceDisasmBc2(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code);

	R5900_TRACE_OP(Mult1, "MULT1", )
	R5900_TRACE_OP(Multu1, "MULTU1", )

	// MMI0.
	R5900_TRACE_OP(Paddw, "PADDW", )
	R5900_TRACE_OP(Psubw, "PSUBW", )
	R5900_TRACE_OP(Pcgtw, "PCGTW", )
	R5900_TRACE_OP(Pmaxw, "PMAXW", )
	R5900_TRACE_OP(Paddh, "PADDH", )
	R5900_TRACE_OP(Psubh, "PSUBH", )
	R5900_TRACE_OP(Pcgth, "PCGTH", )
	R5900_TRACE_OP(Pmaxh, "PMAXH", )
	R5900_TRACE_OP(Paddb, "PADDB", )
	R5900_TRACE_OP(Psubb, "PSUBB", )
	R5900_TRACE_OP(Pcgtb, "PCGTB", )
	R5900_TRACE_OP(Paddsw, "PADDSW", )
	R5900_TRACE_OP(Psubsw, "PSUBSW", )
	R5900_TRACE_OP(Pextlw, "PEXTLW", (Gpr128(out, Rd(code)), Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(Ppacw, "PPACW", )
	R5900_TRACE_OP(Paddsh, "PADDSH", )
	R5900_TRACE_OP(Psubsh, "PSUBSH", )
	R5900_TRACE_OP(Pextlh, "PEXTLH", (Gpr128(out, Rd(code)), Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(Ppach, "PPACH", )
	R5900_TRACE_OP(Paddsb, "PADDSB", )
	R5900_TRACE_OP(Psubsb, "PSUBSB", )
	R5900_TRACE_OP(Pextlb, "PEXTLB", )
	R5900_TRACE_OP(Ppacb, "PPACB", )
	// "PEXTS" and "PPACS" are this system's own spellings of PEXT5 and PPAC5.
	R5900_TRACE_OP(Pext5, "PEXTS", )
	R5900_TRACE_OP(Ppac5, "PPACS", )

	// MMI1.
	R5900_TRACE_OP(Pabsw, "PABSW", )
	R5900_TRACE_OP(Pceqw, "PCEQW", )
	R5900_TRACE_OP(Pminw, "PMINW", )
	R5900_TRACE_OP(Padsbh, "PADSBH", )
	R5900_TRACE_OP(Pabsh, "PABSH", )
	R5900_TRACE_OP(Pceqh, "PCEQH", )
	R5900_TRACE_OP(Pminh, "PMINH", )
	R5900_TRACE_OP(Pceqb, "PCEQB", )
	R5900_TRACE_OP(Padduw, "PADDUW", )
	R5900_TRACE_OP(Psubuw, "PSUBUW", )
	R5900_TRACE_OP(Pextuw, "PEXTUW", (Gpr128(out, Rd(code)), Gpr64Upper(out, Rs(code)), Gpr64Upper(out, Rt(code))))
	R5900_TRACE_OP(Padduh, "PADDUH", )
	R5900_TRACE_OP(Psubuh, "PSUBUH", )
	R5900_TRACE_OP(Pextuh, "PEXTUH", (Gpr128(out, Rd(code)), Gpr64Upper(out, Rs(code)), Gpr64Upper(out, Rt(code))))
	R5900_TRACE_OP(Paddub, "PADDUB", )
	R5900_TRACE_OP(Psubub, "PSUBUB", )
	R5900_TRACE_OP(Pextub, "PEXTUB", )
	R5900_TRACE_OP(Qfsrv, "QFSRV", )

	// MMI2.
	R5900_TRACE_OP(Pmaddw, "PMADDW", )
	R5900_TRACE_OP(Psllvw, "PSLLVW", )
	R5900_TRACE_OP(Psrlvw, "PSRLVW", )
	R5900_TRACE_OP(Pmsubw, "PMSUBW", )
	R5900_TRACE_OP(Pmfhi, "PMFHI", )
	R5900_TRACE_OP(Pmflo, "PMFLO", )
	R5900_TRACE_OP(Pinth, "PINTH", )
	R5900_TRACE_OP(Pmultw, "PMULTW", )
	R5900_TRACE_OP(Pdivw, "PDIVW", )
// Operand patterns that several instructions share.
#define TRACE_QUAD_RD_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr128(out, Rd(code)), Gpr128(out, Rs(code)), Gpr128(out, Rt(code))))
#define TRACE_VF_FD_FS_FT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuVf(out, Rt(code))))

	TRACE_QUAD_RD_RS_RT(Pcpyld, "PCPYLD")
	R5900_TRACE_OP(Pmaddh, "PMADDH", )
	R5900_TRACE_OP(Phmadh, "PHMADH", )
	TRACE_QUAD_RD_RS_RT(Pand, "PAND")
	TRACE_QUAD_RD_RS_RT(Pxor, "PXOR")
	R5900_TRACE_OP(Pmsubh, "PMSUBH", )
	R5900_TRACE_OP(Phmsbh, "PHMSBH", )
	R5900_TRACE_OP(Pexeh, "PEXEH", )
	R5900_TRACE_OP(Prevh, "PREVH", )
	R5900_TRACE_OP(Pmulth, "PMULTH", )
	R5900_TRACE_OP(Pdivbw, "PDIVBW", )
	R5900_TRACE_OP(Pexew, "PEXEW", )
	R5900_TRACE_OP(Prot3w, "PROT3W", )

	// MMI3.
	R5900_TRACE_OP(Pmadduw, "PMADDUW", )
	R5900_TRACE_OP(Psravw, "PSRAVW", )
	R5900_TRACE_OP(Pmthi, "PMTHI", )
	R5900_TRACE_OP(Pmtlo, "PMTLO", )
	R5900_TRACE_OP(Pinteh, "PINTEH", )
	R5900_TRACE_OP(Pmultuw, "PMULTUW", )
	R5900_TRACE_OP(Pdivuw, "PDIVUW", )
	R5900_TRACE_OP(Pcpyud, "PCPYUD", (Gpr128(out, Rd(code)), Gpr128(out, Rt(code)), Gpr128(out, Rs(code))))
	TRACE_QUAD_RD_RS_RT(Por, "POR")
	TRACE_QUAD_RD_RS_RT(Pnor, "PNOR")
	R5900_TRACE_OP(Pexch, "PEXCH", )
	R5900_TRACE_OP(Pcpyh, "PCPYH", (Gpr128(out, Rd(code)), Gpr128(out, Rt(code))))
	R5900_TRACE_OP(Pexcw, "PEXCW", )

	// COP2: ft, fs and fd are the rt, rd and sa fields.
	R5900_TRACE_OP(Qmfc2, "QMFC2", )
	R5900_TRACE_OP(Cfc2, "CFC2", (Gpr32(out, Rt(code)), VuVi(out, Rd(code))))
	R5900_TRACE_OP(Qmtc2, "QMTC2", )
	R5900_TRACE_OP(Ctc2, "CTC2", (VuVi(out, Rd(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(Bc2f, "BC2F", )
	R5900_TRACE_OP(Bc2t, "BC2T", )
	R5900_TRACE_OP(Bc2fl, "BC2FL", )
	R5900_TRACE_OP(Bc2tl, "BC2TL", )

	void Lqc2(std::string& out, u32 code)
	{
		Header(out, code, "LQC2");
		VuVf(out, Rt(code));
		MemRef(out, code);
	}

	void Sqc2(std::string& out, u32 code)
	{
		Header(out, code, "SQC2");
		VuVf(out, Rt(code));
		MemRef(out, code);
	}

	// COP2 special1. The operands shown differ between members of one family (VADDx shows ft
	// whole, VMADDx only its broadcast component): that is the trace format, not an omission.
	TRACE_VF_FD_FS_FT(Vaddx, "VADDx")
	TRACE_VF_FD_FS_FT(Vaddy, "VADDy")
	TRACE_VF_FD_FS_FT(Vaddz, "VADDz")
	TRACE_VF_FD_FS_FT(Vaddw, "VADDw")
	TRACE_VF_FD_FS_FT(Vsubx, "VSUBx")
	TRACE_VF_FD_FS_FT(Vsuby, "VSUBy")
	TRACE_VF_FD_FS_FT(Vsubz, "VSUBz")
	TRACE_VF_FD_FS_FT(Vsubw, "VSUBw")
	R5900_TRACE_OP(Vmaddx, "VMADDx", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(Vmaddy, "VMADDy", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuY, Rt(code))))
	R5900_TRACE_OP(Vmaddz, "VMADDz", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuZ, Rt(code))))
	R5900_TRACE_OP(Vmaddw, "VMADDw", (VuVf(out, Sa(code)), VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuW, Rt(code))))
	R5900_TRACE_OP(Vmsubx, "VMSUBx", )
	R5900_TRACE_OP(Vmsuby, "VMSUBy", )
	R5900_TRACE_OP(Vmsubz, "VMSUBz", )
	R5900_TRACE_OP(Vmsubw, "VMSUBw", )
	R5900_TRACE_OP(Vmaxx, "VMAXx", )
	R5900_TRACE_OP(Vmaxy, "VMAXy", )
	R5900_TRACE_OP(Vmaxz, "VMAXz", )
	R5900_TRACE_OP(Vmaxw, "VMAXw", )
	R5900_TRACE_OP(Vminix, "VMINIx", )
	R5900_TRACE_OP(Vminiy, "VMINIy", )
	R5900_TRACE_OP(Vminiz, "VMINIz", )
	R5900_TRACE_OP(Vminiw, "VMINIw", )
	R5900_TRACE_OP(Vmulx, "VMULx", )
	R5900_TRACE_OP(Vmuly, "VMULy", )
	R5900_TRACE_OP(Vmulz, "VMULz", )
	R5900_TRACE_OP(Vmulw, "VMULw", )
	R5900_TRACE_OP(Vmulq, "VMULq", )
	R5900_TRACE_OP(Vmaxi, "VMAXi", )
	R5900_TRACE_OP(Vmuli, "VMULi", )
	R5900_TRACE_OP(Vminii, "VMINIi", )
	R5900_TRACE_OP(Vaddq, "VADDq", (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuQ(out)))
	R5900_TRACE_OP(Vmaddq, "VMADDq", )
	R5900_TRACE_OP(Vaddi, "VADDi", (VuVf(out, Sa(code)), VuVf(out, Rd(code)), VuI(out)))
	R5900_TRACE_OP(Vmaddi, "VMADDi", )
	R5900_TRACE_OP(Vsubq, "VSUBq", )
	R5900_TRACE_OP(Vmsubq, "VMSUBq", )
	R5900_TRACE_OP(Vsubi, "VSUBi", )
	R5900_TRACE_OP(Vmsubi, "VMSUBi", )
	R5900_TRACE_OP(Vadd, "VADD", )
	R5900_TRACE_OP(Vmadd, "VMADD", )
	R5900_TRACE_OP(Vmul, "VMUL", )
	R5900_TRACE_OP(Vmax, "VMAX", )
	R5900_TRACE_OP(Vsub, "VSUB", )
	R5900_TRACE_OP(Vmsub, "VMSUB", )
	R5900_TRACE_OP(Vopmsub, "VOPMSUB", )
	R5900_TRACE_OP(Vmini, "VMINI", )
	R5900_TRACE_OP(Viadd, "VIADD", )
	R5900_TRACE_OP(Visub, "VISUB", )
	R5900_TRACE_OP(Viaddi, "VIADDI", )
	R5900_TRACE_OP(Viand, "VIAND", )
	R5900_TRACE_OP(Vior, "VIOR", )
	R5900_TRACE_OP(Vcallms, "VCALLMS", )
	R5900_TRACE_OP(Vcallmsr, "VCALLMSR", )

	// COP2 special2.
	R5900_TRACE_OP(Vaddax, "VADDAx", )
	R5900_TRACE_OP(Vadday, "VADDAy", )
	R5900_TRACE_OP(Vaddaz, "VADDAz", )
	R5900_TRACE_OP(Vaddaw, "VADDAw", )
	R5900_TRACE_OP(Vsubax, "VSUBAx", )
	R5900_TRACE_OP(Vsubay, "VSUBAy", )
	R5900_TRACE_OP(Vsubaz, "VSUBAz", )
	R5900_TRACE_OP(Vsubaw, "VSUBAw", )
	R5900_TRACE_OP(Vmaddax, "VMADDAx", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(Vmadday, "VMADDAy", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuY, Rt(code))))
	R5900_TRACE_OP(Vmaddaz, "VMADDAz", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuZ, Rt(code))))
	R5900_TRACE_OP(Vmaddaw, "VMADDAw", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuW, Rt(code))))
	R5900_TRACE_OP(Vmsubax, "VMSUBAx", )
	R5900_TRACE_OP(Vmsubay, "VMSUBAy", )
	R5900_TRACE_OP(Vmsubaz, "VMSUBAz", )
	R5900_TRACE_OP(Vmsubaw, "VMSUBAw", )
	R5900_TRACE_OP(Vitof0, "VITOF0", )
	R5900_TRACE_OP(Vitof4, "VITOF4", )
	R5900_TRACE_OP(Vitof12, "VITOF12", )
	R5900_TRACE_OP(Vitof15, "VITOF15", )
	R5900_TRACE_OP(Vftoi0, "VFTOI0", )
	R5900_TRACE_OP(Vftoi4, "VFTOI4", )
	R5900_TRACE_OP(Vftoi12, "VFTOI12", )
	R5900_TRACE_OP(Vftoi15, "VFTOI15", )
	R5900_TRACE_OP(Vmulax, "VMULAx", (VuAcc(out), VuVf(out, Rd(code)), VuComp(out, VuX, Rt(code))))
	R5900_TRACE_OP(Vmulay, "VMULAy", )
	R5900_TRACE_OP(Vmulaz, "VMULAz", )
	R5900_TRACE_OP(Vmulaw, "VMULAw", )
	R5900_TRACE_OP(Vaddaq, "VADDAq", )
	R5900_TRACE_OP(Vmaddaq, "VMADDAq", )
	R5900_TRACE_OP(Vaddai, "VADDAi", )
	R5900_TRACE_OP(Vmaddai, "VMADDAi", )
	R5900_TRACE_OP(Vadda, "VADDA", )
	R5900_TRACE_OP(Vmadda, "VMADDA", )
	R5900_TRACE_OP(Vmula, "VMULA", )
	R5900_TRACE_OP(Vmove, "VMOVE", (VuVf(out, Rt(code)), VuVf(out, Rd(code))))
	R5900_TRACE_OP(Vmr32, "VMR32", )
	R5900_TRACE_OP(Vdiv, "VDIV", )
	R5900_TRACE_OP(Vsqrt, "VSQRT", VuSqrt(out, code))
	R5900_TRACE_OP(Vrsqrt, "VRSQRT", )
	R5900_TRACE_OP(Vwaitq, "VWAITQ", )
	R5900_TRACE_OP(Vrnext, "VRNEXT", )
	R5900_TRACE_OP(Vrget, "VRGET", )
	R5900_TRACE_OP(Vrinit, "VRINIT", )
	R5900_TRACE_OP(Vrxor, "VRXOR", )

	typedef SlotTableEntry<R5900TraceFormatter> Slot;

	// Only MULT1, MULTU1 and the four sub-tables: the multiply-adds, the HI1/LO1 moves, the
	// pipeline-1 divides, PLZCW, PMFHL, PMTHL and the constant shifts have no trace formatter.
	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceMmiTable = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{8, R5900TraceDisasmMmi0}, {9, R5900TraceDisasmMmi2}, {24, Mult1}, {25, Multu1}, {40, R5900TraceDisasmMmi1}, {41, R5900TraceDisasmMmi3},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceMmi0Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Paddw}, {1, Psubw}, {2, Pcgtw}, {3, Pmaxw}, {4, Paddh}, {5, Psubh}, {6, Pcgth}, {7, Pmaxh},
		{8, Paddb}, {9, Psubb}, {10, Pcgtb}, {16, Paddsw}, {17, Psubsw}, {18, Pextlw}, {19, Ppacw},
		{20, Paddsh}, {21, Psubsh}, {22, Pextlh}, {23, Ppach}, {24, Paddsb}, {25, Psubsb}, {26, Pextlb},
		{27, Ppacb}, {30, Pext5}, {31, Ppac5},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceMmi1Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{1, Pabsw}, {2, Pceqw}, {3, Pminw}, {4, Padsbh}, {5, Pabsh}, {6, Pceqh}, {7, Pminh}, {10, Pceqb},
		{16, Padduw}, {17, Psubuw}, {18, Pextuw}, {20, Padduh}, {21, Psubuh}, {22, Pextuh},
		{24, Paddub}, {25, Psubub}, {26, Pextub}, {27, Qfsrv},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceMmi2Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Pmaddw}, {2, Psllvw}, {3, Psrlvw}, {4, Pmsubw}, {8, Pmfhi}, {9, Pmflo}, {10, Pinth},
		{12, Pmultw}, {13, Pdivw}, {14, Pcpyld}, {16, Pmaddh}, {17, Phmadh}, {18, Pand}, {19, Pxor},
		{20, Pmsubh}, {21, Phmsbh}, {26, Pexeh}, {27, Prevh}, {28, Pmulth}, {29, Pdivbw}, {30, Pexew},
		{31, Prot3w},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceMmi3Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Pmadduw}, {3, Psravw}, {8, Pmthi}, {9, Pmtlo}, {10, Pinteh}, {12, Pmultuw}, {13, Pdivuw},
		{14, Pcpyud}, {18, Por}, {19, Pnor}, {26, Pexch}, {27, Pcpyh}, {30, Pexcw},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceCop2Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{1, Qmfc2}, {2, Cfc2}, {5, Qmtc2}, {6, Ctc2}, {8, R5900TraceDisasmBc2},
	}, { SlotTableRange<R5900TraceFormatter>{16, 31, R5900TraceDisasmCop2Special1} });

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceBc2Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Bc2f}, {1, Bc2t}, {2, Bc2fl}, {3, Bc2tl},
	});

	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceCop2Special1Table = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{0, Vaddx}, {1, Vaddy}, {2, Vaddz}, {3, Vaddw}, {4, Vsubx}, {5, Vsuby}, {6, Vsubz}, {7, Vsubw},
		{8, Vmaddx}, {9, Vmaddy}, {10, Vmaddz}, {11, Vmaddw}, {12, Vmsubx}, {13, Vmsuby}, {14, Vmsubz}, {15, Vmsubw},
		{16, Vmaxx}, {17, Vmaxy}, {18, Vmaxz}, {19, Vmaxw}, {20, Vminix}, {21, Vminiy}, {22, Vminiz}, {23, Vminiw},
		{24, Vmulx}, {25, Vmuly}, {26, Vmulz}, {27, Vmulw}, {28, Vmulq}, {29, Vmaxi}, {30, Vmuli}, {31, Vminii},
		{32, Vaddq}, {33, Vmaddq}, {34, Vaddi}, {35, Vmaddi}, {36, Vsubq}, {37, Vmsubq}, {38, Vsubi}, {39, Vmsubi},
		{40, Vadd}, {41, Vmadd}, {42, Vmul}, {43, Vmax}, {44, Vsub}, {45, Vmsub}, {46, Vopmsub}, {47, Vmini},
		{48, Viadd}, {49, Visub}, {50, Viaddi}, {52, Viand}, {53, Vior}, {56, Vcallms}, {57, Vcallmsr},
	}, { SlotTableRange<R5900TraceFormatter>{60, 63, R5900TraceDisasmCop2Special2} });

	// Several instructions of the set (VMULAq, VABS, VMULAi, VCLIP, VNOP, the VI loads and
	// stores ...) have no trace formatter here and show as bad.
	static constexpr std::array<R5900TraceFormatter, 128> r5900TraceCop2Special2Table = BuildSlotTable<128>(R5900TraceDisasmBadOp, {
		Slot{0, Vaddax}, {1, Vadday}, {2, Vaddaz}, {3, Vaddaw}, {4, Vsubax}, {5, Vsubay}, {6, Vsubaz}, {7, Vsubaw},
		{8, Vmaddax}, {9, Vmadday}, {10, Vmaddaz}, {11, Vmaddaw}, {12, Vmsubax}, {13, Vmsubay}, {14, Vmsubaz}, {15, Vmsubaw},
		{16, Vitof0}, {17, Vitof4}, {18, Vitof12}, {19, Vitof15}, {20, Vftoi0}, {21, Vftoi4}, {22, Vftoi12}, {23, Vftoi15},
		{24, Vmulax}, {25, Vmulay}, {26, Vmulaz}, {27, Vmulaw}, {32, Vaddaq}, {33, Vmaddaq}, {34, Vaddai}, {35, Vmaddai},
		{40, Vadda}, {41, Vmadda}, {42, Vmula}, {48, Vmove}, {49, Vmr32}, {56, Vdiv}, {57, Vsqrt}, {58, Vrsqrt},
		{59, Vwaitq}, {64, Vrnext}, {65, Vrget}, {66, Vrinit}, {67, Vrxor},
	});

	void R5900TraceDisasmMmi(std::string& out, u32 code) { r5900TraceMmiTable[Funct(code)](out, code); }
	static void R5900TraceDisasmMmi0(std::string& out, u32 code) { r5900TraceMmi0Table[Sa(code)](out, code); }
	static void R5900TraceDisasmMmi1(std::string& out, u32 code) { r5900TraceMmi1Table[Sa(code)](out, code); }
	static void R5900TraceDisasmMmi2(std::string& out, u32 code) { r5900TraceMmi2Table[Sa(code)](out, code); }
	static void R5900TraceDisasmMmi3(std::string& out, u32 code) { r5900TraceMmi3Table[Sa(code)](out, code); }
	void R5900TraceDisasmCop2(std::string& out, u32 code) { r5900TraceCop2Table[Rs(code)](out, code); }
	static void R5900TraceDisasmBc2(std::string& out, u32 code) { r5900TraceBc2Table[Rt(code)](out, code); }
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code) { r5900TraceCop2Special1Table[Funct(code)](out, code); }
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code) { r5900TraceCop2Special2Table[Sa(code) * 4 + (code & 3)](out, code); }
}
