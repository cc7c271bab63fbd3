// The IOP recompiler's instruction translators, declared from the rec column of R3000Ops.h and
// shared between the family files and the translator tables (IopRecTables.cpp). Each reads the word from iopRegs.code while
// iopRecCompileBlock or a branch translator walks the block.
#pragma once

#include "IopRecCore.h"
#include "iop/R3000Ops.h"

// The import-stub hook of an ADDIU $0 word 0x2400nnnn (IopRecTables.cpp).
void iopRecImportStubHook();

// The rec column: the declarations of the instructions with a translator of their own.
#define R3000_REC_DECLARE(table, slot, name, interp, rec) R3000_REC_DECLARE_##rec(name)
#define R3000_REC_DECLARE_RecOwn(name) void name();
#define R3000_REC_DECLARE_RecShares(other) R3000_OPS_DROP
#define R3000_REC_DECLARE_RecNone(name)

// The family files: ALU, shifts, HI/LO, multiply and divide (IopRecAlu.cpp), loads and stores
// (IopRecLoadStore.cpp), jumps, branches, COP0 and exceptions (IopRecBranch.cpp).
namespace IopRec
{
	R3000_OPS(R3000_REC_DECLARE)
}
