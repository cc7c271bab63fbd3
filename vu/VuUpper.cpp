// The micro-mode upper instruction handlers and their tables (see VuUpper.h). The FMAC arithmetic
// is the core shared with the COP2 macro handlers, under the micro flag policy.
#include "VuUpper.h"

#include "VuFmacCore.h"
#include "VuOps.h"

#include "Utilities/SlotTable.h"

namespace
{

// The unit is a template argument, so each table's handlers are bound to one register record and
// the pair step passes nothing.
template <int unit>
VuRegisters& unitRegs()
{
	return unit ? vu1Regs : vu0Regs;
}

template <int unit, VuFmacOp op, VuOperandForm form, bool toAcc>
void fmac()
{
	vuFmacRun<op, form, toAcc, VuFlagPolicy::Micro>(unitRegs<unit>());
}

// Shares its core with opmsub; the first template argument alone tells the two apart.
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

// Takes no flag policy, unlike the FMAC handlers; max picks between the MAX and MINI rows.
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

// Second decode step for opcodes 60-63: sub is opcode - 60, fixed per entry, so only the FD field
// is read from the word. OPMULA, row 46, is reached as sub 46 & 3 = 2, field 46 >> 2 = 11.
template <int unit, int sub>
void subTable()
{
	vuUpperFdTables[unit][sub][vuFdField(unitRegs<unit>().code)]();
}

} // namespace

void vuUpperNoOp()
{
}

using Op = VuFmacOp;
using Form = VuOperandForm;

namespace
{

// Named for token pasting: a row's Fd or Acc is appended to toAcc, so renaming either constant
// breaks VU_MICRO_FMAC.
constexpr bool toAccFd = false;
constexpr bool toAccAcc = true;

// The routine of a row's kind (see VuOps.h) on the unit of the table being built.
#define VU_MICRO_FMAC(op, form, dst) fmac<unit, Op::op, Form::form, toAcc##dst>
#define VU_MICRO_MAXMINI(max, form) maxMini<unit, max, Form::form>
#define VU_MICRO_ITOF(shift) itof<unit, shift>
#define VU_MICRO_FTOI(shift) ftoi<unit, shift>
#define VU_MICRO_OPMSUB opmsub<unit>
#define VU_MICRO_OPMULA opmula<unit>
#define VU_MICRO_ABS absolute<unit>
#define VU_MICRO_CLIP clip<unit>
#define VU_MICRO_NOP vuUpperNoOp
// Pasting turns a kind such as ITOF(4) into VU_MICRO_ITOF(4), which then expands to itof<unit, 4>;
// the enclosing function must therefore have a template parameter called unit. The trailing comma
// lets rows follow one another in the initializer list.
#define VU_MICRO_SLOT(name, slot, usage, mode, kind) SlotTableEntry<VuUpperHandler>{slot, VU_MICRO_##kind},

template <int unit>
constexpr std::array<VuUpperHandler, 64> makeUpperTable()
{
	return BuildSlotTable<64>(vuUpperNoOp, {VU_UPPER_OPS(VU_MICRO_SLOT)
		SlotTableEntry<VuUpperHandler>{60, subTable<unit, 0>}, {61, subTable<unit, 1>}, {62, subTable<unit, 2>},
		{63, subTable<unit, 3>}});
}

template <int unit>
constexpr VuUpperFdTables makeUpperFdTables()
{
	return vuSplitSubTables(BuildSlotTable<128>(vuUpperNoOp, {VU_UPPER_FD_OPS(VU_MICRO_SLOT)}));
}

#undef VU_MICRO_SLOT

} // namespace

const std::array<std::array<VuUpperHandler, 64>, 2> vuUpperTable = {makeUpperTable<0>(), makeUpperTable<1>()};
const std::array<VuUpperFdTables, 2> vuUpperFdTables = {makeUpperFdTables<0>(), makeUpperFdTables<1>()};
