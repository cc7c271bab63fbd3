// Stand-ins for VIF1's MFIFO drain and the path-3 mask until they exist; delete with them. The
// mask is applied at once and the MFIFO event does nothing.
#include "Vif.h"
#include "VifMfifoStubs.h"

#include "ee/EventSchedule.h"
#include "ee/Hw.h"

u32 vif1Path3MaskFlag = 0;
u32 vif1MfifoStepQwords = 0;

void vif1MfifoStep(u32 qwords) { vif1MfifoStepQwords += qwords; }

void vif1MfifoEventHandler() {}

void vif1Path3MaskUpdate()
{
	const u32 mask = vif1Path3MaskPending & 1;
	vifRegs(1).PATH3MASK = mask;
	vif1Path3MaskFlag = mask;
	u32& gifStat = eeHwRegs.Word(HW_GIF_STAT);
	gifStat = (gifStat & ~2u) | (mask << 1);
	vif1Path3MaskPending = 0;
}
