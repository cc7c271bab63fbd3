// Assembler spellings shared by the SIMD and fixed-form tests: lower-case mnemonics from
// the emitter's lists and the MMX and XMM register names.
#pragma once

#include <cctype>
#include <string>

namespace EmitterHarness
{
	inline std::string Lower(const std::string& text)
	{
		std::string lower = text;
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		return lower;
	}

	inline std::string Xmm(int id)
	{
		return "xmm" + std::to_string(id);
	}

	inline std::string Mm(int id)
	{
		return "mm" + std::to_string(id);
	}
} // namespace EmitterHarness
