// MMX and SSE feature bits (CPUID leaf 1, EDX bits 23 and 25), AVX (ECX bit 28, with the
// system's XCR0) and AVX2 (leaf 7 EBX bit 5) through the host layer's CPUID.
#include "Utilities/HostCpuFeatures.h"

#include "Utilities/HostProcessor.h"

namespace
{

const u32* cpuidLeaf1()
{
	// May run from a static initialiser; CPUID needs no set-up.
	static const struct Leaf
	{
		u32 regs[4];
		Leaf() { HostCpuid(1, 0, regs); }
	} leaf;
	return leaf.regs;
}

u32 cpuidLeaf1Edx()
{
	return cpuidLeaf1()[3];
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

bool HostCpuHasAvx()
{
	const u32 ecx = cpuidLeaf1()[2];
	if (!((ecx >> 27) & 1) || !((ecx >> 28) & 1))
		return false;
	u32 low, high;
	asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
	return (low & 6) == 6;
}

bool HostCpuHasAvx2()
{
	if (!HostCpuHasAvx())
		return false;
	u32 regs[4];
	HostCpuid(0, 0, regs);
	if (regs[0] < 7)
		return false;
	HostCpuid(7, 0, regs);
	return (regs[1] >> 5) & 1;
}
