// Recompile entries of the R5900 instruction records (the recompilerOp slot), declared from the
// rec column of ee/R5900Ops.h: each translates the instruction in eeRegs.code at the compile pc.
#pragma once

#include "ee/R5900Ops.h"

// The rec column: the recompile entry of a record as a pointer, and its declaration.
#define R5900_REC_ENTRY(name, rec) R5900_REC_ENTRY_##rec(name)
#define R5900_REC_ENTRY_RecOwn(name) R5900Rec::name
#define R5900_REC_ENTRY_RecShares(other) R5900Rec::other R5900_REC_DROP
#define R5900_REC_ENTRY_RecNone(name) nullptr
#define R5900_REC_DECLARE(table, slot, name, cycles, rec) R5900_REC_DECLARE_##rec(name)
#define R5900_REC_DECLARE_RecOwn(name) void name();
#define R5900_REC_DECLARE_RecShares(other) R5900_REC_DROP
#define R5900_REC_DECLARE_RecNone(name)
#define R5900_REC_DROP(...)

namespace R5900Rec
{
	R5900_OPS(R5900_REC_DECLARE)
	R5900_COP2_OPS(R5900_REC_DECLARE)
#define R5900_REC_DECLARE_FILLER(name, ...) void name();
	R5900_FILLERS(R5900_REC_DECLARE_FILLER)
#undef R5900_REC_DECLARE_FILLER
}
