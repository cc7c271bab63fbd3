// The drawing guest (VIF1 UNPACK and MSCAL to a VU1 micro program that XGKICKs its packets)
// booted through a test boot ROM on the real core thread, the interpreters, VIF1 and GIF path 1,
// with the recording GS: what each field hands the GS.
#include "CoreThread.h"
#include "SysCpuProviders.h"
#include "SysPathsEdit.h"

#include "EmuConfig.h"
#include "MachineMemory.h"
#include "PluginCallLog.h"
#include "PluginManager.h"
#include "PluginTestSupport.h"
#include "RomBuilder.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "ee/Counters.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "iop/R3000.h"
#include "emitter/CpuDetect.h"
#include "iop/cdvd/CdvdSource.h"
#include "IdleEe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
	const u32 resultsAddr = 0x000f1000;
	// Four batches a field, each XGKICKed as one packet: its PACKED GIF tag and a qword for
	// each of its 250 vertices.
	const size_t batchesPerField = 4;
	const std::string kickLine = "GSgifTransfer1 251 ";

	u32 Result(int slot)
	{
		u32 word;
		std::memcpy(&word, eeMemory + EEMEM_RAM + resultsAddr + 4 * slot, 4);
		return word;
	}

	// Until the guest's count of fields passes the value, for at most a minute.
	bool FieldsPass(u32 fields)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (Result(0) <= fields)
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	bool StartsWith(const std::string& line, const std::string& prefix)
	{
		return line.compare(0, prefix.size(), prefix) == 0;
	}

	class DrawGuestTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			savedConfig = emuConfig;
			savedEe = eeActiveCpu;
			savedIop = iopActiveCpu;
			emuConfig.gs.FrameLimitEnable = false;
			cdvdSelectSource(CdvdSource_Plugin);
			gsVideoMode = emuConfig.gs.DefaultRegionMode;
			// Every unit on its interpreter.
			emuConfig.cpu.recompiler.bits = 0;
			hostCpu.Identify();
			pack.reset(new SysCpuProviderPack);
			sysCpuProviders = pack.get();
			SysSelectCpuProviders(*pack);
		}

		void TearDown() override
		{
			coreThread.Suspend();
			coreThread.Cancel();
			EXPECT_FALSE(coreThread.HasPendingError());
			ReleasePluginsOrFail();
			sysCpuProviders = nullptr;
			pack.reset();
			cdvdSelectSource(CdvdSource_NoDisc);
			eeActiveCpu = savedEe;
			iopActiveCpu = savedIop;
			coreThread.ApplySettings(savedConfig);
			MachineMemory::Reset();
		}

		std::unique_ptr<SysCpuProviderPack> pack;
		EmuCoreConfig savedConfig;
		const R5900CpuProvider* savedEe = nullptr;
		const R3000CpuProvider* savedIop = nullptr;
	};
}

TEST_F(DrawGuestTest, EveryFieldKicksItsBatchesToTheGsAndTheGuestCountsTheVsyncs)
{
	Watchdog watchdog(180, "the drawing guest");
	const std::vector<uint8_t> rom = ReadBytesFile(std::string(ORVEX_GUEST_EE_DIR) + "/boot_elf_rom.bin");
	const std::vector<uint8_t> elf = ReadBytesFile(std::string(ORVEX_GUEST_EE_DIR) + "/draw_guest.elf");
	TempDir biosDir;
	RomBuilder()
		.ResetCode(std::string(rom.begin(), rom.end()))
		.Module("BOOTELF", u32(elf.size()), std::string(elf.begin(), elf.end()))
		.RomVer("0160EC20040217")
		.WriteFile(biosDir.File("draw.bin"));
	ConfigureBios(Text(biosDir.Path()), L"draw.bin");
	PluginCallLog log;
	wxString files[PluginId_Count];
	for (int id = 0; id < int(PluginId_Count); ++id)
		files[id] = Text(TestPluginPath(prefixes[id], id == PluginId_GS ? "recording" : "minimal"));
	corePlugins.Load(files);

	coreThread.Resume();
	ASSERT_TRUE(FieldsPass(2)) << "fields " << Result(0) << ", drawn " << Result(1);
	coreThread.Pause();
	mtgsThread.WaitForIdle();
	const u32 firstFields = Result(0);
	const size_t firstVsyncs = [&] {
		size_t n = 0;
		for (const std::string& line : log.Lines())
			n += StartsWith(line, "GSvsync");
		return n;
	}();
	log.Clear();
	coreThread.Resume();
	ASSERT_TRUE(FieldsPass(firstFields + 5)) << "fields " << Result(0) << ", drawn " << Result(1);
	coreThread.Pause();
	mtgsThread.WaitForIdle();
	const u32 fields = Result(0) - firstFields;
	EXPECT_GE(Result(1) + 1, Result(0)) << "a field left undrawn";
	EXPECT_EQ(0u, Result(2)) << "drawing overran a field under the interpreter";
	EXPECT_GT(firstVsyncs, 0u);

	// Between two vsyncs the GS gets one field's batches, each the size of the kick window.
	std::vector<size_t> kicksPerField;
	size_t vsyncs = 0;
	for (const std::string& line : log.Lines())
	{
		if (StartsWith(line, "GSvsync"))
		{
			++vsyncs;
			kicksPerField.push_back(0);
		}
		else if (StartsWith(line, "GSgifTransfer1"))
		{
			EXPECT_TRUE(StartsWith(line, kickLine)) << line;
			if (!kicksPerField.empty())
				++kicksPerField.back();
		}
	}
	// The guest counts a field when it sees the vblank that the GS gets as its vsync; a pause
	// may fall between the two.
	EXPECT_LE(vsyncs, fields + 1u);
	EXPECT_GE(vsyncs + 1u, fields);
	ASSERT_GE(kicksPerField.size(), 4u);
	// The last interval may be cut by the pause.
	for (size_t i = 0; i + 1 < kicksPerField.size(); ++i)
		EXPECT_EQ(batchesPerField, kicksPerField[i]) << "field " << i;
}
