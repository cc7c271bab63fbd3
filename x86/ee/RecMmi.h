// The MMI translators: the operand setup that maps rs, rt, rd, LO and HI into XMM
// registers, and the recompile entries of the MMI, MMI0-MMI3 records that use it.
#pragma once

#include "Utilities/Types.h"

// Maps the operands named by an EeOperandUse word into XMM slots (all needed until the
// instruction ends) and returns the EeOperandInfo word with their register numbers.
u32 eeMmiSetupOperands(u32 use);

namespace R5900Rec
{
	// MMI
	void PLZCW();
	void PMFHL();
	void PMTHL();
	void PSLLH();
	void PSRLH();
	void PSRAH();
	void PSLLW();
	void PSRLW();
	void PSRAW();
	// MMI0
	void PADDW();
	void PSUBW();
	void PCGTW();
	void PMAXW();
	void PADDH();
	void PSUBH();
	void PCGTH();
	void PMAXH();
	void PADDB();
	void PSUBB();
	void PCGTB();
	void PADDSW();
	void PSUBSW();
	void PEXTLW();
	void PPACW();
	void PADDSH();
	void PSUBSH();
	void PEXTLH();
	void PPACH();
	void PADDSB();
	void PSUBSB();
	void PEXTLB();
	void PPACB();
	void PEXT5();
	void PPAC5();
	// MMI1
	void PABSW();
	void PCEQW();
	void PMINW();
	void PADSBH();
	void PABSH();
	void PCEQH();
	void PMINH();
	void PCEQB();
	void PADDUW();
	void PSUBUW();
	void PEXTUW();
	void PADDUH();
	void PSUBUH();
	void PEXTUH();
	void PADDUB();
	void PSUBUB();
	void PEXTUB();
	void QFSRV();
	// MMI2
	void PMADDW();
	void PSLLVW();
	void PSRLVW();
	void PMSUBW();
	void PMFHI();
	void PMFLO();
	void PINTH();
	void PMULTW();
	void PDIVW();
	void PCPYLD();
	void PMADDH();
	void PHMADH();
	void PAND();
	void PXOR();
	void PMSUBH();
	void PHMSBH();
	void PEXEH();
	void PREVH();
	void PMULTH();
	void PDIVBW();
	void PEXEW();
	void PROT3W();
	// MMI3
	void PMADDUW();
	void PSRAVW();
	void PMTHI();
	void PMTLO();
	void PINTEH();
	void PMULTUW();
	void PDIVUW();
	void PCPYUD();
	void POR();
	void PNOR();
	void PEXCH();
	void PCPYH();
	void PEXCW();
}
