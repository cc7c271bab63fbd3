// superVU's upper instructions: the FMAC families (fd, ACC, broadcast, I and Q forms), MAX and
// MINI, OPMULA and OPMSUB, ABS, FTOI, ITOF and CLIP. A result is formed in TEMP and merged into
// its destination by the mask; VF0 is read from a constant, since the analysis may give it no
// register; the second operand of a non-commutative step waits in a static cell.
#include "SuperVuCompile.h"
#include "SuperVuFields.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "vu/VuOps.h"
#include "x86/RecAllocator.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"

namespace
{
enum class FmacOp
{
	Add,
	Sub,
	Mul,
	Madd,
	Msub
};

// Field broadcasts 0-3, then the whole vector and the two scalars.
enum Form
{
	X = 0,
	Y = 1,
	Z = 2,
	W = 3,
	Vector,
	I,
	Q
};

alignas(16) const u32 vf0Bits[4] = {0, 0, 0, 0x3F800000};
alignas(16) const u32 signBits[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
alignas(16) const u32 absBits[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
alignas(16) const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) const float minusOnes[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
// The high words of MAX/MINI's doubles: the float's sign and the exponent of 2.0.
alignas(16) const u32 minMaxAnd[4] = {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000};
alignas(16) const u32 minMaxOr[4] = {0, 0x40000000, 0, 0x40000000};
alignas(16) const float ftoiScales[4][4] = {{1, 1, 1, 1}, {16, 16, 16, 16}, {4096, 4096, 4096, 4096}, {32768, 32768, 32768, 32768}};
alignas(16) const float itofScales[4][4] = {{1, 1, 1, 1}, {0.0625f, 0.0625f, 0.0625f, 0.0625f},
	{1.0f / 4096, 1.0f / 4096, 1.0f / 4096, 1.0f / 4096}, {1.0f / 32768, 1.0f / 32768, 1.0f / 32768, 1.0f / 32768}};

// The waiting operand of a step, FTOI's two intermediate vectors.
alignas(16) u32 svuUpperCell[4];
alignas(16) u32 svuFtoiResult[4];
alignas(16) u32 svuFtoiOverflow[4];
// MAX and MINI's broadcast second operand.
alignas(16) u32 svuMinMaxScalar[4];

bool RecOption(int bit)
{
	return emuConfig.cpu.recompiler.Get(bit);
}

uptr Address(const void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}

xMem128 Mem(const void* pointer)
{
	return xMem128::FromAddress(Address(pointer));
}

// A vector operand: a host register, or VF0's constant.
struct Source
{
	int reg;
	bool IsReg() const { return reg >= 0; }
};

Source SourceOf(int vf, int reg)
{
	return Source{vf ? reg : -1};
}

void Apply(const xSimdOpForm& form, int dst, Source src)
{
	if (src.IsReg())
		form.EmitXmmXmm(xRegXmm(dst), xRegXmm(src.reg));
	else
		form.EmitXmmMem(xRegXmm(dst), Mem(vf0Bits));
}

void Load(int dst, Source src)
{
	if (src.IsReg())
		xMOVAPS_xmm_xmm(dst, src.reg);
	else
		xMOVAPS_xmm_m128(dst, Address(vf0Bits));
}

// Every lane of dst gets field n of src.
void Broadcast(int dst, Source src, int n)
{
	if (src.IsReg())
		xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(dst), xRegXmm(src.reg), static_cast<u8>(n * 0x55));
	else
		xForm_PSHUFD.EmitXmmMemImm(xRegXmm(dst), Mem(vf0Bits), static_cast<u8>(n * 0x55));
}

void BroadcastScalar(int dst, uptr address)
{
	xMOVSS_xmm_m32(dst, address);
	xSHUFPS_xmm_xmm_imm8(dst, dst, 0);
}

uptr ScalarAddress(VuRegisters& vu, int form, u32 info)
{
	return form == I ? Address(svuIRegAddr) : svuVIAddress(SvuVi_Read, 22, vu, info);
}

// temp = a - temp (temp holds the subtrahend).
void SubtractFrom(int temp, Source a)
{
	xMOVAPS_m128_xmm(Address(svuUpperCell), temp);
	Load(temp, a);
	xForm_SUBPS.EmitXmmMem(xRegXmm(temp), Mem(svuUpperCell));
}

void WriteResult(int mask, int temp, int dest)
{
	if (dest != temp)
		svuMergeFields(mask, xRegXmm(temp), xRegXmm(dest));
}

void ClampReg(int mask, int temp, Source src)
{
	if (src.IsReg() && mask)
		svuClampOperand(mask, xRegXmm(temp), xRegXmm(src.reg));
}

// temp += a by the VuAddSub game fix's exact add; VF0 is added from a borrowed register.
void ExactAdd(int temp, Source a, u32 info)
{
	if (a.IsReg())
	{
		svuAddSubHackVector(xRegXmm(temp), xRegXmm(a.reg), info);
		return;
	}
	const SvuBorrowedXmm borrowed = svuBorrowXmm(info, temp);
	Load(borrowed.reg, a);
	svuAddSubHackVector(xRegXmm(temp), xRegXmm(borrowed.reg), info);
	svuReturnXmm(borrowed);
}

void Fmac(VuRegisters& vu, u32 info, FmacOp op, int form, bool toAcc)
{
	const int mask = svuOpMask(vu);
	const int temp = svuInfoTemp(info), acc = svuInfoAcc(info);
	const int fd = (vu.code >> 6) & 31;
	const int dest = toAcc ? acc : fd ? svuInfoD(info) : temp;
	if (mask)
	{
		const Source s = SourceOf(svuOpFs(vu), svuInfoS(info));
		const Source t = SourceOf(svuOpFt(vu), svuInfoT(info));
		const bool accumulates = op == FmacOp::Madd || op == FmacOp::Msub;
		const bool broadcast = form <= W;
		const bool extra = RecOption(Rec_vuExtraOverflow);
		// MULx, MULy and MULz of VF0 into every field read no register: the result is +0.0.
		if (broadcast && form != W && !svuOpFt(vu) && mask == 15 && op == FmacOp::Mul)
		{
			xXORPS_xmm_xmm(temp, temp);
			WriteResult(mask, temp, dest);
			svuUpdateFlags(xRegXmm(dest), vu, info);
			return;
		}
		// The broadcast products clamp fs whatever the settings say.
		if (broadcast && (op == FmacOp::Mul || op == FmacOp::Madd) && s.IsReg())
			(RecOption(Rec_vuSignOverflow) ? svuClampSignedTable : svuClampTempTable)[mask](xRegXmm(s.reg), xRegXmm(temp));
		else if (extra)
			ClampReg(mask, temp, s);
		if (extra)
		{
			if (form == Vector)
				ClampReg(mask, temp, t);
			else if (broadcast)
				ClampReg(8 >> form, temp, t);
			else
				svuClampMemScalar(ScalarAddress(vu, form, info));
			if (accumulates)
				ClampReg(mask, temp, Source{acc});
		}

		// temp = the second operand (vector forms: fs) ...
		bool tempIsSecond = true;
		if (broadcast)
			Broadcast(temp, t, form);
		else if (form != Vector)
			BroadcastScalar(temp, ScalarAddress(vu, form, info));
		else
			tempIsSecond = false;
		// ... then the sum, difference or product of fs and it.
		const xSimdOpForm& arith = op == FmacOp::Add ? static_cast<const xSimdOpForm&>(xForm_ADDPS)
			: op == FmacOp::Sub ? static_cast<const xSimdOpForm&>(xForm_SUBPS)
								: static_cast<const xSimdOpForm&>(xForm_MULPS);
		if (op == FmacOp::Sub)
		{
			if (tempIsSecond)
				SubtractFrom(temp, s);
			else
			{
				Load(temp, s);
				Apply(xForm_SUBPS, temp, t);
			}
		}
		else if (op == FmacOp::Add && (form == I || form == Q) && !toAcc && emuConfig.gamefixes.Get(Gamefix_VuAddSub))
			ExactAdd(temp, s, info);
		else if (tempIsSecond)
			Apply(arith, temp, s);
		else
		{
			Load(temp, s);
			Apply(arith, temp, t);
		}
		if (accumulates)
		{
			if (extra)
				svuClampResult(xRegXmm(temp), mask);
			if (op == FmacOp::Madd)
				xForm_ADDPS.EmitXmmXmm(xRegXmm(temp), xRegXmm(acc));
			else
				SubtractFrom(temp, Source{acc});
		}
		WriteResult(mask, temp, dest);
	}
	svuUpdateFlags(xRegXmm(dest), vu, info);
}

// One half of MAX/MINI: the lanes PSHUFD's pick (0x50 x and y, 0xFA z and w) as doubles that
// order as the floats' sign-magnitude patterns.
void MinMaxHalf(VuRegisters& vu, u32 info, bool max, int form, u8 pick, int mask)
{
	const int temp = svuInfoTemp(info), d = svuInfoD(info);
	const Source s = SourceOf(svuOpFs(vu), svuInfoS(info));
	const Source t = SourceOf(svuOpFt(vu), svuInfoT(info));
	if (form != Vector)
		xMOVAPS_xmm_m128(temp, Address(svuMinMaxScalar));
	else if (t.IsReg())
		xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(temp), xRegXmm(t.reg), pick);
	else
		xForm_PSHUFD.EmitXmmMemImm(xRegXmm(temp), Mem(vf0Bits), pick);
	xPAND_xmm_m128(temp, Address(minMaxAnd));
	xPOR_xmm_m128(temp, Address(minMaxOr));
	xMOVAPS_m128_xmm(Address(svuUpperCell), temp);
	if (s.IsReg())
		xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(temp), xRegXmm(s.reg), pick);
	else
		xForm_PSHUFD.EmitXmmMemImm(xRegXmm(temp), Mem(vf0Bits), pick);
	xPAND_xmm_m128(temp, Address(minMaxAnd));
	xPOR_xmm_m128(temp, Address(minMaxOr));
	(max ? static_cast<const xSimdOpForm&>(xForm_MAXPD) : static_cast<const xSimdOpForm&>(xForm_MINPD))
		.EmitXmmMem(xRegXmm(temp), Mem(svuUpperCell));
	xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(temp), xRegXmm(temp), 0x88);
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(d));
}

void MinMax(VuRegisters& vu, u32 info, bool max, int form)
{
	const int mask = svuOpMask(vu);
	if (!((vu.code >> 6) & 31) || !mask)
		return;
	// The broadcast operand is taken before the first half's merge, which may write ft.
	if (form != Vector)
	{
		const int temp = svuInfoTemp(info);
		if (form <= W)
			Broadcast(temp, SourceOf(svuOpFt(vu), svuInfoT(info)), form);
		else
			BroadcastScalar(temp, Address(svuIRegAddr));
		xMOVAPS_m128_xmm(Address(svuMinMaxScalar), temp);
	}
	if (mask & 0xC)
		MinMaxHalf(vu, info, max, form, 0x50, mask & 0xC);
	if (mask & 3)
		MinMaxHalf(vu, info, max, form, 0xFA, mask & 3);
}

int ScaleIndex(int shift)
{
	return shift == 0 ? 0 : shift == 4 ? 1 : shift == 12 ? 2 : 3;
}

// Truncation towards zero; a positive value too large for 32 bits gives 0x7fffffff, a
// negative one 0x80000000.
void Ftoi(VuRegisters& vu, u32 info, int shift)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int temp = svuInfoTemp(info);
	const Source s = SourceOf(svuOpFs(vu), svuInfoS(info));
	Load(temp, s);
	if (shift)
		xMULPS_xmm_m128(temp, Address(ftoiScales[ScaleIndex(shift)]));
	if (RecOption(Rec_vuOverflow))
		svuClampInPlaceTable[15](xRegXmm(temp), xRegXmm(temp));
	xCVTTPS2DQ_xmm_xmm(temp, temp);
	// Overflowed lanes (0x80000000) of a non-negative fs gain -1.
	xMOVAPS_m128_xmm(Address(svuFtoiResult), temp);
	xMOVAPS_xmm_m128(temp, Address(signBits));
	xPCMPEQD_xmm_m128(temp, Address(svuFtoiResult));
	xMOVAPS_m128_xmm(Address(svuFtoiOverflow), temp);
	Apply(xForm_PAND, temp, s);
	xPSRAD_xmm_imm8(temp, 31);
	xPXOR_xmm_m128(temp, Address(svuFtoiOverflow));
	xPADDD_xmm_m128(temp, Address(svuFtoiResult));
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(svuInfoT(info)));
}

void Itof(VuRegisters& vu, u32 info, int shift)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int temp = svuInfoTemp(info);
	Load(temp, SourceOf(svuOpFs(vu), svuInfoS(info)));
	xCVTDQ2PS_xmm_xmm(temp, temp);
	if (shift)
		xMULPS_xmm_m128(temp, Address(itofScales[ScaleIndex(shift)]));
	if (RecOption(Rec_vuOverflow))
		svuClampInPlaceTable[15](xRegXmm(temp), xRegXmm(temp));
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(svuInfoT(info)));
}

// The outer product fs.yzx * ft.zxy into temp.
void OuterProduct(VuRegisters& vu, u32 info, int temp)
{
	const Source s = SourceOf(svuOpFs(vu), svuInfoS(info));
	const Source t = SourceOf(svuOpFt(vu), svuInfoT(info));
	if (RecOption(Rec_vuExtraOverflow))
	{
		ClampReg(14, temp, s);
		ClampReg(14, temp, t);
	}
	Load(temp, t);
	xSHUFPS_xmm_xmm_imm8(temp, temp, 0xD2);
	xMOVAPS_m128_xmm(Address(svuUpperCell), temp);
	Load(temp, s);
	xSHUFPS_xmm_xmm_imm8(temp, temp, 0xC9);
	xMULPS_xmm_m128(temp, Address(svuUpperCell));
}
}

namespace
{
// ACC.xyz = fs.yzx * ft.zxy.
void Opmula(VuRegisters& vu, u32 info)
{
	const int temp = svuInfoTemp(info), acc = svuInfoAcc(info);
	OuterProduct(vu, info, temp);
	svuMergeFields(14, xRegXmm(temp), xRegXmm(acc));
	svuUpdateFlags(xRegXmm(acc), vu, info);
}

// fd.xyz = ACC.xyz - fs.yzx * ft.zxy.
void Opmsub(VuRegisters& vu, u32 info)
{
	const int temp = svuInfoTemp(info);
	const int dest = (vu.code >> 6) & 31 ? svuInfoD(info) : temp;
	OuterProduct(vu, info, temp);
	SubtractFrom(temp, Source{svuInfoAcc(info)});
	WriteResult(14, temp, dest);
	svuUpdateFlags(xRegXmm(dest), vu, info);
}

void Abs(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int temp = svuInfoTemp(info);
	Load(temp, SourceOf(svuOpFs(vu), svuInfoS(info)));
	xANDPS_xmm_m128(temp, Address(absBits));
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(svuInfoT(info)));
}

// The clip word shifts up by six bits and takes fs.xyz's judgements against |ft.w| (bits 0 +x,
// 1 -x, 2 +y, 3 -y, 4 +z, 5 -z); 24 bits are kept. D and ACC are this instruction's scratch.
void Clip(VuRegisters& vu, u32 info)
{
	void* write = svuCurInst->clipWrite ? svuCurInst->clipWrite : svuPrevClipWriteAddr;
	if (!write)
	{
		ConsoleWriteLine(MainConsole, "skipping vu clip");
		return;
	}
	const uptr previous = Address(svuPrevClipWriteAddr);
	const int temp = svuInfoTemp(info), low = svuInfoD(info), high = svuInfoAcc(info);
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	xMOV_r32_m32(eax.Id, previous);
	xSHL_r32_imm8(eax.Id, 6);
	// VF0's x, y and z are 0: inside |w| whatever w.
	if (svuOpFs(vu))
	{
		const int s = svuInfoS(info);
		xmmSlotFree(low);
		xmmSlotFree(high);
		if (svuOpFt(vu))
		{
			xForm_PSHUFD.EmitXmmXmmImm(xRegXmm(temp), xRegXmm(svuInfoT(info)), 0xFF);
			xANDPS_xmm_m128(temp, Address(absBits));
			xMOVAPS_xmm_xmm(low, temp);
			xORPS_xmm_m128(low, Address(signBits));
		}
		else
		{
			xMOVAPS_xmm_m128(temp, Address(ones));
			xMOVAPS_xmm_m128(low, Address(minusOnes));
		}
		xCMPNLEPS_xmm_xmm(low, s);
		xCMPLTPS_xmm_xmm(temp, s);
		xMOVAPS_xmm_xmm(high, temp);
		xUNPCKLPS_xmm_xmm(temp, low);
		xUNPCKHPS_xmm_xmm(high, low);
		const int r1 = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
		const int r2 = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
		xMOVMSKPS_r32_xmm(r1, temp);
		xMOVMSKPS_r32_xmm(r2, high);
		xAND_r32_imm32(r2, 3);
		xSHL_r32_imm8(r2, 4);
		xOR_r32_r32(eax.Id, r2);
		xAND_r32_imm32(r1, 15);
		xOR_r32_r32(eax.Id, r1);
		x86SlotFree(r1);
		x86SlotFree(r2);
	}
	xAND_r32_imm32(eax.Id, 0xFFFFFF);
	xMOV_m32_r32(Address(write), eax.Id);
	x86SlotFree(eax.Id);
}
}

namespace
{
constexpr bool svuToAccFd = false;
constexpr bool svuToAccAcc = true;
}

#define SVU_UPPER_BODY_FMAC(op, form, dst) Fmac(vu, info, FmacOp::op, form, svuToAcc##dst)
#define SVU_UPPER_BODY_MAXMINI(max, form) MinMax(vu, info, max, form)
#define SVU_UPPER_BODY_FTOI(shift) Ftoi(vu, info, shift)
#define SVU_UPPER_BODY_ITOF(shift) Itof(vu, info, shift)
#define SVU_UPPER_BODY_OPMSUB Opmsub(vu, info)
#define SVU_UPPER_BODY_OPMULA Opmula(vu, info)
#define SVU_UPPER_BODY_ABS Abs(vu, info)
#define SVU_UPPER_BODY_CLIP Clip(vu, info)
// NOP has no effect.
#define SVU_UPPER_BODY_NOP (void)vu, (void)info
#define SVU_UPPER_DEFINE(name, slot, usage, mode, kind) \
	void svuRec##name(VuRegisters& vu, u32 info) \
	{ \
		SVU_UPPER_BODY_##kind; \
	}
VU_UPPER_OPS(SVU_UPPER_DEFINE)
VU_UPPER_FD_OPS(SVU_UPPER_DEFINE)
