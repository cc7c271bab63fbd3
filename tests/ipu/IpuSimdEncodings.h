// Runs a test body under each encoding of the IPU's vector kernels that the host can run.
#pragma once

#include "ipu/IpuSimd.h"

#include "Utilities/HostCpuFeatures.h"

#include <gtest/gtest.h>

template <typename Body>
void UnderEachEncoding(Body body)
{
	const int saved = ipuSimdLevel;
	const struct
	{
		int level;
		bool (*hostHas)();
		const char* name;
	} encodings[] = {
		{IPU_SIMD_SSE2, nullptr, "SSE2 encoding"},
		{IPU_SIMD_AVX, HostCpuHasAvx, "AVX encoding"},
		{IPU_SIMD_AVX2, HostCpuHasAvx2, "AVX2 encoding"},
	};
	for (const auto& e : encodings)
	{
		if (e.hostHas && !e.hostHas())
			continue;
		SCOPED_TRACE(e.name);
		ipuSimdLevel = e.level;
		body();
	}
	ipuSimdLevel = saved;
}
