// The IPU's bitstream symbol steps that the decoding commands share, read through the bit window:
// the DC coefficient and the dequantised DCT coefficients of a block, macroblock_type,
// macroblock_address_increment, coded_block_pattern, quantiser_scale_code, motion_code and dmvector,
// VDEC's decoding, and the clearing of the coefficient block.
#pragma once

#include "Utilities/Types.h"

void ipuClearCoefBlock();

// The DC coefficient of an intra block (component 0 luma, 1 Cb, 2 Cr): size code, differential,
// prediction, into element 0 of coefBlock. Asks the window for 32 bits first so that the whole code
// (at most 21 bits) has arrived; false (nothing consumed) when it has not.
bool ipuDecodeDcCoefficient(int component);

// quantiser_scale_code: 5 bits into quantizerScale. The caller has filled the window.
void ipuDecodeQuantiserScale();
// The scale a 5-bit quantiser_scale_code gives under q_scale_type.
s32 ipuQuantiserScale(u32 code, bool nonLinear);

// macroblock_type of pictureCodingType, with the frame motion type or dct_type that completes it;
// 0 for an invalid code (nothing consumed, but one bit for D pictures). The caller has filled the window.
s32 ipuDecodeMacroblockType();

// macroblock_address_increment: 1..33, 34 stuffing (MPEG-1 only), 35 escape, 0 invalid (nothing
// consumed). The caller has filled the window.
s32 ipuDecodeMbAddrInc();
// The same with macroblock_stuffing accepted or not (IDEC takes it in MPEG-2 too).
s32 ipuDecodeMbAddrIncCode(bool stuffing);

// dmvector: 0, +1 or -1. The caller has filled the window.
s32 ipuDecodeDmVector();

// coded_block_pattern: bit 5 the first luma block down to bit 0 Cr; the all-zero 9-bit pattern gives
// 0, nothing consumed. The caller has filled the window.
s32 ipuDecodeCodedBlockPattern();

// motion_code with its sign: -16..16. The caller has filled the window.
s32 ipuDecodeMotionCode();

// The coefficients of a block into coefBlock, dequantised and saturated, resuming where
// ipuCommand's coefIndex and coefState left them: intra from scan position 1 (the DC step stored
// element 0), non-intra from 0. False when the input ran dry (the step that lacked bits consumed
// nothing); true at the block's end, with coefIndex and coefState zero again. The caller provides a
// zeroed block: only the decoded positions are written.
bool ipuGetIntraBlock();
bool ipuGetNonIntraBlock();

// VDEC's code of the kind its command word's TBL names (address increment, macroblock type, motion
// code, dmvector), as the low 16 bits of the result. The caller has filled the window.
u32 ipuDecodeVdec(u32 command);
