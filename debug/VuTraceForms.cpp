// The VU operand texts shared by the R5900 COP2 trace formatters and the VU micro-mode trace
// disassemblers (VuTraceForms.h).
#include "VuTraceForms.h"

#include "R5900TraceDisasm.h"
#include "Utilities/StdStringFormat.h"

// Formats VU operands by appending to the caller's string, so the order of the calls is the order
// of the operands in the trace line. The floats are cast to double, the type that %f takes.
void VuTraceVector(std::string& out, const VuVector& v, const char* name)
{
	StdStringAppendFormat(out, "w=%f z=%f y=%f x=%f (%s),", static_cast<double>(v.F[3]), static_cast<double>(v.F[2]),
		static_cast<double>(v.F[1]), static_cast<double>(v.F[0]), name);
}

void VuTraceComponent(std::string& out, const VuVector& v, u32 component, const char* name)
{
	// The element index picks the whole format, so it must be 0 to 3: 2 gives "z=" and reads F[2].
	static const char* const formats[4] = {"x=%f (%s),", "y=%f (%s),", "z=%f (%s),", "w=%f (%s),"};
	StdStringAppendFormat(out, formats[component], static_cast<double>(v.F[component]), name);
}

void VuTraceScalar(std::string& out, float value, const char* name)
{
	StdStringAppendFormat(out, "%f (%s),", static_cast<double>(value), name);
}

void VuTraceWord(std::string& out, u32 value, const char* name)
{
	StdStringAppendFormat(out, "%8.8x (%s),", value, name);
}

void VuTraceField(std::string& out, const VuVector& v, u32 component, const char* name)
{
	StdStringAppendFormat(out, "%s=%f (%s),", traceComponentNames[component], static_cast<double>(v.F[component]), name);
}
