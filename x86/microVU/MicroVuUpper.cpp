// The upper-word dispatch: 64 entries by bits 5-0, slots 0x3C-0x3F leading to the four FD
// tables by bits 10-6, undefined entries to the handler of undefined opcodes; and NOP.
#include "MicroVuCompile.h"

#include "vu/VuOps.h"

#include <algorithm>

#define MVU_DECLARE_OP(name, ...) void mVU_##name(MicroVuInstance& mvu, int pass);
VU_UPPER_OPS(MVU_DECLARE_OP)
VU_UPPER_FD_OPS(MVU_DECLARE_OP)
#undef MVU_DECLARE_OP

namespace
{
	struct UpperTables
	{
		MicroVuOp upper[64];
		std::array<std::array<MicroVuOp, 32>, 4> fd;
	};

	void mVUfd(MicroVuInstance& mvu, int pass);

	UpperTables buildUpperTables()
	{
		UpperTables t;
		std::fill(std::begin(t.upper), std::end(t.upper), mVUundefined);
		std::array<MicroVuOp, 128> byFdIndex;
		byFdIndex.fill(mVUundefined);
#define MVU_UPPER_ENTRY(name, slot, ...) t.upper[slot] = mVU_##name;
#define MVU_FD_ENTRY(name, slot, ...) byFdIndex[slot] = mVU_##name;
		VU_UPPER_OPS(MVU_UPPER_ENTRY)
		VU_UPPER_FD_OPS(MVU_FD_ENTRY)
#undef MVU_UPPER_ENTRY
#undef MVU_FD_ENTRY
		for (int slot = 0x3C; slot < 0x40; slot++)
			t.upper[slot] = mVUfd;
		t.fd = vuSplitSubTables(byFdIndex);
		return t;
	}

	const UpperTables& upperTables()
	{
		static const UpperTables tables = buildUpperTables();
		return tables;
	}

	void mVUfd(MicroVuInstance& mvu, int pass)
	{
		const u32 code = mVUrec(mvu).code;
		upperTables().fd[code & 3][(code >> 6) & 31](mvu, pass);
	}
}

void mVUupper(MicroVuInstance& mvu, int pass)
{
	upperTables().upper[mVUrec(mvu).code & 0x3F](mvu, pass);
}

// Writes nothing, reads nothing, updates no flag.
void mVU_NOP(MicroVuInstance&, int) {}
