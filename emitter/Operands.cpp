// Address expressions, the reduction of memory operands to encodable forms and the ModRM,
// SIB and displacement writer behind every instruction form.
#include "emitter/EmitInternal.h"

s32 xXmmTypes[8] = {};

xAddrExpr& xAddrExpr::AddReg(const xReg32& reg)
{
	if (!Index.IsEmpty() && reg == Index)
	{
		// A lone register (factor 0) counts once: [eax + 8] plus eax is [eax*2 + 8].
		Factor = (Factor == 0 ? 1 : Factor) + 1;
	}
	else if (!Base.IsEmpty() && reg == Base)
	{
		if (!Index.IsEmpty())
			xEmitterRefuse("an address holds at most two distinct registers");
		Base = xNoReg;
		Index = reg;
		Factor = 2;
	}
	else if (Base.IsEmpty())
	{
		Base = reg;
	}
	else
	{
		if (!Index.IsEmpty())
			xEmitterRefuse("an address holds at most two distinct registers");
		Index = reg;
	}
	return *this;
}

xMem::xMem(const xReg32& base, const xReg32& index, s32 factor, s32 displacement)
	: Base(base), Index(index), Scale(factor), Displacement(displacement)
{
	Reduce();
}

void xMem::Reduce()
{
	const s32 factor = Scale;
	if (Index == esp)
	{
		// SIB index 100 means "no index": esp can only be the base, and only unscaled.
		if (factor > 1)
			xEmitterRefuse("esp cannot be a scaled index");
		if (Base == esp)
			xEmitterRefuse("[esp + esp] cannot be encoded");
		if (!Base.IsEmpty())
		{
			Index = Base;
			Base = esp;
		}
		else
		{
			Base = esp;
		}
		Scale = 0;
		return;
	}
	if (Index.IsEmpty())
	{
		Index = Base;
		Scale = 0;
		if (Base != esp)
			Base = xNoReg;
		return;
	}
	switch (factor)
	{
		case 0:
		case 1:
			Scale = 0;
			break;
		case 2:
			Scale = 1;
			break;
		case 4:
			Scale = 2;
			break;
		case 8:
			Scale = 3;
			break;
		case 3:
		case 5:
		case 9:
			// reg*3 is reg + reg*2: the base slot takes the register again.
			if (!Base.IsEmpty())
				xEmitterRefuse("a factor of 3, 5 or 9 leaves no room for a base register");
			Base = Index;
			Scale = factor == 3 ? 1 : factor == 5 ? 2 : 3;
			break;
		default:
			xEmitterRefuse("an index factor must be 1, 2, 3, 4, 5, 8 or 9");
	}
}

int xDisplacementClass(s32 displacement)
{
	if (displacement == 0)
		return 0;
	return displacement >= -128 && displacement <= 127 ? 1 : 2;
}

void xEmitModRMByte(int mod, int reg, int rm)
{
	xEmit8(static_cast<u8>((mod << 6) | (reg << 3) | rm));
}

void xEmitModRMRegField(int field, const xRegBase& reg)
{
	xEmitModRMByte(3, field, reg.Id);
}

void xEmitModRMRegReg(const xRegBase& regField, const xRegBase& rmField)
{
	xEmitModRMByte(3, regField.Id, rmField.Id);
}

static void xEmitDisplacement(int cls, s32 displacement)
{
	if (cls == 1)
		xEmit8(static_cast<u8>(displacement));
	else if (cls == 2)
		xEmit32(static_cast<u32>(displacement));
}

void xEmitModRMMem(int field, const xMem& mem)
{
	int cls = xDisplacementClass(mem.Displacement);
	if (mem.Index.IsEmpty())
	{
		xEmitModRMByte(0, field, 5);
		xEmit32(static_cast<u32>(mem.Displacement));
		return;
	}
	if (mem.Base.IsEmpty())
	{
		if (mem.Scale == 0)
		{
			// mod 00 with rm 101 would be an absolute address: [ebp] takes a zero byte.
			if (mem.Index == ebp && cls == 0)
				cls = 1;
			xEmitModRMByte(cls, field, mem.Index.Id);
			xEmitDisplacement(cls, mem.Displacement);
		}
		else
		{
			// A scaled index without base always carries a 32-bit displacement.
			xEmitModRMByte(0, field, 4);
			xEmitModRMByte(mem.Scale, mem.Index.Id, 5);
			xEmit32(static_cast<u32>(mem.Displacement));
		}
		return;
	}
	if (mem.Base == ebp && cls == 0)
		cls = 1;
	xEmitModRMByte(cls, field, 4);
	xEmitModRMByte(mem.Scale, mem.Index.Id, mem.Base.Id);
	xEmitDisplacement(cls, mem.Displacement);
}

void xEmitModRMRegMem(const xRegBase& reg, const xMem& mem)
{
	xEmitModRMMem(reg.Id, mem);
}

void xEmitImmSized(int size, s32 value)
{
	switch (size)
	{
		case 1:
			xEmit8(static_cast<u8>(value));
			break;
		case 2:
			xEmit16(static_cast<u16>(value));
			break;
		case 4:
			xEmit32(static_cast<u32>(value));
			break;
		default:
			xEmitterRefuse("an immediate needs an operand of 1, 2 or 4 bytes");
	}
}

void xEmitImm(const xOperand& operand, s32 value)
{
	xEmitImmSized(operand.OperandSize(), value);
}
