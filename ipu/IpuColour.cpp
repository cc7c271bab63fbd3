// The IPU's colour conversion, eight 16-bit values at a time (sixteen in AVX2). Chroma terms are scaled into the
// top byte so that a multiply-high gives (value * constant) >> 8 exactly; every intermediate stays
// within +-1100, so the saturating adds never saturate and the unsigned pack is the 0..255 clamp.
#include "IpuColour.h"

#include "IpuSimd.h"
#include "IpuState.h"

#include <immintrin.h>

#include <cstring>

namespace
{
const short LUMA_GAIN = 596;
const short R_FROM_CR = 816;
const short G_FROM_CR = -416;
const short G_FROM_CB = -200;
const short B_FROM_CB = 1032;

#define COLOUR_INLINE inline __attribute__((always_inline))

// One colour: (chroma term + 1 + luma term) >> 1 for 16 pixels, clamped to bytes; the terms come
// with the 1 added.
COLOUR_INLINE __m128i colourRow(__m128i termLo, __m128i termHi, __m128i yLo, __m128i yHi)
{
	const __m128i lo = _mm_srai_epi16(_mm_adds_epi16(termLo, yLo), 1);
	const __m128i hi = _mm_srai_epi16(_mm_adds_epi16(termHi, yHi), 1);
	return _mm_packus_epi16(lo, hi);
}

void applyThresholds(u8* rgb32)
{
	const u8 th0 = ipuThresholds[0], th1 = ipuThresholds[1];
	if (th0 == 0 && th1 == 0)
		return;
	for (int i = 0; i < 256; i++)
	{
		u8* p = rgb32 + 4 * i;
		if (th0 != 0 && p[0] < th0 && p[1] < th0 && p[2] < th0)
			std::memset(p, 0, 4);
		else if (p[0] < th1 && p[1] < th1 && p[2] < th1)
			p[3] = 0x40;
	}
}

// The three chroma terms of chroma row r with the 1 added, two copies of each sample in turn, since
// each serves two luma columns: red, green, blue, eight pixels of a luma row a vector.
COLOUR_INLINE void chromaTerms(const IpuDecoder& decoder, int r, __m128i (&terms)[3][2])
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i bias = _mm_set1_epi16(128);
	const u8* cb = decoder.mb8 + 256;
	const u8* cr = decoder.mb8 + 320;
	const __m128i cb8 = _mm_slli_epi16(
		_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 8 * r)), zero), bias), 8);
	const __m128i cr8 = _mm_slli_epi16(
		_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 8 * r)), zero), bias), 8);
	const __m128i one = _mm_set1_epi16(1);
	const __m128i rC = _mm_add_epi16(_mm_mulhi_epi16(cr8, _mm_set1_epi16(R_FROM_CR)), one);
	const __m128i gC = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr8, _mm_set1_epi16(G_FROM_CR)), one),
		_mm_mulhi_epi16(cb8, _mm_set1_epi16(G_FROM_CB)));
	const __m128i bC = _mm_add_epi16(_mm_mulhi_epi16(cb8, _mm_set1_epi16(B_FROM_CB)), one);
	const __m128i c[3] = {rC, gC, bC};
	for (int k = 0; k < 3; k++)
	{
		terms[k][0] = _mm_unpacklo_epi16(c[k], c[k]);
		terms[k][1] = _mm_unpackhi_epi16(c[k], c[k]);
	}
}

COLOUR_INLINE void ycbcrToRgb32(IpuDecoder& decoder)
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i lumaOffset = _mm_set1_epi16(16);
	const __m128i alpha = _mm_set1_epi8(static_cast<char>(0x80));
	const u8* luma = decoder.mb8;
	for (int r = 0; r < 8; r++)
	{
		__m128i terms[3][2];
		chromaTerms(decoder, r, terms);
		for (int half = 0; half < 2; half++)
		{
			const int y = 2 * r + half;
			const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 16 * y));
			const __m128i gain = _mm_set1_epi16(LUMA_GAIN);
			const __m128i yLo = _mm_mulhi_epu16(
				_mm_slli_epi16(_mm_subs_epu16(_mm_unpacklo_epi8(row, zero), lumaOffset), 8), gain);
			const __m128i yHi = _mm_mulhi_epu16(
				_mm_slli_epi16(_mm_subs_epu16(_mm_unpackhi_epi8(row, zero), lumaOffset), 8), gain);
			const __m128i red = colourRow(terms[0][0], terms[0][1], yLo, yHi);
			const __m128i green = colourRow(terms[1][0], terms[1][1], yLo, yHi);
			const __m128i blue = colourRow(terms[2][0], terms[2][1], yLo, yHi);
			const __m128i rgLo = _mm_unpacklo_epi8(red, green), rgHi = _mm_unpackhi_epi8(red, green);
			const __m128i baLo = _mm_unpacklo_epi8(blue, alpha), baHi = _mm_unpackhi_epi8(blue, alpha);
			__m128i* out = reinterpret_cast<__m128i*>(decoder.rgb32 + 64 * y);
			_mm_storeu_si128(out + 0, _mm_unpacklo_epi16(rgLo, baLo));
			_mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rgLo, baLo));
			_mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rgHi, baHi));
			_mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rgHi, baHi));
		}
	}
}

#define COLOUR_INLINE_AVX2 inline __attribute__((always_inline, target("avx2")))

COLOUR_INLINE_AVX2 __m256i colourRows(__m256i termLo, __m256i termHi, __m256i yLo, __m256i yHi)
{
	const __m256i lo = _mm256_srai_epi16(_mm256_adds_epi16(termLo, yLo), 1);
	const __m256i hi = _mm256_srai_epi16(_mm256_adds_epi16(termHi, yHi), 1);
	return _mm256_packus_epi16(lo, hi);
}

// Both luma rows of a chroma row at once, one in each half of a vector (the two rows lie back to
// back, and every step but the stores stays within halves).
__attribute__((target("avx2"))) void ycbcrToRgb32Avx2(IpuDecoder& decoder)
{
	const __m256i zero = _mm256_setzero_si256();
	const __m256i lumaOffset = _mm256_set1_epi16(16);
	const __m256i gain = _mm256_set1_epi16(LUMA_GAIN);
	const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0x80));
	for (int r = 0; r < 8; r++)
	{
		__m128i chroma[3][2];
		chromaTerms(decoder, r, chroma);
		__m256i terms[3][2];
		for (int k = 0; k < 3; k++)
			for (int h = 0; h < 2; h++)
				terms[k][h] = _mm256_broadcastsi128_si256(chroma[k][h]);
		const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(decoder.mb8 + 32 * r));
		const __m256i yLo = _mm256_mulhi_epu16(
			_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpacklo_epi8(rows, zero), lumaOffset), 8), gain);
		const __m256i yHi = _mm256_mulhi_epu16(
			_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpackhi_epi8(rows, zero), lumaOffset), 8), gain);
		const __m256i red = colourRows(terms[0][0], terms[0][1], yLo, yHi);
		const __m256i green = colourRows(terms[1][0], terms[1][1], yLo, yHi);
		const __m256i blue = colourRows(terms[2][0], terms[2][1], yLo, yHi);
		const __m256i rgLo = _mm256_unpacklo_epi8(red, green), rgHi = _mm256_unpackhi_epi8(red, green);
		const __m256i baLo = _mm256_unpacklo_epi8(blue, alpha), baHi = _mm256_unpackhi_epi8(blue, alpha);
		// Quarter q of a row's output in vector q, the upper row's in the high halves.
		const __m256i q0 = _mm256_unpacklo_epi16(rgLo, baLo), q1 = _mm256_unpackhi_epi16(rgLo, baLo);
		const __m256i q2 = _mm256_unpacklo_epi16(rgHi, baHi), q3 = _mm256_unpackhi_epi16(rgHi, baHi);
		__m256i* out = reinterpret_cast<__m256i*>(decoder.rgb32 + 128 * r);
		_mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(q0, q1, 0x20));
		_mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
		_mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
		_mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
	}
}

__attribute__((target("avx"))) void ycbcrToRgb32Avx(IpuDecoder& decoder)
{
	ycbcrToRgb32(decoder);
}
}  // namespace

void ipuYcbcrToRgb32(IpuDecoder& decoder)
{
	if (ipuSimdLevel == IPU_SIMD_AVX2)
		ycbcrToRgb32Avx2(decoder);
	else if (ipuSimdLevel == IPU_SIMD_AVX)
		ycbcrToRgb32Avx(decoder);
	else
		ycbcrToRgb32(decoder);
	applyThresholds(decoder.rgb32);
}

void ipuSignConvertRgb32(IpuDecoder& decoder)
{
	for (int i = 0; i < 256; i++)
	{
		decoder.rgb32[4 * i + 0] ^= 0x80;
		decoder.rgb32[4 * i + 1] ^= 0x80;
		decoder.rgb32[4 * i + 2] ^= 0x80;
	}
}

void ipuPackRgb16(IpuDecoder& decoder)
{
	for (int i = 0; i < 256; i++)
	{
		const u8* p = decoder.rgb32 + 4 * i;
		decoder.rgb16[i] = static_cast<u16>((p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10) | (p[3] == 0x40 ? 0x8000 : 0));
	}
}

void ipuColourConvert(IpuDecoder& decoder, bool signConvert, bool packRgb16)
{
	ipuYcbcrToRgb32(decoder);
	if (signConvert)
		ipuSignConvertRgb32(decoder);
	if (packRgb16)
		ipuPackRgb16(decoder);
}
