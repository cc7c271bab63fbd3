// Stand-in for the IOP recompiler until it exists: its reserve fails, so the provider pack
// records the failure and the selection keeps the interpreter. Deleted by the IOP
// recompiler's issue.
#pragma once

#include "iop/R3000.h"

extern const R3000CpuProvider iopRecompilerCpu;
