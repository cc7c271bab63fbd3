// Benchmark of UNPACK: vectors per second per format for the interpreted loops and the compiled
// blocks side by side, unmasked MODE 0 and masked MODE 1 (VIF1, CL = WL = 1, NUM 256). Not a
// test: the figures depend on the machine.
#include "MachineMemory.h"

#include "x86/vif/VifDynarec.h"

#include "emitter/HostCpu.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Each value is the low nibble of the UNPACK command: bits 2-3 hold the component count minus one,
// bits 0-1 the size. 3, 7 and 11 are no formats, hence the blank names.
const int formats[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
const char* const names[16] = {"S-32", "S-16", "S-8", "", "V2-32", "V2-16", "V2-8", "", "V3-32", "V3-16", "V3-8", "",
	"V4-32", "V4-16", "V4-8", "V4-5"};
const u32 num = 256;

// Puts VIF1 in the state of a just-decoded UNPACK with its whole packet at hand. Called before
// every run, so both engines start alike, and its small cost is in both figures.
void Command(int format, bool masked)
{
	VifState& state = vif1State;
	VifRegisterBlock& regs = vifRegs(1);
	const u32 cmd = 0x60 | (masked ? 0x10 : 0) | static_cast<u32>(format);
	regs.MASK = 0x1b6c39e4;
	regs.CYCLE = 1 | 1 << 8;
	regs.MODE = masked ? 1 : 0;
	regs.NUM = num;
	regs.CODE = cmd << 24;
	state.usn = 0;
	state.cmd = static_cast<s32>(cmd);
	state.cmdAddr = 0;
	state.writeCycle = 0;
	// V3-16 is format 9: (2 + 1) * (4 >> 1) = 6 bytes a vector. V4-5 needs its own case, since 4
	// >> 3 would give 0; it packs a vector into 2 bytes.
	const u32 bytes = format == 15 ? 2 : ((format >> 2) + 1) * (4 >> (format & 3));
	state.cmdSize = (bytes * num + 3) / 4;
	state.packetWords = state.cmdSize;
}

template <typename Run>
double VectorsPerSecond(Run&& run)
{
	const int rounds = 4000;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; ++i)
		run();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return rounds * static_cast<double>(num) / seconds;
}
}

int main()
{
	hostCpu.Identify();
	MachineMemory::Reset();
	nVifGenerateUnpackRoutines();
	vif1ResetState();
	// The largest packet, V4-32, takes 16 * 256 bytes, which is 1024 words; the other 16 words are
	// spare.
	std::vector<u32> data(1024 + 16, 0x12345678);
	std::printf("%-6s %14s %14s %7s %14s %14s %7s\n", "format", "loop", "block", "ratio", "loop masked", "block masked",
		"ratio");
	for (int format : formats)
	{
		// First index: unmasked or masked; second: loop or block.
		double figures[2][2];
		for (int masked = 0; masked < 2; ++masked)
		{
			figures[masked][0] = VectorsPerSecond([&] {
				Command(format, masked != 0);
				vifUnpackLoopTable[1][masked ? 2 : 0](reinterpret_cast<const u8*>(data.data()));
			});
			figures[masked][1] = VectorsPerSecond([&] {
				Command(format, masked != 0);
				nVifRunUnpack<1>(data.data());
			});
		}
		std::printf("%-6s %14.3e %14.3e %7.2f %14.3e %14.3e %7.2f\n", names[format], figures[0][0], figures[0][1],
			figures[0][1] / figures[0][0], figures[1][0], figures[1][1], figures[1][1] / figures[1][0]);
	}
	return 0;
}
