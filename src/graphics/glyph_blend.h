// The row loop that lays a glyph's coverage onto pixels in one colour. Each
// pixel with coverage c > 0: onto a transparent pixel the colour is written
// with alpha c x alpha >> 8 and each colour channel 255 x channel >> 8;
// otherwise all four channels move towards the colour by (c >> 1) / 128:
// d + (((colour - d) x (c >> 1)) >> 7). A scalar reference and SSE2 and AVX2
// versions that must agree with it bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnrun {

using TGlyphRowFn = void (*)(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour);
// rows rows of count pixels; the next row starts dstStep pixels and
// coverageStride bytes further.
using TGlyphBlockFn = void (*)(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride,
                               int count, int rows, uint32_t colour);

void GlyphBlendRowScalar(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour);
void GlyphBlendRowSse2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour);
void GlyphBlendRowAvx2(uint32_t* dst, const uint8_t* coverage, int count, uint32_t colour);
void GlyphBlendBlockScalar(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride,
                           int count, int rows, uint32_t colour);
void GlyphBlendBlockSse2(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride, int count,
                         int rows, uint32_t colour);
void GlyphBlendBlockAvx2(uint32_t* dst, ptrdiff_t dstStep, const uint8_t* coverage, ptrdiff_t coverageStride, int count,
                         int rows, uint32_t colour);

// The versions for the active SIMD level.
TGlyphRowFn GlyphBlendRow();
TGlyphBlockFn GlyphBlendBlock();

}  // namespace vnrun
