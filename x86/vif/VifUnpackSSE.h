// The SSE code of UNPACK: loads and widening of one vector of each format with its store
// (VifUnpackSSE_Base), whole compiled unpacks for the block cache (VifUnpackSSE_Block) and the
// one-vector routines the interpreted MODE-0 loops call (VifUnpackSSE_Routine).
#pragma once

#include "VifDynarec.h"

#include "emitter/Emitter.h"

class VifUnpackSSE_Base
{
public:
	bool usn = false;      // 16- and 8-bit elements zero-extended
	bool useMask = false;  // the command's m bit: results go through xMaskedStore
	xAddrExpr dstIndirect = ecx + 0;
	xAddrExpr srcIndirect = edx + 0;
	xRegXmm workReg = xmm1;
	xRegXmm destReg = xmm0;

	virtual ~VifUnpackSSE_Base() = default;
	// Loads and widens one vector of the format into destReg.
	virtual void xUnpack(int format);
	virtual bool isDirectStore() const = 0;
	virtual void xStoreResult();
	virtual void xMaskedStore(const xRegXmm& reg) = 0;
	virtual void xShiftDown(const xRegXmm& reg, int bits);
	virtual void xLoadExtend8(const xRegXmm& reg);
	virtual void xLoadExtend16(const xRegXmm& reg);
	virtual void xUnpackS32();
	virtual void xUnpackS16();
	virtual void xUnpackS8();
	virtual void xUnpackV2_32();
	virtual void xUnpackV2_16();
	virtual void xUnpackV2_8();
	virtual void xUnpackV3_32();
	virtual void xUnpackV3_16();
	virtual void xUnpackV3_8();
	virtual void xUnpackV4_32();
	virtual void xUnpackV4_16();
	virtual void xUnpackV4_8();
	virtual void xUnpackV4_5();

protected:
	xMem128 Dst() const { return xMem128(dstIndirect); }
	xMem32 Src32() const { return xMem32(srcIndirect); }
	xMem64 Src64() const { return xMem64(srcIndirect); }
	xMem128 Src128() const { return xMem128(srcIndirect); }
	// The widening of four 16- or 8-bit elements without SSE4.1: each element to the top of
	// its lane, then shifted down by usn.
	void xWidenByInterleave(const xRegXmm& reg, bool bytes);
};

class VifUnpackSSE_Block : public VifUnpackSSE_Base
{
public:
	bool isFill;
	int doMode;
	VifUnpackState* unpackState;
	const nVifUnpackKey* key;
	int cyclePos = 0;

	VifUnpackSSE_Block(const nVifUnpackKey& key, VifUnpackState& state);
	VifUnpackSSE_Block(const VifUnpackSSE_Block&) = default;

	bool isDirectStore() const override { return !useMask && doMode == 0; }
	void xMaskedStore(const xRegXmm& reg) override;
	void xCompileBlock();
	void xWriteBackRow();

private:
	VifState& State() const { return vifState(static_cast<int>(unpackState->vifIndex)); }
	// Lanes L of src into dst; without SSE4.1 through a copy when the merge would change src.
	void nVifMergeLanes(const xRegXmm& dst, const xRegXmm& src, const xRegXmm& tmp, int lanes);
};

class VifUnpackSSE_Routine : public VifUnpackSSE_Base
{
public:
	int cycleIndex;

	VifUnpackSSE_Routine(bool usn, bool useMask, int cycleIndex);
	bool isDirectStore() const override { return !useMask; }
	void xMaskedStore(const xRegXmm& reg) override;
};

// The page of the 208 static routines, and its fill after generation (bytes up to the cursor).
extern u8 nVifRoutinePage[16384];
extern u32 nVifRoutinePageUsed;
