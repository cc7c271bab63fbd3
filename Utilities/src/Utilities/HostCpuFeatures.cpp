// MMX and SSE feature bits from the compiler's CPUID wrapper; replaced by the host CPU
// detection once it exists.
#include "Utilities/HostCpuFeatures.h"

namespace
{

struct CpuFeatures
{
	bool mmx;
	bool sse;

	CpuFeatures()
	{
		// May run from a static initialiser, before libgcc has filled its CPU model.
		__builtin_cpu_init();
		mmx = __builtin_cpu_supports("mmx");
		sse = __builtin_cpu_supports("sse");
	}
};

const CpuFeatures& cpuFeatures()
{
	static const CpuFeatures features;
	return features;
}

} // namespace

bool HostCpuHasMmx()
{
	return cpuFeatures().mmx;
}

bool HostCpuHasSse()
{
	return cpuFeatures().sse;
}
