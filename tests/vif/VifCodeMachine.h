// The machine of the VIFcode processor and VIF DMA tests: the DMA test machine (hardware reset,
// DMAC running, no GS thread, so path-2 packets stay in the ring), both VIFs reset with their
// unpack code, VU memory reset with the interpreters active (VU1's records its Invalidate
// calls), and drivers that hand a word stream to a VIF the way its DMA would.
#pragma once

#include "tests/ee/DmaTestMachine.h"

#include "vif/VifCodes.h"
#include "vif/VifDma.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"

#include <cstring>
#include <utility>
#include <vector>

class RecordingVu1Provider : public Vu1InterpreterProvider
{
public:
	std::vector<std::pair<u32, u32>> invalidated;
	void Invalidate(u32 address, u32 words) override { invalidated.push_back({address, words}); }
};

// VIFcode words.
inline u32 VifCode(u32 cmd, u32 num = 0, u32 imm = 0, bool ibit = false)
{
	return (ibit ? 0x80000000u : 0) | (cmd << 24) | (num << 16) | imm;
}

// The VU1 program of the stream tests: VI1 = 0x1234, stored into lane x of data qword 500,
// then the end. Four pairs, lower word first.
inline std::vector<u32> VifTestVu1Program()
{
	const u32 upperNop = vuEncode("NOP");
	const u32 lowerNop = 0x8000033c;  // MOVE VF0, VF0 with no lanes
	const u32 iaddiu = vuEncode("IADDIU", VuOperands().Ft(1).Fs(0).Imm(0x1234));
	const u32 isw = vuEncode("ISW", VuOperands().Dest(VU_X).Ft(1).Fs(0).Imm(500));
	return {iaddiu, upperNop, isw, upperNop, lowerNop, upperNop | VU_E_BIT, lowerNop, upperNop};
}

class VifCodeMachine : public DmaTestMachine
{
protected:
	void SetUp() override
	{
		DmaTestMachine::SetUp();
		nVifGenerateUnpackRoutines();
		vif0ResetState();
		vif1ResetState();
		vuMemoryReset();
		savedVu0 = vu0ActiveCpu;
		savedVu1 = vu1ActiveCpu;
		vu0ActiveCpu = &vu0;
		vu1ActiveCpu = &vu1;
		vu1.invalidated.clear();
		vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = 0;
		vifDmaCycles = vif0VuCycles = vif1VuCycles = vifVuStartWords = 0;
		vif1Path3MaskPending = 0;
		gsSignalQueued = 0;
		gifPathStatus = 0x555;
	}

	void TearDown() override
	{
		vu0ActiveCpu = savedVu0;
		vu1ActiveCpu = savedVu1;
		DmaTestMachine::TearDown();
	}

	static bool Transfer(int vif, const u32* data, u32 words)
	{
		return vif ? vif1TransferData(data, words) : vif0TransferData(data, words);
	}

	// Hands the words over in pieces of at most `piece` words, as a DMA would: after a stall the
	// words not taken are offered again, and an i-bit interrupt is raised and the VIF restarted
	// as the event handler and FBRST.STC would. Returns the i-bit interrupts raised; gives up
	// after a bounded number of calls.
	static int Feed(int vif, const std::vector<u32>& words, const std::vector<u32>& pieces)
	{
		VifState& state = vifState(vif);
		int interrupts = 0;
		size_t pos = 0;
		size_t next = 0;
		for (int calls = 0; pos < words.size() && calls < 100000; ++calls)
		{
			const u32 piece = pieces.empty() ? static_cast<u32>(words.size()) : pieces[next++ % pieces.size()];
			const u32 n = static_cast<u32>(std::min<size_t>(piece, words.size() - pos));
			dmaChannel(vif ? DmaVif1 : DmaVif0).qwc = 0x8000;
			Transfer(vif, words.data() + pos, n);
			pos += n - state.packetWords;
			interrupts += TakeInterrupts(vif);
		}
		// The i-bit of the last word is raised by the next event.
		return interrupts + TakeInterrupts(vif);
	}

	static int TakeInterrupts(int vif)
	{
		VifState& state = vifState(vif);
		int raised = 0;
		while (state.irqPending > 0 && state.cmdSize == 0)
		{
			--state.irqPending;
			++raised;
		}
		vifRegs(vif).STAT &= ~VIF_STAT_VIS;
		return raised;
	}

	// The data of the path-2 packets in the GS ring since a position.
	static std::vector<u8> Path2DataSince(u32 from)
	{
		std::vector<u8> bytes;
		for (u32 pos = from; pos != mtgsThread.WritePos();)
		{
			const u32 command = mtgsRing[pos].word[0];
			const u32 size = command <= MtgsPath3Data ? mtgsRing[pos].word[1] : 0;
			if (command == MtgsPath2Data)
				for (u32 q = 0; q < size; ++q)
				{
					const u8* entry = reinterpret_cast<const u8*>(&mtgsRing[(pos + 1 + q) & MtgsRingMask]);
					bytes.insert(bytes.end(), entry, entry + 16);
				}
			pos = (pos + 1 + size) & MtgsRingMask;
		}
		return bytes;
	}

	static u32* Vu1Data(u32 qword) { return reinterpret_cast<u32*>(vu1Regs.dataMem + 16 * qword); }

	Vu0InterpreterProvider vu0;
	RecordingVu1Provider vu1;

private:
	VuCpuProvider* savedVu0 = nullptr;
	VuCpuProvider* savedVu1 = nullptr;
};
