// Line header and operand forms shared by the formatters of the R5900 trace disassembler: every
// operand shows the live value of the register it names and ends with a comma.
#pragma once

#include "R5900Ops.h"
#include "R5900TraceDisasm.h"
#include "Utilities/StdStringFormat.h"
#include "VuRegisters.h"

namespace R5900Trace
{
	inline u32 Rs(u32 code) { return (code >> 21) & 31; }
	inline u32 Rt(u32 code) { return (code >> 16) & 31; }
	inline u32 Rd(u32 code) { return (code >> 11) & 31; }
	inline u32 Sa(u32 code) { return (code >> 6) & 31; }
	inline u32 Funct(u32 code) { return code & 63; }
	inline u32 Imm16(u32 code) { return code & 0xffff; }

	// "(word) " then the mnemonic in seven columns and a tab; discards what out held.
	void Header(std::string& out, u32 code, const char* mnemonic);

	void Gpr128(std::string& out, u32 reg);
	void Gpr64(std::string& out, u32 reg);
	void Gpr64Upper(std::string& out, u32 reg);
	void Gpr32(std::string& out, u32 reg);
	void Hi(std::string& out);
	void Lo(std::string& out);
	void Imm(std::string& out, u32 code);
	void Shift(std::string& out, u32 amount);
	void MemRef(std::string& out, u32 code);
	void BranchTarget(std::string& out, u32 code);
	u32 JumpTarget(std::string& out, u32 code);
	void Cop0(std::string& out, u32 reg);
	void Fpu(std::string& out, u32 reg);
	void FpuControl(std::string& out, u32 reg);
	void FpuAcc(std::string& out);
	void SaReg(std::string& out);

	void VuVi(std::string& out, u32 reg);
	void VuVf(std::string& out, u32 reg);
	void VuAcc(std::string& out);
	void VuComp(std::string& out, u32 component, u32 reg);
	void VuQ(std::string& out);
	void VuI(std::string& out);
	void VuSqrt(std::string& out, u32 code);

	// One formatter per record of the R5900 list, named after it; the decode classes' formatters
	// pick the next table's slot.
#define R5900_TRACE_DECLARE(table, slot, name, ...) void name(std::string& out, u32 code);
	R5900_OPS(R5900_TRACE_DECLARE)
	R5900_CLASSES(R5900_TRACE_DECLARE)
#undef R5900_TRACE_DECLARE
	// COP2 enters the VU0 macro instructions' tables.
	void R5900TraceDisasmCop2(std::string& out, u32 code);
}

// One formatter per instruction: the header, then each operand form in printed order.
#define R5900_TRACE_OP(routine, mnemonic, operands) \
	void routine(std::string& out, u32 code) \
	{ \
		Header(out, code, mnemonic); \
		operands; \
	}
