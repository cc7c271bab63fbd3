// Faults of the emulated EE: the address-error texts, the register copy and the pc shown when
// the error is formatted.
#include "R5900Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(R5900ExceptionsTest, AddressErrorTextsForLoadsAndStores)
{
	// The address is printed in lowercase hex without padding, so 0x0000abcd becomes 0xabcd and
	// zero becomes 0x0.
	const struct
	{
		u32 address;
		bool onWrite;
		const char* text;
	} cases[] = {
		{0x00100001, true, "Address error, addr=0x100001 [store]"},
		{0x0000abcd, false, "Address error, addr=0xabcd [load]"},
		{0xffffffff, true, "Address error, addr=0xffffffff [store]"},
		{0, false, "Address error, addr=0x0 [load]"},
	};
	for (const auto& c : cases)
	{
		R5900Exception::AddressError ex(c.address, c.onWrite);
		EXPECT_EQ(c.text, ex.MessageText());
		EXPECT_EQ(c.address, ex.address);
		EXPECT_EQ(c.onWrite, ex.onWrite);
	}
	EXPECT_EQ("TLB Miss, addr=0x1f801000 [load]", R5900Exception::TLBMiss(0x1f801000, false).MessageText());
}

TEST(R5900ExceptionsTest, KeepsTheRegistersButFormatsTheLivePc)
{
	// These values are in place when the exception is constructed. They are changed right
	// afterwards, so each later check shows whether it reads the copy or the live registers.
	eeRegs.pc = 0x00200010;
	eeRegs.inDelaySlot = 1;
	eeRegs.gpr[5].UL[0] = 0x12345678;
	R5900Exception::AddressError ex(0x00300002, false);
	eeRegs.pc = 0x00200400;
	eeRegs.inDelaySlot = 0;
	eeRegs.gpr[5].UL[0] = 0;

	EXPECT_EQ(0x00200010u, ex.ProgramCounter());
	EXPECT_TRUE(ex.InBranchDelay());
	EXPECT_EQ(0x12345678u, ex.cpuState.gpr[5].UL[0]);
	// The formatted text shows 0x00200400, the live pc, although ProgramCounter() above returns
	// 0x00200010 from the copy.
	EXPECT_EQ("(EE pc:00200400) Address error, addr=0x300002 [load]", ex.FormatWithPc());
}

TEST(R5900ExceptionsTest, AreNotHostErrorsAndRethrowAsTheirClass)
{
	// Clone hands over a new object, which the unique_ptr frees. It is held through the base type,
	// so Rethrow must throw the real class for the outer handler to match.
	std::unique_ptr<Exception::Ps2Generic> clone(R5900Exception::TLBMiss(0x1000, true).Clone());
	bool caught = false;
	try
	{
		// The inner handler would take the fault first if its class derived from BaseException.
		try
		{
			clone->Rethrow();
		}
		catch (const Exception::BaseException&)
		{
			FAIL() << "an emulated-CPU fault was caught as a host error";
		}
	}
	catch (const R5900Exception::TLBMiss& ex)
	{
		caught = true;
		EXPECT_EQ(0x1000u, ex.address);
		EXPECT_TRUE(ex.onWrite);
	}
	// Without the flag, a Rethrow that threw nothing would pass unnoticed.
	EXPECT_TRUE(caught);
}
} // namespace
