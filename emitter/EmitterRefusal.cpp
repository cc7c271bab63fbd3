// Refusal of operands the emitter cannot encode.
#include "emitter/EmitterRefusal.h"

#include <stdexcept>
#include <string>

void xEmitterRefuse(const char* what)
{
	throw std::logic_error(std::string("x86 emitter: ") + what);
}
