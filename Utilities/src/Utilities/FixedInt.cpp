// Text form and parser of FixedInt, and IntPower.
#include "Utilities/FixedInt.h"

#include "Utilities/Exceptions.h"

#include <cerrno>
#include <cwchar>

namespace
{

// A complete base-10 number: all of the text consumed, no overflow.
bool parseWhole(const wxString& text, long& out)
{
	const wchar_t* start = text.wc_str();
	wchar_t* end = nullptr;
	// wcstol sets errno on overflow but leaves it alone on success, so a stale ERANGE would reject
	// a good number.
	errno = 0;
	const long value = std::wcstol(start, &end, 10);
	if (end == start || *end != 0 || errno == ERANGE)
		return false;
	out = value;
	return true;
}

bool allDigits(const wxString& text)
{
	for (wxUniChar c : text)
	{
		if (c < L'0' || c > L'9')
			return false;
	}
	return true;
}

} // namespace

wxString FixedInt::ToString() const
{
	const s64 value = raw;
	// Widened to 64 bits first, since negating INT32_MIN would overflow in 32.
	const s64 magnitude = value < 0 ? -value : value;
	// The sign is printed apart because integer division loses it: a raw -50 has a whole part of 0
	// and must still read "-0.50".
	return wxString::Format(L"%s%lld.%02lld", value < 0 ? L"-" : L"", magnitude / Precision, magnitude % Precision);
}

bool FixedInt::ParseText(const wxString& text, FixedInt& out)
{
	const size_t point = text.find(L'.');
	const wxString wholeText = text.substr(0, point);
	// At most five characters after the point are looked at; the rest is dropped unread.
	const wxString fractionText = (point == wxString::npos) ? wxString() : text.substr(point + 1, 5);

	long whole = 0;
	// An empty whole part counts as 0, so ".5" gives 50 and an empty text gives 0, while a lone
	// "-" fails.
	if (!wholeText.empty() && !parseWhole(wholeText, whole))
		return false;
	long fraction = 0;
	// Digits only: a sign or blank after the point is no decimal fraction.
	if (!fractionText.empty() && (!allDigits(fractionText) || !parseWhole(fractionText, fraction)))
		return false;

	// Scales by the digit count, so leading zeros matter: "5" gives 5 * 100 / 10 = 50, "05" gives
	// 5 * 100 / 100 = 5. Extra digits are cut, not rounded: "999" gives 99.
	s64 hundredths = static_cast<s64>(fraction) * Precision / static_cast<s64>(IntPower(10, static_cast<int>(fractionText.length())));
	// The fraction belongs to the number's sign: "-1.50" is -150, not -50.
	if (wholeText.Strip(wxString::both).StartsWith(L"-"))
		hundredths = -hundredths;
	const s64 value = static_cast<s64>(whole) * Precision + hundredths;
	if (value < INT32_MIN || value > INT32_MAX)
		return false;
	out.raw = static_cast<s32>(value);
	return true;
}

FixedInt FixedInt::FromString(const wxString& text)
{
	FixedInt value;
	if (!ParseText(text, value))
	{
		Exception::ParseError error;
		error.diagnosticMsg = wxString::Format(L"Parse error on FixedInt<%d>::FromString", Precision);
		throw error;
	}
	return value;
}

double IntPower(double x, int n)
{
	unsigned int exponent = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
	double result = 1;
	// Squares x once per exponent bit and multiplies in the powers whose bit is set: n = 5 (binary
	// 101) takes x and x^4.
	for (; exponent != 0; exponent >>= 1)
	{
		if (exponent & 1)
			result *= x;
		x *= x;
	}
	return n < 0 ? 1 / result : result;
}
