// Emitted code run in place: ALU results and flags against host arithmetic, flag-keeping
// against flag-changing forms, LEA values, and jumps at the short/near boundary.
#include "EmitterHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

using namespace EmitterHarness;

namespace
{
	// The ALU test alone emits 12,528 cases into one page: 87 combinations of group, size, shape
	// and carry times 144 value pairs. That leaves about 334 bytes for each load, operation and
	// store, so more values or shapes may need a larger page.
	constexpr size_t LargePage = 4 * 1024 * 1024;

	u32 WidthMask(int size)
	{
		return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
	}

	// 8-bit Ids 4-7 are ah, ch, dh, bh: bits 8-15 of eax, ecx, edx, ebx.
	int ContainerOf(int size, int id)
	{
		return size == 1 ? (id & 3) : id;
	}

	int ShiftOf(int size, int id)
	{
		return size == 1 && id >= 4 ? 8 : 0;
	}

	// Shifts the container down before masking, so a high-byte Id works like the others: with eax
	// = 0x1234, Id 4 at size 1 gives 0x12.
	u32 ReadPart(const u32* regs, int size, int id)
	{
		return (regs[ContainerOf(size, id)] >> ShiftOf(size, id)) & WidthMask(size);
	}

	// Replaces just the named part and keeps the rest of the container: writing 0xFF to ah of
	// 0x5A5A0000 gives 0x5A5AFF00. The value is masked before the shift, so its extra bits can't
	// spill into neighbouring bytes.
	void WritePart(u32* regs, int size, int id, u32 value)
	{
		const int shift = ShiftOf(size, id);
		u32& container = regs[ContainerOf(size, id)];
		container = (container & ~(WidthMask(size) << shift)) | ((value & WidthMask(size)) << shift);
	}

	// What the processor computes for a group-1 operation, from host arithmetic.
	struct AluOutcome
	{
		// Truncated to the operand width. For CMP it is the difference, which must not reach the
		// destination.
		u32 Value;
		u32 Flags;
		u32 Defined; // AF is undefined after the logical operations
		bool WritesResult;
	};

	// The group number is also the index into AluForms and AluNames. carryIn must be 0 or 1 and
	// counts only for ADC and SBB.
	AluOutcome HostAlu(int group, int size, u32 a, u32 b, u32 carryIn)
	{
		const u32 mask = WidthMask(size);
		// The top bit of the operand: for size 1, (0xFF >> 1) + 1 = 0x80.
		const u32 sign = (mask >> 1) + 1;
		const int bits = size * 8;
		a &= mask;
		b &= mask;
		u64 wide = 0;
		u32 cf = 0, of = 0;
		bool logical = false;
		switch (group)
		{
			case 0: // ADD
			case 2: // ADC
				// The sum is taken in 64 bits so that the carry out of a 32-bit add survives:
				// 0xFFFFFFFF + 1 sets bit 32, which the next line reads as CF.
				wide = u64(a) + b + (group == 2 ? carryIn : 0);
				cf = (wide >> bits) & 1;
				// Signed overflow means both operands differ in sign from the result: the bytes
				// 0x7F + 1 give 0x80.
				of = ((a ^ wide) & (b ^ wide) & sign) ? Flag_OF : 0;
				break;
			case 3: // SBB
			case 5: // SUB
			case 7: // CMP
				wide = u64(a) - b - (group == 3 ? carryIn : 0);
				// The comparison is also 64 bits wide. With b = 0xFFFFFFFF and a borrow of 1 the
				// right side is 0x100000000; in 32 bits it would wrap to 0 and the borrow would be
				// lost.
				cf = u64(a) < u64(b) + (group == 3 ? carryIn : 0);
				// A subtraction overflows when the operand signs differ and the result's sign is
				// not a's: the bytes 0x80 - 1 give 0x7F.
				of = ((a ^ b) & (a ^ wide) & sign) ? Flag_OF : 0;
				break;
			case 1:
				wide = a | b;
				logical = true;
				break;
			case 4:
				wide = a & b;
				logical = true;
				break;
			case 6:
				wide = a ^ b;
				logical = true;
				break;
		}
		const u32 r = static_cast<u32>(wide) & mask;
		// a ^ b ^ r leaves the carry or borrow that entered each bit; the one into bit 4 is AF.
		u32 flags = (cf ? Flag_CF : 0) | of | ((a ^ b ^ r) & Flag_AF);
		if (r == 0)
			flags |= Flag_ZF;
		if (r & sign)
			flags |= Flag_SF;
		// PF covers the low byte alone at every size and is set for an even number of ones, while
		// the builtin returns 1 for an odd number.
		if (!__builtin_parity(r & 0xFF))
			flags |= Flag_PF;
		const u32 all = Flag_CF | Flag_PF | Flag_AF | Flag_ZF | Flag_SF | Flag_OF;
		// AF is removed from both the flags and the mask for logical operations, so a comparison
		// through Defined ignores it.
		return AluOutcome{r, logical ? flags & ~static_cast<u32>(Flag_AF) : flags, logical ? all & ~static_cast<u32>(Flag_AF) : all, group != 7};
	}

	// Indexed by group 0 to 6. CMP is group 7 and has no entry, so a caller must branch to
	// xForm_CMP before indexing.
	const xAluForm* const AluForms[] = {&xForm_ADD, &xForm_OR, &xForm_ADC, &xForm_SBB, &xForm_AND, &xForm_SUB, &xForm_XOR};
	const char* const AluNames[] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};

	// Registers other than the operands hold values that must survive.
	void FillRegisters(MachineState& s)
	{
		// Each register gets its own value, 0x5A5A0000 in eax up to 0x5A5A7777 in edi, so a write
		// to the wrong register shows.
		for (int id = 0; id < 8; id++)
			s.In[id] = 0x5A5A0000u + id * 0x1111u;
	}
} // namespace

TEST(EmitterExecutionTest, AluResultsAndFlagsMatchHostArithmetic)
{
	const u32 values[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
	// (destination, source) Ids per size; the last pair is one register twice.
	const int pairs[3][2] = {{1, 2}, {0, 6}, {7, 7}};
	const int bytePairs[3][2] = {{1, 6}, {4, 3}, {0, 0}}; // cl,dh  ah,bl  al,al
	enum Shape
	{
		RegReg,
		RegImm,
		MemReg,
		ShapeCount,
	};
	struct Case
	{
		int Group, Size, Dst, Src, Shape;
		u32 A, B, Carry;
	};
	std::vector<Case> cases;
	for (int group = 0; group < 8; group++)
		for (int size : {1, 2, 4})
			for (int shape = 0; shape < ShapeCount; shape++)
				for (u32 carry : {0u, 1u})
				{
					// The other groups ignore the incoming carry, so a second run with it set
					// would add nothing.
					if (carry && group != 2 && group != 3)
						continue;
					if (shape == MemReg && group == 7)
						continue; // CMP has no memory-destination member
					int n = 0;
					for (u32 a : values)
						for (u32 b : values)
						{
							// The counter rotates through the three register pairs, giving each
							// pair 48 of the 144 value combinations.
							const int* pair = size == 1 ? bytePairs[n % 3] : pairs[n % 3];
							n++;
							// One register can't hold two values, so both operands become a.
							// MemReg needs no such change, since its destination is in memory.
							const bool same = shape == RegReg && pair[0] == pair[1];
							cases.push_back(Case{group, size, pair[0], pair[1], shape, a, same ? a : b, carry});
						}
				}

	// Sized once and never resized, because the emitted code contains the addresses of these
	// elements.
	std::vector<MachineState> states(cases.size());
	ExecutablePage page(LargePage);
	page.Begin();
	for (size_t i = 0; i < cases.size(); i++)
	{
		const Case& c = cases[i];
		MachineState& s = states[i];
		FillRegisters(s);
		// The destination is written before the source. With MemReg and the pair that names one
		// register twice, the second write leaves b in the register while a is in Scratch[1].
		WritePart(s.In, c.Size, c.Dst, c.A);
		if (c.Shape != RegImm)
			WritePart(s.In, c.Size, c.Src, c.B);
		s.Scratch[0] = c.Carry;
		s.Scratch[1] = c.A;
		EmitLoadRegisters(s);
		// Shifting the stored 1 or 0 right by one moves its bit 0 into CF. This is emitted
		// directly before the tested instruction, so nothing between them can disturb the carry.
		xForm_SHR.EmitMemImm(xPtr32[&s.Scratch[0]], 1); // CF = carry in
		const xRegInt& dst = RegOfSize(c.Size, c.Dst);
		const xRegInt& src = RegOfSize(c.Size, c.Src);
		// The address goes in as an absolute 32-bit displacement, so this needs pointers that fit
		// in 32 bits.
		const xMemSized mem = MemOfSize(c.Size, xAddrExpr::FromDisp(static_cast<s32>(reinterpret_cast<uptr>(&s.Scratch[1]))));
		if (c.Group == 7)
		{
			if (c.Shape == RegReg)
				xForm_CMP.EmitRegReg(dst, src);
			else
				xForm_CMP.EmitRegImm(dst, static_cast<s32>(c.B));
		}
		else if (c.Shape == RegReg)
			AluForms[c.Group]->EmitRegReg(dst, src);
		else if (c.Shape == RegImm)
			AluForms[c.Group]->EmitRegImm(dst, static_cast<s32>(c.B));
		else
			AluForms[c.Group]->EmitMemReg(mem, src);
		EmitStoreRegistersAndFlags(s);
	}
	page.End();
	// One call runs every case in sequence. Each case loads its own registers and carry first, so
	// none depends on what the one before left.
	page.Call();

	int failures = 0;
	for (size_t i = 0; i < cases.size() && failures < 20; i++)
	{
		const Case& c = cases[i];
		const MachineState& s = states[i];
		const AluOutcome host = HostAlu(c.Group, c.Size, c.A, c.B, c.Carry);
		u32 expectedRegs[8];
		// Starts from the inputs and changes only the destination part, so the final loop also
		// catches damage to the rest of the destination's container.
		std::copy(s.In, s.In + 8, expectedRegs);
		u32 result;
		if (c.Shape == MemReg)
		{
			result = s.Scratch[1] & WidthMask(c.Size);
			// A 16-bit operation on 0x12345678 in memory must leave the upper 0x1234 alone.
			EXPECT_EQ(s.Scratch[1] & ~WidthMask(c.Size), c.A & ~WidthMask(c.Size)) << "bytes beyond the operand changed";
		}
		else
		{
			result = ReadPart(s.Out, c.Size, c.Dst);
			if (host.WritesResult)
				WritePart(expectedRegs, c.Size, c.Dst, host.Value);
		}
		bool ok = (s.Flags() & host.Defined) == (host.Flags & host.Defined);
		// For CMP the destination must still hold a, not the difference.
		ok = ok && (host.WritesResult ? result == host.Value : result == (c.A & WidthMask(c.Size)));
		// esp is skipped because the code runs on a real stack, whose pointer is not the value
		// placed in In.
		for (int id = 0; id < 8; id++)
			ok = ok && (id == esp.Id || s.Out[id] == expectedRegs[id]);
		if (!ok)
		{
			failures++;
			ADD_FAILURE() << AluNames[c.Group] << " size " << c.Size << " shape " << c.Shape << " a " << std::hex << c.A << " b " << c.B
						  << " carry " << c.Carry << ": result " << result << " (host " << host.Value << "), flags " << s.Flags()
						  << " (host " << host.Flags << ", compared " << host.Defined << ")";
		}
	}
}

TEST(EmitterExecutionTest, FlagKeepingFormsKeepTheFlagsAndOthersChangeThem)
{
	MachineState s[5];
	ExecutablePage page;
	page.Begin();
	for (MachineState& state : s)
	{
		FillRegisters(state);
		state.In[ecx.Id] = 1;
		state.In[edx.Id] = 2;
		state.In[eax.Id] = 0x30;
	}
	// Each case compares 1 with 2 first (CF, SF, AF and PF set), then runs the form.
	const std::function<void()> forms[5] = {
		[] { xForm_MOV.EmitRegImm(ebx, 0, true); },
		[] { xForm_MOV.EmitRegImm(ebx, 0, false); },
		[] { xLEA_reg_mem(ecx, xPtr[ecx + 8], true); },
		[] { xLEA_reg_mem(ecx, xPtr[ecx + 8], false); },
		[] { xLEA_reg_mem(edi, xPtr[eax + ecx], false); },
	};
	for (int i = 0; i < 5; i++)
	{
		EmitLoadRegisters(s[i]);
		xForm_CMP.EmitRegReg(ecx, edx);
		// The form directly follows the CMP, so the stored flags are either those of the CMP or
		// those the form itself set.
		forms[i]();
		EmitStoreRegistersAndFlags(s[i]);
	}
	page.End();
	page.Call();

	const u32 afterCmp = HostAlu(7, 4, 1, 2, 0).Flags;
	EXPECT_EQ(s[0].Out[ebx.Id], 0u);
	EXPECT_EQ(s[0].Flags(), afterCmp) << "MOV r, 0 keeping flags";
	EXPECT_EQ(s[1].Out[ebx.Id], 0u);
	EXPECT_EQ(s[1].Flags() & ~Flag_AF, Flag_ZF | Flag_PF) << "MOV r, 0 with flags free is XOR (AF undefined)";
	EXPECT_EQ(s[2].Out[ecx.Id], 9u);
	EXPECT_EQ(s[2].Flags(), afterCmp) << "LEA keeping flags";
	EXPECT_EQ(s[3].Out[ecx.Id], 9u);
	// 1 + 8 = 9 has two one bits, so PF is the only flag set, which can't be confused with the
	// flags of the CMP.
	EXPECT_EQ(s[3].Flags(), HostAlu(0, 4, 1, 8, 0).Flags) << "LEA with flags free is ADD";
	EXPECT_EQ(s[4].Out[edi.Id], 0x31u);
	EXPECT_EQ(s[4].Flags(), HostAlu(0, 4, 0x30, 1, 0).Flags) << "LEA of two registers with flags free is MOV and ADD";
}

// Whatever LEA turns into, the destination gets the address and, when asked, the flags
// stay as they were.
TEST(EmitterExecutionTest, LeaComputesEveryAddressForm)
{
	struct Case
	{
		const AddressCase* Address;
		int Dst;
		bool PreserveFlags;
	};
	std::vector<Case> cases;
	for (const AddressCase& a : AddressCases())
		for (int dst = 0; dst < 8; dst++)
			for (bool preserveFlags : {false, true})
				if (dst != esp.Id)
					cases.push_back(Case{&a, dst, preserveFlags});

	std::vector<MachineState> states(cases.size());
	ExecutablePage page(LargePage);
	page.Begin();
	for (size_t i = 0; i < cases.size(); i++)
	{
		MachineState& s = states[i];
		// Distinct values, such as 0x10000 in eax and 0x20010 in ecx, make a wrong base, index or
		// scale show in the sum.
		for (int id = 0; id < 8; id++)
			s.In[id] = 0x10000u * (id + 1) + 0x10u * id;
		s.Scratch[2] = 0x80000000u;
		EmitLoadRegisters(s);
		// Records the run-time esp, which the check below needs for addresses built on esp.
		xForm_MOV.EmitMemReg(xPtr32[&s.Scratch[0]], esp);
		// 0x80000000 - 0x7FFFFFFF = 1 sets OF and AF and leaves ZF clear. Comparing memory with an
		// immediate leaves all registers as loaded.
		xForm_CMP.EmitMemImm(xPtr32[&s.Scratch[2]], 0x7FFFFFFF);
		xLEA_reg_mem(xReg32(cases[i].Dst), xMemAny(cases[i].Address->Address), cases[i].PreserveFlags);
		EmitStoreRegistersAndFlags(s);
	}
	page.End();
	page.Call();

	const u32 afterCmp = HostAlu(7, 4, 0x80000000u, 0x7FFFFFFF, 0).Flags;
	for (size_t i = 0; i < cases.size(); i++)
	{
		const Case& c = cases[i];
		const MachineState& s = states[i];
		// The address from the expression itself, not from the reduced operand.
		const xAddrExpr& e = c.Address->Address;
		auto value = [&](const xReg32& r) { return r.IsEmpty() ? 0u : r == esp ? s.Scratch[0] : s.In[r.Id]; };
		// An unset factor counts as 1, and the u32 arithmetic wraps at 32 bits as the processor's
		// addresses do.
		const u32 expected = value(e.Base) + value(e.Index) * static_cast<u32>(e.Factor == 0 ? 1 : e.Factor) + static_cast<u32>(e.Displacement);
		const std::string what = std::string(c.Address->Name) + " into " + RegName(4, c.Dst) + (c.PreserveFlags ? " keeping flags" : "");
		EXPECT_EQ(s.Out[c.Dst], expected) << what;
		for (int id = 0; id < 8; id++)
		{
			if (id != c.Dst && id != esp.Id)
			{
				EXPECT_EQ(s.Out[id], s.In[id]) << what << ": " << RegName(4, id) << " changed";
			}
		}
		if (c.PreserveFlags)
		{
			EXPECT_EQ(s.Flags(), afterCmp) << what << ": flags changed";
		}
	}
}

TEST(EmitterExecutionTest, JumpsAtTheShortNearBoundaryLandOnTheirTargets)
{
	struct Case
	{
		const char* Name;
		// Called while the page is being filled, so the EXPECT checks inside run at emission,
		// before any of the code executes.
		std::function<void()> Emit;
		u32 ExpectedCount; // eax after the run
	};
	// ZF is set before every case (cmp ecx, ecx): E is taken, NE is not.
	auto incs = [](int n) {
		// INC of a 32-bit register is one byte in 32-bit code, so n serves both as a distance in
		// bytes and as the count expected in eax.
		for (int i = 0; i < n; i++)
			xForm_INC.EmitReg(eax);
	};
	auto forward = [incs](xCondCode cond, int distance) {
		u8* const start = xGetEmitCursor();
		xEmitJccTo(cond, start + distance);
		const int jumpSize = static_cast<int>(xGetEmitCursor() - start);
		// The byte displacement counts from the end of the 2-byte jump and reaches 127, so 2 + 127
		// = 129 is the last short distance.
		EXPECT_EQ(jumpSize == 2, distance <= 129) << "short exactly while the target is at most 129 bytes ahead";
		// Fills up to the target exactly: 127 increments after a short jump at 129, but 124 after
		// a 6-byte near Jcc at 130.
		incs(distance - jumpSize);
	};
	auto backward = [incs](xCondCode cond, int body) {
		u8* const loop = xGetEmitCursor();
		incs(body - 1);
		// DEC comes last in the body so that JNE sees its ZF. With ecx starting at 3 the body runs
		// three times.
		xForm_DEC.EmitReg(ecx);
		u8* const jump = xGetEmitCursor();
		xEmitJccBack(cond, loop);
		// The distance back includes the jump itself: a body of 126 gives -(126 + 2) = -128, the
		// lowest value of a signed byte.
		EXPECT_EQ(xGetEmitCursor() - jump == 2, body <= 126) << "short exactly while the target is at most 128 bytes back";
	};
	const Case cases[] = {
		{"jmp 129 ahead", [&] { forward(xCond_Always, 129); }, 0},
		{"jmp 130 ahead", [&] { forward(xCond_Always, 130); }, 0},
		{"je 129 ahead, taken", [&] { forward(xCond_E, 129); }, 0},
		{"je 130 ahead, taken", [&] { forward(xCond_E, 130); }, 0},
		{"jne 129 ahead, not taken", [&] { forward(xCond_NE, 129); }, 127},
		{"jne 130 ahead, not taken", [&] { forward(xCond_NE, 130); }, 124},
		{"loop of 126 bytes, three times", [&] { backward(xCond_NE, 126); }, 3 * 125},
		{"loop of 127 bytes, three times", [&] { backward(xCond_NE, 127); }, 3 * 126},
		{"pending byte jump over 127", [&] {
			 xPendingJump jump(1, xCond_E);
			 incs(127);
			 jump.SetTarget(1);
		 }, 0},
		{"pending dword jump over 300, not taken", [&] {
			 xPendingJump jump(4, xCond_NE);
			 incs(300);
			 jump.SetTarget(4);
		 }, 300},
		{"fixed-form jumps patched", [&] {
			 u8* const near8 = xJE_rel8(0);
			 // JE is taken over these 127 increments, so ZF is still set at the JNE, which falls
			 // through: 2 + 1 = 3.
			 incs(127);
			 xPatchJump8(near8);
			 u32* const far32 = xJNE_rel32(0);
			 incs(2);
			 xPatchJump32Aligned(far32);
			 incs(1);
		 }, 3},
		{"calls to a routine, direct, through a register and through memory", [&] {
			 // Static because the emitted CALL reads it by address after this lambda has returned.
			 static u32 routineAddress;
			 // Skips the routine's body on the way in; otherwise its RET would run without a
			 // matching call.
			 xPendingJump over(1, xCond_Always);
			 u8* const routine = xGetEmitCursor();
			 incs(1);
			 xRET();
			 over.SetTarget(1);
			 routineAddress = static_cast<u32>(reinterpret_cast<uptr>(routine));
			 xForm_CALL.EmitTarget(routine);
			 xForm_MOV.EmitRegImm(edx, static_cast<s32>(routineAddress), true);
			 xForm_CALL.EmitReg(edx);
			 xForm_CALL.EmitMem(xPtr32[&routineAddress]);
		 }, 3},
		{"jmp through a register", [&] {
			 // mov edx, imm32 (5 bytes) and jmp edx (2) skip the 5 increments.
			 xForm_MOV.EmitRegImm(edx, static_cast<s32>(reinterpret_cast<uptr>(xGetEmitCursor() + 12)), true);
			 xForm_JMP.EmitReg(edx);
			 incs(5);
		 }, 0},
	};

	MachineState states[std::size(cases)];
	ExecutablePage page;
	page.Begin();
	for (size_t i = 0; i < std::size(cases); i++)
	{
		FillRegisters(states[i]);
		states[i].In[eax.Id] = 0;
		states[i].In[ecx.Id] = 3;
		EmitLoadRegisters(states[i]);
		xForm_CMP.EmitRegReg(ecx, ecx);
		cases[i].Emit();
		EmitStoreRegistersAndFlags(states[i]);
	}
	page.End();
	page.Call();
	for (size_t i = 0; i < std::size(cases); i++)
		EXPECT_EQ(states[i].Out[eax.Id], cases[i].ExpectedCount) << cases[i].Name;
}
