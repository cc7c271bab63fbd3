// Stand-in for the microVU providers (see MicroVuStubs.h).
#include "MicroVuStubs.h"

#include "Utilities/Exceptions.h"

void MicroVuStandIn::Allocate()
{
	throw Exception::RuntimeError().SetMessages("microVU recompiler is not available in this build.");
}
