// The upper-word templates, which the micro-mode table entries and the COP2 macro-mode
// recompiler (with the instance's cop2Mode set) call with the same arguments.
#pragma once

#include "MicroVuCompile.h"

// Second operand: Ft, Ft's broadcast lane, I or Q.
enum MicroVuOperandForm
{
	MicroVuForm_Reg = 1,
	MicroVuForm_Bc = 2,
	MicroVuForm_I = 3,
	MicroVuForm_Q = 4,
};

// Operands clamped before the operation.
enum MicroVuClampSet
{
	MicroVuClampFt = 1,
	MicroVuClampFs = 2,
	MicroVuClampAcc = 4,
	// Ft and Fs, only when all four lanes are written.
	MicroVuClampAllLanes = 8,
};

// op: a MicroVuFmacOpIndex; MAX and MIN update no flag.
void mVUfmacBasic(MicroVuInstance& mvu, int pass, int form, int op, bool toAcc, int clamp);
// ACC = ACC + or - Fs * Ft (op MicroVuFmac_Add or MicroVuFmac_Sub).
void mVUfmacAccumulate(MicroVuInstance& mvu, int pass, int form, int op, int clamp);
// Fd = Fs * Ft + ACC.
void mVUfmacMultiplyAdd(MicroVuInstance& mvu, int pass, int form, int clamp);
// Fd = ACC - Fs * Ft.
void mVUfmacMultiplySubtract(MicroVuInstance& mvu, int pass, int form);
// scale -1 none, 0, 1, 2 for 4, 12 and 15 fraction bits.
void mVUftoi(MicroVuInstance& mvu, int pass, int scale);
void mVUitof(MicroVuInstance& mvu, int pass, int scale);
