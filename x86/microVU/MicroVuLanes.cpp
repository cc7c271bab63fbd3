// The lane moves: one BLENDPS, INSERTPS or EXTRACTPS per lane group with SSE4.1, else the
// shortest shuffle sequence for each mask.
#include "MicroVuLanes.h"

// With SSE4.1 one INSERTPS or BLENDPS does the work and src stays intact. Otherwise a sequence per
// mask rebuilds dest, at times with src as scratch. Below, dx is dest's lane x and sx is src's,
// listed from the lowest lane up.
void mVUmergeLanes(int mask, bool modXYZW, const xRegXmm& dest, const xRegXmm& src)
{
	mask &= 15;
	if (mask == 0 || dest.Id == src.Id)
		return;
	// Masks 8 and 15 stay with the MOVSS and MOVAPS of the switch, which need no immediate and
	// leave src unchanged.
	if ((hostCpu.FeatureBits & HostCpu_SSE41) && mask != 8 && mask != 15)
	{
		if (modXYZW && (mask == 1 || mask == 2 || mask == 4))
		{
			// The target lane goes in bits 4-5 of the INSERTPS immediate; the source is lane x.
			xINSERTPS_xmm_xmm_imm(dest, src, mask == 1 ? 0x30 : mask == 2 ? 0x20 : 0x10);
			return;
		}
		// BLENDPS numbers its lanes from bit 0 = x, the reverse of the mask's order.
		const u8 imm = static_cast<u8>(((mask >> 3) & 1) | ((mask >> 1) & 2) | ((mask << 1) & 4) | ((mask << 3) & 8));
		// Mask 12 (x and y) becomes immediate 3, mask 1 (w) becomes 8.
		xForm_BLENDPS.EmitXmmXmmImm(dest, src, imm);
		return;
	}
	// The value sits in lane x, but cases 1, 2 and 4 take it from w, z or y; replicating it puts
	// it where they read.
	if (modXYZW && (mask == 1 || mask == 2 || mask == 4))
		xForm_PSHUFD.EmitXmmXmmImm(src, src, 0x00);
	switch (mask)
	{
	case 1:
		// src becomes dz dw sz sw, so the shuffle's upper half, which can read only src, finds
		// both dz and sw there: dx dy dz sw.
		xForm_MOVHLPS.EmitXmmXmm(src, dest);
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0xC4);
		break;
	case 2:
		xForm_MOVHLPS.EmitXmmXmm(src, dest);
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0x64);
		break;
	case 3:
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0xE4);
		break;
	case 4:
		// dx goes into src first because MOVSD replaces x and y of dest together.
		xMOVSS_xmm_xmm_form(src, dest);
		xMOVSD_xmm_xmm_form(dest, src);
		break;
	case 5:
		// SHUFPS fills the low half from dest and the high half from src, giving dx dz sy sw;
		// PSHUFD then orders them as dx sy dz sw.
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0xD8);
		xForm_PSHUFD.EmitXmmXmmImm(dest, dest, 0xD8);
		break;
	case 6:
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0x9C);
		xForm_PSHUFD.EmitXmmXmmImm(dest, dest, 0x78);
		break;
	case 7:
		xMOVSS_xmm_xmm_form(src, dest);
		xForm_MOVAPS.EmitXmmXmm(dest, src);
		break;
	case 8:
		xMOVSS_xmm_xmm_form(dest, src);
		break;
	case 9:
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0xC9);
		xForm_PSHUFD.EmitXmmXmmImm(dest, dest, 0xD2);
		break;
	case 10:
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0x8D);
		xForm_PSHUFD.EmitXmmXmmImm(dest, dest, 0x72);
		break;
	case 11:
		xMOVSS_xmm_xmm_form(dest, src);
		xForm_SHUFPS.EmitXmmXmmImm(dest, src, 0xE4);
		break;
	case 12:
		xMOVSD_xmm_xmm_form(dest, src);
		break;
	case 13:
		// dest takes sz and sw into its low half while dz and dw stay above; src then collects sx
		// sy dz sw and is copied back.
		xForm_MOVHLPS.EmitXmmXmm(dest, src);
		xForm_SHUFPS.EmitXmmXmmImm(src, dest, 0x64);
		xForm_MOVAPS.EmitXmmXmm(dest, src);
		break;
	case 14:
		xForm_MOVHLPS.EmitXmmXmm(dest, src);
		xForm_SHUFPS.EmitXmmXmmImm(src, dest, 0xC4);
		xForm_MOVAPS.EmitXmmXmm(dest, src);
		break;
	default:
		xForm_MOVAPS.EmitXmmXmm(dest, src);
		break;
	}
}

namespace
{
// Moves a copy of the operand by 4 bytes per lane, because the callers go on using mem itself.
xMem128 LaneAt(const xMem128& mem, int lane)
{
	xMem128 at(mem);
	return at.AddDisplacement(lane * 4);
}
}

// MOVSS from memory clears the upper three lanes, so a single-lane load leaves them zero. Any
// other mask, 0 included, takes the MOVAPS, which faults unless mem is 16-byte aligned.
void mVUloadLanes(const xRegXmm& xmm, const xMem128& mem, int mask)
{
	switch (mask)
	{
	case 8:
		xMOVSS_xmm_mem(xmm, mem);
		break;
	case 4:
		xMOVSS_xmm_mem(xmm, LaneAt(mem, 1));
		break;
	case 2:
		xMOVSS_xmm_mem(xmm, LaneAt(mem, 2));
		break;
	case 1:
		xMOVSS_xmm_mem(xmm, LaneAt(mem, 3));
		break;
	default:
		xForm_MOVAPS.EmitXmmMem(xmm, mem);
		break;
	}
}

void mVUstoreLanes(const xMem128& mem, int mask, const xRegXmm& xmm)
{
	const bool sse41 = (hostCpu.FeatureBits & HostCpu_SSE41) != 0;
	switch (mask & 15)
	{
	case 1:
		xMOVSS_mem_xmm(LaneAt(mem, 3), xmm);
		break;
	case 2:
		xMOVSS_mem_xmm(LaneAt(mem, 2), xmm);
		break;
	case 3:
		xForm_MOVHPS.EmitMemXmm(LaneAt(mem, 2), xmm);
		break;
	case 4:
		xMOVSS_mem_xmm(LaneAt(mem, 1), xmm);
		break;
	case 5:
		if (sse41)
		{
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 1), xmm, 1);
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 3), xmm, 3);
			break;
		}
		// y moves to lane x and w stays in lane 3, where the second shuffle fetches it.
		xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0xE1);
		xMOVSS_mem_xmm(LaneAt(mem, 1), xmm);
		xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0xFF);
		xMOVSS_mem_xmm(LaneAt(mem, 3), xmm);
		break;
	case 6:
		// The order becomes y z x w, so the two wanted lanes leave as the low half in one 8-byte
		// store at offset 4.
		xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0xC9);
		xForm_MOVLPS.EmitMemXmm(LaneAt(mem, 1), xmm);
		break;
	case 7:
		if (sse41)
		{
			xForm_MOVHPS.EmitMemXmm(LaneAt(mem, 2), xmm);
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 1), xmm, 1);
			break;
		}
		xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0x93);
		xForm_MOVHPS.EmitMemXmm(LaneAt(mem, 1), xmm);
		xMOVSS_mem_xmm(LaneAt(mem, 3), xmm);
		break;
	case 8:
		xMOVSS_mem_xmm(mem, xmm);
		break;
	case 9:
		// x is stored before the shuffle below overwrites lane x.
		xMOVSS_mem_xmm(mem, xmm);
		if (sse41)
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 3), xmm, 3);
		else
		{
			xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0xFF);
			xMOVSS_mem_xmm(LaneAt(mem, 3), xmm);
		}
		break;
	case 10:
		xMOVSS_mem_xmm(mem, xmm);
		if (sse41)
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 2), xmm, 2);
		else
		{
			xForm_MOVHLPS.EmitXmmXmm(xmm, xmm);
			xMOVSS_mem_xmm(LaneAt(mem, 2), xmm);
		}
		break;
	case 11:
		xMOVSS_mem_xmm(mem, xmm);
		xForm_MOVHPS.EmitMemXmm(LaneAt(mem, 2), xmm);
		break;
	case 12:
		xForm_MOVLPS.EmitMemXmm(mem, xmm);
		break;
	case 13:
		if (sse41)
		{
			xForm_MOVLPS.EmitMemXmm(mem, xmm);
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 3), xmm, 3);
			break;
		}
		// w, z, x, y: x and y go out as the high half, w from lane x.
		xForm_PSHUFD.EmitXmmXmmImm(xmm, xmm, 0x4B);
		xForm_MOVHPS.EmitMemXmm(mem, xmm);
		xMOVSS_mem_xmm(LaneAt(mem, 3), xmm);
		break;
	case 14:
		xForm_MOVLPS.EmitMemXmm(mem, xmm);
		if (sse41)
			xEXTRACTPS_mem_xmm_imm(LaneAt(mem, 2), xmm, 2);
		else
		{
			xForm_MOVHLPS.EmitXmmXmm(xmm, xmm);
			xMOVSS_mem_xmm(LaneAt(mem, 2), xmm);
		}
		break;
	case 15:
		xForm_MOVAPS.EmitMemXmm(mem, xmm);
		break;
	default:
		break;
	}
}

void mVUbroadcastLane(const xRegXmm& dest, const xRegXmm& src, int lane)
{
	static const u8 shuffle[4] = {0x00, 0x55, 0xAA, 0xFF};
	xForm_PSHUFD.EmitXmmXmmImm(dest, src, lane >= 0 && lane < 4 ? shuffle[lane] : 0x00);
}
