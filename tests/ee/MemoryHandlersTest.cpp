// The handlers of the EE physical space outside plain memory: unconnected space raising the
// guest TLB miss, the polled status word, the DEV9 and SPU2 ports and the VU micro memories.
#include "ConsoleCapture.h"
#include "MachineMemory.h"

#include "ee/MemoryHandlers.h"
#include "ee/TlbMiss.h"
#include "System/Plugins.h"
#include "vu/VuCpuProvider.h"
#include "vu/VuRegisters.h"
#include "R5900.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
	// Bits 23-31 and 0-3 are ones and the field between them is zero, so this is the part of
	// Context that a miss must leave untouched.
	const u32 ContextBefore = 0xff80000fu;

	// Each test starts from reset machine memory and zeroed EE registers, with pc and Context set
	// to recognisable values.
	class MemoryHandlersTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			std::memset(&eeRegs, 0, sizeof(eeRegs));
			eeRegs.pc = 0x00100010;
			// The BadVPN2 field, bits 4-22, starts as all ones. A handler that merely ORed the new
			// page number in would leave stale bits behind and fail the Context comparison in
			// expectTlbMiss.
			eeRegs.cop0[Cop0Context] = ContextBefore | 0x007ffff0u;
			// The flag lies outside eeRegs, so the memset above does not clear it.
			memGuestFaultRaised = false;
		}
	};

	// Checks the whole architectural effect of one miss, starting from the state SetUp leaves. For
	// addr 0x1f400004 the page number is addr >> 13 = 0xfa00, which shifted left by 4 gives
	// 0xfa000, so Context must read 0xff8fa00f.
	void expectTlbMiss(u32 cause, u32 addr)
	{
		EXPECT_TRUE(memGuestFaultRaised);
		EXPECT_EQ(cause, eeRegs.cop0[Cop0Cause]);
		EXPECT_EQ(addr, eeRegs.cop0[Cop0BadVAddr]);
		// BadVPN2 (address bits 13-31) in bits 4-22; the page-table base and bits 0-3 stay.
		EXPECT_EQ(ContextBefore | (addr >> 13) << 4, eeRegs.cop0[Cop0Context]);
		EXPECT_EQ(0x80000000u, eeRegs.pc);
		// EPC is four below the pc set in SetUp: during an access pc already points past the
		// instruction, and the guest has to return to the access itself.
		EXPECT_EQ(0x0010000cu, eeRegs.cop0[Cop0Epc]);
	}
}

TEST_F(MemoryHandlersTest, StatusWordAt1a000006CyclesOneTwoZero)
{
	const u32 start = ext1aPollCounter;
	// Bring the counter to a known phase: it is never reset.
	while (vtlbRead16(0x1a000006) != 0)
	{
	}
	// The loop ended on a 0, so the next read must give 1 whatever the counter held when the test
	// began.
	EXPECT_EQ(1, vtlbRead16(0x1a000006));
	EXPECT_EQ(2, vtlbRead16(0x1a000006));
	EXPECT_EQ(0, vtlbRead16(0x1a000006));
	EXPECT_EQ(1, vtlbRead16(0x1a000006));
	// The neighbouring halfword reads 0 without advancing the cycle: the last polled value was 1,
	// and the next poll, through the 0xba000006 alias, still gives 2.
	EXPECT_EQ(0, vtlbRead16(0x1a000004));
	EXPECT_EQ(2, vtlbRead16(0xba000006));
	(void)start;
}

TEST_F(MemoryHandlersTest, UnconnectedSpaceRaisesTheGuestTlbMiss)
{
	struct Case
	{
		const char* what;
		u32 addr;
		u32 cause;
		// A plain function pointer is enough because the lambdas capture nothing. Each one makes a
		// single access of its own width and checks what a failed read hands back.
		void (*access)(u32 addr);
	};
	// Reads of up to 32 bits return 0 on a miss, while the 64-bit read returns through a pointer
	// and must leave the destination alone, hence the 7 that survives.
	const Case cases[] = {
		{"32-bit read of 0x18000000", 0x18000000, CAUSE_TLB_MISS_LOAD, [](u32 a) { EXPECT_EQ(0u, vtlbRead32(a)); }},
		{"8-bit read of 0x1a000000", 0x1a000000, CAUSE_TLB_MISS_LOAD, [](u32 a) { EXPECT_EQ(0u, vtlbRead8(a)); }},
		{"16-bit read of the CDVD port", 0x1f400004, CAUSE_TLB_MISS_LOAD, [](u32 a) { EXPECT_EQ(0u, vtlbRead16(a)); }},
		{"64-bit write to the SPU2 port", 0x1f900010, CAUSE_TLB_MISS_STORE, [](u32 a) { const u64 v = 1; vtlbWrite64(a, &v); }},
		{"128-bit read of DEV9", 0x14000000, CAUSE_TLB_MISS_LOAD, [](u32 a) { R5900Quad q; vtlbRead128(a, &q); }},
		{"32-bit write to 0x1a000000", 0x1a000010, CAUSE_TLB_MISS_STORE, [](u32 a) { vtlbWrite32(a, 5); }},
		{"64-bit read of IOP hardware", 0x1f801000, CAUSE_TLB_MISS_LOAD, [](u32 a) { u64 v = 7; vtlbRead64(a, &v); EXPECT_EQ(7u, v); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The framework runs SetUp once per test, not once per row. Without this call the flag,
		// Cause and the moved pc of one row would carry over into the next.
		SetUp();
		ConsoleCapture console;
		// Setting the top bits goes through the uncached alias, for example 0xbf400004 for
		// 0x1f400004. The expected BadVAddr is still c.addr, so the handler reports the physical
		// address and not the alias.
		c.access(c.addr | 0xa0000000);
		expectTlbMiss(c.cause, c.addr);
		EXPECT_TRUE(console.Contains("cpuTlbMiss"));
	}
}

TEST_F(MemoryHandlersTest, ConnectedWordsOfExternalSpaceRaiseNothing)
{
	// Width decides whether a word is connected: this halfword read succeeds, while the 32-bit
	// read of the same address misses in the test above.
	EXPECT_EQ(0, vtlbRead16(0x18000000));
	vtlbWrite16(0x1a000002, 0x1234);
	EXPECT_FALSE(memGuestFaultRaised);
	EXPECT_EQ(0u, eeRegs.cop0[Cop0Cause]);
	EXPECT_EQ(0x00100010u, eeRegs.pc);
}

namespace
{
	// One record per plugin call. Kinds 'r' and 'w' are DEV9 reads and writes, 's' and 'S' are
	// SPU2 reads and writes.
	struct PortCall
	{
		char kind;
		u32 addr;
		// Holds the data for a write, the access width in bits for a DEV9 read, and 0 for an SPU2
		// read.
		u32 value;
	};
	// The plugin entries are bare function pointers with no context argument, so the fakes can
	// only record into a global.
	std::vector<PortCall> portCalls;

	// Every fake read returns a different constant, so a read routed to the entry of the wrong
	// width shows up in the value.
	u8 PS2E_CALLBACK fakeDev9Read8(u32 a) { portCalls.push_back({'r', a, 8}); return 0x5a; }
	u16 PS2E_CALLBACK fakeDev9Read16(u32 a) { portCalls.push_back({'r', a, 16}); return 0xbeef; }
	u32 PS2E_CALLBACK fakeDev9Read32(u32 a) { portCalls.push_back({'r', a, 32}); return 0x12345678; }
	void PS2E_CALLBACK fakeDev9Write8(u32 a, u8 v) { portCalls.push_back({'w', a, v}); }
	void PS2E_CALLBACK fakeDev9Write16(u32 a, u16 v) { portCalls.push_back({'w', a, v}); }
	void PS2E_CALLBACK fakeDev9Write32(u32 a, u32 v) { portCalls.push_back({'w', a, v}); }
	u16 PS2E_CALLBACK fakeSpu2Read(u32 a) { portCalls.push_back({'s', a, 0}); return 0x4321; }
	void PS2E_CALLBACK fakeSpu2Write(u32 a, u16 v) { portCalls.push_back({'S', a, v}); }

	// Binds the fake port entries for a scope, and no entries afterwards.
	class PluginPorts
	{
	public:
		PluginPorts()
		{
			portCalls.clear();
			Bind(true);
		}
		// Unbinding in the destructor also covers a test that leaves early through a failed
		// ASSERT.
		~PluginPorts() { Bind(false); }

	private:
		static void Bind(bool fakes)
		{
			DEV9read8 = fakes ? fakeDev9Read8 : nullptr;
			DEV9read16 = fakes ? fakeDev9Read16 : nullptr;
			DEV9read32 = fakes ? fakeDev9Read32 : nullptr;
			DEV9write8 = fakes ? fakeDev9Write8 : nullptr;
			DEV9write16 = fakes ? fakeDev9Write16 : nullptr;
			DEV9write32 = fakes ? fakeDev9Write32 : nullptr;
			SPU2read = fakes ? fakeSpu2Read : nullptr;
			SPU2write = fakes ? fakeSpu2Write : nullptr;
		}
	};
}

TEST_F(MemoryHandlersTest, Dev9AccessesGoToThePluginAt10xxxxxxAndAreLogged)
{
	PluginPorts ports;
	ConsoleCapture console;
	// The plugin sees 0x10000004 for physical 0x14000004: the handler moves the access down by
	// 0x04000000, and the log line shows the moved address as well.
	EXPECT_EQ(0xbeef, vtlbRead16(0x14000004));
	ASSERT_EQ(1u, portCalls.size());
	EXPECT_EQ(0x10000004u, portCalls[0].addr);
	EXPECT_TRUE(console.Contains("DEV9 read16 10000004: beef"));

	// 0xb4000001 is the uncached alias of 0x14000001, so it must reach the plugin as 0x10000001.
	EXPECT_EQ(0x5a, vtlbRead8(0xb4000001));
	EXPECT_TRUE(console.Contains("DEV9 read8 10000001: 5a"));
	EXPECT_EQ(0x12345678u, vtlbRead32(0x14000008));
	EXPECT_TRUE(console.Contains("DEV9 read32 10000008: 12345678"));
	vtlbWrite8(0x14000010, 0x7f);
	vtlbWrite16(0x14000012, 0xabcd);
	vtlbWrite32(0x14000014, 0xdeadbeef);
	EXPECT_TRUE(console.Contains("DEV9 write8 10000010: 7f"));
	EXPECT_TRUE(console.Contains("DEV9 write16 10000012: abcd"));
	EXPECT_TRUE(console.Contains("DEV9 write32 10000014: deadbeef"));
	EXPECT_EQ(0x10000014u, portCalls.back().addr);
	EXPECT_EQ(0xdeadbeefu, portCalls.back().value);
}

TEST_F(MemoryHandlersTest, Spu2PortPassesTheFullAddressAndOtherSizesMiss)
{
	PluginPorts ports;
	// Unlike DEV9, the SPU2 port gets the physical address unchanged, both in the 0x1f90xxxx range
	// and in the 0x1f00xxxx range of the write below.
	EXPECT_EQ(0x4321, vtlbRead16(0x1f900400));
	vtlbWrite16(0x1f000402, 0x1111);
	ASSERT_EQ(2u, portCalls.size());
	EXPECT_EQ(0x1f900400u, portCalls[0].addr);
	EXPECT_EQ(0x1f000402u, portCalls[1].addr);
	EXPECT_EQ(0x1111u, portCalls[1].value);

	const u64 v = 0;
	vtlbWrite64(0x1f900400, &v);
	expectTlbMiss(CAUSE_TLB_MISS_STORE, 0x1f900400);
	// The count is still two, so the 64-bit store raised the miss without calling the plugin.
	EXPECT_EQ(2u, portCalls.size());
}

namespace
{
	// Stands in for a VU engine: everything but Invalidate is a stub, so the list shows just what
	// the micro memory handlers asked for.
	class RecordingVuProvider : public VuCpuProvider
	{
	public:
		// Pairs of byte offset into micro memory and size in bytes, in call order.
		std::vector<std::pair<u32, u32>> invalidated;
		const char* ShortName() const override { return "fakeVU"; }
		wxString LongName() const override { return L"fake VU"; }
		void Allocate() override {}
		void Release() override {}
		void Reset() override {}
		void Run(u32) override {}
		void Invalidate(u32 address, u32 size) override
		{
			// The bytes must still be the old ones: invalidation precedes the store.
			invalidated.push_back({address, size});
		}
	};
}

TEST_F(MemoryHandlersTest, VuMicroWritesInvalidateOnlyWhenBytesChange)
{
	RecordingVuProvider vu0, vu1;
	vu0ActiveCpu = &vu0;
	vu1ActiveCpu = &vu1;

	// Set directly, past the handlers, so nothing is recorded. VU1 micro memory starts at
	// 0x11008000, which makes 0x11009235 offset 0x1235.
	vu1Regs.microMem[0x1235] = 0x42;
	vtlbWrite8(0x11009235, 0x42);
	EXPECT_TRUE(vu1.invalidated.empty());
	vtlbWrite8(0x11009235, 0x43);
	ASSERT_EQ(1u, vu1.invalidated.size());
	// A one-byte store invalidates the aligned 8-byte block around it: 0x1235 rounds down to
	// 0x1230.
	EXPECT_EQ(0x1230u, vu1.invalidated[0].first);
	EXPECT_EQ(8u, vu1.invalidated[0].second);
	EXPECT_EQ(0x43, vu1Regs.microMem[0x1235]);

	alignas(16) R5900Quad q = {};
	// Only the top word is nonzero, so the comparison with the old contents has to cover all 16
	// bytes.
	q.UL[3] = 9;
	vtlbWrite128(0x11008100, &q);
	EXPECT_EQ(0x100u, vu1.invalidated.back().first);
	EXPECT_EQ(16u, vu1.invalidated.back().second);

	// VU0's 4 KB repeat over the 16 KB window.
	vtlbWrite32(0x11001010, 0x600dcafe);
	u32 word;
	// 0x11001010 lies one 4 KB repeat above offset 0x010, and 0x11003010 three repeats above, so
	// both name the same word.
	std::memcpy(&word, vu0Regs.microMem + 0x010, 4);
	EXPECT_EQ(0x600dcafeu, word);
	EXPECT_EQ(0x600dcafeu, vtlbRead32(0x11003010));
	// The recorded offset is the wrapped one, 0x010, not 0x1010. VU1's list stays at two entries
	// because a VU0 store concerns only VU0's engine.
	ASSERT_EQ(1u, vu0.invalidated.size());
	EXPECT_EQ(0x010u, vu0.invalidated[0].first);
	EXPECT_TRUE(vu1.invalidated.size() == 2);

	// Both providers are locals, so the global pointers must not outlive them.
	vu0ActiveCpu = nullptr;
	vu1ActiveCpu = nullptr;
}
