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
}

bool THeadlessDisplay::Lock(TSurfaceDesc& desc) {
  if (!Ready || Locked) return false;
  if (LockFailures > 0) {
    --LockFailures;
    return false;
  }
  desc.Width = Current.Width;
  desc.Height = Current.Height;
  desc.Pitch = BufferPitch;
  desc.Bits = Buffer.data();
  desc.Format = Current.Format;
  Locked = true;
  return true;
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
  }
  if (bottom > top)
    std::memcpy(Window.data() + static_cast<size_t>(top) * BufferPitch,
                Buffer.data() + static_cast<size_t>(top) * BufferPitch,
                static_cast<size_t>(bottom - top) * BufferPitch);
  UploadTop = top;
  UploadBottom = bottom;
  NeedWhole = false;
  ++Presents;
  return true;
}

void THeadlessDisplay::LoseDevice() {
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
