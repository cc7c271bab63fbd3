// Emits code as for a host with or without some features: sets and clears bits of hostCpu
// for a scope (the tests do not identify the host otherwise). Code runs only where the real
// host has what it uses.
#pragma once

#include "emitter/HostCpu.h"

class HostFeaturesAs
{
public:
	HostFeaturesAs(u32 set, u32 clear) : saved(hostCpu.FeatureBits) { hostCpu.FeatureBits = (hostCpu.FeatureBits | set) & ~clear; }
	~HostFeaturesAs() { hostCpu.FeatureBits = saved; }
	HostFeaturesAs(const HostFeaturesAs&) = delete;
	HostFeaturesAs& operator=(const HostFeaturesAs&) = delete;

	// SSE4.1 on or off, SSSE3 as the real host.
	static u32 Sse41(bool on) { return on ? static_cast<u32>(HostCpu_SSE41) : 0u; }

private:
	u32 saved;
};

inline bool RealHostHas(u32 bit)
{
	static const HostCpuInfo real = [] {
		HostCpuInfo info;
		info.Identify();
		return info;
	}();
	return (real.FeatureBits & bit) != 0;
}
