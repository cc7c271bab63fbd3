// The VIF DMA channels' steps, for the event handlers, VIF1's MFIFO drain and the tests. The
// starts are in Vif.h, the event handlers in ee/EventSchedule.h.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

// One block step of the channel's current MADR/QWC; the transfer call's result, or true when
// nothing was transferred.
extern bool vif0DmaNormalStep();
extern bool vif1DmaNormalStep();
// Reads the pending GS download into memory at MADR (CHCR.DIR 0).
extern void vif1GsDownload();
// True when VIF1 may go on; otherwise event `bit` is rescheduled for a look later.
extern bool vif1CheckGifWait(u32 bit);
// Ends path 2's hold on the GIF once it is idle. keepOphForDownload: a GS download (GIF_STAT.DIR)
// keeps OPH.
extern void vifReleasePath2(bool keepOphForDownload);
extern wxString chcrLogText(u32 chcr);
// STAT.VPS after a step: idle between commands, waiting when a command owes data that the
// channel will not bring.
extern void vifUpdateVps(int vif);
// Raises a counted i-bit interrupt once the command has its data; true when the VIF is halted
// with work left and must wait for FBRST.STC.
extern bool vifRaiseInterrupt(int vif);
// The end of a VIF1 transfer: STR cleared, D_STAT bit 1 with its interrupt, no stall left.
extern void vif1FinishChannel();
