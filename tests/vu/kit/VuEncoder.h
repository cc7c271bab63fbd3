// The VU test kit's instruction encoder: one table row per micro-mode mnemonic gives its fixed
// bits and the operand fields it takes, so tests write programs by name (the GNU assembler has
// no micro-mode forms). Upper words come without their control bits; VuProgram adds those.
#pragma once

#include "Utilities/Types.h"

#include <string>
#include <vector>

// Operand fields a mnemonic takes.
enum VuField : u32
{
	VuFieldDest = 1 << 0,   // bits 24-21, x = 8, y = 4, z = 2, w = 1
	VuFieldFt = 1 << 1,     // bits 20-16 (ft or it)
	VuFieldFs = 1 << 2,     // bits 15-11 (fs or is)
	VuFieldFd = 1 << 3,     // bits 10-6 (fd or id)
	VuFieldFtf = 1 << 4,    // bits 24-23
	VuFieldFsf = 1 << 5,    // bits 22-21
	VuFieldImm5 = 1 << 6,   // bits 10-6, signed
	VuFieldImm11 = 1 << 7,  // bits 10-0, signed
	VuFieldImm12 = 1 << 8,  // bit 21 and bits 10-0
	VuFieldImm15 = 1 << 9,  // bits 24-21 and bits 10-0
	VuFieldImm24 = 1 << 10, // bits 23-0
};

enum class VuHalf
{
	Upper,
	Lower,
};

struct VuInstructionInfo
{
	std::string mnemonic;  // the instruction set's name: "ADDx", "MULAq", "IADDIU", "EATANxy"
	VuHalf half;
	u32 fixedBits;
	u32 fields;  // VuField bits
};

// Operands by field; ft, fs and fd also carry it, is and id. Fields a mnemonic does not take
// must stay zero.
struct VuOperands
{
	u32 dest = 0;
	u32 ft = 0;
	u32 fs = 0;
	u32 fd = 0;
	u32 ftf = 0;
	u32 fsf = 0;
	s32 imm = 0;

	VuOperands& Dest(u32 v) { dest = v; return *this; }
	VuOperands& Ft(u32 v) { ft = v; return *this; }
	VuOperands& Fs(u32 v) { fs = v; return *this; }
	VuOperands& Fd(u32 v) { fd = v; return *this; }
	VuOperands& Ftf(u32 v) { ftf = v; return *this; }
	VuOperands& Fsf(u32 v) { fsf = v; return *this; }
	VuOperands& Imm(s32 v) { imm = v; return *this; }
};

// Field components for Dest, Ftf and Fsf.
static const u32 VU_X = 8, VU_Y = 4, VU_Z = 2, VU_W = 1, VU_XYZW = 15;
static const u32 VU_FX = 0, VU_FY = 1, VU_FZ = 2, VU_FW = 3;

// Every micro-mode instruction, upper and lower.
const std::vector<VuInstructionInfo>& vuInstructionTable();
// Throws std::invalid_argument for an unknown mnemonic, an operand the mnemonic does not take
// or a value too wide for its field.
u32 vuEncode(const std::string& mnemonic, const VuOperands& operands = VuOperands());
