// MMX and SSE feature bits (CPUID leaf 1, EDX bits 23 and 25) through the host layer's CPUID.
#include "Utilities/HostCpuFeatures.h"

#include "Utilities/HostProcessor.h"

namespace
{

u32 cpuidLeaf1Edx()
{
	// May run from a static initialiser; CPUID needs no set-up.
	static const u32 edx = [] {
		u32 regs[4];
		HostCpuid(1, 0, regs);
		return regs[3];
	}();
	return edx;
}

} // namespace

bool HostCpuHasMmx()
{
	return (cpuidLeaf1Edx() >> 23) & 1;
}

bool HostCpuHasSse()
{
	return (cpuidLeaf1Edx() >> 25) & 1;
}
