// Stand-ins for superVU's instruction recompilers, upper and lower, until they exist: each
// compiles its half to nothing. Deleted as the real recompilers land.
#include "SuperVuOps.h"

#include "vu/VuOps.h"

#define SVU_STANDIN(name, ...) void svuRec##name(VuRegisters&, u32) {}
#define SVU_UPPER_STANDIN(name, slot, usage, mode, kind) SVU_STANDIN_##kind(name)
#define SVU_STANDIN_NOP(name)
#define SVU_STANDIN_OTHER(name) SVU_STANDIN(name)
#define SVU_STANDIN_FMAC(...) SVU_STANDIN_OTHER
#define SVU_STANDIN_MAXMINI(...) SVU_STANDIN_OTHER
#define SVU_STANDIN_ITOF(...) SVU_STANDIN_OTHER
#define SVU_STANDIN_FTOI(...) SVU_STANDIN_OTHER
#define SVU_STANDIN_OPMSUB SVU_STANDIN_OTHER
#define SVU_STANDIN_OPMULA SVU_STANDIN_OTHER
#define SVU_STANDIN_ABS SVU_STANDIN_OTHER
#define SVU_STANDIN_CLIP SVU_STANDIN_OTHER
VU_UPPER_OPS(SVU_UPPER_STANDIN)
VU_UPPER_FD_OPS(SVU_UPPER_STANDIN)
VU_LOWER_OPS(SVU_STANDIN)
VU_LOWER_SPECIAL1_OPS(SVU_STANDIN)
VU_LOWER_SPECIAL2_OPS(SVU_STANDIN)
