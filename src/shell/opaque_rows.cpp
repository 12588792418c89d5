/*
 * Copies a row of 32-bit pixels into a destination with the top byte forced to 0xFF. It writes
 * only the pixels that differ and reports the first and last changed one. The SSE2 path compares
 * four pixels per step and hands the last 0 to 3 to the scalar loop, moving that loop's span back
 * by the offset.
 */
#include "shell/opaque_rows.h"

#include <emmintrin.h>

namespace vnrun {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

TRowSpan SyncOpaqueRowScalar(const uint32_t* src, uint32_t* dst, int n) {
  // Starts empty (First n, Last -1), so the first change sets both ends; later changes only move
  // Last.
  TRowSpan span{n, -1};
  for (int i = 0; i < n; ++i) {
    const uint32_t v = src[i] | kOpaque;
    if (dst[i] == v) continue;
    dst[i] = v;
    if (span.First > i) span.First = i;
    span.Last = i;
  }
  return span;
}

// x86-64 always has SSE2, so there is nothing to choose at start-up.
TRowSpan SyncOpaqueRow(const uint32_t* src, uint32_t* dst, int n) {
  TRowSpan span{n, -1};
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), opaque);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // One bit per byte; a pixel that differs clears its four.
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(v, d))) & 0xFFFFu;
    if (!differ) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    // Example: pixels 1 and 2 of a block differ, so differ is 0x0FF0. ctz gives 4, which is pixel
    // 1, and 31 - clz gives 11, which is pixel 2.
    if (span.First > i) span.First = i + __builtin_ctz(differ) / 4;
    span.Last = i + (31 - __builtin_clz(differ)) / 4;
  }
  // The tail's span counts from src + i, so i is added back. An empty tail, where n - i is 0,
  // leaves the span as it is.
  const TRowSpan tail = SyncOpaqueRowScalar(src + i, dst + i, n - i);
  if (!tail.Empty()) {
    if (span.First > i + tail.First) span.First = i + tail.First;
    span.Last = i + tail.Last;
  }
  return span;
}

}  // namespace vnrun
