// Stand-in for the COP2 dispatch that the COP2 issue brings; delete with it.
#include "Cop2.h"

namespace
{
	void cop2Nothing()
	{
	}
}

void (*const cop2OpTable[32])() = {
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
};
