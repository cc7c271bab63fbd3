// Operand texts of VU registers that the R5900 trace disassembler's COP2 formatters and the VU0
// and VU1 micro-mode trace disassemblers share. Each appends its text and a comma, no leading blank.
#pragma once

#include <string>

#include "VuRegisters.h"

// "w=%f z=%f y=%f x=%f (name),": the elements from w down to x.
void VuTraceVector(std::string& out, const VuVector& v, const char* name);
// "x=%f (name)," with the letter of the element.
void VuTraceComponent(std::string& out, const VuVector& v, u32 component, const char* name);
// "%f (name),": I or Q.
void VuTraceScalar(std::string& out, float value, const char* name);
// "%8.8x (name),": a VI or control register.
void VuTraceWord(std::string& out, u32 value, const char* name);
// "x=%f (name),": an element chosen by a two-bit field (the letter comes from the field's value).
void VuTraceField(std::string& out, const VuVector& v, u32 component, const char* name);
