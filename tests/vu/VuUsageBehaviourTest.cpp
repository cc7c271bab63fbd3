// The usage records against what the handlers really do: over sampled words of every slot of the
// VU1 upper and lower tables, whatever a handler changes lies within what its record says it
// writes, and changing a register the record does not read leaves every result alone. The flag
// words every FMAC and FDIV result carries (pendingMac, pendingStatus, pendingClip) are exempt.
#include "MachineMemory.h"
#include "VuEncoder.h"
#include "vu/VuLower.h"
#include "vu/VuRegisters.h"
#include "vu/VuUpper.h"
#include "vu/VuUsage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
	const int viR = 20, viI = 21, viQ = 22, viP = 23;

	struct Machine
	{
		VuRegisters regs;
		u8 data[VU1_MEMORY_SIZE];

		void Capture()
		{
			regs = vu1Regs;
			std::memcpy(data, vu1Regs.dataMem, sizeof data);
		}

		void Restore() const
		{
			u8* const dataMem = vu1Regs.dataMem;
			u8* const microMem = vu1Regs.microMem;
			vu1Regs = regs;
			vu1Regs.dataMem = dataMem;
			vu1Regs.microMem = microMem;
			std::memcpy(vu1Regs.dataMem, data, sizeof data);
		}
	};

	void execute(bool upper, u32 word, VuRegUsage& usage)
	{
		usage = VuRegUsage{};
		vu1Regs.code = word;
		if (upper)
		{
			vuUsageUpper(vu1Regs, usage);
			vuUpperTable[1][word & 0x3f]();
		}
		else
		{
			vuUsageLower(vu1Regs, usage);
			vu1LowerOpTable[word >> 25]();
		}
	}

	// Whether the results the record declares, and the data memory, are the same in both machines.
	bool sameResults(const VuRegUsage& usage, const VuRegisters& a, const u8* aData, const VuRegisters& b, const u8* bData)
	{
		for (int lane = 0; lane < 4; lane++)
		{
			const u32 bit = 8u >> lane;
			if (usage.vfWrite && (usage.vfWriteLanes & bit) && a.VF[usage.vfWrite].UL[lane] != b.VF[usage.vfWrite].UL[lane])
				return false;
			if ((usage.viWrite & VU_USE_ACC) && (usage.vfWriteLanes & bit) && a.ACC.UL[lane] != b.ACC.UL[lane])
				return false;
		}
		for (int vi = 0; vi < 24; vi++)
			if ((usage.viWrite & (1u << vi)) && vi != VU_REG_STATUS && vi != VU_REG_MAC && a.VI[vi].UL[0] != b.VI[vi].UL[0])
				return false;
		if ((usage.viWrite & VU_USE_Q) && a.pendingQ.UL[0] != b.pendingQ.UL[0])
			return false;
		if ((usage.viWrite & VU_USE_P) && a.pendingP.UL[0] != b.pendingP.UL[0])
			return false;
		return std::memcmp(aData, bData, VU1_MEMORY_SIZE) == 0;
	}

	class VuUsageBehaviourTest : public ::testing::Test
	{
	protected:
		std::mt19937 random{28};

		void SetUp() override
		{
			MachineMemory::Reset();
			vuMemoryReset();
		}

		u32 moderateFloat()
		{
			// Normal values of both signs with exponents from 2^-8 to 2^8, and now and then a zero.
			const u32 bits = random();
			if ((bits & 0x1f) == 0)
				return bits & 0x80000000u;
			return (bits & 0x807fffffu) | ((119u + (bits >> 23) % 17u) << 23);
		}

		void Randomise()
		{
			for (int r = 1; r < 32; r++)
				for (u32& lane : vu1Regs.VF[r].UL)
					lane = moderateFloat();
			for (u32& lane : vu1Regs.ACC.UL)
				lane = moderateFloat();
			for (int vi = 1; vi < 16; vi++)
				vu1Regs.VI[vi].UL[0] = random() & 0xffff;
			vu1Regs.VI[VU_REG_STATUS].UL[0] = random() & 0xfff;
			vu1Regs.VI[VU_REG_MAC].UL[0] = random() & 0xffff;
			vu1Regs.VI[VU_REG_CLIP].UL[0] = random() & 0xffffff;
			vu1Regs.VI[viR].UL[0] = 0x3f800000u | (random() & 0x7fffff);
			vu1Regs.VI[viI].UL[0] = moderateFloat();
			vu1Regs.VI[viQ].UL[0] = moderateFloat();
			vu1Regs.VI[viP].UL[0] = moderateFloat();
			vu1Regs.pendingMac = vu1Regs.VI[VU_REG_MAC].UL[0];
			vu1Regs.pendingStatus = vu1Regs.VI[VU_REG_STATUS].UL[0];
			vu1Regs.pendingClip = vu1Regs.VI[VU_REG_CLIP].UL[0];
			for (u32 i = 0; i < VU1_MEMORY_SIZE / 4; i++)
				reinterpret_cast<u32*>(vu1Regs.dataMem)[i] = moderateFloat();
		}

		// Changes every register the record does not read (and VF0, VI0 never) in the machine.
		void PerturbUnread(const VuRegUsage& usage)
		{
			for (int r = 1; r < 32; r++)
				if (r != usage.vfRead0 && r != usage.vfRead1 && r != usage.vfWrite)
					for (u32& lane : vu1Regs.VF[r].UL)
						lane = moderateFloat();
			if (!(usage.viRead & VU_USE_ACC))
				for (u32& lane : vu1Regs.ACC.UL)
					lane = moderateFloat();
			for (int vi = 1; vi < 24; vi++)
				if (!(usage.viRead & (1u << vi)) && !(usage.viWrite & (1u << vi)) && vi != 19)
					vu1Regs.VI[vi].UL[0] ^= vi >= viR ? 0x00012345u : 0x5a5au;
		}

		void Check(bool upper, u32 word)
		{
			SCOPED_TRACE(::testing::Message() << (upper ? "upper " : "lower ") << std::hex << word);
			Randomise();
			Machine start;
			start.Capture();
			VuRegUsage usage;
			execute(upper, word, usage);
			Machine after;
			after.Capture();

			// Writes within the record.
			for (int r = 0; r < 32; r++)
			{
				for (int lane = 0; lane < 4; lane++)
				{
					if (start.regs.VF[r].UL[lane] != after.regs.VF[r].UL[lane])
					{
						ASSERT_TRUE(r != 0 && r == usage.vfWrite && (usage.vfWriteLanes & (8u >> lane))) << "VF" << r << " lane " << lane;
					}
				}
			}
			for (int lane = 0; lane < 4; lane++)
			{
				if (start.regs.ACC.UL[lane] != after.regs.ACC.UL[lane])
				{
					ASSERT_TRUE((usage.viWrite & VU_USE_ACC) && (usage.vfWriteLanes & (8u >> lane))) << "ACC lane " << lane;
				}
			}
			for (int vi = 0; vi < 24; vi++)
			{
				if (start.regs.VI[vi].UL[0] != after.regs.VI[vi].UL[0])
				{
					ASSERT_TRUE(vi != 0 && (usage.viWrite & (1u << vi))) << "VI" << vi;
				}
			}
			if (start.regs.pendingQ.UL[0] != after.regs.pendingQ.UL[0])
			{
				ASSERT_TRUE(usage.viWrite & VU_USE_Q) << "pending Q";
			}
			if (start.regs.pendingP.UL[0] != after.regs.pendingP.UL[0])
			{
				ASSERT_TRUE(usage.viWrite & VU_USE_P) << "pending P";
			}

			// Reads within the record: the same word on a machine differing only in unread registers.
			start.Restore();
			PerturbUnread(usage);
			VuRegUsage again;
			execute(upper, word, again);
			ASSERT_EQ(std::memcmp(&usage, &again, sizeof usage), 0) << "the record changed";
			ASSERT_TRUE(sameResults(usage, after.regs, after.data, vu1Regs, vu1Regs.dataMem)) << "an unread register changed a result";
		}

		u32 Sample(u32 fixedBits, u32 fixedMask)
		{
			return (random() & ~fixedMask) | fixedBits;
		}
	};
}

TEST_F(VuUsageBehaviourTest, HandlersStayWithinTheirUsageRecords)
{
	const u32 xgkick = vuEncode("XGKICK", VuOperands());
	const int samples = 8;
	std::vector<std::pair<bool, u32>> words;
	for (u32 slot = 0; slot < 64; slot++)
		for (u32 sub = 0; sub < (slot >= 60 ? 32u : 1u); sub++)
			for (int s = 0; s < samples; s++)
				words.push_back({true, Sample(slot | (sub << 6), 0xf800003fu | (slot >= 60 ? 0x7c0u : 0))});
	for (u32 slot = 0; slot < 128; slot++)
	{
		if (slot != 0x40)
		{
			for (int s = 0; s < samples; s++)
				words.push_back({false, Sample(slot << 25, 0xfe000000u)});
			continue;
		}
		for (u32 op = 0; op < 64; op++)
			for (u32 sub = 0; sub < (op >= 0x3c ? 32u : 1u); sub++)
				for (int s = 0; s < samples; s++)
					words.push_back({false, Sample(0x80000000u | op | (sub << 6), 0xfe00003fu | (op >= 0x3c ? 0x7c0u : 0))});
	}
	for (const auto& word : words)
	{
		// The kick hands the data to the GS thread; it writes no register and is tested elsewhere.
		if (!word.first && (word.second & 0xfe0007ffu) == (xgkick & 0xfe0007ffu))
			continue;
		Check(word.first, word.second);
		if (HasFatalFailure())
			return;
	}
}
