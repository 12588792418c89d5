#include "platform/headless/headless_display.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

THeadlessDisplay::THeadlessDisplay(int desktopWidth, int desktopHeight, int desktopBitCount) {
  SetDesktop(desktopWidth, desktopHeight, desktopBitCount);
}

void THeadlessDisplay::SetDesktop(int width, int height, int bitCount) {
  DeskW_ = width;
  DeskH_ = height;
  DeskBits_ = bitCount;
  Modes_ = {{width, height, bitCount, 60}};
}

void THeadlessDisplay::SetWindowSize(int width, int height) {
  WinW_ = width;
  WinH_ = height;
  PushEvent(MakeWindowEvent(TWindowEventKind::Resized, width, height));
}

bool THeadlessDisplay::Setup(const TDisplaySetup& setup) {
  Release();
  if (SetupFailures_ > 0) {
    --SetupFailures_;
    Error_ = "injected set-up failure";
    return false;
  }
  if (setup.Width < 1 || setup.Height < 1) {
    Error_ = "empty back buffer";
    return false;
  }
  ++Setups_;
  Current_ = setup;
  BufferPitch_ = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  Buffer_.assign(static_cast<size_t>(BufferPitch_) * setup.Height, 0);
  Window_ = Buffer_;
  FrameOnly_.assign(static_cast<size_t>(setup.Height), 0);
  AnyFrameOnly_ = false;
  if (setup.FullScreen) {
    WinW_ = DeskW_;
    WinH_ = DeskH_;
  } else {
    WinW_ = setup.Width;
    WinH_ = setup.Height;
  }
  Ready_ = true;
  NeedWhole_ = true;
  return true;
}

void THeadlessDisplay::Release() {
  Ready_ = false;
  Locked_ = false;
  Buffer_.clear();
  Window_.clear();
  FrameOnly_.clear();
  AnyFrameOnly_ = false;
}

bool THeadlessDisplay::LockCommon(TSurfaceDesc& desc, uint8_t* bits) {
  if (!Ready_ || Locked_) return false;
  if (LockFailures_ > 0) {
    --LockFailures_;
    return false;
  }
  desc.Width = Current_.Width;
  desc.Height = Current_.Height;
  desc.Pitch = BufferPitch_;
  desc.Bits = bits;
  desc.Format = Current_.Format;
  Locked_ = true;
  return true;
}

bool THeadlessDisplay::Lock(TSurfaceDesc& desc) {
  if (!LockCommon(desc, Buffer_.data())) return false;
  TakeBackFrameRows();
  return true;
}

bool THeadlessDisplay::LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) {
  if (!LockCommon(desc, Window_.data())) return false;
  const int top = std::clamp(rowTop, 0, Current_.Height);
  const int bottom = std::clamp(rowBottom, top, Current_.Height);
  std::fill(FrameOnly_.begin() + top, FrameOnly_.begin() + bottom, 1);
  AnyFrameOnly_ = AnyFrameOnly_ || bottom > top;
  return true;
}

void THeadlessDisplay::TakeBackFrameRows() const {
  if (!AnyFrameOnly_) return;
  for (size_t y = 0; y < FrameOnly_.size(); ++y) {
    if (!FrameOnly_[y]) continue;
    const size_t at = y * static_cast<size_t>(BufferPitch_);
    std::memcpy(Buffer_.data() + at, Window_.data() + at, static_cast<size_t>(BufferPitch_));
    FrameOnly_[y] = 0;
  }
  AnyFrameOnly_ = false;
}

bool THeadlessDisplay::Present(int rowTop, int rowBottom) {
  if (!Ready_) return false;
  if (PresentFailures_ > 0) {
    --PresentFailures_;
    NeedWhole_ = true;
    Error_ = "injected present failure";
    return false;
  }
  int top = 0, bottom = Current_.Height;
  if (!NeedWhole_) {
    top = std::clamp(rowTop, 0, Current_.Height);
    bottom = std::clamp(rowBottom, top, Current_.Height);
  } else {
    TakeBackFrameRows();
  }
  // Rows already written into the window stay; the others come from the
  // back buffer, a run at a time.
  for (int y = top; y < bottom;) {
    if (FrameOnly_[y]) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < bottom && !FrameOnly_[end]) ++end;
    std::memcpy(Window_.data() + static_cast<size_t>(y) * BufferPitch_,
                Buffer_.data() + static_cast<size_t>(y) * BufferPitch_, static_cast<size_t>(end - y) * BufferPitch_);
    y = end;
  }
  UploadTop_ = top;
  UploadBottom_ = bottom;
  NeedWhole_ = false;
  OverlayChanged_ = false;
  ++Presents_;
  return true;
}

void THeadlessDisplay::LoseDevice() {
  TakeBackFrameRows();
  std::fill(Window_.begin(), Window_.end(), 0xCD);
  NeedWhole_ = true;
  PushEvent(MakeWindowEvent(TWindowEventKind::DeviceLost));
}

bool THeadlessDisplay::Restore() {
  NeedWhole_ = true;
  return Ready_;
}

void THeadlessDisplay::WindowSize(int& width, int& height) const {
  width = WinW_;
  height = WinH_;
}

void THeadlessDisplay::WindowToBuffer(int wx, int wy, int& bx, int& by) const {
  TRect r = LetterBox(Current_.Width, Current_.Height, WinW_, WinH_);
  if (r.W <= 0 || r.H <= 0) {
    bx = wx;
    by = wy;
    return;
  }
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * Current_.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * Current_.Height / r.H);
}

bool THeadlessDisplay::PollEvent(TWindowEvent& event) {
  if (Events_.empty()) return false;
  event = std::move(Events_.front());
  Events_.pop_front();
  if (event.Kind == TWindowEventKind::FocusGained) Active_ = true;
  if (event.Kind == TWindowEventKind::FocusLost) Active_ = false;
  return true;
}

bool THeadlessDisplay::SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) {
  if (frame.Width <= 0 || frame.Height <= 0 || !TakesOverlayFormat(frame.Format)) {
    ClearVideoOverlay();
    return false;
  }
  const int planes = OverlayPlaneCount(frame.Format);
  OverlayView_ = TOverlayFrame{};
  OverlayView_.Format = frame.Format;
  OverlayView_.Width = frame.Width;
  OverlayView_.Height = frame.Height;
  for (int i = 0; i < planes; ++i) {
    const int rowBytes = OverlayPlaneRowBytes(frame.Format, frame.Width, i);
    const int rows = OverlayPlaneRows(frame.Format, frame.Height, i);
    if (!frame.Planes[i] || frame.Pitches[i] < rowBytes) {
      ClearVideoOverlay();
      return false;
    }
    std::vector<uint8_t>& copy = OverlayPlanes_[i];
    copy.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y)
      std::memcpy(copy.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                  frame.Planes[i] + static_cast<size_t>(y) * static_cast<size_t>(frame.Pitches[i]),
                  static_cast<size_t>(rowBytes));
    OverlayView_.Planes[i] = copy.data();
    OverlayView_.Pitches[i] = rowBytes;
  }
  OverlayRect_ = rect;
  HasOverlay_ = true;
  OverlayChanged_ = true;
  ++OverlayFrames_;
  return true;
}

void THeadlessDisplay::MoveVideoOverlay(const TRect& rect) {
  if (!HasOverlay_ || rect == OverlayRect_) return;
  OverlayRect_ = rect;
  OverlayChanged_ = true;
}

void THeadlessDisplay::ClearVideoOverlay() {
  if (!HasOverlay_) return;
  HasOverlay_ = false;
  OverlayView_ = TOverlayFrame{};
  for (auto& plane : OverlayPlanes_) plane.clear();
  OverlayChanged_ = true;
}

bool THeadlessDisplay::OverlayPixel(int x, int y, uint32_t& rgb) const {
  TRect visible, source;
  if (!HasOverlay_ || !ClipOverlay(OverlayRect_, Current_.Width, Current_.Height, OverlayView_.Width,
                                   OverlayView_.Height, visible, source))
    return false;
  if (x < visible.X || y < visible.Y || x >= visible.X + visible.W || y >= visible.Y + visible.H) return false;
  // The pixel's centre, mapped into the frame scaled to the whole rectangle.
  const int64_t fx = ((int64_t{x} - OverlayRect_.X) * 2 + 1) * OverlayView_.Width / (int64_t{OverlayRect_.W} * 2);
  const int64_t fy = ((int64_t{y} - OverlayRect_.Y) * 2 + 1) * OverlayView_.Height / (int64_t{OverlayRect_.H} * 2);
  rgb = OverlayFramePixel(OverlayView_, static_cast<int>(fx), static_cast<int>(fy));
  return true;
}

}  // namespace vnrun
