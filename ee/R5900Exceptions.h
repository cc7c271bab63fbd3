// Exceptions of the emulated EE processor (rooted in Exception::Ps2Generic, so host-error
// handlers let them pass) and the signal that ends an execution run.
#pragma once

#include "R5900.h"

#include "Utilities/Exceptions.h"

namespace Exception
{
	// Thrown to leave the EE execution loop when the core thread must stop; carries nothing.
	class ExitCpuExecute
	{
	};
}

// An emulated-CPU fault with a copy of the whole EE register file taken when it was raised.
class BaseR5900Exception : public Exception::Ps2Generic
{
public:
	R5900Registers cpuState;

	u32 ProgramCounter() const override;
	bool InBranchDelay() const override;
	void Rethrow() const override { throw *this; }
	BaseR5900Exception* Clone() const override { return new BaseR5900Exception(*this); }

	// "(EE pc:%8.8X) " with the EE's pc at formatting time (not the copy), then the message.
	wxString FormatWithPc() const;

protected:
	BaseR5900Exception();
};

namespace R5900Exception
{
	class BaseAddressError : public BaseR5900Exception
	{
	public:
		bool onWrite;  // the access was a store
		u32 address;   // the faulting guest address

		void Rethrow() const override { throw *this; }
		BaseAddressError* Clone() const override { return new BaseAddressError(*this); }

	protected:
		BaseAddressError(const char* text, u32 address, bool onWrite);
	};

	class AddressError : public BaseAddressError
	{
	public:
		AddressError(u32 address, bool onWrite);
		void Rethrow() const override { throw *this; }
		AddressError* Clone() const override { return new AddressError(*this); }
	};

	class TLBMiss : public BaseAddressError
	{
	public:
		TLBMiss(u32 address, bool onWrite);
		void Rethrow() const override { throw *this; }
		TLBMiss* Clone() const override { return new TLBMiss(*this); }
	};
}
