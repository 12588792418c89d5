/*
 * AVX2 versions of the per-row filter kernels, working on 2, 4 or 8 pixels per step in 32-bit
 * lanes that copy the scalar arithmetic step by step: the same 7-bit weights, shifts and clamps.
 * The stretch and table kernels fetch pixels with gather instructions, while the column and block
 * sums widen two pixels at a time into one lane per channel. Row tails, one-column rows and
 * over-wide blocks are passed to FilterKernelsScalar. All the functions are collected in one table
 * in the field order of TFilterKernels.
 */
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/filter_kernels.h"

namespace vnrun {
namespace {

// Four pixels per step. Each sample's two horizontal neighbours come in by
// one 64-bit gather; at the right edge the pair (width - 2, width - 1) with
// all the weight on the second gives the same sum as the last column twice.
// The pair's bytes are interleaved (b0 b1 g0 g1 ...) so that one madd with
// (127 - wx, wx) gives a channel's horizontal sum; the vertical stage is a
// second madd over (top, bottom).
void StretchRowAvx2(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int width, int32_t fx0, int32_t stepX,
                    int wy, int n) {
  // The pair load needs two columns, so a one-column row goes to the scalar kernel, which repeats
  // the last column.
  if (width < 2) return FilterKernelsScalar().StretchRow(out, r0, r1, width, fx0, stepX, wy, n);
  // Within each 128-bit lane, this turns two pixel pairs p0 p1 into b0 b1 g0 g1 r0 r1 a0 a1, so
  // that after widening every 16-bit pair holds one channel of both neighbours.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3,
                                              7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i wyPair = _mm256_set1_epi32((127 - wy) | (wy << 16));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  // After widening half a register, dwords 0-3 hold the first sample's four channel pairs and
  // dwords 4-7 hold the second's, so each sample's weight pair is copied to four dwords.
  const __m256i spreadAB = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1),
                spreadCD = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  // A lane with x above width - 2 (that is, x0 >= width - 1) is moved to index width - 2 with
  // weight 127 on the second pixel, which matches the scalar edge case.
  const __m128i lastPair = _mm_set1_epi32(width - 2), edge = _mm_set1_epi32(width - 2);
  const __m128i frac = _mm_set1_epi32(1023), w127 = _mm_set1_epi32(127), step4 = _mm_set1_epi32(stepX * 4);
  const long long* row0 = reinterpret_cast<const long long*>(r0);
  const long long* row1 = reinterpret_cast<const long long*>(r1);
  __m128i fx = _mm_add_epi32(_mm_set1_epi32(fx0), _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(stepX)));
  int i = 0;
  for (; i + 4 <= n; i += 4, fx = _mm_add_epi32(fx, step4)) {
    const __m128i x = _mm_srai_epi32(fx, 10);
    const __m128i atEdge = _mm_cmpgt_epi32(x, edge);
    const __m128i wx =
        _mm_or_si128(_mm_andnot_si128(atEdge, _mm_srli_epi32(_mm_and_si128(fx, frac), 3)), _mm_and_si128(atEdge, w127));
    const __m128i idx = _mm_min_epi32(x, lastPair);
    // Each sample's (127 - wx, wx) word pair fills one dword of the low half. The upper half is
    // undefined after the cast, but the spread masks only read dwords 0 to 3.
    const __m256i w = _mm256_castsi128_si256(_mm_or_si128(_mm_sub_epi32(w127, wx), _mm_slli_epi32(wx, 16)));
    const __m256i wAB = _mm256_permutevar8x32_epi32(w, spreadAB), wCD = _mm256_permutevar8x32_epi32(w, spreadCD);
    // Gathers eight bytes starting at pixel idx (scale 4 counts whole pixels), so pixel idx + 1 is
    // read as well; idx <= width - 2 keeps that pixel within the row.
    const __m256i top = _mm256_shuffle_epi8(_mm256_i32gather_epi64(row0, idx, 4), interleave);
    const __m256i bot = _mm256_shuffle_epi8(_mm256_i32gather_epi64(row1, idx, 4), interleave);
    // Pixels A, B from the low halves, C, D from the high halves: 32-bit channel sums.
    auto horizontal = [](__m128i half, __m256i weights) {
      // Widening to 16 bits and one madd give c0 (127 - wx) + c1 wx per channel, and the shift by
      // 7 matches the scalar top and bottom rows.
      return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(half), weights), 7);
    };
    const __m256i tAB = horizontal(_mm256_castsi256_si128(top), wAB),
                  tCD = horizontal(_mm256_extracti128_si256(top, 1), wCD);
    const __m256i bAB = horizontal(_mm256_castsi256_si128(bot), wAB),
                  bCD = horizontal(_mm256_extracti128_si256(bot, 1), wCD);
    // Horizontal results are at most (255 x 127) >> 7 = 253, so top in the low word and bottom in
    // the high word form a valid pair. A madd with (127 - wy, wy) followed by >> 7 then gives the
    // scalar vertical mix.
    const __m256i rAB =
        _mm256_srli_epi32(_mm256_madd_epi16(_mm256_or_si256(tAB, _mm256_slli_epi32(bAB, 16)), wyPair), 7);
    const __m256i rCD =
        _mm256_srli_epi32(_mm256_madd_epi16(_mm256_or_si256(tCD, _mm256_slli_epi32(bCD, 16)), wyPair), 7);
    const __m256i words = _mm256_packus_epi32(rAB, rCD);                // lanes: A C | B D
    const __m256i bytes = _mm256_packus_epi16(words, words);            // A C A C | B D B D
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, order);  // A B C D
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(ordered));
  }
  // The tail restarts at fx0 + i stepX, the position lane 0 would have had next.
  if (i < n) FilterKernelsScalar().StretchRow(out + i, r0, r1, width, fx0 + i * stepX, stepX, wy, n - i);
}

// Loads two pixels from eight bytes and zero-extends each byte to a 32-bit lane, giving the same
// B, G, R, A order as the sums array.
inline __m256i Widen2(const uint32_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Uses a 32-bit mullo, so any mult stays exact; an odd last column goes to the scalar kernel.
void ColumnAddAvx2(int32_t* sums, const uint32_t* row, int width, int mult) {
  const __m256i m = _mm256_set1_epi32(mult);
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    __m256i* s = reinterpret_cast<__m256i*>(sums + 4 * x);
    _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_mullo_epi32(Widen2(row + x), m)));
  }
  if (x < width) FilterKernelsScalar().ColumnAdd(sums + 4 * x, row + x, width - x, mult);
}

void ColumnUpdateAvx2(int32_t* sums, const uint32_t* add, const uint32_t* sub, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    __m256i* s = reinterpret_cast<__m256i*>(sums + 4 * x);
    const __m256i d = _mm256_sub_epi32(Widen2(add + x), Widen2(sub + x));
    _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), d));
  }
  if (x < width) FilterKernelsScalar().ColumnUpdate(sums + 4 * x, add + x, sub + x, width - x);
}

inline __m128i LoadSum(const int32_t* sums, int x) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x));
}

// floor(s / count) through doubles (see the SSE2 version for why it is exact).
void BoxRowAvx2(uint32_t* out, const int32_t* sums, int width, int rx, int count) {
  const int inside = std::min(rx, width - 1);
  const __m256d inv = _mm256_set1_pd(1.0 / count), half = _mm256_set1_pd(0.5);
  __m128i s = _mm_setzero_si128();
  for (int i = 1; i <= inside; ++i) s = _mm_add_epi32(s, LoadSum(sums, i));
  // Builds the same starting window as the scalar version, but multiplies column 0 by rx + 1 and
  // the last column by rx - inside instead of looping.
  s = _mm_add_epi32(s, _mm_mullo_epi32(LoadSum(sums, 0), _mm_set1_epi32(rx + 1)));
  s = _mm_add_epi32(s, _mm_mullo_epi32(LoadSum(sums, width - 1), _mm_set1_epi32(rx - inside)));
  for (int x = 0; x < width; ++x) {
    // Converts the four sums to doubles, adds 0.5 and multiplies by 1 / count. Because the sums
    // are never negative, truncation then equals floor.
    const __m128i q = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(s), half), inv));
    const __m128i q16 = _mm_packs_epi32(q, q);
    // Saturating packs narrow the four quotients to bytes in the low dword, blue first.
    out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q16, q16)));
    const int leave = std::max(x - rx, 0), enter = std::min(x + rx + 1, width - 1);
    s = _mm_add_epi32(s, _mm_sub_epi32(LoadSum(sums, enter), LoadSum(sums, leave)));
  }
}

void LutRowAvx2(uint32_t* px, int n, const uint32_t* lut) {
  const int* t = reinterpret_cast<const int*>(lut);
  const __m256i m255 = _mm256_set1_epi32(255), alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i g0 = _mm256_set1_epi32(256), b0 = _mm256_set1_epi32(512);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    // Each index is the channel value plus 0, 256 or 512, one for each part of the 768-word table,
    // and the gathered words are already in place for ORing.
    const __m256i r = _mm256_i32gather_epi32(t, _mm256_and_si256(_mm256_srli_epi32(v, 16), m255), 4);
    const __m256i g =
        _mm256_i32gather_epi32(t, _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 8), m255), g0), 4);
    const __m256i b = _mm256_i32gather_epi32(t, _mm256_add_epi32(_mm256_and_si256(v, m255), b0), 4);
    const __m256i res = _mm256_or_si256(_mm256_and_si256(v, alpha), _mm256_or_si256(r, _mm256_or_si256(g, b)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), res);
  }
  if (i < n) FilterKernelsScalar().LutRow(px + i, n - i, lut);
}

void ChromaRowAvx2(uint32_t* px, int n, int p, int q) {
  const __m256i pv = _mm256_set1_epi32(p), qv = _mm256_set1_epi32(q);
  const __m256i m255 = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    const __m256i b = _mm256_and_si256(v, m255), g = _mm256_and_si256(_mm256_srli_epi32(v, 8), m255);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 16), m255);
    auto mix = [&](__m256i x, __m256i others) {
      // Follows the scalar formula in 32-bit lanes, with an arithmetic shift and a clamp to
      // 0..255. The limits |p| <= 255 and |q| <= 765 keep every product within int.
      const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(x, qv), _mm256_mullo_epi32(others, pv));
      return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(s, 8), zero), m255);
    };
    const __m256i nb = mix(b, _mm256_add_epi32(r, g)), ng = mix(g, _mm256_add_epi32(r, b));
    const __m256i nr = mix(r, _mm256_add_epi32(g, b));
    const __m256i res =
        _mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(0x00FFFFFF), v),
                        _mm256_or_si256(_mm256_slli_epi32(nr, 16), _mm256_or_si256(_mm256_slli_epi32(ng, 8), nb)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), res);
  }
  if (i < n) FilterKernelsScalar().ChromaRow(px + i, n - i, p, q);
}

void BlockSumsAvx2(uint64_t* sums, const uint32_t* top, ptrdiff_t rowStep, int col0, int32_t stepX, int bw, int bh,
                   int n) {
  // A row of bw pixels sums to at most bw x 255 per channel, which stays below 2^31 up to 2^23
  // pixels, so 32-bit row sums are exact there. Wider blocks use the scalar kernel.
  if (bw > (1 << 23)) {
    FilterKernelsScalar().BlockSums(sums, top, rowStep, col0, stepX, bw, bh, n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t* start = top + col0 + ((static_cast<int64_t>(i) * stepX) >> 10);
    __m256i total = _mm256_setzero_si256();
    for (int k = 0; k < bh; ++k) {
      const uint32_t* row = start + k * rowStep;
      __m256i acc = _mm256_setzero_si256();
      int x = 0;
      // Even pixels accumulate in the low half and odd pixels in the high half; adding the two
      // halves gives the four channel sums.
      for (; x + 2 <= bw; x += 2) acc = _mm256_add_epi32(acc, Widen2(row + x));
      __m128i a = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
      if (x < bw) a = _mm_add_epi32(a, _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(row[x]))));
      // Widened to 64 bits before the rows are summed, so any number bh of rows fits.
      total = _mm256_add_epi64(total, _mm256_cvtepu32_epi64(a));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * i), total);
  }
}

const TFilterKernels kAvx2 = {"avx2",     StretchRowAvx2, ColumnAddAvx2, ColumnUpdateAvx2,
                              BoxRowAvx2, LutRowAvx2,     ChromaRowAvx2, BlockSumsAvx2};

}  // namespace

const TFilterKernels& FilterKernelsAvx2() { return kAvx2; }

}  // namespace vnrun
