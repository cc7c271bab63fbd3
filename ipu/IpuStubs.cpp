// Stand-ins for the GS side the IPU reads until the GS registers exist; delete with them.
#include "IpuStubs.h"

u32 gifPathStatus = 0x555;
