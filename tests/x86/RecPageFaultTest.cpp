// Self-modifying guest code as the recompilers see it: a store from generated code into a
// write-protected RAM page is claimed, the page unprotected and invalidated once through
// the active engine, and the store retried; reads, faults outside RAM and faults of other
// threads are left to the handler installed before.
#include "GeneratedCode.h"
#include "MachineMemory.h"
#include "RamProtectionMachine.h"
#include "Watchdog.h"

#include "ee/Memory.h"
#include "ee/R5900.h"
#include "System/PageFaultSource.h"
#include "Utilities/HostPageProtect.h"

#include <atomic>
#include <cstring>

#include <signal.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
	class RecPageFaultTest : public RamProtectionMachine
	{
	protected:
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

namespace
{
	// Stands for the handler installed before ours: records the fault it is handed and makes
	// the page accessible, so that the instruction completes.
	std::atomic<int> previousHandlerCalls{0};

	void PreviousHandler(int, siginfo_t* info, void*)
	{
		++previousHandlerCalls;
		const uptr page = reinterpret_cast<uptr>(info->si_addr) & ~uptr(4095);
		mprotect(reinterpret_cast<void*>(page), 4096, PROT_READ | PROT_WRITE);
	}
}

TEST_F(RecPageFaultTest, RealReadsAndOtherThreadsStoresReachThePreviousHandler)
{
	Watchdog watchdog(30, "faults handed to the previous handler");
	SysRemovePageFaultHandler();
	struct sigaction previous, original;
	std::memset(&previous, 0, sizeof(previous));
	previous.sa_sigaction = PreviousHandler;
	previous.sa_flags = SA_SIGINFO;
	sigemptyset(&previous.sa_mask);
	sigaction(SIGSEGV, &previous, &original);
	SysInstallPageFaultHandler();
	previousHandlerCalls = 0;

	GeneratedCode code;
	volatile u32* word = reinterpret_cast<volatile u32*>(eeMemory + EEMEM_RAM + 0x400080);
	memProtectRamPage(0x00400000);
	std::thread other([&] { *word = 0x77; });
	other.join();
	EXPECT_EQ(1, previousHandlerCalls.load()) << "another thread's store";
	EXPECT_EQ(0x77u, *word);

	// A read of an inaccessible RAM page (no guest protection does that) from generated code.
	HostPageProtect(eeMemory + EEMEM_RAM + 0x500000, 4096, PageAccess_None());
	static u32 readBack;
	GeneratedCode::Run(code.Routine([&] {
		xMOV_r32_m32(eax.Id, RamHost(0x500010));
		xMOV_m32_r32(reinterpret_cast<uptr>(&readBack), eax.Id);
	}));
	EXPECT_EQ(2, previousHandlerCalls.load()) << "a read fault";
	EXPECT_TRUE(invalidated.empty());

	SysRemovePageFaultHandler();
	sigaction(SIGSEGV, &original, nullptr);
	SysInstallPageFaultHandler();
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
