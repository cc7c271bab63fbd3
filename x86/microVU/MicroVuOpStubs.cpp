// See MicroVuOpStubs.h.
#include "MicroVuOpStubs.h"

#include "vu/VuOps.h"

#define MVU_STANDIN(name, ...) void mVU_##name(MicroVuInstance&, int) {}

MVU_STANDIN(LQ)
MVU_STANDIN(SQ)
MVU_STANDIN(ILW)
MVU_STANDIN(ISW)
VU_LOWER_SPECIAL2_OPS(MVU_STANDIN)

void REC_CALL mVUrunXgkick(u32) {}
