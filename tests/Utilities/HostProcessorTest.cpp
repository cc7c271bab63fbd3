// The host layer of CPU detection: CPUID and the time-stamp counter against the compiler's
// own, the affinity masks against the kernel's, the sleep's length and the code block.
#include "Utilities/HostCpuFeatures.h"
#include "Utilities/HostMemoryMap.h"
#include "Utilities/HostProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cpuid.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

TEST(HostProcessorTest, CpuidAndTscMatchTheCompilersWrappers)
{
	for (u32 leaf : {0u, 1u, 0x80000000u})
	{
		u32 regs[4];
		HostCpuid(leaf, 0, regs);
		unsigned a, b, c, d;
		__cpuid_count(leaf, 0, a, b, c, d);
		// Bits 24-31 of leaf 1 EBX name the APIC of the processor that answered, which may
		// change between the two calls.
		const u32 ebxMask = leaf == 1 ? 0x00FFFFFFu : 0xFFFFFFFFu;
		EXPECT_EQ(regs[0], a) << "leaf " << leaf;
		EXPECT_EQ(regs[1] & ebxMask, b & ebxMask) << "leaf " << leaf;
		EXPECT_EQ(regs[2], c) << "leaf " << leaf;
		EXPECT_EQ(regs[3], d) << "leaf " << leaf;
	}
	const u64 before = HostReadTsc();
	HostSleepMs(1);
	EXPECT_GT(HostReadTsc(), before);
}

TEST(HostProcessorTest, AffinityMasksAndPinning)
{
	u32 processMask = 0, systemMask = 0;
	ASSERT_TRUE(HostAffinityMasks(processMask, systemMask));
	cpu_set_t set;
	CPU_ZERO(&set);
	ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
	for (int cpu = 0; cpu < 32; cpu++)
		EXPECT_EQ((processMask >> cpu) & 1, CPU_ISSET(cpu, &set) ? 1u : 0u) << "processor " << cpu;
	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	EXPECT_EQ(__builtin_popcount(systemMask), online > 32 ? 32 : online);
	EXPECT_EQ(processMask & ~systemMask, 0u) << "the process runs on online processors only";

	const HostThreadHandle self = static_cast<HostThreadHandle>(pthread_self());
	const u32 lowest = processMask & (0u - processMask);
	const u32 previous = HostSetThreadAffinity(self, lowest);
	EXPECT_EQ(previous, processMask);
	EXPECT_EQ(HostSetThreadAffinity(self, previous), lowest);
	// No processor at all is refused, and the mask stays.
	EXPECT_EQ(HostSetThreadAffinity(self, 0), 0u);
	u32 after = 0, unused = 0;
	ASSERT_TRUE(HostAffinityMasks(after, unused));
	EXPECT_EQ(after, processMask);
}

TEST(HostProcessorTest, SleepLastsAtLeastItsTime)
{
	const auto start = std::chrono::steady_clock::now();
	HostSleepMs(20);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(HostProcessorTest, CodeBlockRunsWhatIsWrittenIntoIt)
{
	u8* const block = static_cast<u8*>(HostMmap(nullptr, 4096));
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(reinterpret_cast<uptr>(block) % 4096, 0u);
	// mov eax, 0x2a; ret
	const u8 code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
	std::copy(std::begin(code), std::end(code), block);
	EXPECT_EQ(reinterpret_cast<int (*)()>(block)(), 42);
}

TEST(HostProcessorTest, FeatureBitsAgreeWithTheCompilersCpuModel)
{
	__builtin_cpu_init();
	EXPECT_EQ(HostCpuHasMmx(), __builtin_cpu_supports("mmx") != 0);
	EXPECT_EQ(HostCpuHasSse(), __builtin_cpu_supports("sse") != 0);
	EXPECT_EQ(HostCpuHasAvx(), __builtin_cpu_supports("avx") != 0);
	EXPECT_EQ(HostCpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}
