// Built-in replacements for the plug-in entries a library may omit; the binding puts them in the
// entry points of a library that lacks those entries.
#pragma once

#include "PluginAbi.h"

// Common entries.
PluginKeyEventFn FallbackKeyEvent;
PluginSetDirFn FallbackSetDir;
PluginFreezeFn FallbackFreeze;
PluginTestFn FallbackTest;
PluginConfigureFn FallbackConfigure;
PluginAboutFn FallbackAbout;

// GS
GSmakeSnapshotFn FallbackGSmakeSnapshot;
PluginSetCallbackFn FallbackGSirqCallback;
GSprintfFn FallbackGSprintf;
GSsetGameCRCFn FallbackGSsetGameCRC;
GSsetFrameSkipFn FallbackGSsetFrameSkip;
GSsetVsyncFn FallbackGSsetVsync;
GSsetExclusiveFn FallbackGSsetExclusive;
GSchangeSaveStateFn FallbackGSchangeSaveState;
GSgetTitleInfoFn FallbackGSgetTitleInfo;

// PAD
PADsetSlotFn FallbackPADsetSlot;
PADqueryMtapFn FallbackPADqueryMtap;

// SPU2
SPU2resetFn FallbackSPU2reset;

// CDVD: these work through the active disc source.
PluginSetCallbackFn FallbackCDVDnewDiskCB;
CDVDreadSectorFn FallbackCDVDreadSector;
CDVDgetBuffer2Fn FallbackCDVDgetBuffer2;
CDVDgetDualInfoFn FallbackCDVDgetDualInfo;
