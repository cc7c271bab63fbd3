// Interpreter routines of the R5900 loads and stores (their declarations come from the list in
// R5900Ops.h) and the word read they lend to the loads of other families.
#pragma once

#include "R5900Ops.h"
#include "Utilities/Types.h"

// Reads a word for a load outside this family (LWC1). False when the access raised a guest
// exception: the load must then leave its destination alone.
extern bool intLoadWord(u32 addr, u32& value);
