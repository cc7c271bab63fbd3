// The host processor record; identification comes with CPU detection.
#include "emitter/HostCpu.h"

HostCpuInfo hostCpu;
