// The lower-word dispatch and the translators of the integer ALU, the flag readers and setters
// and the branches, with the analysis they share (VI reads, writes and the branch VI delay).
#include "MicroVuCompile.h"

#include "Utilities/Console.h"
#include "vu/VuOps.h"
#include "vu/VuRegisters.h"

#include <algorithm>

#define MVU_DECLARE_OP(name, ...) void mVU_##name(MicroVuInstance& mvu, int pass);
VU_LOWER_OPS(MVU_DECLARE_OP)
VU_LOWER_SPECIAL1_OPS(MVU_DECLARE_OP)
VU_LOWER_SPECIAL2_OPS(MVU_DECLARE_OP)
#undef MVU_DECLARE_OP

namespace
{
	xMem32 Word(const void* address)
	{
		return xMem32::FromAddress(reinterpret_cast<uptr>(address));
	}
	xMem16 Half(const void* address)
	{
		return xMem16::FromAddress(reinterpret_cast<uptr>(address));
	}

	u32 code(MicroVuInstance& mvu) { return mVUrec(mvu).code; }
	u32 fieldId(u32 c) { return (c >> 6) & 15; }
	u32 fieldIs(u32 c) { return (c >> 11) & 15; }
	u32 fieldIt(u32 c) { return (c >> 16) & 15; }
	// Bits 6-10 as a signed number: the left shift puts bit 10 in the sign position, so field 31
	// reads as -1.
	s32 imm5(u32 c) { return static_cast<s32>(c << 21) >> 27; }
	s32 imm11(u32 c) { return static_cast<s32>(c << 21) >> 21; }
	u32 imm12(u32 c) { return ((c >> 21) & 1) << 11 | (c & 0x7FF); }
	u32 imm15(u32 c) { return ((c >> 21) & 15) << 11 | (c & 0x7FF); }
	u32 imm24(u32 c) { return c & 0xFFFFFF; }

	const void* viHome(MicroVuInstance& mvu, u32 reg)
	{
		return &mVUregs(mvu).VI[reg & 15];
	}

	// eax = VI[reg] (XOR for VI0).
	void loadVi(MicroVuInstance& mvu, const xReg32& to, u32 reg)
	{
		// Both forms clear the upper half of the register. The 32-bit XORs in the equality tests
		// and the branches count on that.
		if (reg)
			xForm_MOVZX.EmitRegMem16(to, Half(viHome(mvu, reg)));
		else
			xForm_XOR.EmitRegReg(to, to);
	}

	// A delayed operand takes the value that mVUemitViWrite saved before overwriting the register,
	// not the register's present one.
	void loadViOrBackup(MicroVuInstance& mvu, const xReg32& to, u32 reg, bool delayed)
	{
		if (delayed && reg)
			xForm_MOV.EmitRegMem(to, Word(&mvu.viBackupValue));
		else
			loadVi(mvu, to, reg);
	}

	// The table of the 128 lower opcodes and the tables below it.
	struct LowerTables
	{
		MicroVuOp lower[128];
		MicroVuOp special[64];
		std::array<std::array<MicroVuOp, 32>, 4> sub;
	};

	void mVUspecial(MicroVuInstance& mvu, int pass);
	void mVUsub(MicroVuInstance& mvu, int pass);

	LowerTables buildLowerTables()
	{
		LowerTables t;
		std::fill(std::begin(t.lower), std::end(t.lower), mVUundefined);
		std::fill(std::begin(t.special), std::end(t.special), mVUundefined);
		std::array<MicroVuOp, 128> bySubIndex;
		bySubIndex.fill(mVUundefined);
#define MVU_LOWER_ENTRY(name, slot, ...) t.lower[slot] = mVU_##name;
#define MVU_SPECIAL_ENTRY(name, slot, ...) t.special[slot] = mVU_##name;
#define MVU_SUB_ENTRY(name, slot, ...) bySubIndex[slot] = mVU_##name;
		VU_LOWER_OPS(MVU_LOWER_ENTRY)
		VU_LOWER_SPECIAL1_OPS(MVU_SPECIAL_ENTRY)
		VU_LOWER_SPECIAL2_OPS(MVU_SUB_ENTRY)
#undef MVU_LOWER_ENTRY
#undef MVU_SPECIAL_ENTRY
#undef MVU_SUB_ENTRY
		t.lower[0x40] = mVUspecial;
		// Low six bits 0x3C to 0x3F all lead to the sub tables, where bits 0-1 pick one of four:
		// 0x3D goes to sub[1].
		for (int slot = 0x3C; slot < 0x40; slot++)
			t.special[slot] = mVUsub;
		t.sub = vuSplitSubTables(bySubIndex);
		return t;
	}

	const LowerTables& lowerTables()
	{
		static const LowerTables tables = buildLowerTables();
		return tables;
	}

	void mVUspecial(MicroVuInstance& mvu, int pass)
	{
		lowerTables().special[code(mvu) & 0x3F](mvu, pass);
	}

	void mVUsub(MicroVuInstance& mvu, int pass)
	{
		const u32 c = code(mvu);
		lowerTables().sub[c & 3][(c >> 6) & 31](mvu, pass);
	}

	// ---------------------------------------------------------------------------------
	// Integer ALU

	enum class IntOp
	{
		Add,
		Sub,
		And,
		Or
	};

	// Is is the left operand, in EAX, and It the right one, in ECX. The arithmetic is 16 bits wide
	// and wraps: 0xFFFF + 2 stores 1.
	void integerRegs(MicroVuInstance& mvu, int pass, IntOp op)
	{
		const u32 c = code(mvu), id = fieldId(c), is = fieldIs(c), it = fieldIt(c);
		if (pass == MicroVuPassAnalyse)
		{
			// Reads are recorded even when Id is 0, because a pending VI can stall the pair though
			// the operation itself is dropped.
			mVUanalyseViRead(mvu, is);
			mVUanalyseViRead(mvu, it);
			if (!id)
				mVUpair(mvu).skipLower = 1;
			else
				mVUanalyseViWrite(mvu, id, 1);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		// x - x is 0 whatever the register holds. Further down, equal operands of AND and OR need
		// no instruction after the load, and ADD doubles AX.
		if (op == IntOp::Sub && it == is)
		{
			xForm_XOR.EmitRegReg(eax, eax);
		}
		else
		{
			loadVi(mvu, eax, is);
			if (it == is && op == IntOp::Add)
				xForm_ADD.EmitRegReg(ax, ax);
			else if (it != is)
			{
				loadVi(mvu, ecx, it);
				switch (op)
				{
				case IntOp::Add: xForm_ADD.EmitRegReg(ax, cx); break;
				case IntOp::Sub: xForm_SUB.EmitRegReg(ax, cx); break;
				case IntOp::And: xForm_AND.EmitRegReg(ax, cx); break;
				case IntOp::Or: xForm_OR.EmitRegReg(ax, cx); break;
				}
			}
		}
		mVUemitViWrite(mvu, id, ax);
	}

	// IADDI, IADDIU, ISUBIU: It = Is + or - imm.
	void integerImm(MicroVuInstance& mvu, int pass, s32 imm, bool subtract, bool recordConstant)
	{
		const u32 c = code(mvu), is = fieldIs(c), it = fieldIt(c);
		if (pass == MicroVuPassAnalyse)
		{
			mVUanalyseViRead(mvu, is);
			if (!it)
			{
				mVUpair(mvu).skipLower = 1;
				return;
			}
			mVUanalyseViWrite(mvu, it, 1);
			// VI0 is 0, so the result is the immediate and is known now. This has to follow
			// mVUanalyseViWrite, which clears the register's valid mark.
			if (recordConstant && !is)
				mVUrec(mvu).viConst[it] = {1, imm};
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		loadVi(mvu, eax, is);
		if (subtract)
			xForm_SUB.EmitRegImm(ax, imm);
		else
			xForm_ADD.EmitRegImm(ax, imm);
		mVUemitViWrite(mvu, it, ax);
	}

	// ---------------------------------------------------------------------------------
	// Flags

	const void* clipHome(MicroVuInstance& mvu, u32 instance)
	{
		// Instances 0-3 live in the recompiler's own copies; a larger number, such as the 0xFF
		// that macro mode sets, addresses VI18 itself.
		return instance < 4 ? static_cast<const void*>(&mvu.clipFlagInstances[instance])
							: static_cast<const void*>(&mVUregs(mvu).VI[VU_REG_CLIP]);
	}

	// The status or MAC update that a flag read at the current pair sees is kept.
	void lookBackForUpdate(MicroVuInstance& mvu, bool mac)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		// Walks back pair by pair; sum counts the pairs passed plus their stall cycles. Without
		// stalls it is 0 at the pair just before and reaches 3 at the fourth one back, the first
		// that can qualify. A stall of 3 on the current pair makes the pair right before it
		// qualify.
		u32 n = rec.pairCount, sum = 0, pc = rec.curPC;
		while (n > 0)
		{
			sum += mVUpairAt(mvu, pc).cycles;
			pc = (pc - 2) & mvu.progWordMask;
			MicroVuPairInfo& earlier = mVUpairAt(mvu, pc);
			// The nearest pair that qualifies ends the search, as it hides older updates. A MAC
			// read searches by status.doFlag as well and then switches on mac.doFlag for that
			// pair.
			if (earlier.status.doFlag && sum >= 3)
			{
				if (mac)
					earlier.mac.doFlag = 1;
				else
					earlier.status.keep = 1;
				break;
			}
			n--;
			sum++;
		}
	}

	// With fewer than four pairs before it, a read may see a flag from before the block, so the
	// block then demands an exact match of that flag on entry: bit 1 status, 2 MAC, 4 clip.
	void markExactEntry(MicroVuInstance& mvu, u8 bit)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		if (rec.pairCount < 4)
			rec.curBlock->entryState.needExactMatch |= bit;
	}

	enum class StatusRead
	{
		And,
		Or,
		Eq
	};

	// Analysis records the VI write and which earlier update must be kept; the emit pass reads the
	// instance that status.readInst names, so that number has to be settled before it.
	void statusReader(MicroVuInstance& mvu, int pass, StatusRead kind)
	{
		const u32 c = code(mvu), it = fieldIt(c);
		MicroVuCompileRecord& rec = mVUrec(mvu);
		if (pass == MicroVuPassLookAhead)
		{
			rec.curState.needExactMatch |= 1;
			return;
		}
		MicroVuPairInfo& pair = mVUpair(mvu);
		if (pass == MicroVuPassAnalyse)
		{
			pair.viFromFlags = 1;
			if (!it)
			{
				pair.skipLower = 1;
				return;
			}
			mVUanalyseViWrite(mvu, it, 1);
			rec.statusFlagHack = 0;
			pair.lowerFirst = 1;
			lookBackForUpdate(mvu, false);
			markExactEntry(mvu, 1);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		const xReg32 status = mVUstatusReg(pair.status.readInst);
		if (kind == StatusRead::Eq)
		{
			xForm_MOV.EmitRegReg(eax, status);
			// Each group holds one flag's four lanes: ZS 0xF, SS 0xF0, Z 0xF00 and S 0xF000. One
			// set lane fills its group, so 0x200 becomes 0xF00 and the compare no longer depends
			// on which lane raised the flag.
			for (s32 group : {0xF00, 0xF000, 0xF, 0xF0})
			{
				xForm_TEST.EmitRegImm(eax, group);
				const xPendingJump none(1, xCond_E);
				xForm_OR.EmitRegImm(eax, group);
				none.SetTarget(1);
			}
			xForm_XOR.EmitRegImm(eax, static_cast<s32>(mVUstatusFromVu(imm12(c))));
			// Turns zero into 1 and a small nonzero value into 0 without a jump: 0 - 1 is
			// 0xFFFFFFFF, whose top bit is 1, while 5 - 1 is 4.
			xForm_SUB.EmitRegImm(eax, 1);
			xForm_SHR.EmitRegImm(eax, 31);
		}
		else
		{
			xForm_MOV.EmitRegReg(ecx, status);
			// AND and OR work on the 12-bit form, in which the immediate is already written; the
			// equality test converts the immediate instead.
			mVUemitStatusToVu(eax, ecx);
			if (kind == StatusRead::And)
				xForm_AND.EmitRegImm(eax, static_cast<s32>(imm12(c)));
			else
				xForm_OR.EmitRegImm(eax, static_cast<s32>(imm12(c)));
		}
		mVUemitViWrite(mvu, it, ax);
	}

	enum class MacRead
	{
		And,
		Or,
		Eq
	};

	void macReader(MicroVuInstance& mvu, int pass, MacRead kind)
	{
		const u32 c = code(mvu), it = fieldIt(c), is = fieldIs(c);
		MicroVuCompileRecord& rec = mVUrec(mvu);
		if (pass == MicroVuPassLookAhead)
		{
			rec.curState.needExactMatch |= 2;
			return;
		}
		MicroVuPairInfo& pair = mVUpair(mvu);
		if (pass == MicroVuPassAnalyse)
		{
			pair.viFromFlags = 1;
			mVUanalyseViRead(mvu, is);
			if (!it)
			{
				pair.skipLower = 1;
				return;
			}
			mVUanalyseViWrite(mvu, it, 1);
			pair.lowerFirst = 1;
			lookBackForUpdate(mvu, true);
			markExactEntry(mvu, 2);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		xForm_MOVZX.EmitRegMem16(eax, Half(&mvu.macFlagInstances[pair.mac.readInst]));
		loadVi(mvu, ecx, is);
		switch (kind)
		{
		case MacRead::And: xForm_AND.EmitRegReg(ax, cx); break;
		case MacRead::Or: xForm_OR.EmitRegReg(ax, cx); break;
		case MacRead::Eq:
			xForm_XOR.EmitRegReg(eax, ecx);
			xForm_SUB.EmitRegImm(eax, 1);
			xForm_SHR.EmitRegImm(eax, 31);
			break;
		}
		mVUemitViWrite(mvu, it, ax);
	}

	enum class ClipRead
	{
		And,
		Or,
		Eq,
		Get
	};

	void clipReader(MicroVuInstance& mvu, int pass, ClipRead kind)
	{
		const u32 c = code(mvu);
		const u32 target = kind == ClipRead::Get ? fieldIt(c) : 1;
		MicroVuCompileRecord& rec = mVUrec(mvu);
		if (pass == MicroVuPassLookAhead)
		{
			rec.curState.needExactMatch |= 4;
			return;
		}
		MicroVuPairInfo& pair = mVUpair(mvu);
		if (pass == MicroVuPassAnalyse)
		{
			pair.lowerFirst = 1;
			pair.viFromFlags = 1;
			markExactEntry(mvu, 4);
			if (target)
				mVUanalyseViWrite(mvu, target, 1);
			else
				pair.skipLower = 1;
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		xForm_MOV.EmitRegMem(eax, Word(clipHome(mvu, pair.clip.readInst)));
		switch (kind)
		{
		case ClipRead::And:
			// A nonzero masked value carries into bit 24: 1 + 0xFFFFFF is 0x1000000, which shifts
			// to 1, while 0 stays below it and gives 0.
			xForm_AND.EmitRegImm(eax, static_cast<s32>(imm24(c)));
			xForm_ADD.EmitRegImm(eax, 0xFFFFFF);
			xForm_SHR.EmitRegImm(eax, 24);
			break;
		case ClipRead::Or:
			// Only 0xFFFFFF + 1 reaches bit 24, so the result is 1 when all 24 bits are set. The
			// top byte of the clip word has to be 0 for this.
			xForm_OR.EmitRegImm(eax, static_cast<s32>(imm24(c)));
			xForm_ADD.EmitRegImm(eax, 1);
			xForm_SHR.EmitRegImm(eax, 24);
			break;
		case ClipRead::Eq:
			xForm_XOR.EmitRegImm(eax, static_cast<s32>(imm24(c)));
			xForm_SUB.EmitRegImm(eax, 1);
			xForm_SHR.EmitRegImm(eax, 31);
			break;
		case ClipRead::Get:
			xForm_AND.EmitRegImm(eax, 0xFFF);
			break;
		}
		mVUemitViWrite(mvu, target, ax);
	}

	// ---------------------------------------------------------------------------------
	// Branches

	bool isConditional(u32 kind)
	{
		// This and the comparisons in branchAnalysis rest on the order of the enum: unconditional
		// relative branches, then IBEQ to IBNE, then the register jumps.
		return kind >= MicroVuBranch_IBEQ && kind <= MicroVuBranch_IBNE;
	}

	// The pair after the branch's destination, for a branch whose delay slot holds a branch.
	u32 afterTarget(MicroVuInstance& mvu)
	{
		// The mask wraps the address within micro memory and needs microMemSize to be a power of
		// two. With 0x1000 bytes, a target of 0xFF8 gives 0.
		return (mVUbranchTarget(mvu) + 8) & (mvu.microMemSize - 8);
	}

	void branchAnalysis(MicroVuInstance& mvu, u32 kind)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		const u32 c = code(mvu);
		const bool relative = kind <= MicroVuBranch_IBNE;
		// An offset of 1 leads to the pair after the delay slot, where execution goes anyway, so
		// the branch is dropped. BAL with a link register still has to write it.
		if (relative && imm11(c) == 1 && (kind != MicroVuBranch_BAL || fieldIt(c) == 0))
		{
			if (DevelLogEnabled)
				ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: Branch Optimization", mvu.index);
			pair.skipLower = 1;
			return;
		}
		rec.branch = kind;
		pair.branchType = kind;
		const bool readsIs = kind >= MicroVuBranch_IBEQ;
		const bool readsIt = kind == MicroVuBranch_IBEQ || kind == MicroVuBranch_IBNE;
		if (readsIs)
			mVUanalyseViRead(mvu, fieldIs(c));
		if (readsIt)
			mVUanalyseViRead(mvu, fieldIt(c));
		// Only a branch that doesn't wait can see the value from before a recent VI write, so a
		// stalling pair skips the search.
		if (isConditional(kind) && !pair.cycles)
		{
			if (readsIs)
				mVUbranchViDelay(mvu, fieldIs(c), pair.viDelayS);
			if (readsIt)
				mVUbranchViDelay(mvu, fieldIt(c), pair.viDelayT);
		}
		if (rec.pairCount > 0 && (!isConditional(kind) || !pair.cycles))
		{
			// When the pair before holds a branch too, this one sits in its delay slot. Both are
			// marked, and the emit pass then stores explicit targets for them in firstBranchTarget
			// and secondBranchTarget.
			MicroVuPairInfo& prev = mVUpairAt(mvu, rec.curPC - 2);
			if (prev.branchType)
			{
				prev.firstOfTwo = 1;
				pair.secondOfTwo = 1;
				rec.curState.needExactMatch |= 7;
				rec.curState.blockType = 2;
				if (DevelLogEnabled)
					ConsoleWarning(DevelConsole, "microVU%d Warning: Branch in Branch delay slot! [%04x]", mvu.index,
						mVUpairAddress(mvu));
			}
		}
		if ((kind == MicroVuBranch_BAL || kind == MicroVuBranch_JALR) && fieldIt(c))
			mVUanalyseViWrite(mvu, fieldIt(c), 1);
	}

	void writeLink(MicroVuInstance& mvu)
	{
		const u32 it = fieldIt(code(mvu));
		if (!it)
			return;
		// The link is the pair after the delay slot, counted in pairs: a BAL at 0x100 stores 0x110
		// / 8 = 0x22, which JR turns back into bytes with its shift by 3.
		const u32 link = ((mVUpairAddress(mvu) + 16) / 8) & (mvu.microMemSize / 8 - 1);
		xForm_MOV.EmitRegImm(edx, static_cast<s32>(link), true);
		mVUemitViWrite(mvu, it, dx);
	}

	void storeTargets(MicroVuInstance& mvu)
	{
		const MicroVuPairInfo& pair = mVUpair(mvu);
		// The pair at the first target serves as the second branch's delay slot, so flow resumes
		// one pair after it if the second branch isn't taken.
		if (pair.firstOfTwo)
			xForm_MOV.EmitMemImm(Word(&mvu.firstBranchTarget), static_cast<s32>(afterTarget(mvu)));
		if (pair.secondOfTwo)
			xForm_MOV.EmitMemImm(Word(&mvu.secondBranchTarget), static_cast<s32>(mVUbranchTarget(mvu)));
	}

	// The analysis and look-ahead passes of every branch; true for the pass that emits.
	bool branchPassEmits(MicroVuInstance& mvu, int pass, u32 kind)
	{
		if (pass == MicroVuPassAnalyse)
			branchAnalysis(mvu, kind);
		else if (pass == MicroVuPassLookAhead)
			mVUrec(mvu).branch = kind;
		return pass == MicroVuPassEmit;
	}

	void unconditional(MicroVuInstance& mvu, int pass, u32 kind)
	{
		if (!branchPassEmits(mvu, pass, kind))
			return;
		if (kind == MicroVuBranch_BAL)
			writeLink(mvu);
		storeTargets(mvu);
	}

	// Reduces the test to comparing one value with 0: Is XOR It for IBEQ and IBNE, Is alone for
	// the others. When two branches are adjacent, the outcome is also settled here, by choosing
	// the targets.
	void conditional(MicroVuInstance& mvu, int pass, u32 kind, xCondCode taken)
	{
		if (!branchPassEmits(mvu, pass, kind))
			return;
		const u32 c = code(mvu);
		const MicroVuPairInfo& pair = mVUpair(mvu);
		loadViOrBackup(mvu, eax, fieldIs(c), pair.viDelayS);
		if (kind == MicroVuBranch_IBEQ || kind == MicroVuBranch_IBNE)
		{
			const u32 it = fieldIt(c);
			if (it && pair.viDelayT)
				xForm_XOR.EmitRegMem(eax, Word(&mvu.viBackupValue));
			else if (it)
			{
				xForm_MOVZX.EmitRegMem16(ecx, Half(viHome(mvu, it)));
				xForm_XOR.EmitRegReg(eax, ecx);
			}
		}
		// The second of two branches leaves branchValue alone, since the first one may have stored
		// its own there.
		if (!pair.secondOfTwo)
			xForm_MOV.EmitMemReg(Word(&mvu.branchValue), eax);
		if (pair.firstOfTwo)
		{
			xForm_MOV.EmitMemImm(Word(&mvu.firstBranchTarget), static_cast<s32>(afterTarget(mvu)));
			// The compare is 16 bits wide because VI values are signed for the ordered conditions:
			// 0xFFFF counts as -1 and takes IBLTZ, though EAX holds 65535.
			xForm_CMP.EmitRegImm(ax, 0);
			const xPendingJump skip(1, taken);
			// Not taken: the second branch runs after the pair behind this delay slot.
			xForm_MOV.EmitMemImm(Word(&mvu.firstBranchTarget),
				static_cast<s32>((mVUpairAddress(mvu) + 24) & (mvu.microMemSize - 8)));
			skip.SetTarget(1);
		}
		if (pair.secondOfTwo)
		{
			// The taken target is stored first and the jump keeps it. Otherwise flow goes on where
			// the first branch led, so that resume address replaces it.
			xForm_MOV.EmitMemImm(Word(&mvu.secondBranchTarget), static_cast<s32>(mVUbranchTarget(mvu)));
			xForm_CMP.EmitRegImm(ax, 0);
			const xPendingJump skip(1, taken);
			xForm_MOV.EmitRegMem(eax, Word(&mvu.firstBranchTarget));
			xForm_MOV.EmitMemReg(Word(&mvu.secondBranchTarget), eax);
			skip.SetTarget(1);
		}
	}

	void jump(MicroVuInstance& mvu, int pass, u32 kind)
	{
		if (!branchPassEmits(mvu, pass, kind))
			return;
		const MicroVuPairInfo& pair = mVUpair(mvu);
		const u32 is = fieldIs(code(mvu));
		loadVi(mvu, eax, is);
		// VI registers hold targets in pairs, so 0x22 becomes byte address 0x110. With Is = VI0
		// EAX is 0 already.
		if (is)
		{
			xForm_SHL.EmitRegImm(eax, 3);
			xForm_AND.EmitRegImm(eax, static_cast<s32>(mvu.microMemSize - 8));
		}
		xForm_MOV.EmitMemReg(Word(&mvu.branchValue), eax);
		if (pair.secondOfTwo)
			xForm_MOV.EmitMemReg(Word(&mvu.secondBranchTarget), eax);
		if (pair.firstOfTwo)
		{
			xForm_MOV.EmitRegReg(ecx, eax);
			xForm_ADD.EmitRegImm(ecx, 8);
			xForm_AND.EmitRegImm(ecx, static_cast<s32>(mvu.microMemSize - 8));
			xForm_MOV.EmitMemReg(Word(&mvu.firstBranchTarget), ecx);
		}
		// The link comes last: with Is and It the same register, the jump has to use the old
		// value.
		if (kind == MicroVuBranch_JALR)
			writeLink(mvu);
	}
}

// -------------------------------------------------------------------------------------
// Shared analysis

void mVUlower(MicroVuInstance& mvu, int pass)
{
	lowerTables().lower[code(mvu) >> 25](mvu, pass);
}

void mVUundefined(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		mVUpair(mvu).illegalOp = 1;
	else if (pass == MicroVuPassEmit)
		ConsoleError(MainConsole, "microVU%d: Unknown Micro VU opcode called (%x) [%04x]\n", mvu.index ? 1 : 0, code(mvu),
			mVUpairAddress(mvu));
}

void mVUanalyseViRead(MicroVuInstance& mvu, u32 reg)
{
	reg &= 15;
	if (!reg)
		return;
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPairInfo& pair = mVUpair(mvu);
	pair.cycles = std::max(pair.cycles, rec.curState.viStall[reg]);
	// Two read slots, filled in order, with the second element as the used mark; a third read
	// would replace the second.
	u8* slot = pair.viRead1[1] ? pair.viRead2 : pair.viRead1;
	slot[0] = static_cast<u8>(reg);
	slot[1] = 1;
}

void mVUanalyseViWrite(MicroVuInstance& mvu, u32 reg, u8 latency)
{
	reg &= 15;
	if (!reg)
		return;
	MicroVuCompileRecord& rec = mVUrec(mvu);
	MicroVuPairInfo& pair = mVUpair(mvu);
	rec.viConst[reg].valid = 0;
	rec.opTemp.viReg = static_cast<u8>(reg);
	rec.opTemp.viStall = latency;
	pair.viWritten = static_cast<u8>(reg);
	pair.viWriteDelayed = latency;
}

void mVUemitViWrite(MicroVuInstance& mvu, u32 reg, const xReg16& value)
{
	reg &= 15;
	if (!reg)
		return;
	// mVUbranchViDelay sets this mark when a later branch needs the old value, so the analysis
	// must have reached that branch before this pair is emitted. The old value is saved before the
	// store, through ECX when the new one is in DX and through EDX otherwise, so the new one
	// survives.
	if (mVUpair(mvu).viBackupHere)
	{
		const xReg32 saved = value == dx ? ecx : edx;
		xForm_MOVZX.EmitRegMem16(saved, Half(viHome(mvu, reg)));
		xForm_MOV.EmitMemReg(Word(&mvu.viBackupValue), saved);
	}
	xForm_MOV.EmitMemReg(Half(viHome(mvu, reg)), value);
}

u32 mVUbranchTarget(MicroVuInstance& mvu)
{
	// The offset counts pairs from the delay slot: at 0x100 an offset of -2 gives 0x108 - 0x10 =
	// 0xF8.
	return (mVUpairAddress(mvu) + 8 + 8 * imm11(code(mvu))) & (mvu.microMemSize - 8);
}

// Finds the unbroken run of pairs before the branch, four at most, that write reg. The branch sees
// the value from before that run, so its oldest pair gets viBackupHere. If the pairs 1 and 2 back
// write VI3 and the one 3 back doesn't, the pair 2 back saves VI3.
void mVUbranchViDelay(MicroVuInstance& mvu, u32 reg, u8& out)
{
	reg &= 15;
	if (!reg)
		return;
	MicroVuCompileRecord& rec = mVUrec(mvu);
	u32 run = 0;
	u32 earliest = rec.curPC;
	bool atStart = false;
	for (u32 step = 1; step <= 4; step++)
	{
		if (step > rec.pairCount)
		{
			atStart = true;
			break;
		}
		const u32 pc = (rec.curPC - 2 * step) & mvu.progWordMask;
		const MicroVuPairInfo& earlier = mVUpairAt(mvu, pc);
		if (earlier.viWritten != reg || !earlier.viWriteDelayed)
			break;
		if (earlier.viFromFlags)
		{
			if (run && DevelLogEnabled)
				ConsoleWarning(DevelConsole, "microVU%d: Warning Branch VI-Delay with Read Flags Set (%d) [%04x]", mvu.index,
					run, mVUpairAddress(mvu));
			break;
		}
		run++;
		earliest = pc;
	}
	// The run reaches the block's start and the entry state says this register is already backed
	// up, so viBackupValue is valid on entry and no pair here is told to overwrite it.
	if (atStart && rec.curBlock->entryState.viBackup == reg)
	{
		out = 1;
		if (run == 1 && DevelLogEnabled)
			ConsoleWarning(DevelConsole, "microVU%d: Warning Branch VI-Delay with small block (%d) [%04x]", mvu.index, run,
				mVUpairAddress(mvu));
	}
	if (!run)
		return;
	if (!out)
	{
		mVUpairAt(mvu, earliest).viBackupHere = 1;
		out = 1;
	}
	if (DevelLogEnabled)
		ConsoleWriteLineColored(DevelConsole, 1, "microVU%d: Branch VI-Delay (%d) [%04x]", mvu.index, run, mVUpairAddress(mvu));
}

// -------------------------------------------------------------------------------------
// Translators

void mVU_IADD(MicroVuInstance& mvu, int pass) { integerRegs(mvu, pass, IntOp::Add); }
void mVU_ISUB(MicroVuInstance& mvu, int pass) { integerRegs(mvu, pass, IntOp::Sub); }
void mVU_IAND(MicroVuInstance& mvu, int pass) { integerRegs(mvu, pass, IntOp::And); }
void mVU_IOR(MicroVuInstance& mvu, int pass) { integerRegs(mvu, pass, IntOp::Or); }
void mVU_IADDI(MicroVuInstance& mvu, int pass) { integerImm(mvu, pass, imm5(code(mvu)), false, true); }
void mVU_IADDIU(MicroVuInstance& mvu, int pass) { integerImm(mvu, pass, static_cast<s32>(imm15(code(mvu))), false, true); }
void mVU_ISUBIU(MicroVuInstance& mvu, int pass) { integerImm(mvu, pass, static_cast<s32>(imm15(code(mvu))), true, false); }

void mVU_FSAND(MicroVuInstance& mvu, int pass) { statusReader(mvu, pass, StatusRead::And); }
void mVU_FSOR(MicroVuInstance& mvu, int pass) { statusReader(mvu, pass, StatusRead::Or); }
void mVU_FSEQ(MicroVuInstance& mvu, int pass) { statusReader(mvu, pass, StatusRead::Eq); }

void mVU_FSSET(MicroVuInstance& mvu, int pass)
{
	MicroVuPairInfo& pair = mVUpair(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		pair.setsStatus = 1;
		pair.viFromFlags = 1;
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	const u32 imm = imm12(code(mvu));
	const u32 sticky = mVUstatusFromVu(imm & 0xFC0);
	const xReg32 write = mVUstatusReg(pair.status.writeInst);
	// With no flag update from the upper word and no division flags due, the write instance hasn't
	// been filled for this pair, so it starts as a copy of the previous one.
	if (!pair.status.doFlag && !pair.divFlagDue && write != mVUstatusReg(pair.status.prevInst))
		xForm_MOV.EmitRegReg(write, mVUstatusReg(pair.status.prevInst));
	// Keeps bits 8-19, the current flags, and clears the sticky bits on both sides of them, which
	// the immediate then sets anew.
	xForm_AND.EmitRegImm(write, 0xFFF00);
	if (sticky)
		xForm_OR.EmitRegImm(write, static_cast<s32>(sticky));
}

void mVU_FMAND(MicroVuInstance& mvu, int pass) { macReader(mvu, pass, MacRead::And); }
void mVU_FMOR(MicroVuInstance& mvu, int pass) { macReader(mvu, pass, MacRead::Or); }
void mVU_FMEQ(MicroVuInstance& mvu, int pass) { macReader(mvu, pass, MacRead::Eq); }

void mVU_FCAND(MicroVuInstance& mvu, int pass) { clipReader(mvu, pass, ClipRead::And); }
void mVU_FCOR(MicroVuInstance& mvu, int pass) { clipReader(mvu, pass, ClipRead::Or); }
void mVU_FCEQ(MicroVuInstance& mvu, int pass) { clipReader(mvu, pass, ClipRead::Eq); }
void mVU_FCGET(MicroVuInstance& mvu, int pass) { clipReader(mvu, pass, ClipRead::Get); }

void mVU_FCSET(MicroVuInstance& mvu, int pass)
{
	MicroVuPairInfo& pair = mVUpair(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		pair.clip.doFlag = 1;
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	// The 24-bit immediate replaces the whole clip word, which leaves its top byte 0, as the FCOR
	// test needs.
	xForm_MOV.EmitMemImm(Word(clipHome(mvu, pair.clip.writeInst)), static_cast<s32>(imm24(code(mvu))));
}

void mVU_B(MicroVuInstance& mvu, int pass) { unconditional(mvu, pass, MicroVuBranch_B); }
void mVU_BAL(MicroVuInstance& mvu, int pass) { unconditional(mvu, pass, MicroVuBranch_BAL); }
void mVU_IBEQ(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBEQ, xCond_E); }
void mVU_IBNE(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBNE, xCond_NE); }
void mVU_IBGEZ(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBGEZ, xCond_GE); }
void mVU_IBGTZ(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBGTZ, xCond_G); }
void mVU_IBLEZ(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBLEZ, xCond_LE); }
void mVU_IBLTZ(MicroVuInstance& mvu, int pass) { conditional(mvu, pass, MicroVuBranch_IBLTZ, xCond_L); }
void mVU_JR(MicroVuInstance& mvu, int pass) { jump(mvu, pass, MicroVuBranch_JR); }
void mVU_JALR(MicroVuInstance& mvu, int pass) { jump(mvu, pass, MicroVuBranch_JALR); }
