// The IOP interpreter's instruction routines, declared from the interp column of R3000Ops.h and
// shared between the files of the instruction families and the dispatch tables in
// IopInterpCore.cpp. Each works on iopRegs.code.
#pragma once

#include "R3000Ops.h"

// The interp column: the routine of an instruction, and its declaration.
#define R3000_INTERP_ENTRY(name, interp) R3000_INTERP_ENTRY_##interp(name)
#define R3000_INTERP_ENTRY_InterpOwn(name) R3000Interp::name
#define R3000_INTERP_ENTRY_InterpShares(other) R3000Interp::other R3000_OPS_DROP
#define R3000_INTERP_ENTRY_InterpNone(name) R3000Interp::Unknown
#define R3000_INTERP_DECLARE(table, slot, name, interp, rec) R3000_INTERP_DECLARE_##interp(name)
#define R3000_INTERP_DECLARE_InterpOwn(name) void name();
#define R3000_INTERP_DECLARE_InterpShares(other) R3000_OPS_DROP
#define R3000_INTERP_DECLARE_InterpNone(name)

namespace R3000Interp
{
	R3000_OPS(R3000_INTERP_DECLARE)
	// Prints "psx: Unimplemented op %x" and changes nothing: every slot without a routine.
	void Unknown();
}
