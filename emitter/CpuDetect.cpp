// Host CPU detection: CPUID identification and feature packing, core counting, the clock
// measured with the time-stamp counter, and the MXCSR mask found by an FXSAVE probe.
#include "emitter/CpuDetect.h"

#include "emitter/IntegerForms.h"
#include "emitter/SimdForms.h"

#include "Utilities/Console.h"
#include "Utilities/HostPageProtect.h"
#include "Utilities/HostMemoryMap.h"
#include "Utilities/HostProcessor.h"
#include "Utilities/HostTimer.h"

#include <cstring>

namespace
{
	u64 RealTickFrequency()
	{
		HostTickFrequency();
		return HostTickFrequencyGet();
	}

	const HostCpuSources* activeSources = &hostCpuRealSources;

	const HostCpuSources& Sources()
	{
		return *activeSources;
	}

	struct CpuidResult
	{
		u32 eax, ebx, ecx, edx;
	};

	CpuidResult Cpuid(u32 leaf, u32 subleaf = 0)
	{
		u32 regs[4];
		Sources().Cpuid(leaf, subleaf, regs);
		return CpuidResult{regs[0], regs[1], regs[2], regs[3]};
	}

	// Moves bits [from, from + count) of value to position to.
	u32 BitField(u32 value, int from, int count, int to)
	{
		return ((value >> from) & ((1u << count) - 1)) << to;
	}

	u32 PackFeatureBits(u32 edx, u32 ecx)
	{
		// EDX bits 7, 10, 20 and 31 are not kept.
		return BitField(edx, 0, 7, 0) | BitField(edx, 8, 2, 7) | BitField(edx, 11, 9, 9) | BitField(edx, 21, 10, 18) |
			BitField(ecx, 0, 1, 28) | BitField(ecx, 9, 1, 29) | BitField(ecx, 19, 1, 30) | BitField(ecx, 20, 1, 31);
	}

	u32 PackExtFeatureBits(u32 edx, u32 ecx)
	{
		return BitField(edx, 22, 1, 0) | BitField(edx, 29, 3, 1) | BitField(ecx, 6, 1, 4);
	}

	int BitCount(u32 mask)
	{
		return __builtin_popcount(mask);
	}
} // namespace

const HostCpuSources hostCpuRealSources = {
	HostCpuid,
	HostReadTsc,
	HostTicks,
	RealTickFrequency,
	HostAffinityMasks,
	HostSetThreadAffinity,
	HostSleepMs,
};

const HostCpuSources* HostCpuUseSources(const HostCpuSources* sources)
{
	const HostCpuSources* const previous = activeSources;
	activeSources = sources ? sources : &hostCpuRealSources;
	return previous;
}

const char xCpuVendorNames[2][16] = {"GenuineIntel", "AuthenticAMD"};

u32 hostMxcsrMask = 0;
alignas(16) u8 hostFxsaveArea[512];
u8* hostProbeCodePage = nullptr;

// --------------------------------------------------------------------------------------
// Identification and core counting

void HostCpuInfo::Identify()
{
	if (IsIdentified)
		return;
	IsIdentified = true;

	std::memset(VendorName, 0, sizeof(VendorName));
	const CpuidResult leaf0 = Cpuid(0);
	std::memcpy(VendorName + 0, &leaf0.ebx, 4);
	std::memcpy(VendorName + 4, &leaf0.edx, 4);
	std::memcpy(VendorName + 8, &leaf0.ecx, 4);

	VendorID = 2;
	for (u32 vendor = 0; vendor < 2; vendor++)
	{
		if (std::memcmp(VendorName, xCpuVendorNames[vendor], 12) == 0)
			VendorID = vendor;
	}

	if (leaf0.eax != 0)
	{
		const CpuidResult leaf1 = Cpuid(1);
		FamilyID = leaf1.eax & 0xF;
		Model = (leaf1.eax >> 4) & 0xF;
		Family = (leaf1.eax >> 8) & 0xF;
		x86PType = (leaf1.eax >> 12) & 0x3;
		x86Flags = leaf1.edx;
		x86Flags2 = leaf1.ecx;
	}

	const u32 maxExtended = Cpuid(0x80000000).eax;
	if (maxExtended > 0x80000000)
	{
		const CpuidResult ext1 = Cpuid(0x80000001);
		x86EFlags = ext1.edx;
		x86EFlags2 = ext1.ecx;
	}

	std::memset(x86Family, 0, sizeof(x86Family));
	// A processor without the brand leaves answers them with unrelated data.
	if (maxExtended >= 0x80000004)
	{
		for (u32 leaf = 0; leaf < 3; leaf++)
		{
			const CpuidResult brand = Cpuid(0x80000002 + leaf);
			const u32 words[4] = {brand.eax, brand.ebx, brand.ecx, brand.edx};
			std::memcpy(x86Family + leaf * 16, words, 16);
		}
	}

	FeatureBits = PackFeatureBits(x86Flags, x86Flags2);
	ExtFeatureBits = (ExtFeatureBits & ~0x1Fu) | PackExtFeatureBits(x86EFlags, x86EFlags2);
}

void HostCpuInfo::CountCores()
{
	Identify();
	const u32 maxLeaf = Cpuid(0).eax;

	LogicalPerPackage = 0;
	CoresPerPackage = 1;
	if (maxLeaf >= 1)
		LogicalPerPackage = (Cpuid(1).ebx >> 16) & 0xFF;
	if (maxLeaf >= 4 && VendorID == 0)
		CoresPerPackage = ((Cpuid(4, 0).eax >> 26) & 0x3F) + 1;
	if (Cpuid(0x80000000).eax >= 0x80000008 && VendorID == 1)
	{
		CoresPerPackage += Cpuid(0x80000008).ecx & 0xFF;
		// These processors set HTT for their cores, not for shared ones.
		FeatureBits &= ~static_cast<u32>(HostCpu_HTT);
	}
	if (!(FeatureBits & HostCpu_HTT) || LogicalPerPackage == 0)
		LogicalPerPackage = 1;

	CountLogicalCpus();
}

void HostCpuInfo::CountLogicalCpus()
{
	LogicalCores = 1;
	u32 processMask = 0, systemMask = 0;
	// An empty system mask counts as a failed query: nothing to divide by.
	if (!Sources().AffinityMasks(processMask, systemMask) || systemMask == 0)
		return;
	LogicalCores = static_cast<u32>(BitCount(systemMask));
	if (LogicalPerPackage > LogicalCores)
		LogicalPerPackage = LogicalCores;
	PhysicalCores = LogicalCores / LogicalPerPackage * CoresPerPackage;
	// Where the package figures do not describe the system (cores counted without their
	// threads), the quotient overshoots; a system has no more cores than processors.
	if (PhysicalCores > LogicalCores)
		PhysicalCores = LogicalCores;
}

const char* HostCpuInfo::TypeName() const
{
	switch (x86PType)
	{
		case 0: return "Standard OEM";
		case 1: return "Overdrive";
		case 2: return "Dual";
		case 3: return "Reserved";
		default: return "Unknown";
	}
}

// --------------------------------------------------------------------------------------
// Pinning and the clock

SingleCpuAffinityScope::SingleCpuAffinityScope()
	: thread(HostThreadSelf()), previousMask(0), restoreDue(false)
{
	u32 processMask = 0, systemMask = 0;
	if (!Sources().AffinityMasks(processMask, systemMask) || processMask == 0)
		return;
	const u32 cpu = static_cast<u32>(__builtin_ctz(processMask));
	previousMask = Sources().SetThreadAffinity(thread, 1u << cpu);
	if (previousMask == 0)
	{
		ConsoleWarning(MainConsole,
			"CPU detection: setting the thread affinity failed (system affinity 0x%08x, process affinity 0x%08x, processor %u)",
			systemMask, processMask, cpu);
	}
	else
	{
		restoreDue = true;
	}
	// Gives the scheduler time to move the thread onto the chosen processor.
	Sources().SleepMs(2);
}

SingleCpuAffinityScope::~SingleCpuAffinityScope()
{
	Restore();
}

void SingleCpuAffinityScope::Restore()
{
	if (!restoreDue)
		return;
	restoreDue = false;
	Sources().SetThreadAffinity(thread, previousMask);
}

u64 HostCpuInfo::CountTscTicks(u64 hostTicks)
{
	if (!(FeatureBits & HostCpu_TSC))
		return 0;
	SingleCpuAffinityScope pin;

	// Start at a tick boundary: a tick that changed between the two readings.
	u64 q0, t0;
	for (;;)
	{
		q0 = static_cast<u64>(Sources().Ticks());
		t0 = Sources().ReadTsc();
		if (static_cast<u64>(Sources().Ticks()) != q0)
			break;
	}
	u64 q, t;
	do
	{
		q = static_cast<u64>(Sources().Ticks());
		t = Sources().ReadTsc();
	} while (q - q0 < hostTicks);
	pin.Restore();

	const u64 d = t - t0;
	const u64 e = q - q0;
	if (e == hostTicks)
		return d;
	// Scale the overshoot back to exactly the window.
	const long double perTick = static_cast<long double>(d) / static_cast<long double>(e);
	return static_cast<u64>(static_cast<long double>(d) - perTick * static_cast<long double>(e - hostTicks));
}

s64 HostCpuInfo::MeasureSpeedMHz()
{
	const u64 frequency = Sources().TickFrequency();
	// A counter whose rate is not a round kHz figure (the 3.579545 MHz ACPI timer) is read
	// over 2 ms so that the rounding of the window matters less.
	if (frequency % 1000 >= 400)
		return static_cast<s64>(CountTscTicks(frequency / 500) / 2000);
	return static_cast<s64>(CountTscTicks(frequency / 1000) / 1000);
}

// --------------------------------------------------------------------------------------
// MXCSR

void HostCpuInfo::ProbeMxcsrMask()
{
	if (!(FeatureBits & HostCpu_SSE))
		return;
	// Denormals-are-zero came with SSE2; the probe tells the real mask when it can.
	hostMxcsrMask = (FeatureBits & HostCpu_SSE2) ? MxcsrDefaultHostMask : 0xFFBF;

	// The routine is written once into a page mapped executable from the start, so no
	// protection change can leave a routine that cannot run; without such a page there is
	// nothing to call and the default mask stays.
	constexpr size_t pageSize = 4096;
	if (!hostProbeCodePage)
	{
		u8* const page = static_cast<u8*>(HostMmap(nullptr, pageSize));
		if (!page)
			return;
		xSetEmitCursor(page);
		xFXSAVE_mem(xMemAny::FromAddress(reinterpret_cast<uptr>(hostFxsaveArea)));
		xRET();
		// Dropping write access is hardening only: the page stays executable either way.
		HostPageProtect(page, pageSize, PageAccess_ExecReadOnly());
		hostProbeCodePage = page;
	}
	std::memset(hostFxsaveArea, 0, sizeof(hostFxsaveArea));
	reinterpret_cast<void (*)()>(hostProbeCodePage)();

	u32 probed;
	std::memcpy(&probed, hostFxsaveArea + 28, sizeof(probed));
	if (probed != 0)
		hostMxcsrMask = probed;
}

const wchar_t* MxcsrRoundingModeName(u32 mode)
{
	switch (mode)
	{
		case MxcsrRound_Nearest: return L"Nearest";
		case MxcsrRound_NegativeInfinity: return L"NegativeInfinity";
		case MxcsrRound_PositiveInfinity: return L"PositiveInfinity";
		case MxcsrRound_Chop: return L"Chop";
		default: return L"Invalid";
	}
}
