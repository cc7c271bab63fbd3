// The GNU disassembler as an independent decoder for the disassembler tests: little-endian words
// laid from address 0, decoded by mipsel-linux-gnu-objdump for one machine, read back line by line;
// and the small text helpers that split both sides' operands.
#pragma once

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestFiles.h"
#include "Utilities/Types.h"

struct GnuLine
{
	u32 address;
	u32 word;
	std::string mnemonic;
	std::string operands;
};

// Each tool gets two minutes, so that a hung tool fails the test instead of stalling the run.
inline int RunGnuTool(const std::string& command) { return std::system(("timeout 120 " + command).c_str()); }

// machine: "mips:5900" or "mips:3000".
inline std::vector<GnuLine> GnuObjdumpFile(const std::string& bin, const char* machine)
{
	const std::string text = bin + ".txt";
	RunGnuTool(std::string(ORVEX_MIPS_OBJDUMP) + " -D -b binary -m " + machine + " -EL -M no-aliases '" + bin + "' > '" + text + "'");
	static const std::regex line("^ *([0-9a-f]+):\t([0-9a-f]{8}) \t([^\t]+)(?:\t(.*))?$");
	std::vector<GnuLine> lines;
	std::istringstream in(ReadTextFile(text));
	std::string s;
	std::smatch m;
	while (std::getline(in, s))
	{
		if (std::regex_match(s, m, line))
			lines.push_back({u32(std::stoul(m[1], nullptr, 16)), u32(std::stoul(m[2], nullptr, 16)), m[3], m[4]});
	}
	return lines;
}

inline std::vector<GnuLine> GnuObjdump(const TempDir& dir, const std::vector<u32>& words, const std::string& name, const char* machine)
{
	const std::string bin = dir.File(name + ".bin");
	std::ofstream out(bin, std::ios::binary);
	for (u32 w : words)
	{
		const unsigned char bytes[4] = {u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)};
		out.write(reinterpret_cast<const char*>(bytes), 4);
	}
	out.close();
	return GnuObjdumpFile(bin, machine);
}

inline std::vector<std::string> Tokens(std::string text, const char* separators)
{
	std::vector<std::string> tokens;
	size_t start = 0;
	while ((start = text.find_first_not_of(separators, start)) != std::string::npos)
	{
		const size_t end = text.find_first_of(separators, start);
		tokens.push_back(text.substr(start, end - start));
		start = end;
	}
	return tokens;
}

// Every index whose name is `name` (trace names such as "*RES*" stand for several registers).
inline std::vector<u32> Lookup(const char* const* names, u32 count, const std::string& name)
{
	std::vector<u32> found;
	for (u32 i = 0; i < count; ++i)
	{
		if (name == names[i])
			found.push_back(i);
	}
	return found;
}
