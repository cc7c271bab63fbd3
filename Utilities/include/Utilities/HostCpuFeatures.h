// The host CPU feature bits that the utility library's tuned routines test before use.
// The library sits below the emitter's CPU detection, so it reads CPUID leaf 1 itself.
#pragma once

bool HostCpuHasMmx();
bool HostCpuHasSse();
