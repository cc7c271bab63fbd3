// superVU's integer arithmetic on the VI registers, in host registers of the allocator: 16-bit
// results zero-extended in 32-bit registers. A source index 0 folds to the constant 0 and a
// destination index 0 is never written.
#include "SuperVuCompile.h"
#include "SuperVuOperands.h"

#include "emitter/LegacyInteger.h"
#include "x86/RecAllocator.h"

namespace
{
// Claimed sources are needed, so a destination claimed after them cannot take their register.
int Source(int n)
{
	return x86SlotAlloc(-1, svuViSlotType(), n, SlotMode_Read);
}

int Destination(int n)
{
	return x86SlotAlloc(-1, svuViSlotType(), n, SlotMode_Write);
}

// id = VI[n] (n not 0), the host copy when there is one.
int CopyInto(int id, int n)
{
	const int s = Source(n);
	const int d = Destination(id);
	if (d != s)
		xMOV_r32_r32(d, s);
	return d;
}

void Zero(int id)
{
	const int d = Destination(id);
	xXOR_r32_r32(d, d);
}

enum class Op
{
	Add,
	Sub,
	And,
	Or
};

void Binary(VuRegisters& vu, Op op)
{
	const int id = svuOpId(vu), is = svuOpIs(vu), it = svuOpIt(vu);
	if (!id)
		return;
	if ((!is && !it) || (op == Op::And && (!is || !it)))
	{
		Zero(id);
		return;
	}
	if (!is || !it)
	{
		const int d = CopyInto(id, is ? is : it);
		if (op == Op::Sub && !is)
		{
			xNEG_r32(d);
			xMOVZX_r32_r16(d, d);
		}
		return;
	}
	const int s = Source(is), t = Source(it);
	const int d = Destination(id);
	switch (op)
	{
	case Op::Add:
		if (d == s)
			xADD_r32_r32(d, t);
		else if (d == t)
			xADD_r32_r32(d, s);
		else
			xLEA_r32_mbi32(d, s, t);
		xMOVZX_r32_r16(d, d);
		break;
	case Op::Sub:
		if (d == s)
			xSUB_r32_r32(d, t);
		else if (d == t)
		{
			xSUB_r32_r32(d, s);
			xNEG_r32(d);
		}
		else
		{
			xMOV_r32_r32(d, s);
			xSUB_r32_r32(d, t);
		}
		xMOVZX_r32_r16(d, d);
		break;
	case Op::And:
		if (d == s)
			xAND_r32_r32(d, t);
		else if (d == t)
			xAND_r32_r32(d, s);
		else
		{
			xMOV_r32_r32(d, t);
			xAND_r32_r32(d, s);
		}
		break;
	case Op::Or:
		if (d == s)
			xOR_r32_r32(d, t);
		else if (d == t)
			xOR_r32_r32(d, s);
		else
		{
			xMOV_r32_r32(d, s);
			xOR_r32_r32(d, t);
		}
		break;
	}
}

// VI[it] = VI[is] + imm (16 bits).
void svuRecIAddImm(VuRegisters& vu, u16 imm)
{
	const int it = svuOpIt(vu), is = svuOpIs(vu);
	if (!it)
		return;
	if (!is)
	{
		xMOV_r32_imm32(Destination(it), imm);
		return;
	}
	const int s = Source(is);
	const int d = Destination(it);
	if (d == s)
	{
		if (!imm)
			return;
		xADD_r32_imm32(d, imm);
	}
	else if (imm)
		xLEA_r32_mb32(d, s, static_cast<s16>(imm));
	else
	{
		xMOV_r32_r32(d, s);
		return;
	}
	xMOVZX_r32_r16(d, d);
}

u16 Imm15(const VuRegisters& vu)
{
	return static_cast<u16>(((vu.code >> 10) & 0x7800) | (vu.code & 0x7FF));
}
}

void svuRecIADD(VuRegisters& vu, u32)
{
	Binary(vu, Op::Add);
}

void svuRecISUB(VuRegisters& vu, u32)
{
	Binary(vu, Op::Sub);
}

void svuRecIAND(VuRegisters& vu, u32)
{
	Binary(vu, Op::And);
}

void svuRecIOR(VuRegisters& vu, u32)
{
	Binary(vu, Op::Or);
}

void svuRecIADDI(VuRegisters& vu, u32)
{
	svuRecIAddImm(vu, static_cast<u16>(static_cast<s32>(vu.code << 21) >> 27));
}

void svuRecIADDIU(VuRegisters& vu, u32)
{
	svuRecIAddImm(vu, Imm15(vu));
}

void svuRecISUBIU(VuRegisters& vu, u32)
{
	svuRecIAddImm(vu, static_cast<u16>(-Imm15(vu)));
}
