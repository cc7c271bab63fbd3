// superVU's divide unit (DIV, SQRT, RSQRT into Q, with the invalid and divide flags) and
// elementary function unit (the E instructions into P), the sums in SSE and the functions on
// the x87. S holds fs, T ft, TEMP is free; D names a second free register for the sums.
#include "SuperVuCompile.h"
#include "SuperVuFields.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "emitter/HostCpu.h"
#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "x86/RecAllocator.h"

alignas(16) u32 svuEfuScratch[4];

namespace
{
alignas(16) const u32 signBits[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
alignas(16) const u32 absBits[4] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
alignas(16) const u32 maxFloat[4] = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};
alignas(16) const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Where RSQRT keeps the register it borrows when none is free.
alignas(16) u32 rsqrtSaved[4];

const u32 statusInvalid = 0x410;  // invalid and its sticky bit
const u32 statusDivide = 0x820;   // divide and its sticky bit

bool RecOption(int bit)
{
	return emuConfig.cpu.recompiler.Get(bit);
}

uptr Address(const void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}

int Fsf(const VuRegisters& vu)
{
	return (vu.code >> 21) & 3;
}

int Ftf(const VuRegisters& vu)
{
	return (vu.code >> 23) & 3;
}

uptr StatusAddress(VuRegisters& vu, u32 info)
{
	return svuVIAddress(SvuVi_PreviousWrite, VU_REG_STATUS, vu, info);
}

// ZF clear when lane field of reg is zero (either sign); temp and EAX change.
void TestZeroField(int reg, int field, int temp)
{
	xXORPS_xmm_xmm(temp, temp);
	xCMPEQPS_xmm_xmm(temp, reg);
	xMOVMSKPS_r32_xmm(eax.Id, temp);
	xAND_r32_imm32(eax.Id, 1u << field);
}

// 0/0 sets invalid, x/0 divide, by the zero test of the dividend field of s.
void FlagDivisionByZero(uptr status, int s, int field, int temp)
{
	TestZeroField(s, field, temp);
	u8* nonzero = xJE_rel8(0);
	xOR_m32_imm32(status, statusInvalid);
	u8* done = xJMP_rel8(0);
	xPatchJump8(nonzero);
	xOR_m32_imm32(status, statusDivide);
	xPatchJump8(done);
}

// Lane 0 of temp = +-FLT_MAX with the sign already in its lane 0.
void MaxWithSign(int temp)
{
	xANDPS_xmm_m128(temp, Address(signBits));
	xORPS_xmm_m128(temp, Address(maxFloat));
}

void ClampLane0(int reg)
{
	if (RecOption(Rec_vuOverflow))
		svuClampInPlaceTable[8](xRegXmm(reg), xRegXmm(reg));
}

// Under vuExtraOverflow: the operand clamp of one field of reg.
void ClampOperandField(int reg, int field, int temp)
{
	if (RecOption(Rec_vuExtraOverflow))
		svuClampOperand(8 >> field, xRegXmm(temp), xRegXmm(reg));
}

// TEMP.x = |ft.ftf| (clamped under vuOverflow) after the sign test: invalid for a negative field.
void RootOperand(VuRegisters& vu, u32 info, uptr status)
{
	const int t = svuInfoT(info), temp = svuInfoTemp(info);
	svuFieldToX(xRegXmm(t), Ftf(vu), xRegXmm(temp));
	xAND_m32_imm32(status, 0xFCF);
	xMOVMSKPS_r32_xmm(eax.Id, temp);
	xAND_r32_imm32(eax.Id, 1);
	u8* positive = xJE_rel8(0);
	xOR_m32_imm32(status, statusInvalid);
	xPatchJump8(positive);
	xANDPS_xmm_m128(temp, Address(absBits));
	if (RecOption(Rec_vuOverflow))
		xMINSS_xmm_m32(temp, Address(maxFloat));
	xSQRTSS_xmm_xmm(temp, temp);
}

uptr PAddress(VuRegisters& vu, u32 info)
{
	return svuVIAddress(SvuVi_Write, VU_REG_P, vu, info);
}

// The register the sums of squares land in: D, or a borrowed one when the assignment left D on
// TEMP (which the sum uses as scratch).
SvuBorrowedXmm SumRegister(u32 info)
{
	const int d = svuInfoD(info);
	if (d != svuInfoTemp(info))
		return {d, false};
	return svuBorrowXmm(info, svuInfoS(info));
}

void ReturnSumRegister(const SvuBorrowedXmm& sum, u32 info)
{
	if (sum.reg != svuInfoD(info))
		svuReturnXmm(sum);
}

// fs as the instruction reads it (also a value saved before the pair's upper wrote VF[fs]), in
// memory for the x87 loads.
uptr FsInMemory(u32 info)
{
	xMOVAPS_m128_xmm(Address(svuEfuScratch), svuInfoS(info));
	return Address(svuEfuScratch);
}

// P = 1 / lane 0 of reg, clamped under vuOverflow; TEMP holds it.
void ReciprocalToP(VuRegisters& vu, u32 info, int reg)
{
	const int temp = svuInfoTemp(info);
	if (reg == temp)
	{
		const SvuBorrowedXmm r = svuBorrowXmm(info, svuInfoS(info));
		xMOVSS_xmm_xmm(r.reg, temp);
		xMOVSS_xmm_m32(temp, Address(one));
		xDIVSS_xmm_xmm(temp, r.reg);
		svuReturnXmm(r);
	}
	else
	{
		xMOVSS_xmm_m32(temp, Address(one));
		xDIVSS_xmm_xmm(temp, reg);
	}
	if (RecOption(Rec_vuOverflow))
		xMINSS_xmm_m32(temp, Address(maxFloat));
	xMOVSS_m32_xmm(PAddress(vu, info), temp);
}
}

void svuRecDIV(VuRegisters& vu, u32 info)
{
	const int s = svuInfoS(info), t = svuInfoT(info), temp = svuInfoTemp(info);
	const int fsf = Fsf(vu), ftf = Ftf(vu);
	const uptr status = StatusAddress(vu, info);
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	xAND_m32_imm32(status, 0xFCF);
	TestZeroField(t, ftf, temp);
	u32* divisorNonzero = xJE_rel32(0);

	FlagDivisionByZero(status, s, fsf, temp);
	svuFieldToX(xRegXmm(s), fsf, xRegXmm(temp));
	svuSwapFieldX(xRegXmm(t), ftf);
	xXORPS_xmm_xmm(temp, t);
	svuSwapFieldX(xRegXmm(t), ftf);
	MaxWithSign(temp);
	u32* store = xJMP_rel32(0);

	xPatchJump32(divisorNonzero);
	ClampOperandField(s, fsf, temp);
	ClampOperandField(t, ftf, temp);
	svuFieldToX(xRegXmm(s), fsf, xRegXmm(temp));
	svuSwapFieldX(xRegXmm(t), ftf);
	xDIVSS_xmm_xmm(temp, t);
	svuSwapFieldX(xRegXmm(t), ftf);
	ClampLane0(temp);

	xPatchJump32(store);
	xMOVSS_m32_xmm(svuVIAddress(SvuVi_Write, VU_REG_Q, vu, info), temp);
	x86SlotFree(eax.Id);
}

void svuRecSQRT(VuRegisters& vu, u32 info)
{
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	RootOperand(vu, info, StatusAddress(vu, info));
	xMOVSS_m32_xmm(svuVIAddress(SvuVi_Write, VU_REG_Q, vu, info), svuInfoTemp(info));
	x86SlotFree(eax.Id);
}

void svuRecRSQRT(VuRegisters& vu, u32 info)
{
	const int s = svuInfoS(info), temp = svuInfoTemp(info);
	const uptr status = StatusAddress(vu, info), q = svuVIAddress(SvuVi_Write, VU_REG_Q, vu, info);
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	RootOperand(vu, info, status);

	int t = svuGetFreeTempXmm(info);
	const bool saved = t < 0;
	if (saved)
	{
		t = 0;
		while (t == temp || t == s)
			t++;
		xMOVAPS_m128_xmm(Address(rsqrtSaved), t);
	}
	xXORPS_xmm_xmm(t, t);
	xCMPEQSS_xmm_xmm(t, temp);
	xMOVMSKPS_r32_xmm(eax.Id, t);
	xAND_r32_imm32(eax.Id, 1);
	u32* rootNonzero = xJE_rel32(0);

	svuFieldToX(xRegXmm(s), Fsf(vu), xRegXmm(temp));
	FlagDivisionByZero(status, temp, 0, t);
	MaxWithSign(temp);
	xMOVSS_m32_xmm(q, temp);
	u32* done = xJMP_rel32(0);

	xPatchJump32(rootNonzero);
	svuFieldToX(xRegXmm(s), Fsf(vu), xRegXmm(t));
	if (RecOption(Rec_vuExtraOverflow))
		ClampLane0(t);
	xDIVSS_xmm_xmm(t, temp);
	ClampLane0(t);
	xMOVSS_m32_xmm(q, t);

	xPatchJump32(done);
	if (saved)
		xMOVAPS_xmm_m128(t, Address(rsqrtSaved));
	else
		xmmSlotFree(t);
	x86SlotFree(eax.Id);
}

void svuSumSquaresXYZ(const xRegXmm& s, const xRegXmm& scratch, const xRegXmm& d)
{
	const bool clamp = RecOption(Rec_vuExtraOverflow) && RecOption(Rec_vuOverflow);
	if (hostCpu.FeatureBits & HostCpu_SSE41)
	{
		xMOVAPS_xmm_xmm(d.Id, s.Id);
		if (clamp)
			svuClampTempTable[15](d, scratch);
		xDPPS_xmm_xmm_imm8(d.Id, d.Id, 0x71);
		return;
	}
	xMOVAPS_xmm_xmm(scratch.Id, s.Id);
	if (clamp)
		svuClampTempTable[15](scratch, d);
	xMULPS_xmm_xmm(scratch.Id, scratch.Id);
	if (hostCpu.FeatureBits & HostCpu_SSE3)
	{
		// Lane 2 of D: x*x + y*y from the horizontal add, then + z*z.
		xHADDPS_xmm_xmm(d.Id, scratch.Id);
		xADDPS_xmm_xmm(d.Id, scratch.Id);
		xMOVHLPS_xmm_xmm(d.Id, d.Id);
		return;
	}
	xMOVSS_xmm_xmm(d.Id, scratch.Id);
	xPSHUFLW_xmm_xmm_imm8(scratch.Id, scratch.Id, 0x4E);
	xADDSS_xmm_xmm(d.Id, scratch.Id);
	xSHUFPS_xmm_xmm_imm8(scratch.Id, scratch.Id, 0xD2);
	xADDSS_xmm_xmm(d.Id, scratch.Id);
}

namespace
{
// x*x + y*y + z*z of fs in lane 0 of a borrowed register, limited to FLT_MAX when asked and
// vuOverflow is on, then its root when asked.
SvuBorrowedXmm SumOfSquares(u32 info, bool clamp, bool root)
{
	const SvuBorrowedXmm sum = SumRegister(info);
	svuSumSquaresXYZ(xRegXmm(svuInfoS(info)), xRegXmm(svuInfoTemp(info)), xRegXmm(sum.reg));
	if (clamp && RecOption(Rec_vuOverflow))
		xMINSS_xmm_m32(sum.reg, Address(maxFloat));
	if (root)
		xSQRTSS_xmm_xmm(sum.reg, sum.reg);
	return sum;
}
}

void svuRecESADD(VuRegisters& vu, u32 info)
{
	if (svuInfoD(info) == svuInfoTemp(info))
		ConsoleWarning(MainConsole, "ESADD: Resetting P reg!!!\n");
	const SvuBorrowedXmm sum = SumOfSquares(info, true, false);
	xMOVSS_m32_xmm(PAddress(vu, info), sum.reg);
	ReturnSumRegister(sum, info);
}

void svuRecERSADD(VuRegisters& vu, u32 info)
{
	const SvuBorrowedXmm sum = SumOfSquares(info, false, false);
	ReciprocalToP(vu, info, sum.reg);
	ReturnSumRegister(sum, info);
}

void svuRecELENG(VuRegisters& vu, u32 info)
{
	const SvuBorrowedXmm sum = SumOfSquares(info, true, true);
	xMOVSS_m32_xmm(PAddress(vu, info), sum.reg);
	ReturnSumRegister(sum, info);
}

void svuRecERLENG(VuRegisters& vu, u32 info)
{
	const SvuBorrowedXmm sum = SumOfSquares(info, true, true);
	ReciprocalToP(vu, info, sum.reg);
	ReturnSumRegister(sum, info);
}

void svuRecESUM(VuRegisters& vu, u32 info)
{
	const int s = svuInfoS(info), temp = svuInfoTemp(info);
	if (hostCpu.FeatureBits & HostCpu_SSE3)
	{
		xMOVAPS_xmm_xmm(temp, s);
		if (RecOption(Rec_vuExtraOverflow) && RecOption(Rec_vuOverflow))
			svuClampInPlaceTable[15](xRegXmm(temp), xRegXmm(temp));
		xHADDPS_xmm_xmm(temp, temp);
		xHADDPS_xmm_xmm(temp, temp);
	}
	else
	{
		const SvuBorrowedXmm d = SumRegister(info);
		xMOVHLPS_xmm_xmm(temp, s);
		xADDPS_xmm_xmm(temp, s);
		xMOVAPS_xmm_xmm(d.reg, temp);
		xSHUFPS_xmm_xmm_imm8(d.reg, d.reg, 0x55);
		xADDSS_xmm_xmm(temp, d.reg);
		ReturnSumRegister(d, info);
	}
	ClampLane0(temp);
	xMOVSS_m32_xmm(PAddress(vu, info), temp);
}

void svuRecERCPR(VuRegisters& vu, u32 info)
{
	const int s = svuInfoS(info), temp = svuInfoTemp(info), fsf = Fsf(vu);
	svuSwapFieldX(xRegXmm(s), fsf);
	if (RecOption(Rec_vuExtraOverflow))
		svuClampOperand(8, xRegXmm(temp), xRegXmm(s));
	xMOVSS_xmm_m32(temp, Address(one));
	xDIVSS_xmm_xmm(temp, s);
	svuSwapFieldX(xRegXmm(s), fsf);
	ClampLane0(temp);
	xMOVSS_m32_xmm(PAddress(vu, info), temp);
}

void svuRecESQRT(VuRegisters& vu, u32 info)
{
	const int temp = svuInfoTemp(info);
	svuFieldToX(xRegXmm(svuInfoS(info)), Fsf(vu), xRegXmm(temp));
	xANDPS_xmm_m128(temp, Address(absBits));
	if (RecOption(Rec_vuOverflow))
		xMINSS_xmm_m32(temp, Address(maxFloat));
	xSQRTSS_xmm_xmm(temp, temp);
	xMOVSS_m32_xmm(PAddress(vu, info), temp);
}

void svuRecERSQRT(VuRegisters& vu, u32 info)
{
	const int temp = svuInfoTemp(info);
	svuFieldToX(xRegXmm(svuInfoS(info)), Fsf(vu), xRegXmm(temp));
	xANDPS_xmm_m128(temp, Address(absBits));
	xMINSS_xmm_m32(temp, Address(maxFloat));
	xSQRTSS_xmm_xmm(temp, temp);
	ReciprocalToP(vu, info, temp);
}

// The x87 forms compute what the unit does: sin(x), atan(x), atan2(y or z, x) and e^-x.
void svuRecESIN(VuRegisters& vu, u32 info)
{
	const uptr fs = FsInMemory(info);
	xFLD_m32(fs + 4 * Fsf(vu));
	xFSIN();
	xFSTP_m32(PAddress(vu, info));
}

void svuRecEATAN(VuRegisters& vu, u32 info)
{
	const uptr fs = FsInMemory(info);
	xFLD_m32(fs + 4 * Fsf(vu));
	xFLD1();
	xFPATAN();
	xFSTP_m32(PAddress(vu, info));
}

namespace
{
// atan2(fs.lane, fs.x), and 0 when x is +-0 as the unit gives (the x87 gives +-pi/2 or +-pi).
void ArcTangentOf(VuRegisters& vu, u32 info, int lane)
{
	const uptr fs = FsInMemory(info), p = PAddress(vu, info);
	xFLD_m32(fs + 4 * lane);
	xFLD_m32(fs);
	xFPATAN();
	xFSTP_m32(p);
	xForm_TEST.EmitMemImm(xMem32::FromAddress(fs), 0x7FFFFFFF);
	const xPendingJump nonZero(1, xCond_NE);
	xForm_MOV.EmitMemImm(xMem32::FromAddress(p), 0);
	nonZero.SetTarget(1);
}
}

void svuRecEATANxy(VuRegisters& vu, u32 info)
{
	ArcTangentOf(vu, info, 1);
}

void svuRecEATANxz(VuRegisters& vu, u32 info)
{
	ArcTangentOf(vu, info, 2);
}

void svuRecEEXP(VuRegisters& vu, u32 info)
{
	const uptr fs = FsInMemory(info);
	xFLDL2E();
	xFMUL_m32(fs + 4 * Fsf(vu));  // t = x * log2(e)
	xFCHS();
	// 2^-t = 2^f * 2^r with r = round(-t), f = -t - r in [-0.5, 0.5].
	xFLD_st(0);
	xFRNDINT();
	xFXCH_st_st(1);
	xFSUB_st0_st(1);
	xF2XM1();
	xFLD1();
	xFADD_st_st0(1);
	xFSTP_st(0);
	xFSCALE();
	xFSTP_m32(PAddress(vu, info));
	xFSTP_st(0);  // r
}
