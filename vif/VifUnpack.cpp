// The interpreted UNPACK: one writer per (VIF, MODE, mask bit, format, usn) for the MODE loops,
// the MASK expansion the static MODE-0 routines read, and the four loops of each VIF. The loops
// mask the VU address on every vector, so a command wraps at the end of data memory.
#include "VifUnpack.h"

#include "vu/VuRegisters.h"

#include <utility>

const u8 vifUnpackVectorBytes[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};

VifUnpackMasks vifUnpackMasks = {};
VifUnpackRoutine vifUnpackWriterTable[2][2][2][32] = {};

namespace
{
const u32 VU0_DATA_ADDR_MASK = 0xff0;
const u32 VU1_DATA_ADDR_MASK = 0x3ff0;

// One vector by the write rules. MODE 2 makes each data lane's sum the new row lane; the mask
// field of a lane chooses data, row, the cycle row's column or no write.
template <int Vif, int Mode, bool Masked, int Format, bool Usn>
void VIF_UNPACK_CALL vifUnpackWriter(u32* dest, const u8* src)
{
	VifState& state = vifState(Vif);
	u32 v[4];
	vifUnpackLanes<Format, Usn>(src, v);
	const int r = std::min(state.writeCycle, 3);
	const u32 fields = Masked ? vifRegs(Vif).MASK >> (8 * r) : 0;
	for (int l = 0; l < 4; ++l)
	{
		switch ((fields >> (2 * l)) & 3)
		{
		case 0:
			if (Mode == 0)
				dest[l] = v[l];
			else if (Mode == 1)
				dest[l] = v[l] + state.row[l];
			else
				dest[l] = state.row[l] += v[l];
			break;
		case 1:
			dest[l] = state.row[l];
			break;
		case 2:
			dest[l] = state.col[r];
			break;
		default:
			break;
		}
	}
}

// Entry i of the flat table [VIF][MODE - 1][usn][command & 0x1f]. Entries share writers where
// the rules make no difference: 32-bit elements need no extension, V3 reads like V4, and V4-5
// ignores MODE (so, unmasked, it touches no VIF register at all).
template <size_t I>
constexpr VifUnpackRoutine writerAt()
{
	constexpr int format = I & 15;
	if constexpr (format == 3 || format == 7 || format == 11)
		return nullptr;
	else
	{
		constexpr bool masked = (I >> 4) & 1;
		constexpr int vectorFormat = (format >= 8 && format < 12) ? format + 4 : format;
		constexpr bool usn = ((I >> 5) & 1) && (format & 3) != 0 && format != 15;
		constexpr int mode = format == 15 ? 0 : static_cast<int>((I >> 6) & 1) + 1;
		constexpr int vif = (format == 15 && !masked) ? 0 : static_cast<int>(I >> 7);
		return &vifUnpackWriter<vif, mode, masked, vectorFormat, usn>;
	}
}

template <size_t... I>
void fillWriterTable(std::index_sequence<I...>)
{
	VifUnpackRoutine* flat = &vifUnpackWriterTable[0][0][0][0];
	((flat[I] = writerAt<I>()), ...);
}

const struct WriterTableInit
{
	WriterTableInit() { fillWriterTable(std::make_index_sequence<256>()); }
} writerTableInit;

template <int Vif, bool Fill, bool ModeLoop>
void vifUnpackLoop(const u8* src)
{
	VifState& state = vifState(Vif);
	VifRegisterBlock& regs = vifRegs(Vif);
	const u32 cl = vifCycleLength(regs);
	const u32 wl = vifWriteCycleLength(regs);
	const int format = state.cmd & 0xf;
	const bool masked = (state.cmd & 0x10) != 0;
	const u32 vectorBytes = vifUnpackVectorBytes[format];
	u8* const memory = (Vif ? vu1Regs : vu0Regs).dataMem;
	const u32 addrMask = Vif ? VU1_DATA_ADDR_MASK : VU0_DATA_ADDR_MASK;

	VifUnpackRoutine routines[4];
	if (ModeLoop)
	{
		// MODE 3 acts as MODE 1.
		const u32 mode = (regs.MODE & 3) == 2 ? 2 : 1;
		const VifUnpackRoutine writer = vifUnpackWriterTable[Vif][mode - 1][state.usn ? 1 : 0][state.cmd & 0x1f];
		std::fill(routines, routines + 4, writer);
	}
	else
	{
		if (masked)
			vifSetMasks(state, regs);
		std::copy(nVifUnpackRoutines[state.usn ? 1 : 0][masked][format],
			nVifUnpackRoutines[state.usn ? 1 : 0][masked][format] + 4, routines);
	}

	while (regs.NUM != 0)
	{
		u32* dest = reinterpret_cast<u32*>(memory + (state.cmdAddr & addrMask));
		routines[std::min(state.writeCycle, 3)](dest, src);
		state.cmdAddr += 16;
		regs.NUM--;
		state.writeCycle++;
		const u32 cycle = static_cast<u32>(state.writeCycle);
		if (!Fill)
		{
			// The skip follows the WL-th write of a cycle, also after the command's last one.
			src += vectorBytes;
			if (cycle >= wl)
			{
				state.cmdAddr += (cl - wl) * 16;
				state.writeCycle = 0;
			}
		}
		else if (cycle <= cl)
			src += vectorBytes;
		else if (cycle == wl)
			state.writeCycle = 0;
	}
}

template <int Vif>
void vifUnpackLoopSkip(const u8* src)
{
	vifUnpackLoop<Vif, false, false>(src);
}

// The fill writes (the last WL - CL of a cycle) get the next source vector without consuming it.
template <int Vif>
void vifUnpackLoopFill(const u8* src)
{
	vifUnpackLoop<Vif, true, false>(src);
}

template <int Vif>
void vifUnpackLoopModeSkip(const u8* src)
{
	vifUnpackLoop<Vif, false, true>(src);
}

template <int Vif>
void vifUnpackLoopModeFill(const u8* src)
{
	vifUnpackLoop<Vif, true, true>(src);
}
}

const VifUnpackLoop vifUnpackLoopTable[2][4] = {
	{vifUnpackLoopSkip<0>, vifUnpackLoopFill<0>, vifUnpackLoopModeSkip<0>, vifUnpackLoopModeFill<0>},
	{vifUnpackLoopSkip<1>, vifUnpackLoopFill<1>, vifUnpackLoopModeSkip<1>, vifUnpackLoopModeFill<1>},
};

void vifSetMasks(const VifState& state, const VifRegisterBlock& regs)
{
	for (int i = 0; i < 16; ++i)
	{
		const u32 field = (regs.MASK >> (2 * i)) & 3;
		vifUnpackMasks.dataMask[i] = field == 0 ? ~0u : 0;
		vifUnpackMasks.keepMask[i] = field == 3 ? ~0u : 0;
		vifUnpackMasks.fillValue[i] = field == 1 ? state.row[i & 3] : field == 2 ? state.col[i >> 2] : 0;
	}
}
