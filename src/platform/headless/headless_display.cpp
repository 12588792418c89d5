#include "platform/headless/headless_display.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

THeadlessDisplay::THeadlessDisplay(int desktopWidth, int desktopHeight, int desktopBitCount) {
  SetDesktop(desktopWidth, desktopHeight, desktopBitCount);
}

void THeadlessDisplay::SetDesktop(int width, int height, int bitCount) {
  DeskW = width;
  DeskH = height;
  DeskBits = bitCount;
  Modes = {{width, height, bitCount, 60}};
}

void THeadlessDisplay::SetWindowSize(int width, int height) {
  WinW = width;
  WinH = height;
  PushEvent(MakeWindowEvent(TWindowEventKind::Resized, width, height));
}

bool THeadlessDisplay::Setup(const TDisplaySetup& setup) {
  Release();
  if (SetupFailures > 0) {
    --SetupFailures;
    Error = "injected set-up failure";
    return false;
  }
  if (setup.Width < 1 || setup.Height < 1) {
    Error = "empty back buffer";
    return false;
  }
  ++Setups;
  Current = setup;
  BufferPitch = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  Buffer.assign(static_cast<size_t>(BufferPitch) * setup.Height, 0);
  Window = Buffer;
  FrameOnly.assign(static_cast<size_t>(setup.Height), 0);
  AnyFrameOnly = false;
  if (setup.FullScreen) {
    WinW = DeskW;
    WinH = DeskH;
  } else {
    WinW = setup.Width;
    WinH = setup.Height;
  }
  Ready = true;
  NeedWhole = true;
  return true;
}

void THeadlessDisplay::Release() {
  Ready = false;
  Locked = false;
  Buffer.clear();
  Window.clear();
  FrameOnly.clear();
  AnyFrameOnly = false;
}

bool THeadlessDisplay::LockCommon(TSurfaceDesc& desc, uint8_t* bits) {
  if (!Ready || Locked) return false;
  if (LockFailures > 0) {
    --LockFailures;
    return false;
  }
  desc.Width = Current.Width;
  desc.Height = Current.Height;
  desc.Pitch = BufferPitch;
  desc.Bits = bits;
  desc.Format = Current.Format;
  Locked = true;
  return true;
}

bool THeadlessDisplay::Lock(TSurfaceDesc& desc) {
  if (!LockCommon(desc, Buffer.data())) return false;
  TakeBackFrameRows();
  return true;
}

bool THeadlessDisplay::LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) {
  if (!LockCommon(desc, Window.data())) return false;
  const int top = std::clamp(rowTop, 0, Current.Height);
  const int bottom = std::clamp(rowBottom, top, Current.Height);
  std::fill(FrameOnly.begin() + top, FrameOnly.begin() + bottom, 1);
  AnyFrameOnly = AnyFrameOnly || bottom > top;
  return true;
}

void THeadlessDisplay::TakeBackFrameRows() const {
  if (!AnyFrameOnly) return;
  for (size_t y = 0; y < FrameOnly.size(); ++y) {
    if (!FrameOnly[y]) continue;
    const size_t at = y * static_cast<size_t>(BufferPitch);
    std::memcpy(Buffer.data() + at, Window.data() + at, static_cast<size_t>(BufferPitch));
    FrameOnly[y] = 0;
  }
  AnyFrameOnly = false;
}

bool THeadlessDisplay::Present(int rowTop, int rowBottom) {
  if (!Ready) return false;
  if (PresentFailures > 0) {
    --PresentFailures;
    NeedWhole = true;
    Error = "injected present failure";
    return false;
  }
  int top = 0, bottom = Current.Height;
  if (!NeedWhole) {
    top = std::clamp(rowTop, 0, Current.Height);
    bottom = std::clamp(rowBottom, top, Current.Height);
  } else {
    TakeBackFrameRows();
  }
  // Rows already written into the window stay; the others come from the
  // back buffer, a run at a time.
  for (int y = top; y < bottom;) {
    if (FrameOnly[y]) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < bottom && !FrameOnly[end]) ++end;
    std::memcpy(Window.data() + static_cast<size_t>(y) * BufferPitch,
                Buffer.data() + static_cast<size_t>(y) * BufferPitch, static_cast<size_t>(end - y) * BufferPitch);
    y = end;
  }
  UploadTop = top;
  UploadBottom = bottom;
  NeedWhole = false;
  ++Presents;
  return true;
}

void THeadlessDisplay::LoseDevice() {
  TakeBackFrameRows();
  std::fill(Window.begin(), Window.end(), 0xCD);
  NeedWhole = true;
  PushEvent(MakeWindowEvent(TWindowEventKind::DeviceLost));
}

bool THeadlessDisplay::Restore() {
  NeedWhole = true;
  return Ready;
}

void THeadlessDisplay::WindowSize(int& width, int& height) const {
  width = WinW;
  height = WinH;
}

void THeadlessDisplay::WindowToBuffer(int wx, int wy, int& bx, int& by) const {
  TRect r = LetterBox(Current.Width, Current.Height, WinW, WinH);
  if (r.W <= 0 || r.H <= 0) {
    bx = wx;
    by = wy;
    return;
  }
  bx = static_cast<int>(static_cast<int64_t>(wx - r.X) * Current.Width / r.W);
  by = static_cast<int>(static_cast<int64_t>(wy - r.Y) * Current.Height / r.H);
}

bool THeadlessDisplay::PollEvent(TWindowEvent& event) {
  if (Events.empty()) return false;
  event = std::move(Events.front());
  Events.pop_front();
  if (event.Kind == TWindowEventKind::FocusGained) Active = true;
  if (event.Kind == TWindowEventKind::FocusLost) Active = false;
  return true;
}

}  // namespace vnrun
