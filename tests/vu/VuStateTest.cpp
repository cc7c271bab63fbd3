// The VU state as the machine's reset and savestates see it: the reset read back through the
// EE memory map, the "vuMicro" block decoded by a walker of the test's own, a round trip of
// randomised state, damaged blocks, and a running VU0 program carried across a load.
#include "MachineMemory.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "vu/VuMicroControl.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
	typedef std::vector<u8> Bytes;

	// The block's pieces in their stored order, as the format fixes them.
	struct Piece
	{
		const char* name;
		u8* (*data)();
		size_t size;
	};

	u8* bytesOf(void* p)
	{
		return static_cast<u8*>(p);
	}

	const Piece pieces[] = {
		{"VU0 ACC", [] { return bytesOf(&vu0Regs.ACC); }, 16},
		{"VU0 code", [] { return bytesOf(&vu0Regs.code); }, 4},
		{"VU0 data memory", [] { return vu0Regs.dataMem; }, 4096},
		{"VU0 micro memory", [] { return vu0Regs.microMem; }, 4096},
		{"VU0 VF", [] { return bytesOf(vu0Regs.VF); }, 512},
		{"VU0 VI", [] { return bytesOf(vu0Regs.VI); }, 512},
		{"VU1 ACC", [] { return bytesOf(&vu1Regs.ACC); }, 16},
		{"VU1 code", [] { return bytesOf(&vu1Regs.code); }, 4},
		{"VU1 data memory", [] { return vu1Regs.dataMem; }, 16384},
		{"VU1 micro memory", [] { return vu1Regs.microMem; }, 16384},
		{"VU1 VF", [] { return bytesOf(vu1Regs.VF); }, 512},
		{"VU1 VI", [] { return bytesOf(vu1Regs.VI); }, 512},
	};
	const size_t blockBytes = 43048;

	void randomise(void* data, size_t size, std::mt19937& random)
	{
		u8* bytes = static_cast<u8*>(data);
		for (size_t i = 0; i < size; ++i)
			bytes[i] = static_cast<u8>(random());
	}

	// Everything of both units, memories included, and the pipeline state too.
	void randomiseUnits(unsigned seed)
	{
		std::mt19937 random(seed);
		for (const Piece& piece : pieces)
			randomise(piece.data(), piece.size, random);
		for (VuRegisters* regs : {&vu0Regs, &vu1Regs})
		{
			randomise(&regs->pendingQ, offsetof(VuRegisters, dataMem) - offsetof(VuRegisters, pendingQ), random);
			randomise(&regs->ebitCountdown, sizeof(VuRegisters) - offsetof(VuRegisters, ebitCountdown), random);
			for (VuFmacSlot& slot : regs->fmacSlots)
				slot.enabled = 1;
			regs->fdivSlot.enabled = regs->efuSlot.enabled = 1;
			for (VuIaluSlot& slot : regs->ialuSlots)
				slot.enabled = 1;
			regs->branchCountdown = regs->ebitCountdown = 2;
		}
	}

	std::vector<Bytes> snapshot()
	{
		std::vector<Bytes> blocks;
		for (const Piece& piece : pieces)
			blocks.emplace_back(piece.data(), piece.data() + piece.size);
		return blocks;
	}

	Bytes save()
	{
		SafeArray<u8> buffer(L"VuStateTest");
		StateWriter writer(buffer);
		vuStateFreeze(writer);
		return Bytes(buffer.GetPtr(), buffer.GetPtr() + writer.GetPosition());
	}

	void load(const Bytes& body)
	{
		SafeArray<u8> buffer(L"VuStateTest");
		buffer.ExactAlloc(static_cast<int>(body.size()));
		if (!body.empty())
			std::memcpy(buffer.GetPtr(), body.data(), body.size());
		StateReader reader(buffer);
		vuStateFreeze(reader);
	}

	// Idle slots, no countdowns, and the flag words new slots carry equal to the committed flags.
	void expectPipelinesIdle(const VuRegisters& regs, const char* unit)
	{
		for (const VuFmacSlot& slot : regs.fmacSlots)
			EXPECT_EQ(0u, slot.enabled) << unit;
		EXPECT_EQ(0u, regs.fdivSlot.enabled) << unit;
		EXPECT_EQ(0u, regs.efuSlot.enabled) << unit;
		for (const VuIaluSlot& slot : regs.ialuSlots)
			EXPECT_EQ(0u, slot.enabled) << unit;
		EXPECT_EQ(0u, regs.branchCountdown) << unit;
		EXPECT_EQ(0u, regs.ebitCountdown) << unit;
		EXPECT_EQ(regs.VI[17].UL[0], regs.pendingMac) << unit;
		EXPECT_EQ(regs.VI[16].UL[0], regs.pendingStatus) << unit;
		EXPECT_EQ(regs.VI[18].UL[0], regs.pendingClip) << unit;
	}

	class VuStateTest : public ::testing::Test
	{
	protected:
		void SetUp() override { MachineMemory::Reset(); }
	};
}

TEST_F(VuStateTest, ResetClearsRegistersMemoriesAndPipelines)
{
	randomiseUnits(1);
	vuMemoryReset();

	for (const VuRegisters* regs : {&vu0Regs, &vu1Regs})
	{
		const char* unit = regs == &vu0Regs ? "VU0" : "VU1";
		// VF0 is (0, 0, 0, 1.0).
		EXPECT_EQ(0u, regs->VF[0].UL[0]) << unit;
		EXPECT_EQ(0u, regs->VF[0].UL[1]) << unit;
		EXPECT_EQ(0u, regs->VF[0].UL[2]) << unit;
		EXPECT_EQ(0x3f800000u, regs->VF[0].UL[3]) << unit;
		for (int r = 1; r < 32; ++r)
			for (int f = 0; f < 4; ++f)
				EXPECT_EQ(0u, regs->VF[r].UL[f]) << unit << " VF" << r;
		for (int r = 0; r < 32; ++r)
			for (int f = 0; f < 4; ++f)
				EXPECT_EQ(0u, regs->VI[r].UL[f]) << unit << " VI" << r;
		for (int f = 0; f < 4; ++f)
			EXPECT_EQ(0u, regs->ACC.UL[f]) << unit;
		expectPipelinesIdle(*regs, unit);
	}

	// The whole VU window of the EE: both micro memories (through their handlers, VU0's 4 KB
	// repeated over 16 KB), VU0 data mirrored over 16 KB and VU1 data.
	for (u32 address = 0x11000000; address < 0x11010000; address += 4)
	{
		const u32 word = vtlbRead32(address);
		if (word != 0)
		{
			ADD_FAILURE() << std::hex << address << " reads " << word;
			break;
		}
	}
}

TEST_F(VuStateTest, BlockHoldsTheTagAndTheTwelvePiecesInOrder)
{
	randomiseUnits(2);
	const Bytes body = save();
	ASSERT_EQ(32 + blockBytes, body.size());

	char tag[32] = "vuMicro";
	EXPECT_EQ(0, std::memcmp(body.data(), tag, 32)) << "a zero-padded 32-byte tag";
	size_t offset = 32;
	for (const Piece& piece : pieces)
	{
		EXPECT_EQ(0, std::memcmp(&body[offset], piece.data(), piece.size)) << piece.name;
		offset += piece.size;
	}
	EXPECT_EQ(body.size(), offset);
}

TEST_F(VuStateTest, RoundTripRestoresStateAndLeavesPipelinesIdle)
{
	randomiseUnits(3);
	const std::vector<Bytes> saved = snapshot();
	const Bytes body = save();

	randomiseUnits(4);
	load(body);

	const std::vector<Bytes> loaded = snapshot();
	for (size_t i = 0; i < saved.size(); ++i)
		EXPECT_TRUE(saved[i] == loaded[i]) << pieces[i].name;
	expectPipelinesIdle(vu0Regs, "VU0");
	expectPipelinesIdle(vu1Regs, "VU1");
}

TEST_F(VuStateTest, DamagedBlocksFailWithSaveStateLoadError)
{
	randomiseUnits(5);
	const Bytes body = save();

	const struct
	{
		size_t size;
		const char* what;
	} cuts[] = {
		{0, "empty"},
		{31, "inside the tag"},
		{32 + 16 + 2, "inside VU0 code"},
		{32 + 20 + 4096 + 100, "inside VU0 micro memory"},
		{32 + 9236 + 20 + 16384 + 16384 + 1, "inside VU1 VF"},
		{32 + blockBytes - 1, "one byte short"},
	};
	for (const auto& cut : cuts)
		EXPECT_THROW(load(Bytes(body.begin(), body.begin() + cut.size)), Exception::SaveStateLoadError) << cut.what;

	Bytes badTag = body;
	badTag[2] ^= 0x20;
	EXPECT_THROW(load(badTag), Exception::SaveStateLoadError) << "another tag";
}

// The catch-up base is the provider's, not the block's: after a load a running VU0 catches up
// from the loaded EE cycle, whether the provider ran before at a later cycle or is new.
TEST_F(VuStateTest, LoadedRunningProgramCatchesUpFromTheLoadedEeCycle)
{
	Watchdog watchdog(120, "the catch-up after a load");
	VuCpuProvider* const savedVu0 = vu0ActiveCpu;
	VuCpuProvider* const savedVu1 = vu1ActiveCpu;
	Vu0InterpreterProvider running;
	Vu1InterpreterProvider vu1;
	vu0ActiveCpu = &running;
	vu1ActiveCpu = &vu1;
	vuMemoryReset();
	vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = 0;
	// B to itself with a NOP delay slot: never ends.
	vuLoadProgram(0, 0, VuProgram().Pair(vuEncode("NOP"), vuEncode("B", VuOperands().Imm(-1))).Pair(vuEncode("NOP"), 0x8000033c));
	eeRegs.cycle = 0x40000000;
	vu0ExecMicro(0);
	EXPECT_EQ(0x40003000u, running.lastRunCycle);
	const Bytes body = save();

	Vu0InterpreterProvider fresh;
	const struct
	{
		const char* what;
		VuCpuProvider* cpu;
		u32 loadedCycle;
	} cases[] = {
		{"the same provider at an earlier cycle", &running, 0x20000000},
		{"a new provider", &fresh, 0x7ffff000},
	};
	for (const auto& c : cases)
	{
		vu0ActiveCpu = c.cpu;
		eeRegs.cycle = c.loadedCycle;
		load(body);
		EXPECT_EQ(c.loadedCycle, vu1.lastRunCycle) << c.what;
		eeRegs.cycle += 2048;
		const u32 before = vu0Regs.cycle;
		c.cpu->SyncRun(false);
		EXPECT_EQ(1024u, vu0Regs.cycle - before) << c.what;
		EXPECT_EQ(1u, vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 1) << c.what;
	}
	vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = 0;
	vu0ActiveCpu = savedVu0;
	vu1ActiveCpu = savedVu1;
}
