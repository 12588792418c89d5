// Rendering one system-font glyph: the face drawn without anti-aliasing at n
// times the wanted size, every inked pixel made full, then n x n blocks
// averaged into 8-bit coverage. The enlargement is what gives the engine's
// text its anti-aliasing, so it is kept exactly rather than using the
// rasteriser's own grey levels.
#pragma once

#include <cstdint>
#include <vector>

namespace vnrun {

struct TFontFace;

struct TSystemGlyph {
  std::vector<uint8_t> Coverage;  // Width x Height, row-major, top row first
  int Width = 0;
  int Height = 0;
  int Advance = 0;        // at the wanted size
  int AdvanceHeight = 0;  // the cell height
  // The part of the cell holding coverage: [InkLeft, InkRight) x [InkTop, InkBottom).
  int InkLeft = 0;
  int InkTop = 0;
  int InkRight = 0;
  int InkBottom = 0;
};

// The largest side of the enlarged work bitmap; larger requests lower the
// enlargement (and, past it at factor 1, the size) so that a script cannot
// ask for gigabytes.
inline constexpr int kMaxGlyphWorkSide = 8192;

int ClampAAFactor(int factor);

// Averages n x n blocks of the (width x n) by (height x n) mask: sum >> 2
// for n = 2, sum >> 4 for n = 4, sum / (n x n) otherwise, a copy for n = 1.
void ReduceCoverage(const uint8_t* mask, int n, int width, int height, uint8_t* coverage);

// Renders the Shift-JIS character code with the face in a width x height
// cell. weight is added to the regular weight 400 (clamped to 0..1000);
// heavier weights embolden the outline. work is the scratch mask, reused
// between calls. A face without the character tries the default face.
TSystemGlyph RenderSystemGlyph(TFontFace* face, uint32_t code, int width, int height, int aaFactor, int weight,
                               std::vector<uint8_t>& work);

// Advance of the text's characters at a height of 64 pixels (the measure
// that text extents scale from).
int MeasureAdvance64(TFontFace* face, uint32_t code);

}  // namespace vnrun
