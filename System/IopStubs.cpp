// Stand-in for the IOP register file until the IOP exists.
#include "IopStubs.h"

R3000Registers iopRegs;
