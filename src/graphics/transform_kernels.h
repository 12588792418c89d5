// Per-row kernels of the transformed draws: nearest-neighbour sampling into a
// row buffer and the per-pixel combination of two sampled images. Each has a
// plain scalar version (the reference) and SSE2 and AVX2 versions that give
// the same bits; the table in use follows the active level of graphics/cpu_dispatch.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnrun {

struct TTransformKernels {
  const char* name;
  // out[i] := row0[((v + i dv) >> 12) * rowStep + ((u + i du) >> 12)].
  // Positions are 20.12 fixed point; rowStep is in pixels (negative for
  // bottom-up rows). Every sampled position must lie inside the image.
  void (*GatherRow)(uint32_t* out, const uint32_t* row0, ptrdiff_t rowStep, int32_t u, int32_t du, int32_t v,
                    int32_t dv, int n);
  // In place over p: crossfade of p (first image) with q at ratio 0..255.
  void (*CrossfadeRow)(uint32_t* p, const uint32_t* q, int n, int ratio);
  // In place over p: alpha cut by the rule image q (its blue byte) with the
  // threshold offset and the edge hardness shift (0..7).
  void (*RuleRow)(uint32_t* p, const uint32_t* q, int n, int offset, int shift);
  // In place over p: alpha reduced by the mask q (its blue byte) by factor 0..255.
  void (*MaskedRow)(uint32_t* p, const uint32_t* q, int n, int factor);
};

const TTransformKernels& TransformKernelsScalar();
const TTransformKernels& TransformKernelsSse2();
const TTransformKernels& TransformKernelsAvx2();  // only when the processor has AVX2
// The table of the active level (graphics/cpu_dispatch.h).
const TTransformKernels& TransformKernels();

}  // namespace vnrun
