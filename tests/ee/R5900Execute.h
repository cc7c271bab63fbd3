// Runs single R5900 instruction words through the decode tables, as the interpreter's step does
// once it has fetched a word, for unit tests of instruction routines.
#pragma once

#include "ee/R5900OpTables.h"

#include <xmmintrin.h>

inline void r5900Execute(u32 word)
{
	eeRegs.code = word;
	r5900DecodeOp().interpreterOp();
}

// Sets the host SSE control word for a scope, as the core thread does with the configured one.
class HostControlWordScope
{
public:
	explicit HostControlWordScope(u32 word) : saved(_mm_getcsr()) { _mm_setcsr(word); }
	~HostControlWordScope() { _mm_setcsr(saved); }
	HostControlWordScope(const HostControlWordScope&) = delete;
	HostControlWordScope& operator=(const HostControlWordScope&) = delete;

private:
	u32 saved;
};

// Round to nearest; the default 0xFFC0 (chop, flush-to-zero, denormals-are-zero); round down and
// round up with both flush bits.
static const u32 hostControlWords[] = { 0x1f80, 0xffc0, 0xbfc0, 0xdfc0 };
