/*
 * Implements TARGB8888, a 32-bit ARGB picture that draws from current_, which points at either its
 * own TARGBBitmap or a borrowed one. Each image carries a 24-bit serial that Clear and Changed
 * renew. It also carries a Transparent flag that is rescanned from the owned pixels, or is
 * answered by OnIsTransparent when that hook is set. Loading goes through a per-extension decoder
 * table, text goes through installable font hooks, and pictures can be saved as 32-bit BMP or
 * hashed with SHA-256. Clipping routines trim blits and stretches to both pictures, and free
 * routines cover per-channel colour arithmetic and interlaced row plans.
 */
#include "graphics/argb8888.h"

#include <openssl/evp.h>

#include <cpuid.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "foundation/stream.h"
#include "graphics/image_loading.h"
#include "graphics/image_messages.h"

namespace vnrun {

namespace {

// ARGBNextSerial wraps this counter at 24 bits.
uint32_t GSerialCounter = 0;

std::map<std::string, TARGBDecoder>& Decoders() {
  // Built once, on first use, from ARGBStandardDecoders. ARGBSetDecoder later adds to it or
  // replaces entries. Keys are lower-case extensions that include the dot.
  static std::map<std::string, TARGBDecoder> decoders = [] {
    std::map<std::string, TARGBDecoder> standard;
    for (auto& [extension, decoder] : ARGBStandardDecoders()) standard[extension] = std::move(decoder);
    return standard;
  }();
  return decoders;
}
TARGBFontHooks& FontHooks() {
  static TARGBFontHooks hooks;
  return hooks;
}

using image_msg::kLoadFailedSuffix;

// Examples: "dir/Pic.PNG" gives ".png", "a.b/file" gives "" because the dot lies in a directory
// part, and a name without a dot gives "". Only ASCII A to Z are lowered.
std::string LowerExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos && slash > dot) return std::string();
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// DrawText takes a byte in these ranges, together with the byte after it, as one character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || c >= 0xE0; }

// Keeps values within half of the int range, so the sum or difference of two clamped values still
// fits in an int.
int64_t ClampToInt(int64_t v) { return std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2); }

}  // namespace

// constinit makes the list ready before any dynamic initialisation, so images built during static
// start-up can add themselves to it.
constinit TARGBImageList GARGBImageList;

// ---------------------------------------------------------------- bitmap

TARGBBitmap::TARGBBitmap(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // A zero extent keeps both sizes but allocates no pixels, so a 0 by 50 bitmap has an empty
  // store.
  if (width_ == 0 || height_ == 0) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    return;
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, 0u);
}

TARGBBitmap::TARGBBitmap(int width, int height, TUninitialised)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // Pixels are allocated only when both extents are positive.
  if (width_ > 0 && height_ > 0) pixels_.resize(static_cast<size_t>(width_) * height_);
}

// ---------------------------------------------------------------- image list

void TARGBImageList::Remove(TARGB8888* image) {
  // Removes only the first matching entry.
  auto it = std::find(items_.begin(), items_.end(), image);
  if (it != items_.end()) items_.erase(it);
}

bool TARGBImageList::Contains(const TARGB8888* image) const {
  return std::find(items_.begin(), items_.end(), image) != items_.end();
}

// ---------------------------------------------------------------- life cycle

TARGB8888::TARGB8888(bool addToList) {
  // Clear runs before registration, so a new image already has a serial and reports transparent.
  Clear();
  if (addToList) {
    GARGBImageList.Add(this);
    inList_ = true;
  }
}

TARGB8888::~TARGB8888() {
  Clear();
  if (inList_) GARGBImageList.Remove(this);
}

void TARGB8888::Clear() {
  // Drops the owned bitmap, forgets any borrowed one and removes both hooks. Since owned_ is then
  // null, UpdateTransparent sets Transparent to true.
  owned_.reset();
  borrowed_ = nullptr;
  current_ = nullptr;
  OnSetFrame = nullptr;
  OnIsTransparent = nullptr;
  serial_ = ARGBNextSerial();
  UpdateTransparent();
}

void TARGB8888::SetSize(int width, int height) {
  Clear();
  // A fresh store is already 0x00000000 in every row, as a fill of the
  // whole rectangle would leave it.
  owned_ = std::make_unique<TARGBBitmap>(width, height);
  current_ = owned_.get();
  UpdateTransparent();
}

void TARGB8888::Assign(const TARGB8888* other) {
  if (!other) return;
  // The copy and the transparency are taken before Clear. This makes Assign(this) work, and it
  // reads other's OnIsTransparent hook before Clear removes hooks. A borrowed current_ is copied
  // into an owned bitmap.
  auto copy = other->current_ ? std::make_unique<TARGBBitmap>(*other->current_) : std::make_unique<TARGBBitmap>();
  bool transparent = other->IsTransparent();
  Clear();
  owned_ = std::move(copy);
  current_ = owned_.get();
  // Takes the value the source reports instead of rescanning the pixels.
  Transparent = transparent;
}

void TARGB8888::AssignBitmap(const TARGBBitmap* bitmap) {
  if (!bitmap) return;
  auto copy = std::make_unique<TARGBBitmap>(*bitmap);
  Clear();
  owned_ = std::move(copy);
  current_ = owned_.get();
  UpdateTransparent();
}

void TARGB8888::SetExternalBitmap(TARGBBitmap* bitmap) {
  // A borrowed bitmap takes precedence over the owned one, and nullptr goes back to the owned one.
  // Transparent and the serial are left as they were.
  borrowed_ = bitmap;
  current_ = bitmap ? bitmap : owned_.get();
}

bool TARGB8888::IsTransparent() const { return OnIsTransparent ? OnIsTransparent() : Transparent; }

// ANDs every pixel together, so the alpha byte stays 0xFF only if every pixel is fully opaque. For
// example, 0xFF112233 and 0x80FFFFFF leave alpha 0x80, which makes the image transparent. The scan
// stops at the first row where that happens.
void TARGB8888::UpdateTransparent() {
  Transparent = true;
  if (!owned_) return;
  const int w = owned_->Width(), h = owned_->Height();
  uint32_t acc = 0xFF000000u;
  if (w > 0 && h > 0) {
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = owned_->ScanLine(y);
      for (int x = 0; x < w; ++x) acc &= row[x];
      if ((acc & 0xFF000000u) != 0xFF000000u) break;
    }
  }
  // An owned bitmap with a zero extent leaves acc at 0xFF000000, so Transparent ends false.
  Transparent = (acc & 0xFF000000u) != 0xFF000000u;
}

void TARGB8888::Changed() { serial_ = ARGBNextSerial(); }

void TARGB8888::ResetSpans(int y1, int y2) {
  const int h = GetHeight();
  // The table is resized only when the height changes. Only rows from y1 to y2, clamped to the
  // picture, are reset.
  if (spanRowCount_ != h) {
    spans_.resize(static_cast<size_t>(std::max(h, 0)));
    spanRowCount_ = h;
  }
  const int from = std::max(0, y1), to = std::min(h - 1, y2);
  for (int y = from; y <= to; ++y) spans_[y] = TARGBSpan{};
}

// ---------------------------------------------------------------- loading and saving

bool TARGB8888::LoadFromStream(TStream* stream, const std::string& name) {
  if (!stream) return false;
  Clear();
  // The decoder is chosen by the name's extension alone, and the stream's contents are not
  // examined.
  const std::string ext = LowerExtension(name);
  auto it = Decoders().find(ext);
  // Games load names of any kind through here and expect a blank picture,
  // not a failure, for one that has no decoder.
  if (it == Decoders().end() || !it->second) return true;
  std::unique_ptr<TARGBBitmap> bitmap;
  try {
    bitmap = it->second(*stream);
  } catch (const std::exception&) {
    Clear();
    // The name as given, so that the player sees which file is broken (the
    // fixed-kind loaders pass just their extension).
    throw EARGBLoadError(name + kLoadFailedSuffix);
  }
  // KnownOpaque counts only for a non-empty bitmap. A decoder that returns nullptr leaves the
  // image cleared, and the load still returns true.
  const bool knownOpaque = bitmap && bitmap->KnownOpaque && !bitmap->Empty();
  if (bitmap) {
    owned_ = std::move(bitmap);
    current_ = owned_.get();
  }
  if (knownOpaque)
    Transparent = false;  // what the rescan would find, without reading the picture again
  else
    UpdateTransparent();
  return true;
}

bool TARGB8888::SaveToStream(TStream* stream) const {
  if (!stream || !current_) return false;
  const int w = current_->Width(), h = current_->Height();
  // Four bytes per pixel. The 54-byte header is the 14-byte file header plus the 40-byte info
  // header. It holds the total size at offset 2, the pixel offset at 10, the info header size at
  // 14, width and height at 18 and 22, planes at 26, bits per pixel at 28, and the image size at
  // 34. Compression at 30 stays 0.
  const uint32_t imageBytes = static_cast<uint32_t>(current_->PixelCount() * 4);
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  StoreU32LE(header + 2, 54 + imageBytes);
  StoreU32LE(header + 10, 54);
  StoreU32LE(header + 14, 40);
  StoreU32LE(header + 18, static_cast<uint32_t>(w));
  StoreU32LE(header + 22, static_cast<uint32_t>(h));  // positive: bottom-up rows
  StoreU16LE(header + 26, 1);
  StoreU16LE(header + 28, 32);
  StoreU32LE(header + 34, imageBytes);
  try {
    if (stream->Write(header, sizeof header) != sizeof header) return false;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int y = h - 1; y >= 0; --y) {  // memory order: bottom row first
      const uint32_t* src = current_->ScanLine(y);
      // A little-endian store of 0xAARRGGBB writes the bytes B, G, R, A, which is the channel
      // order of a 32-bit BMP.
      for (int x = 0; x < w; ++x) StoreU32LE(&row[static_cast<size_t>(x) * 4], src[x]);
      if (stream->Write(row.data(), row.size()) != row.size()) return false;
    }
  } catch (const std::exception&) {
    // An exception from the stream becomes false. Bytes already written stay in the stream.
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- queries

uint32_t TARGB8888::GetPixel(float x, float y) const {
  if (!current_) return 0;
  // Rounds half away from zero, so 2.5 reads pixel 3, and -0.5 rounds to -1 and returns 0.
  const int ix = ARGBRoundHalfAway(x), iy = ARGBRoundHalfAway(y);
  if (ix < 0 || iy < 0 || ix >= current_->Width() || iy >= current_->Height()) return 0;
  return current_->ScanLine(iy)[ix];
}

std::string TARGB8888::PixelHash() const {
  if (!current_) return std::string();
  // The digest covers the rows top-down, each pixel as little-endian bytes, with no header. The
  // result is 64 upper-case hex characters. Without a current bitmap or a digest context, it
  // returns an empty string.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::string();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  const int w = current_->Width();
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < current_->Height(); ++y) {
    const uint32_t* src = current_->ScanLine(y);
    for (int x = 0; x < w; ++x) StoreU32LE(&row[static_cast<size_t>(x) * 4], src[x]);
    EVP_DigestUpdate(ctx, row.data(), row.size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

void TARGB8888::DrawText(int x, int y, const std::string& text, int glyphWidth, int glyphHeight, uint32_t colour,
                         int fontSlot, bool vertical) {
  if (!current_ || text.empty()) return;
  const TARGBFontHooks& hooks = FontHooks();
  if (!hooks.TextExtent || !hooks.DrawGlyph) return;
  // A slot outside 0 to 7 falls back to slot 0.
  const int slot = (fontSlot < 0 || fontSlot > 7) ? 0 : fontSlot;
  int penX = x, penY = y;
  for (size_t i = 0; i < text.size();) {
    // A lead byte in the last position is taken as a single-byte character.
    size_t len = (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    const std::string ch = text.substr(i, len);
    i += len;
    int use = slot, w = 0, h = 0;
    hooks.TextExtent(use, ch, glyphWidth, glyphHeight, vertical, w, h);
    // If the chosen slot reports a zero extent for this character, the character is measured and
    // drawn with slot 0. The pen then advances by the measured height when vertical, or by the
    // width otherwise.
    if (w == 0 && h == 0) {
      use = 0;
      hooks.TextExtent(use, ch, glyphWidth, glyphHeight, vertical, w, h);
    }
    hooks.DrawGlyph(*this, use, penX, penY, ch, glyphWidth, glyphHeight, colour, vertical);
    if (vertical)
      penY += h;
    else
      penX += w;
  }
}

void TARGB8888::MeasureText(const std::string& text, int glyphWidth, int glyphHeight, int fontSlot, bool vertical,
                            int& width, int& height) const {
  width = height = 0;
  const TARGBFontHooks& hooks = FontHooks();
  if (!hooks.TextExtent) return;
  const int slot = (fontSlot < 0 || fontSlot > 7) ? 0 : fontSlot;
  hooks.TextExtent(slot, text, glyphWidth, glyphHeight, vertical, width, height);
  // Measures the whole string at once. It falls back to slot 0 for the whole string, not for each
  // character as DrawText does.
  if (width == 0 && height == 0) hooks.TextExtent(0, text, glyphWidth, glyphHeight, vertical, width, height);
}

void TARGB8888::ComposeOverColour(int dx, int dy, uint32_t colour) {
  if (!current_) return;
  // The unlisted copy keeps the old pixels while the picture is filled with colour. The copy is
  // then drawn back at (dx, dy), so every area it does not cover keeps the colour.
  TARGB8888 copy(false);
  copy.Assign(this);
  FillRect(0, 0, GetWidth(), GetHeight(), colour);
  copy.DrawSimple(this, dx, dy, 0, 0, copy.GetWidth(), copy.GetHeight());
}

// ---------------------------------------------------------------- clipping

bool TARGB8888::NormaliseRect(int& x1, int& y1, int& x2, int& y2) const {
  // Returns true when the rectangle lies wholly outside the picture. With width 100, x1 120 and x2
  // 150, x2 clamps to 100, and w >= x1 fails. A rectangle that only touches an edge returns false
  // with a zero extent, and whenever it returns false, x2 - x1 and y2 - y1 are at least 0.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int w = GetWidth(), h = GetHeight();
  // Clamped whatever the extents: a rectangle with an empty extent stays
  // empty, and callers can then take x2 - x1 without overflow.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, w);
  y2 = std::min(y2, h);
  return !(w >= x1 && h >= y1 && x2 >= 0 && y2 >= 0);
}

bool TARGB8888::ClipBlit(const TARGB8888* dst, int& dx, int& dy, int& sl, int& st, int& sr, int& sb) const {
  if (!dst) return true;
  return ARGBClipBlit(GetWidth(), GetHeight(), dst->GetWidth(), dst->GetHeight(), dx, dy, sl, st, sr, sb);
}

bool ARGBClipBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int& dx, int& dy, int& sl, int& st, int& sr,
                  int& sb) {
  // The work is done in 64 bits, so sums such as x + (r - l) cannot overflow an int.
  const int64_t sw = srcWidth, sh = srcHeight, dw = dstWidth, dh = dstHeight;
  int64_t x = dx, y = dy, l = sl, t = st, r = sr, b = sb;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 1 || b - t < 1) return true;
  // A source with l equal to sw is not rejected here. r then clamps to sw, the width becomes 0,
  // and the final test returns true.
  if (l > sw || t > sh || r < 0 || b < 0) return true;
  // Cutting off a negative source edge moves the destination by the same amount. For example, sl
  // -5 and dx 10 become sl 0 and dx 15.
  if (l < 0) {
    x += -l;
    l = 0;
  }
  if (t < 0) {
    y += -t;
    t = 0;
  }
  r = std::min(r, sw);
  b = std::min(b, sh);
  if (x > dw || y > dh || x + (r - l) < 0 || y + (b - t) < 0) return true;
  // A negative destination edge moves the source instead. For example, dx -3 and sl 0 become dx 0
  // and sl 3.
  if (x < 0) {
    l += -x;
    x = 0;
  }
  if (y < 0) {
    t += -y;
    y = 0;
  }
  // This trims the right side to the destination. With dw 100, x 90 and width 20, r drops by 10.
  if (x + (r - l) > dw) r -= x + (r - l) - dw;
  if (y + (b - t) > dh) b -= y + (b - t) - dh;
  dx = static_cast<int>(x);
  dy = static_cast<int>(y);
  sl = static_cast<int>(ClampToInt(l));
  st = static_cast<int>(ClampToInt(t));
  sr = static_cast<int>(ClampToInt(r));
  sb = static_cast<int>(ClampToInt(b));
  // true means nothing remains to copy. On false, all six values describe the clipped copy.
  return r - l < 1 || b - t < 1;
}

bool TARGB8888::ClipStretch(const TARGB8888* dst, float& dL, float& dT, float& dR, float& dB, float& sL, float& sT,
                            float& sR, float& sB) const {
  if (!dst) return true;
  if (dL > dR) std::swap(dL, dR);
  if (dT > dB) std::swap(dT, dB);
  if (sL > sR) std::swap(sL, sR);
  if (sT > sB) std::swap(sT, sB);
  // The source side must be more than 0.1 px and the destination side at least 1 px, since
  // stretched source edges can be fractional.
  auto tooSmall = [&] { return sR - sL <= 0.1f || sB - sT <= 0.1f || dR - dL < 1.0f || dB - dT < 1.0f; };
  if (tooSmall()) return true;
  const float dw = static_cast<float>(dst->GetWidth()), dh = static_cast<float>(dst->GetHeight());
  const float sw = static_cast<float>(GetWidth()), sh = static_cast<float>(GetHeight());
  // Clamp one side of rectangle A and move the matching side of B in proportion.
  auto clampLow = [](float& a0, float a1, float& b0, float b1, float limit) {
    if (a0 < limit) {
      // For example, with destination -10..90 and source 0..50 the ratio is 0.5, so sL becomes 5
      // and dL becomes 0.
      b0 += (limit - a0) * (b1 - b0) / (a1 - a0);
      a0 = limit;
    }
  };
  auto clampHigh = [](float a0, float& a1, float b0, float& b1, float limit) {
    if (a1 > limit) {
      b1 -= (a1 - limit) * (b1 - b0) / (a1 - a0);
      a1 = limit;
    }
  };
  // The destination is clamped first, moving the source. Then the source is clamped, moving the
  // destination. The destination is checked again after that, because the second pass can move it.
  if (dR <= 0 || dB <= 0 || dL >= dw || dT >= dh) return true;
  clampLow(dL, dR, sL, sR, 0.0f);
  clampHigh(dL, dR, sL, sR, dw);
  clampLow(dT, dB, sT, sB, 0.0f);
  clampHigh(dT, dB, sT, sB, dh);
  if (sR <= 0 || sB <= 0 || sL >= sw || sT >= sh) return true;
  clampLow(sL, sR, dL, dR, 0.0f);
  clampHigh(sL, sR, dL, dR, sw);
  clampLow(sT, sB, dT, dB, 0.0f);
  clampHigh(sT, sB, dT, dB, sh);
  if (dR <= 0 || dB <= 0 || dL >= dw || dT >= dh) return true;
  return tooSmall();
}

bool TARGB8888::ClipStretchRect(const TARGB8888* dst, int& dL, int& dT, int& dR, int& dB, int& sL, int& sT, int& sR,
                                int& sB) const {
  if (!dst) return true;
  return ARGBClipStretchRect(GetWidth(), GetHeight(), dst->GetWidth(), dst->GetHeight(), dL, dT, dR, dB, sL, sT, sR,
                             sB);
}

bool ARGBClipStretchRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int& dL, int& dT, int& dR, int& dB,
                         int& sL, int& sT, int& sR, int& sB) {
  // The integer variant works like ClipStretch, but its divisions truncate toward zero. For
  // example, destination -3..7 with source 0..5 moves the source left edge by 3 * 5 / 10, which is
  // 1.
  int64_t a[4] = {dL, dT, dR, dB}, s[4] = {sL, sT, sR, sB};
  if (a[0] > a[2]) std::swap(a[0], a[2]);
  if (a[1] > a[3]) std::swap(a[1], a[3]);
  if (s[0] > s[2]) std::swap(s[0], s[2]);
  if (s[1] > s[3]) std::swap(s[1], s[3]);
  auto small = [&] { return a[2] - a[0] < 1 || a[3] - a[1] < 1 || s[2] - s[0] < 1 || s[3] - s[1] < 1; };
  if (small()) return true;
  const int64_t dw = dstWidth, dh = dstHeight, sw = srcWidth, sh = srcHeight;
  // Clamp axis (lo index i, hi index i + 2) of rectangle p to [0, limit],
  // moving q in proportion.
  auto clampAxis = [](int64_t* p, int64_t* q, int i, int64_t limit) {
    if (p[i] < 0) {
      q[i] += (0 - p[i]) * (q[i + 2] - q[i]) / (p[i + 2] - p[i]);
      p[i] = 0;
    }
    // The test p[i + 2] > p[i] keeps the divisor positive.
    if (p[i + 2] > limit && p[i + 2] > p[i]) {
      q[i + 2] -= (p[i + 2] - limit) * (q[i + 2] - q[i]) / (p[i + 2] - p[i]);
      p[i + 2] = limit;
    }
  };
  clampAxis(a, s, 0, dw);
  clampAxis(a, s, 1, dh);
  if (small()) return true;
  clampAxis(s, a, 0, sw);
  clampAxis(s, a, 1, sh);
  if (small()) return true;
  // A rectangle that starts at or past a far edge is empty.
  if (a[0] >= dw || a[1] >= dh || s[0] >= sw || s[1] >= sh) return true;
  dL = static_cast<int>(a[0]);
  dT = static_cast<int>(a[1]);
  dR = static_cast<int>(a[2]);
  dB = static_cast<int>(a[3]);
  sL = static_cast<int>(s[0]);
  sT = static_cast<int>(s[1]);
  sR = static_cast<int>(s[2]);
  sB = static_cast<int>(s[3]);
  return false;
}

// ---------------------------------------------------------------- free routines

void ARGBToggleFieldParity() { GARGBFieldParity = (GARGBFieldParity + 1) & 1; }

// With GARGBAlternateLine off, all n rows starting at y are planned. With it on, only rows whose
// parity matches GARGBFieldParity are planned. For example, y 3, n 5 and parity 0 give First 1,
// Count 2 and Step 2, which are rows 4 and 6. y 2 gives Count 3, which are rows 2, 4 and 6.
TARGBRowPlan ARGBPlanRows(int y, int n) {
  TARGBRowPlan plan;
  if (n <= 0) {
    plan.Count = 0;
    return plan;
  }
  if (!GARGBAlternateLine) {
    plan.Count = n;
    return plan;
  }
  if ((y & 1) != GARGBFieldParity) {
    plan.First = 1;
    --n;
  }
  plan.Count = (n + 1) / 2;
  plan.Step = 2;
  return plan;
}

// Adds each of the four bytes separately and saturates at 255. For example, 200 plus 100 gives 255
// in that channel, and no carry passes to the next channel.
uint32_t ARGBAddSat(uint32_t c1, uint32_t c2) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t v = ((c1 >> shift) & 255) + ((c2 >> shift) & 255);
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

// t 0 gives c1 and t 255 gives c2, and the division truncates. For example, a 255, b 0 and t 128
// give 127.
uint32_t ARGBLerp(uint32_t c1, uint32_t c2, int t) {
  t = std::clamp(t, 0, 255);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t a = (c1 >> shift) & 255, b = (c2 >> shift) & 255;
    out |= ((a * (255 - t) + b * t) / 255) << shift;
  }
  return out;
}

uint32_t ARGBNextSerial() {
  uint32_t s = GSerialCounter;
  // Returns the value before the increment, and 0xFFFFFF is followed by 0.
  GSerialCounter = (GSerialCounter + 1) & 0xFFFFFF;
  return s;
}

bool CpuHasMMX() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Reads CPUID leaf 1. EDX bit 23 reports MMX.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d >> 23) & 1;
}

void ARGBForce32WithAlpha(TARGBBitmap& bitmap, uint32_t orMask) {
  // ORs the mask into every pixel. For example, 0xFF000000 makes every pixel fully opaque.
  if (orMask == 0) return;
  uint32_t* p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) p[i] |= orMask;
}

void ARGBSetDecoder(const std::string& extension, TARGBDecoder decoder) {
  // The key goes through LowerExtension, so ".PNG" is stored as ".png", while "png" without a dot
  // becomes the empty key.
  Decoders()[LowerExtension(extension)] = std::move(decoder);
}
// Replaces the whole hook set at once.
void ARGBSetFontHooks(TARGBFontHooks hooks) { FontHooks() = std::move(hooks); }

}  // namespace vnrun
