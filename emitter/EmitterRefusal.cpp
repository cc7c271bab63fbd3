// Refusal of operands the emitter cannot encode.
#include "emitter/EmitterRefusal.h"

#include "Utilities/Exceptions.h"

void xEmitterRefuse(const char* what)
{
	// A recompiler bug, not a user error: the text is for the log only.
	Exception::RuntimeError error;
	error.diagnosticMsg = wxString::FromUTF8("x86 emitter: ") + wxString::FromUTF8(what);
	throw error;
}
