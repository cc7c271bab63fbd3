// Stand-in until the remaining instruction families exist: the filler routine of the opcode
// records that have no interpreter routine yet.
#include "InterpCore.h"
#include "R5900OpTables.h"

void intFillerStub()
{
}
