// Image filters: geometric filters through the bilinear stretch copy, the box
// blur, tone tables, saturation, mirroring and the area-average reduction.
// Filters are not screen draws: they ignore the alternate-line switch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/filter_kernels.h"

namespace vnrun {
namespace {

// Largest blur radius: keeps every window sum below 2^31.
constexpr int kMaxBlurRadius = 1023;
// Zoom factors beyond this only make every rectangle fall outside the image.
constexpr float kMaxZoom = 1024.0f;

inline int RoundHalfAway(double x) { return x >= 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5); }

// Rounds a product that may be huge: clamped to a range that int holds first.
inline int RoundClamped(double x) { return RoundHalfAway(std::clamp(x, -1.0e9, 1.0e9)); }

// Half-away rounding of a float that may lie beyond int, clamped first.
inline int64_t RoundF(float x) { return ARGBRoundHalfAway(std::clamp(x, -1.0e9f, 1.0e9f)); }

// Rectangle edges far outside any image are all alike: keep them in int.
inline int Edge(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000)); }

inline float FiniteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// A copy of the image's current pixels, to read from while writing the image.
std::unique_ptr<TARGB8888> Snapshot(const TARGB8888& image) {
  auto copy = std::make_unique<TARGB8888>(false);
  copy->Assign(&image);
  return copy;
}

void ApplyLutWords(TARGB8888& image, const std::vector<uint32_t>& lut) {
  const auto& k = FilterKernels();
  const int w = image.GetWidth();
  for (int y = 0; y < image.GetHeight(); ++y) k.LutRow(image.ScanLine(y), w, lut.data());
}

// One blur pass: every output pixel is the mean of the (2 rx + 1) x (2 ry + 1)
// window around it, with coordinates outside the image taken from the edge.
void BoxPass(const TARGB8888& src, TARGB8888& dst, int rx, int ry) {
  const auto& k = FilterKernels();
  const int w = src.GetWidth(), h = src.GetHeight();
  const int count = (2 * rx + 1) * (2 * ry + 1);
  std::vector<int32_t> sums(4 * static_cast<size_t>(w), 0);
  const int inside = std::min(ry, h - 1);
  k.ColumnAdd(sums.data(), src.ScanLine(0), w, ry + 1);
  for (int i = 1; i <= inside; ++i) k.ColumnAdd(sums.data(), src.ScanLine(i), w, 1);
  if (ry > inside) k.ColumnAdd(sums.data(), src.ScanLine(h - 1), w, ry - inside);
  for (int y = 0; y < h; ++y) {
    k.BoxRow(dst.ScanLine(y), sums.data(), w, rx, count);
    if (y + 1 < h) {
      const int leave = std::max(y - ry, 0), enter = std::min(y + ry + 1, h - 1);
      if (leave != enter) k.ColumnUpdate(sums.data(), src.ScanLine(enter), src.ScanLine(leave), w);
    }
  }
}

}  // namespace

void TARGB8888::StretchCopy(TARGB8888* dst, int dL, int dT, int dR, int dB, int sL, int sT, int sR, int sB) const {
  if (!HasPixels() || !dst || !dst->HasPixels()) return;
  if (ClipStretchRect(dst, dL, dT, dR, dB, sL, sT, sR, sB)) return;
  if (dR - dL < 1 || dB - dT < 1 || sR - sL < 1 || sB - sT < 1) return;
  const int sw = GetWidth(), sh = GetHeight();
  const int dw = dst->GetWidth(), dh = dst->GetHeight();
  // Whatever the stretched picture leaves uncovered becomes transparent black.
  if (dL > 1 || dT > 1 || dR < dw - 2 || dB < dh - 2)
    std::memset(dst->Bitmap()->Bits(), 0, dst->Bitmap()->PixelCount() * sizeof(uint32_t));
  const int32_t stepX = static_cast<int32_t>((static_cast<int64_t>(sR - sL) << 10) / (dR - dL));
  const int32_t stepY = static_cast<int32_t>((static_cast<int64_t>(sB - sT) << 10) / (dB - dT));
  const auto& k = FilterKernels();
  for (int j = 0; j < dB - dT; ++j) {
    const int64_t fy = (static_cast<int64_t>(sT) << 10) + static_cast<int64_t>(j) * stepY;
    const int y0 = std::min(static_cast<int>(fy >> 10), sh - 1);
    const int y1 = y0 >= sh - 1 ? y0 : y0 + 1;
    const int wy = static_cast<int>(fy & 1023) >> 3;
    k.StretchRow(dst->ScanLine(dT + j) + dL, ScanLine(y0), ScanLine(y1), sw, sL << 10, stepX, wy, dR - dL);
  }
}

void TARGB8888::Zoom(int x, int y, float sx, float sy) {
  if (!HasPixels() || !std::isfinite(sx) || !std::isfinite(sy)) return;
  sx = std::clamp(sx, -kMaxZoom, kMaxZoom);
  sy = std::clamp(sy, -kMaxZoom, kMaxZoom);
  const int w = GetWidth(), h = GetHeight();
  const int64_t dL = x + RoundF(-static_cast<float>(w) / 2 * sx);
  const int64_t dT = y + RoundF(-static_cast<float>(h) / 2 * sy);
  const int64_t dR = dL + RoundF(static_cast<float>(w) * sx);
  const int64_t dB = dT + RoundF(static_cast<float>(h) * sy);
  Snapshot(*this)->StretchCopy(this, Edge(dL), Edge(dT), Edge(dR), Edge(dB), 0, 0, w, h);
}

void TARGB8888::Zoom2(int x, int y, float sx, float sy) {
  if (!HasPixels() || !std::isfinite(sx) || !std::isfinite(sy)) return;
  sx = std::clamp(sx, -kMaxZoom, kMaxZoom);
  sy = std::clamp(sy, -kMaxZoom, kMaxZoom);
  const int w = GetWidth(), h = GetHeight();
  const float hw = static_cast<float>(w) / 2, hh = static_cast<float>(h) / 2;
  const int64_t dL = RoundF(hw - static_cast<float>(x) * sx);
  const int64_t dT = RoundF(hh - static_cast<float>(y) * sy);
  const int64_t dR = RoundF(hw + (static_cast<float>(w) - static_cast<float>(x)) * sx);
  const int64_t dB = RoundF(hh + (static_cast<float>(h) - static_cast<float>(y)) * sy);
  Snapshot(*this)->StretchCopy(this, Edge(dL), Edge(dT), Edge(dR), Edge(dB), 0, 0, w, h);
}

void TARGB8888::Stretch(int x1, int y1, int x2, int y2) {
  if (!HasPixels() || x1 >= x2 || y1 >= y2) return;
  Snapshot(*this)->StretchCopy(this, 0, 0, GetWidth(), GetHeight(), x1, y1, x2, y2);
}

void TARGB8888::Blur(int sx, int sy) {
  if (!HasPixels()) return;
  int rx = sx / 2, ry = sy / 2;
  if (rx < 1 && ry < 1) return;
  rx = std::clamp(rx, 1, kMaxBlurRadius);
  ry = std::clamp(ry, 1, kMaxBlurRadius);
  TARGB8888 work(false);
  work.SetSize(GetWidth(), GetHeight());
  BoxPass(*this, work, rx, ry);
  BoxPass(work, *this, rx, ry);
}

void TARGB8888::Bright(float offset, float contrast) {
  if (!HasPixels()) return;
  const float c = std::clamp(FiniteOr(contrast, 0.0f), -1.0f, 1.0f);
  // Beyond +-10 (1000 levels) every channel is saturated anyway.
  const float o = std::clamp(FiniteOr(offset, 0.0f), -10.0f, 10.0f);
  int in1 = 0, out1 = 0, in2 = 255, out2 = 255;
  if (c > 0) {
    in1 = ARGBRoundHalfAway(127 * c);
    in2 = ARGBRoundHalfAway(255 - 127 * c);
  } else if (c < 0) {
    out1 = ARGBRoundHalfAway(127 * c);
    out2 = ARGBRoundHalfAway(255 + 127 * c);
  }
  const int shift = ARGBRoundHalfAway(o * 100);
  LinearLut(in1, out1 + shift, in2, out2 + shift);
}

void TARGB8888::Gamma(float g) {
  // Not a number, zero or a negative gamma has no meaning: nothing happens.
  if (!HasPixels() || !(g > 0)) return;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(std::clamp(RoundClamped(255.0 * std::pow(i / 255.0, 1.0 / g)), 0, 255));
  ApplyLut(table);
}

void TARGB8888::Range(int a, int b) { LinearLut(std::min(a, b), 0, std::max(a, b), 255); }

void TARGB8888::LinearLut(int in1, int out1, int in2, int out2) {
  if (!HasPixels()) return;
  uint8_t table[256];
  if (out1 == out2) {
    std::fill(table, table + 256, static_cast<uint8_t>(std::clamp(out1, 0, 255)));
  } else if (in1 != in2) {
    // Doubles: the differences of two arbitrary ints do not fit an int.
    const double slope = (static_cast<double>(out2) - out1) / (static_cast<double>(in2) - in1);
    const double intercept = out1 - in1 * slope;
    for (int i = 0; i < 256; ++i)
      table[i] = static_cast<uint8_t>(std::clamp(RoundClamped(i * slope + intercept), 0, 255));
  } else {
    for (int i = 0; i < 256; ++i) table[i] = i < in1 ? 0 : 255;
  }
  ApplyLut(table);
}

void TARGB8888::ColorFilter(uint32_t colour, int kind) {
  if (!HasPixels() || kind < 2 || kind > 7) return;
  const int a = static_cast<int>(colour >> 24);
  const uint32_t base = kind == 4 ? 0xFFFFFFFFu : 0u;
  const uint32_t mixed = ARGBLerp(base, colour, a);
  uint8_t tables[3][256];
  for (int ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * ch;  // red, green, blue
    const int x = static_cast<int>((colour >> shift) & 255), cx = static_cast<int>((mixed >> shift) & 255);
    for (int i = 0; i < 256; ++i) {
      int v = i;
      switch (kind) {
        // The colour's alpha is the tint's strength: alpha 0 leaves the
        // channel as it was, alpha 255 gives (i + 255 X) >> 8.
        case 2:
          v = (i * (256 - a) + x * a) >> 8;
          break;
        case 3:
          v = cx + i - (i * cx) / 255;
          break;
        case 4:
          v = (i * cx) >> 8;
          break;
        case 5:
          v = std::abs(i - cx);
          break;
        case 6:
          v = std::max(i, cx);
          break;
        case 7:
          v = std::min(i, cx);
          break;
      }
      tables[ch][i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  ApplyRgbLuts(tables[0], tables[1], tables[2]);
}

void TARGB8888::Chroma(float c) {
  if (!HasPixels()) return;
  // Beyond +-3 the weights only grow; clamping keeps every product in range.
  c = std::clamp(FiniteOr(c, 0.0f), -3.0f, 3.0f);
  const int p = ARGBRoundHalfAway(-85 * c), q = 255 - 2 * p;
  const auto& k = FilterKernels();
  for (int y = 0; y < GetHeight(); ++y) k.ChromaRow(ScanLine(y), GetWidth(), p, q);
}

void TARGB8888::Mirror(bool horizontal, bool vertical) {
  if (!HasPixels() || (!horizontal && !vertical)) return;
  const auto copy = Snapshot(*this);
  const int w = GetWidth(), h = GetHeight();
  for (int y = 0; y < h; ++y) {
    const uint32_t* from = copy->ScanLine(vertical ? h - 1 - y : y);
    uint32_t* to = ScanLine(y);
    if (horizontal)
      std::reverse_copy(from, from + w, to);
    else
      std::copy(from, from + w, to);
  }
}

void TARGB8888::ApplyLut(const uint8_t table[256]) { ApplyRgbLuts(table, table, table); }

void TARGB8888::ApplyRgbLuts(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]) {
  if (!HasPixels()) return;
  std::vector<uint32_t> lut(768);
  for (int i = 0; i < 256; ++i) {
    lut[i] = static_cast<uint32_t>(red[i]) << 16;
    lut[256 + i] = static_cast<uint32_t>(green[i]) << 8;
    lut[512 + i] = blue[i];
  }
  ApplyLutWords(*this, lut);
}

void TARGB8888::ShrinkDraw(TARGB8888* dst, int dL, int dT, int dR, int dB, int sL, int sT, int sR, int sB) const {
  if (!HasPixels() || !dst || !dst->HasPixels()) return;
  if (ClipStretchRect(dst, dL, dT, dR, dB, sL, sT, sR, sB)) return;
  const int dw = dR - dL, dh = dB - dT;
  if (dw < 1 || dh < 1 || sR - sL < 1 || sB - sT < 1) return;
  // A destination larger than the source is no reduction: nothing to do.
  const int bw = (sR - sL) / dw, bh = (sB - sT) / dh;
  if (bw < 1 || bh < 1) return;
  const int32_t stepX = static_cast<int32_t>((static_cast<int64_t>(sR - sL) << 10) / dw);
  const int32_t stepY = static_cast<int32_t>((static_cast<int64_t>(sB - sT) << 10) / dh);
  const int64_t area = static_cast<int64_t>(bw) * bh;
  // The 12-bit reciprocal is exact enough up to 4096 pixels a block; larger
  // blocks divide.
  const int64_t reciprocal = area <= 4096 ? 4096 / area : 0;
  std::vector<uint64_t> sums(4 * static_cast<size_t>(dw));
  const auto& k = FilterKernels();
  for (int j = 0; j < dh; ++j) {
    const int row = std::min(sT + static_cast<int>((static_cast<int64_t>(j) * stepY) >> 10), sB - bh);
    k.BlockSums(sums.data(), ScanLine(row), RowStep(), sL, stepX, bw, bh, dw);
    uint32_t* out = dst->ScanLine(dT + j) + dL;
    for (int i = 0; i < dw; ++i) {
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) {
        const uint64_t s = sums[4 * static_cast<size_t>(i) + c];
        const uint64_t v = reciprocal ? (s * static_cast<uint64_t>(reciprocal)) >> 12 : s / static_cast<uint64_t>(area);
        p |= static_cast<uint32_t>(v & 255) << (8 * c);
      }
      out[i] = p;
    }
  }
}

}  // namespace vnrun
