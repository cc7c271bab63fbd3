#!/usr/bin/env python3
# Regenerates VuMacroWords.inc: every VU instruction that the GNU assembler accepts in COP2
# macro form, assembled once with chosen operands. The encoder test checks the kit's micro-mode
# words against these (upper = macro & 0x01ffffff, lower = 0x80000000 | macro & 0x01ffffff).
# Run: tests/vu/kit/make_vu_macro_words.py (needs mipsel-linux-gnu-as and -objdump).
import os
import re
import subprocess
import tempfile

FIELDS = "xyzw"


def dest_text(mask):
    return "".join(c for bit, c in zip((8, 4, 2, 1), FIELDS) if mask & bit)


# (kit mnemonic, assembler template, operands used). Templates: {D} dest, {fd} {fs} {ft}
# register numbers, {ftf} {fsf} field letters, {imm}.
ROWS = []
for fam in ("ADD", "SUB", "MADD", "MSUB", "MAX", "MINI", "MUL"):
    for bc in FIELDS:
        ROWS.append((fam + bc, "v%s%s.{D} $vf{fd},$vf{fs},$vf{ft}%s" % (fam.lower(), bc, bc), "dest ft fs fd"))
    ROWS.append((fam, "v%s.{D} $vf{fd},$vf{fs},$vf{ft}" % fam.lower(), "dest ft fs fd"))
for name in ("MULq", "ADDq", "MADDq", "SUBq", "MSUBq"):
    ROWS.append((name, "v%s.{D} $vf{fd},$vf{fs},$Q" % name.lower(), "dest fs fd"))
for name in ("MAXi", "MINIi", "MULi", "ADDi", "MADDi", "SUBi", "MSUBi"):
    ROWS.append((name, "v%s.{D} $vf{fd},$vf{fs},$I" % name.lower(), "dest fs fd"))
ROWS.append(("OPMSUB", "vopmsub.xyz $vf{fd},$vf{fs},$vf{ft}", "ft fs fd"))
for fam in ("ADDA", "SUBA", "MADDA", "MSUBA", "MULA"):
    for bc in FIELDS:
        ROWS.append((fam + bc, "v%s%s.{D} $ACC,$vf{fs},$vf{ft}%s" % (fam.lower(), bc, bc), "dest ft fs"))
    # The assembler's plain ADDA and MSUBA (alone among the forms) take ft before fs, both in
    # its input and its disassembly (measured), while the encoding is that of MADDA.
    order = "$vf{ft},$vf{fs}" if fam in ("ADDA", "MSUBA") else "$vf{fs},$vf{ft}"
    ROWS.append((fam, "v%s.{D} $ACC,%s" % (fam.lower(), order), "dest ft fs"))
for name in ("MULAq", "ADDAq", "MADDAq", "SUBAq", "MSUBAq"):
    ROWS.append((name, "v%s.{D} $ACC,$vf{fs},$Q" % name.lower(), "dest fs"))
for name in ("MULAi", "ADDAi", "MADDAi", "SUBAi", "MSUBAi"):
    ROWS.append((name, "v%s.{D} $ACC,$vf{fs},$I" % name.lower(), "dest fs"))
for n in ("0", "4", "12", "15"):
    ROWS.append(("ITOF" + n, "vitof%s.{D} $vf{ft},$vf{fs}" % n, "dest ft fs"))
    ROWS.append(("FTOI" + n, "vftoi%s.{D} $vf{ft},$vf{fs}" % n, "dest ft fs"))
ROWS += [
    ("ABS", "vabs.{D} $vf{ft},$vf{fs}", "dest ft fs"),
    ("CLIP", "vclipw.xyz $vf{fs},$vf{ft}w", "ft fs"),
    ("OPMULA", "vopmula.xyz $ACC,$vf{fs},$vf{ft}", "ft fs"),
    ("NOP", "vnop", ""),
]
LOWER = [
    ("IADD", "viadd $vi{fd},$vi{fs},$vi{ft}", "vi ft fs fd"),
    ("ISUB", "visub $vi{fd},$vi{fs},$vi{ft}", "vi ft fs fd"),
    ("IAND", "viand $vi{fd},$vi{fs},$vi{ft}", "vi ft fs fd"),
    ("IOR", "vior $vi{fd},$vi{fs},$vi{ft}", "vi ft fs fd"),
    ("IADDI", "viaddi $vi{ft},$vi{fs},{imm}", "vi ft fs imm5"),
    ("MOVE", "vmove.{D} $vf{ft},$vf{fs}", "dest ft fs"),
    ("MR32", "vmr32.{D} $vf{ft},$vf{fs}", "dest ft fs"),
    ("LQI", "vlqi.{D} $vf{ft},($vi{fs}++)", "dest ft fs isvi"),
    ("LQD", "vlqd.{D} $vf{ft},(--$vi{fs})", "dest ft fs isvi"),
    ("SQI", "vsqi.{D} $vf{fs},($vi{ft}++)", "dest ft fs itvi"),
    ("SQD", "vsqd.{D} $vf{fs},(--$vi{ft})", "dest ft fs itvi"),
    ("DIV", "vdiv $Q,$vf{fs}{fsf},$vf{ft}{ftf}", "ft fs ftf fsf"),
    ("SQRT", "vsqrt $Q,$vf{ft}{ftf}", "ft ftf"),
    ("RSQRT", "vrsqrt $Q,$vf{fs}{fsf},$vf{ft}{ftf}", "ft fs ftf fsf"),
    ("WAITQ", "vwaitq", ""),
    ("MTIR", "vmtir $vi{ft},$vf{fs}{fsf}", "ft fs fsf itvi"),
    ("MFIR", "vmfir.{D} $vf{ft},$vi{fs}", "dest ft fs isvi"),
    ("ILWR", "vilwr.{F} $vi{ft},($vi{fs})", "single vi ft fs"),
    ("ISWR", "viswr.{F} $vi{ft},($vi{fs})", "single vi ft fs"),
    ("RNEXT", "vrnext.{D} $vf{ft},$R", "dest ft"),
    ("RGET", "vrget.{D} $vf{ft},$R", "dest ft"),
    ("RINIT", "vrinit $R,$vf{fs}{fsf}", "fs fsf"),
    ("RXOR", "vrxor $R,$vf{fs}{fsf}", "fs fsf"),
]


def operands(index, used):
    """Distinct values per row, so that a field in the wrong place shows."""
    used = used.split()
    vi = "vi" in used
    op = {"dest": 0, "ft": 0, "fs": 0, "fd": 0, "ftf": 0, "fsf": 0, "imm": 0}
    reg = (lambda k: (k % 15) + 1) if vi else (lambda k: (k % 31) + 1)
    if "dest" in used:
        op["dest"] = (index * 7) % 15 + 1
    if "single" in used:
        op["dest"] = 8 >> (index % 4)
    if "ft" in used:
        op["ft"] = (reg if "itvi" not in used else (lambda k: (k % 15) + 1))(3 + 7 * index)
    if "fs" in used:
        op["fs"] = (reg if "isvi" not in used else (lambda k: (k % 15) + 1))(5 + 11 * index)
    if "fd" in used:
        op["fd"] = reg(9 + 13 * index)
    if "ftf" in used:
        op["ftf"] = index % 4
    if "fsf" in used:
        op["fsf"] = (index + 1) % 4
    if "imm5" in used:
        op["imm"] = (index * 5) % 32 - 16
    return op


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = [(name, tpl, used, "Upper") for name, tpl, used in ROWS] + [(name, tpl, used, "Lower") for name, tpl, used in LOWER]
    values = []
    lines = []
    for i, (name, tpl, used, half) in enumerate(rows):
        op = operands(i, used)
        text = tpl.format(D=dest_text(op["dest"]), F=dest_text(op["dest"]), fd=op["fd"], fs=op["fs"], ft=op["ft"],
                          ftf=FIELDS[op["ftf"]], fsf=FIELDS[op["fsf"]], imm=op["imm"])
        values.append((name, half, op))
        lines.append(text)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "macro.s")
        obj = os.path.join(tmp, "macro.o")
        with open(src, "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["mipsel-linux-gnu-as", "-march=r5900", src, "-o", obj], check=True)
        dump = subprocess.run(["mipsel-linux-gnu-objdump", "-d", obj], check=True, capture_output=True, text=True).stdout
    words = [int(m.group(1), 16) for m in re.finditer(r"^\s*[0-9a-f]+:\s+([0-9a-f]{8})\s", dump, re.M)]
    words = words[:len(values)]
    assert len(words) == len(values), "objdump listed %d words for %d lines" % (len(words), len(values))
    out = ["// Generated by make_vu_macro_words.py from the GNU assembler's COP2 macro forms; do not edit.",
           "// mnemonic, half, dest, ft, fs, fd, ftf, fsf, imm, assembled macro word"]
    for (name, half, op), word, text in zip(values, words, lines):
        out.append('{"%s", VuHalf::%s, {%d, %d, %d, %d, %d, %d, %d}, 0x%08x},  // %s' % (
            name, half, op["dest"], op["ft"], op["fs"], op["fd"], op["ftf"], op["fsf"], op["imm"], word, text))
    with open(os.path.join(here, "VuMacroWords.inc"), "w") as f:
        f.write("\n".join(out) + "\n")


main()
