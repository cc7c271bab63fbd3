// Stand-ins for superVU's lower instruction recompilers not built yet: each compiles its half to
// nothing. Deleted as the real recompilers land. The uppers are compiled by SuperVuUpper.cpp,
// the branches and XGKICK by SuperVuBranches.cpp, the integer arithmetic by
// SuperVuLowerInteger.cpp, the moves by SuperVuLowerMoves.cpp, the loads and stores by
// SuperVuLowerMemory.cpp, R, TOP, ITOP and the waits by SuperVuLowerRandom.cpp, the flag
// instructions by SuperVuLowerFlags.cpp.
#include "SuperVuOps.h"

#include "vu/VuOps.h"

#define SVU_STANDIN(name, ...) void svuRec##name(VuRegisters&, u32) {}

// A lower row gets a stand-in unless its name has a probe below (the rows compiled already).
#define SVU_PROBE_B ~, 1
#define SVU_PROBE_BAL ~, 1
#define SVU_PROBE_JR ~, 1
#define SVU_PROBE_JALR ~, 1
#define SVU_PROBE_IBEQ ~, 1
#define SVU_PROBE_IBNE ~, 1
#define SVU_PROBE_IBLTZ ~, 1
#define SVU_PROBE_IBGTZ ~, 1
#define SVU_PROBE_IBLEZ ~, 1
#define SVU_PROBE_IBGEZ ~, 1
#define SVU_PROBE_XGKICK ~, 1
#define SVU_PROBE_IADD ~, 1
#define SVU_PROBE_ISUB ~, 1
#define SVU_PROBE_IAND ~, 1
#define SVU_PROBE_IOR ~, 1
#define SVU_PROBE_IADDI ~, 1
#define SVU_PROBE_IADDIU ~, 1
#define SVU_PROBE_ISUBIU ~, 1
#define SVU_PROBE_MOVE ~, 1
#define SVU_PROBE_MR32 ~, 1
#define SVU_PROBE_MFIR ~, 1
#define SVU_PROBE_MTIR ~, 1
#define SVU_PROBE_MFP ~, 1
#define SVU_PROBE_LQ ~, 1
#define SVU_PROBE_SQ ~, 1
#define SVU_PROBE_LQI ~, 1
#define SVU_PROBE_SQI ~, 1
#define SVU_PROBE_LQD ~, 1
#define SVU_PROBE_SQD ~, 1
#define SVU_PROBE_ILW ~, 1
#define SVU_PROBE_ISW ~, 1
#define SVU_PROBE_ILWR ~, 1
#define SVU_PROBE_ISWR ~, 1
#define SVU_PROBE_RINIT ~, 1
#define SVU_PROBE_RXOR ~, 1
#define SVU_PROBE_RGET ~, 1
#define SVU_PROBE_RNEXT ~, 1
#define SVU_PROBE_XTOP ~, 1
#define SVU_PROBE_XITOP ~, 1
#define SVU_PROBE_WAITQ ~, 1
#define SVU_PROBE_WAITP ~, 1
#define SVU_PROBE_FSAND ~, 1
#define SVU_PROBE_FSOR ~, 1
#define SVU_PROBE_FSEQ ~, 1
#define SVU_PROBE_FSSET ~, 1
#define SVU_PROBE_FMAND ~, 1
#define SVU_PROBE_FMOR ~, 1
#define SVU_PROBE_FMEQ ~, 1
#define SVU_PROBE_FCAND ~, 1
#define SVU_PROBE_FCEQ ~, 1
#define SVU_PROBE_FCOR ~, 1
#define SVU_PROBE_FCSET ~, 1
#define SVU_PROBE_FCGET ~, 1
#define SVU_SECOND(a, b, ...) b
#define SVU_SECOND_OF(...) SVU_SECOND(__VA_ARGS__)
#define SVU_CAT(a, b) a##b
#define SVU_SELECT(flag, name) SVU_CAT(SVU_LOWER_STANDIN_, flag)(name)
#define SVU_LOWER_STANDIN_0(name) SVU_STANDIN(name)
#define SVU_LOWER_STANDIN_1(name)
#define SVU_LOWER_STANDIN(name, ...) SVU_SELECT(SVU_SECOND_OF(SVU_PROBE_##name, 0, ~), name)
VU_LOWER_OPS(SVU_LOWER_STANDIN)
VU_LOWER_SPECIAL1_OPS(SVU_LOWER_STANDIN)
VU_LOWER_SPECIAL2_OPS(SVU_LOWER_STANDIN)
