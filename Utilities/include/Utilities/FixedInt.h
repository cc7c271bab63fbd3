// A fixed-point number of hundredths for frame rates and speed scalars: 59.94 is held as
// 5994 and written to the settings file as "59.94".
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

struct FixedInt
{
	static const int Precision = 100; // steps per unit

	s32 raw = 0;

	static FixedInt FromRaw(s32 raw)
	{
		FixedInt value;
		value.raw = raw;
		return value;
	}

	bool operator==(const FixedInt& other) const { return raw == other.raw; }
	bool operator!=(const FixedInt& other) const { return raw != other.raw; }

	// The whole part, ".", the hundredths as two digits ("-1.05" for -105).
	wxString ToString() const;

	// "59.94", "1.5", ".5", "7" or "" (0); digits past the second decimal are cut. False, and
	// `out` untouched, for any other text or a value beyond the 32-bit range.
	static bool ParseText(const wxString& text, FixedInt& out);
	// ParseText, throwing Exception::ParseError for a text it refuses.
	static FixedInt FromString(const wxString& text);
};

// x to the integer power n by repeated squaring; a negative n gives the reciprocal.
double IntPower(double x, int n);
