// CPU detection against <cpuid.h>, /proc/cpuinfo and a direct FXSAVE, and its vendor,
// core-count and clock rules through injected CPUID, affinity and counter sources.
#include "EmitterHarness.h"

#include "ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	std::set<std::string> ProcCpuFlags()
	{
		std::ifstream in("/proc/cpuinfo");
		for (std::string line; std::getline(in, line);)
		{
			if (line.rfind("flags", 0) == 0)
			{
				std::istringstream words(line.substr(line.find(':') + 1));
				std::set<std::string> flags;
				for (std::string w; words >> w;)
					flags.insert(w);
				return flags;
			}
		}
		return {};
	}

	std::string ProcModelName()
	{
		std::ifstream in("/proc/cpuinfo");
		for (std::string line; std::getline(in, line);)
		{
			if (line.rfind("model name", 0) == 0)
			{
				std::string name = line.substr(line.find(':') + 1);
				name.erase(0, name.find_first_not_of(' '));
				return name;
			}
		}
		return "";
	}

	std::string Trimmed(const char* text)
	{
		std::string s = text;
		s.erase(0, s.find_first_not_of(' '));
		s.erase(s.find_last_not_of(' ') + 1);
		return s;
	}

	// A processor played through injected sources: CPUID answers by leaf, a tick counter
	// that advances by TickStep per reading, a time-stamp counter at TscPerTick, and
	// affinity calls recorded.
	struct FakeHost
	{
		std::map<std::pair<u32, u32>, std::vector<u32>> Leaves;
		bool AffinityWorks = true;
		u32 ProcessMask = 0xFF;
		u32 SystemMask = 0xFF;
		u32 PreviousMask = 0xFF; // what SetThreadAffinity reports; 0 is failure
		std::vector<u32> AffinityCalls;
		int Sleeps = 0;
		u64 TickFrequency = 10000000;
		u64 Tick = 1000;
		u64 TickStep = 1;
		u64 TscPerTick = 300;

		void SetLeaf(u32 leaf, u32 a, u32 b, u32 c, u32 d, u32 sub = 0) { Leaves[{leaf, sub}] = {a, b, c, d}; }
		void SetVendor(const char* vendor, u32 maxLeaf)
		{
			u32 w[3];
			std::memcpy(w, vendor, 12);
			SetLeaf(0, maxLeaf, w[0], w[2], w[1]);
		}
	};

	FakeHost* fake = nullptr;

	const HostCpuSources fakeSources = {
		[](u32 leaf, u32 sub, u32 regs[4]) {
			auto found = fake->Leaves.find({leaf, sub});
			for (int i = 0; i < 4; i++)
				regs[i] = found == fake->Leaves.end() ? 0 : found->second[i];
		},
		[]() -> u64 { return fake->Tick * fake->TscPerTick; },
		[]() -> s64 { return static_cast<s64>(fake->Tick += fake->TickStep); },
		[]() -> u64 { return fake->TickFrequency; },
		[](u32& process, u32& system) {
			process = fake->ProcessMask;
			system = fake->SystemMask;
			return fake->AffinityWorks;
		},
		[](HostThreadHandle, u32 mask) -> u32 {
			fake->AffinityCalls.push_back(mask);
			return fake->PreviousMask;
		},
		[](int) { fake->Sleeps++; },
	};

	// Detection reads the fake host while it lives.
	class InjectedHost
	{
	public:
		FakeHost Host;

		InjectedHost()
		{
			fake = &Host;
			previous = HostCpuUseSources(&fakeSources);
		}
		~InjectedHost()
		{
			HostCpuUseSources(previous);
			fake = nullptr;
		}

	private:
		const HostCpuSources* previous;
	};

	constexpr u32 Htt = 1u << 28;

	u32 DirectMxcsrMask()
	{
		alignas(16) u8 area[512] = {};
		asm volatile("fxsave %0" : "=m"(area));
		u32 mask;
		std::memcpy(&mask, area + 28, sizeof(mask));
		return mask;
	}
} // namespace

TEST(EmitterCpuDetectTest, IdentificationMatchesCpuidAndProcCpuinfo)
{
	HostCpuInfo info;
	info.Identify();
	ASSERT_TRUE(info.IsIdentified);

	unsigned a, b, c, d;
	__cpuid(0, a, b, c, d);
	char vendor[13] = {};
	std::memcpy(vendor + 0, &b, 4);
	std::memcpy(vendor + 4, &d, 4);
	std::memcpy(vendor + 8, &c, 4);
	EXPECT_STREQ(info.VendorName, vendor);
	EXPECT_EQ(info.VendorID, std::strcmp(vendor, "GenuineIntel") == 0 ? 0u : std::strcmp(vendor, "AuthenticAMD") == 0 ? 1u : 2u);

	__cpuid(1, a, b, c, d);
	EXPECT_EQ(info.x86Flags, d);
	EXPECT_EQ(info.x86Flags2, c);
	EXPECT_EQ(info.FamilyID, a & 0xF);
	EXPECT_EQ(info.Model, (a >> 4) & 0xF);
	EXPECT_EQ(info.Family, (a >> 8) & 0xF);
	EXPECT_EQ(info.x86PType, (a >> 12) & 3);

	// Each feature bit against its CPUID bit and, where the kernel names it, its flag.
	struct Feature
	{
		int Bit;
		bool Ecx;
		int Source;
		const char* Flag;
	};
	const Feature features[] = {{0, false, 0, "fpu"}, {1, false, 1, "vme"}, {2, false, 2, "de"}, {3, false, 3, "pse"},
		{4, false, 4, "tsc"}, {5, false, 5, "msr"}, {6, false, 6, "pae"}, {7, false, 8, "cx8"}, {8, false, 9, "apic"},
		{9, false, 11, "sep"}, {10, false, 12, "mtrr"}, {11, false, 13, "pge"}, {12, false, 14, "mca"}, {13, false, 15, "cmov"},
		{14, false, 16, "pat"}, {15, false, 17, "pse36"}, {16, false, 18, nullptr}, {17, false, 19, "clflush"},
		{18, false, 21, nullptr}, {19, false, 22, "acpi"}, {20, false, 23, "mmx"}, {21, false, 24, "fxsr"}, {22, false, 25, "sse"},
		{23, false, 26, "sse2"}, {24, false, 27, "ss"}, {25, false, 28, "ht"}, {26, false, 29, "tm"}, {27, false, 30, nullptr},
		{28, true, 0, "pni"}, {29, true, 9, "ssse3"}, {30, true, 19, "sse4_1"}, {31, true, 20, "sse4_2"}};
	const std::set<std::string> flags = ProcCpuFlags();
	ASSERT_FALSE(flags.empty()) << "/proc/cpuinfo has no flags line";
	for (const Feature& f : features)
	{
		const bool packed = (info.FeatureBits >> f.Bit) & 1;
		EXPECT_EQ(packed, (((f.Ecx ? c : d) >> f.Source) & 1) != 0) << "feature bit " << f.Bit;
		if (f.Flag)
		{
			EXPECT_EQ(packed, flags.count(f.Flag) != 0) << "feature bit " << f.Bit << " against the flag " << f.Flag;
		}
	}

	__cpuid(0x80000000, a, b, c, d);
	if (a >= 0x80000001)
	{
		__cpuid(0x80000001, a, b, c, d);
		EXPECT_EQ(info.x86EFlags, d);
		EXPECT_EQ(info.x86EFlags2, c);
		EXPECT_EQ((info.ExtFeatureBits >> 4) & 1, (c >> 6) & 1) << "SSE4a";
		EXPECT_EQ((info.ExtFeatureBits >> 1) & 1, (d >> 29) & 1) << "long mode";
		EXPECT_EQ(((info.ExtFeatureBits >> 1) & 1) != 0, flags.count("lm") != 0);
	}
	const std::string model = ProcModelName();
	if (!model.empty())
	{
		EXPECT_EQ(Trimmed(info.x86Family), Trimmed(model.c_str()));
	}

	// The system needs MMX and SSE; the global record is the same host.
	EXPECT_TRUE(info.FeatureBits & HostCpu_MMX);
	EXPECT_TRUE(info.FeatureBits & HostCpu_SSE);
}

TEST(EmitterCpuDetectTest, MxcsrMaskEqualsADirectFxsave)
{
	u8* const cursor = xGetEmitCursor();
	HostCpuInfo info;
	info.Identify();
	info.ProbeMxcsrMask();
	xSetEmitCursor(cursor);

	const u32 direct = DirectMxcsrMask();
	const u32 fallback = (info.FeatureBits & HostCpu_SSE2) ? 0xFFFFu : 0xFFBFu;
	EXPECT_EQ(hostMxcsrMask, direct ? direct : fallback);
	EXPECT_NE(hostMxcsrMask, 0u);
	ASSERT_NE(hostProbeCodePage, nullptr);

	// A second probe reuses the routine and finds the same mask.
	const u32 first = hostMxcsrMask;
	info.ProbeMxcsrMask();
	EXPECT_EQ(hostMxcsrMask, first);

	// Without SSE the mask is left alone.
	HostCpuInfo noSse;
	noSse.IsIdentified = true;
	hostMxcsrMask = 0x1234;
	noSse.ProbeMxcsrMask();
	EXPECT_EQ(hostMxcsrMask, 0x1234u);
	hostMxcsrMask = first;
}

TEST(EmitterCpuDetectTest, FeatureWordPacksTheListedBitsOnly)
{
	InjectedHost h;
	h.Host.SetVendor("GenuineIntel", 1);
	h.Host.SetLeaf(1, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF);
	HostCpuInfo all;
	all.Identify();
	EXPECT_EQ(all.FeatureBits, 0xFFFFFFFFu);

	// The EDX bits that are not kept, and ECX bits beside the kept ones.
	h.Host.SetLeaf(1, 0, 0, ~((1u << 0) | (1u << 9) | (1u << 19) | (1u << 20)), (1u << 7) | (1u << 10) | (1u << 20) | (1u << 31));
	HostCpuInfo none;
	none.Identify();
	EXPECT_EQ(none.FeatureBits, 0u);

	// Extended features; bits 5-31 keep what they held.
	h.Host.SetLeaf(0x80000000, 0x80000001, 0, 0, 0);
	h.Host.SetLeaf(0x80000001, 0, 0, 1u << 6, (1u << 22) | (1u << 29) | (1u << 30) | (1u << 31));
	HostCpuInfo ext;
	ext.ExtFeatureBits = 0xABCDEF00;
	ext.Identify();
	EXPECT_EQ(ext.ExtFeatureBits, 0xABCDEF1Fu);

	// Identification runs once.
	h.Host.SetVendor("AuthenticAMD", 1);
	ext.Identify();
	EXPECT_STREQ(ext.VendorName, "GenuineIntel");
}

TEST(EmitterCpuDetectTest, VendorsAndOldProcessors)
{
	struct Case
	{
		const char* Vendor;
		u32 Id;
	};
	const Case cases[] = {{"GenuineIntel", 0}, {"AuthenticAMD", 1}, {"CyrixInstead", 2}, {"GenuineInteL", 2}};
	for (const Case& c : cases)
	{
		InjectedHost h;
		h.Host.SetVendor(c.Vendor, 0);
		// Leaf 1 would answer, but a maximum leaf of 0 means it is not asked.
		h.Host.SetLeaf(1, 0x0FFF, 0, 0xFFFFFFFF, 0xFFFFFFFF);
		HostCpuInfo info;
		info.Identify();
		EXPECT_EQ(info.VendorID, c.Id) << c.Vendor;
		EXPECT_STREQ(info.VendorName, c.Vendor);
		EXPECT_EQ(info.FeatureBits, 0u);
		EXPECT_EQ(info.Family, 0u);
		// No extended leaves: no extended flags and no brand string.
		EXPECT_EQ(info.x86EFlags, 0u);
		EXPECT_EQ(info.ExtFeatureBits, 0u);
		EXPECT_STREQ(info.x86Family, "");
	}

	InjectedHost h;
	h.Host.SetVendor("GenuineIntel", 1);
	h.Host.SetLeaf(1, 0x3E5A, 0, 0, 0);
	h.Host.SetLeaf(0x80000000, 0x80000004, 0, 0, 0);
	const char brand[49] = "  Orvex Test Processor @ 1.00GHz                ";
	for (u32 i = 0; i < 3; i++)
	{
		u32 w[4];
		std::memcpy(w, brand + 16 * i, 16);
		h.Host.SetLeaf(0x80000002 + i, w[0], w[1], w[2], w[3]);
	}
	HostCpuInfo info;
	info.Identify();
	EXPECT_EQ(info.FamilyID, 0xAu);
	EXPECT_EQ(info.Model, 0x5u);
	EXPECT_EQ(info.Family, 0xEu);
	EXPECT_EQ(info.x86PType, 3u);
	EXPECT_STREQ(info.TypeName(), "Reserved");
	EXPECT_EQ(std::string(info.x86Family), brand);
	EXPECT_EQ(info.x86Family[48], '\0');
}

TEST(EmitterCpuDetectTest, CoreCountsOfIntelAndAmdHosts)
{
	{
		InjectedHost h;
		h.Host.SetVendor("GenuineIntel", 4);
		h.Host.SetLeaf(1, 0, 16u << 16, 0, Htt);
		h.Host.SetLeaf(4, 7u << 26, 0, 0, 0);
		h.Host.SystemMask = 0xFF;
		HostCpuInfo info;
		info.CountCores();
		EXPECT_EQ(info.LogicalPerPackage, 8u) << "lowered from 16 to the 8 processors of the system";
		EXPECT_EQ(info.CoresPerPackage, 8u);
		EXPECT_EQ(info.LogicalCores, 8u);
		EXPECT_EQ(info.PhysicalCores, 8u);
		EXPECT_TRUE(info.FeatureBits & HostCpu_HTT);
	}
	{
		InjectedHost h;
		h.Host.SetVendor("AuthenticAMD", 1);
		h.Host.SetLeaf(1, 0, 4u << 16, 0, Htt);
		h.Host.SetLeaf(0x80000000, 0x80000008, 0, 0, 0);
		h.Host.SetLeaf(0x80000008, 0, 0, 3, 0);
		h.Host.SystemMask = 0x0F;
		HostCpuInfo info;
		info.CountCores();
		EXPECT_EQ(info.CoresPerPackage, 4u);
		EXPECT_FALSE(info.FeatureBits & HostCpu_HTT);
		EXPECT_EQ(info.LogicalPerPackage, 1u);
		EXPECT_EQ(info.LogicalCores, 4u);
		// 4 / 1 * 4 would claim 16 cores on 4 processors.
		EXPECT_EQ(info.PhysicalCores, 4u);
	}
	{
		// Intel without HTT: one logical processor per package, leaf 4 not asked below 4.
		InjectedHost h;
		h.Host.SetVendor("GenuineIntel", 1);
		h.Host.SetLeaf(1, 0, 2u << 16, 0, 0);
		h.Host.SetLeaf(4, 7u << 26, 0, 0, 0);
		h.Host.SystemMask = 0x3;
		HostCpuInfo info;
		info.CountCores();
		EXPECT_EQ(info.LogicalPerPackage, 1u);
		EXPECT_EQ(info.CoresPerPackage, 1u);
		EXPECT_EQ(info.PhysicalCores, 2u);
	}
	{
		// Refused affinity queries: one logical core, the physical count untouched.
		InjectedHost h;
		h.Host.SetVendor("GenuineIntel", 1);
		h.Host.AffinityWorks = false;
		HostCpuInfo info;
		info.PhysicalCores = 77;
		info.CountCores();
		EXPECT_EQ(info.LogicalCores, 1u);
		EXPECT_EQ(info.PhysicalCores, 77u);
	}
	{
		// An empty system mask is no answer either (and no division by zero).
		InjectedHost h;
		h.Host.SetVendor("GenuineIntel", 1);
		h.Host.SystemMask = 0;
		HostCpuInfo info;
		info.PhysicalCores = 77;
		info.CountCores();
		EXPECT_EQ(info.LogicalCores, 1u);
		EXPECT_EQ(info.PhysicalCores, 77u);
	}

	// The real host: as many logical cores as online processors (up to 32).
	HostCpuInfo real;
	real.CountCores();
	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	EXPECT_EQ(real.LogicalCores, static_cast<u32>(online > 32 ? 32 : online));
	EXPECT_GE(real.PhysicalCores, 1u);
	EXPECT_LE(real.PhysicalCores, real.LogicalCores);
}

TEST(EmitterCpuDetectTest, ClockMeasuresTheWindowOfTheTickRate)
{
	struct Case
	{
		u64 Frequency;
		u64 Window;
		u64 Divisor;
	};
	// 3 579 545 leaves 545 per 1000: 2 ms window; 10 MHz is a round figure: 1 ms. 400 per 1000
	// is the first remainder that takes the longer window.
	const Case cases[] = {{3579545, 3579545 / 500, 2000}, {10000000, 10000, 1000}, {1193182, 1193182 / 1000, 1000},
		{3579400, 3579400 / 500, 2000}, {3579399, 3579399 / 1000, 1000}};
	for (const Case& c : cases)
	{
		InjectedHost h;
		h.Host.TickFrequency = c.Frequency;
		HostCpuInfo info;
		info.FeatureBits = HostCpu_TSC;
		const u64 startTick = h.Host.Tick;
		EXPECT_EQ(info.MeasureSpeedMHz(), static_cast<s64>(h.Host.TscPerTick * c.Window / c.Divisor)) << c.Frequency;
		// The counter readings tell the window apart even where both windows give one figure:
		// the window, plus the readings that find the first tick boundary.
		const u64 read = h.Host.Tick - startTick;
		EXPECT_GE(read, c.Window) << c.Frequency;
		EXPECT_LE(read, c.Window + 2) << c.Frequency;
	}
	{
		// Overshoot: the counter steps 10 at a time, so a 7-tick window lasts 10 ticks and
		// the count is scaled back by 7/10.
		InjectedHost h;
		h.Host.TickStep = 10;
		HostCpuInfo info;
		info.FeatureBits = HostCpu_TSC;
		EXPECT_EQ(info.CountTscTicks(7), 300u * 7);
	}
	{
		// Without a time-stamp counter: 0, and the thread is not pinned.
		InjectedHost h;
		HostCpuInfo info;
		EXPECT_EQ(info.MeasureSpeedMHz(), 0);
		EXPECT_TRUE(h.Host.AffinityCalls.empty());
	}

	// The real host: a plausible clock.
	HostCpuInfo real;
	real.Identify();
	if (real.FeatureBits & HostCpu_TSC)
	{
		const s64 mhz = real.MeasureSpeedMHz();
		EXPECT_GT(mhz, 100);
		EXPECT_LT(mhz, 20000);
	}
}

TEST(EmitterCpuDetectTest, PinningRestoresTheAffinityAndReportsFailure)
{
	{
		InjectedHost h;
		h.Host.ProcessMask = 0x0C;
		h.Host.PreviousMask = 0x0F;
		{
			SingleCpuAffinityScope pin;
			EXPECT_EQ(h.Host.AffinityCalls, std::vector<u32>({0x04})) << "pinned to the lowest processor of the process";
			EXPECT_EQ(h.Host.Sleeps, 1);
		}
		EXPECT_EQ(h.Host.AffinityCalls, std::vector<u32>({0x04, 0x0F})) << "the previous mask comes back, once";
	}
	{
		InjectedHost h;
		h.Host.PreviousMask = 0;
		ConsoleCapture console;
		{
			SingleCpuAffinityScope pin;
			pin.Restore();
		}
		EXPECT_EQ(h.Host.AffinityCalls.size(), 1u) << "no restore after a failed pin";
		EXPECT_TRUE(console.Contains("0x000000ff")) << "the warning names the masks";
		EXPECT_EQ(h.Host.Sleeps, 1);
	}
	{
		InjectedHost h;
		h.Host.AffinityWorks = false;
		{
			SingleCpuAffinityScope pin;
		}
		EXPECT_TRUE(h.Host.AffinityCalls.empty());
		EXPECT_EQ(h.Host.Sleeps, 0);
	}
}

TEST(EmitterCpuDetectTest, MxcsrWordAndNames)
{
	EXPECT_EQ(MxcsrWord(0x1F80).WithRoundingMode(3).bitmask, 0x7F80u);
	EXPECT_EQ(MxcsrWord(0x7F80).RoundingMode(), 3u);
	EXPECT_EQ(MxcsrWord(0x1FBF).ClearFlags().bitmask, 0x1F80u);
	EXPECT_EQ(MxcsrWord(0x0040).MaskAll().bitmask, 0x1FC0u);
	EXPECT_EQ(MxcsrWord(0xFFFF).WithRoundingMode(MxcsrRound_NegativeInfinity).bitmask, 0xBFFFu);
	const u32 savedMask = hostMxcsrMask;
	hostMxcsrMask = 0xFFBF;
	EXPECT_EQ(MxcsrWord(0xFFFF).ApplyHostMask().bitmask, 0xFFBFu);
	hostMxcsrMask = 0;  // the probe has not run yet: the default mask, never a zero MXCSR
	EXPECT_EQ(MxcsrWord(0xFFC0).ApplyHostMask().bitmask, 0xFFC0u);
	hostMxcsrMask = savedMask;

	const wchar_t* const names[] = {L"Nearest", L"NegativeInfinity", L"PositiveInfinity", L"Chop", L"Invalid"};
	for (u32 mode = 0; mode < 5; mode++)
		EXPECT_STREQ(MxcsrRoundingModeName(mode), names[mode]);
	EXPECT_STREQ(MxcsrRoundingModeName(0xFFFFFFFF), L"Invalid");

	const char* const types[] = {"Standard OEM", "Overdrive", "Dual", "Reserved", "Unknown"};
	for (u32 type = 0; type < 5; type++)
	{
		HostCpuInfo info;
		info.x86PType = type;
		EXPECT_STREQ(info.TypeName(), types[type]);
	}
}

TEST(EmitterCpuDetectTest, PinningTheRealThreadKeepsItOnOneProcessorUntilRestored)
{
	cpu_set_t before;
	CPU_ZERO(&before);
	ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
	int lowest = -1;
	for (int cpu = 0; cpu < 32 && lowest < 0; cpu++)
	{
		if (CPU_ISSET(cpu, &before))
			lowest = cpu;
	}
	ASSERT_GE(lowest, 0);
	{
		SingleCpuAffinityScope pin;
		cpu_set_t pinned;
		CPU_ZERO(&pinned);
		ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(pinned), &pinned), 0);
		EXPECT_EQ(CPU_COUNT(&pinned), 1);
		EXPECT_TRUE(CPU_ISSET(lowest, &pinned));
		EXPECT_EQ(sched_getcpu(), lowest);
	}
	cpu_set_t after;
	CPU_ZERO(&after);
	ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(after), &after), 0);
	EXPECT_TRUE(CPU_EQUAL(&before, &after));
}
