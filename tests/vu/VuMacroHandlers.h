// The COP2 macro FMAC handlers by their micro-mode mnemonic ("ADDx" runs VADDx), for tests that
// run the same instruction in both modes.
#pragma once

#include "vu/VuMacro.h"

#include <cstring>

inline void (*macroHandler(const char* mnemonic))()
{
#define VU_MACRO_FAMILY(name)                                                                                     \
	{#name, Cop2Interp::V##name}, {#name "i", Cop2Interp::V##name##i}, {#name "q", Cop2Interp::V##name##q},     \
		{#name "x", Cop2Interp::V##name##x}, {#name "y", Cop2Interp::V##name##y}, {#name "z", Cop2Interp::V##name##z}, \
		{#name "w", Cop2Interp::V##name##w}
	static const struct
	{
		const char* mnemonic;
		void (*handler)();
	} handlers[] = {
		VU_MACRO_FAMILY(ADD), VU_MACRO_FAMILY(SUB), VU_MACRO_FAMILY(MUL), VU_MACRO_FAMILY(MADD), VU_MACRO_FAMILY(MSUB),
		VU_MACRO_FAMILY(ADDA), VU_MACRO_FAMILY(SUBA), VU_MACRO_FAMILY(MULA), VU_MACRO_FAMILY(MADDA), VU_MACRO_FAMILY(MSUBA),
		{"ABS", Cop2Interp::VABS},
	};
#undef VU_MACRO_FAMILY
	for (const auto& h : handlers)
		if (std::strcmp(h.mnemonic, mnemonic) == 0)
			return h.handler;
	return nullptr;
}

// A COP2 special instruction carrying the upper word's fields.
inline u32 macroWordOf(u32 upperWord)
{
	return 0x4a000000u | (upperWord & 0x01ffffffu);
}
