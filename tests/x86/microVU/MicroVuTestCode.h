// What the microVU tests share: 16-byte cells that emitted routines load into XMM registers
// and store back, a fixed MXCSR for running them, and the vector-unit settings for a scope.
#pragma once

#include "GeneratedCode.h"

#include "System/EmuConfig.h"

#include <cstdio>
#include <ostream>
#include <xmmintrin.h>

struct alignas(16) Lanes
{
	u32 v[4];

	bool operator==(const Lanes& other) const { return v[0] == other.v[0] && v[1] == other.v[1] && v[2] == other.v[2] && v[3] == other.v[3]; }
};

inline std::ostream& operator<<(std::ostream& out, const Lanes& l)
{
	char text[48];
	std::snprintf(text, sizeof(text), "{%08x %08x %08x %08x}", l.v[0], l.v[1], l.v[2], l.v[3]);
	return out << text;
}

inline xMem128 Cell(const void* address)
{
	return xMem128::FromAddress(reinterpret_cast<uptr>(address));
}

inline void EmitLoad(const xRegXmm& reg, const void* cell)
{
	xForm_MOVAPS.EmitXmmMem(reg, Cell(cell));
}

inline void EmitStore(void* cell, const xRegXmm& reg)
{
	xForm_MOVAPS.EmitMemXmm(Cell(cell), reg);
}

// Every exception masked, round to nearest, denormals kept: the MXCSR the host references use.
constexpr u32 FixedMxcsr = 0x1F80;

inline void RunUnderFixedMxcsr(const u8* entry)
{
	const unsigned saved = _mm_getcsr();
	_mm_setcsr(FixedMxcsr);
	GeneratedCode::Run(entry);
	_mm_setcsr(saved);
}

// The clamp settings, the MIN/MAX speed hack and the add/sub game fix for a scope.
class VuSettingsAs
{
public:
	VuSettingsAs(bool overflow, bool extraOverflow, bool signOverflow, bool minMaxHack = false, bool addSubFix = false)
		: recompiler(emuConfig.cpu.recompiler), speedhacks(emuConfig.speedhacks), gamefixes(emuConfig.gamefixes)
	{
		emuConfig.cpu.recompiler.Set(overflow, Rec_vuOverflow);
		emuConfig.cpu.recompiler.Set(extraOverflow, Rec_vuExtraOverflow);
		emuConfig.cpu.recompiler.Set(signOverflow, Rec_vuSignOverflow);
		emuConfig.speedhacks.Set(minMaxHack, Speedhack_vuMinMax);
		emuConfig.gamefixes.Set(addSubFix, Gamefix_VuAddSub);
	}
	~VuSettingsAs()
	{
		emuConfig.cpu.recompiler = recompiler;
		emuConfig.speedhacks = speedhacks;
		emuConfig.gamefixes = gamefixes;
	}
	VuSettingsAs(const VuSettingsAs&) = delete;
	VuSettingsAs& operator=(const VuSettingsAs&) = delete;

private:
	RecompilerConfig recompiler;
	SpeedhackConfig speedhacks;
	GamefixConfig gamefixes;
};
