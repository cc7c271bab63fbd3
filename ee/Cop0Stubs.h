// Stand-ins for MFC0, MTC0 and ERET until the COP0 interpreter exists (see Cop0Stubs.cpp).
#pragma once

namespace Cop0StandIn
{
	void MFC0();
	void MTC0();
	void ERET();
}
