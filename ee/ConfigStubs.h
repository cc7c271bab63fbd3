// Stand-in for the one emulation setting that the memory map reads, the "IntcStat" speed
// hack, until the emulation configuration arrives; delete with it.
#pragma once

// On by default, as in the configuration's defaults.
extern bool configStubIntcStatHack;
