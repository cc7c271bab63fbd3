// The savestate body: a written state decoded by a walker of the test's own, a round trip of
// randomised blocks, the reader's tolerance (unknown sections, any order, both ends) and a
// mutation loop in which every damaged state ends in SaveStateLoadError.
#include "SaveState.h"
#include "SysPathsEdit.h"

#include "TempDir.h"
#include "Bios.h"
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "PluginManager.h"
#include "PluginTestSupport.h"
#include "Watchdog.h"
#include "Utilities/CoreExceptions.h"
#include "ee/Dma.h"
#include "ee/EventTest.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/InterpCop0.h"
#include "ee/Deci2.h"
#include "ee/Hw.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "ee/SprDma.h"
#include "ee/Vtlb.h"
#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "iop/cdvd/Cdrom.h"
#include "ipu/IpuDma.h"
#include "ipu/IpuState.h"
#include "vif/Vif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
	typedef std::vector<u8> Body;

	s32 ReadS32(const Body& body, size_t offset)
	{
		s32 value;
		std::memcpy(&value, &body[offset], 4);
		return value;
	}

	void WriteS32(Body& body, size_t offset, s32 value)
	{
		std::memcpy(&body[offset], &value, 4);
	}

	// One section as the walker found it.
	struct WalkedSection
	{
		s32 id;
		std::string tag;
		bool tagPadded;     // zero bytes after the name, to the end of the 32 bytes
		s32 size;
		size_t start;       // of the id
		size_t sizeOffset;
		size_t bodyOffset;
	};

	// Decodes the section sequence by the format alone: id, 32-byte tag, size, size bytes;
	// id -1 ends it. Fails the test on anything that does not fit.
	std::vector<WalkedSection> Walk(const Body& body, size_t* endOffset = nullptr)
	{
		std::vector<WalkedSection> sections;
		size_t offset = 0;
		for (;;)
		{
			if (offset + 4 > body.size())
			{
				ADD_FAILURE() << "the body ends without the end id";
				return sections;
			}
			const s32 id = ReadS32(body, offset);
			if (id == -1)
			{
				if (endOffset)
					*endOffset = offset + 4;
				return sections;
			}
			if (offset + 40 > body.size())
			{
				ADD_FAILURE() << "a section header runs past the body";
				return sections;
			}
			WalkedSection section;
			section.id = id;
			section.start = offset;
			const char* tag = reinterpret_cast<const char*>(&body[offset + 4]);
			section.tag = std::string(tag, strnlen(tag, 32));
			section.tagPadded = section.tag.size() < 32;
			for (size_t i = section.tag.size(); i < 32; ++i)
				section.tagPadded = section.tagPadded && tag[i] == 0;
			section.sizeOffset = offset + 36;
			section.size = ReadS32(body, section.sizeOffset);
			section.bodyOffset = offset + 40;
			if (section.size < 0 || section.bodyOffset + section.size > body.size())
			{
				ADD_FAILURE() << "section " << section.tag << " has size " << section.size;
				return sections;
			}
			sections.push_back(section);
			offset = section.bodyOffset + section.size;
		}
	}

	// The nested steps of "HardwareRegisters": each tag and the bytes of the blocks behind it.
	struct NestedStep
	{
		const char* tag;
		size_t blockBytes;
	};

	// The carried bytes of the two VIFs' split unpacks.
	const u32 carryFill = 100;
	const u32 vif0CarryFill = 36;
	const size_t vifDmaBytes = 4 + 120 + 4 + vif0CarryFill + 120 + 4 + carryFill;

	// The timers, the two sync phases and the timers' next event.
	const size_t eeCountersBytes = 4 * 28 + 12 + 12 + 4 + 4;

	const NestedStep hardwareSteps[] = {
		{"cpuRegs", 984 + 792 + 264 + 2304},
		{"Cycles", 7 * 4},
		{"EE-Subsystems", eeCountersBytes + 0x2000 + 1 + 4},
		{"GIFpath", 3 * 48},
		{"vuMicro", 43048},
		{"VIFdma", vifDmaBytes},
		{"SIFdma", 2 * 560},
		{"IPU", 144 + 144 + 48 + 32 + 2 + 4 + 3028 + 32},
		{"IPUdma", 4 + 20},
		{"GIFdma", 4 + 4 + 1 + 4 + 4},  // the path-1 queue empty
		{"SPRdma", 1 + 1 + 4},
		{"IOP-Subsystems", 0},
		{"iopCounters", 320 + 4 + 4},
		{"sio", 320 + 128},
		{"sio2", 8628},
		{"cdrom", 39348},
		{"cdvd", sizeof(CdvdState)},
		{"deci2", 4 + 4 + 256},
	};

	// Where the nested block behind the tag starts inside the hardware section.
	size_t NestedBlockOffset(const WalkedSection& hardware, const char* tag)
	{
		size_t offset = hardware.bodyOffset;
		for (const NestedStep& step : hardwareSteps)
		{
			if (std::string(step.tag) == tag)
				return offset + 32;
			offset += 32 + step.blockBytes;
		}
		ADD_FAILURE() << "no nested step " << tag;
		return offset;
	}

	// "VIFdma": vifDmaCycles, VIF0's record, carry size and bytes, then VIF1's the same way.
	const size_t vifDmaVif0State = 4;
	const size_t vifDmaVif0Carry = vifDmaVif0State + 120;
	const size_t vifDmaVif1State = vifDmaVif0Carry + 4 + vif0CarryFill;
	const size_t vifDmaVif1Carry = vifDmaVif1State + 120;

	// Every block the state carries, for randomising and comparing.
	struct MachineBlock
	{
		const char* name;
		std::function<u8*()> data;
		size_t size;
	};

	std::vector<MachineBlock> MachineBlocks()
	{
		return {
			{"EE RAM", [] { return eeMemory + EEMEM_RAM; }, EEMEM_RAM_SIZE},
			{"scratchpad", [] { return eeMemory + EEMEM_SCRATCHPAD; }, EEMEM_SCRATCHPAD_SIZE},
			{"EE hardware", [] { return eeHwRegs.image; }, sizeof(eeHwRegs.image)},
			{"IOP RAM", [] { return iopRam; }, IOP_RAM_SIZE},
			{"IOP hardware", [] { return iopHw; }, sizeof(iopHw)},
			{"SIF area", [] { return iopRam + IOP_MEMORY_BLOCK_SIZE - 0x100; }, 0x100},
			{"eeRegs", [] { return reinterpret_cast<u8*>(&eeRegs); }, sizeof(eeRegs)},
			{"iopRegs", [] { return reinterpret_cast<u8*>(&iopRegs); }, sizeof(iopRegs)},
			{"eeFpuRegs", [] { return reinterpret_cast<u8*>(&eeFpuRegs); }, sizeof(eeFpuRegs)},
			{"eeTlb", [] { return reinterpret_cast<u8*>(eeTlb); }, sizeof(eeTlb)},
			{"iopPendingEeCycles", [] { return reinterpret_cast<u8*>(&iopPendingEeCycles); }, 4},
			{"iopLastSyncEeCycle", [] { return reinterpret_cast<u8*>(&iopLastSyncEeCycle); }, 4},
			{"eeNextEventCycle", [] { return reinterpret_cast<u8*>(&eeNextEventCycle); }, 4},
			{"iopNextEventCycle", [] { return reinterpret_cast<u8*>(&iopNextEventCycle); }, 4},
			{"eeCountLastCycle", [] { return reinterpret_cast<u8*>(&eeCountLastCycle); }, 4},
			{"eePerfLastCycle", [] { return reinterpret_cast<u8*>(eePerfLastCycle); }, 8},
			{"vifDmaCycles", [] { return reinterpret_cast<u8*>(&vifDmaCycles); }, 4},
			{"vif0State", [] { return reinterpret_cast<u8*>(&vif0State); }, sizeof(vif0State)},
			{"VIF0 carry", [] { return vifUnpackState[0].carryBuffer; }, vif0CarryFill},
			{"GS registers", [] { return GsPrivRegisters; }, GsPrivRegistersSize},
			{"gsSignalQueued", [] { return &gsSignalQueued; }, 1},
			{"gsVideoMode", [] { return reinterpret_cast<u8*>(&gsVideoMode); }, 4},
			{"gifPathStates", [] { return reinterpret_cast<u8*>(gifPathStates); }, sizeof(gifPathStates)},
			{"vif1State", [] { return reinterpret_cast<u8*>(&vif1State); }, sizeof(vif1State)},
			{"VIF1 carry", [] { return vifUnpackState[1].carryBuffer; }, carryFill},
			{"sif0", [] { return reinterpret_cast<u8*>(&sif0); }, sizeof(sif0)},
			{"sif1", [] { return reinterpret_cast<u8*>(&sif1); }, sizeof(sif1)},
			{"ipuDmaFlags", [] { return reinterpret_cast<u8*>(&ipuDmaFlags); }, 4},
			{"ipuDmaStatus", [] { return reinterpret_cast<u8*>(&ipuDmaStatus); }, sizeof(ipuDmaStatus)},
			{"spr0Finished", [] { return &spr0Finished; }, 1},
			{"spr1Finished", [] { return &spr1Finished; }, 1},
			{"spr0MfifoPending", [] { return reinterpret_cast<u8*>(&spr0MfifoPending); }, 4},
			{"iopCounters", [] { return reinterpret_cast<u8*>(iopCounters); }, sizeof(iopCounters)},
			{"iopCounterNextDelta", [] { return reinterpret_cast<u8*>(&iopCounterNextDelta); }, 4},
			{"iopCounterLastUpdate", [] { return reinterpret_cast<u8*>(&iopCounterLastUpdate); }, 4},
			{"sioState", [] { return reinterpret_cast<u8*>(&sioState); }, sizeof(sioState)},
			{"sio2State", [] { return reinterpret_cast<u8*>(&sio2State); }, sizeof(sio2State)},
			{"cdromState", [] { return reinterpret_cast<u8*>(&cdromState); }, sizeof(cdromState)},
			{"deci2Addr", [] { return reinterpret_cast<u8*>(&deci2Addr); }, 4},
			{"deci2Handler", [] { return reinterpret_cast<u8*>(&deci2Handler); }, 4},
			{"deci2Buffer", [] { return reinterpret_cast<u8*>(deci2Buffer); }, sizeof(deci2Buffer)},
		};
	}

	void RandomiseMachine(unsigned seed)
	{
		std::mt19937 random(seed);
		for (const MachineBlock& block : MachineBlocks())
		{
			u8* data = block.data();
			for (size_t i = 0; i < block.size; ++i)
				data[i] = static_cast<u8>(random());
		}
		vifUnpackState[0].carrySize = vif0CarryFill;
		vifUnpackState[1].carrySize = carryFill;
		// Transfer positions as the VIFs leave them: a stall inside a qword, a row or column
		// index inside the four registers.
		for (VifState* state : {&vif0State, &vif1State})
		{
			state->stallOffset &= 3;
			if ((state->cmd & 0x7e) == 0x30)
				state->cmdAddr &= 3;
		}
		// GIF path records a loader accepts: 1-16 registers, indices inside them.
		for (GifPathState& path : gifPathStates)
		{
			path.numRegs = 1 + path.numRegs % 16;
			path.curReg %= path.numRegs;
			path.adCount %= path.numRegs + 1;
		}
		// SIF FIFO counts a loader accepts: 0-128 words.
		for (SifState* sif : {&sif0, &sif1})
			sif->fifo.count = static_cast<s32>(static_cast<u32>(sif->fifo.count) % 129);
		// Page masks as a TLB write leaves them.
		for (R5900TlbEntry& entry : eeTlb)
			entry.Mask &= 0xfff;
		// A CD-ROM record a loader accepts; not reading, so loading starts no source read.
		cdromState.paramCount %= 9;
		cdromState.paramPos %= 9;
		cdromState.resultCount %= 9;
		cdromState.resultPos %= cdromState.resultCount + 1;
		cdromState.transferCursor %= 2341;
		cdromState.reading = 0;
		// SIO and SIO2 positions and counts inside their buffers.
		sioState.bufCount %= 256;
		sioState.pos %= sioState.bufCount + 1;
		sio2State.bufSize %= SIO2_BUFFER_SIZE + 1;
		sio2State.readPos %= sio2State.bufSize + 1;
		sio2State.cmdIndex %= 17;
		sio2State.cmdLength %= 0x200;
	}

	std::vector<Body> SnapshotMachine()
	{
		std::vector<Body> snapshot;
		for (const MachineBlock& block : MachineBlocks())
			snapshot.emplace_back(block.data(), block.data() + block.size);
		return snapshot;
	}

	Body SaveMachine()
	{
		SafeArray<u8> buffer(L"SaveStateTest");
		StateWriter writer(buffer);
		writer.FreezeAll();
		return Body(buffer.GetPtr(), buffer.GetPtr() + writer.GetPosition());
	}

	// A reader's view of bytes the test owns: the mutation loop loads the same 36 MB body many
	// times without copying it.
	class BorrowedBytes : public SafeArray<u8>
	{
	public:
		BorrowedBytes(const u8* bytes, size_t size)
			: SafeArray<u8>(L"SaveStateTest", const_cast<u8*>(bytes), static_cast<int>(size))
		{
		}
		~BorrowedBytes() override { data = nullptr; }
	};

	void LoadMachine(const u8* bytes, size_t size)
	{
		BorrowedBytes buffer(bytes, size);
		StateReader reader(buffer);
		reader.FreezeAll();
	}

	void LoadMachine(const Body& body)
	{
		LoadMachine(body.data(), body.size());
	}

	// Changes a word of the body for one attempt.
	class PatchedWord
	{
	public:
		PatchedWord(Body& body, size_t offset, s32 value)
			: body(body)
			, offset(offset)
			, saved(ReadS32(body, offset))
		{
			WriteS32(body, offset, value);
		}
		~PatchedWord() { WriteS32(body, offset, saved); }

	private:
		Body& body;
		size_t offset;
		s32 saved;
	};

	Body Slice(const Body& body, size_t from, size_t to)
	{
		return Body(body.begin() + from, body.begin() + to);
	}

	void Append(Body& body, const Body& more)
	{
		body.insert(body.end(), more.begin(), more.end());
	}

	// A machine in memory with our recording plug-ins open, so that the plug-in sections hold
	// real library state; the memory cards that opening creates lie in the test's own folder.
	class SaveStateTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			EditSysPaths([&](SysAppPaths& paths) { paths.mcdFolder = wxString::FromUTF8(cardFolder.Path().c_str()); });
			MachineMemory::Reset();
			wxString files[PluginId_Count];
			const char* prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
			for (int id = 0; id < int(PluginId_Count); ++id)
				files[id] = wxString::FromUTF8(TestPluginPath(prefixes[id], "recording").c_str());
			corePlugins.Load(files);
			corePlugins.Open();
			RandomiseMachine(1);
			// The drive's section is checked on load: it must hold a state a reset drive has.
			cdvdReset();
		}

		void TearDown() override
		{
			corePlugins.Close();
			corePlugins.Shutdown();
			corePlugins.Unload();
			EditSysPaths([](SysAppPaths& paths) { paths.mcdFolder.clear(); });
		}

		TempDir cardFolder;
		Watchdog watchdog{300, "a savestate test"};
	};
}

TEST_F(SaveStateTest, WrittenBodyHasTheSectionsInOrder)
{
	const Body body = SaveMachine();
	size_t end = 0;
	const std::vector<WalkedSection> sections = Walk(body, &end);
	EXPECT_EQ(body.size(), end);
	ASSERT_EQ(10u, sections.size());

	const char* const tags[] = {"BiosVersion", "MainMemory", "HardwareRegisters", "Plugin", "Plugin", "Plugin",
		"Plugin", "Plugin", "Plugin", "Plugin"};
	for (size_t i = 0; i < sections.size(); ++i)
	{
		EXPECT_EQ(i < 3 ? s32(i) : 3, sections[i].id) << i;
		EXPECT_EQ(tags[i], sections[i].tag) << i;
		EXPECT_TRUE(sections[i].tagPadded) << i;
	}
	EXPECT_EQ(128, sections[0].size);
	EXPECT_EQ(0x2224100, sections[1].size);

	// The BIOS description, zero-padded.
	wxString description;
	ASSERT_TRUE(biosDescribeFile(emuConfig.biosFile.GetFullPath(), description));
	const std::string text(description.utf8_str());
	EXPECT_EQ(0, std::memcmp(&body[sections[0].bodyOffset], text.c_str(), text.size()));
	for (size_t i = text.size(); i < 128; ++i)
		EXPECT_EQ(0, body[sections[0].bodyOffset + i]) << i;

	// Main memory: the six blocks in order.
	size_t offset = sections[1].bodyOffset;
	for (const MachineBlock& block : MachineBlocks())
	{
		if (std::string(block.name) == "eeRegs")
			break;
		EXPECT_EQ(0, std::memcmp(&body[offset], block.data(), block.size)) << block.name;
		offset += block.size;
	}
	EXPECT_EQ(sections[2].start, offset);

	// The nested tags of the hardware section, each followed by its blocks.
	offset = sections[2].bodyOffset;
	for (const NestedStep& step : hardwareSteps)
	{
		char tag[32] = {};
		std::strncpy(tag, step.tag, 31);
		EXPECT_EQ(0, std::memcmp(&body[offset], tag, 32)) << step.tag;
		offset += 32 + step.blockBytes;
	}
	EXPECT_EQ(sections[2].bodyOffset + sections[2].size, offset);

	// "VIFdma" piece by piece.
	const size_t vifDma = NestedBlockOffset(sections[2], "VIFdma");
	EXPECT_EQ(0, std::memcmp(&body[vifDma], &vifDmaCycles, 4));
	EXPECT_EQ(0, std::memcmp(&body[vifDma + vifDmaVif0State], &vif0State, 120));
	EXPECT_EQ(s32(vif0CarryFill), ReadS32(body, vifDma + vifDmaVif0Carry));
	EXPECT_EQ(0, std::memcmp(&body[vifDma + vifDmaVif0Carry + 4], vifUnpackState[0].carryBuffer, vif0CarryFill));
	EXPECT_EQ(0, std::memcmp(&body[vifDma + vifDmaVif1State], &vif1State, 120));
	EXPECT_EQ(s32(carryFill), ReadS32(body, vifDma + vifDmaVif1Carry));
	EXPECT_EQ(0, std::memcmp(&body[vifDma + vifDmaVif1Carry + 4], vifUnpackState[1].carryBuffer, carryFill));

	// One section per plug-in: its index, then the library's size and state.
	for (s32 id = 0; id < 7; ++id)
	{
		const WalkedSection& plugin = sections[3 + id];
		EXPECT_EQ(id, ReadS32(body, plugin.bodyOffset));
		EXPECT_EQ(8, ReadS32(body, plugin.bodyOffset + 4));
		EXPECT_EQ(0, std::memcmp(&body[plugin.bodyOffset + 8], "ONUL", 4));
		EXPECT_EQ(4 + 4 + 8, plugin.size);
	}
}

// The IPU's two groups inside "EE-Subsystems": the eight "IPU" blocks, then the fromIPU stall
// notes and the toIPU state with their bytes where the format puts them.
TEST_F(SaveStateTest, IpuGroupsHoldTheirBlocksAtTheirOffsets)
{
	ipuCodedBlockPattern = 0x2a;
	ipuThresholds[0] = 0x11;
	ipuThresholds[1] = 0x22;
	ipuCommand.command = 0x90000000;
	ipuDmaFlags = 0x181;
	ipuDmaStatus = IpuDmaStatus{};
	ipuDmaStatus.inProgress = 1;
	ipuDmaStatus.mode = 1;
	ipuDmaStatus.finished = 0;
	ipuDmaStatus.tagId = 5;
	ipuDmaStatus.nextTagAddr = 0x12345670;
	const Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	ASSERT_EQ(10u, sections.size());

	size_t offset = sections[2].bodyOffset;
	for (const NestedStep& step : hardwareSteps)
	{
		if (std::string(step.tag) == "IPU")
			break;
		offset += 32 + step.blockBytes;
	}
	EXPECT_EQ(0, std::memcmp(&body[offset], "IPU\0", 4));
	const size_t ipu = offset + 32;
	EXPECT_EQ(0x11, body[ipu + 144 + 144 + 48 + 32]);
	EXPECT_EQ(0x22, body[ipu + 144 + 144 + 48 + 32 + 1]);
	EXPECT_EQ(0x2a, ReadS32(body, ipu + 144 + 144 + 48 + 32 + 2));
	EXPECT_EQ(s32(0x90000000), ReadS32(body, ipu + 144 + 144 + 48 + 32 + 2 + 4 + 3028 + 28));

	const size_t dma = ipu + 3434;
	EXPECT_EQ(0, std::memcmp(&body[dma], "IPUdma\0", 7));
	EXPECT_EQ(0x181, ReadS32(body, dma + 32));
	const u8 status[20] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0x70, 0x56, 0x34, 0x12};
	EXPECT_EQ(0, std::memcmp(&body[dma + 36], status, 20));

	ipuDmaFlags = 0;
	ipuDmaStatus = IpuDmaStatus{};
	ipuThresholds[0] = 0;
	LoadMachine(body);
	EXPECT_EQ(0x181u, ipuDmaFlags);
	EXPECT_EQ(0x12345670u, ipuDmaStatus.nextTagAddr);
	EXPECT_EQ(0x11, ipuThresholds[0]);
}

TEST_F(SaveStateTest, RoundTripRestoresEveryBlock)
{
	const Body body = SaveMachine();
	const std::vector<Body> saved = SnapshotMachine();
	RandomiseMachine(2);
	vifUnpackState[0].carrySize = 0;
	vifUnpackState[1].carrySize = 7;
	LoadMachine(body);

	const std::vector<MachineBlock> blocks = MachineBlocks();
	const std::vector<Body> loaded = SnapshotMachine();
	for (size_t i = 0; i < blocks.size(); ++i)
		EXPECT_TRUE(saved[i] == loaded[i]) << blocks[i].name;
	EXPECT_EQ(vif0CarryFill, vifUnpackState[0].carrySize);
	EXPECT_EQ(carryFill, vifUnpackState[1].carrySize);
}

// Only a split unpack carries bytes: an empty carry is its size alone; the addresses of other
// commands are no row or column index.
TEST_F(SaveStateTest, EmptyVif0CarryHoldsNoBytesAndOtherCommandsKeepTheirAddress)
{
	vifUnpackState[0].carrySize = 0;
	vif0State.cmd = 0x6c;  // UNPACK V4-32
	vif0State.cmdAddr = 0x3ff0;
	vif0State.stallOffset = 3;
	const Body body = SaveMachine();
	const std::vector<Body> saved = SnapshotMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	ASSERT_EQ(10u, sections.size());
	const size_t vifDma = NestedBlockOffset(sections[2], "VIFdma");
	EXPECT_EQ(0, ReadS32(body, vifDma + vifDmaVif0Carry));
	EXPECT_EQ(0, std::memcmp(&body[vifDma + vifDmaVif0Carry + 4], &vif1State, 120));
	const size_t sifTag = vifDma + vifDmaBytes - vif0CarryFill;
	EXPECT_EQ(0, std::memcmp(&body[sifTag], "SIFdma", 7));

	RandomiseMachine(4);
	LoadMachine(body);
	EXPECT_EQ(0u, vifUnpackState[0].carrySize);
	const std::vector<MachineBlock> blocks = MachineBlocks();
	const std::vector<Body> loaded = SnapshotMachine();
	for (size_t i = 0; i < blocks.size(); ++i)
		EXPECT_TRUE(std::string(blocks[i].name) == "VIF0 carry" || saved[i] == loaded[i]) << blocks[i].name;
}

TEST_F(SaveStateTest, LoadMapsTheTlbEntriesOfTheState)
{
	// One entry, 0xc0000000 to physical 0x00200000 (valid, dirty); the others map nothing.
	std::memset(eeTlb, 0, sizeof(eeTlb));
	eeRegs.cop0[Cop0PageMask] = 0;
	eeRegs.cop0[Cop0EntryHi] = 0xc0000000;
	eeRegs.cop0[Cop0EntryLo0] = ((0x00200000 >> 12) << 6) | 6;
	eeRegs.cop0[Cop0EntryLo1] = 0;
	cop0WriteTlbEntry(5);
	const u32 word = vtlbRead32(0x80200000);
	ASSERT_EQ(word, vtlbRead32(0xc0000000));
	const Body body = SaveMachine();

	cop0UnmapTlbEntry(5);
	std::memset(eeTlb, 0, sizeof(eeTlb));
	ConsoleCapture console;
	ASSERT_NE(word, vtlbRead32(0xc0000000)) << "unmapped before the load";
	LoadMachine(body);
	EXPECT_EQ(word, vtlbRead32(0xc0000000));
}

TEST_F(SaveStateTest, ReaderSkipsUnknownSectionsAndTakesAnyOrder)
{
	const Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	ASSERT_EQ(10u, sections.size());
	const std::vector<Body> saved = SnapshotMachine();

	// Plug-in sections first, an unknown section 7 of 100 bytes, then the rest, ended by -2.
	Body reordered;
	const size_t pluginsStart = sections[3].start;
	const size_t pluginsEnd = body.size() - 4;
	Append(reordered, Slice(body, pluginsStart, pluginsEnd));
	Body unknown(40 + 100, 0xee);
	WriteS32(unknown, 0, 7);
	std::memset(&unknown[4], 0, 32);
	std::memcpy(&unknown[4], "FutureUnit", 10);
	WriteS32(unknown, 36, 100);
	Append(reordered, unknown);
	Append(reordered, Slice(body, 0, pluginsStart));
	Append(reordered, Body(4, 0));
	WriteS32(reordered, reordered.size() - 4, -2);
	// Anything after the end is not read.
	Append(reordered, Body(16, 0xab));

	RandomiseMachine(3);
	ConsoleCapture console;
	LoadMachine(reordered);
	EXPECT_EQ(1, console.Count("Tagname: FutureUnit, Size: 100"));
	EXPECT_TRUE(saved == SnapshotMachine());
}

TEST_F(SaveStateTest, DamagedNestedTagNamesTheExpectedTag)
{
	Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	const size_t cyclesTag = sections[2].bodyOffset + 32 + 4344;
	ASSERT_EQ(0, std::memcmp(&body[cyclesTag], "Cycles", 6));
	body[cyclesTag + 5] = 'z';
	try
	{
		LoadMachine(body);
		FAIL() << "the damaged tag was accepted";
	}
	catch (const Exception::SaveStateLoadError& error)
	{
		EXPECT_NE(wxNOT_FOUND, error.diagnosticMsg.Find("Savestate data corruption detected while reading tag: Cycles"));
	}
}

TEST_F(SaveStateTest, WrongMainMemorySizeFailsBeforeMemoryChanges)
{
	Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	WriteS32(body, sections[1].sizeOffset, 0x2224100 - 16);
	eeMemory[EEMEM_RAM] ^= 0xff;
	const u8 before = eeMemory[EEMEM_RAM];
	try
	{
		LoadMachine(body);
		FAIL() << "the wrong size was accepted";
	}
	catch (const Exception::SaveStateLoadError& error)
	{
		EXPECT_NE(wxNOT_FOUND, error.diagnosticMsg.Find("Invalid size encountered on MainMemory section."));
	}
	EXPECT_EQ(before, eeMemory[EEMEM_RAM]);
}

TEST_F(SaveStateTest, BiosMismatchAfterTheFirstZeroByteStillWarns)
{
	Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	body[sections[0].bodyOffset + 127] = 'x';
	ConsoleCapture console;
	LoadMachine(body);
	EXPECT_TRUE(console.Contains("Warning: BIOS Version Mismatch, savestate may be unstable!"));

	ConsoleCapture quiet;
	LoadMachine(SaveMachine());
	EXPECT_FALSE(quiet.Contains("BIOS Version Mismatch"));
}

// Every damage ends in SaveStateLoadError: flipped tag bytes, truncation at every boundary,
// negative and huge sizes, plug-in indexes outside the table, an oversized carried size.
TEST_F(SaveStateTest, DamagedStatesFailWithSaveStateLoadError)
{
	Body body = SaveMachine();
	const std::vector<WalkedSection> sections = Walk(body);
	ASSERT_EQ(10u, sections.size());

	int attempts = 0;
	auto expectFailure = [&attempts, &body](size_t size, const std::string& what) {
		++attempts;
		try
		{
			LoadMachine(body.data(), size);
			ADD_FAILURE() << what << ": accepted";
		}
		catch (const Exception::SaveStateLoadError&)
		{
		}
		catch (const Exception::BaseException& other)
		{
			ADD_FAILURE() << what << ": " << other.FormatDiagnostic().utf8_str().data();
		}
	};

	// Tag offsets: every section's and every nested one.
	std::vector<size_t> tagOffsets;
	std::vector<size_t> boundaries = {0, body.size() - 4};
	for (const WalkedSection& section : sections)
	{
		tagOffsets.push_back(section.start + 4);
		for (size_t at : {section.start, section.start + 4, section.sizeOffset, section.bodyOffset})
			boundaries.push_back(at);
	}
	size_t nested = sections[2].bodyOffset;
	for (const NestedStep& step : hardwareSteps)
	{
		tagOffsets.push_back(nested);
		boundaries.push_back(nested);
		boundaries.push_back(nested + 32);
		nested += 32 + step.blockBytes;
	}
	for (size_t i = 3; i < sections.size(); ++i)
	{
		boundaries.push_back(sections[i].bodyOffset + 4);  // the plug-in's size
		boundaries.push_back(sections[i].bodyOffset + 8);  // the plug-in's data
	}

	for (size_t tag : tagOffsets)
	{
		for (size_t i = 0; i < 32; ++i)
		{
			body[tag + i] ^= 0x5a;
			expectFailure(body.size(), "tag byte " + std::to_string(tag + i));
			body[tag + i] ^= 0x5a;
		}
	}

	for (size_t at : boundaries)
		expectFailure(at, "truncated at " + std::to_string(at));

	const s32 badSizes[] = {-1, -40, INT32_MIN, INT32_MAX, s32(body.size())};
	for (s32 size : badSizes)
	{
		for (const WalkedSection& section : sections)
		{
			PatchedWord patch(body, section.sizeOffset, size);
			expectFailure(body.size(), section.tag + " size " + std::to_string(size));
		}
		for (size_t i = 3; i < sections.size(); ++i)
		{
			PatchedWord patch(body, sections[i].bodyOffset + 4, size);
			expectFailure(body.size(), "plug-in data size " + std::to_string(size));
		}
		// An unknown section whose size cannot be skipped.
		PatchedWord unknownId(body, sections[2].start, 9);
		PatchedWord patch(body, sections[2].sizeOffset, size);
		expectFailure(body.size(), "unknown section size " + std::to_string(size));
	}

	for (s32 index : {-1, 7, 8, 1000, INT32_MIN})
	{
		PatchedWord patch(body, sections[5].bodyOffset, index);
		expectFailure(body.size(), "plug-in index " + std::to_string(index));
	}

	// A VIF's carry size, stall offset or row/column index past its buffer, on either VIF: refused
	// by name before any of it is used.
	const size_t vifDma = NestedBlockOffset(sections[2], "VIFdma");
	auto expectVifRefusal = [&](const std::string& what) {
		const VifState before[2] = {vif0State, vif1State};
		const u32 carriesBefore[2] = {vifUnpackState[0].carrySize, vifUnpackState[1].carrySize};
		try
		{
			LoadMachine(body);
			ADD_FAILURE() << what << ": accepted";
		}
		catch (const Exception::SaveStateLoadError& error)
		{
			EXPECT_NE(wxNOT_FOUND, error.diagnosticMsg.Find("'VIFdma'")) << what;
		}
		EXPECT_EQ(0, std::memcmp(&before[0], &vif0State, sizeof(VifState))) << what;
		EXPECT_EQ(0, std::memcmp(&before[1], &vif1State, sizeof(VifState))) << what;
		EXPECT_EQ(carriesBefore[0], vifUnpackState[0].carrySize) << what;
		EXPECT_EQ(carriesBefore[1], vifUnpackState[1].carrySize) << what;
	};
	for (size_t stateAt : {vifDma + vifDmaVif0State, vifDma + vifDmaVif1State})
	{
		const size_t carryAt = stateAt + 120;
		const std::string vif = stateAt == vifDma + vifDmaVif0State ? "VIF0 " : "VIF1 ";
		for (s32 fill : {4097, -1, INT32_MAX})
		{
			PatchedWord patch(body, carryAt, fill);
			expectVifRefusal(vif + "carry size " + std::to_string(fill));
		}
		const s32 stallWord = ReadS32(body, stateAt + offsetof(VifState, stallOffset));
		for (s32 stall : {4, 0xff})
		{
			PatchedWord patch(body, stateAt + offsetof(VifState, stallOffset), (stallWord & ~0xff) | stall);
			expectVifRefusal(vif + "stall offset " + std::to_string(stall));
		}
		for (s32 cmd : {0x30, 0x31, 0xb0, 0xb1})
		{
			PatchedWord command(body, stateAt + offsetof(VifState, cmd), cmd);
			for (s32 index : {4, -1})
			{
				PatchedWord patch(body, stateAt + offsetof(VifState, cmdAddr), index);
				expectVifRefusal(vif + "command " + std::to_string(cmd) + " index " + std::to_string(index));
			}
			// More words owed than the index leaves: the data phase would take none for ever.
			const struct
			{
				s32 index, size;
			} owed[] = {{2, 4}, {0, 5}, {3, -1}};
			for (const auto& o : owed)
			{
				PatchedWord index(body, stateAt + offsetof(VifState, cmdAddr), o.index);
				PatchedWord size(body, stateAt + offsetof(VifState, cmdSize), o.size);
				expectVifRefusal(vif + "command " + std::to_string(cmd) + " index " + std::to_string(o.index) +
					" owing " + std::to_string(o.size));
			}
		}
		// MPG at or past the end of micro memory, or owing more than NUM 0's 512 words: its
		// writes would leave micro memory.
		const s32 microMemSize = stateAt == vifDma + vifDmaVif0State ? 0x1000 : 0x4000;
		const struct
		{
			s32 address, size;
		} mpg[] = {{microMemSize, 2}, {s32(0xfd56bf00), 2}, {-8, 2}, {0, 513}, {0, -1}};
		for (s32 cmd : {0x4a, 0xca})
			for (const auto& m : mpg)
			{
				PatchedWord command(body, stateAt + offsetof(VifState, cmd), cmd);
				PatchedWord address(body, stateAt + offsetof(VifState, cmdAddr), m.address);
				PatchedWord size(body, stateAt + offsetof(VifState, cmdSize), m.size);
				expectVifRefusal(vif + "MPG at " + std::to_string(m.address) + " owing " + std::to_string(m.size));
			}
		// An UNPACK in its data phase at a negative write cycle would index its routines with it.
		for (s32 cmd : {0x6c, 0xff, 0x60})
			for (s32 cycle : {-1, INT32_MIN})
			{
				PatchedWord command(body, stateAt + offsetof(VifState, cmd), cmd);
				PatchedWord writeCycle(body, stateAt + offsetof(VifState, writeCycle), cycle);
				expectVifRefusal(vif + "UNPACK " + std::to_string(cmd) + " write cycle " + std::to_string(cycle));
			}
	}

	// GIF path records the parser could not use: no registers, more than 16, a register index
	// or A+D count past the count. Each path record is 48 bytes: curReg at 36, numRegs at 40,
	// adCount at 44.
	const size_t gifPaths = NestedBlockOffset(sections[2], "GIFpath");
	const struct
	{
		s32 numRegs, curReg, adCount;
	} pathDamage[] = {{0, 0, 0}, {17, 0, 0}, {-1, 0, 0}, {4, 4, 0}, {4, -1, 0}, {4, 0, 5}, {16, 0, 17}};
	for (size_t path = 0; path < 3; ++path)
		for (const auto& d : pathDamage)
		{
			const size_t record = gifPaths + path * 48;
			PatchedWord curReg(body, record + 36, d.curReg);
			PatchedWord numRegs(body, record + 40, d.numRegs);
			PatchedWord adCount(body, record + 44, d.adCount);
			const GifPathState before = gifPathStates[path];
			expectFailure(body.size(), "GIF path " + std::to_string(path + 1) + " NREG " + std::to_string(d.numRegs) +
				" register " + std::to_string(d.curReg) + " A+D " + std::to_string(d.adCount));
			EXPECT_EQ(0, std::memcmp(&before, &gifPathStates[path], sizeof(before))) << "a refused record is not taken";
		}

	// A TLB page mask that no TLB write produces (its mapping would walk billions of pages).
	const size_t tlbMask = sections[2].bodyOffset + 32 + 984 + 792 + 264 + 5 * sizeof(R5900TlbEntry) + 16;
	for (s32 mask : {0x1000, 0x7fffffff, -1})
	{
		PatchedWord patch(body, tlbMask, mask);
		expectFailure(body.size(), "TLB mask " + std::to_string(mask));
	}

	// A SIF FIFO count outside 0-128 would make the transfer loops copy past the ring.
	const size_t sifDma = NestedBlockOffset(sections[2], "SIFdma");
	for (size_t fifo : {sifDma + 520, sifDma + 560 + 520})
		for (s32 count : {129, -1, INT32_MIN})
		{
			PatchedWord patch(body, fifo, count);
			const SifState before = sif1;
			expectFailure(body.size(), "SIF FIFO count " + std::to_string(count));
			EXPECT_EQ(0, std::memcmp(&before, &sif1, sizeof(before))) << "a refused record is not taken";
		}

	EXPECT_GT(attempts, 700);
}

// The checksum is the one the disc layer records for the boot ELF.
TEST(SaveStateFileTest, SlotFileIsNamedAfterTheDiscCrcAndSlot)
{
	const u32 savedCrc = bootElfCrc;
	EditSysPaths([](SysAppPaths& paths) { paths.savestatesFolder = L"/home/user/sstates"; });
	bootElfCrc = 0x1A2B3C;
	EXPECT_EQ(L"/home/user/sstates/001A2B3C.002", SaveStateFile(2));
	bootElfCrc = savedCrc;
}
