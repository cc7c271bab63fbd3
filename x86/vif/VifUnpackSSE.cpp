// The SSE unpack emitter. Blocks resolve the whole write-cycle pattern, mask and MODE at
// compile time with row and column values kept in registers; the static routines take the
// mask from the expanded tables so that one routine serves every MASK.
#include "VifUnpackSSE.h"

#include "x86/RecPlatform.h"
#include "x86/microVU/MicroVuLanes.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"

#include <cstring>

namespace
{
// Asked while code is emitted, so the choice is fixed in the emitted code and costs nothing when
// it runs.
bool HostHasSse41()
{
	return (hostCpu.FeatureBits & HostCpu_SSE41) != 0;
}

// The address itself goes into the instruction while its contents are read at run time. The object
// must therefore stay where it is for as long as the code is used.
xMem128 Absolute(const void* address)
{
	return xMem128::FromAddress(reinterpret_cast<uptr>(address));
}

// Per mask byte: the lanes (8 x, 4 y, 2 z, 1 w) whose field is the given kind.
int LanesOfKind(u32 maskByte, u32 kind)
{
	// Lane 0 sits in the lowest two bits and maps to 8. For mask byte 0xE4 the fields from x to w
	// are 0, 1, 2, 3, so kind 1 gives 4 (y) and kind 3 gives 1 (w).
	int lanes = 0;
	for (int lane = 0; lane < 4; ++lane)
		if (((maskByte >> (2 * lane)) & 3) == kind)
			lanes |= 8 >> lane;
	return lanes;
}
}

// ---------------------------------------------------------------------------------------
// Loads of one vector

void VifUnpackSSE_Base::xUnpack(int format)
{
	switch (format)
	{
	case 0: xUnpackS32(); break;
	case 1: xUnpackS16(); break;
	case 2: xUnpackS8(); break;
	case 4: xUnpackV2_32(); break;
	case 5: xUnpackV2_16(); break;
	case 6: xUnpackV2_8(); break;
	case 8: xUnpackV3_32(); break;
	case 9: xUnpackV3_16(); break;
	case 10: xUnpackV3_8(); break;
	case 12: xUnpackV4_32(); break;
	case 13: xUnpackV4_16(); break;
	case 14: xUnpackV4_8(); break;
	case 15: xUnpackV4_5(); break;
	default:
	{
		// Formats 3, 7 and 11 end here: the assertion is reported and no load is emitted.
		const AssertionInfo info = {L"x86/newVif_UnpackSSE", "VifUnpackSSE_Base::xUnpack", L"false", __LINE__};
		ReportAssertion(info, wxString::Format("Vpu/Vif - Invalid Unpack! [%d]", format));
		break;
	}
	}
}

void VifUnpackSSE_Base::xStoreResult()
{
	// MOVAPS needs a 16-byte aligned destination, which the caller of the code must supply.
	if (isDirectStore())
		xForm_MOVAPS.EmitMemXmm(Dst(), destReg);
	else
		xMaskedStore(destReg);
}

void VifUnpackSSE_Base::xShiftDown(const xRegXmm& reg, int bits)
{
	if (usn)
		xForm_PSRLD.EmitXmmImm(reg, static_cast<u8>(bits));
	else
		xForm_PSRAD.EmitXmmImm(reg, static_cast<u8>(bits));
}

void VifUnpackSSE_Base::xLoadExtend8(const xRegXmm& reg)
{
	(usn ? xForm_PMOVZX : xForm_PMOVSX).EmitBDXmmMem(reg, Src32());
}

void VifUnpackSSE_Base::xLoadExtend16(const xRegXmm& reg)
{
	(usn ? xForm_PMOVZX : xForm_PMOVSX).EmitWDXmmMem(reg, Src64());
}

// Interleaving a register with itself repeats each element through its 32-bit lane, so the final
// shift both places and extends it. Byte 0x80 becomes 0x80808080, and shifting by 24 leaves
// 0x00000080 with usn or 0xFFFFFF80 without.
void VifUnpackSSE_Base::xWidenByInterleave(const xRegXmm& reg, bool bytes)
{
	if (bytes)
		xForm_PUNPCKLBW.EmitXmmXmm(reg, reg);
	xForm_PUNPCKLWD.EmitXmmXmm(reg, reg);
	xShiftDown(reg, bytes ? 24 : 16);
}

void VifUnpackSSE_Base::xUnpackS32()
{
	xMOVSS_xmm_mem(workReg, Src32());
	xForm_PSHUFD.EmitXmmXmmImm(destReg, workReg, 0x00);
}

// The SSE4.1 load reads 8 source bytes and the other one 4, but the broadcast of lane 0 keeps only
// the first element.
void VifUnpackSSE_Base::xUnpackS16()
{
	if (HostHasSse41())
		xLoadExtend16(workReg);
	else
	{
		xMOVSS_xmm_mem(workReg, Src32());
		xWidenByInterleave(workReg, false);
	}
	xForm_PSHUFD.EmitXmmXmmImm(destReg, workReg, 0x00);
}

void VifUnpackSSE_Base::xUnpackS8()
{
	if (HostHasSse41())
		xLoadExtend8(workReg);
	else
	{
		xMOVSS_xmm_mem(workReg, Src32());
		xWidenByInterleave(workReg, true);
	}
	xForm_PSHUFD.EmitXmmXmmImm(destReg, workReg, 0x00);
}

void VifUnpackSSE_Base::xUnpackV2_32()
{
	// The first load brings x and y in the low half; MOVHPS then replaces the high half with the
	// same 8 bytes, giving x, y, x, y.
	xForm_MOVUPS.EmitXmmMem(destReg, Src128());
	xForm_MOVHPS.EmitXmmMem(destReg, Src64());
}

void VifUnpackSSE_Base::xUnpackV2_16()
{
	if (HostHasSse41())
		xLoadExtend16(destReg);
	else
	{
		xMOVSS_xmm_mem(destReg, Src32());
		xWidenByInterleave(destReg, false);
	}
	// 0x44 selects lanes 0, 1, 0, 1, so z and w repeat x and y and the elements loaded after the
	// vector are dropped.
	xForm_PSHUFD.EmitXmmXmmImm(destReg, destReg, 0x44);
}

void VifUnpackSSE_Base::xUnpackV2_8()
{
	if (HostHasSse41())
		xLoadExtend8(destReg);
	else
	{
		xMOVSS_xmm_mem(destReg, Src32());
		xWidenByInterleave(destReg, true);
	}
	xForm_PSHUFD.EmitXmmXmmImm(destReg, destReg, 0x44);
}

// V3 loads four elements: w takes what follows the vector.
void VifUnpackSSE_Base::xUnpackV3_32()
{
	xForm_MOVUPS.EmitXmmMem(destReg, Src128());
}

void VifUnpackSSE_Base::xUnpackV3_16()
{
	xUnpackV4_16();
}

void VifUnpackSSE_Base::xUnpackV3_8()
{
	xUnpackV4_8();
}

void VifUnpackSSE_Base::xUnpackV4_32()
{
	xForm_MOVUPS.EmitXmmMem(destReg, Src128());
}

void VifUnpackSSE_Base::xUnpackV4_16()
{
	if (HostHasSse41())
		xLoadExtend16(destReg);
	else
	{
		xForm_MOVUPS.EmitXmmMem(destReg, Src128());
		xWidenByInterleave(destReg, false);
	}
}

void VifUnpackSSE_Base::xUnpackV4_8()
{
	if (HostHasSse41())
		xLoadExtend8(destReg);
	else
	{
		xMOVSS_xmm_mem(destReg, Src32());
		xWidenByInterleave(destReg, true);
	}
}

// The 16-bit colour in every lane, each lane's field shifted to the top of its byte (alpha
// to bit 7), then every lane cut to its low byte.
void VifUnpackSSE_Base::xUnpackV4_5()
{
	// Colour 0x8C41 holds the fields 1, 2, 3 and alpha 1, and ends as 8, 16, 24, 128. Each right
	// shift by 8 undoes the previous left shift by 3 and drops the 5-bit field just used, bringing
	// the next one to bit 0.
	xMOVSS_xmm_mem(workReg, Src32());
	xForm_PSHUFD.EmitXmmXmmImm(workReg, workReg, 0x00);
	xForm_PSLLD.EmitXmmImm(workReg, 3);
	xForm_MOVAPS.EmitXmmXmm(destReg, workReg);
	xForm_PSRLD.EmitXmmImm(workReg, 8);
	xForm_PSLLD.EmitXmmImm(workReg, 3);
	mVUmergeLanes(4, false, destReg, workReg);
	xForm_PSRLD.EmitXmmImm(workReg, 8);
	xForm_PSLLD.EmitXmmImm(workReg, 3);
	mVUmergeLanes(2, false, destReg, workReg);
	xForm_PSRLD.EmitXmmImm(workReg, 8);
	xForm_PSLLD.EmitXmmImm(workReg, 7);
	mVUmergeLanes(1, false, destReg, workReg);
	// Higher fields, and the upper half of the 32-bit load, are still above bit 7 in the lanes;
	// this pair of shifts clears them.
	xForm_PSLLD.EmitXmmImm(destReg, 24);
	xForm_PSRLD.EmitXmmImm(destReg, 24);
}

// ---------------------------------------------------------------------------------------
// Compiled blocks

VifUnpackSSE_Block::VifUnpackSSE_Block(const nVifUnpackKey& key, VifUnpackState& state)
	: isFill(key.wl == 0 || key.cl < key.wl), doMode(key.mode & 3), unpackState(&state), key(&key)
{
	usn = (key.format >> 5) & 1;
	useMask = (key.format >> 4) & 1;
}

void VifUnpackSSE_Block::nVifMergeLanes(const xRegXmm& dst, const xRegXmm& src, const xRegXmm& tmp, int lanes)
{
	if (lanes == 0)
		return;
	// Without SSE4.1 most merges shuffle their source, and the row, column and old-vector
	// registers must survive for the following vectors.
	if (HostHasSse41() || lanes == 3 || lanes == 8 || lanes == 11 || lanes == 12 || lanes == 15)
		mVUmergeLanes(lanes, false, dst, src);
	else
	{
		xForm_MOVAPS.EmitXmmXmm(tmp, src);
		mVUmergeLanes(lanes, false, dst, tmp);
	}
}

// Register roles while masking: xmm6 is the row, xmm2 to xmm5 are the columns of cycle positions 0
// to 3, and xmm7 is first the old vector and then scratch. Field values 0 to 3 select data, row,
// column and old memory.
void VifUnpackSSE_Block::xMaskedStore(const xRegXmm& reg)
{
	const xRegXmm tmp = reg.Id == xmm0.Id ? xmm1 : xmm0;
	// Positions past the third share the last mask byte: position 5 uses bits 24 to 31.
	const int r = cyclePos < 3 ? cyclePos : 3;
	const u32 m = (key->mask >> (8 * r)) & 0xff;
	const int dataLanes = LanesOfKind(m, 0);
	if (useMask)
	{
		const int keepLanes = LanesOfKind(m, 3);
		if (keepLanes)
			xForm_MOVAPS.EmitXmmMem(xmm7, Dst());
		nVifMergeLanes(reg, xmm6, tmp, LanesOfKind(m, 1));
		nVifMergeLanes(reg, xRegXmm(2 + r), tmp, LanesOfKind(m, 2));
		nVifMergeLanes(reg, xmm7, tmp, keepLanes);
	}
	if (doMode != 0)
	{
		// Lanes filled from the mask get no MODE term.
		if (useMask && dataLanes != 15)
		{
			// The row goes only into the data lanes of a zeroed register, so the addition leaves
			// the merged lanes unchanged.
			xForm_PXOR.EmitXmmXmm(xmm7, xmm7);
			nVifMergeLanes(xmm7, xmm6, tmp, dataLanes);
			xForm_PADDD.EmitXmmXmm(reg, xmm7);
			// MODE 2 accumulates: with row 10, data 5 and 7 store 15 and 22, and the row ends at
			// 22. The other nonzero modes add the row without changing it.
			if (doMode == 2)
				nVifMergeLanes(xmm6, reg, tmp, dataLanes);
		}
		else
		{
			xForm_PADDD.EmitXmmXmm(reg, xmm6);
			if (doMode == 2)
				xForm_MOVAPS.EmitXmmXmm(xmm6, reg);
		}
	}
	xForm_MOVAPS.EmitMemXmm(Dst(), reg);
}

// During a MODE 2 block the running row lives only in xmm6, so state.row is out of date until this
// store at the end.
void VifUnpackSSE_Block::xWriteBackRow()
{
	xForm_MOVAPS.EmitMemXmm(Absolute(State().row), xmm6);
	DevelWriteLine("nVif: writing back row reg! [doMode = 2]");
}

void VifUnpackSSE_Block::xCompileBlock()
{
	const int fmt = key->format & 0xf;
	// WL 0 stands for 256: the whole UNPACK lies inside one write cycle.
	const int cl = key->cl;
	const int wl = key->wl == 0 ? 256 : key->wl;
	// A cycle is data writes followed by fills or by a gap. CL 1, WL 3 gives one data write and
	// two fills; CL 4, WL 2 gives two data writes and then skips two vectors of VU memory.
	const int dataPerCycle = isFill ? cl : wl;
	const int cycleLength = isFill ? wl : cl;
	const int gap = cycleLength - dataPerCycle;
	int n = key->num == 0 ? 256 : key->num;
	// V4-5 takes no MODE term. This must precede the row load and the first isDirectStore call,
	// since both depend on doMode.
	if (fmt == 15)
		doMode = 0;

	bool anyRow = false, anyColumn = false;
	bool columnInByte[4] = {};
	for (int b = 0; b < 4; ++b)
	{
		const u32 m = (key->mask >> (8 * b)) & 0xff;
		anyRow |= LanesOfKind(m, 1) != 0;
		columnInByte[b] = LanesOfKind(m, 2) != 0;
		anyColumn |= columnInByte[b];
	}
	VifState& state = State();
	if ((anyRow && (useMask || isFill)) || doMode != 0)
		xForm_MOVAPS.EmitXmmMem(xmm6, Absolute(state.row));
	if (anyColumn && (useMask || isFill))
	{
		xForm_MOVAPS.EmitXmmMem(xmm2, Absolute(state.col));
		// A position at or past WL is never written, so its column is not needed. xmm2 is the
		// source of the other broadcasts and must be overwritten last.
		if (wl >= 2 && columnInByte[1])
			xForm_PSHUFD.EmitXmmXmmImm(xmm3, xmm2, 0x55);
		if (wl >= 3 && columnInByte[2])
			xForm_PSHUFD.EmitXmmXmmImm(xmm4, xmm2, 0xAA);
		if (wl >= 4 && columnInByte[3])
			xForm_PSHUFD.EmitXmmXmmImm(xmm5, xmm2, 0xFF);
		if (columnInByte[0])
			xForm_PSHUFD.EmitXmmXmmImm(xmm2, xmm2, 0x00);
	}

	// Keeps a displacement within one signed byte by moving its base register on.
	auto rebase = [](xAddrExpr& address, const xReg32& reg) {
		// 240 is 15 vectors of 16 bytes. A displacement of 128 becomes -112 while the register
		// gains 240, so the address is unchanged; a large gap takes several rounds but still emits
		// one ADD.
		s32 sum = 0;
		while (address.Displacement >= 128)
		{
			address.Displacement -= 240;
			sum += 240;
		}
		if (sum != 0)
			xADD_r32_imm32(reg.Id, static_cast<u32>(sum));
	};
	while (n > 0)
	{
		rebase(srcIndirect, edx);
		rebase(dstIndirect, ecx);
		if (cyclePos < dataPerCycle)
		{
			xUnpack(fmt);
			xStoreResult();
			dstIndirect.Displacement += 16;
			srcIndirect.Displacement += vifUnpackVectorBytes[fmt];
			if (isDirectStore())
			{
				// Registers rotate only without mask and MODE. The key's mask is then 0, so no row
				// or column value occupies a register the rotation would overwrite.
				destReg = xRegXmm((destReg.Id + 1) & 7);
				workReg = xRegXmm((workReg.Id + 1) & 7);
			}
			--n;
			if (++cyclePos >= cycleLength)
				cyclePos = 0;
		}
		else if (isFill)
		{
			// A filling write loads the next data vector without consuming it, goes through
			// the mask of its cycle row and gets no MODE term.
			VifUnpackSSE_Block fill(*this);
			// These settings change only in the copy, which shares the current addresses,
			// registers and cycle position. If the key's mask is 0, every lane counts as data and
			// the loaded vector is stored whole. Under MODE 2, row lanes take the running row, not
			// the one from the block's start.
			fill.doMode = 0;
			fill.useMask = true;
			fill.xUnpack(fmt);
			fill.xStoreResult();
			dstIndirect.Displacement += 16;
			--n;
			if (++cyclePos >= cycleLength)
				cyclePos = 0;
		}
		else
		{
			// The gap uses up none of n, and the loop ends before a gap that would follow the last
			// write.
			dstIndirect.Displacement += 16 * gap;
			cyclePos = 0;
		}
	}
	if (doMode == 2)
		xWriteBackRow();
	xRET();
}

// ---------------------------------------------------------------------------------------
// Static routines

VifUnpackSSE_Routine::VifUnpackSSE_Routine(bool usn_, bool useMask_, int cycleIndex_) : cycleIndex(cycleIndex_)
{
	usn = usn_;
	useMask = useMask_;
}

void VifUnpackSSE_Routine::xMaskedStore(const xRegXmm& reg)
{
	const int r = cycleIndex < 3 ? cycleIndex : 3;
	// The old vector is read before the store and cut to the kept lanes, then combined with the
	// masked data and the fill values. The OR relies on the three parts not overlapping within a
	// lane.
	xForm_MOVAPS.EmitXmmMem(xmm7, Dst());
	xForm_PAND.EmitXmmMem(reg, Absolute(&vifUnpackMasks.dataMask[4 * r]));
	xForm_PAND.EmitXmmMem(xmm7, Absolute(&vifUnpackMasks.keepMask[4 * r]));
	xForm_POR.EmitXmmMem(reg, Absolute(&vifUnpackMasks.fillValue[4 * r]));
	xForm_POR.EmitXmmXmm(reg, xmm7);
	xForm_MOVAPS.EmitMemXmm(Dst(), reg);
}

// Indexed by usn, m bit, format and cycle position 0 to 3. Formats without a vector size stay
// null.
VifUnpackRoutine nVifUnpackRoutines[2][2][16][4] = {};
REC_CODE_PAGE u8 nVifRoutinePage[16384];
u32 nVifRoutinePageUsed = 0;

void nVifGenerateUnpackRoutines()
{
	// The page is opened before the first write and sealed after the last routine. 0xCC is the x86
	// breakpoint instruction, so alignment gaps and the unused tail trap if executed.
	recOpenCodePage(nVifRoutinePage, sizeof(nVifRoutinePage));
	std::memset(nVifRoutinePage, 0xCC, sizeof(nVifRoutinePage));
	xSetEmitCursor(nVifRoutinePage);
	for (int usn = 0; usn < 2; ++usn)
		for (int m = 0; m < 2; ++m)
			for (int cycle = 0; cycle < 4; ++cycle)
			{
				// One object serves all formats of a combination because emitting a vector changes
				// neither its addresses nor its registers.
				VifUnpackSSE_Routine routine(usn != 0, m != 0, cycle);
				for (int format = 0; format < 16; ++format)
				{
					VifUnpackRoutine& entry = nVifUnpackRoutines[usn][m][format][cycle];
					entry = nullptr;
					if (vifUnpackVectorBytes[format] == 0)
						continue;
					entry = reinterpret_cast<VifUnpackRoutine>(xAlignEmitCursor16Get());
					routine.xUnpack(format);
					routine.xStoreResult();
					xRET();
				}
			}
	nVifRoutinePageUsed = static_cast<u32>(xGetEmitCursor() - nVifRoutinePage);
	recSealCodePage(nVifRoutinePage, sizeof(nVifRoutinePage));
}
