// The narrow formatter against glibc's snprintf on generated conversions, plus the
// conversions of its own (%p, %hs, %a, %n) and the values its digit generator must survive.
#include "Utilities/StdStringFormat.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace
{

std::string format(const char* fmt, ...)
{
	std::string out;
	va_list args;
	va_start(args, fmt);
	StdStringVFormat(fmt, out, args);
	va_end(args);
	return out;
}

std::string glibc(const char* fmt, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(buffer, sizeof(buffer), fmt, args);
	va_end(args);
	return buffer;
}

// Every subset of the five flag characters.
std::vector<std::string> flagSets()
{
	const char flags[] = "-+ #0";
	std::vector<std::string> sets;
	for (int mask = 0; mask < 32; mask++)
	{
		std::string set;
		for (int i = 0; i < 5; i++)
		{
			if (mask & (1 << i))
				set += flags[i];
		}
		sets.push_back(set);
	}
	return sets;
}

std::string conversionFormat(const std::string& flags, int width, int precision, const char* length, char conversion)
{
	std::string s = "%" + flags;
	if (width >= 0)
		s += std::to_string(width);
	if (precision >= 0)
		s += "." + std::to_string(precision);
	return s + length + conversion;
}

// Where this formatter deliberately differs from C for integers, the case is left out:
// "#" puts its prefix also before zero and in front of octal precision zeros, "0" still
// pads when a precision is given, and precision 0 still prints the digit of a zero.
bool integerCaseDiffers(const std::string& flags, int precision, char conversion, bool zero)
{
	const bool alt = flags.find('#') != std::string::npos;
	const bool padZero = flags.find('0') != std::string::npos;
	if (alt && conversion != 'd' && conversion != 'i' && conversion != 'u' && (zero || (conversion == 'o' && precision >= 0)))
		return true;
	if (padZero && precision >= 0)
		return true;
	return zero && precision == 0;
}

// "#X" gives "0x" here, "0X" in C.
std::string lowerHexPrefix(std::string text)
{
	const size_t pos = text.find("0X");
	if (pos != std::string::npos)
		text[pos + 1] = 'x';
	return text;
}

} // namespace

TEST(StdStringFormatTest, IntegerConversionsAgreeWithGlibc)
{
	const uint32_t values32[] = {0, 1, 7, 42, 255, 0x7fffffff, 0x80000000u, 0xdeadbeef, 0xffffffd6 /* -42 */, 0xffffffff};
	const uint64_t values64[] = {0, 1, 0x123456789abcdef0ull, 0x8000000000000000ull, 0xffffffffffffffffull, 1000000000000000000ull};
	const int widths[] = {-1, 1, 6, 24};
	const int precisions[] = {-1, 0, 3, 14};
	const char conversions[] = "diuoxX";
	for (const std::string& flags : flagSets())
	{
		for (int width : widths)
		{
			for (int precision : precisions)
			{
				for (const char* c = conversions; *c; c++)
				{
					const std::string ours32 = conversionFormat(flags, width, precision, "", *c);
					for (uint32_t v : values32)
					{
						if (integerCaseDiffers(flags, precision, *c, v == 0))
							continue;
						EXPECT_EQ(format(ours32.c_str(), v), lowerHexPrefix(glibc(ours32.c_str(), v))) << ours32 << " of " << v;
					}
					const std::string ours64 = conversionFormat(flags, width, precision, "L", *c);
					const std::string c64 = conversionFormat(flags, width, precision, "ll", *c);
					for (uint64_t v : values64)
					{
						if (integerCaseDiffers(flags, precision, *c, v == 0))
							continue;
						EXPECT_EQ(format(ours64.c_str(), v), lowerHexPrefix(glibc(c64.c_str(), v))) << ours64 << " of " << v;
					}
				}
			}
		}
	}
}

namespace
{

// Whether C prints the value at this precision without rounding: then the two digit
// generators must agree exactly.
bool printsExactly(double value, char conversion, int precision)
{
	char buffer[512];
	int digitsAfterPoint = precision;
	const char* form = "%.*f";
	if (conversion != 'f')
	{
		form = "%.*e";
		if (conversion == 'g' || conversion == 'G')
			digitsAfterPoint = (precision == 0 ? 1 : precision) - 1;
	}
	snprintf(buffer, sizeof(buffer), form, digitsAfterPoint + 30, value);
	const std::string text = buffer;
	const size_t point = text.find('.');
	const size_t end = text.find_first_of("eE");
	const std::string tail = text.substr(point + 1 + digitsAfterPoint, (end == std::string::npos ? text.size() : end) - (point + 1 + digitsAfterPoint));
	return tail.find_first_not_of('0') == std::string::npos;
}

// C's text turned into this formatter's: three exponent digits, and for G (and for "#g")
// the trailing zeros that C's "#" keeps, but without a point that has no digit after it.
// C formats without width; the padding is then applied by C's rules.
std::string expectedFloatText(const std::string& flags, int width, int precision, char conversion, double value)
{
	const bool alt = flags.find('#') != std::string::npos;
	const bool keepsZeros = conversion == 'G' || (conversion == 'g' && alt);
	std::string bare;
	for (char f : flags)
	{
		if (f != '-' && f != '0')
			bare += f;
	}
	if (keepsZeros)
		bare += '#';
	std::string text = glibc(conversionFormat(bare, -1, precision, "", conversion).c_str(), value);
	const size_t point = text.find('.');
	if (keepsZeros && point != std::string::npos && (point + 1 == text.size() || !isdigit(static_cast<unsigned char>(text[point + 1]))))
		text.erase(point, 1);
	static const std::regex twoDigitExponent("([eE][+-])([0-9][0-9])$");
	text = std::regex_replace(text, twoDigitExponent, "$010$2");

	const int pad = width - static_cast<int>(text.size());
	if (pad > 0)
	{
		if (flags.find('-') != std::string::npos)
			text.append(pad, ' ');
		else if (flags.find('0') != std::string::npos)
			text.insert(text.find_first_of("0123456789"), pad, '0');
		else
			text.insert(0, pad, ' ');
	}
	return text;
}

} // namespace

TEST(StdStringFormatTest, FloatConversionsAgreeWithGlibcOnExactValues)
{
	const double values[] = {0.0, 0.5, 1.0, -2.75, 3.125, 0.0625, 0.03125, 100.0, 1024.0, 65536.75, 1e6, 12345.6875, -1048576.0, 0.000244140625, 123456789.0};
	const int widths[] = {-1, 4, 14};
	const int precisions[] = {-1, 0, 1, 3, 6, 10};
	const char conversions[] = "feEgG";
	for (const std::string& flags : flagSets())
	{
		for (int width : widths)
		{
			for (int precision : precisions)
			{
				for (const char* c = conversions; *c; c++)
				{
					const std::string ours = conversionFormat(flags, width, precision, "", *c);
					for (double v : values)
					{
						// Zero where zeros are kept: its digit count here follows 0.x, one more than in C.
						if (!printsExactly(v, *c, precision < 0 ? 6 : precision) || (v == 0 && (*c == 'G' || (*c == 'g' && flags.find('#') != std::string::npos))))
							continue;
						EXPECT_EQ(format(ours.c_str(), v), expectedFloatText(flags, width, precision, *c, v)) << ours << " of " << v;
					}
				}
			}
		}
	}
}

TEST(StdStringFormatTest, EdgeCasesOfTheFormat)
{
	const struct
	{
		std::string actual;
		const char* expected;
	} cases[] = {
		{format("%5d", -42), "  -42"},
		{format("%-5d|", -42), "-42  |"},
		{format("%05d", -42), "-0042"},
		{format("%#x", 255), "0xff"},
		{format("%#X", 255), "0xFF"},
		{format("%#o", 8), "010"},
		{format("%p", reinterpret_cast<void*>(0x1234)), "00001234"},
		{format("%4p", reinterpret_cast<void*>(0x1234)), "1234"},
		{format("%.3s", "abcdef"), "abc"},
		{format("%s", static_cast<const char*>(nullptr)), "<NULL>"},
		{format("%-4c|%3c", 'a', 'b'), "a   |  b"},
		{format("%Lx", 0x123456789abcdef0ull), "123456789abcdef0"},
		{format("%x %u", -1, -1), "ffffffff 4294967295"},
		{format("%hd", 70000), "70000"},
		{format("%e", 12345.678), "1.234568e+004"},
		{format("%g", 0.0001), "0.0001"},
		{format("%g", 100000.0), "100000"},
		{format("%g", 1000000.0), "1e+006"},
		{format("%G", 0.5), "0.500000"},
		{format("%.0f", 2.5), "3"},
		{format("%.1f", 0.05), "0.1"},
		{format("%.0f", 9.6), "10"},
		{format("%.2e", 9.999), "1.00e+001"},
		{format("%#.0f", 2.0), "2."},
		{format("%#.0e", 2.0), "2.e+000"},
		{format("%.0G", 2.0), "2"},
		{format("%.0g", 25.0), "3e+001"},
		{format("%*d|%-*d|%*d|", 4, 1, 3, 2, -3, 3), "   1|2  |3  |"},
		{format("%.*d", -5, 7), "7"},
		{format("100%% %y %5q"), "100% %y %q"},
		{format("end%"), "end%"},
		{format("%llx", 1), "%lx"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.actual, c.expected);
}

TEST(StdStringFormatTest, OwnConversionsPrintStringsAndAddresses)
{
	const std::string word = "disasm";
	EXPECT_EQ(format("[%hs|%8hs|%-8hs|%.3hs]", &word, &word, &word, &word), "[disasm|  disasm|disasm  |dis]");
	EXPECT_EQ(format("%hs", static_cast<const std::string*>(nullptr)), "<NULL>");

	const unsigned char mac[] = {0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc};
	const unsigned char ip[] = {192, 168, 0, 1};
	EXPECT_EQ(format("%la", mac), "00:11:22:aa:bb:cc");
	EXPECT_EQ(format("%lA", mac), "00:11:22:AA:BB:CC");
	EXPECT_EQ(format("%a", ip), "192.168.0.1");
	EXPECT_EQ(format("%16a|%-12a|", ip, ip), "     192.168.0.1|192.168.0.1 |");
}

TEST(StdStringFormatTest, CountsTheWholeStringAndAppends)
{
	std::string out = "ab";
	int countA = -1;
	int countB = -1;
	StdStringAppendFormat(out, "cd%n%5s%n", &countA, "x", &countB);
	EXPECT_EQ(out, "abcd    x");
	EXPECT_EQ(countA, 4);
	EXPECT_EQ(countB, 9);

	StdStringFormat(out, "%d-%d", 1, 2);
	EXPECT_EQ(out, "1-2");
	EXPECT_GE(out.capacity(), 96u);
}

// The digits are those of the exact binary value, as C prints them: integer parts from 2^53 up,
// whose digits a double's own division by ten loses, and fraction digits past a double's
// precision. No case ends on a tie, where this formatter rounds half up and C to even.
TEST(StdStringFormatTest, FloatConversionsPrintTheExactDigitsOfTheBinaryValue)
{
	const struct
	{
		char conversion;
		int precision;
		double value;
	} cases[] = {
		{'f', -1, 18014398509481984.0},   // 2^54
		{'f', -1, 1152921504606846976.0}, // 2^60
		{'f', -1, 9007199254740994.0},    // 2^53 + 2
		{'f', -1, static_cast<double>(1.0e17f)},
		{'f', -1, -static_cast<double>(FLT_MAX)},
		{'f', 0, 123456789012345678901234567890.0},
		{'f', -1, DBL_MAX},
		{'f', 2, -DBL_MAX},
		{'f', 20, 0.1},
		{'f', 40, 1e-20},
		{'f', 30, 1.0 / 3},
		{'e', 25, 1.0 / 3},
		{'e', 30, 4.9406564584124654e-324},
		{'e', 20, DBL_MAX},
		{'E', 18, static_cast<double>(FLT_MAX)},
	};
	for (const auto& c : cases)
	{
		const std::string form = conversionFormat("", -1, c.precision, "", c.conversion);
		EXPECT_EQ(format(form.c_str(), c.value), expectedFloatText("", -1, c.precision, c.conversion, c.value))
			<< form << " of " << c.value;
	}
	EXPECT_EQ(format("%f", -static_cast<double>(FLT_MAX)), "-340282346638528859811704183484516925440.000000");
}

// Values whose digits the converter cannot or need not produce in full must neither
// overrun its buffers (AddressSanitizer watches) nor loop forever.
TEST(StdStringFormatTest, HugeAndNonFiniteValuesAreSafe)
{
	const double inf = HUGE_VAL;
	const double nan = std::nan("");
	const char* forms[] = {"%f", "%e", "%G", "%010.3f", "%-8e|", "%+g"};
	for (const char* form : forms)
	{
		EXPECT_EQ(format(form, inf), glibc(form, inf)) << form;
		EXPECT_EQ(format(form, -inf), glibc(form, -inf)) << form;
		EXPECT_EQ(format(form, nan), glibc(form, nan)) << form;
		EXPECT_EQ(format(form, -nan), glibc(form, -nan)) << form;
	}

	const std::string big = format("%f", 1e300);
	EXPECT_EQ(big.size(), glibc("%f", 1e300).size());
	EXPECT_EQ(big.substr(0, 2), "10");
	EXPECT_EQ(big.substr(big.size() - 7), ".000000");
	EXPECT_EQ(big.find_first_not_of("0123456789."), std::string::npos);

	const std::string max = format("%.2f", -DBL_MAX);
	EXPECT_EQ(max.size(), glibc("%.2f", -DBL_MAX).size());
	EXPECT_EQ(format("%e", 1e300), "1.000000e+300");
	EXPECT_EQ(format("%.3e", DBL_MAX), "1.798e+308");

	const std::string tiny = format("%e", 4.9406564584124654e-324);
	EXPECT_EQ(tiny.substr(tiny.size() - 5), "e-324");
	EXPECT_EQ(format("%.2f", 1e-300), "0.00");

	// Precisions beyond the digit buffer are cut, not overrun.
	EXPECT_FALSE(format("%.400f", 1.0 / 3).empty());
	EXPECT_FALSE(format("%.400e", 1.0 / 3).empty());
	EXPECT_FALSE(format("%.400g", 1e300).empty());
	EXPECT_FALSE(format("%.360f", 1e300).empty());
}
