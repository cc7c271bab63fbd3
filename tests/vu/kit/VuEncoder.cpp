// The micro-mode instruction table and the encoder (see VuEncoder.h).
#include "VuEncoder.h"

#include <stdexcept>

namespace
{
	// These masks only say which operands a caller may fill; they add no bits to the encoded word.
	const u32 upperOperands = VuFieldDest | VuFieldFt | VuFieldFs | VuFieldFd;
	// 0xe is x + y + z (8 + 4 + 2) at bits 24-21. It goes into a row's fixed bits while the row
	// leaves out VuFieldDest, so a caller who passes a dest gets an exception.
	const u32 destXyz = 0xe << 21;  // CLIP, OPMULA, OPMSUB work on x, y, z only
	// The position is the bc code, so this order has to match the two-bit encoding: y is 1, w is
	// 3.
	const char bcNames[4] = {'x', 'y', 'z', 'w'};

	// Lower OP-table rows: bits 5-0 choose one of the four tables, bits 10-6 the row.
	u32 lowerOp(u32 row, u32 table)
	{
		// Bit 31 marks the OP table. SQI is row 0x0d, table 1: 0x80000000 | 0x340 | 0x3d =
		// 0x8000037d. The table must stay within 0-3, since 4 would carry into the row bits.
		return 0x80000000u | row << 6 | (0x3c + table);
	}

	// Upper sub-table rows: the opcode (60-63) chooses the table, bits 10-6 the row.
	u32 upperSub(u32 row, u32 table)
	{
		// NOP is row 11, table 3: 0x2c0 | 0x3f = 0x2ff. The row fills the bits fd would use, which
		// is why no sub-table row may list VuFieldFd.
		return row << 6 | (60 + table);
	}

	// Builds the rows that vuEncode searches by name. Names have to be unique: the search doesn't
	// stop at a match, so a later duplicate would silently replace the earlier row.
	std::vector<VuInstructionInfo> buildTable()
	{
		std::vector<VuInstructionInfo> t;
		auto upper = [&t](const std::string& name, u32 bits, u32 fields) { t.push_back({name, VuHalf::Upper, bits, fields}); };
		auto lower = [&t](const std::string& name, u32 bits, u32 fields) { t.push_back({name, VuHalf::Lower, bits, fields}); };

		// Upper, main table: the broadcast families take bc from the opcode's low two bits.
		const struct
		{
			const char* name;
			// The opcode of the x form. It is a multiple of four, so adding bc fills just the low
			// two bits: MADDz is 8 + 2 = 10.
			u32 opcode;
		} bcFamilies[] = {{"ADD", 0}, {"SUB", 4}, {"MADD", 8}, {"MSUB", 12}, {"MAX", 16}, {"MINI", 20}, {"MUL", 24}};
		for (const auto& family : bcFamilies)
			for (u32 bc = 0; bc < 4; ++bc)
				upper(std::string(family.name) + bcNames[bc], family.opcode + bc, upperOperands);
		const u32 qiOperands = VuFieldDest | VuFieldFs | VuFieldFd;
		upper("MULq", 28, qiOperands);
		upper("MAXi", 29, qiOperands);
		upper("MULi", 30, qiOperands);
		upper("MINIi", 31, qiOperands);
		upper("ADDq", 32, qiOperands);
		upper("MADDq", 33, qiOperands);
		upper("ADDi", 34, qiOperands);
		upper("MADDi", 35, qiOperands);
		upper("SUBq", 36, qiOperands);
		upper("MSUBq", 37, qiOperands);
		upper("SUBi", 38, qiOperands);
		upper("MSUBi", 39, qiOperands);
		upper("ADD", 40, upperOperands);
		upper("MADD", 41, upperOperands);
		upper("MUL", 42, upperOperands);
		upper("MAX", 43, upperOperands);
		upper("SUB", 44, upperOperands);
		upper("MSUB", 45, upperOperands);
		upper("OPMSUB", destXyz | 46, VuFieldFt | VuFieldFs | VuFieldFd);
		upper("MINI", 47, upperOperands);

		// Upper sub-tables (no fd: the row is in its place).
		const u32 accOperands = VuFieldDest | VuFieldFt | VuFieldFs;
		const u32 accQiOperands = VuFieldDest | VuFieldFs;
		// The array position is the row number: MADDAw is row 2, table 3, giving 0x80 | 0x3f =
		// 0xbf. Reordering the names would change the encodings.
		const char* const accBcFamilies[] = {"ADDA", "SUBA", "MADDA", "MSUBA"};
		for (u32 row = 0; row < 4; ++row)
			for (u32 bc = 0; bc < 4; ++bc)
				upper(std::string(accBcFamilies[row]) + bcNames[bc], upperSub(row, bc), accOperands);
		// The suffix's position, not its value, selects the table: ITOF12 has n = 2, so it encodes
		// as 0x100 | 0x3e = 0x13e.
		const char* const shifts[4] = {"0", "4", "12", "15"};
		for (u32 n = 0; n < 4; ++n)
		{
			upper(std::string("ITOF") + shifts[n], upperSub(4, n), accOperands);
			upper(std::string("FTOI") + shifts[n], upperSub(5, n), accOperands);
		}
		for (u32 bc = 0; bc < 4; ++bc)
			upper(std::string("MULA") + bcNames[bc], upperSub(6, bc), accOperands);
		upper("MULAq", upperSub(7, 0), accQiOperands);
		upper("ABS", upperSub(7, 1), accOperands);
		upper("MULAi", upperSub(7, 2), accQiOperands);
		upper("CLIP", destXyz | upperSub(7, 3), VuFieldFt | VuFieldFs);
		// Outer index 0 is row 8 and index 1 is row 9; the inner index is the table. SUBAi is
		// therefore 0x240 | 0x3e = 0x27e.
		const char* const accQiRows[2][4] = {
			{"ADDAq", "MADDAq", "ADDAi", "MADDAi"},
			{"SUBAq", "MSUBAq", "SUBAi", "MSUBAi"},
		};
		for (u32 row = 0; row < 2; ++row)
			for (u32 table = 0; table < 4; ++table)
				upper(accQiRows[row][table], upperSub(8 + row, table), accQiOperands);
		upper("ADDA", upperSub(10, 0), accOperands);
		upper("MADDA", upperSub(10, 1), accOperands);
		upper("MULA", upperSub(10, 2), accOperands);
		upper("SUBA", upperSub(11, 0), accOperands);
		upper("MSUBA", upperSub(11, 1), accOperands);
		upper("OPMULA", destXyz | upperSub(11, 2), VuFieldFt | VuFieldFs);
		upper("NOP", upperSub(11, 3), 0);

		// Lower, main table by bits 31-25.
		const u32 memOperands = VuFieldDest | VuFieldFt | VuFieldFs | VuFieldImm11;
		// Codes in this table stay below 0x40, so bit 31 remains clear and cannot be confused with
		// the OP table, whose rows set it.
		lower("LQ", 0x00u << 25, memOperands);
		lower("SQ", 0x01u << 25, memOperands);  // fs the source, it (ft) the base
		lower("ILW", 0x04u << 25, memOperands);
		lower("ISW", 0x05u << 25, memOperands);
		// No dest here: the upper four bits of imm15 occupy bits 24-21.
		lower("IADDIU", 0x08u << 25, VuFieldFt | VuFieldFs | VuFieldImm15);
		lower("ISUBIU", 0x09u << 25, VuFieldFt | VuFieldFs | VuFieldImm15);
		lower("FCEQ", 0x10u << 25, VuFieldImm24);
		lower("FCSET", 0x11u << 25, VuFieldImm24);
		lower("FCAND", 0x12u << 25, VuFieldImm24);
		lower("FCOR", 0x13u << 25, VuFieldImm24);
		lower("FSEQ", 0x14u << 25, VuFieldFt | VuFieldImm12);
		lower("FSSET", 0x15u << 25, VuFieldImm12);
		lower("FSAND", 0x16u << 25, VuFieldFt | VuFieldImm12);
		lower("FSOR", 0x17u << 25, VuFieldFt | VuFieldImm12);
		lower("FMEQ", 0x18u << 25, VuFieldFt | VuFieldFs);
		lower("FMAND", 0x1au << 25, VuFieldFt | VuFieldFs);
		lower("FMOR", 0x1bu << 25, VuFieldFt | VuFieldFs);
		lower("FCGET", 0x1cu << 25, VuFieldFt);
		// The branch offset is encoded exactly as given, with no label or address arithmetic: an
		// imm of -1 gives 0x400007ff.
		lower("B", 0x20u << 25, VuFieldImm11);
		lower("BAL", 0x21u << 25, VuFieldFt | VuFieldImm11);
		lower("JR", 0x24u << 25, VuFieldFs);
		lower("JALR", 0x25u << 25, VuFieldFt | VuFieldFs);
		lower("IBEQ", 0x28u << 25, VuFieldFt | VuFieldFs | VuFieldImm11);
		lower("IBNE", 0x29u << 25, VuFieldFt | VuFieldFs | VuFieldImm11);
		lower("IBLTZ", 0x2cu << 25, VuFieldFs | VuFieldImm11);
		lower("IBGTZ", 0x2du << 25, VuFieldFs | VuFieldImm11);
		lower("IBLEZ", 0x2eu << 25, VuFieldFs | VuFieldImm11);
		lower("IBEZ", 0x2fu << 25, VuFieldFs | VuFieldImm11);

		// Lower OP table by bits 5-0.
		lower("IADD", 0x80000030u, VuFieldFt | VuFieldFs | VuFieldFd);
		lower("ISUB", 0x80000031u, VuFieldFt | VuFieldFs | VuFieldFd);
		// The immediate sits in the bits of fd, so a row can take one or the other but not both.
		lower("IADDI", 0x80000032u, VuFieldFt | VuFieldFs | VuFieldImm5);
		lower("IAND", 0x80000034u, VuFieldFt | VuFieldFs | VuFieldFd);
		lower("IOR", 0x80000035u, VuFieldFt | VuFieldFs | VuFieldFd);

		// Lower OP tables 0x3c-0x3f by bits 10-6.
		const u32 moveOperands = VuFieldDest | VuFieldFt | VuFieldFs;
		lower("MOVE", lowerOp(0x0c, 0), moveOperands);
		lower("MR32", lowerOp(0x0c, 1), moveOperands);
		lower("LQI", lowerOp(0x0d, 0), moveOperands);
		lower("SQI", lowerOp(0x0d, 1), moveOperands);  // fs the source, it (ft) the base
		lower("LQD", lowerOp(0x0d, 2), moveOperands);
		lower("SQD", lowerOp(0x0d, 3), moveOperands);
		// ftf and fsf together cover the four dest bits, so no row combines either of them with
		// VuFieldDest.
		lower("DIV", lowerOp(0x0e, 0), VuFieldFtf | VuFieldFsf | VuFieldFt | VuFieldFs);
		// The assembler's SQRT has bit 21 set: it takes no fs field.
		lower("SQRT", 1u << 21 | lowerOp(0x0e, 1), VuFieldFtf | VuFieldFt);
		lower("RSQRT", lowerOp(0x0e, 2), VuFieldFtf | VuFieldFsf | VuFieldFt | VuFieldFs);
		lower("WAITQ", lowerOp(0x0e, 3), 0);
		lower("MTIR", lowerOp(0x0f, 0), VuFieldFsf | VuFieldFt | VuFieldFs);
		lower("MFIR", lowerOp(0x0f, 1), moveOperands);
		lower("ILWR", lowerOp(0x0f, 2), moveOperands);
		lower("ISWR", lowerOp(0x0f, 3), moveOperands);
		lower("RNEXT", lowerOp(0x10, 0), VuFieldDest | VuFieldFt);
		lower("RGET", lowerOp(0x10, 1), VuFieldDest | VuFieldFt);
		lower("RINIT", lowerOp(0x10, 2), VuFieldFsf | VuFieldFs);
		lower("RXOR", lowerOp(0x10, 3), VuFieldFsf | VuFieldFs);
		lower("MFP", lowerOp(0x19, 0), VuFieldDest | VuFieldFt);
		lower("XTOP", lowerOp(0x1a, 0), VuFieldFt);
		lower("XITOP", lowerOp(0x1a, 1), VuFieldFt);
		lower("XGKICK", lowerOp(0x1b, 0), VuFieldFs);
		// The vector EFU forms carry the fields they read as a fixed dest.
		const u32 destXyzw = 0xf << 21, destXy = 0xc << 21, destXz = 0xa << 21;
		lower("ESADD", destXyz | lowerOp(0x1c, 0), VuFieldFs);
		lower("ERSADD", destXyz | lowerOp(0x1c, 1), VuFieldFs);
		lower("ELENG", destXyz | lowerOp(0x1c, 2), VuFieldFs);
		lower("ERLENG", destXyz | lowerOp(0x1c, 3), VuFieldFs);
		lower("EATANxy", destXy | lowerOp(0x1d, 0), VuFieldFs);
		lower("EATANxz", destXz | lowerOp(0x1d, 1), VuFieldFs);
		lower("ESUM", destXyzw | lowerOp(0x1d, 2), VuFieldFs);
		lower("ESQRT", lowerOp(0x1e, 0), VuFieldFsf | VuFieldFs);
		lower("ERSQRT", lowerOp(0x1e, 1), VuFieldFsf | VuFieldFs);
		lower("ERCPR", lowerOp(0x1e, 2), VuFieldFsf | VuFieldFs);
		lower("WAITP", lowerOp(0x1e, 3), 0);
		lower("ESIN", lowerOp(0x1f, 0), VuFieldFsf | VuFieldFs);
		lower("EATAN", lowerOp(0x1f, 1), VuFieldFsf | VuFieldFs);
		lower("EEXP", lowerOp(0x1f, 2), VuFieldFsf | VuFieldFs);
		return t;
	}

	// Any bit left after the shift means the value is too wide: for a 5-bit field 31 passes, while
	// 32 >> 5 is 1 and throws. The width must be below 32 for the shift to be defined.
	u32 place(const char* what, u32 value, u32 width, u32 shift)
	{
		if (value >> width)
			throw std::invalid_argument(std::string("VU operand out of range: ") + what);
		return value << shift;
	}

	// Accepts two's complement values, -16 to 15 for width 5. The mask removes the sign extension,
	// which would otherwise overwrite the higher fields: imm5 of -1 becomes 0x1f, then 0x7c0 after
	// the shift by 6.
	u32 placeSigned(const char* what, s32 value, u32 width, u32 shift)
	{
		const s32 limit = 1 << (width - 1);
		if (value < -limit || value >= limit)
			throw std::invalid_argument(std::string("VU operand out of range: ") + what);
		return (static_cast<u32>(value) & ((1u << width) - 1)) << shift;
	}

	// Returns the checked value unshifted, so that vuEncode can split imm12 and imm15 across their
	// two bit ranges.
	u32 placeUnsigned(const char* what, s32 value, u32 width)
	{
		if (value < 0)
			throw std::invalid_argument(std::string("VU operand out of range: ") + what);
		return place(what, static_cast<u32>(value), width, 0);
	}
}

// The table is built on the first call and then kept, so the reference, and pointers to its rows,
// stay valid for later calls.
const std::vector<VuInstructionInfo>& vuInstructionTable()
{
	static const std::vector<VuInstructionInfo> table = buildTable();
	return table;
}

// Finds the row, rejects operands it doesn't take, then ORs the operands into its fixed bits.
// Nothing is returned for a bad request; each failed check throws.
u32 vuEncode(const std::string& mnemonic, const VuOperands& o)
{
	const VuInstructionInfo* info = nullptr;
	for (const VuInstructionInfo& row : vuInstructionTable())
		if (row.mnemonic == mnemonic)
			info = &row;
	if (!info)
		throw std::invalid_argument("unknown VU mnemonic " + mnemonic);

	const u32 f = info->fields;
	// VuOperands has a single imm for every width, so its presence is tested against all immediate
	// fields at once.
	const u32 immFields = VuFieldImm5 | VuFieldImm11 | VuFieldImm12 | VuFieldImm15 | VuFieldImm24;
	const struct
	{
		u32 field;
		// Zero counts as not given. An explicit Ft(0) on a mnemonic without ft passes, and a
		// forgotten operand encodes as register or value 0.
		bool given;
	} presence[] = {
		{VuFieldDest, o.dest != 0},
		{VuFieldFt, o.ft != 0},
		{VuFieldFs, o.fs != 0},
		{VuFieldFd, o.fd != 0},
		{VuFieldFtf, o.ftf != 0},
		{VuFieldFsf, o.fsf != 0},
		{immFields, o.imm != 0},
	};
	// This has to precede the placing below, because fields share bits with fixed codes: an fd
	// given to ITOF0 would be ORed into its row number and select another instruction.
	for (const auto& p : presence)
		if (p.given && !(f & p.field))
			throw std::invalid_argument(mnemonic + " takes no such operand");

	u32 word = info->fixedBits;
	// Fields the row doesn't take are zero by now, so all of them can be placed unconditionally
	// even though dest overlaps ftf and fsf. For DIV, ftf 3 and fsf 1 add 0x1800000 | 0x200000.
	word |= place("dest", o.dest, 4, 21);
	word |= place("ft", o.ft, 5, 16);
	word |= place("fs", o.fs, 5, 11);
	word |= place("fd", o.fd, 5, 6);
	word |= place("ftf", o.ftf, 2, 23);
	word |= place("fsf", o.fsf, 2, 21);
	// Each row lists at most one immediate field; with two, this chain would encode just the
	// first.
	if (f & VuFieldImm5)
		word |= placeSigned("imm5", o.imm, 5, 6);
	else if (f & VuFieldImm11)
		word |= placeSigned("imm11", o.imm, 11, 0);
	else if (f & VuFieldImm12)
	{
		const u32 imm = placeUnsigned("imm12", o.imm, 12);
		// Bit 11 moves to bit 21 and the low eleven bits stay put: 0xfff becomes 0x2007ff.
		word |= (imm & 0x800) << 10 | (imm & 0x7ff);
	}
	else if (f & VuFieldImm15)
	{
		const u32 imm = placeUnsigned("imm15", o.imm, 15);
		// Bits 14-11 move up to 24-21, clear of the register fields between: 0x7fff becomes
		// 0x1e007ff.
		word |= (imm & 0x7800) << 10 | (imm & 0x7ff);
	}
	else if (f & VuFieldImm24)
		word |= placeUnsigned("imm24", o.imm, 24);
	return word;
}
