// Stand-in for the branch translators' likely-branch tail until the branch, load/store and
// COP0 translators replace it; their file defines recBranchLikelyTail.
#include "x86/ee/RecBranch.h"

#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/RecTemplates.h"

#include "emitter/Emitter.h"

void recBranchLikelyTail(u32* jumpSite)
{
	// The branch's word is still in eeRegs.code; the compile pc is at its delay slot.
	const u32 target = eeRecCompilePc + (eeSimm() << 2);
	recBranchStateSave();
	recTranslateNextOp(true);
	recBranchToImm(target);
	xPatchJump32(jumpSite);
	recBranchStateRestore();
	recBranchToImm(eeRecCompilePc);
}
