// Plug-in failures: texts filled with each plug-in's short name, and the savestate side of a
// failed thaw.
#include "PluginExceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const PluginId allPlugins[] = {PluginId_GS, PluginId_PAD, PluginId_SPU2, PluginId_CDVD, PluginId_USB, PluginId_FW, PluginId_DEV9};
const char* const shortNames[] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};

TEST(PluginExceptionsTest, DiagnosticTextsNameEveryPlugin)
{
	for (int i = 0; i < 7; ++i)
	{
		const PluginId id = allPlugins[i];
		const wxString name = shortNames[i];
		SCOPED_TRACE(shortNames[i]);
		EXPECT_EQ(name + " plugin initialization failed!", Exception::PluginInitError(id).FormatDiagnostic());
		EXPECT_EQ(name + " plugin failed to initialize.  Your system may have insufficient memory or resources needed.",
			Exception::PluginInitError(id).FormatForUser());
		EXPECT_EQ(name + " plugin failed to open!", Exception::PluginOpenError(id).FormatDiagnostic());
		EXPECT_EQ(name + " plugin failed to open.  Your computer may have insufficient resources, or incompatible hardware/drivers.",
			Exception::PluginOpenError(id).FormatForUser());
		EXPECT_EQ(name + " plugin returned an error while saving the state.\n\n", Exception::FreezePluginFailure(id).FormatDiagnostic());
		EXPECT_EQ(name + " plugin returned an error while loading the state.\n\n", Exception::ThawPluginFailure(id).FormatDiagnostic());
		EXPECT_EQ("Generic plugin error", Exception::PluginError(id).FormatDiagnostic());
	}
}

TEST(PluginExceptionsTest, LoadErrorAppendsTheFileName)
{
	Exception::PluginLoadError ex(PluginId_CDVD);
	ex.SetMessages("The configured %s plugin file was not found").SetStreamName("/plugins/libcdvd%d.so");
	EXPECT_EQ("The configured CDVD plugin file was not found\n\n/plugins/libcdvd%d.so", ex.FormatDiagnostic());
	EXPECT_EQ("The configured CDVD plugin file was not found\n\n/plugins/libcdvd%d.so", ex.FormatForUser());
	EXPECT_EQ("Generic plugin error\n\n", Exception::PluginLoadError(PluginId_GS).FormatDiagnostic());
	EXPECT_EQ("Generic plugin error\n\nx.so", Exception::PluginLoadError(PluginId_GS, "x.so").FormatDiagnostic());
}

// Freeze and thaw failures have no user text of their own: the dialog text is the thrower's.
TEST(PluginExceptionsTest, FreezeAndThawUserTextsAreTheStoredOnes)
{
	EXPECT_EQ("", Exception::FreezePluginFailure(PluginId_SPU2).FormatForUser());
	EXPECT_EQ("", Exception::ThawPluginFailure(PluginId_SPU2).FormatForUser());
	Exception::ThawPluginFailure thaw(PluginId_PAD);
	thaw.userMsg = "100% broken";
	EXPECT_EQ("100% broken", thaw.FormatForUser());
	// A plain plug-in error without a user text shows nothing rather than the developer text.
	EXPECT_EQ("", Exception::PluginError(PluginId_GS).FormatForUser());
}

TEST(PluginExceptionsTest, ThawFailureIsASavestateErrorNotAPluginError)
{
	bool caughtAsSavestate = false;
	try
	{
		try
		{
			throw Exception::ThawPluginFailure(PluginId_GS);
		}
		catch (const Exception::PluginError&)
		{
			FAIL() << "caught as a plug-in error";
		}
	}
	catch (const Exception::SaveStateLoadError& ex)
	{
		caughtAsSavestate = true;
		EXPECT_EQ("GS plugin returned an error while loading the state.\n\n", ex.FormatDiagnostic());
	}
	EXPECT_TRUE(caughtAsSavestate);

	// Rethrow through a base keeps the class, so the thread hand-over does not turn it into
	// something a plug-in handler would take.
	std::unique_ptr<Exception::BaseException> clone(Exception::ThawPluginFailure(PluginId_DEV9).Clone());
	try
	{
		clone->Rethrow();
	}
	catch (const Exception::ThawPluginFailure& ex)
	{
		EXPECT_EQ(PluginId_DEV9, ex.pluginId);
		return;
	}
	FAIL() << "Rethrow lost the class";
}

TEST(PluginExceptionsTest, IdsOutsideTheTableGiveAnEmptyName)
{
	EXPECT_EQ(" plugin failed to open!", Exception::PluginOpenError(PluginId_Count).FormatDiagnostic());
	EXPECT_EQ(" plugin failed to open!", Exception::PluginOpenError(static_cast<PluginId>(1000)).FormatDiagnostic());
	EXPECT_EQ("Mcd plugin failed to open!", Exception::PluginOpenError(PluginId_Mcd).FormatDiagnostic());
}
} // namespace
