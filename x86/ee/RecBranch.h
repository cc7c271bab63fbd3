// The EE branch translators' services used by other translator families.
#pragma once

#include "Utilities/Types.h"

// The tail of a branch-likely whose condition has been emitted with one rel32 jump (its
// displacement field at jumpSite) to the not-taken path: the taken path runs the delay slot
// and leaves for the target, the not-taken path skips the slot.
void recBranchLikelyTail(u32* jumpSite);
