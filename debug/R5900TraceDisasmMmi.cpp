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

	static void R5900TraceDisasmBc2(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code);
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code);

	// The multiply-adds, the HI1/LO1 moves, the pipeline-1 divides, PLZCW, PMFHL, PMTHL and the
	// constant shifts have no line of their own: they show as bad words.
#define R5900_TRACE_NO_LINE(routine) \
	void routine(std::string& out, u32 code) { R5900TraceDisasmBadOp(out, code); }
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
	R5900_TRACE_OP(Qmfc2, "QMFC2", )
	R5900_TRACE_OP(Cfc2, "CFC2", (Gpr32(out, Rt(code)), VuVi(out, Rd(code))))
	R5900_TRACE_OP(Qmtc2, "QMTC2", )
	R5900_TRACE_OP(Ctc2, "CTC2", (VuVi(out, Rd(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(Bc2f, "BC2F", )
	R5900_TRACE_OP(Bc2t, "BC2T", )
	R5900_TRACE_OP(Bc2fl, "BC2FL", )
	R5900_TRACE_OP(Bc2tl, "BC2TL", )

	void LQC2(std::string& out, u32 code)
	{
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

	void R5900TraceDisasmCop2(std::string& out, u32 code) { r5900TraceCop2Table[Rs(code)](out, code); }
	static void R5900TraceDisasmBc2(std::string& out, u32 code) { r5900TraceBc2Table[Rt(code)](out, code); }
	static void R5900TraceDisasmCop2Special1(std::string& out, u32 code) { r5900TraceCop2Special1Table[Funct(code)](out, code); }
	static void R5900TraceDisasmCop2Special2(std::string& out, u32 code) { r5900TraceCop2Special2Table[Sa(code) * 4 + (code & 3)](out, code); }
}
