// TARGB8888: the engine's in-memory picture. 32-bit pixels 0xAARRGGBB with
// straight alpha (255 opaque) in bottom-up rows, a 24-bit change serial, a
// transparency flag, two hooks for movies, and a per-row span table that the
// quad rasteriser uses as scratch space.
//
// Row access: ScanLine(y) is image row y (0 = top). Rows are stored bottom-up,
// so ScanLine(y + 1) == ScanLine(y) + RowStep() with RowStep() == -width.
//
// The drawing operations are split over several files: blend.cpp (1:1 draws
// and fills), transition.cpp / surface_convert.cpp (transition blends, alpha
// operations, surface output), and the transformed draws and filters in their
// own files.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace vnrun {

class TStream;
class TDDDD7;

// The blend mode of a draw. The kernel is chosen by (mode & 127), and 0
// and 10..127 copy as 1 does, so every byte is a valid mode.
enum class TBlendMode : uint8_t {
  Copy = 1,
  Alpha = 2,
  Screen = 3,
  Multiply = 4,
  Difference = 5,
  Lighten = 6,
  Darken = 7,
  Add = 8,
  Subtract = 9,
};

// Clip-row bottom meaning "every row of the destination".
constexpr int kARGBAllRows = INT_MAX;

// The value records of the draws: a rectangle (left, top, right, bottom),
// the colour stage applied to the source before blending, and the
// destination rows a draw may write, [Top, Bottom).
struct TARGBRectF {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TARGBRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TARGBColourStage {
  uint32_t AddColour = 0;
  uint32_t MulColour = 0xFFFFFF;
  int Opacity = 255;  // the multiply colour's alpha byte
  TBlendMode Mode = TBlendMode::Copy;
};
struct TARGBRowClip {
  int Top = 0;
  int Bottom = kARGBAllRows;
};

// Allocator of cache-line aligned pixel rows, so that vector loads of
// aligned columns never straddle two lines.
template <class T>
struct TCacheLineAllocator {
  using value_type = T;
  TCacheLineAllocator() = default;
  template <class U>
  TCacheLineAllocator(const TCacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
  // Elements made without a value are left uninitialised (decoders write
  // every pixel anyway); any other construction is the usual one.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const TCacheLineAllocator<U>&) const {
    return true;
  }
};

// A 32-bit bottom-up pixel store (the pf32bit bitmap of the image).
class TARGBBitmap {
 public:
  TARGBBitmap() = default;
  TARGBBitmap(int width, int height);  // zero-filled; negative sizes become 0
  // Pixels left uninitialised: for decoders that write every one of them.
  struct TUninitialised {};
  TARGBBitmap(int width, int height, TUninitialised);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  // Row y of the picture (0 = top); y must lie in [0, Height).
  uint32_t* ScanLine(int y) { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * width_; }
  const uint32_t* ScanLine(int y) const { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * width_; }
  // Pixels from one row to the next one below it.
  ptrdiff_t RowStep() const { return -static_cast<ptrdiff_t>(width_); }
  // The whole store in memory order (bottom row first).
  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }
  size_t PixelCount() const { return pixels_.size(); }

  // Set by a decoder that wrote alpha 255 into every pixel: loading then
  // knows the picture is opaque without scanning it again.
  bool KnownOpaque = false;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t, TCacheLineAllocator<uint32_t>> pixels_;
};

// One span-table row: leftmost and rightmost x reached by a quad's edges and,
// at each end, up to four interpolated attributes (attr 0 min, attr 0 max,
// attr 1 min, ...).
struct TARGBSpan {
  float XMin = 16777215.0f;
  float XMax = -1.0f;
  float Attr[8] = {};
};

// Quad record: destination corners (top-left, top-right, bottom-right,
// bottom-left), source coordinates in the first image and in a second one.
struct TARGBQuad {
  float x[4] = {};
  float y[4] = {};
  float u[4] = {};
  float v[4] = {};
  float u2[4] = {};
  float v2[4] = {};
};

// Raised when a decoder fails; the message is the name given to the loader
// followed by "の読み込みに失敗しました" in Shift-JIS.
class EARGBLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TARGB8888 {
 public:
  explicit TARGB8888(bool addToList = true);
  ~TARGB8888();
  TARGB8888(const TARGB8888&) = delete;
  TARGB8888& operator=(const TARGB8888&) = delete;

  // ---- life cycle and storage ----
  void Clear();
  void SetSize(int width, int height);  // every pixel 0x00000000, transparent
  void Assign(const TARGB8888* other);
  void AssignBitmap(const TARGBBitmap* bitmap);
  // Lends a bitmap (a movie frame) without taking it; nullptr returns to the
  // owned one. Transparency is not rescanned.
  void SetExternalBitmap(TARGBBitmap* bitmap);

  TARGBBitmap* Bitmap() const { return current_; }  // the current bitmap or nullptr
  TARGBBitmap* OwnedBitmap() const { return owned_.get(); }
  TARGBBitmap* BorrowedBitmap() const { return borrowed_; }
  int GetWidth() const { return current_ ? current_->Width() : 0; }
  int GetHeight() const { return current_ ? current_->Height() : 0; }
  bool HasPixels() const { return current_ && !current_->Empty(); }
  uint32_t* ScanLine(int y) const { return current_->ScanLine(y); }
  ptrdiff_t RowStep() const { return current_ ? current_->RowStep() : 0; }

  bool IsTransparent() const;
  void UpdateTransparent();
  // Takes a new change serial; writers that change pixels in place call it.
  void Changed();
  uint32_t Serial() const { return serial_; }
  void SetSerial(uint32_t serial) { serial_ = serial & 0xFFFFFF; }

  // ---- span table (quad rasteriser scratch) ----
  // A draw clipped to rows [top, bottom) resets and reads only those rows of
  // the table, so draws into disjoint row windows of one image may run on
  // several threads at once once ReserveSpans has sized the table.
  void ResetSpans(int y1, int y2);
  void ReserveSpans() { ResetSpans(0, -1); }
  int SpanRowCount() const { return spanRowCount_; }
  TARGBSpan* Spans() { return spans_.data(); }

  // ---- loading and saving ----
  // False for a null stream (image unchanged); true with an empty image for
  // a name whose extension has no decoder. A decoder that throws gives
  // EARGBLoadError and an empty image. The decoders: graphics/image_loading.h.
  bool LoadFromStream(TStream* stream, const std::string& name);
  bool LoadBmpFromStream(TStream* stream) { return LoadFromStream(stream, ".bmp"); }
  bool LoadJpegFromStream(TStream* stream) { return LoadFromStream(stream, ".jpg"); }
  bool LoadPngFromStream(TStream* stream) { return LoadFromStream(stream, ".png"); }
  bool LoadArgbFromStream(TStream* stream) { return LoadFromStream(stream, ".argb"); }
  // 32-bit BMP of the current bitmap (alpha in the fourth byte).
  bool SaveToStream(TStream* stream) const;
  // JPEG of the colour channels at quality 0..100; false without a bitmap
  // or when the encoder or the stream fails.
  bool SaveJpegToStream(TStream* stream, int quality) const;

  // ---- queries and small operations ----
  uint32_t GetPixel(float x, float y) const;
  // SHA-256 of the rows, top row first, as 64 uppercase hex digits; "" when empty.
  std::string PixelHash() const;
  void DrawText(int x, int y, const std::string& text, int glyphWidth, int glyphHeight, uint32_t colour, int fontSlot,
                bool vertical);
  void MeasureText(const std::string& text, int glyphWidth, int glyphHeight, int fontSlot, bool vertical, int& width,
                   int& height) const;
  void ComposeOverColour(int dx, int dy, uint32_t colour);
  // Source copy of the rectangle (left, top)-(right, bottom) to (x, y) of a
  // window-side surface (the device context of the platform), converted to
  // its pixel format; no blending.
  void BitBltTo(const TSurfaceDesc& target, int x, int y, int left, int top, int right, int bottom) const;

  // ---- clipping (true = nothing to do) ----
  bool NormaliseRect(int& x1, int& y1, int& x2, int& y2) const;
  bool ClipBlit(const TARGB8888* dst, int& dx, int& dy, int& sl, int& st, int& sr, int& sb) const;
  bool ClipStretch(const TARGB8888* dst, float& dL, float& dT, float& dR, float& dB, float& sL, float& sT, float& sR,
                   float& sB) const;
  bool ClipStretchRect(const TARGB8888* dst, int& dL, int& dT, int& dR, int& dB, int& sL, int& sT, int& sR,
                       int& sB) const;

  // ---- 1:1 draws and fills (blend.cpp) ----
  void Draw(TARGB8888* dst, float dx, float dy, const TARGBRectF& src, const TARGBColourStage& stage,
            TARGBRowClip clip = {}) const;
  void Draw(TARGB8888* dst, uint32_t addColour, float dx, float dy, float srcL, float srcT, float srcR, float srcB,
            uint32_t mulColour, int opacity, TBlendMode mode, int clipTop, int clipBottom) const {
    Draw(dst, dx, dy, {srcL, srcT, srcR, srcB}, {addColour, mulColour, opacity, mode}, {clipTop, clipBottom});
  }
  void DrawSimple(TARGB8888* dst, int dx, int dy, int srcL, int srcT, int srcR, int srcB) const;
  void FillRectMode(uint32_t colour, TBlendMode mode, float x1, float y1, float x2, float y2, int clipTop,
                    int clipBottom);
  void FillRect(int x1, int y1, int x2, int y2, uint32_t colour);
  void FillRectColoured(uint32_t addColour, uint32_t colour, float x1, float y1, float x2, float y2, int opacity,
                        TBlendMode mode, int clipTop, int clipBottom);

  // ---- transformed draws (transform_draw*.cpp) ----
  void DrawScaled(TARGB8888* dst, const TARGBRectF& to, const TARGBRectF& src, const TARGBColourStage& stage,
                  TARGBRowClip clip = {}) const;
  void DrawScaled(TARGB8888* dst, uint32_t addColour, float dstL, float dstT, float dstR, float dstB, float srcL,
                  float srcT, float srcR, float srcB, uint32_t mulColour, int opacity, TBlendMode mode, int clipTop,
                  int clipBottom) const {
    DrawScaled(dst, {dstL, dstT, dstR, dstB}, {srcL, srcT, srcR, srcB}, {addColour, mulColour, opacity, mode},
               {clipTop, clipBottom});
  }
  void DrawQuad(TARGB8888* dst, const TARGBQuad& quad, uint32_t addColour, uint32_t mulColour, int opacity,
                TBlendMode mode, int clipTop, int clipBottom) const;
  void FillQuad(const TARGBQuad& quad, uint32_t addColour, uint32_t colour, int opacity, TBlendMode mode, int clipTop,
                int clipBottom);
  void DrawQuadCrossfade(TARGB8888* dst, const TARGB8888* second, const TARGBQuad& quad, uint32_t addColour,
                         uint32_t mulColour, int opacity, int ratio, TBlendMode mode, int clipTop,
                         int clipBottom) const;
  void DrawQuadRule(TARGB8888* dst, const TARGB8888* rule, const TARGBQuad& quad, uint32_t addColour,
                    uint32_t mulColour, int opacity, int progress, int vagueness, TBlendMode mode, int clipTop,
                    int clipBottom) const;
  void DrawQuadMasked(TARGB8888* dst, const TARGB8888* mask, const TARGBQuad& quad, uint32_t addColour,
                      uint32_t mulColour, int opacity, int factor, TBlendMode mode, int clipTop, int clipBottom) const;

  // ---- filters (filters*.cpp) ----
  void Zoom(int x, int y, float sx, float sy);
  void Zoom2(int x, int y, float sx, float sy);
  void Stretch(int x1, int y1, int x2, int y2);
  void Blur(int sx, int sy);
  void Bright(float offset, float contrast);
  void Gamma(float g);
  void Range(int a, int b);
  void LinearLut(int in1, int out1, int in2, int out2);
  void ColorFilter(uint32_t colour, int kind);
  void Chroma(float c);
  void Mirror(bool horizontal, bool vertical);
  void ApplyLut(const uint8_t table[256]);
  void ApplyRgbLuts(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]);
  void StretchCopy(TARGB8888* dst, int dL, int dT, int dR, int dB, int sL, int sT, int sR, int sB) const;
  void ShrinkDraw(TARGB8888* dst, int dL, int dT, int dR, int dB, int sL, int sT, int sR, int sB) const;

  // ---- transition blends, alpha operations, surface output (transition.cpp) ----
  void CrossfadeTo(TARGB8888* dst, const TARGB8888* b, int dx, int dy, int sL, int sT, int sR, int sB, int ratio) const;
  void RuleDissolveTo(TARGB8888* dst, const TARGB8888* b, int dx, int dy, int sL, int sT, int sR, int sB, int progress,
                      int vagueness) const;
  // The stage's colours and mode are part of the call's shape but do not act.
  void DrawRule(TARGB8888* dst, int dx, int dy, const TARGBRect& src, const TARGBColourStage& stage, int progress,
                int vagueness, TARGBRowClip clip = {}) const;
  void DrawRule(TARGB8888* dst, int dx, int dy, int sL, int sT, int sR, int sB, uint32_t addColour, uint32_t mulColour,
                int progress, int vagueness, TBlendMode mode, int clipTop, int clipBottom) const {
    DrawRule(dst, dx, dy, {sL, sT, sR, sB}, {addColour, mulColour, 255, mode}, progress, vagueness,
             {clipTop, clipBottom});
  }
  void ColourBlendTo(TARGB8888* b, int x1, int y1, int x2, int y2, uint32_t colour, TBlendMode mode) const;
  void AverageTo(TARGB8888* dst, int dx, int dy, int sL, int sT, int sR, int sB) const;
  void SetAlphaRect(int x1, int y1, int x2, int y2, int alpha);
  void CopyBlueToAlpha(const TARGB8888* b);
  // Locks the display's back buffer, converts the rectangle at (dx, dy),
  // unlocks. False when the display is missing or the lock fails.
  bool CopyToSurface(TDDDD7* display, int dx, int dy, int sL, int sT, int sR, int sB) const;

  // Public state of the image, named as the rest of the engine knows it.
  bool Transparent = true;
  std::function<void(int)> OnSetFrame;
  std::function<bool()> OnIsTransparent;

 private:
  std::unique_ptr<TARGBBitmap> owned_;
  TARGBBitmap* borrowed_ = nullptr;
  TARGBBitmap* current_ = nullptr;
  int spanRowCount_ = 0;
  uint32_t serial_ = 0;
  std::vector<TARGBSpan> spans_;
  bool inList_ = false;
};

// ---- process-wide list of live images ----
class TARGBImageList {
 public:
  constexpr TARGBImageList() = default;
  void Add(TARGB8888* image) { items_.push_back(image); }
  void Remove(TARGB8888* image);
  size_t Count() const { return items_.size(); }
  TARGB8888* operator[](size_t i) const { return items_[i]; }
  bool Contains(const TARGB8888* image) const;

 private:
  std::vector<TARGB8888*> items_;
};
extern TARGBImageList GARGBImageList;

// ---- alternate-line switch ----
// While on, every drawing row loop writes only destination rows r with
// (r & 1) == GARGBFieldParity. Both belong to the drawing thread: a thread
// that draws part of a frame takes them over from the frame's thread
// (TARGBFieldScope).
inline constinit thread_local uint8_t GARGBAlternateLine = 0;
inline constinit thread_local int GARGBFieldParity = 0;
void ARGBToggleFieldParity();
inline bool ARGBRowVisible(int row) { return !GARGBAlternateLine || (row & 1) == GARGBFieldParity; }
// Rows of a loop whose first destination row is y and that covers n rows:
// start at y + First, do Count rows, step Step rows.
struct TARGBRowPlan {
  int First = 0;
  int Count = 0;
  int Step = 1;
};
TARGBRowPlan ARGBPlanRows(int y, int n);
// Sets the switch for one composition and restores the previous value.
class TARGBAlternateLineScope {
 public:
  explicit TARGBAlternateLineScope(bool on) : saved_(GARGBAlternateLine) { GARGBAlternateLine = on ? 1 : 0; }
  ~TARGBAlternateLineScope() { GARGBAlternateLine = saved_; }
  TARGBAlternateLineScope(const TARGBAlternateLineScope&) = delete;
  TARGBAlternateLineScope& operator=(const TARGBAlternateLineScope&) = delete;

 private:
  uint8_t saved_;
};
// Sets both the switch and the field parity on this thread for a piece of a
// frame drawn here, and restores them.
class TARGBFieldScope {
 public:
  TARGBFieldScope(bool on, int parity) : savedLine_(GARGBAlternateLine), savedParity_(GARGBFieldParity) {
    GARGBAlternateLine = on ? 1 : 0;
    GARGBFieldParity = parity & 1;
  }
  ~TARGBFieldScope() {
    GARGBAlternateLine = savedLine_;
    GARGBFieldParity = savedParity_;
  }
  TARGBFieldScope(const TARGBFieldScope&) = delete;
  TARGBFieldScope& operator=(const TARGBFieldScope&) = delete;

 private:
  uint8_t savedLine_;
  int savedParity_;
};

// ---- shared colour routines ----
inline uint32_t ARGBSwapRB(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }
inline uint32_t MakeARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
}
uint32_t ARGBAddSat(uint32_t c1, uint32_t c2);
uint32_t ARGBLerp(uint32_t c1, uint32_t c2, int t);
// Half away from zero; NaN gives 0 and huge values saturate at +-2^30 so
// that clipping arithmetic stays in range. The half is added in double: in
// float, 0.49999997 + 0.5 rounds up to 1 and odd integers from 2^23 on
// round to the next even one.
inline int ARGBRoundHalfAway(float x) {
  if (!(x == x)) return 0;
  if (x >= 1073741824.0f) return 1073741824;
  if (x <= -1073741824.0f) return -1073741824;
  const double v = x;
  return v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}
uint32_t ARGBNextSerial();
// The 1:1 blit clip on bare sizes (ClipBlit is this with the two images'
// sizes); true = nothing to do.
bool ARGBClipBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int& dx, int& dy, int& sl, int& st, int& sr,
                  int& sb);
// The scaled clip on bare sizes (ClipStretchRect is this with the two
// images' sizes); true = nothing to do.
bool ARGBClipStretchRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int& dL, int& dT, int& dR, int& dB,
                         int& sL, int& sT, int& sR, int& sB);
bool CpuHasMMX();
void ARGBForce32WithAlpha(TARGBBitmap& bitmap, uint32_t orMask);

// ---- hooks filled by the image loaders and the font code ----
// A decoder reads an image from the stream's current position. It throws on
// a broken file; nullptr means "leave the image empty" (the caller still
// answers true).
using TARGBDecoder = std::function<std::unique_ptr<TARGBBitmap>(TStream& stream)>;
// extension lower-cased with its dot, e.g. ".png"
void ARGBSetDecoder(const std::string& extension, TARGBDecoder decoder);

struct TARGBFontHooks {
  // Size of a text (DrawText passes one character at a time: a byte, or a
  // lead byte and its follower) in a font slot 0..7.
  std::function<void(int slot, const std::string& text, int glyphWidth, int glyphHeight, bool vertical, int& width,
                     int& height)>
      TextExtent;
  std::function<void(TARGB8888& dst, int slot, int x, int y, const std::string& ch, int glyphWidth, int glyphHeight,
                     uint32_t colour, bool vertical)>
      DrawGlyph;
};
void ARGBSetFontHooks(TARGBFontHooks hooks);

}  // namespace vnrun
