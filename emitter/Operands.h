// Operand objects of the emitter (registers, address expressions, memory operands), the
// reduction of an address to an encodable form and the ModRM/SIB/displacement writer.
#pragma once

#include "emitter/EmitBuffer.h"

#include <type_traits>

// The one property an instruction form asks of an operand: its size in bytes, 0 for
// untyped, else 1, 2, 4, 8 or 16. Registers and memory operands of one size answer alike,
// so every size decision (0x66 prefix, width bit, immediate width) is taken from it.
class xOperand
{
public:
	virtual int OperandSize() const = 0;

protected:
	constexpr xOperand() = default;
	constexpr xOperand(const xOperand&) = default;
	xOperand& operator=(const xOperand&) = default;
	~xOperand() = default;
};

// Id is the register number of the x86 encoding; -1 means no register, -2 not yet set.
class xRegBase : public xOperand
{
public:
	s32 Id;

	constexpr xRegBase() : Id(-2) {}
	constexpr explicit xRegBase(s32 id) : Id(id) {}
	bool IsEmpty() const { return Id < 0; }
};

// A general-purpose register of 8, 16 or 32 bits.
class xRegInt : public xRegBase
{
public:
	using xRegBase::xRegBase;
	// Same register: same Id and same size.
	bool IsSame(const xRegInt& other) const { return Id == other.Id && OperandSize() == other.OperandSize(); }
};

// Registers of one class compare by Id; registers of two sizes do not compare at all.
template <class Reg, class = std::enable_if_t<std::is_base_of_v<xRegBase, Reg>>>
constexpr bool operator==(const Reg& a, const Reg& b)
{
	return a.Id == b.Id;
}
template <class Reg, class = std::enable_if_t<std::is_base_of_v<xRegBase, Reg>>>
constexpr bool operator!=(const Reg& a, const Reg& b)
{
	return a.Id != b.Id;
}

class xAddrExpr;

class xReg8 : public xRegInt
{
public:
	using xRegInt::xRegInt;
	int OperandSize() const override { return 1; }
};

class xReg16 : public xRegInt
{
public:
	using xRegInt::xRegInt;
	int OperandSize() const override { return 2; }
};

class xReg32 : public xRegInt
{
public:
	using xRegInt::xRegInt;
	int OperandSize() const override { return 4; }

	xAddrExpr PlusDisp(s32 displacement) const;
	xAddrExpr MinusDisp(s32 displacement) const;
	xAddrExpr PlusReg(const xReg32& other) const;
	xAddrExpr TimesFactor(s32 factor) const;
};

class xRegMmx : public xRegBase
{
public:
	using xRegBase::xRegBase;
	int OperandSize() const override { return 8; }
};

class xRegXmm : public xRegBase
{
public:
	using xRegBase::xRegBase;
	int OperandSize() const override { return 16; }
};

// The empty register of address expressions.
inline constexpr xReg32 xNoReg{-1};

inline constexpr xReg32 eax{0}, ecx{1}, edx{2}, ebx{3}, esp{4}, ebp{5}, esi{6}, edi{7};
inline constexpr xReg16 ax{0}, cx{1}, dx{2}, bx{3}, sp{4}, bp{5}, si{6}, di{7};
inline constexpr xReg8 al{0}, cl{1}, dl{2}, bl{3}, ah{4}, ch{5}, dh{6}, bh{7};
inline constexpr xRegMmx mm0{0}, mm1{1}, mm2{2}, mm3{3}, mm4{4}, mm5{5}, mm6{6}, mm7{7};
inline constexpr xRegXmm xmm0{0}, xmm1{1}, xmm2{2}, xmm3{3}, xmm4{4}, xmm5{5}, xmm6{6}, xmm7{7};

// An address before reduction: Base + Index * Factor + Displacement. Factor 0 marks a lone
// register, which is held in Index with no Base.
class xAddrExpr
{
public:
	xReg32 Base;
	xReg32 Index;
	s32 Factor;
	s32 Displacement;

	xAddrExpr(const xReg32& base, const xReg32& index, s32 factor, s32 displacement)
		: Base(base), Index(index), Factor(factor), Displacement(displacement)
	{
	}

	static xAddrExpr FromRegDisp(const xReg32& reg, s32 displacement) { return reg.PlusDisp(displacement); }
	static xAddrExpr FromDisp(s32 displacement) { return xAddrExpr(xNoReg, xNoReg, 0, displacement); }

	// Adds one more register; at most two distinct registers fit in an address.
	xAddrExpr& AddReg(const xReg32& reg);
	xAddrExpr& AddDisp(s32 displacement)
	{
		Displacement += displacement;
		return *this;
	}
};

inline xAddrExpr xReg32::PlusDisp(s32 displacement) const { return xAddrExpr(xNoReg, *this, 0, displacement); }
inline xAddrExpr xReg32::MinusDisp(s32 displacement) const { return xAddrExpr(xNoReg, *this, 0, -displacement); }
inline xAddrExpr xReg32::PlusReg(const xReg32& other) const { return xAddrExpr(*this, other, 1, 0); }
inline xAddrExpr xReg32::TimesFactor(s32 factor) const { return xAddrExpr(xNoReg, *this, factor, 0); }

// Spellings of the register arithmetic above: eax + 8, ebx + ecx * 4 + 0x100.
inline xAddrExpr operator+(const xReg32& reg, s32 displacement) { return reg.PlusDisp(displacement); }
inline xAddrExpr operator-(const xReg32& reg, s32 displacement) { return reg.MinusDisp(displacement); }
inline xAddrExpr operator+(const xReg32& a, const xReg32& b) { return a.PlusReg(b); }
inline xAddrExpr operator*(const xReg32& reg, s32 factor) { return reg.TimesFactor(factor); }
inline xAddrExpr operator+(xAddrExpr expr, const xReg32& reg) { return expr.AddReg(reg); }
inline xAddrExpr operator+(const xReg32& reg, xAddrExpr expr) { return expr.AddReg(reg); }
inline xAddrExpr operator+(xAddrExpr expr, s32 displacement) { return expr.AddDisp(displacement); }
inline xAddrExpr operator-(xAddrExpr expr, s32 displacement) { return expr.AddDisp(-displacement); }

// A memory operand after reduction:
// - no Index: an absolute address (Displacement), no Base either;
// - Index, no Base, Scale 0: [register + displacement], no SIB byte;
// - Index esp only together with Base esp (the lone [esp + displacement]);
// - otherwise a SIB byte with Scale the shift count 0 to 3.
// This class is the untyped operand; the sized classes below differ only in OperandSize.
class xMem : public xOperand
{
public:
	xReg32 Base;
	xReg32 Index;
	s32 Scale;
	s32 Displacement;

	xMem(const xReg32& base, const xReg32& index, s32 factor, s32 displacement);
	explicit xMem(const xAddrExpr& expr) : xMem(expr.Base, expr.Index, expr.Factor, expr.Displacement) {}
	int OperandSize() const override { return 0; }

	bool IsAbsolute() const { return Index.IsEmpty(); }
	bool IsLoneRegister() const { return !Index.IsEmpty() && Base.IsEmpty() && Scale == 0; }
	xMem& AddDisplacement(s32 displacement)
	{
		Displacement += displacement;
		return *this;
	}

protected:
	// Copies an operand that is already reduced (a change of size identity only).
	struct Reduced
	{
	};
	xMem(Reduced, const xMem& other) : xOperand(), Base(other.Base), Index(other.Index), Scale(other.Scale), Displacement(other.Displacement) {}

private:
	void Reduce();
};

// Each sized operand can be built from (base, index, factor, displacement), which reduces,
// or from an expression, a lone register or an absolute address.
#define ORVEX_SIZED_MEM(name, size) \
	class name : public xMem \
	{ \
	public: \
		name(const xReg32& base, const xReg32& index, s32 factor, s32 displacement) : xMem(base, index, factor, displacement) {} \
		explicit name(const xAddrExpr& expr) : xMem(expr) {} \
		explicit name(const xMem& reduced) : xMem(Reduced(), reduced) {} \
		int OperandSize() const override { return size; } \
		static name FromExpr(const xAddrExpr& expr) { return name(expr); } \
		static name FromReg(const xReg32& reg) { return name(xNoReg, reg, 0, 0); } \
		static name FromAddress(uptr address) { return name(xNoReg, xNoReg, 0, static_cast<s32>(address)); } \
		name& AddDisplacement(s32 displacement) \
		{ \
			xMem::AddDisplacement(displacement); \
			return *this; \
		} \
	}

ORVEX_SIZED_MEM(xMemAny, 0);
ORVEX_SIZED_MEM(xMem8, 1);
ORVEX_SIZED_MEM(xMem16, 2);
ORVEX_SIZED_MEM(xMem32, 4);
ORVEX_SIZED_MEM(xMem64, 8);
ORVEX_SIZED_MEM(xMem128, 16);

#undef ORVEX_SIZED_MEM

// A memory operand of 1, 2 or 4 bytes chosen at run time: a copy of a sized operand that
// keeps that operand's size.
class xMemSized : public xMem
{
public:
	s32 Size;

	xMemSized(const xMem& mem) : xMem(Reduced(), mem), Size(mem.OperandSize()) {}
	int OperandSize() const override { return Size; }
};

// Builders that pick the operand size: xPtr32[eax + 4], xPtr8[&value], xPtr[ebx * 4].
template <class Mem>
struct xMemMakerOf
{
	Mem FromReg(const xReg32& reg) const { return Mem::FromReg(reg); }
	Mem FromExpr(const xAddrExpr& expr) const { return Mem::FromExpr(expr); }
	Mem FromAddress(uptr address) const { return Mem::FromAddress(address); }
	Mem operator[](const xReg32& reg) const { return Mem::FromReg(reg); }
	Mem operator[](const xAddrExpr& expr) const { return Mem::FromExpr(expr); }
	Mem operator[](const void* address) const { return Mem::FromAddress(reinterpret_cast<uptr>(address)); }
};

struct xMemMaker : xMemMakerOf<xMemAny>
{
};
struct xMemMaker8 : xMemMakerOf<xMem8>
{
};
struct xMemMaker16 : xMemMakerOf<xMem16>
{
};
struct xMemMaker32 : xMemMakerOf<xMem32>
{
};

inline constexpr xMemMaker xPtr{};
inline constexpr xMemMaker8 xPtr8{};
inline constexpr xMemMaker16 xPtr16{};
inline constexpr xMemMaker32 xPtr32{};

// The data kind the recompilers last loaded into each XMM register: 0 integer, any other
// value float. The typed move and logic wrappers pick the PS or the integer form by it.
extern s32 xXmmTypes[8];

// ModRM, SIB and displacement writers.
void xEmitModRMByte(int mod, int reg, int rm);
void xEmitModRMRegField(int field, const xRegBase& reg);
void xEmitModRMRegReg(const xRegBase& regField, const xRegBase& rmField);
void xEmitModRMMem(int field, const xMem& mem);
void xEmitModRMRegMem(const xRegBase& reg, const xMem& mem);

// Displacement class of ModRM: 0 none, 1 byte, 2 dword.
int xDisplacementClass(s32 displacement);

// An immediate as wide as the operand: 1, 2 or 4 bytes. x86 has no 8-byte immediates, so
// sizes 0, 8 and 16 are refused.
void xEmitImm(const xOperand& operand, s32 value);
