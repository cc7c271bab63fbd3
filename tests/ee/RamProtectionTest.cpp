// Write protection of main-RAM pages that hold translated code: a guest store to such a page
// faults on the host, the listener unprotects the page and invalidates it through the active
// EE engine, and the store is retried. Faults outside main RAM are left to others.
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "RamProtectionMachine.h"

#include "ee/Memory.h"
#include "System/PageFaultSource.h"
#include "System/SysLogSources.h"
#include "R5900.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
	class RamProtectionTest : public RamProtectionMachine
	{
	};
}

TEST_F(RamProtectionTest, StoreToProtectedPageUnprotectsAndInvalidatesIt)
{
	vtlbWrite32(0x80123450, 0x11111111);
	memProtectRamPage(0x80123456);
	const RamPageProtectRecord& record = ramPageProtectTable[0x123];
	EXPECT_EQ(0x80123000u, record.address);
	EXPECT_EQ(u32(RamPageWriteProtected), record.mode);
	EXPECT_EQ(0, memRamPageIsManual(0x00123000));

	// Reading a protected page does not fault.
	EXPECT_EQ(0x11111111u, vtlbRead32(0x00123450));

	vtlbWrite32(0x00123450, 0x22222222);
	EXPECT_EQ(0x22222222u, vtlbRead32(0x80123450));
	ASSERT_EQ(1u, invalidated.size());
	EXPECT_EQ(0x80123000u, invalidated[0].first);
	EXPECT_EQ(0x400u, invalidated[0].second);
	EXPECT_EQ(u32(RamPageManual), record.mode);
	EXPECT_EQ(1, memRamPageIsManual(0x00123000));

	// The page is writable now: no second fault.
	vtlbWrite32(0x00123454, 0x33333333);
	EXPECT_EQ(1u, invalidated.size());
}

TEST_F(RamProtectionTest, ProtectingAgainRecordsTheAddressAndReprotectsManualPages)
{
	memProtectRamPage(0x00200000);
	memProtectRamPage(0xa0200010);  // already protected: only the address changes
	EXPECT_EQ(0xa0200000u, ramPageProtectTable[0x200].address);
	EXPECT_EQ(u32(RamPageWriteProtected), ramPageProtectTable[0x200].mode);

	vtlbWrite8(0x00200001, 1);
	EXPECT_EQ(u32(RamPageManual), ramPageProtectTable[0x200].mode);
	memProtectRamPage(0x00200000);
	EXPECT_EQ(u32(RamPageWriteProtected), ramPageProtectTable[0x200].mode);
	vtlbWrite8(0x00200002, 2);
	EXPECT_EQ(2u, invalidated.size());
	EXPECT_EQ(2, vtlbRead8(0x00200002));
}

TEST_F(RamProtectionTest, PerformanceLogTellsFirstProtectionFromReprotection)
{
	sysConsoleLog.eeRecPerf.enabled = 1;
	ConsoleCapture console;
	memProtectRamPage(0x00345000);
	EXPECT_TRUE(console.Contains("Protected page @ 0x00345"));
	vtlbWrite32(0x00345000, 1);
	memProtectRamPage(0x00345000);
	EXPECT_TRUE(console.Contains("Re-protecting page @ 0x00345"));
	console.Clear();
	memProtectRamPage(0x00345000);  // already protected: nothing to say
	EXPECT_TRUE(console.Lines().empty());
	sysConsoleLog.eeRecPerf.enabled = 0;
}

TEST_F(RamProtectionTest, FaultsOutsideMainRamAreNotClaimed)
{
	const u32 ramEnd = static_cast<u32>(reinterpret_cast<uptr>(eeMemory + EEMEM_RAM + EEMEM_RAM_SIZE));
	EXPECT_FALSE(SysPageFaultFilter(ramEnd, true));
	EXPECT_FALSE(SysPageFaultFilter(static_cast<u32>(reinterpret_cast<uptr>(eeMemory + EEMEM_RAM)) - 1, true));
	EXPECT_TRUE(invalidated.empty());
	EXPECT_EQ(-1, memRamPageIsManual(0x1fc00000));
}
