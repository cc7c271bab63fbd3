// Texts of the emulator core's savestate, BIOS, host and memory-map errors.
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

namespace
{
// Builds core errors directly to compare their exact texts, then throws some of them to check that
// handlers for the general library classes catch them. Those handlers also read the name fields
// through the base class: a name given at construction is still there, and an omitted one is
// empty.
TEST(CoreExceptionsTest, TextsAsConstructed)
{
	const Exception::SaveStateLoadError savestate(L"slot.p2s");
	EXPECT_EQ("The savestate appears to be corrupt or incomplete.\n\tFile/Object: slot.p2s", savestate.FormatDiagnostic());

	// The %d in the path must come out unchanged in both texts, so the name must never be used as
	// a format string.
	const Exception::BiosLoadFailed bios(L"bios/scph%d.bin");
	EXPECT_EQ("BIOS has not been configured, or the configuration has been corrupted.\n\tFile/Object: bios/scph%d.bin",
		bios.FormatDiagnostic());
	EXPECT_EQ("The PS2 BIOS could not be loaded.  The BIOS has not been configured, or the configuration has been "
			  "corrupted.  Please re-configure.\n\nPath: bios/scph%d.bin",
		bios.FormatForUser());

	EXPECT_EQ("Your machine's hardware is incapable of running Orvex.  Sorry dood.", Exception::HardwareDeficiency().FormatForUser());

	const Exception::VirtualMemoryMapConflict conflict;
	EXPECT_EQ("Virtual memory map confict: Unable to claim specific required memory regions.", conflict.FormatDiagnostic());
	EXPECT_EQ(conflict.diagnosticMsg, conflict.FormatForUser());
}

TEST(CoreExceptionsTest, CaughtByTheirLibraryBases)
{
	try
	{
		// The handler matches only while BiosLoadFailed derives from FileNotFound; otherwise the
		// error leaves the test body and fails it.
		throw Exception::BiosLoadFailed(L"rom0");
	}
	catch (const Exception::FileNotFound& ex)
	{
		EXPECT_EQ("rom0", ex.streamName);
	}
	try
	{
		throw Exception::VirtualMemoryMapConflict();
	}
	catch (const Exception::OutOfMemory& ex)
	{
		EXPECT_TRUE(ex.allocDescription.empty());
	}
	try
	{
		throw Exception::SaveStateLoadError();
	}
	catch (const Exception::BadStream& ex)
	{
		EXPECT_TRUE(ex.streamName.empty());
	}
}
} // namespace
