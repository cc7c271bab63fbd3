// The host processor record. Identification fills it once at start-up; every recompiler
// and the emitter's alignment read its feature word.
#pragma once

#include "Utilities/Types.h"

struct HostCpuInfo
{
	bool IsIdentified = false;
	u32 LogicalPerPackage = 1;
	u32 CoresPerPackage = 1;
	u32 VendorID = 2; // 0 Intel, 1 AMD, 2 any other vendor
	u32 Family = 0;
	u32 Model = 0;
	u32 x86PType = 0;
	u32 FamilyID = 0; // the stepping, printed under this name
	u32 x86Flags = 0;
	u32 x86Flags2 = 0;
	u32 x86EFlags = 0;
	u32 x86EFlags2 = 0;
	char VendorName[16] = {};
	char x86Family[50] = {};
	u32 FeatureBits = 0;    // packed leaf 1 EDX/ECX features, see the bit names below
	u32 ExtFeatureBits = 0; // packed leaf 0x80000001 features
	u32 PhysicalCores = 0;
	u32 LogicalCores = 0;
};

// Bits of HostCpuInfo::FeatureBits that the system tests.
enum HostCpuFeatureBit : u32
{
	HostCpu_TSC = 1u << 4,
	HostCpu_MMX = 1u << 20,
	HostCpu_SSE = 1u << 22,
	HostCpu_SSE2 = 1u << 23,
	HostCpu_HTT = 1u << 25,
	HostCpu_SSE3 = 1u << 28,
	HostCpu_SSSE3 = 1u << 29,
	HostCpu_SSE41 = 1u << 30,
};

extern HostCpuInfo hostCpu;
