// The IPU's integer inverse DCT and the tables built for it and for the coefficient scans. The
// macroblock decoders call it once per block; the coefficient decoders rely on it leaving
// coefBlock zeroed.
#pragma once

#include "Utilities/Types.h"

// Index i + 384 holds i clamped to 0..255, for i = -384..639.
extern u8 ipuClampTable[1024];
// Scan position -> index in coefBlock (whose order is the permuted one the transform reads).
extern u8 ipuScanNorm[64];
extern u8 ipuScanAlt[64];

// Builds the three tables; a static initialiser runs it at start-up.
void ipuIdctInit();

// Raster position -> coefBlock index: rows and columns both hold frequencies 0, 2, 4, 6, 1, 3, 5, 7.
inline u32 ipuCoefIndex(u32 raster) { return ((raster & 0x36) >> 1) | ((raster & 0x09) << 2); }

// Intra block: samples clamped to 0..255 into an 8x8 byte area, rows stride bytes apart.
void ipuIdctCopy(s16* block, u8* dest, int stride);
// Non-intra block: samples stored as signed 16-bit values, rows stride samples apart.
void ipuIdctNonIntra(s16* block, s16* dest, int stride);
