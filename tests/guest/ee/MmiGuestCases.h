/* The multimedia instructions the guest program MmiGuest runs, shared with the host test (C, C++
   and assembly). Every case runs on one input block: rs in $8, rt in $9, HI, LO, and rd ($10)
   before the instruction; it leaves rd, HI and LO (three quadwords) in the result buffer. */
#ifndef MMI_GUEST_CASES_H
#define MMI_GUEST_CASES_H

/* Checked against SSE2 on the host, on pseudo-random input blocks. RST: rd, rs, rt; RT: rd, rt;
   SH: rd, rt and a shift amount. */
#define MMI_SSE_CASES(RST, RT, SH) \
	RST(PADDW, paddw) RST(PSUBW, psubw) RST(PCGTW, pcgtw) RST(PMAXW, pmaxw) RST(PADDH, paddh) \
	RST(PSUBH, psubh) RST(PCGTH, pcgth) RST(PMAXH, pmaxh) RST(PADDB, paddb) RST(PSUBB, psubb) \
	RST(PCGTB, pcgtb) RST(PEXTLW, pextlw) RST(PPACW, ppacw) RST(PADDSH, paddsh) RST(PSUBSH, psubsh) \
	RST(PEXTLH, pextlh) RST(PPACH, ppach) RST(PADDSB, paddsb) RST(PSUBSB, psubsb) RST(PEXTLB, pextlb) \
	RST(PPACB, ppacb) RST(PCEQW, pceqw) RST(PMINW, pminw) RST(PADSBH, padsbh) RST(PCEQH, pceqh) \
	RST(PMINH, pminh) RST(PCEQB, pceqb) RST(PEXTUW, pextuw) RST(PADDUH, padduh) RST(PSUBUH, psubuh) \
	RST(PEXTUH, pextuh) RST(PADDUB, paddub) RST(PSUBUB, psubub) RST(PEXTUB, pextub) RST(PINTH, pinth) \
	RST(PCPYLD, pcpyld) RST(PAND, pand) RST(PXOR, pxor) RST(PINTEH, pinteh) RST(PCPYUD, pcpyud) \
	RST(POR, por) RST(PNOR, pnor) RST(PMULTH, pmulth) RST(PMADDH, pmaddh) RST(PMSUBH, pmsubh) \
	RST(PHMADH, phmadh) RST(PMULTUW, pmultuw) \
	RT(PABSH, pabsh) RT(PEXEH, pexeh) RT(PREVH, prevh) RT(PEXEW, pexew) RT(PROT3W, prot3w) \
	RT(PEXCH, pexch) RT(PCPYH, pcpyh) RT(PEXCW, pexcw) \
	SH(PSLLH, psllh, 3) SH(PSRLH, psrlh, 15) SH(PSRAH, psrah, 7) SH(PSLLW, psllw, 31) \
	SH(PSRLW, psrlw, 1) SH(PSRAW, psraw, 17) SH(PSRAH, psrah, 0)

#define MMI_GUEST_ROUNDS 16
#define MMI_COUNT_ONE(...) +1
#define MMI_SSE_COUNT (0 MMI_SSE_CASES(MMI_COUNT_ONE, MMI_COUNT_ONE, MMI_COUNT_ONE))

/* Hand cases, run once each, in this order (see the table below): the instruction, then whether
   it writes r0 instead of $10 (the rd = 0 rule; the result quadword is then r0 itself). */
#define MMI_HAND_CASES(CASE, ZERO) \
	CASE(paddsw $10 MMI_COMMA $8 MMI_COMMA $9) \
	CASE(psubsw $10 MMI_COMMA $8 MMI_COMMA $9) \
	CASE(plzcw $10 MMI_COMMA $8) \
	CASE(qfsrv $10 MMI_COMMA $8 MMI_COMMA $9) \
	CASE(pmfhl.lw $10) \
	CASE(pmfhl.uw $10) \
	CASE(pmfhl.slw $10) \
	CASE(pmfhl.lh $10) \
	CASE(pmfhl.sh $10) \
	CASE(pdivbw $8 MMI_COMMA $9) \
	CASE(pmaddw $10 MMI_COMMA $8 MMI_COMMA $9) \
	ZERO(paddw $0 MMI_COMMA $8 MMI_COMMA $9) \
	ZERO(pmulth $0 MMI_COMMA $8 MMI_COMMA $9) \
	ZERO(madd $0 MMI_COMMA $8 MMI_COMMA $9)

/* QFSRV runs with SA = 4 bytes. */
#define MMI_GUEST_QFSRV_SA 4

#ifndef __ASSEMBLER__
#include <stdint.h>

/* Quadwords as four words, lowest first: inputs rs, rt, HI, LO, rd; results rd, HI, LO. */
struct MmiHandCase
{
	uint32_t in[5][4];
	uint32_t out[3][4];
};

#define MMI_Q_ZERO { 0, 0, 0, 0 }
#define MMI_Q_FILL { 0x11111111, 0x22222222, 0x33333333, 0x44444444 }
#define MMI_LO_PMFHL { 0x80000000, 0x11111111, 0x7fffffff, 0x00012345 }
#define MMI_HI_PMFHL { 0, 0x22222222, 0xffffffff, 0xfffe0000 }

static const struct MmiHandCase mmiHandCases[] = {
	/* PADDSW saturates each word */
	{ { { 0x7fffffff, 0x80000000, 1, 0x7fffffff }, { 1, 0xffffffff, 2, 0x80000000 }, MMI_Q_FILL, MMI_Q_FILL, MMI_Q_ZERO },
		{ { 0x7fffffff, 0x80000000, 3, 0xffffffff }, MMI_Q_FILL, MMI_Q_FILL } },
	/* PSUBSW */
	{ { { 0x80000000, 0x7fffffff, 5, 0 }, { 1, 0xffffffff, 7, 0x80000000 }, MMI_Q_FILL, MMI_Q_FILL, MMI_Q_ZERO },
		{ { 0x80000000, 0x7fffffff, 0xfffffffe, 0x7fffffff }, MMI_Q_FILL, MMI_Q_FILL } },
	/* PLZCW: leading sign bits minus one of words 0 and 1; rd words 2-3 stay */
	{ { { 0, 0x0000ffff, 5, 6 }, MMI_Q_ZERO, MMI_Q_FILL, MMI_Q_FILL, { 1, 2, 0xcafe0001, 0xcafe0002 } },
		{ { 31, 15, 0xcafe0001, 0xcafe0002 }, MMI_Q_FILL, MMI_Q_FILL } },
	/* QFSRV by 4 bytes: bytes 4-15 of rt, then bytes 0-3 of rs */
	{ { { 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c }, { 0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c },
		  MMI_Q_FILL, MMI_Q_FILL, MMI_Q_ZERO },
		{ { 0x07060504, 0x0b0a0908, 0x0f0e0d0c, 0x13121110 }, MMI_Q_FILL, MMI_Q_FILL } },
	/* PMFHL.LW */
	{ { MMI_Q_ZERO, MMI_Q_ZERO, MMI_HI_PMFHL, MMI_LO_PMFHL, MMI_Q_FILL },
		{ { 0x80000000, 0, 0x7fffffff, 0xffffffff }, MMI_HI_PMFHL, MMI_LO_PMFHL } },
	/* PMFHL.UW */
	{ { MMI_Q_ZERO, MMI_Q_ZERO, MMI_HI_PMFHL, MMI_LO_PMFHL, MMI_Q_FILL },
		{ { 0x11111111, 0x22222222, 0x00012345, 0xfffe0000 }, MMI_HI_PMFHL, MMI_LO_PMFHL } },
	/* PMFHL.SLW: HI:LO saturated to 32 bits, sign-extended */
	{ { MMI_Q_ZERO, MMI_Q_ZERO, MMI_HI_PMFHL, MMI_LO_PMFHL, MMI_Q_FILL },
		{ { 0x7fffffff, 0, 0x80000000, 0xffffffff }, MMI_HI_PMFHL, MMI_LO_PMFHL } },
	/* PMFHL.LH: low halves of LO.w0, LO.w1, HI.w0, HI.w1, LO.w2, LO.w3, HI.w2, HI.w3 */
	{ { MMI_Q_ZERO, MMI_Q_ZERO, MMI_HI_PMFHL, MMI_LO_PMFHL, MMI_Q_FILL },
		{ { 0x11110000, 0x22220000, 0x2345ffff, 0x0000ffff }, MMI_HI_PMFHL, MMI_LO_PMFHL } },
	/* PMFHL.SH: the same words saturated to 16 bits */
	{ { MMI_Q_ZERO, MMI_Q_ZERO, MMI_HI_PMFHL, MMI_LO_PMFHL, MMI_Q_FILL },
		{ { 0x7fff8000, 0x7fff0000, 0x7fff7fff, 0x8000ffff }, MMI_HI_PMFHL, MMI_LO_PMFHL } },
	/* PDIVBW: every word of rs by rt.h0 = 7; quotients in LO, remainders in HI; rd stays */
	{ { { 100, 0xffffff9c, 0x80000000, 7 }, { 0xffff0007, 0x7777, 0x8888, 0x9999 }, MMI_Q_FILL, MMI_Q_FILL, MMI_Q_FILL },
		{ MMI_Q_FILL, { 2, 0xfffffffe, 0xfffffffe, 0 }, { 14, 0xfffffff2, 0xedb6db6e, 1 } } },
	/* PMADDW: HI:LO with the unsigned low half plus the products of words 0 and 2 */
	{ { { 0, 0, 3, 0 }, { 0x1234, 0, 0xfffffffc, 0 }, { 1, 0, 0xffffffff, 0 }, { 0x80000000, 0, 0xfffffffe, 0 }, MMI_Q_ZERO },
		{ { 0x80000000, 1, 0xfffffff2, 0xffffffff }, { 1, 0, 0xffffffff, 0xffffffff }, { 0x80000000, 0xffffffff, 0xfffffff2, 0xffffffff } } },
	/* PADDW to r0: nothing changes */
	{ { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, MMI_Q_FILL, MMI_Q_FILL, MMI_Q_ZERO }, { MMI_Q_ZERO, MMI_Q_FILL, MMI_Q_FILL } },
	/* PMULTH to r0: HI and LO still receive the products */
	{ { { 0x00020001, 0x00040003, 0xffff0005, 0x7fff8000 }, { 0x00020003, 0x00050004, 0x00030002, 0x80008000 }, MMI_Q_FILL, MMI_Q_FILL, MMI_Q_ZERO },
		{ MMI_Q_ZERO, { 12, 20, 0x40000000, 0xc0008000 }, { 3, 4, 10, 0xfffffffd } } },
	/* MADD to r0: HI:LO += rs.w0 * rt.w0 */
	{ { { 0xfffffffd, 0, 0, 0 }, { 0x7fffffff, 0, 0, 0 }, MMI_Q_ZERO, { 10, 0, 0x5555, 0 }, MMI_Q_ZERO },
		{ MMI_Q_ZERO, { 0xfffffffe, 0xffffffff, 0, 0 }, { 0x8000000d, 0xffffffff, 0x5555, 0 } } },
};

#define MMI_HAND_COUNT (sizeof(mmiHandCases) / sizeof(mmiHandCases[0]))

/* Layout of the result buffer: MMI_GUEST_ROUNDS rounds of an input block (five quadwords) and
   three quadwords per SSE case; then three quadwords per hand case. */
#define MMI_INPUT_QUADS 5
#define MMI_RESULT_QUADS 3
#endif

#endif
