// R5900 assembler-syntax disassembler, COP2 (VU0 macro instructions): the VI name table, the
// destination-mask suffix, the formatters and the four COP2 dispatch tables under DisasmCop2, built
// from the rows of VuOps.h.
#include "Utilities/SlotTable.h"
#include "R5900OpcodeDisasmForms.h"
#include "VuOps.h"

// Turns COP2 words into text through a chain of table lookups. DisasmCop2 selects by rs: transfers
// are formatted at once, slot 8 leads to the BC2 branch table, and slots 16 to 31 lead to the
// Special1 table, whose last four slots lead on to Special2. The same eeRegs.code is read again at
// every step, so it must not change until the formatter returns. Each table is built at compile
// time with DisasmCop2Unknown as its filler. The formatters share one static buffer for the
// destination suffix.
const char* const disasmViNames[32] = {
	"vi00", "vi01", "vi02", "vi03", "vi04", "vi05", "vi06", "vi07",
	"vi08", "vi09", "vi10", "vi11", "vi12", "vi13", "vi14", "vi15",
	"Status", "MACflag", "ClipFlag", "c2c19", "R", "I", "Q", "c2c23",
	"c2c24", "c2c25", "TPC", "CMSAR0", "FBRST", "VPU-STAT", "c2c30", "CMSAR1"};

// The letters are packed from the left without gaps, so a mask with only y and w set gives "yw".
const char* DisasmVuDestSuffix()
{
	// Room for four letters and the terminating zero. It is static so that the pointer stays valid
	// after the return; since each call rewrites it, one format call must not use two different
	// suffixes.
	static char suffix[5];
	const u32 code = eeRegs.code;
	char* letter = suffix;
	// The mask runs downward from bit 24 for x to bit 21 for w, and testing in that order yields
	// the letters in x, y, z, w order. Bits 24, 23 and 22 set give "xyz".
	if (code & (1u << 24))
		*letter++ = 'x';
	if (code & (1u << 23))
		*letter++ = 'y';
	if (code & (1u << 22))
		*letter++ = 'z';
	if (code & (1u << 21))
		*letter++ = 'w';
	*letter = 0;
	// The zero written after the last letter cuts off what a longer earlier suffix left behind:
	// "x" after "xyzw" reads as "x" alone. An empty mask returns an empty string, and the text
	// then shows the bare dot, as in "vadd. ".
	return suffix;
}

// Stands for a COP2 word that no row claims, at whichever of the four tables the lookup ends.
R5900_DISASM_TEXT(DisasmCop2Unknown, "COP2 ??")

namespace R5900OpcodeDisasm
{
	// ft, fs and fd are the rt, rd and sa fields; as VI registers they are it, is and id.
	static const char* Dest() { return DisasmVuDestSuffix(); }
	// With rt 3, rd 2 and sa 1, a three-operand form prints "vf01, vf02, vf03": target first, then
	// fs, then ft.
	static const char* VfT() { return disasmVfNames[Rt()]; }
	static const char* VfS() { return disasmVfNames[Rd()]; }
	static const char* VfD() { return disasmVfNames[Sa()]; }
	static const char* ViT() { return disasmViNames[Rt()]; }
	// Numbers 0 to 15 name the integer registers and 16 to 31 the control registers, or a plain
	// c2c number. That upper half serves cfc2 and ctc2: rd 16 prints Status and rd 22 prints Q.
	static const char* ViS() { return disasmViNames[Rd()]; }
	// Used by the VI operations on three registers. VIADDI has its immediate in these bits instead
	// and prints Sa() as a number, with ViT() as its target.
	static const char* ViD() { return disasmViNames[Sa()]; }
	// Selects one component of fs. The mask with 3 keeps the index on the four letters, and the
	// int result suits the %c in the formats.
	static int Fsf() { return "xyzw"[(eeRegs.code >> 21) & 3]; }
	// Fsf and Ftf take the same four bits as the destination mask, so a formatter that uses them
	// prints no suffix. Bits 24 to 21 equal to 0110 give ftf 1 and fsf 2, and vdiv then reads like
	// "vdiv Q, vf01z, vf02y".
	static int Ftf() { return "xyzw"[(eeRegs.code >> 23) & 3]; }

	// Declared ahead because of a circle: the tables hold the addresses of these functions, and
	// the functions index the tables.
	static void DisasmCop2Bc2(std::string& out);
	static void DisasmCop2Special1(std::string& out);
	static void DisasmCop2Special2(std::string& out);

// The arguments are fixed, so the format must have four %s in this order: suffix, fd, fs, ft. A
// letter after the last one is the broadcast component: "vaddx.xyz vf01, vf02, vf03x" adds the x
// of vf03 to each selected component.
#define OP_VU_DEST_FD_FS_FT(record, format) R5900_DISASM_FORMAT(record, format, Dest(), VfD(), VfS(), VfT())
#define OP_VU_DEST_FD_FS(record, format) R5900_DISASM_FORMAT(record, format, Dest(), VfD(), VfS())
// For forms that write the accumulator. ACC is written in the format, and there is no fd to print,
// because in Special2 words the sa bits are part of the table index.
#define OP_VU_DEST_FS_FT(record, format) R5900_DISASM_FORMAT(record, format, Dest(), VfS(), VfT())
#define OP_VU_DEST_FS(record, format) R5900_DISASM_FORMAT(record, format, Dest(), VfS())
// The target here is ft, again because sa belongs to the Special2 index; it is printed before its
// source fs.
#define OP_VU_DEST_FT_FS(record, format) R5900_DISASM_FORMAT(record, format, Dest(), VfT(), VfS())
// Same text as the COP0 and FPU branches, but the functions are static, since they are reached
// only through the BC2 table below and not through an opcode record.
#define OP_VU_BRANCH(record, mnemonic) \
	static void record(std::string& out) \
	{ \
		out += mnemonic "\t"; \
		DisasmBranchTarget(BranchAddress(), out); \
	}

	OP_VU_BRANCH(BC2F, "bc2f")
	OP_VU_BRANCH(BC2T, "bc2t")
	OP_VU_BRANCH(BC2FL, "bc2fl")
	OP_VU_BRANCH(BC2TL, "bc2tl")

	static R5900_DISASM_FORMAT(QMFC2, "qmfc2\t%s, %s", disasmGprNames[Rt()], VfS())
	static R5900_DISASM_FORMAT(QMTC2, "qmtc2\t%s, %s", disasmGprNames[Rt()], VfS())
	static R5900_DISASM_FORMAT(CFC2, "cfc2\t%s, %s", disasmGprNames[Rt()], ViS())
	static R5900_DISASM_FORMAT(CTC2, "ctc2\t%s, %s", disasmGprNames[Rt()], ViS())

	// Special1.
	static OP_VU_DEST_FD_FS_FT(VADDx, "vaddx.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VADDy, "vaddy.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VADDz, "vaddz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VADDw, "vaddw.%s %s, %s, %sw")
	static OP_VU_DEST_FD_FS_FT(VSUBx, "vsubx.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VSUBy, "vsuby.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VSUBz, "vsubz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VSUBw, "vsubw.%s %s, %s, %sw")
	static OP_VU_DEST_FD_FS_FT(VMADDx, "vmaddx.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VMADDy, "vmaddy.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VMADDz, "vmaddz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VMADDw, "vmaddw.%s %s, %s, %sw")
	static OP_VU_DEST_FD_FS_FT(VMSUBx, "vmsubx.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VMSUBy, "vmsuby.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VMSUBz, "vmsubz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VMSUBw, "vmsubw.%s %s, %s, %sw")
	static OP_VU_DEST_FD_FS_FT(VMAXx, "vmaxx.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VMAXy, "vmaxy.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VMAXz, "vmaxz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VMAXw, "vmaxw.%s %s, %s, %sw")
	static OP_VU_DEST_FD_FS_FT(VMINIx, "vminix.%s %s, %s, %sx")
	static OP_VU_DEST_FD_FS_FT(VMINIy, "vminiy.%s %s, %s, %sy")
	static OP_VU_DEST_FD_FS_FT(VMINIz, "vminiz.%s %s, %s, %sz")
	static OP_VU_DEST_FD_FS_FT(VMINIw, "vminiw.%s %s, %s, %sw")
	// The vmul forms have no blank after their commas.
	static OP_VU_DEST_FD_FS_FT(VMULx, "vmulx.%s %s,%s,%sx")
	static OP_VU_DEST_FD_FS_FT(VMULy, "vmuly.%s %s,%s,%sy")
	static OP_VU_DEST_FD_FS_FT(VMULz, "vmulz.%s %s,%s,%sz")
	static OP_VU_DEST_FD_FS_FT(VMULw, "vmulw.%s %s,%s,%sw")
	static OP_VU_DEST_FD_FS(VMULq, "vmulq.%s %s,%s,Q")
	static OP_VU_DEST_FD_FS(VMAXi, "vmaxi.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VMULi, "vmuli.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VMINIi, "vminii.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VADDq, "vaddq.%s %s,%s,Q")
	static OP_VU_DEST_FD_FS(VMADDq, "vmaddq.%s %s,%s,Q")
	static OP_VU_DEST_FD_FS(VADDi, "vaddi.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VMADDi, "vmaddi.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VSUBq, "vsubq.%s %s,%s,Q")
	static OP_VU_DEST_FD_FS(VMSUBq, "vmsubq.%s %s,%s,Q")
	static OP_VU_DEST_FD_FS(VSUBi, "vsubi.%s %s,%s,I")
	static OP_VU_DEST_FD_FS(VMSUBi, "vmsubi.%s %s,%s,I")
	static OP_VU_DEST_FD_FS_FT(VADD, "vadd.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VMADD, "vmadd.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VMUL, "vmul.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VMAX, "vmax.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VSUB, "vsub.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VMSUB, "vmsub.%s %s, %s, %s")
	static OP_VU_DEST_FD_FS_FT(VMINI, "vmini.%s %s, %s, %s")
	// The outer products always work on xyz, whatever the mask says.
	static R5900_DISASM_FORMAT(VOPMSUB, "vopmsub.xyz %s, %s, %s", VfD(), VfS(), VfT())
	static R5900_DISASM_FORMAT(VIADD, "viadd %s, %s, %s", ViD(), ViS(), ViT())
	static R5900_DISASM_FORMAT(VISUB, "visub %s, %s, %s", ViD(), ViS(), ViT())
	static R5900_DISASM_FORMAT(VIAND, "viand %s, %s, %s", ViD(), ViS(), ViT())
	static R5900_DISASM_FORMAT(VIOR, "vior %s, %s, %s", ViD(), ViS(), ViT())
	static R5900_DISASM_FORMAT(VIADDI, "viaddi %s, %s, 0x%x", ViT(), ViS(), Sa())
	static R5900_DISASM_TEXT(VCALLMS, "vcallms")
	// "callmsr" without the v is this system's own text for VCALLMSR.
	static R5900_DISASM_TEXT(VCALLMSR, "callmsr")

	// Special2.
	static OP_VU_DEST_FS_FT(VADDAx, "vaddax.%s ACC,%s,%sx")
	static OP_VU_DEST_FS_FT(VADDAy, "vadday.%s ACC,%s,%sy")
	static OP_VU_DEST_FS_FT(VADDAz, "vaddaz.%s ACC,%s,%sz")
	static OP_VU_DEST_FS_FT(VADDAw, "vaddaw.%s ACC,%s,%sw")
	static OP_VU_DEST_FS_FT(VSUBAx, "vsubax.%s ACC,%s,%sx")
	static OP_VU_DEST_FS_FT(VSUBAy, "vsubay.%s ACC,%s,%sy")
	static OP_VU_DEST_FS_FT(VSUBAz, "vsubaz.%s ACC,%s,%sz")
	static OP_VU_DEST_FS_FT(VSUBAw, "vsubaw.%s ACC,%s,%sw")
	static OP_VU_DEST_FS_FT(VMADDAx, "vmaddax.%s ACC,%s,%sx")
	static OP_VU_DEST_FS_FT(VMADDAy, "vmadday.%s ACC,%s,%sy")
	static OP_VU_DEST_FS_FT(VMADDAz, "vmaddaz.%s ACC,%s,%sz")
	static OP_VU_DEST_FS_FT(VMADDAw, "vmaddaw.%s ACC,%s,%sw")
	static OP_VU_DEST_FS_FT(VMSUBAx, "vmsubax.%s ACC,%s,%sx")
	static OP_VU_DEST_FS_FT(VMSUBAy, "vmsubay.%s ACC,%s,%sy")
	static OP_VU_DEST_FS_FT(VMSUBAz, "vmsubaz.%s ACC,%s,%sz")
	static OP_VU_DEST_FS_FT(VMSUBAw, "vmsubaw.%s ACC,%s,%sw")
	static OP_VU_DEST_FT_FS(VITOF0, "vitof0.%s %s, %s")
	static OP_VU_DEST_FT_FS(VITOF4, "vitof4.%s %s, %s")
	static OP_VU_DEST_FT_FS(VITOF12, "vitof12.%s %s, %s")
	static OP_VU_DEST_FT_FS(VITOF15, "vitof15.%s %s, %s")
	static OP_VU_DEST_FT_FS(VFTOI0, "vftoi0.%s %s, %s")
	static OP_VU_DEST_FT_FS(VFTOI4, "vftoi4.%s %s, %s")
	static OP_VU_DEST_FT_FS(VFTOI12, "vftoi12.%s %s, %s")
	static OP_VU_DEST_FT_FS(VFTOI15, "vftoi15.%s %s, %s")
	static OP_VU_DEST_FS_FT(VMULAx, "vmulax.%s ACC,%s,%sx")
	static OP_VU_DEST_FS_FT(VMULAy, "vmulay.%s ACC,%s,%sy")
	static OP_VU_DEST_FS_FT(VMULAz, "vmulaz.%s ACC,%s,%sz")
	static OP_VU_DEST_FS_FT(VMULAw, "vmulaw.%s ACC,%s,%sw")
	static OP_VU_DEST_FS(VMULAq, "vmulaq.%s ACC %s, Q")
	static OP_VU_DEST_FT_FS(VABS, "vabs.%s %s, %s")
	static OP_VU_DEST_FS(VMULAi, "vmulai.%s ACC %s, I")
	static R5900_DISASM_FORMAT(VCLIP, "vclip %sxyz, %sw", VfS(), VfT())
	static OP_VU_DEST_FS(VADDAq, "vaddaq.%s ACC %s, Q")
	static OP_VU_DEST_FS(VMADDAq, "vmaddaq.%s ACC %s, Q")
	static OP_VU_DEST_FS(VADDAi, "vaddai.%s ACC %s, I")
	static OP_VU_DEST_FS(VMADDAi, "vmaddai.%s ACC %s, I")
	static OP_VU_DEST_FS(VSUBAq, "vsubaq.%s ACC %s, Q")
	static OP_VU_DEST_FS(VMSUBAq, "vmsubaq.%s ACC %s, Q")
	static OP_VU_DEST_FS(VSUBAi, "vsubai.%s ACC %s, I")
	static OP_VU_DEST_FS(VMSUBAi, "vmsubai.%s ACC %s, I")
	static OP_VU_DEST_FS_FT(VADDA, "vadda.%s ACC %s, %s")
	static OP_VU_DEST_FS_FT(VMADDA, "vmadda.%s ACC %s, %s")
	static OP_VU_DEST_FS_FT(VMULA, "vmula.%s ACC %s, %s")
	static OP_VU_DEST_FS_FT(VSUBA, "vsuba.%s ACC %s, %s")
	static OP_VU_DEST_FS_FT(VMSUBA, "vmsuba.%s ACC %s, %s")
	static R5900_DISASM_FORMAT(VOPMULA, "vopmula.xyz %sxyz, %sxyz", VfS(), VfT())
	static R5900_DISASM_TEXT(VNOP, "vnop")
	// vmove and vmr32 put a comma straight after the suffix.
	static OP_VU_DEST_FT_FS(VMOVE, "vmove.%s, %s, %s")
	static OP_VU_DEST_FT_FS(VMR32, "vmr32.%s, %s, %s")
	static R5900_DISASM_FORMAT(VLQI, "vlqi %s%s, (%s++)", VfT(), Dest(), ViS())
	static R5900_DISASM_FORMAT(VSQI, "vsqi %s%s, (%s++)", VfS(), Dest(), ViT())
	static R5900_DISASM_FORMAT(VLQD, "vlqd %s%s, (--%s)", VfT(), Dest(), ViS())
	static R5900_DISASM_FORMAT(VSQD, "vsqd %s%s, (--%s)", VfS(), Dest(), ViT())
	static R5900_DISASM_FORMAT(VDIV, "vdiv Q, %s%c, %s%c", VfS(), Fsf(), VfT(), Ftf())
	static R5900_DISASM_FORMAT(VSQRT, "vsqrt Q, %s%c", VfT(), Ftf())
	static R5900_DISASM_FORMAT(VRSQRT, "vrsqrt Q, %s%c, %s%c", VfS(), Fsf(), VfT(), Ftf())
	static R5900_DISASM_TEXT(VWAITQ, "vwaitq")
	static R5900_DISASM_FORMAT(VMTIR, "vmtir %s, %s%c", ViT(), VfS(), Fsf())
	static R5900_DISASM_FORMAT(VMFIR, "vmfir %s%s, %s", VfT(), Dest(), ViS())
	static R5900_DISASM_FORMAT(VILWR, "vilwr %s, (%s)%s", ViT(), ViS(), Dest())
	static R5900_DISASM_FORMAT(VISWR, "viswr %s, (%s)%s", ViT(), ViS(), Dest())
	// The R-register instructions name their VF operand from the VI table: that is their text.
	static R5900_DISASM_FORMAT(VRNEXT, "vrnext %s%s, R", ViT(), Dest())
	static R5900_DISASM_FORMAT(VRGET, "vrget %s%s, R", ViT(), Dest())
	static R5900_DISASM_FORMAT(VRINIT, "vrinit R, %s%s", ViS(), Dest())
	static R5900_DISASM_FORMAT(VRXOR, "vrxor R, %s%s", ViS(), Dest())

	typedef SlotTableEntry<R5900DisasmFormatter> Slot;

	// The formatter of each row of VuOps.h that COP2 has is V<name>; COP2's own keep their names.
#define DISASM_COP2_SLOT(name, slot, usage, mode, kind) VU_IF_##mode(Slot{slot, V##name},)
// Takes the row's name as it is, without a V in front. The comma belongs to the expansion, so row
// lists and single entries can follow one another inside the braces.
#define DISASM_COP2_OWN_SLOT(name, slot) Slot{slot, name},

	// Indexed by rs, bits 21 to 25. Slots 16 to 31 all hold the same function because bit 25 alone
	// marks a macro instruction; the other four bits are its destination mask. An rs of 30 is bit
	// 25 plus mask 1110, so it goes to Special1 and its suffix is "xyz".
	static constexpr std::array<R5900DisasmFormatter, 32> disasmCop2Table = BuildSlotTable<32>(DisasmCop2Unknown,
		{VU_COP2_OPS(DISASM_COP2_OWN_SLOT) Slot{8, DisasmCop2Bc2}},
		{SlotTableRange<R5900DisasmFormatter>{16, 31, DisasmCop2Special1}});

	// Indexed by bits 16-17 only, so slots 4-31 are never selected.
	static constexpr std::array<R5900DisasmFormatter, 32> disasmCop2Bc2Table =
		BuildSlotTable<32>(DisasmCop2Unknown, {VU_COP2_BC2_OPS(DISASM_COP2_OWN_SLOT)});

	// Indexed by the six funct bits. Slots 60 to 63 are the values with the upper four bits set;
	// they are no instructions themselves but pass the word on, and their low two bits become part
	// of the Special2 index.
	static constexpr std::array<R5900DisasmFormatter, 64> disasmCop2Special1Table = BuildSlotTable<64>(DisasmCop2Unknown,
		{VU_UPPER_OPS(DISASM_COP2_SLOT) VU_LOWER_SPECIAL1_OPS(DISASM_COP2_SLOT) VU_COP2_SPECIAL1_OPS(DISASM_COP2_OWN_SLOT)},
		{SlotTableRange<R5900DisasmFormatter>{60, 63, DisasmCop2Special2}});

	// The 128 slots are the 32 values of sa times the four values of bits 0-1. These bits are no
	// fd here, which is why the formatters below this table take ACC, ft or a VI register as
	// target.
	static constexpr std::array<R5900DisasmFormatter, 128> disasmCop2Special2Table = BuildSlotTable<128>(
		DisasmCop2Unknown, {VU_UPPER_FD_OPS(DISASM_COP2_SLOT) VU_LOWER_SPECIAL2_OPS(DISASM_COP2_SLOT)});

#undef DISASM_COP2_SLOT
#undef DISASM_COP2_OWN_SLOT

	// The mask drops the upper three bits of rt, so rt 5 selects the same slot as rt 1.
	static void DisasmCop2Bc2(std::string& out) { disasmCop2Bc2Table[Rt() & 3](out); }
	static void DisasmCop2Special1(std::string& out) { disasmCop2Special1Table[eeRegs.code & 63](out); }
	// Joins the two separate index parts: sa 11 with low bits 3 gives 11 * 4 + 3 = 47. The
	// largest, 31 * 4 + 3 = 127, is the last slot, so no range check is needed.
	static void DisasmCop2Special2(std::string& out) { disasmCop2Special2Table[Sa() * 4 + (eeRegs.code & 3)](out); }
}

// Start of the chain for every COP2 word that reaches its record. It expects eeRegs.code to hold
// the word, and for a BC2 branch disasmOpcodeAddress to hold its address, as R5900DisasmWord
// arranges.
void DisasmCop2(std::string& out)
{
	R5900OpcodeDisasm::disasmCop2Table[R5900OpcodeDisasm::Rs()](out);
}
