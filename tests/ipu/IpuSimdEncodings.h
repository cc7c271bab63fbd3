// Runs a test body under each encoding of the IPU's vector kernels that the host can run.
#pragma once

#include "ipu/IpuSimd.h"

#include "Utilities/HostCpuFeatures.h"

#include <gtest/gtest.h>

template <typename Body>
void UnderEachEncoding(Body body)
{
	const bool saved = ipuSimdAvx;
	for (bool avx : {false, true})
	{
		if (avx && !HostCpuHasAvx())
			continue;
		SCOPED_TRACE(avx ? "AVX encoding" : "SSE2 encoding");
		ipuSimdAvx = avx;
		body();
	}
	ipuSimdAvx = saved;
}
