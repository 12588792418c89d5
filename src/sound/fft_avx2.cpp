#include <immintrin.h>

#include "sound/fft_kernels.h"

namespace vnrun {

// Does the same butterflies as FFTStagesScalar, eight at a time in 256-bit registers. Stage 8 has
// only four butterflies per block, so it runs the scalar way. Every later half is a power of two
// of at least 8, so the vector loop covers k exactly, with unaligned loads and stores. The fused
// multiply-subtract and multiply-add round once, so results can differ from the scalar kernel in
// the last bits.
void FFTStagesAVX2(float* re, float* im, const float* stageCos, const float* stageSin, size_t n, float sign) {
  const __m256 vsign = _mm256_set1_ps(sign);
  for (size_t len = 8; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const float* wc = stageCos + half - 1;
    const float* ws = stageSin + half - 1;
    if (half < 8) {
      for (size_t j = 0; j < n; j += len) {
        for (size_t k = 0; k < half; ++k) {
          const float c = wc[k];
          const float s = sign * ws[k];
          float* ar = re + j + k;
          float* ai = im + j + k;
          float* br = ar + half;
          float* bi = ai + half;
          const float xr = *br * c - *bi * s;
          const float xi = *br * s + *bi * c;
          *br = *ar - xr;
          *bi = *ai - xi;
          *ar += xr;
          *ai += xi;
        }
      }
      continue;
    }
    for (size_t j = 0; j < n; j += len) {
      for (size_t k = 0; k < half; k += 8) {
        const __m256 c = _mm256_loadu_ps(wc + k);
        // s is sign times sine, as in the scalar kernel, so one kernel serves both directions.
        const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(ws + k), vsign);
        float* ar = re + j + k;
        float* ai = im + j + k;
        float* br = ar + half;
        float* bi = ai + half;
        const __m256 vbr = _mm256_loadu_ps(br);
        const __m256 vbi = _mm256_loadu_ps(bi);
        const __m256 xr = _mm256_fmsub_ps(vbr, c, _mm256_mul_ps(vbi, s));
        const __m256 xi = _mm256_fmadd_ps(vbr, s, _mm256_mul_ps(vbi, c));
        const __m256 var = _mm256_loadu_ps(ar);
        const __m256 vai = _mm256_loadu_ps(ai);
        _mm256_storeu_ps(br, _mm256_sub_ps(var, xr));
        _mm256_storeu_ps(bi, _mm256_sub_ps(vai, xi));
        _mm256_storeu_ps(ar, _mm256_add_ps(var, xr));
        _mm256_storeu_ps(ai, _mm256_add_ps(vai, xi));
      }
    }
  }
}

}  // namespace vnrun
