// Host memory at preferred addresses: the retry rules, and the machine's reservation, which
// must lie below 0x80000000 for the memory map's encoding.
#include "MachineMemory.h"

#include "ee/Memory.h"
#include "iop/IopMemory.h"
#include "vu/VuRegisters.h"
#include "System/SysMemory.h"
#include "Utilities/HostMemoryMap.h"

#include <gtest/gtest.h>

TEST(SysMemoryTest, MachineReservationLiesWhereTheMapCanEncodeIt)
{
	MachineMemory::Reset();
	ASSERT_NE(nullptr, systemRamReserve);
	EXPECT_EQ(0u, reinterpret_cast<uptr>(systemRamReserve) & 0xfff);
	EXPECT_LE(reinterpret_cast<uptr>(systemRamReserve) + SYSTEM_RAM_RESERVE_SIZE, 0x80000000u);
	// Reserving again keeps the block.
	u8* before = systemRamReserve;
	vtlbAllocateSystemRam();
	EXPECT_EQ(before, systemRamReserve);
}

TEST(SysMemoryTest, PiecesAreCarvedInOrderFromTheReservation)
{
	MachineMemory::Reset();
	EXPECT_EQ(systemRamReserve, eeMemory);
	EXPECT_EQ(systemRamReserve + EEMEM_SIZE, iopRam);
	EXPECT_EQ(systemRamReserve + ((EEMEM_SIZE + IOP_MEMORY_BLOCK_SIZE + 15) & ~15u), vuMemory);
	EXPECT_EQ(vuMemory + VU0_MICRO_OFFSET, vu0Regs.microMem);
	EXPECT_EQ(vuMemory + VU0_DATA_OFFSET, vu0Regs.dataMem);
	EXPECT_EQ(vuMemory + VU1_MICRO_OFFSET, vu1Regs.microMem);
	EXPECT_EQ(vuMemory + VU1_DATA_OFFSET, vu1Regs.dataMem);
	EXPECT_LE(static_cast<u32>(vuMemory + VU_MEMORY_SIZE - systemRamReserve), SYSTEM_RAM_RESERVE_SIZE);
	// A second allocation keeps the block it has.
	vuMemoryAllocate();
	EXPECT_EQ(vuMemory + VU0_MICRO_OFFSET, vu0Regs.microMem);
}

TEST(SysMemoryTest, RetryRules)
{
	const u32 size = 0x10000;
	// Bound 0 never rejects a block.
	void* any = SysMmapWithRetry(size, 0, 0, "test block");
	ASSERT_NE(nullptr, any);

	// An address already in use is not taken over: the second try lands elsewhere.
	void* elsewhere = SysMmapWithRetry(size, reinterpret_cast<uptr>(any), 0, "test block");
	ASSERT_NE(nullptr, elsewhere);
	EXPECT_NE(any, elsewhere);

	// A free wanted address is used as it is.
	SysMunmap(elsewhere, size);
	SysMunmap(any, size);
	void* exact = SysMmapWithRetry(size, reinterpret_cast<uptr>(any), 0, "test block");
	EXPECT_EQ(any, exact);
	SysMunmap(exact, size);

	// No wanted address and a bound that no block can meet: null.
	EXPECT_EQ(nullptr, SysMmapWithRetry(size, 0, 0x1000, "test block"));
}
