// The host CPU feature bits that the utility library's tuned routines test before use.
// Stands in until the CPU detection of the code emitter identifies the host.
#pragma once

bool HostCpuHasMmx();
bool HostCpuHasSse();
