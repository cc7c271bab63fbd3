// Stand-ins for the EE interpreter until its instruction routines and run loop exist: every
// opcode record points at the filler, and the interpreter's provider runs nothing.
#include "R5900OpTables.h"
#include "R5900Exceptions.h"

void intFillerStub()
{
}

namespace
{
void intNothing()
{
}

void intInvalidateNothing(u32, u32)
{
}

void intRethrowHostError(const Exception::BaseException& ex)
{
	ex.Rethrow();
}

void intRethrowCpuError(const Exception::Ps2Generic& ex)
{
	ex.Rethrow();
}
} // namespace

const R5900CpuProvider eeInterpreterCpu = {
	intNothing,
	intNothing,
	intNothing,
	intNothing,
	intNothing,
	intNothing,
	intRethrowHostError,
	intRethrowCpuError,
	intInvalidateNothing,
};
