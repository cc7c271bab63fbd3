// Benchmark of the GS packet ring: the EE side parses and commits 64-qword path-3 packets of
// IMAGE data through the real GS thread, which hands them to the null GS plug-in, and prints
// the qwords per second. Not a test: the figure depends on the machine.
#include "System/PluginManager.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
	const u32 packets = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 4000000u;
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
	wxString files[PluginId_Count];
	for (int id = 0; id < int(PluginId_Count); ++id)
		files[id] = wxString::FromUTF8((std::string(ORVEX_PLUGIN_DIR) + "/" + prefixes[id] + "null.so").c_str());
	try
	{
		corePlugins.Load(files);
		corePlugins.Init();
		corePlugins.Open(PluginId_GS);
		mtgsThread.WaitUntilOpen();

		const u32 packetQwords = 64;
		std::vector<u32> data(packetQwords * 4);
		for (size_t i = 0; i < data.size(); ++i)
			data[i] = static_cast<u32>(i * 2654435761u);
		// IMAGE tag of the longest NLOOP: the data behind it forms whole 64-qword packets.
		u32 tag[4] = {0x7fff, 2u << 26, 0, 0};

		u64 qwords = 0;
		const auto start = std::chrono::steady_clock::now();
		for (u32 n = 0; n < packets; ++n)
		{
			if (gifPathStates[2].nloop < packetQwords)
			{
				gifPathStates[2].nloop = 0;
				const u32 size = mtgsThread.PrepareGifPacket(2, reinterpret_cast<const u8*>(tag), 1);
				std::memcpy(&mtgsRing[mtgsThread.PacketStart()], tag, size * 16);
				mtgsThread.CommitPacket();
			}
			const u32 size = mtgsThread.PrepareGifPacket(2, reinterpret_cast<const u8*>(data.data()), packetQwords);
			std::memcpy(&mtgsRing[mtgsThread.PacketStart()], data.data(), size * 16);
			mtgsThread.CommitPacket();
			qwords += size;
		}
		mtgsThread.WaitForIdle();
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		std::printf("GS ring: %llu qwords of path-3 packets in %.3f s: %.1f million qwords per second\n",
			static_cast<unsigned long long>(qwords), seconds, qwords / seconds / 1e6);

		corePlugins.Close();
		corePlugins.Shutdown();
		corePlugins.Unload();
	}
	catch (const Exception::BaseException& ex)
	{
		std::fprintf(stderr, "%s\n", ex.FormatDiagnostic().utf8_str().data());
		return 1;
	}
	return 0;
}
