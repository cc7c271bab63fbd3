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

template <int unit, bool max, VuOperandForm form>
void maxMini()
{
	vuMaxMiniRun<max, form>(unitRegs<unit>());
}

template <int unit, int shift>
void itof()
{
	vuItofRun<shift>(unitRegs<unit>());
}

template <int unit, int shift>
void ftoi()
{
	vuFtoiRun<shift>(unitRegs<unit>());
}

template <int unit>
void absolute()
{
	vuOpAbs(unitRegs<unit>());
}

template <int unit>
void clip()
{
	vuClipRun(unitRegs<unit>());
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
