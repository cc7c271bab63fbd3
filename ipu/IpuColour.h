// The IPU's colour work on one macroblock of the decoder record: YCbCr (mb8) to RGB32 (rgb32)
// with the SETTH alpha thresholds, IDEC's sign conversion and the RGB16 packing (rgb16).
// IDEC, CSC and PACK call ipuColourConvert once per macroblock.
#pragma once

#include "Utilities/Types.h"

struct IpuDecoder;

// mb8 -> rgb32, then the thresholds of ipuThresholds.
void ipuYcbcrToRgb32(IpuDecoder& decoder);
// R, G and B of every pixel become two's complement; A stays.
void ipuSignConvertRgb32(IpuDecoder& decoder);
// rgb32 -> rgb16: 5 bits each of R, G, B; bit 15 for A = 0x40.
void ipuPackRgb16(IpuDecoder& decoder);

// The sequence the commands share: conversion and thresholds, then the optional steps.
void ipuColourConvert(IpuDecoder& decoder, bool signConvert, bool packRgb16);
