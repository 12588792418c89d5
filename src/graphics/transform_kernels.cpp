/*
 * Holds the plain C++ versions of the four row kernels in one table and returns either that table
 * or the one picked for the processor. The SSE2 and AVX2 versions pass their leftover pixels to
 * these kernels, so this arithmetic is the one they must match.
 */
#include "graphics/transform_kernels.h"

#include "graphics/cpu_dispatch.h"

#include <algorithm>

namespace vnrun {
namespace {

void GatherRowScalar(uint32_t* __restrict out, const uint32_t* __restrict row0, ptrdiff_t rowStep, int32_t u,
                     int32_t du, int32_t v, int32_t dv, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = row0[static_cast<ptrdiff_t>(v >> 12) * rowStep + (u >> 12)];
    u += du;
    v += dv;
  }
}

void CrossfadeRowScalar(uint32_t* p, const uint32_t* q, int n, int ratio) {
  const int g = (255 - ratio) >> 1;
  for (int i = 0; i < n; ++i) {
    uint32_t a = p[i], b = q[i];
    // A hidden pixel takes the other image's colour so that no hidden colour
    // shows through the mix.
    if ((b >> 24) == 0) b = a & 0x00FFFFFFu;
    if ((a >> 24) == 0) a = b & 0x00FFFFFFu;
    uint32_t s = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const int pc = static_cast<int>((a >> sh) & 255), qc = static_cast<int>((b >> sh) & 255);
      // g is 127 at ratio 0 and 0 at ratio 255, and all four bytes mix, alpha included; e.g. pc
      // 200, qc 100 and g 127 give 100 + (12700 >> 7) = 199.
      const int c = qc + (((pc - qc) * g) >> 7);
      s |= static_cast<uint32_t>(c) << sh;
    }
    p[i] = s;
  }
}

void RuleRowScalar(uint32_t* p, const uint32_t* q, int n, int offset, int shift) {
  for (int i = 0; i < n; ++i) {
    const int m = static_cast<int>(q[i] & 255);
    const int c = std::clamp((m - offset) * (1 << shift), 0, 255);
    // Using c >> 1 scales alpha by at most 127/128, so a full 255 becomes 253; e.g. offset 100,
    // shift 2 and blue 130 give c 120, and alpha becomes 255 * 60 >> 7 = 119.
    const uint32_t a = ((p[i] >> 24) * static_cast<uint32_t>(c >> 1)) >> 7;
    p[i] = (p[i] & 0x00FFFFFFu) | (a << 24);
  }
}

void MaskedRowScalar(uint32_t* p, const uint32_t* q, int n, int factor) {
  const int f = (255 - factor) >> 1;
  for (int i = 0; i < n; ++i) {
    const int pa = static_cast<int>(p[i] >> 24);
    const int ma = (static_cast<int>(q[i] & 255) * pa) >> 8;
    // Factor 255 leaves just the masked alpha ma, and factor 0 keeps nearly all of pa; e.g. pa 200
    // and blue 128 give ma 100, and the result is 100 + (100 * 127 >> 7) = 199.
    const int a = ma + (((pa - ma) * f) >> 7);
    p[i] = (p[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
  }
}

const TTransformKernels kScalar = {"scalar", GatherRowScalar, CrossfadeRowScalar, RuleRowScalar, MaskedRowScalar};

}  // namespace

const TTransformKernels& TransformKernelsScalar() { return kScalar; }

const TTransformKernels& TransformKernels() {
  return PickKernels(TransformKernelsScalar(), TransformKernelsSse2(), TransformKernelsAvx2());
}

}  // namespace vnrun
