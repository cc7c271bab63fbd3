// Stand-ins for the unpack recompiler until it exists; that unit deletes this file. The static
// MODE-0 routines are C++ routines of the generated ones' fastcall form, taking the mask from the
// expanded tables exactly as the generated code does, and the code cache has nothing to reset.
#include "VifUnpack.h"

#include <utility>

VifUnpackRoutine nVifUnpackRoutines[2][2][16][4] = {};

namespace
{
// Lane by lane: (data & dataMask) | (old & keepMask) | fillValue of the cycle row.
template <bool Usn, bool Masked, int Format, int Cycle>
void VIF_UNPACK_CALL nVifStandInRoutine(u32* dest, const u8* src)
{
	u32 v[4];
	vifUnpackLanes<Format, Usn>(src, v);
	for (int l = 0; l < 4; ++l)
	{
		if (!Masked)
			dest[l] = v[l];
		else
		{
			const int i = 4 * Cycle + l;
			dest[l] = (v[l] & vifUnpackMasks.dataMask[i]) | (dest[l] & vifUnpackMasks.keepMask[i])
				| vifUnpackMasks.fillValue[i];
		}
	}
}

// Entry i of the flat table: usn x 128 + mask bit x 64 + format x 4 + cycle row.
template <size_t I>
constexpr VifUnpackRoutine routineAt()
{
	constexpr int format = (I >> 2) & 15;
	if constexpr (format == 3 || format == 7 || format == 11)
		return nullptr;
	else
		return &nVifStandInRoutine<((I >> 7) & 1) != 0, ((I >> 6) & 1) != 0, format, static_cast<int>(I & 3)>;
}

template <size_t... I>
void fillRoutines(std::index_sequence<I...>)
{
	VifUnpackRoutine* flat = &nVifUnpackRoutines[0][0][0][0];
	((flat[I] = routineAt<I>()), ...);
}
}

void nVifGenerateUnpackRoutines()
{
	fillRoutines(std::make_index_sequence<256>());
}

void nVifReset(int)
{
}
