// How the emitter refuses operands it cannot encode: rather than write code for another
// address or another jump target, it stops the compilation with an exception.
#pragma once

[[noreturn]] void xEmitterRefuse(const char* what);
