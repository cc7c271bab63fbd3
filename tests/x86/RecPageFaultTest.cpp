// Self-modifying guest code as the recompilers see it: a store from generated code into a
// write-protected RAM page is claimed, the page unprotected and invalidated once through
// the active engine, and the store retried; reads, faults outside RAM and faults of other
// threads are left to the handler installed before.
#include "GeneratedCode.h"
#include "MachineMemory.h"
#include "Watchdog.h"

#include "ee/Memory.h"
#include "ee/R5900.h"
#include "System/PageFaultSource.h"

#include <thread>
#include <vector>

namespace
{
	std::vector<std::pair<u32, u32>> invalidated;

	void recordInvalidate(u32 address, u32 words)
	{
		invalidated.push_back({address, words});
	}

	class RecPageFaultTest : public ::testing::Test
	{
	protected:
		R5900CpuProvider fakeCpu;
		const R5900CpuProvider* savedCpu = nullptr;

		void SetUp() override
		{
			MachineMemory::Reset();
			memClearPageProtection();
			invalidated.clear();
			fakeCpu = eeInterpreterCpu;
			fakeCpu.invalidate = recordInvalidate;
			savedCpu = eeActiveCpu;
			eeActiveCpu = &fakeCpu;
			memAddProtectionListener();
			SysInstallPageFaultHandler();
		}
		void TearDown() override
		{
			SysRemovePageFaultHandler();
			memRemoveProtectionListener();
			memClearPageProtection();
			eeActiveCpu = savedCpu;
		}

		static u32 RamHost(u32 offset) { return static_cast<u32>(reinterpret_cast<uptr>(eeMemory + EEMEM_RAM + offset)); }
	};
}

TEST_F(RecPageFaultTest, StoreFromGeneratedCodeUnprotectsInvalidatesOnceAndIsRetried)
{
	GeneratedCode code;
	memProtectRamPage(0x80100000);
	const u8* store = code.Routine([&] {
		xMOV_m32_imm32(RamHost(0x100010), 0x12345678);
		xMOV_m32_imm32(RamHost(0x100014), 0x9ABCDEF0); // same page, no second fault
	});
	GeneratedCode::Run(store);

	EXPECT_EQ(0x12345678u, *reinterpret_cast<u32*>(eeMemory + EEMEM_RAM + 0x100010));
	EXPECT_EQ(0x9ABCDEF0u, *reinterpret_cast<u32*>(eeMemory + EEMEM_RAM + 0x100014));
	ASSERT_EQ(1u, invalidated.size());
	EXPECT_EQ(0x80100000u, invalidated[0].first);
	EXPECT_EQ(0x400u, invalidated[0].second);
	EXPECT_EQ(1, memRamPageIsManual(0x00100000));
}

TEST_F(RecPageFaultTest, ReadsForeignAddressesAndOtherThreadsAreNotClaimed)
{
	memProtectRamPage(0x00200000);
	const u32 inPage = RamHost(0x200040);

	EXPECT_FALSE(SysPageFaultFilter(inPage, false)) << "a read fault";
	EXPECT_FALSE(SysPageFaultFilter(RamHost(EEMEM_RAM_SIZE), true)) << "past main RAM";
	EXPECT_FALSE(SysPageFaultFilter(RamHost(0x300000), true)) << "a RAM page nobody protected";
	{
		Watchdog watchdog(30, "a fault offered from another thread");
		bool claimed = true;
		std::thread other([&] { claimed = SysPageFaultFilter(inPage, true); });
		other.join();
		EXPECT_FALSE(claimed) << "a write fault of another thread";
	}
	EXPECT_TRUE(invalidated.empty());
	EXPECT_EQ(0, memRamPageIsManual(0x00200000)) << "the page stays protected";

	// The EE thread's own store is still claimed.
	EXPECT_TRUE(SysPageFaultFilter(inPage, true));
	EXPECT_EQ(1u, invalidated.size());
}
