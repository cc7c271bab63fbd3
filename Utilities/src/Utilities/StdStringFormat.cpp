// The narrow printf-style formatter behind StdStringFormat: parses the format itself and
// converts integers and doubles with its own digit generator, appending straight to the string.
#include "Utilities/StdStringFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

enum FormatFlag
{
	PadZero = 1,
	Signed = 2,
	ShowPlus = 4,
	ShowSpace = 8,
	AlignLeft = 16,
	AltForm = 32,
	UpperCase = 64,
};

const char lowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char upperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Room for the 309 integer digits of the largest double plus the fraction digits that
// ordinary precisions ask for; longer requests are cut at the buffer's end.
const int floatDigitCapacity = 349;

void appendFill(std::string& out, char c, int count)
{
	if (count > 0)
		out.append(static_cast<size_t>(count), c);
}

// Text of `len` characters, blank-filled to `width` on the side that AlignLeft says.
void appendPadded(std::string& out, const char* text, size_t len, int width, int flags)
{
	const int pad = width - static_cast<int>(std::min<size_t>(len, INT_MAX));
	if (!(flags & AlignLeft))
		appendFill(out, ' ', pad);
	out.append(text, len);
	if (flags & AlignLeft)
		appendFill(out, ' ', pad);
}

// The sign character of a value, or 0 for none.
char signCharacter(bool negative, int flags)
{
	if (!(flags & Signed))
		return 0;
	if (negative)
		return '-';
	if (flags & ShowPlus)
		return '+';
	if (flags & ShowSpace)
		return ' ';
	return 0;
}

// With Signed the value is read as a two's-complement 64-bit number.
void appendInteger(std::string& out, uint64_t value, int base, int width, int precision, int flags)
{
	if (base < 2 || base > 36)
		return;
	if (flags & AlignLeft)
		flags &= ~PadZero;
	const char fill = (flags & PadZero) ? '0' : ' ';

	const bool negative = (flags & Signed) && static_cast<int64_t>(value) < 0;
	if (negative)
		value = 0 - value;
	const char sign = signCharacter(negative, flags);
	if (sign)
		width--;
	if (flags & AltForm)
	{
		if (base == 16)
			width -= 2;
		else if (base == 8)
			width--;
	}

	const char* table = (flags & UpperCase) ? upperDigits : lowerDigits;
	char digits[64];
	int count = 0;
	if (value == 0)
		digits[count++] = '0';
	else if (base == 16)
	{
		for (; value != 0; value >>= 4)
			digits[count++] = table[value & 15];
	}
	else
	{
		for (; value != 0; value /= static_cast<unsigned>(base))
			digits[count++] = table[value % static_cast<unsigned>(base)];
	}

	if (precision < count)
		precision = count;
	width -= precision;

	if (!(flags & (PadZero | AlignLeft)))
	{
		appendFill(out, ' ', width);
		width = 0;
	}
	if (sign)
		out += sign;
	if (flags & AltForm)
	{
		if (base == 8)
			out += '0';
		else if (base == 16)
			out += "0x";
	}
	if (!(flags & AlignLeft))
	{
		appendFill(out, fill, width);
		width = 0;
	}
	appendFill(out, '0', precision - count);
	while (count > 0)
		out += digits[--count];
	appendFill(out, ' ', width);
}

struct FloatDigits
{
	char text[floatDigitCapacity]; // NUL-terminated decimal digits
	int point;                     // decimal-point position relative to the first digit
};

// A natural number in 32-bit limbs, least significant first: room for the integer part of the
// largest double (1024 bits) and for ten times a fraction's numerator (below 2^1078).
struct BigNatural
{
	uint32_t limb[36];
	int size; // limbs in use; a zero has none

	BigNatural(uint64_t value, int shift) : size(0)
	{
		std::memset(limb, 0, sizeof(limb));
		const int word = shift / 32;
		const int bit = shift % 32;
		const uint64_t low = value << bit;
		const uint64_t high = bit ? value >> (64 - bit) : 0;
		limb[word] = static_cast<uint32_t>(low);
		limb[word + 1] = static_cast<uint32_t>(low >> 32);
		limb[word + 2] = static_cast<uint32_t>(high);
		size = word + 3;
		trim();
	}

	void trim()
	{
		while (size > 0 && limb[size - 1] == 0)
			size--;
	}

	// Divides in place and returns the remainder.
	uint32_t divide(uint32_t divisor)
	{
		uint64_t rest = 0;
		for (int i = size - 1; i >= 0; i--)
		{
			const uint64_t part = (rest << 32) | limb[i];
			limb[i] = static_cast<uint32_t>(part / divisor);
			rest = part % divisor;
		}
		trim();
		return static_cast<uint32_t>(rest);
	}

	// For a fraction numerator below 2^bits: multiplies by 10 and takes off the next decimal
	// digit, the part at bit `bits` and above.
	int nextFractionDigit(int bits)
	{
		uint64_t carry = 0;
		for (int i = 0; i < size; i++)
		{
			const uint64_t part = static_cast<uint64_t>(limb[i]) * 10 + carry;
			limb[i] = static_cast<uint32_t>(part);
			carry = part >> 32;
		}
		if (carry)
			limb[size++] = static_cast<uint32_t>(carry);
		const int word = bits / 32;
		const int bit = bits % 32;
		if (word >= size)
			return 0;
		uint64_t top = limb[word];
		if (word + 1 < size)
			top |= static_cast<uint64_t>(limb[word + 1]) << 32;
		const int digit = static_cast<int>(top >> bit);
		limb[word] &= bit ? (1u << bit) - 1 : 0;
		size = word + 1;
		trim();
		return digit;
	}
};

// Decimal digits of |value| (finite): `count` significant digits, or with `fixed` `count`
// digits after the point; rounded half up at the last kept digit. The digits are those of the
// exact binary value, as C prints them: a double is mantissa x 2^exponent, so both parts are
// worked in whole numbers.
void generateDigits(double value, int count, bool fixed, FloatDigits& d)
{
	char* const buf = d.text;
	int exponent;
	const double mantissaPart = std::frexp(std::fabs(value), &exponent);
	uint64_t mantissa = static_cast<uint64_t>(std::ldexp(mantissaPart, 53));
	exponent -= 53;
	while (mantissa != 0 && !(mantissa & 1) && exponent < 0)
	{
		mantissa >>= 1;
		exponent++;
	}
	// The fraction is fractionNumerator / 2^fractionBits.
	const int fractionBits = exponent < 0 ? -exponent : 0;
	uint64_t whole = mantissa;
	uint64_t fractionNumerator = 0;
	if (fractionBits >= 64)
	{
		whole = 0;
		fractionNumerator = mantissa;
	}
	else if (fractionBits > 0)
	{
		whole = mantissa >> fractionBits;
		fractionNumerator = mantissa & ((uint64_t(1) << fractionBits) - 1);
	}
	BigNatural intPart(whole, exponent > 0 ? exponent : 0);
	BigNatural frac(fractionNumerator, 0);
	int point = 0;
	int pos = 0;

	if (intPart.size != 0)
	{
		// Integer digits come out least significant first, nine at a time: build them at the
		// buffer's end.
		int q = floatDigitCapacity;
		while (intPart.size != 0)
		{
			uint32_t chunk = intPart.divide(1000000000);
			for (int i = 0; i < 9 && (chunk != 0 || intPart.size != 0); i++)
			{
				buf[--q] = static_cast<char>('0' + chunk % 10);
				chunk /= 10;
				point++;
			}
		}
		while (q < floatDigitCapacity)
			buf[pos++] = buf[q++];
	}

	// Without integer digits, the leading zeros of the fraction only lower the point.
	if (pos == 0 && frac.size != 0)
	{
		int digit;
		while ((digit = frac.nextFractionDigit(fractionBits)) == 0)
			point--;
		buf[pos++] = static_cast<char>('0' + digit);
	}

	d.point = point;
	const long long last = static_cast<long long>(count) + (fixed ? point : 0);
	if (last < 0)
	{
		buf[0] = 0;
		return;
	}
	while (pos <= last && pos < floatDigitCapacity)
		buf[pos++] = static_cast<char>('0' + frac.nextFractionDigit(fractionBits));
	if (last >= floatDigitCapacity)
	{
		buf[floatDigitCapacity - 1] = 0; // cut, not rounded
		return;
	}

	int end = static_cast<int>(last);
	int r = end;
	buf[r] += 5;
	while (buf[r] > '9')
	{
		buf[r] = '0';
		if (r > 0)
			++buf[--r];
		else
		{
			buf[r] = '1';
			d.point++;
			if (fixed)
			{
				// One more integer digit: the fraction keeps its length.
				if (end > 0)
					buf[end] = '0';
				if (end < floatDigitCapacity - 1)
					end++;
			}
		}
	}
	buf[end] = 0;
}

void appendExponentForm(std::string& out, double value, int precision, bool upper)
{
	FloatDigits d;
	generateDigits(value, precision + 1, false, d);
	const int available = static_cast<int>(std::strlen(d.text));

	out += available > 0 ? d.text[0] : '0';
	if (precision > 0)
		out += '.';
	const int copied = std::max(0, std::min(precision, available - 1));
	out.append(d.text + 1, static_cast<size_t>(copied));
	appendFill(out, '0', precision - copied);
	out += upper ? 'E' : 'e';

	int exponent;
	if (d.point == 0)
		exponent = (value == 0) ? 0 : -1;
	else
		exponent = d.point - 1;
	if (exponent < 0)
	{
		out += '-';
		exponent = -exponent;
	}
	else
		out += '+';
	// Always three exponent digits (the largest is 324).
	out += static_cast<char>('0' + exponent / 100 % 10);
	out += static_cast<char>('0' + exponent / 10 % 10);
	out += static_cast<char>('0' + exponent % 10);
}

void appendFixedForm(std::string& out, double value, int precision)
{
	FloatDigits d;
	generateDigits(value, precision, true, d);
	if (d.text[0] == 0)
	{
		out += '0';
		if (precision > 0)
		{
			out += '.';
			appendFill(out, '0', precision);
		}
		return;
	}
	if (d.point <= 0)
	{
		out += "0.";
		appendFill(out, '0', -d.point);
		out += d.text;
		return;
	}
	for (int i = 0; d.text[i]; i++)
	{
		if (i == d.point)
			out += '.';
		out += d.text[i];
	}
}

// The text of a finite, non-negative value for the conversions e, f and g (lower case here;
// `upper` gives the capital exponent letter).
void appendFloatText(std::string& out, double value, char conversion, int precision, bool upper)
{
	if (conversion == 'g')
	{
		FloatDigits d;
		generateDigits(value, precision, false, d);
		const int magnitude = d.point - 1;
		if (magnitude < -4 || magnitude > precision - 1)
		{
			conversion = 'e';
			precision -= 1;
		}
		else
		{
			conversion = 'f';
			precision -= d.point;
		}
	}
	if (conversion == 'e')
		appendExponentForm(out, value, precision, upper);
	else
		appendFixedForm(out, value, precision);
}

void appendFloat(std::string& out, double value, int width, int precision, char conversion, int flags)
{
	if (flags & AlignLeft)
		flags &= ~PadZero;
	const bool upper = (conversion == 'E' || conversion == 'G');
	const char lower = upper ? static_cast<char>(conversion - 'A' + 'a') : conversion;
	const size_t start = out.size();
	bool negative;

	if (!std::isfinite(value))
	{
		// The digit generator would never finish on these.
		negative = std::signbit(value);
		out += std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
		flags &= ~PadZero;
	}
	else
	{
		negative = value < 0;
		if (negative)
			value = -value;
		if (precision < 0)
			precision = 6;
		else if (precision == 0 && lower == 'g')
			precision = 1; // also for G: zero significant digits leave no first digit to print
		appendFloatText(out, value, lower, precision, upper);

		if ((flags & AltForm) && precision == 0 && out.find('.', start) == std::string::npos)
		{
			const size_t exponent = out.find_first_of("eE", start);
			if (exponent == std::string::npos)
				out += '.';
			else
				out.insert(exponent, 1, '.');
		}
		if (conversion == 'g' && !(flags & AltForm))
		{
			// Trailing zeros of the fraction go, the point with them when nothing is left.
			const size_t pointPos = out.find('.', start);
			if (pointPos != std::string::npos)
			{
				size_t fracEnd = out.find_first_of("eE", pointPos);
				if (fracEnd == std::string::npos)
					fracEnd = out.size();
				size_t keep = fracEnd;
				while (keep > pointPos + 1 && out[keep - 1] == '0')
					keep--;
				if (keep == pointPos + 1)
					keep = pointPos;
				out.erase(keep, fracEnd - keep);
			}
		}
	}

	const char sign = signCharacter(negative, flags | Signed);
	width -= static_cast<int>(out.size() - start);
	if (sign)
		width--;
	std::string prefix;
	if (!(flags & (PadZero | AlignLeft)))
	{
		appendFill(prefix, ' ', width);
		width = 0;
	}
	if (sign)
		prefix += sign;
	if (!(flags & AlignLeft))
	{
		appendFill(prefix, (flags & PadZero) ? '0' : ' ', width);
		width = 0;
	}
	out.insert(start, prefix);
	appendFill(out, ' ', width);
}

// IPv4 (four bytes, dotted decimal) or, with `ethernet`, six bytes as hex pairs joined by ":".
void appendAddress(std::string& out, const unsigned char* bytes, bool ethernet, int width, int flags)
{
	if (!bytes)
	{
		appendPadded(out, "<NULL>", 6, width, flags);
		return;
	}
	const char* table = (flags & UpperCase) ? upperDigits : lowerDigits;
	char text[18];
	size_t len = 0;
	if (ethernet)
	{
		for (int i = 0; i < 6; i++)
		{
			if (i > 0)
				text[len++] = ':';
			text[len++] = table[bytes[i] >> 4];
			text[len++] = table[bytes[i] & 15];
		}
	}
	else
	{
		for (int i = 0; i < 4; i++)
		{
			if (i > 0)
				text[len++] = '.';
			const unsigned b = bytes[i];
			if (b >= 100)
				text[len++] = static_cast<char>('0' + b / 100);
			if (b >= 10)
				text[len++] = static_cast<char>('0' + b / 10 % 10);
			text[len++] = static_cast<char>('0' + b % 10);
		}
	}
	appendPadded(out, text, len, width, flags);
}

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

// A decimal width or precision; saturates instead of overflowing.
int parseNumber(const char*& f)
{
	int n = 0;
	for (; isDigit(*f); ++f)
		n = (n > (INT_MAX - 9) / 10) ? INT_MAX : n * 10 + (*f - '0');
	return n;
}

} // namespace

void StdStringVFormat(const char* format, std::string& out, va_list args)
{
	const char* f = format;
	while (*f)
	{
		if (*f != '%')
		{
			const char* run = f;
			while (*f && *f != '%')
				++f;
			out.append(run, static_cast<size_t>(f - run));
			continue;
		}
		++f;

		int flags = 0;
		for (bool more = true; more;)
		{
			switch (*f)
			{
				case ' ': flags |= ShowSpace; ++f; break;
				case '#': flags |= AltForm; ++f; break;
				case '+': flags |= ShowPlus; ++f; break;
				case '-': flags |= AlignLeft; ++f; break;
				case '0': flags |= PadZero; ++f; break;
				default: more = false; break;
			}
		}

		int width = -1;
		if (isDigit(*f))
			width = parseNumber(f);
		else if (*f == '*')
		{
			++f;
			width = va_arg(args, int);
			if (width < 0)
			{
				flags |= AlignLeft;
				width = (width == INT_MIN) ? INT_MAX : -width;
			}
		}

		int precision = -1;
		if (*f == '.')
		{
			++f;
			precision = 0;
			if (isDigit(*f))
				precision = parseNumber(f);
			else if (*f == '*')
			{
				++f;
				precision = std::max(0, va_arg(args, int));
			}
		}

		char qualifier = 0;
		if (*f == 'h' || *f == 'l' || *f == 'L')
			qualifier = *f++;

		const char conversion = *f;
		switch (conversion)
		{
			case 'd':
			case 'i':
			{
				const int64_t v = (qualifier == 'L') ? va_arg(args, long long) : va_arg(args, int);
				appendInteger(out, static_cast<uint64_t>(v), 10, width, precision, flags | Signed);
				break;
			}
			case 'u':
			case 'o':
			case 'x':
			case 'X':
			{
				// Without L the argument is a 32-bit unsigned value: zero-extended.
				const uint64_t v = (qualifier == 'L') ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
				const int base = (conversion == 'u') ? 10 : (conversion == 'o') ? 8 : 16;
				appendInteger(out, v, base, width, precision, flags | (conversion == 'X' ? UpperCase : 0));
				break;
			}
			case 'p':
			{
				const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
				if (width == -1)
				{
					width = 8;
					flags |= PadZero;
				}
				appendInteger(out, v, 16, width, precision, flags);
				break;
			}
			case 'c':
			{
				const char c = static_cast<char>(va_arg(args, int));
				appendPadded(out, &c, 1, width, flags);
				break;
			}
			case 's':
			{
				const char* text;
				size_t len;
				if (qualifier == 'h')
				{
					const std::string* s = va_arg(args, const std::string*);
					text = s ? s->data() : "<NULL>";
					len = s ? s->size() : 6;
				}
				else
				{
					text = va_arg(args, const char*);
					if (!text)
						text = "<NULL>";
					len = (precision >= 0) ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
				}
				if (precision >= 0)
					len = std::min(len, static_cast<size_t>(precision));
				appendPadded(out, text, len, width, flags);
				break;
			}
			case 'n':
			{
				int* target = va_arg(args, int*);
				if (target)
					*target = static_cast<int>(out.size());
				break;
			}
			case 'e':
			case 'E':
			case 'f':
			case 'g':
			case 'G':
			{
				const double v = va_arg(args, double);
				appendFloat(out, v, width, precision, conversion, flags | Signed | (conversion == 'E' || conversion == 'G' ? UpperCase : 0));
				break;
			}
			case 'a':
			case 'A':
			{
				const unsigned char* bytes = va_arg(args, const unsigned char*);
				appendAddress(out, bytes, qualifier == 'l', width, flags | (conversion == 'A' ? UpperCase : 0));
				break;
			}
			default:
				// Not a conversion: printed literally ("%%" gives one percent sign).
				if (conversion != '%')
					out += '%';
				if (conversion == 0)
					return;
				out += conversion;
				break;
		}
		++f;
	}
}

void StdStringAppendFormat(std::string& out, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	StdStringVFormat(format, out, args);
	va_end(args);
}

void StdStringFormat(std::string& out, const char* format, ...)
{
	out.clear();
	out.reserve(96);
	va_list args;
	va_start(args, format);
	StdStringVFormat(format, out, args);
	va_end(args);
}
