// Translators of the integer arithmetic, logical and set-on-less-than instructions. They
// never raise the overflow exception: ADD and ADDU (and the other pairs) translate alike.
// Generated code works on eeRegs with EAX and EDX as scratch; known operands become
// immediates and known results stay in eeConstValues.
#include "x86/ee/RecTemplates.h"
#include "x86/ee/RecTranslators.h"

#include "x86/ee/EeRecCompiler.h"

namespace
{
	// Host register numbers for the emitter calls. In the 64-bit generators EAX carries the low
	// word and EDX the high one. The compare generators instead use EAX for the 0 or 1 result, and
	// the two-register ones load operand words into EDX.
	const int A = eax.Id, D = edx.Id;

	// Stores EAX and EDX as r's two words, then notes both registers as copies of them, so that a
	// later load or an operand swap can use the registers instead of memory.
	void storePair(int r)
	{
		xMOV_m32_r32(eeGprLo(r), A);
		xMOV_m32_r32(eeGprHi(r), D);
		eeHostCopyNote(A, r, 0);
		eeHostCopyNote(D, r, 1);
	}

	void loadPair(int r)
	{
		eeLoadGprWord(A, r, 0);
		eeLoadGprWord(D, r, 1);
	}

	// The known source and the variable one of a one-known generator.
	int knownOf(bool rsKnown) { return rsKnown ? eeRs() : eeRt(); }
	int variableOf(bool rsKnown) { return rsKnown ? eeRt() : eeRs(); }

	// ---- ADD, ADDU

	void addConst() { eeConstSetSext32(eeRd(), eeConstLo(eeRs()) + eeConstLo(eeRt())); }

	// One generator serves both one-known cases because addition commutes.
	void addOne(bool rsKnown)
	{
		const int k = knownOf(rsKnown), v = variableOf(rsKnown), rd = eeRd();
		eeLoadGprWord(A, v, 0);
		if (eeConstLo(k) != 0)
			xADD_r32_imm32(A, eeConstLo(k));
		// The flag is true only when rd's low word in memory is already the result: rd is the
		// source and the constant adds nothing. The upper word may still differ from the sign of
		// the low one.
		eeGprStoreEaxSignExtended(rd, v == rd && eeConstLo(k) == 0);
	}

	void addNeither(u32)
	{
		const int rs = eeRs(), rt = eeRt();
		// Addition commutes: the source a host register still holds is the one loaded.
		const bool swap = eeHostCopyHolds(rt, 0) && !eeHostCopyHolds(rs, 0);
		eeLoadGprWord(A, swap ? rt : rs, 0);
		if (rs == rt)
			xADD_r32_r32(A, A);
		else
			eeAluGprWord(xForm_ADD.Group, A, swap ? rs : rt, 0);
		eeGprStoreEaxSignExtended(eeRd(), false);
	}

	// ---- DADD, DADDU

	void daddConst() { eeConstSet(eeRd(), eeConst64(eeRs()) + eeConst64(eeRt())); }

	// The low ADD must stand directly before the high ADC, which takes its carry. Adding 1 to
	// 0x00000001_FFFFFFFF leaves 0 in the low word with carry set, and the high word becomes 2.
	void daddOne(bool rsKnown)
	{
		const int k = knownOf(rsKnown), v = variableOf(rsKnown), rd = eeRd();
		const bool zero = eeConst64(k) == 0;
		// In place the sum is made in memory without a scratch register, and a zero constant emits
		// nothing at all.
		if (v == rd)
		{
			if (!zero)
			{
				xADD_m32_imm32(eeGprLo(rd), eeConstLo(k));
				xADC_m32_imm32(eeGprHi(rd), eeConstHi(k));
			}
			return;
		}
		loadPair(v);
		if (!zero)
		{
			xADD_r32_imm32(A, eeConstLo(k));
			xADC_r32_imm32(D, eeConstHi(k));
		}
		storePair(rd);
	}

	void daddNeither(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		// c is loaded first, d is rd whenever rd is a source.
		const int c = rd == rt ? rs : rt;
		// With rd == rt, d is rt; otherwise d is rs, which covers rd == rs. The test rd == d below
		// thus catches both in-place forms.
		const int d = rd == rt ? rt : rs;
		xMOV_r32_m32(A, eeGprLo(c));
		if (rd == rs && rs == rt)
		{
			// Doubling in place: SHLD shifts the high word left and brings in bit 31 of the old
			// low word, held in EAX; only then is the low word shifted. 0x00000000_80000001 gives
			// high 1 and low 2.
			xForm_SHLD.EmitMemRegImm(eeMem32(eeGprHi(rd)), eax, 1);
			xSHL_m32_imm8(eeGprLo(rd), 1);
			return;
		}
		xMOV_r32_m32(D, eeGprHi(c));
		if (rd == d)
		{
			xADD_m32_r32(eeGprLo(rd), A);
			xForm_ADC.EmitMemReg(eeMem32(eeGprHi(rd)), edx);
			return;
		}
		// Here rs == rt and rd is another register, so the loaded pair is doubled without a second
		// read of memory.
		if (c == d)
		{
			xADD_r32_r32(A, A);
			xForm_ADC.EmitRegReg(edx, edx);
		}
		else
		{
			xADD_r32_m32(A, eeGprLo(d));
			xADC_r32_m32(D, eeGprHi(d));
		}
		storePair(rd);
	}

	// ---- SUB, SUBU

	void subConst() { eeConstSetSext32(eeRd(), eeConstLo(eeRs()) - eeConstLo(eeRt())); }

	// Subtraction does not commute, so the constant has to be loaded as the minuend, and SUB gets
	// its own generator for each known side.
	void subRsKnown(u32)
	{
		xMOV_r32_imm32(A, eeConstLo(eeRs()));
		eeAluGprWord(xForm_SUB.Group, A, eeRt(), 0);
		eeGprStoreEaxSignExtended(eeRd(), false);
	}

	void subRtKnown(u32)
	{
		const int rs = eeRs(), rd = eeRd();
		const u32 k = eeConstLo(eeRt());
		eeLoadGprWord(A, rs, 0);
		if (k != 0)
			xSUB_r32_imm32(A, k);
		// As in addOne, the low word is already in place only when rd is rs and nothing was
		// subtracted.
		eeGprStoreEaxSignExtended(rd, rs == rd && k == 0);
	}

	void zeroPair(int r)
	{
		xMOV_m32_imm32(eeGprLo(r), 0);
		xMOV_m32_imm32(eeGprHi(r), 0);
	}

	void subNeither(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		// x - x is zero whatever x holds, so no operand is read.
		if (rs == rt)
		{
			zeroPair(rd);
			return;
		}
		eeLoadGprWord(A, rs, 0);
		eeAluGprWord(xForm_SUB.Group, A, rt, 0);
		eeGprStoreEaxSignExtended(rd, false);
	}

	// ---- DSUB, DSUBU

	void dsubConst() { eeConstSet(eeRd(), eeConst64(eeRs()) - eeConst64(eeRt())); }

	void dsubRsKnown(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		// Negates a 64-bit value in place. NEG of the low word sets carry unless that word was 0,
		// ADC adds the carry to the high word, and the second NEG negates the sum. For 1 the low
		// word becomes 0xFFFFFFFF, the high word goes 0, 1, 0xFFFFFFFF, and the result is -1.
		if (eeConst64(rs) == 0 && rd == rt)
		{
			xForm_NEG.EmitMem(eeMem32(eeGprLo(rd)));
			xADC_m32_imm32(eeGprHi(rd), 0);
			xForm_NEG.EmitMem(eeMem32(eeGprHi(rd)));
			return;
		}
		xMOV_r32_imm32(A, eeConstLo(rs));
		xMOV_r32_imm32(D, eeConstHi(rs));
		// Both words of rt are read before storePair writes, so rd may be rt here.
		xSUB_r32_m32(A, eeGprLo(rt));
		xForm_SBB.EmitRegMem(edx, eeMem32(eeGprHi(rt)));
		storePair(rd);
	}

	void dsubRtKnown(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		if (rd == rs)
		{
			xSUB_m32_imm32(eeGprLo(rd), eeConstLo(rt));
			// SBB takes the borrow of the SUB just before it. The cast only changes the type: a
			// high word of 0xFFFFFFFF is passed as -1, the same bits.
			xForm_SBB.EmitMemImm(eeMem32(eeGprHi(rd)), static_cast<s32>(eeConstHi(rt)));
			return;
		}
		loadPair(rs);
		if (eeConst64(rt) != 0)
		{
			xSUB_r32_imm32(A, eeConstLo(rt));
			xForm_SBB.EmitRegImm(edx, static_cast<s32>(eeConstHi(rt)));
		}
		storePair(rd);
	}

	void dsubNeither(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		if (rs == rt)
		{
			zeroPair(rd);
			return;
		}
		// rd is the minuend and can be reduced in memory. When rd is rt instead, the path below
		// computes in registers and overwrites rt only after both its words are read.
		if (rd == rs)
		{
			loadPair(rt);
			xSUB_m32_r32(eeGprLo(rd), A);
			xForm_SBB.EmitMemReg(eeMem32(eeGprHi(rd)), edx);
			return;
		}
		loadPair(rs);
		xSUB_r32_m32(A, eeGprLo(rt));
		xForm_SBB.EmitRegMem(edx, eeMem32(eeGprHi(rt)));
		storePair(rd);
	}

	// ---- AND, OR, XOR, NOR: per 32-bit word

	enum Logic
	{
		// The values double as the operation number given to recLogicOpRegImm and
		// recLogicOpMemImm. LogicNor does not reach them: its generators emit an OR and then a
		// NOT.
		LogicAnd = 0,
		LogicOr = 1,
		LogicXor = 2,
		LogicNor = 3,
	};

	u64 logicFold(int kind, u64 s, u64 t)
	{
		switch (kind)
		{
		case LogicAnd: return s & t;
		case LogicOr: return s | t;
		case LogicXor: return s ^ t;
		default: return ~(s | t);
		}
	}

	template <int Kind>
	void logicConst()
	{
		eeConstSet(eeRd(), logicFold(Kind, eeConst64(eeRs()), eeConst64(eeRt())));
	}

	// One word w (0 low, 1 high) of the one-known forms, mask m = the known word.
	void logicOneWord(int kind, int v, int rd, int w, u32 m)
	{
		// The two words are handled apart, since a mask may be trivial in one only. AND with
		// 0x00000000_FFFFFFFF keeps the low word as it is and just writes 0 to the high one.
		const uptr dst = w ? eeGprHi(rd) : eeGprLo(rd);
		const int op = kind == LogicNor ? LogicOr : kind;
		// The mask that leaves the word unchanged, and the one that fixes the result.
		const u32 identity = kind == LogicAnd ? 0xFFFFFFFFu : 0;
		if (kind == LogicAnd && m == 0)
		{
			xMOV_m32_imm32(dst, 0);
			return;
		}
		if (kind == LogicOr && m == 0xFFFFFFFFu)
		{
			xMOV_m32_imm32(dst, 0xFFFFFFFFu);
			return;
		}
		// In place, an identity mask emits no operation. NOR with 0 is then a lone NOT, and AND
		// with all ones is nothing.
		if (v == rd)
		{
			if (m != identity)
				recLogicOpMemImm(op, dst, m);
			if (kind == LogicNor)
				xNOT_m32(dst);
			return;
		}
		eeLoadGprWord(A, v, w);
		if (m != identity)
			recLogicOpRegImm(op, m);
		if (kind == LogicNor)
			xNOT_r32(A);
		xMOV_m32_r32(dst, A);
	}

	template <int Kind>
	void logicOne(bool rsKnown)
	{
		const int k = knownOf(rsKnown), v = variableOf(rsKnown), rd = eeRd();
		logicOneWord(Kind, v, rd, 0, eeConstLo(k));
		logicOneWord(Kind, v, rd, 1, eeConstHi(k));
	}

	// NOR falls to the default OR; the caller must invert the result afterwards. The same holds
	// for logicOpMemReg.
	void logicOpRegMem(int kind, uptr address)
	{
		switch (kind)
		{
		case LogicAnd: xAND_r32_m32(A, address); break;
		case LogicXor: xXOR_r32_m32(A, address); break;
		default: xOR_r32_m32(A, address); break;
		}
	}

	void logicOpMemReg(int kind, uptr address)
	{
		switch (kind)
		{
		case LogicAnd: xAND_m32_r32(address, A); break;
		case LogicXor: xXOR_m32_r32(address, A); break;
		default: xOR_m32_r32(address, A); break;
		}
	}

	// Reached from logicNeither when rs == rt or when rd is one of the sources. Bitwise results
	// carry nothing between words, so storing the low word first cannot disturb the high one.
	void logicNeitherWord(int kind, int rs, int rt, int rd, int w)
	{
		auto at = [w](int r) { return w ? eeGprHi(r) : eeGprLo(r); };
		const bool inPlace = rd == rs || rd == rt;
		const int other = rd == rs ? rt : rs;
		if (kind == LogicXor && rs == rt)
		{
			xMOV_m32_imm32(at(rd), 0);
			return;
		}
		// With all three the same register, AND and OR leave the value as it is, and only NOR has
		// work to do.
		if (rd == rs && rs == rt)
		{
			if (kind == LogicNor)
				xNOT_m32(at(rd));
			return;
		}
		// rd already holds one operand, so the other is loaded and combined straight into memory;
		// the order does not matter to these operations.
		if (inPlace)
		{
			xMOV_r32_m32(A, at(other));
			logicOpMemReg(kind, at(rd));
			if (kind == LogicNor)
				xNOT_m32(at(rd));
			return;
		}
		xMOV_r32_m32(A, at(rs));
		if (rs != rt)
			logicOpRegMem(kind, at(rt));
		if (kind == LogicNor)
			xNOT_r32(A);
		xMOV_m32_r32(at(rd), A);
	}

	template <int Kind>
	void logicNeither(u32)
	{
		const int rs = eeRs(), rt = eeRt(), rd = eeRd();
		const int group = Kind == LogicAnd ? xForm_AND.Group : Kind == LogicXor ? xForm_XOR.Group : xForm_OR.Group;
		// Pairs with rs == rt are left out, because logicNeitherWord has shorter forms for them.
		// For example, 0xFFFFFFFF_80000000 AND 0x00000000_7FFFFFFF has low word 0, whose sign
		// gives the correct upper word 0.
		if (rs != rt && eeGprIsSignExtended(rs) && eeGprIsSignExtended(rt))
		{
			// The upper words are the lower ones' signs, and so is the result's.
			const bool swap = Kind != LogicNor && eeHostCopyHolds(rt, 0) && !eeHostCopyHolds(rs, 0);
			eeLoadGprWord(A, swap ? rt : rs, 0);
			eeAluGprWord(group, A, swap ? rs : rt, 0);
			if (Kind == LogicNor)
				xNOT_r32(A);
			eeGprStoreEaxSignExtended(rd, false);
			return;
		}
		if (rs != rt && rd != rs && rd != rt)
		{
			// Both words at once, so that the result stays in EAX and EDX for the next reader.
			const bool swap = Kind != LogicNor && eeHostCopyHolds(rt, 0) && !eeHostCopyHolds(rs, 0);
			const int first = swap ? rt : rs, second = swap ? rs : rt;
			loadPair(first);
			eeAluGprWord(group, A, second, 0);
			eeAluGprWord(group, D, second, 1);
			if (Kind == LogicNor)
			{
				xNOT_r32(A);
				xNOT_r32(D);
			}
			storePair(rd);
			return;
		}
		logicNeitherWord(Kind, eeRs(), eeRt(), eeRd(), 0);
		logicNeitherWord(Kind, eeRs(), eeRt(), eeRd(), 1);
	}

	// ---- SLT, SLTU

	void sltConst(bool isSigned)
	{
		const int rs = eeRs(), rt = eeRt();
		// The same bits order differently by signedness: with all ones in rs and 1 in rt, SLT
		// gives 1 (-1 < 1) and SLTU gives 0.
		const bool less = isSigned ? static_cast<s64>(eeConst64(rs)) < static_cast<s64>(eeConst64(rt))
								   : eeConst64(rs) < eeConst64(rt);
		eeConstSet(eeRd(), less ? 1 : 0);
	}

	// EAX = 1; high words compared (signed or unsigned), then the low words unsigned. The
	// compare sequence is emitted by emitCompares, which returns the three jump fields.
	struct SltJumps
	{
		// Taken when the high words alone prove "less"; EAX keeps its 1.
		u8* toEnd;
		// Taken when the high words alone prove "not less"; it lands on the clearing of EAX.
		u8* toClear;
		// Taken when the high words are equal and the low words prove "less". If it is not taken,
		// control falls into the clearing.
		u8* lowToEnd;
	};

	// Must follow the last compare directly, as the "not less" case falls through into it. The
	// jumps have 8-bit displacements, so the code between a jump and its target has to stay within
	// 127 bytes.
	void sltFinish(const SltJumps& j, int rd)
	{
		xPatchJump8(j.toClear);
		xMOV_r32_imm32(A, 0);
		xPatchJump8(j.toEnd);
		xPatchJump8(j.lowToEnd);
		xMOV_m32_r32(eeGprLo(rd), A);
		xMOV_m32_imm32(eeGprHi(rd), 0);
		eeHostCopyNote(A, rd, 0);
		eeGprNoteSignExtended(rd);
	}

	// rd = the condition as 0 or 1 after a compare that left EAX free (SETcc into AL).
	void setFromCompare(const xSetccForm& set, int rd)
	{
		// SETcc writes AL only, so the caller must have zeroed EAX beforehand, and before the
		// compare, because XOR changes the flags.
		set.EmitReg8(al);
		xMOV_m32_r32(eeGprLo(rd), A);
		xMOV_m32_imm32(eeGprHi(rd), 0);
		eeHostCopyNote(A, rd, 0);
		eeGprNoteSignExtended(rd);
	}

	void sltNeither(bool isSigned)
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeGprIsSignExtended(rs) && eeGprIsSignExtended(rt))
		{
			// Sign-extended words order as their lower words do, signed or unsigned.
			xXOR_r32_r32(A, A);
			eeLoadGprWord(D, rs, 0);
			eeAluGprWord(xForm_CMP.Group, D, rt, 0);
			setFromCompare(isSigned ? xForm_SETL : xForm_SETB, eeRd());
			return;
		}
		SltJumps j;
		eeLoadGprWord(D, rs, 1);
		xMOV_r32_imm32(A, 1);
		eeAluGprWord(xForm_CMP.Group, D, rt, 1);
		j.toEnd = isSigned ? xJL_rel8(0) : xJB_rel8(0);
		j.toClear = isSigned ? xJG_rel8(0) : xJA_rel8(0);
		// Reached with equal high words. The low words carry no sign, so they compare unsigned
		// even for SLT: 0x00000001_80000000 is not less than 0x00000001_00000001, though a signed
		// compare of the low words would say so.
		eeLoadGprWord(D, rs, 0);
		eeAluGprWord(xForm_CMP.Group, D, rt, 0);
		j.lowToEnd = xJB_rel8(0);
		sltFinish(j, eeRd());
	}

	// rs < k with rs variable (rtKnown), or k < rt with rt variable (mirrored conditions).
	void sltOne(bool isSigned, bool rsKnown)
	{
		const int k = knownOf(rsKnown), v = variableOf(rsKnown);
		SltJumps j;
		xMOV_r32_imm32(A, 1);
		eeCmpGprWordImm(v, 1, eeConstHi(k));
		if (!rsKnown)
		{
			j.toEnd = isSigned ? xJL_rel8(0) : xJB_rel8(0);
			j.toClear = isSigned ? xJG_rel8(0) : xJA_rel8(0);
			eeCmpGprWordImm(v, 0, eeConstLo(k));
			j.lowToEnd = xJB_rel8(0);
		}
		else
		{
			// The variable stands first in the compare, so k < rt is tested as rt > k and each
			// condition is mirrored. With k = 5 and rt = 7 the high words are equal, 7 is above 5,
			// and EAX stays 1.
			j.toEnd = isSigned ? xJG_rel8(0) : xJA_rel8(0);
			j.toClear = isSigned ? xJL_rel8(0) : xJB_rel8(0);
			eeCmpGprWordImm(v, 0, eeConstLo(k));
			j.lowToEnd = xJA_rel8(0);
		}
		sltFinish(j, eeRd());
	}

	// ---- immediate forms

	void addiConst() { eeConstSetSext32(eeRt(), eeConstLo(eeRs()) + eeSimm()); }

	void addiVariable(u32)
	{
		const int rs = eeRs(), rt = eeRt();
		eeLoadGprWord(A, rs, 0);
		if (eeImm() != 0)
			xADD_r32_imm32(A, eeSimm());
		eeGprStoreEaxSignExtended(rt, false);
	}

	// Upper word of the immediate once sign-extended to 64 bits: 0xFFFF gives 0xFFFFFFFF, 0x7FFF
	// gives 0.
	u32 simmHigh() { return (eeImm() & 0x8000) ? 0xFFFFFFFFu : 0; }

	void daddiConst()
	{
		eeConstSet(eeRt(), eeConst64(eeRs()) + static_cast<u64>(static_cast<s64>(static_cast<s32>(eeSimm()))));
	}

	// A negative immediate needs its upper word of ones. Adding -1 to 0x00000001_00000000 gives
	// low 0xFFFFFFFF without carry, and high 1 + 0xFFFFFFFF = 0.
	void daddiVariable(u32)
	{
		const int rs = eeRs(), rt = eeRt();
		if (rt == rs)
		{
			xADD_m32_imm32(eeGprLo(rt), eeSimm());
			xADC_m32_imm32(eeGprHi(rt), simmHigh());
			return;
		}
		loadPair(rs);
		if (eeImm() != 0)
		{
			xADD_r32_imm32(A, eeSimm());
			xADC_r32_imm32(D, simmHigh());
		}
		storePair(rt);
	}

	void sltiConst(bool isSigned)
	{
		const u64 s = eeConst64(eeRs());
		// The immediate is sign-extended for SLTIU too, and only then compared unsigned. 0xFFFF
		// thus becomes the largest 64-bit value, and any other rs is less than it.
		const u64 imm = static_cast<u64>(static_cast<s64>(static_cast<s32>(eeSimm())));
		const bool less = isSigned ? static_cast<s64>(s) < static_cast<s64>(imm) : s < imm;
		eeConstSet(eeRt(), less ? 1 : 0);
	}

	void sltiVariable(bool isSigned)
	{
		const int rs = eeRs(), rt = eeRt();
		// The immediate is sign-extended as well, so comparing the low words settles both the
		// signed and the unsigned order.
		if (eeGprIsSignExtended(rs))
		{
			xXOR_r32_r32(A, A);
			eeCmpGprWordImm(rs, 0, eeSimm());
			setFromCompare(isSigned ? xForm_SETL : xForm_SETB, rt);
			return;
		}
		SltJumps j;
		xMOV_r32_imm32(A, 1);
		eeCmpGprWordImm(rs, 1, simmHigh());
		j.toEnd = isSigned ? xJL_rel8(0) : xJB_rel8(0);
		j.toClear = isSigned ? xJG_rel8(0) : xJA_rel8(0);
		eeCmpGprWordImm(rs, 0, eeSimm());
		j.lowToEnd = xJB_rel8(0);
		xPatchJump8(j.toClear);
		// XOR may change the flags here because all the conditional jumps are already behind it.
		xXOR_r32_r32(A, A);
		xPatchJump8(j.toEnd);
		xPatchJump8(j.lowToEnd);
		xMOV_m32_r32(eeGprLo(rt), A);
		xMOV_m32_imm32(eeGprHi(rt), 0);
		eeGprNoteSignExtended(rt);
	}

	void andiConst() { eeConstSet(eeRt(), eeConstLo(eeRs()) & eeImm()); }

	// The immediate is zero-extended, so rs's upper word never matters and the result lies in 0 to
	// 0xFFFF. Its upper word of 0 is therefore also its sign extension.
	void andiVariable(u32)
	{
		const int rs = eeRs(), rt = eeRt();
		if (eeImm() == 0)
		{
			zeroPair(rt);
			return;
		}
		eeLoadGprWord(A, rs, 0);
		xAND_r32_imm32(A, eeImm());
		xMOV_m32_r32(eeGprLo(rt), A);
		xMOV_m32_imm32(eeGprHi(rt), 0);
		eeHostCopyNote(A, rt, 0);
		eeGprNoteSignExtended(rt);
	}

	template <int Kind>
	void orxoriConst()
	{
		// The immediate widens with zeros, so the upper word of rs passes through unchanged.
		eeConstSet(eeRt(), logicFold(Kind, eeConst64(eeRs()), eeImm()));
	}

	template <int Kind>
	void orxoriVariable(u32)
	{
		const int rs = eeRs(), rt = eeRt();
		// ORing or XORing 0 is a plain move, and nothing at all when rt is rs.
		if (eeImm() == 0)
		{
			if (rt != rs)
			{
				loadPair(rs);
				storePair(rt);
			}
			return;
		}
		// The immediate leaves the upper word and the sign as they were.
		const bool signExtended = eeGprIsSignExtended(rs);
		if (rt == rs)
		{
			eeLoadGprWord(A, rs, 0);
			recLogicOpRegImm(Kind, eeImm());
			xMOV_m32_r32(eeGprLo(rt), A);
			eeHostCopyNote(A, rt, 0);
		}
		else
		{
			loadPair(rs);
			// Only EAX is changed; EDX takes the upper word across untouched.
			recLogicOpRegImm(Kind, eeImm());
			storePair(rt);
		}
		if (signExtended)
			eeGprNoteSignExtended(rt);
	}

	constexpr u32 UseAlu = EeUse_ReadS | EeUse_ReadT | EeUse_WriteD;

	// Adapts a generator taking the known side as a bool to the callback shape of the templates,
	// whose u32 argument is ignored. rtKnownOf is its counterpart for the other side.
	template <void (*One)(bool)>
	void rsKnownOf(u32)
	{
		One(true);
	}

	template <void (*One)(bool)>
	void rtKnownOf(u32)
	{
		One(false);
	}

	template <int Kind>
	void logicOneBool(bool rsKnown)
	{
		logicOne<Kind>(rsKnown);
	}

	template <int Kind>
	void logicEntry()
	{
		eeTemplateRdRsRt(logicConst<Kind>, rsKnownOf<logicOneBool<Kind>>, rtKnownOf<logicOneBool<Kind>>,
			logicNeither<Kind>, UseAlu);
	}

	// This wrapper and the ones below fix the signedness at compile time, so that one shared
	// generator can be passed as a callback for both the signed and the unsigned instruction.
	template <bool Signed>
	void sltConstOf()
	{
		sltConst(Signed);
	}

	template <bool Signed>
	void sltOneOf(bool rsKnown)
	{
		sltOne(Signed, rsKnown);
	}

	template <bool Signed>
	void sltNeitherOf(u32)
	{
		sltNeither(Signed);
	}

	template <bool Signed>
	void sltiConstOf()
	{
		sltiConst(Signed);
	}

	template <bool Signed>
	void sltiVariableOf(u32)
	{
		sltiVariable(Signed);
	}
}

namespace R5900Rec
{
	// The generators go in the order both known, rs known, rt known, neither. A swapped pair would
	// take the constant of a register whose value is not known.
	void ADD() { eeTemplateRdRsRt(addConst, rsKnownOf<addOne>, rtKnownOf<addOne>, addNeither, UseAlu); }
	void DADD() { eeTemplateRdRsRt(daddConst, rsKnownOf<daddOne>, rtKnownOf<daddOne>, daddNeither, UseAlu); }
	void SUB() { eeTemplateRdRsRt(subConst, subRsKnown, subRtKnown, subNeither, UseAlu); }
	void DSUB() { eeTemplateRdRsRt(dsubConst, dsubRsKnown, dsubRtKnown, dsubNeither, UseAlu); }
	void AND() { logicEntry<LogicAnd>(); }
	void OR() { logicEntry<LogicOr>(); }
	void XOR() { logicEntry<LogicXor>(); }
	void NOR() { logicEntry<LogicNor>(); }
	void SLT()
	{
		eeTemplateRdRsRt(sltConstOf<true>, rsKnownOf<sltOneOf<true>>, rtKnownOf<sltOneOf<true>>, sltNeitherOf<true>, UseAlu);
	}
	void SLTU()
	{
		eeTemplateRdRsRt(sltConstOf<false>, rsKnownOf<sltOneOf<false>>, rtKnownOf<sltOneOf<false>>, sltNeitherOf<false>,
			UseAlu);
	}
	// The immediate forms need two generators only, for rs known and rs variable, and their result
	// goes to rt.
	void ADDI() { eeTemplateRtRsImm(addiConst, addiVariable); }
	void DADDI() { eeTemplateRtRsImm(daddiConst, daddiVariable); }
	void SLTI() { eeTemplateRtRsImm(sltiConstOf<true>, sltiVariableOf<true>); }
	void SLTIU() { eeTemplateRtRsImm(sltiConstOf<false>, sltiVariableOf<false>); }
	void ANDI() { eeTemplateRtRsImm(andiConst, andiVariable); }
	void ORI() { eeTemplateRtRsImm(orxoriConst<LogicOr>, orxoriVariable<LogicOr>); }
	void XORI() { eeTemplateRtRsImm(orxoriConst<LogicXor>, orxoriVariable<LogicXor>); }
}
