// See MicroVuOpStubs.h.
#include "MicroVuOpStubs.h"

#include "vu/VuOps.h"

// Expands to a translator that does nothing in either pass.
#define MVU_STANDIN(name, ...) void mVU_##name(MicroVuInstance&, int) {}

MVU_STANDIN(XGKICK)

void REC_CALL mVUrunXgkick(u32) {}
