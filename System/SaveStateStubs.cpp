// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

void sioStateFreeze(StateStream&)
{
}
