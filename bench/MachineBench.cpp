// The whole machine on a game-like load: the drawing guest booted through a test boot ROM on the
// real core thread (driven directly, without the application), with the null plug-ins, NTSC and
// the frame limiter off. Each field the guest does a third of a field of EE work and draws
// 1,000 vertices through VIF1, a VU1 micro program and GIF path 1. Under the interpreters and
// then the recompilers, with the speed hacks off and then the default set (what the master
// switch turns on), it counts 600 fields after the first 60 against the host clock and prints
// fields per second and the share of the console's 59.94 fields a second.
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/PageFaultSource.h"
#include "System/PluginManager.h"
#include "System/SysCpuProviders.h"
#include "MachineMemory.h"
#include "RomBuilder.h"
#include "SysPathsEdit.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "ee/Gs.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "emitter/CpuDetect.h"
#include "iop/cdvd/CdvdSource.h"
#include "iop/R3000.h"
#include "x86/ee/EeRecCore.h"
#include "x86/iop/IopRecCore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
	const u32 resultsAddr = 0x000f1000;
	const u32 warmFields = 60, countedFields = 600;
	const double consoleFieldsPerSecond = 59.94;

	u32 Result(int slot)
	{
		u32 word;
		std::memcpy(&word, eeMemory + EEMEM_RAM + resultsAddr + 4 * slot, 4);
		return word;
	}

	// Until the guest's field count reaches the value; false after two minutes.
	bool WaitForField(u32 field)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		while (Result(0) < field)
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}

	struct Row
	{
		const char* engines;
		u32 recompilers;
		bool speedHacks;
	};

	const u32 allRecompilers = (1u << Rec_EnableEE) | (1u << Rec_EnableIOP) | (1u << Rec_EnableVU0)
		| (1u << Rec_EnableVU1) | (1u << Rec_UseMicroVU0) | (1u << Rec_UseMicroVU1);

	// One boot and count; false when the guest stalled or left a field undrawn.
	bool RunRow(const Row& row)
	{
		coreThread.Suspend();
		EmuCoreConfig config = emuConfig;
		config.cpu.recompiler.bits = (config.cpu.recompiler.bits & ~allRecompilers) | row.recompilers;
		config.speedhacks = SpeedhackConfig();
		if (!row.speedHacks)
			config.speedhacks.bits = 0;
		coreThread.ApplySettings(config);
		coreThread.Reset();
		std::memset(eeMemory + EEMEM_RAM + resultsAddr, 0, 16);
		coreThread.Resume();
		if (!WaitForField(warmFields))
		{
			std::printf("%-13s hacks %-3s: the guest stalled at field %u\n", row.engines, row.speedHacks ? "on" : "off",
				Result(0));
			return false;
		}
		const u32 firstField = Result(0), firstDrawn = Result(1);
		const auto start = std::chrono::steady_clock::now();
		const bool reached = WaitForField(firstField + countedFields);
		const auto end = std::chrono::steady_clock::now();
		const u32 fields = Result(0) - firstField, drawn = Result(1) - firstDrawn, overran = Result(2);
		coreThread.Pause();
		const double seconds = std::chrono::duration<double>(end - start).count();
		const double rate = fields / seconds;
		std::printf("%-13s hacks %-3s: EE %-11s IOP %-11s VU0 %-6s VU1 %-6s %8.1f fields/s %7.1f%% of real time"
					"  (%u fields, %u drawn, %u overran)\n",
			row.engines, row.speedHacks ? "on" : "off", eeActiveCpu == &eeRecompilerCpu ? "recompiler" : "interpreter",
			iopActiveCpu == &iopRecompilerCpu ? "recompiler" : "interpreter", vu0ActiveCpu->ShortName(),
			vu1ActiveCpu->ShortName(), rate, 100.0 * rate / consoleFieldsPerSecond, fields, drawn, overran);
		// A pause may fall between a field's count and its drawing.
		return reached && drawn + 1 >= fields && overran == 0;
	}
}

int main()
{
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	try
	{
		hostCpu.Identify();
		MachineMemory::Reset();
		// The recompilers protect RAM pages of translated code and hear of writes to them.
		memAddProtectionListener();
		SysInstallPageFaultHandler();
		const std::vector<uint8_t> rom = ReadBytesFile(std::string(ORVEX_GUEST_EE_DIR) + "/boot_elf_rom.bin");
		const std::vector<uint8_t> elf = ReadBytesFile(std::string(ORVEX_GUEST_EE_DIR) + "/draw_guest.elf");
		TempDir biosDir;
		RomBuilder()
			.ResetCode(std::string(rom.begin(), rom.end()))
			.Module("BOOTELF", u32(elf.size()), std::string(elf.begin(), elf.end()))
			.RomVer("0160EC20040217")
			.WriteFile(biosDir.File("draw.bin"));
		ConfigureBios(wxString::FromUTF8(biosDir.Path().c_str()), L"draw.bin");
		emuConfig.gs.FrameLimitEnable = false;
		emuConfig.gs.DefaultRegionMode = GsRegion_NTSC;
		gsVideoMode = GsRegion_NTSC;
		cdvdSelectSource(CdvdSource_Plugin);
		SysCpuProviderPack pack;
		sysCpuProviders = &pack;

		const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
		wxString files[PluginId_Count];
		for (int id = 0; id < int(PluginId_Count); ++id)
			files[id] = wxString::FromUTF8((std::string(ORVEX_PLUGIN_DIR) + "/" + prefixes[id] + "null.so").c_str());
		corePlugins.Load(files);

		const Row rows[] = {
			{"interpreters", 0, false},
			{"interpreters", 0, true},
			{"recompilers", allRecompilers, false},
			{"recompilers", allRecompilers, true},
		};
		bool allDrawn = true;
		for (const Row& row : rows)
			allDrawn = RunRow(row) && allDrawn;
		coreThread.Suspend();
		coreThread.Cancel();
		corePlugins.Unload();
		sysCpuProviders = nullptr;
		SysRemovePageFaultHandler();
		memRemoveProtectionListener();
		std::printf("target: 300%% of real time under the recompilers with the speed hacks on\n");
		if (!allDrawn)
		{
			std::printf("the guest missed fields: the figures above do not count\n");
			return 1;
		}
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "machineBench: %s\n", e.what());
		return 1;
	}
	return 0;
}
