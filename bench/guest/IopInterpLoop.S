/* The IOP interpreter benchmark's guest loop: the EE benchmark's loop, which uses only MIPS I
   instructions and keeps the R3000A's load delay, so that both figures measure the same work. */
#include "IopGuestKit.h"
#include "InterpLoop.S"
