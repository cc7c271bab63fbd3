// Construction and texts of the emulated EE processor's exceptions.
#include "R5900Exceptions.h"

#include <cstring>

// Copying the registers at construction freezes the state at the fault: ProgramCounter() and
// InBranchDelay() read this copy, and Clone() carries it along, so later changes to eeRegs don't
// affect them.
BaseR5900Exception::BaseR5900Exception()
{
	std::memcpy(&cpuState, &eeRegs, sizeof(cpuState));
}

u32 BaseR5900Exception::ProgramCounter() const
{
	return cpuState.pc;
}

bool BaseR5900Exception::InBranchDelay() const
{
	return cpuState.inDelaySlot != 0;
}

wxString BaseR5900Exception::FormatWithPc() const
{
	return wxString::Format(L"(EE pc:%8.8X) ", eeRegs.pc) + MessageText();
}

R5900Exception::BaseAddressError::BaseAddressError(const char* text, u32 address, bool onWrite)
	: onWrite(onWrite)
	, address(address)
{
	// A store to 0x1000 that misses reads "TLB Miss, addr=0x1000 [store]".
	message = wxString::Format(L"%s, addr=0x%x [%s]", text, address, onWrite ? L"store" : L"load");
}

R5900Exception::AddressError::AddressError(u32 address, bool onWrite)
	: BaseAddressError("Address error", address, onWrite)
{
}

R5900Exception::TLBMiss::TLBMiss(u32 address, bool onWrite)
	: BaseAddressError("TLB Miss", address, onWrite)
{
}
