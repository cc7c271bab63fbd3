// Stand-in setting (see ConfigStubs.h).
#include "ConfigStubs.h"

bool configStubIntcStatHack = true;
