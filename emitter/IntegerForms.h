// The general-purpose integer instructions: one constant form object per family, one emit
// member per operand combination, each choosing the shortest legal encoding.
#pragma once

#include "emitter/Operands.h"

// The x86 condition nibble of Jcc, SETcc and CMOVcc; Always is for jumps only.
enum xCondCode : int
{
	xCond_Always = -1,
	xCond_O = 0,
	xCond_NO = 1,
	xCond_B = 2, // carry
	xCond_AE = 3, // no carry
	xCond_E = 4, // zero
	xCond_NE = 5,
	xCond_BE = 6,
	xCond_A = 7,
	xCond_S = 8,
	xCond_NS = 9,
	xCond_PE = 10,
	xCond_PO = 11,
	xCond_L = 12,
	xCond_GE = 13,
	xCond_LE = 14,
	xCond_G = 15,
};

// Group-1 workers, shared by the ALU forms and CMP (group 7).
void xEmitAluRegReg(int group, const xRegInt& destination, const xRegInt& source);
void xEmitAluRegImm(int group, const xRegInt& destination, s32 imm);
void xEmitAluMemImm(int group, const xMem& destination, s32 imm);

// MOV between two registers of one size; nothing when they are the same register.
void xEmitMovRegRegSized(const xRegInt& destination, const xRegInt& source);

class xAluForm
{
public:
	int Group;

	constexpr explicit xAluForm(int group) : Group(group) {}
	void EmitRegReg(const xRegInt& destination, const xRegInt& source) const;
	void EmitMemReg(const xMem& destination, const xRegInt& source) const;
	void EmitRegMem(const xRegInt& destination, const xMem& source) const;
	void EmitRegImm(const xRegInt& destination, s32 imm) const;
	void EmitMemImm(const xMem& destination, s32 imm) const;
};

class xCmpForm
{
public:
	static constexpr int Group = 7;

	void EmitRegReg(const xRegInt& left, const xRegInt& right) const;
	void EmitRegMem(const xRegInt& left, const xMem& right) const;
	void EmitRegImm(const xRegInt& left, s32 imm) const;
	void EmitMemImm(const xMem& left, s32 imm) const;
};

class xShiftForm
{
public:
	int Group;

	constexpr explicit xShiftForm(int group) : Group(group) {}
	void EmitRegCL(const xRegInt& destination) const;
	// A count of 0 emits nothing.
	void EmitRegImm(const xRegInt& destination, u8 count) const;
	void EmitMemImm(const xMem& destination, u8 count) const;
};

// Group 3: NOT, NEG, MUL, DIV.
class xUnaryForm
{
public:
	int Group;

	constexpr explicit xUnaryForm(int group) : Group(group) {}
	void EmitReg(const xRegInt& operand) const;
	void EmitMem(const xMem& operand) const;
};

class xDivForm
{
public:
	void EmitReg(const xRegInt& divisor) const;
};

// The one-operand IMUL.
class xMulForm
{
public:
	void EmitMem(const xMem& factor) const;
};

class xMovForm
{
public:
	void EmitRegReg(const xReg32& destination, const xReg32& source) const;
	void EmitMemReg(const xMem& destination, const xRegInt& source) const;
	void EmitRegMem(const xRegInt& destination, const xMem& source) const;
	void EmitMemImm(const xMem& destination, s32 imm) const;
	// With preserveFlags false a zero is loaded with the shorter XOR, which changes flags.
	void EmitRegImm(const xRegInt& destination, s32 imm, bool preserveFlags) const;
};

class xMovExtendForm
{
public:
	u8 IsSigned;

	constexpr explicit xMovExtendForm(u8 isSigned) : IsSigned(isSigned) {}
	void EmitRegReg8(const xRegInt& destination, const xReg8& source) const;
	void EmitRegMem8(const xRegInt& destination, const xMem& source) const;
	void EmitRegReg16(const xReg32& destination, const xReg16& source) const;
	void EmitRegMem16(const xReg32& destination, const xMem& source) const;
};

class xCmovForm
{
public:
	int Cond;

	constexpr explicit xCmovForm(int cond) : Cond(cond) {}
	void EmitRegReg(const xReg32& destination, const xReg32& source) const;
	void EmitRegMem(const xReg32& destination, const xMem& source) const;
};

class xSetccForm
{
public:
	int Cond;

	constexpr explicit xSetccForm(int cond) : Cond(cond) {}
	void EmitReg8(const xReg8& destination) const;
};

class xTestForm
{
public:
	// 16- or 32-bit registers; TEST has no 8-bit member here.
	void EmitRegReg(const xRegInt& left, const xRegInt& right) const;
	void EmitR32R32(const xReg32& left, const xReg32& right) const;
	// The immediate is always at full width: TEST has no sign-extended byte form.
	void EmitRegImm(const xRegInt& left, s32 imm) const;
	void EmitMemImm(const xMem& left, s32 imm) const;
};

class xIncDecForm
{
public:
	u8 IsDec;

	constexpr explicit xIncDecForm(u8 isDec) : IsDec(isDec) {}
	void EmitReg(const xRegInt& operand) const;
};

class xShiftDoubleForm
{
public:
	u8 Opcode;

	constexpr explicit xShiftDoubleForm(u8 opcode) : Opcode(opcode) {}
	// A count of 0 emits nothing.
	void EmitMemRegImm(const xMem& destination, const xRegInt& source, u8 count) const;
};

class xBitScanForm
{
public:
	u8 Opcode;

	constexpr explicit xBitScanForm(u8 opcode) : Opcode(opcode) {}
	void EmitRegReg(const xReg32& destination, const xReg32& source) const;
};

inline constexpr xAluForm xForm_ADD{0}, xForm_OR{1}, xForm_ADC{2}, xForm_SBB{3}, xForm_AND{4}, xForm_SUB{5}, xForm_XOR{6};
inline constexpr xCmpForm xForm_CMP{};
inline constexpr xShiftForm xForm_ROL{0}, xForm_ROR{1}, xForm_RCL{2}, xForm_RCR{3}, xForm_SHL{4}, xForm_SHR{5}, xForm_SAR{7};
inline constexpr xUnaryForm xForm_NOT{2}, xForm_NEG{3}, xForm_MUL{4}, xForm_DIV{6};
inline constexpr xDivForm xForm_IDIV{};
inline constexpr xMulForm xForm_IMUL{};
inline constexpr xMovForm xForm_MOV{};
inline constexpr xMovExtendForm xForm_MOVSX{1}, xForm_MOVZX{0};
inline constexpr xCmovForm xForm_CMOVA{xCond_A}, xForm_CMOVAE{xCond_AE}, xForm_CMOVB{xCond_B}, xForm_CMOVBE{xCond_BE},
	xForm_CMOVG{xCond_G}, xForm_CMOVGE{xCond_GE}, xForm_CMOVL{xCond_L}, xForm_CMOVLE{xCond_LE}, xForm_CMOVZ{xCond_E},
	xForm_CMOVE{xCond_E}, xForm_CMOVNZ{xCond_NE}, xForm_CMOVNE{xCond_NE}, xForm_CMOVO{xCond_O}, xForm_CMOVNO{xCond_NO},
	xForm_CMOVC{xCond_B}, xForm_CMOVNC{xCond_AE}, xForm_CMOVS{xCond_S}, xForm_CMOVNS{xCond_NS}, xForm_CMOVPE{xCond_PE},
	xForm_CMOVPO{xCond_PO};
inline constexpr xSetccForm xForm_SETA{xCond_A}, xForm_SETAE{xCond_AE}, xForm_SETB{xCond_B}, xForm_SETBE{xCond_BE},
	xForm_SETG{xCond_G}, xForm_SETGE{xCond_GE}, xForm_SETL{xCond_L}, xForm_SETLE{xCond_LE}, xForm_SETZ{xCond_E},
	xForm_SETE{xCond_E}, xForm_SETNZ{xCond_NE}, xForm_SETNE{xCond_NE}, xForm_SETO{xCond_O}, xForm_SETNO{xCond_NO},
	xForm_SETC{xCond_B}, xForm_SETNC{xCond_AE}, xForm_SETS{xCond_S}, xForm_SETNS{xCond_NS}, xForm_SETPE{xCond_PE},
	xForm_SETPO{xCond_PO};
inline constexpr xTestForm xForm_TEST{};
inline constexpr xIncDecForm xForm_INC{0}, xForm_DEC{1};
inline constexpr xShiftDoubleForm xForm_SHLD{0xA4}, xForm_SHRD{0xAC};
inline constexpr xBitScanForm xForm_BSF{0xBC}, xForm_BSR{0xBD};

// LEA, or with preserveFlags false a shorter or cheaper MOV/ADD/SHL sequence that gives the
// same register value and changes the flags.
void xLEA_reg_mem(const xReg32& destination, const xMem& address, bool preserveFlags);

void xPUSH_reg(const xReg32& reg);
void xPOP_reg(const xReg32& reg);
// Returns the address of the immediate so that callers can patch it.
u32* xPUSH_imm32(u32 imm);
void xLEAVE();
void xRET();
void xCDQ();
void xCWDE();
void xLAHF();

// Second entries of the same operations.
inline u32* xPUSH_imm32_call(u32 imm)
{
	return xPUSH_imm32(imm);
}
inline void xCDQ_call()
{
	xCDQ();
}
inline void xCWDE_call()
{
	xCWDE();
}
inline void xLAHF_call()
{
	xLAHF();
}
