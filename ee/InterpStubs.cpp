// Stand-ins until the remaining instruction families and the recompiler exist: the filler
// routine of the opcode records that have no interpreter routine yet, and the recompiler's
// host-error rethrow that the interpreter's provider shares.
#include "InterpCore.h"
#include "R5900OpTables.h"

#include "Utilities/Exceptions.h"

void intFillerStub()
{
}

void eeRecRethrowHostError(const Exception::BaseException& ex)
{
	ex.Rethrow();
}
