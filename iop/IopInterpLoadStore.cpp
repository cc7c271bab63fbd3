// The IOP interpreter's loads and stores (see IopInterpOps.h). Loads into r0 still perform the
// read: a read may have effects on hardware.
#include "IopInterpOperands.h"
#include "IopInterpOps.h"
#include "IopMemory.h"

namespace
{
	using namespace iopOperands;
}

namespace R3000Interp
{
	void LB() { setRt(static_cast<u32>(static_cast<s32>(static_cast<s8>(psxMemLoad8(address()))))); }
	void LH() { setRt(static_cast<u32>(static_cast<s32>(static_cast<s16>(psxMemLoad16(address()))))); }
	void LW() { setRt(psxMemLoad32(address())); }
	void LBU() { setRt(psxMemLoad8(address())); }
	void LHU() { setRt(psxMemLoad16(address())); }

	void SB() { psxMemStore8(address(), static_cast<u8>(rtValue())); }
	void SH() { psxMemStore16(address(), static_cast<u16>(rtValue())); }
	void SW() { psxMemStore32(address(), rtValue()); }

	// The unaligned pairs merge the bytes of the aligned word a & ~3 with rt, little-endian; no
	// shift reaches 32 bits, and the masks that must be empty shift out to 0.
	void LWL()
	{
		const u32 a = address();
		const u32 s = (a & 3) * 8;
		const u32 m = psxMemLoad32(a & ~3u);
		setRt((m << (24 - s)) | (rtValue() & (0xffffffu >> s)));
	}

	void LWR()
	{
		const u32 a = address();
		const u32 s = (a & 3) * 8;
		const u32 m = psxMemLoad32(a & ~3u);
		setRt((m >> s) | (rtValue() & (0xffffff00u << (24 - s))));
	}

	void SWL()
	{
		const u32 a = address();
		const u32 s = (a & 3) * 8;
		const u32 m = psxMemLoad32(a & ~3u);
		psxMemStore32(a & ~3u, (rtValue() >> (24 - s)) | (m & (0xffffff00u << s)));
	}

	void SWR()
	{
		const u32 a = address();
		const u32 s = (a & 3) * 8;
		const u32 m = psxMemLoad32(a & ~3u);
		psxMemStore32(a & ~3u, (rtValue() << s) | (m & (0xffffffu >> (24 - s))));
	}
}
