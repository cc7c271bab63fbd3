// The EE's architectural state and the pointer to the execution engine in use.
#include "R5900.h"

alignas(16) R5900Registers eeRegs;
alignas(16) R5900FpuRegisters eeFpuRegs;
R5900TlbEntry eeTlb[R5900TlbEntryCount];

const R5900CpuProvider* eeActiveCpu = &eeInterpreterCpu;
