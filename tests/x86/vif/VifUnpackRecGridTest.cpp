// The unpack recompiler over the VIF grid, on hosts with and without SSE4.1: the reference
// model, the interpreted loops (which call the generated routines), each static routine called
// per vector and the compiled blocks agree.
#include "GeneratedCode.h"
#include "HostFeatures.h"
#include "MachineMemory.h"
#include "VifUnpackMachine.h"

#include "x86/vif/VifUnpackSSE.h"

#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// What the command phase leaves for the case.
void SetUpCommand(const VifUnpackCase& c)
{
	VifUnpackSetUpCommand(c);
	VifState& state = vifState(c.vif);
	state.packetWords = state.cmdSize;
}

nVifUnpackKey KeyOf(const VifUnpackCase& c)
{
	nVifUnpackKey key = {};
	key.num = static_cast<u8>(c.num);
	key.format = static_cast<u8>((c.usn ? 0x20 : 0) | (c.CommandByte() & 0x1f));
	key.mode = static_cast<u8>(c.mode);
	key.cl = static_cast<u8>(c.cl);
	key.mask = c.masked ? c.mask : 0;
	key.wl = static_cast<u8>(c.wl);
	return key;
}

class VifUnpackRecGridTest : public ::testing::TestWithParam<bool>
{
protected:
	void SetUp() override
	{
		MachineMemory::Reset();
		vif0ResetState();
		vif1ResetState();
	}
};
}

TEST_P(VifUnpackRecGridTest, ModelLoopsRoutinesAndBlocksAgree)
{
	const bool sse41 = GetParam();
	if (sse41 && !RealHostHas(HostCpu_SSE41))
		GTEST_SKIP() << "the host has no SSE4.1";
	HostFeaturesAs host(HostFeaturesAs::Sse41(sse41), HostFeaturesAs::Sse41(!sse41));
	nVifGenerateUnpackRoutines();

	std::mt19937 random(sse41 ? 391 : 390);
	std::vector<u8> pool(2 * 4096 + 64);
	for (u8& b : pool)
		b = static_cast<u8>(random());
	// Blocks write from vector 0 of a scratch memory large enough for every extent of the
	// grid (NUM 256 with CL 4, WL 2 spans 510 vectors).
	const u32 scratchVectors = 1024;
	alignas(16) static u8 scratch[16 * 1024];
	std::vector<u8> pristine(16 * scratchVectors), expected;
	for (u8& b : pristine)
		b = static_cast<u8>(random());
	GeneratedCode code(512 * 1024);

	int failures = 0;
	auto report = [&](const char* way, const VifUnpackCase& c) {
		if (++failures <= 10)
			ADD_FAILURE() << way << " differs from the model: " << VifUnpackDescribe(c);
	};
	VifUnpackForEachGridCase(random, [&](const VifUnpackCase& c) {
		const u8* src = pool.data() + random() % 4096;

		// The interpreted loops.
		{
			std::memcpy(VifUnpackDataMem(c.vif), pristine.data(), 16 * VifUnpackVectors(c.vif));
			expected.assign(pristine.begin(), pristine.begin() + 16 * VifUnpackVectors(c.vif));
			u32 row[4];
			std::memcpy(row, c.row, sizeof(row));
			VifUnpackModel(c, src, expected.data(), VifUnpackVectors(c.vif), row);
			SetUpCommand(c);
			vifUnpackLoopTable[c.vif][(c.Filling() ? 1 : 0) + (c.mode != 0 ? 2 : 0)](src);
			if (std::memcmp(expected.data(), VifUnpackDataMem(c.vif), expected.size()) != 0
				|| std::memcmp(row, vifState(c.vif).row, sizeof(row)) != 0)
				report("the interpreted loop", c);
		}

		// Every start maps to vector 0 for the blocks and routines: the wrapping start alone.
		if (c.addr != VifUnpackVectors(c.vif) - 2)
			return;
		VifUnpackCase at0 = c;
		at0.addr = 0;

		// The static routines (MODE 0 only), called per vector as the loops walk the cycle.
		if (c.mode == 0)
		{
			std::memcpy(scratch, pristine.data(), sizeof(scratch));
			expected = pristine;
			u32 row[4];
			std::memcpy(row, c.row, sizeof(row));
			VifUnpackModel(at0, src, expected.data(), scratchVectors, row);
			SetUpCommand(c);
			vifSetMasks(vifState(c.vif), vifRegs(c.vif));
			const u32 b = VifUnpackModelVectorBytes(c.format);
			for (u32 k = 0; k < c.num; ++k)
			{
				const u32 wl = c.WriteCycle(), pos = k % wl;
				u32 qword = k, source = k;
				if (c.Filling())
					source = (k / wl) * c.cl + std::min(pos, c.cl);
				else
					qword = (k / wl) * c.cl + pos;
				nVifUnpackRoutines[c.usn][c.masked][c.format][std::min(pos, 3u)](
					reinterpret_cast<u32*>(scratch + 16 * qword), src + b * source);
			}
			if (std::memcmp(expected.data(), scratch, sizeof(scratch)) != 0)
				report("the static routines", c);
		}

		// The compiled block. By design a block makes its fill writes without the MODE term,
		// where the interpreted MODE loops apply it: the one difference, excluded here.
		{
			const bool fillUsesMode = false;
			std::memcpy(scratch, pristine.data(), sizeof(scratch));
			expected = pristine;
			u32 row[4];
			std::memcpy(row, c.row, sizeof(row));
			VifUnpackModel(at0, src, expected.data(), scratchVectors, row, fillUsesMode);
			SetUpCommand(c);
			const nVifUnpackKey key = KeyOf(c);
			xSetEmitCursor(code.Start());
			u8* entry = xAlignEmitCursor16Get();
			VifUnpackSSE_Block(key, vifUnpackState[c.vif]).xCompileBlock();
			reinterpret_cast<VifUnpackRoutine>(entry)(reinterpret_cast<u32*>(scratch), src);
			if (std::memcmp(expected.data(), scratch, sizeof(scratch)) != 0
				|| std::memcmp(row, vifState(c.vif).row, sizeof(row)) != 0)
				report("the compiled block", c);
		}
	});
	EXPECT_EQ(0, failures);
}

INSTANTIATE_TEST_SUITE_P(Hosts, VifUnpackRecGridTest, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithSse41" : "WithoutSse41"; });
