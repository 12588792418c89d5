/*
 * Holds the arithmetic that display backends share. It picks back-buffer pixel formats by depth
 * and computes the centred letter box a buffer is shown in. WindowToBuffer maps window points back
 * through that box. For the video overlay it gives plane sizes, clips an overlay rectangle to the
 * buffer with the matching part of the frame, and converts a single frame pixel to RGB.
 */
#include "platform/display.h"

#include <algorithm>
#include <cmath>

namespace vnrun {

// Starts from the default 32-bit format and overrides only what differs; depth 24 keeps the 32-bit
// masks.
TSurfaceFormat SurfaceFormatForDepth(int depth) {
  TSurfaceFormat f;
  switch (depth) {
    case 24:
      f.BitCount = 24;
      break;
    case 16:
      f.BitCount = 16;
      f.RMask = 0xF800;
      f.GMask = 0x07E0;
      f.BMask = 0x001F;
      break;
    case 15:
      f.BitCount = 16;
      f.RMask = 0x7C00;
      f.GMask = 0x03E0;
      f.BMask = 0x001F;
      break;
    default:
      break;  // 32-bit x8r8g8b8
  }
  return f;
}

// Example: an 800x600 buffer in a 1920x1080 window. Since 1920*600 = 1152000 > 1080*800 = 864000,
// the height fills: H = 1080, W = 800*1080/600 = 1440, X = 240, Y = 0. Any non-positive size gives
// an empty rectangle.
TRect LetterBox(int bw, int bh, int ww, int wh) {
  TRect r;
  if (bw <= 0 || bh <= 0 || ww <= 0 || wh <= 0) return r;
  // Widest fit first; integer cross-multiplication keeps it exact.
  if (static_cast<int64_t>(ww) * bh <= static_cast<int64_t>(wh) * bw) {
    r.W = ww;
    r.H = static_cast<int>(static_cast<int64_t>(bh) * ww / bw);
  } else {
    r.H = wh;
    r.W = static_cast<int>(static_cast<int64_t>(bw) * wh / bh);
  }
  r.X = (ww - r.W) / 2;
  r.Y = (wh - r.H) / 2;
  return r;
}

void TPlatformDisplay::WindowToBuffer(int wx, int wy, int& bx, int& by) const {
  const TDisplaySetup& buffer = CurrentSetup();
  int ww = 0, wh = 0;
  WindowSize(ww, wh);
  const TRect r = LetterBox(buffer.Width, buffer.Height, ww, wh);
  if (r.W <= 0 || r.H <= 0) {
    bx = wx;
    by = wy;
    return;
  }
  // Points outside the box map outside the buffer and are not clamped. With the box above, window
  // x 960 gives (960-240)*800/1440 = 400.
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * buffer.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * buffer.Height / r.H);
}

}  // namespace vnrun

namespace vnrun {

int OverlayPlaneCount(TOverlayFormat format) {
  return format == TOverlayFormat::IYUV ? 3 : format == TOverlayFormat::NV12 ? 2 : 1;
}

int OverlayPlaneRowBytes(TOverlayFormat format, int width, int plane) {
  if (format == TOverlayFormat::BGRA) return width * 4;
  if (plane == 0) return width;
  // Chroma width is rounded up to half. NV12 stores U,V pairs, so it doubles that: a width of 5
  // gives 3 bytes for IYUV and 6 for NV12.
  return format == TOverlayFormat::NV12 ? (width + 1) / 2 * 2 : (width + 1) / 2;
}

int OverlayPlaneRows(TOverlayFormat format, int height, int plane) {
  return format == TOverlayFormat::BGRA || plane == 0 ? height : (height + 1) / 2;
}

// Example: a 100x100 rect at (-50,0), a 640x480 buffer and a 200x200 frame. visible is
// (0,0,50,100); the source runs from x 50*200/100 = 100 to 100*200/100 = 200, giving
// (100,0,100,200).
bool ClipOverlay(const TRect& rect, int bw, int bh, int fw, int fh, TRect& visible, TRect& source) {
  if (rect.W <= 0 || rect.H <= 0 || fw <= 0 || fh <= 0 || bw <= 0 || bh <= 0) return false;
  const int64_t left = std::max<int64_t>(rect.X, 0), top = std::max<int64_t>(rect.Y, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect.X} + rect.W, bw);
  const int64_t bottom = std::min<int64_t>(int64_t{rect.Y} + rect.H, bh);
  if (right <= left || bottom <= top) return false;
  visible = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(bottom - top)};
  // The frame scales to the whole rectangle; the clipped edges cut it in
  // the same proportion.
  const int64_t sx0 = (left - rect.X) * fw / rect.W, sy0 = (top - rect.Y) * fh / rect.H;
  const int64_t sx1 = (right - rect.X) * fw / rect.W, sy1 = (bottom - rect.Y) * fh / rect.H;
  // Source width and height are kept at least 1, so a sliver of a rectangle still samples a pixel.
  source = {static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(std::max<int64_t>(sx1 - sx0, 1)),
            static_cast<int>(std::max<int64_t>(sy1 - sy0, 1))};
  return true;
}

uint32_t OverlayFramePixel(const TOverlayFrame& frame, int x, int y) {
  // A point outside the frame, or a frame without a first plane, reads as black.
  if (x < 0 || y < 0 || x >= frame.Width || y >= frame.Height || !frame.Planes[0]) return 0;
  auto at = [&](int plane, int px, int py) {
    return frame
        .Planes[plane][static_cast<size_t>(py) * static_cast<size_t>(frame.Pitches[plane]) + static_cast<size_t>(px)];
  };
  if (frame.Format == TOverlayFormat::BGRA) {
    const int b = at(0, x * 4, y), g = at(0, x * 4 + 1, y), r = at(0, x * 4 + 2, y);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  }
  // A missing chroma plane leaves U and V at 128, which makes a grey taken from Y alone.
  int Y = at(0, x, y), U = 128, V = 128;
  if (frame.Format == TOverlayFormat::IYUV && frame.Planes[1] && frame.Planes[2]) {
    U = at(1, x / 2, y / 2);
    V = at(2, x / 2, y / 2);
  } else if (frame.Format == TOverlayFormat::NV12 && frame.Planes[1]) {
    U = at(1, (x / 2) * 2, y / 2);
    V = at(1, (x / 2) * 2 + 1, y / 2);
  }
  const bool hd = frame.Height > 576;
  const double c = 1.164383 * (Y - 16), d = U - 128, e = V - 128;
  const double r = c + (hd ? 1.792741 : 1.596027) * e;
  const double g = c - (hd ? 0.213249 : 0.391762) * d - (hd ? 0.532909 : 0.812968) * e;
  const double b = c + (hd ? 2.112402 : 2.017232) * d;
  // Results are rounded and clamped to 0..255 before being packed.
  auto clamp8 = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return (clamp8(r) << 16) | (clamp8(g) << 8) | clamp8(b);
}

}  // namespace vnrun
