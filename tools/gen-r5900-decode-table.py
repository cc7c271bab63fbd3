#!/usr/bin/env python3
"""Regenerates tests/ee/R5900DecodeTable.inc: every R5900 mnemonic that GNU as accepts for
-march=r5900, assembled once, paired with the opcode record it must decode to.

Run from anywhere: python3 tools/gen-r5900-decode-table.py
Needs mipsel-linux-gnu-as and mipsel-linux-gnu-objdump. Each source line must assemble to exactly
one word (.set nomacro), which the script checks.
"""
import os
import subprocess
import sys
import tempfile

# (record name the word must decode to, assembler source line)
ENTRIES = []


def add(record, *lines):
	for line in lines:
		ENTRIES.append((record, line))


# Primary opcodes
add("J", "j 0x100")
add("JAL", "jal 0x100")
for rec in ("BEQ", "BNE", "BEQL", "BNEL"):
	add(rec, "%s $4,$5,0" % rec.lower())
for rec in ("BLEZ", "BGTZ", "BLEZL", "BGTZL"):
	add(rec, "%s $4,0" % rec.lower())
for rec in ("ADDI", "ADDIU", "SLTI", "SLTIU", "ANDI", "ORI", "XORI", "DADDI", "DADDIU"):
	add(rec, "%s $3,$4,5" % rec.lower())
add("LUI", "lui $3,5")
for rec in ("LDL", "LDR", "LB", "LH", "LWL", "LW", "LBU", "LHU", "LWR", "LWU", "SB", "SH", "SWL",
		"SW", "SDL", "SDR", "SWR", "LD", "SD"):
	add(rec, "%s $3,8($4)" % rec.lower())
add("LQ", "lq $3,16($4)")
add("SQ", "sq $3,16($4)")
add("CACHE", "cache 7,8($4)")
add("PREF", "pref 0,8($4)")
add("LWC1", "lwc1 $f3,8($4)")
add("SWC1", "swc1 $f3,8($4)")
add("LQC2", "lqc2 $vf3,16($4)")
add("SQC2", "sqc2 $vf3,16($4)")

# SPECIAL
for rec in ("SLL", "SRL", "SRA", "DSLL", "DSRL", "DSRA", "DSLL32", "DSRL32", "DSRA32"):
	add(rec, "%s $3,$4,5" % rec.lower())
for rec in ("SLLV", "SRLV", "SRAV", "DSLLV", "DSRLV", "DSRAV"):
	add(rec, "%s $3,$4,$5" % rec.lower())
add("JR", "jr $31")
add("JALR", "jalr $4", "jalr $3,$4")
for rec in ("MOVZ", "MOVN", "ADD", "ADDU", "SUB", "SUBU", "AND", "OR", "XOR", "NOR", "SLT", "SLTU",
		"DADD", "DADDU", "DSUB", "DSUBU"):
	add(rec, "%s $3,$4,$5" % rec.lower())
add("SYSCALL", "syscall", "syscall 0x123")
add("BREAK", "break", "break 7")
add("SYNC", "sync", "sync.l", "sync.p")
for rec in ("MFHI", "MFLO", "MFSA"):
	add(rec, "%s $3" % rec.lower())
for rec in ("MTHI", "MTLO", "MTSA"):
	add(rec, "%s $3" % rec.lower())
add("MULT", "mult $4,$5", "mult $3,$4,$5")
add("MULTU", "multu $4,$5", "multu $3,$4,$5")
add("DIV", "div $0,$4,$5")
add("DIVU", "divu $0,$4,$5")
for rec in ("TGE", "TGEU", "TLT", "TLTU", "TEQ", "TNE"):
	add(rec, "%s $4,$5" % rec.lower())

# REGIMM
for rec in ("BLTZ", "BGEZ", "BLTZL", "BGEZL", "BLTZAL", "BGEZAL", "BLTZALL", "BGEZALL"):
	add(rec, "%s $4,0" % rec.lower())
for rec in ("TGEI", "TGEIU", "TLTI", "TLTIU", "TEQI", "TNEI"):
	add(rec, "%s $4,5" % rec.lower())
add("MTSAB", "mtsab $4,5")
add("MTSAH", "mtsah $4,5")

# MMI and the second multiply/divide pipeline
add("MADD", "madd $4,$5", "madd $3,$4,$5")
add("MADDU", "maddu $4,$5", "maddu $3,$4,$5")
add("MADD1", "madd1 $4,$5", "madd1 $3,$4,$5")
add("MADDU1", "maddu1 $4,$5", "maddu1 $3,$4,$5")
add("MULT1", "mult1 $4,$5", "mult1 $3,$4,$5")
add("MULTU1", "multu1 $4,$5", "multu1 $3,$4,$5")
add("DIV1", "div1 $0,$4,$5")
add("DIVU1", "divu1 $0,$4,$5")
for rec in ("MFHI1", "MFLO1", "MTHI1", "MTLO1"):
	add(rec, "%s $3" % rec.lower())
add("PLZCW", "plzcw $3,$4")
add("PMFHL", *("pmfhl.%s $3" % f for f in ("lw", "uw", "slw", "lh", "sh")))
add("PMTHL", "pmthl.lw $4")
for rec in ("PSLLH", "PSRLH", "PSRAH", "PSLLW", "PSRLW", "PSRAW"):
	add(rec, "%s $3,$5,5" % rec.lower())
THREE_REG_MMI = (
	# MMI0
	"PADDW PSUBW PCGTW PMAXW PADDH PSUBH PCGTH PMAXH PADDB PSUBB PCGTB PADDSW PSUBSW PEXTLW PPACW "
	"PADDSH PSUBSH PEXTLH PPACH PADDSB PSUBSB PEXTLB PPACB "
	# MMI1
	"PCEQW PMINW PADSBH PCEQH PMINH PCEQB PADDUW PSUBUW PEXTUW PADDUH PSUBUH PEXTUH PADDUB PSUBUB "
	"PEXTUB QFSRV "
	# MMI2
	"PMADDW PSLLVW PSRLVW PMSUBW PINTH PMULTW PCPYLD PMADDH PHMADH PAND PXOR PMSUBH PHMSBH PMULTH "
	# MMI3
	"PMADDUW PSRAVW PINTEH PMULTUW PCPYUD POR PNOR").split()
for rec in THREE_REG_MMI:
	add(rec, "%s $3,$4,$5" % rec.lower())
for rec in ("PEXT5", "PPAC5", "PABSW", "PABSH", "PEXEH", "PREVH", "PEXEW", "PROT3W", "PEXCH", "PCPYH",
		"PEXCW"):
	add(rec, "%s $3,$5" % rec.lower())
for rec in ("PMFHI", "PMFLO"):
	add(rec, "%s $3" % rec.lower())
for rec in ("PMTHI", "PMTLO"):
	add(rec, "%s $4" % rec.lower())
for rec in ("PDIVW", "PDIVBW", "PDIVUW"):
	add(rec, "%s $4,$5" % rec.lower())

# COP0, including the debug and performance-counter forms of MFC0/MTC0
add("MFC0", "mfc0 $3,$12", "mfbpc $3", "mfiab $3", "mfdab $3", "mfdvb $3", "mfps $3,0", "mfpc $3,1")
add("MTC0", "mtc0 $3,$12", "mtbpc $3", "mtdab $3", "mtps $3,0", "mtpc $3,1")
for rec in ("BC0F", "BC0T", "BC0FL", "BC0TL"):
	add(rec, "%s 0" % rec.lower())
for rec in ("TLBR", "TLBWI", "TLBWR", "TLBP", "ERET", "EI", "DI"):
	add(rec, rec.lower())

# COP1. trunc.w.s is the assembler's name for the R5900's CVT.W.S (function 36).
add("MFC1", "mfc1 $3,$f4")
add("MTC1", "mtc1 $3,$f4")
add("CFC1", "cfc1 $3,$31")
add("CTC1", "ctc1 $3,$31")
for rec in ("BC1F", "BC1T", "BC1FL", "BC1TL"):
	add(rec, "%s 0" % rec.lower())
for rec in ("ADD_S", "SUB_S", "MUL_S", "DIV_S", "MAX_S", "MIN_S", "MADD_S", "MSUB_S", "RSQRT_S"):
	add(rec, "%s $f3,$f4,$f5" % rec.lower().replace("_", "."))
for rec in ("ABS_S", "MOV_S", "NEG_S", "SQRT_S"):
	add(rec, "%s $f3,$f4" % rec.lower().replace("_", "."))
for rec in ("ADDA_S", "SUBA_S", "MULA_S", "MADDA_S", "MSUBA_S"):
	add(rec, "%s $f4,$f5" % rec.lower().replace("_", "."))
add("CVT_W", "trunc.w.s $f3,$f4")
add("CVT_S", "cvt.s.w $f3,$f4")
for rec in ("C_F", "C_EQ", "C_LT", "C_LE"):
	add(rec, "%s.s $f4,$f5" % rec.lower().replace("_", "."))

# COP2: transfers, branches, micro calls and the VU0 macro instructions all decode to COP2
COP2 = ["qmfc2 $3,$vf1", "qmfc2.i $3,$vf1", "qmtc2 $3,$vf1", "qmtc2.i $3,$vf1", "cfc2 $3,$vi1",
	"cfc2.i $3,$vi1", "ctc2 $3,$vi1", "ctc2.i $3,$vi1", "bc2f 0", "bc2t 0", "bc2fl 0", "bc2tl 0",
	"vcallms 0x100", "vcallmsr $vi27"]
for op in ("add", "sub", "mul", "madd", "msub", "max", "mini"):
	COP2.append("v%s.xyzw $vf1xyzw,$vf2xyzw,$vf3xyzw" % op)
	COP2.append("v%si.xyzw $vf1xyzw,$vf2xyzw,$I" % op)
	for bc in "xyzw":
		COP2.append("v%s%s.xyzw $vf1xyzw,$vf2xyzw,$vf3%s" % (op, bc, bc))
for op in ("add", "sub", "mul", "madd", "msub"):
	COP2.append("v%sq.xyzw $vf1xyzw,$vf2xyzw,$Q" % op)
	COP2.append("v%sa.xyzw $ACCxyzw,$vf1xyzw,$vf2xyzw" % op)
	COP2.append("v%sai.xyzw $ACCxyzw,$vf1xyzw,$I" % op)
	COP2.append("v%saq.xyzw $ACCxyzw,$vf1xyzw,$Q" % op)
	for bc in "xyzw":
		COP2.append("v%sa%s.xyzw $ACCxyzw,$vf1xyzw,$vf2%s" % (op, bc, bc))
for n in (0, 4, 12, 15):
	COP2.append("vftoi%d.xyzw $vf1xyzw,$vf2xyzw" % n)
	COP2.append("vitof%d.xyzw $vf1xyzw,$vf2xyzw" % n)
COP2 += ["vabs.xyzw $vf1xyzw,$vf2xyzw", "vclipw.xyz $vf1xyz,$vf2w",
	"vopmula.xyz $ACCxyz,$vf1xyz,$vf2xyz", "vopmsub.xyz $vf3xyz,$vf1xyz,$vf2xyz", "vnop",
	"vdiv $Q,$vf1x,$vf2y", "vsqrt $Q,$vf1x", "vrsqrt $Q,$vf1x,$vf2y", "viadd $vi1,$vi2,$vi3",
	"viaddi $vi1,$vi2,5", "viand $vi1,$vi2,$vi3", "vior $vi1,$vi2,$vi3", "visub $vi1,$vi2,$vi3",
	"vilwr.x $vi1,($vi2)", "viswr.x $vi1,($vi2)", "vlqi.xyzw $vf1xyzw,($vi2++)",
	"vlqd.xyzw $vf1xyzw,(--$vi2)", "vsqi.xyzw $vf1xyzw,($vi2++)", "vsqd.xyzw $vf1xyzw,(--$vi2)",
	"vmfir.xyzw $vf1xyzw,$vi2", "vmtir $vi1,$vf2x", "vmove.xyzw $vf1xyzw,$vf2xyzw",
	"vmr32.xyzw $vf1xyzw,$vf2xyzw", "vrget.xyzw $vf1xyzw,$R", "vrinit $R,$vf1x",
	"vrnext.xyzw $vf1xyzw,$R", "vrxor $R,$vf1x", "vwaitq"]
add("COP2", *COP2)

# The assembler's aliases of the instructions above
add("SLL", "nop", "ssnop", "ehb")
add("BEQ", "b 0", "beqz $4,0")
add("BNE", "bnez $4,0")
add("BEQL", "beqzl $4,0")
add("BNEL", "bnezl $4,0")
add("BGEZAL", "bal 0")
add("LWC1", "l.s $f3,8($4)")
add("SWC1", "s.s $f3,8($4)")
add("SUB", "neg $3,$4")
add("SUBU", "negu $3,$4")
add("DSUB", "dneg $3,$4")
add("DSUBU", "dnegu $3,$4")
add("NOR", "not $3,$4")
add("OR", "move $3,$4")
add("ADDIU", "li $3,5")
add("JALR", "jal $4")
add("JR", "j $4")
add("TEQ", "teq $4,$5,7")
add("COP2", "cop2 0x123")

# Generic MIPS forms the assembler also takes for this processor; the R5900 does not implement
# them, so they reach the fillers.
add("Unknown", "jalx 0x100")
add("COP0_Unknown", "cfc0 $3,$12", "ctc0 $3,$12", "c0 0x123", "wait")
add("COP1_Unknown", "c1 0x123")


def main():
	root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
	target = os.path.join(root, "tests", "ee", "R5900DecodeTable.inc")
	with tempfile.TemporaryDirectory() as tmp:
		src = os.path.join(tmp, "ops.s")
		obj = os.path.join(tmp, "ops.o")
		with open(src, "w") as f:
			f.write(".set noreorder\n.set noat\n.set nomacro\n")
			for _, line in ENTRIES:
				f.write(line + "\n")
		subprocess.run(["mipsel-linux-gnu-as", "-march=r5900", "-mabi=n32", "-EL", "--fatal-warnings", "-o", obj, src],
			check=True)
		raw = os.path.join(tmp, "ops.bin")
		subprocess.run(["mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, raw], check=True)
		data = open(raw, "rb").read()
	# The section is padded to its alignment; a line that became more than one word would have
	# tripped .set nomacro.
	if len(data) < 4 * len(ENTRIES) or len(data) - 4 * len(ENTRIES) >= 16 or any(data[4 * len(ENTRIES):]):
		sys.exit("expected %d words, the assembler produced %d bytes" % (len(ENTRIES), len(data)))
	with open(target, "w") as out:
		out.write("// Generated by tools/gen-r5900-decode-table.py from GNU as -march=r5900; do not edit.\n")
		out.write("// word, opcode record it decodes to, assembler source\n")
		for i, (record, line) in enumerate(ENTRIES):
			word = int.from_bytes(data[4 * i:4 * i + 4], "little")
			out.write('{0x%08x, "%s", "%s"},\n' % (word, record, line.replace("\\", "\\\\")))
	print("wrote %d entries to %s" % (len(ENTRIES), target))


if __name__ == "__main__":
	main()
