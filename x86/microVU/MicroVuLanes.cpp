// The lane merge: one BLENDPS or INSERTPS with SSE4.1, else the shortest shuffle sequence for
// each mask.
#include "MicroVuLanes.h"

void mVUmergeLanes(int mask, bool modXYZW, const xRegXmm& dest, const xRegXmm& src)
{
	mask &= 15;
	if (mask == 0 || dest.Id == src.Id)
		return;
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
		xForm_BLENDPS.EmitXmmXmmImm(dest, src, imm);
		return;
	}
	if (modXYZW && (mask == 1 || mask == 2 || mask == 4))
		xForm_PSHUFD.EmitXmmXmmImm(src, src, 0x00);
	switch (mask)
	{
	case 1:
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
		xMOVSS_xmm_xmm_form(src, dest);
		xMOVSD_xmm_xmm_form(dest, src);
		break;
	case 5:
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
