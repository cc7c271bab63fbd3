// FastMemCopy moves 64-byte blocks through the eight MMX registers with prefetch and, from
// 2 KB on, non-temporal stores; FastMemCompare tests equality with SSE2.
#include "Utilities/FastMem.h"

#include "Utilities/HostCpuFeatures.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace
{

// Blocks from here on are stored around the cache: the destination is not read back soon.
const size_t streamingBlockCount = 32;

bool mmxCopyUsable()
{
	// movntq and prefetchnta come with SSE (the MMX extensions).
	static const bool usable = HostCpuHasMmx() && HostCpuHasSse();
	return usable;
}

// Below 64 bytes: 32-bit words, then the last 0 to 3 bytes.
void copyTail(unsigned char* d, const unsigned char* s, size_t size)
{
	for (size_t words = size / 4; words != 0; words--, d += 4, s += 4)
		std::memcpy(d, s, 4);
	for (size_t bytes = size & 3; bytes != 0; bytes--)
		*d++ = *s++;
}

#define MMX_LOAD_BLOCK \
	"prefetchnta 568(%0)\n\t" \
	"movq   (%0), %%mm0\n\t" \
	"movq  8(%0), %%mm1\n\t" \
	"movq 16(%0), %%mm2\n\t" \
	"movq 24(%0), %%mm3\n\t" \
	"movq 32(%0), %%mm4\n\t" \
	"movq 40(%0), %%mm5\n\t" \
	"movq 48(%0), %%mm6\n\t" \
	"movq 56(%0), %%mm7\n\t"

#define MMX_STORE_BLOCK(op) \
	op " %%mm0,   (%1)\n\t" \
	op " %%mm1,  8(%1)\n\t" \
	op " %%mm2, 16(%1)\n\t" \
	op " %%mm3, 24(%1)\n\t" \
	op " %%mm4, 32(%1)\n\t" \
	op " %%mm5, 40(%1)\n\t" \
	op " %%mm6, 48(%1)\n\t" \
	op " %%mm7, 56(%1)\n\t"

#define MMX_CLOBBERS "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"

void copyBlocksMmx(unsigned char* d, const unsigned char* s, size_t blocks)
{
	if (blocks < streamingBlockCount)
	{
		for (; blocks != 0; blocks--, s += 64, d += 64)
			asm volatile(MMX_LOAD_BLOCK MMX_STORE_BLOCK("movq") : : "r"(s), "r"(d) : MMX_CLOBBERS);
	}
	else
	{
		for (; blocks != 0; blocks--, s += 64, d += 64)
			asm volatile(MMX_LOAD_BLOCK MMX_STORE_BLOCK("movntq") : : "r"(s), "r"(d) : MMX_CLOBBERS);
	}
	// The MMX registers alias the x87 stack: leave it usable, and order the streaming stores.
	asm volatile("emms\n\tsfence" : : : "memory");
}

} // namespace

void FastMemCopy(void* dest, const void* src, size_t size)
{
	unsigned char* d = static_cast<unsigned char*>(dest);
	const unsigned char* s = static_cast<const unsigned char*>(src);
	if (size < 64)
	{
		copyTail(d, s, size);
		return;
	}
	if (!mmxCopyUsable())
	{
		std::memcpy(d, s, size);
		return;
	}

	// A measured tuning, kept as it is: blocks of 32 KB + 1 to 64 KB copy faster without
	// aligning the destination first.
	if (size < 32769 || size > 65536)
	{
		for (size_t head = (8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7; head != 0; head--, size--)
			*d++ = *s++;
	}
	const size_t blocks = size / 64;
	copyBlocksMmx(d, s, blocks);
	copyTail(d + blocks * 64, s + blocks * 64, size & 63);
}

int FastMemCompare(const void* a, const void* b, size_t size)
{
	const unsigned char* p = static_cast<const unsigned char*>(a);
	const unsigned char* q = static_cast<const unsigned char*>(b);
	for (; size >= 64; size -= 64, p += 64, q += 64)
	{
		__m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
		eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16))));
		eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32))));
		eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48))));
		if (_mm_movemask_epi8(eq) != 0xffff)
			return 1;
	}
	for (; size >= 16; size -= 16, p += 16, q += 16)
	{
		const __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
		if (_mm_movemask_epi8(eq) != 0xffff)
			return 1;
	}
	// Every remaining byte counts, whatever the size.
	return (size != 0 && std::memcmp(p, q, size) != 0) ? 1 : 0;
}
