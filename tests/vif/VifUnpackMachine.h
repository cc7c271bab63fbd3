// The grid's cases on the real VIF state, for the tests of the interpreted loops, the unpack
// routines and the compiled blocks: the target memories, a case's description, and what the
// UNPACK command phase leaves before the data phase runs.
#pragma once

#include "VifUnpackGrid.h"

#include "vif/Vif.h"
#include "vu/VuRegisters.h"

#include <cstring>
#include <sstream>
#include <string>

// VU data memory of a VIF's unit, in vectors and bytes.
inline u32 VifUnpackVectors(int vif)
{
	return vif ? 1024 : 256;
}

inline u8* VifUnpackDataMem(int vif)
{
	return (vif ? vu1Regs : vu0Regs).dataMem;
}

inline std::string VifUnpackDescribe(const VifUnpackCase& c)
{
	std::ostringstream text;
	text << "VIF" << c.vif << " format " << c.format << " usn " << c.usn << " mask bit " << c.masked << " MODE "
		 << c.mode << " CL " << c.cl << " WL " << c.wl << " NUM " << c.num << " at vector " << c.addr << std::hex
		 << " MASK 0x" << c.mask;
	return text.str();
}

inline void VifUnpackSetUpCommand(const VifUnpackCase& c)
{
	VifState& state = vifState(c.vif);
	VifRegisterBlock& regs = vifRegs(c.vif);
	std::memcpy(state.row, c.row, sizeof(state.row));
	std::memcpy(state.col, c.col, sizeof(state.col));
	regs.MASK = c.mask;
	regs.CYCLE = c.Cycle();
	regs.MODE = c.mode;
	regs.NUM = c.num;
	regs.CODE = c.Code();
	state.usn = c.usn ? 1 : 0;
	state.cmd = static_cast<s32>(c.CommandByte());
	state.unpackCmd = c.CommandByte();
	state.cmdAddr = c.addr * 16;
	state.writeCycle = 0;
	state.cmdSize = VifUnpackCmdSize(c);
}
