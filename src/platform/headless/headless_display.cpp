/*
 * Implements the in-memory display. Setup sizes a zero-filled back buffer with rows padded to four
 * bytes and a window image of the same size; Lock hands out the back buffer, LockFrameRows hands
 * out the window image itself, and Present copies the asked rows from back buffer to window. Rows
 * written through LockFrameRows are flagged one by one: Present leaves them alone, and every read
 * of the back buffer (Lock, BackBuffer, a whole present, a lost device) first copies them back.
 * Injected failure counters are used up one per failing call. PollEvent updates the focus,
 * minimized and quit state only as it drains the queue. The overlay keeps its own packed copy of
 * each plane.
 */
#include "platform/headless/headless_display.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

THeadlessDisplay::THeadlessDisplay(int desktopWidth, int desktopHeight, int desktopBitCount) {
  SetDesktop(desktopWidth, desktopHeight, desktopBitCount);
}

void THeadlessDisplay::SetDesktop(int width, int height, int bitCount) {
  deskW_ = width;
  deskH_ = height;
  deskBits_ = bitCount;
  // Replaces any list given by SetDisplayModes with the one desktop mode.
  modes_ = {{width, height, bitCount, 60}};
}

void THeadlessDisplay::SetWindowSize(int width, int height) {
  winW_ = width;
  winH_ = height;
  PushEvent(MakeWindowEvent(TWindowEventKind::Resized, width, height));
}

bool THeadlessDisplay::Setup(const TDisplaySetup& setup) {
  // Released first, so a failed set-up leaves nothing ready and no buffers held.
  Release();
  if (setupFailures_ > 0) {
    --setupFailures_;
    error_ = "injected set-up failure";
    return false;
  }
  if (setup.Width < 1 || setup.Height < 1) {
    error_ = "empty back buffer";
    return false;
  }
  ++setups_;
  current_ = setup;
  // Rows round up to a multiple of four bytes: 3 pixels of 3 bytes are 9 bytes, padded to 12.
  bufferPitch_ = (setup.Width * setup.Format.BytesPerPixel() + 3) & ~3;
  buffer_.assign(static_cast<size_t>(bufferPitch_) * setup.Height, 0);
  window_ = buffer_;
  // One flag per row; every row starts with its newest bytes in the back buffer.
  frameOnly_.assign(static_cast<size_t>(setup.Height), 0);
  anyFrameOnly_ = false;
  if (setup.FullScreen) {
    winW_ = deskW_;
    winH_ = deskH_;
  } else {
    winW_ = setup.Width;
    winH_ = setup.Height;
  }
  ready_ = true;
  // The first present after a set-up sends every row, whatever range it is given.
  needWhole_ = true;
  return true;
}

void THeadlessDisplay::Release() {
  ready_ = false;
  locked_ = false;
  buffer_.clear();
  window_.clear();
  frameOnly_.clear();
  anyFrameOnly_ = false;
}

bool THeadlessDisplay::LockCommon(TSurfaceDesc& desc, uint8_t* bits) {
  // A second lock before the unlock is refused; an injected failure is only used up when the lock
  // would otherwise succeed.
  if (!ready_ || locked_) return false;
  if (lockFailures_ > 0) {
    --lockFailures_;
    return false;
  }
  desc.Width = current_.Width;
  desc.Height = current_.Height;
  desc.Pitch = bufferPitch_;
  desc.Bits = bits;
  desc.Format = current_.Format;
  locked_ = true;
  return true;
}

bool THeadlessDisplay::Lock(TSurfaceDesc& desc) {
  if (!LockCommon(desc, buffer_.data())) return false;
  // The caller must see rows that were written straight into the window before this lock.
  TakeBackFrameRows();
  return true;
}

bool THeadlessDisplay::LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) {
  if (!LockCommon(desc, window_.data())) return false;
  // A range outside the buffer is clamped, not refused: rows -5 to 3 on a 600-row buffer flag rows
  // 0 to 2; bottom is clamped from top, so a reversed range flags nothing.
  const int top = std::clamp(rowTop, 0, current_.Height);
  const int bottom = std::clamp(rowBottom, top, current_.Height);
  std::fill(frameOnly_.begin() + top, frameOnly_.begin() + bottom, 1);
  anyFrameOnly_ = anyFrameOnly_ || bottom > top;
  return true;
}

// Const so the const BackBuffer can use it; buffer_ and the flags are mutable. Each flagged row is
// copied from window to back buffer and its flag cleared.
void THeadlessDisplay::TakeBackFrameRows() const {
  if (!anyFrameOnly_) return;
  for (size_t y = 0; y < frameOnly_.size(); ++y) {
    if (!frameOnly_[y]) continue;
    const size_t at = y * static_cast<size_t>(bufferPitch_);
    std::memcpy(buffer_.data() + at, window_.data() + at, static_cast<size_t>(bufferPitch_));
    frameOnly_[y] = 0;
  }
  anyFrameOnly_ = false;
}

bool THeadlessDisplay::Present(int rowTop, int rowBottom) {
  if (!ready_) return false;
  if (presentFailures_ > 0) {
    --presentFailures_;
    // A failed present leaves the window's content unknown, so the next one that succeeds sends
    // every row.
    needWhole_ = true;
    error_ = "injected present failure";
    return false;
  }
  int top = 0, bottom = current_.Height;
  if (!needWhole_) {
    top = std::clamp(rowTop, 0, current_.Height);
    bottom = std::clamp(rowBottom, top, current_.Height);
  } else {
    // The whole-frame path copies the frame-only rows back first, so the loop below finds no flags
    // and copies every row, those rows included, from the back buffer.
    TakeBackFrameRows();
  }
  // Rows already written into the window stay; the others come from the
  // back buffer, a run at a time.
  for (int y = top; y < bottom;) {
    // Flags stay set after this present; only a read of the back buffer clears them.
    if (frameOnly_[y]) {
      ++y;
      continue;
    }
    // With rows 0 to 5 asked and only row 2 flagged, this copies rows 0 and 1 in one call, skips
    // 2, then copies 3 and 4.
    int end = y + 1;
    while (end < bottom && !frameOnly_[end]) ++end;
    std::memcpy(window_.data() + static_cast<size_t>(y) * bufferPitch_,
                buffer_.data() + static_cast<size_t>(y) * bufferPitch_, static_cast<size_t>(end - y) * bufferPitch_);
    y = end;
  }
  uploadTop_ = top;
  uploadBottom_ = bottom;
  needWhole_ = false;
  overlayChanged_ = false;
  ++presents_;
  return true;
}

void THeadlessDisplay::LoseDevice() {
  // Frame-only rows are saved first: the fill below would destroy their only copy.
  TakeBackFrameRows();
  std::fill(window_.begin(), window_.end(), 0xCD);
  needWhole_ = true;
  PushEvent(MakeWindowEvent(TWindowEventKind::DeviceLost));
}

bool THeadlessDisplay::Restore() {
  needWhole_ = true;
  return ready_;
}

void THeadlessDisplay::WindowSize(int& width, int& height) const {
  width = winW_;
  height = winH_;
}

bool THeadlessDisplay::PollEvent(TWindowEvent& event) {
  if (events_.empty()) return false;
  event = std::move(events_.front());
  events_.pop_front();
  // State follows the events as they are polled, not as they are pushed; SetActive changes it
  // directly.
  if (event.Kind == TWindowEventKind::FocusGained) active_ = true;
  if (event.Kind == TWindowEventKind::FocusLost) active_ = false;
  if (event.Kind == TWindowEventKind::Minimized) minimized_ = true;
  if (event.Kind == TWindowEventKind::Restored) minimized_ = false;
  if (event.Kind == TWindowEventKind::Quit) quitRequested_ = true;
  return true;
}

bool THeadlessDisplay::SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) {
  // A rejected frame also drops the overlay already shown.
  if (frame.Width <= 0 || frame.Height <= 0 || !TakesOverlayFormat(frame.Format)) {
    ClearVideoOverlay();
    return false;
  }
  const int planes = OverlayPlaneCount(frame.Format);
  overlayView_ = TOverlayFrame{};
  overlayView_.Format = frame.Format;
  overlayView_.Width = frame.Width;
  overlayView_.Height = frame.Height;
  for (int i = 0; i < planes; ++i) {
    const int rowBytes = OverlayPlaneRowBytes(frame.Format, frame.Width, i);
    const int rows = OverlayPlaneRows(frame.Format, frame.Height, i);
    if (!frame.Planes[i] || frame.Pitches[i] < rowBytes) {
      ClearVideoOverlay();
      return false;
    }
    std::vector<uint8_t>& copy = overlayPlanes_[i];
    // Each copy is packed tightly (pitch equals the row's bytes), so the caller's planes need not
    // outlive this call.
    copy.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y)
      std::memcpy(copy.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                  frame.Planes[i] + static_cast<size_t>(y) * static_cast<size_t>(frame.Pitches[i]),
                  static_cast<size_t>(rowBytes));
    overlayView_.Planes[i] = copy.data();
    overlayView_.Pitches[i] = rowBytes;
  }
  overlayRect_ = rect;
  hasOverlay_ = true;
  overlayChanged_ = true;
  ++overlayFrames_;
  return true;
}

void THeadlessDisplay::MoveVideoOverlay(const TRect& rect) {
  // Moving to the same rectangle, or with no overlay, marks nothing changed.
  if (!hasOverlay_ || rect == overlayRect_) return;
  overlayRect_ = rect;
  overlayChanged_ = true;
}

void THeadlessDisplay::ClearVideoOverlay() {
  if (!hasOverlay_) return;
  hasOverlay_ = false;
  overlayView_ = TOverlayFrame{};
  for (auto& plane : overlayPlanes_) plane.clear();
  overlayChanged_ = true;
}

bool THeadlessDisplay::OverlayPixel(int x, int y, uint32_t& rgb) const {
  TRect visible, source;
  // Only the part of the rectangle inside the back buffer answers.
  if (!hasOverlay_ || !ClipOverlay(overlayRect_, current_.Width, current_.Height, overlayView_.Width,
                                   overlayView_.Height, visible, source))
    return false;
  if (x < visible.X || y < visible.Y || x >= visible.X + visible.W || y >= visible.Y + visible.H) return false;
  // The pixel's centre, mapped into the frame scaled to the whole rectangle.
  const int64_t fx = ((int64_t{x} - overlayRect_.X) * 2 + 1) * overlayView_.Width / (int64_t{overlayRect_.W} * 2);
  const int64_t fy = ((int64_t{y} - overlayRect_.Y) * 2 + 1) * overlayView_.Height / (int64_t{overlayRect_.H} * 2);
  rgb = OverlayFramePixel(overlayView_, static_cast<int>(fx), static_cast<int>(fy));
  return true;
}

}  // namespace vnrun
