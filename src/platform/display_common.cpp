#include "platform/display.h"

namespace vnrun {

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
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * buffer.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * buffer.Height / r.H);
}

}  // namespace vnrun
