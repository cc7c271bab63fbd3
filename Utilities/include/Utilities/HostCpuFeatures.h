// The host CPU feature bits that the utility library's tuned routines test before use.
// The library sits below the emitter's CPU detection, so it reads CPUID leaf 1 itself.
#pragma once

bool HostCpuHasMmx();
bool HostCpuHasSse();
// AVX (leaf 1 ECX bit 28) with the YMM state enabled by the system (OSXSAVE, XCR0 bits 1 and 2):
// without both, a VEX-encoded instruction faults.
bool HostCpuHasAvx();
// AVX2 (leaf 7 EBX bit 5) where AVX itself can run.
bool HostCpuHasAvx2();
