// FixedInt's text form and parser, and IntPower against the C library's pow.
#include "Utilities/FixedInt.h"

#include "Utilities/Exceptions.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

// Checks the conversion between FixedInt and text in both directions, and IntPower against pow.
// The raw field counts hundredths, so 5994 reads as 59.94. ParseText reports bad text by returning
// false, while FromString throws a ParseError for it.
TEST(FixedIntTest, TextHasTwoDecimals)
{
	const struct
	{
		int raw;
		const wchar_t* text;
	} cases[] = {
		{5994, L"59.94"}, {105, L"1.05"}, {5000, L"50.00"}, {0, L"0.00"}, {7, L"0.07"},
		{-150, L"-1.50"}, {-5, L"-0.05"}, {INT_MAX, L"21474836.47"}, {INT_MIN, L"-21474836.48"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(FixedInt::FromRaw(c.raw).ToString(), c.text);
		FixedInt back;
		EXPECT_TRUE(FixedInt::ParseText(c.text, back)) << c.text;
		EXPECT_EQ(back.raw, c.raw) << c.text;
	}
}

TEST(FixedIntTest, ParseTextCutsDigitsAndRefusesJunk)
{
	// Extra digits are cut, not rounded: 1.999 gives 199. Missing ones count as zeros: 59.9 gives
	// 5990. In -0.5 the sign must survive a whole part of zero.
	const struct
	{
		const wchar_t* text;
		bool ok;
		int raw;
	} cases[] = {
		{L"1.5", true, 150}, {L"1.05", true, 105}, {L"1.999", true, 199}, {L".5", true, 50}, {L"7", true, 700},
		{L"", true, 0}, {L"59.949", true, 5994}, {L"59.9", true, 5990}, {L"1.123456", true, 112}, {L"3.", true, 300},
		{L"-0.5", true, -50}, {L"21474836.47", true, INT_MAX},
		{L"21474836.48", false, 0}, // beyond 32 bits
		{L"99999999999", false, 0}, {L"abc", false, 0}, {L"1.2.3", false, 0}, {L"1.-5", false, 0},
		{L"1. 5", false, 0}, {L"1x", false, 0}, {L"1.5x", false, 0},
		// Five characters of the fraction are read, and only five: junk in the sixth goes unseen.
		{L"1.1234x", false, 0}, {L"1.12345x", true, 112},
	};
	for (const auto& c : cases)
	{
		// No row expects -77, so finding it afterwards proves that a refused text left the output
		// untouched.
		FixedInt value = FixedInt::FromRaw(-77);
		EXPECT_EQ(FixedInt::ParseText(c.text, value), c.ok) << c.text;
		EXPECT_EQ(value.raw, c.ok ? c.raw : -77) << c.text;
	}
}

TEST(FixedIntTest, EveryValueSurvivesItsText)
{
	// The range runs from -100.00 to 100.00 and so includes the values between -1 and 0, whose
	// whole part cannot carry the sign.
	for (int raw = -10000; raw <= 10000; raw++)
	{
		FixedInt back;
		ASSERT_TRUE(FixedInt::ParseText(FixedInt::FromRaw(raw).ToString(), back)) << raw;
		ASSERT_EQ(back.raw, raw);
	}
}

TEST(FixedIntTest, FromStringThrowsParseError)
{
	EXPECT_EQ(FixedInt::FromString(L"2.00").raw, 200);
	const wchar_t* bad[] = {L"letters", L"1.2.3"};
	for (const wchar_t* text : bad)
	{
		try
		{
			FixedInt::FromString(text);
			// This records a failure without leaving the loop, so the remaining texts are still
			// tried.
			ADD_FAILURE() << "no error for " << text;
		}
		catch (const Exception::ParseError& error)
		{
			EXPECT_EQ(error.diagnosticMsg, L"Parse error on FixedInt<100>::FromString");
		}
	}
}

TEST(FixedIntTest, IntPowerAgreesWithPow)
{
	// Negative exponents must give reciprocals, as 10 to the -2 gives 0.01. The tolerance scales
	// with the result.
	const struct
	{
		double x;
		int n;
	} cases[] = {{2, 10}, {10, 5}, {10, -2}, {1.5, 3}, {-3, 3}, {-3, 4}, {7, 0}, {0.5, -7}, {1.0001, 1000}, {2, 62}};
	// Each squaring may round, so the long chains differ from pow in the last bits.
	for (const auto& c : cases)
		EXPECT_NEAR(IntPower(c.x, c.n), std::pow(c.x, c.n), std::fabs(std::pow(c.x, c.n)) * 1e-12) << c.x << "^" << c.n;
}
