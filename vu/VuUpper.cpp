// The micro-mode upper instruction handlers and their tables (see VuUpper.h). The FMAC arithmetic
// is the core shared with the COP2 macro handlers, under the micro flag policy.
#include "VuUpper.h"

#include "VuFmacCore.h"

namespace
{

template <int unit>
VuRegisters& unitRegs()
{
	return unit ? vu1Regs : vu0Regs;
}

void upperNothing()
{
}

template <int unit, VuFmacOp op, VuOperandForm form, bool toAcc>
void fmac()
{
	vuFmacRun<op, form, toAcc, VuFlagPolicy::Micro>(unitRegs<unit>());
}

template <int unit>
void opmula()
{
	vuFmacOuterRun<false, VuFlagPolicy::Micro>(unitRegs<unit>());
}

template <int unit>
void opmsub()
{
	vuFmacOuterRun<true, VuFlagPolicy::Micro>(unitRegs<unit>());
}

// MAX and MINI copy raw patterns: nothing is clamped and no flag changes.
template <int unit, bool max, VuOperandForm form>
void maxMini()
{
	VuRegisters& regs = unitRegs<unit>();
	const u32 code = regs.code;
	const u32 ft = vuFtField(code), fs = vuFsField(code), fd = vuFdField(code);
	if (fd == 0)
		return;
	u32 scalar = 0;
	if (form == VuOperandForm::I)
		scalar = regs.VI[21].UL[0];
	else if (form != VuOperandForm::Vector)
		scalar = regs.VF[ft].UL[static_cast<int>(form) - static_cast<int>(VuOperandForm::X)];
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!vuLaneSelected(code, lane))
			continue;
		const u32 a = regs.VF[fs].UL[lane];
		const u32 b = form == VuOperandForm::Vector ? regs.VF[ft].UL[lane] : scalar;
		regs.VF[fd].UL[lane] = max ? vuFloatMax(a, b) : vuFloatMin(a, b);
	}
}

// The field as a signed integer times 2^-shift, rounded to single; not clamped.
template <int unit, int shift>
void itof()
{
	VuRegisters& regs = unitRegs<unit>();
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	if (ft == 0)
		return;
	const HostNearestWindow window;
	const double scale = 1.0 / (1 << shift);
	for (int lane = 0; lane < 4; ++lane)
		if (vuLaneSelected(regs.code, lane))
			regs.VF[ft].UL[lane] = vuToSingle(static_cast<s32>(hostPin(regs.VF[fs].UL[lane])) * scale);
}

// The clamped field times 2^shift, truncated toward zero. The range is tested first: converting
// an out-of-range double to an integer is undefined in C++.
template <int unit, int shift>
void ftoi()
{
	VuRegisters& regs = unitRegs<unit>();
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	if (ft == 0)
		return;
	const HostNearestWindow window;
	for (int lane = 0; lane < 4; ++lane)
	{
		if (!vuLaneSelected(regs.code, lane))
			continue;
		const double value = vuToDouble(vuClampFloat(regs.VF[fs].UL[lane])) * (1 << shift);
		const bool inRange = value < 2147483648.0 && value > -2147483649.0;
		regs.VF[ft].UL[lane] = inRange ? static_cast<u32>(static_cast<s32>(value)) : 0x80000000u;
	}
}

template <int unit>
void absolute()
{
	vuOpAbs(unitRegs<unit>());
}

// Shifts a judgement of x, y, z against |w| into the clip flag and publishes it in VI18 at once.
// The comparisons are on the patterns' order, which the clamped values share with their numbers.
template <int unit>
void clip()
{
	VuRegisters& regs = unitRegs<unit>();
	const u32 ft = vuFtField(regs.code), fs = vuFsField(regs.code);
	const s32 bound = vuFloatOrderKey(vuClampFloat(regs.VF[ft].UL[3]) & 0x7fffffffu);
	u32 judgement = 0;
	for (int lane = 0; lane < 3; ++lane)
	{
		const s32 value = vuFloatOrderKey(vuClampFloat(regs.VF[fs].UL[lane]));
		if (value > bound)
			judgement |= 1u << (2 * lane);
		if (value < -bound)
			judgement |= 2u << (2 * lane);
	}
	regs.pendingClip = ((regs.pendingClip << 6) | judgement) & 0xffffff;
	regs.VI[VU_REG_CLIP].UL[0] = regs.pendingClip;
}

template <int unit, int sub>
void subTable()
{
	vuUpperFdTables[unit][sub][vuFdField(unitRegs<unit>().code)]();
}

} // namespace

using Op = VuFmacOp;
using Form = VuOperandForm;

#define BC_FORMS(u, op, acc) fmac<u, op, Form::X, acc>, fmac<u, op, Form::Y, acc>, fmac<u, op, Form::Z, acc>, fmac<u, op, Form::W, acc>
#define BC_MAXMINI(u, max) maxMini<u, max, Form::X>, maxMini<u, max, Form::Y>, maxMini<u, max, Form::Z>, maxMini<u, max, Form::W>
#define NOTHING4 upperNothing, upperNothing, upperNothing, upperNothing

#define UPPER_MAIN(u)                                                                                              \
	{                                                                                                              \
		BC_FORMS(u, Op::Add, false), BC_FORMS(u, Op::Sub, false), BC_FORMS(u, Op::Madd, false),                   \
			BC_FORMS(u, Op::Msub, false), BC_MAXMINI(u, true), BC_MAXMINI(u, false), BC_FORMS(u, Op::Mul, false), \
			fmac<u, Op::Mul, Form::Q, false>, maxMini<u, true, Form::I>, fmac<u, Op::Mul, Form::I, false>,         \
			maxMini<u, false, Form::I>, fmac<u, Op::Add, Form::Q, false>, fmac<u, Op::Madd, Form::Q, false>,       \
			fmac<u, Op::Add, Form::I, false>, fmac<u, Op::Madd, Form::I, false>, fmac<u, Op::Sub, Form::Q, false>, \
			fmac<u, Op::Msub, Form::Q, false>, fmac<u, Op::Sub, Form::I, false>, fmac<u, Op::Msub, Form::I, false>, \
			fmac<u, Op::Add, Form::Vector, false>, fmac<u, Op::Madd, Form::Vector, false>,                         \
			fmac<u, Op::Mul, Form::Vector, false>, maxMini<u, true, Form::Vector>,                                 \
			fmac<u, Op::Sub, Form::Vector, false>, fmac<u, Op::Msub, Form::Vector, false>, opmsub<u>,              \
			maxMini<u, false, Form::Vector>, NOTHING4, NOTHING4, NOTHING4, subTable<u, 0>, subTable<u, 1>,        \
			subTable<u, 2>, subTable<u, 3>                                                                         \
	}

// Column sub of the table of entries by bits 10-6; bc = sub where the form has one.
#define UPPER_FD(u, form, itofShift, entry7, entry8, entry9, entry10, entry11)                                    \
	{                                                                                                              \
		fmac<u, Op::Add, form, true>, fmac<u, Op::Sub, form, true>, fmac<u, Op::Madd, form, true>,                 \
			fmac<u, Op::Msub, form, true>, itof<u, itofShift>, ftoi<u, itofShift>, fmac<u, Op::Mul, form, true>,   \
			entry7, entry8, entry9, entry10, entry11, NOTHING4, NOTHING4, NOTHING4, NOTHING4, NOTHING4             \
	}

#define UPPER_FD_TABLES(u)                                                                                         \
	{                                                                                                              \
		UPPER_FD(u, Form::X, 0, (fmac<u, Op::Mul, Form::Q, true>), (fmac<u, Op::Add, Form::Q, true>),              \
			(fmac<u, Op::Sub, Form::Q, true>), (fmac<u, Op::Add, Form::Vector, true>),                             \
			(fmac<u, Op::Sub, Form::Vector, true>)),                                                               \
			UPPER_FD(u, Form::Y, 4, absolute<u>, (fmac<u, Op::Madd, Form::Q, true>), (fmac<u, Op::Msub, Form::Q, true>), \
				(fmac<u, Op::Madd, Form::Vector, true>), (fmac<u, Op::Msub, Form::Vector, true>)),                 \
			UPPER_FD(u, Form::Z, 12, (fmac<u, Op::Mul, Form::I, true>), (fmac<u, Op::Add, Form::I, true>),         \
				(fmac<u, Op::Sub, Form::I, true>), (fmac<u, Op::Mul, Form::Vector, true>), opmula<u>),             \
			UPPER_FD(u, Form::W, 15, clip<u>, (fmac<u, Op::Madd, Form::I, true>),                                  \
				(fmac<u, Op::Msub, Form::I, true>), upperNothing, upperNothing)                                    \
	}

const VuUpperHandler vuUpperTable[2][64] = {UPPER_MAIN(0), UPPER_MAIN(1)};
const VuUpperHandler vuUpperFdTables[2][4][32] = {UPPER_FD_TABLES(0), UPPER_FD_TABLES(1)};
