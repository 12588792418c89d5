// An in-memory display for tests and CI: no window, a back buffer in memory,
// a "window" image that receives what each present uploads, a mode list and
// desktop that a test sets, injected events and injected failures.
#pragma once

#include <deque>
#include <vector>

#include "platform/display.h"

namespace vnrun {

class THeadlessDisplay : public TPlatformDisplay {
 public:
  THeadlessDisplay(int desktopWidth = 1920, int desktopHeight = 1080, int desktopBitCount = 32);

  // Test controls.
  void SetDesktop(int width, int height, int bitCount);
  void SetDisplayModes(std::vector<TDisplayMode> modes) { modes_ = std::move(modes); }
  void PushEvent(const TWindowEvent& event) { events_.push_back(event); }
  void SetWindowSize(int width, int height);
  void FailNextSetups(int count) { setupFailures_ = count; }
  void FailNextLocks(int count) { lockFailures_ = count; }
  void FailNextPresents(int count) { presentFailures_ = count; }
  // Drops what the window shows, as a lost device does; the next present
  // must send the whole frame again.
  void LoseDevice();

  // What the tests read back.
  int SetupCount() const { return setups_; }
  int PresentCount() const { return presents_; }
  bool IsLocked() const { return locked_; }
  // Rows [top, bottom) sent by the last successful present.
  int LastUploadTop() const { return uploadTop_; }
  int LastUploadBottom() const { return uploadBottom_; }
  // The frame as presented: rows of the back buffer's format, top-down, with
  // the back buffer's pitch. Holds only what presents have sent, and the
  // rows written through LockFrameRows (shown by the present that follows).
  const std::vector<uint8_t>& Shown() const { return window_; }
  const std::vector<uint8_t>& BackBuffer() const {
    TakeBackFrameRows();
    return buffer_;
  }
  int Pitch() const { return bufferPitch_; }
  bool ScreenSaverDisabled() const { return saverOff_; }
  const std::string& Caption() const { return title_; }
  bool Vsync() const { return vsyncOn_; }
  bool IsVisible() const { return visible_; }

  int DesktopWidth() const override { return deskW_; }
  int DesktopHeight() const override { return deskH_; }
  int DesktopBitCount() const override { return deskBits_; }
  std::vector<TDisplayMode> DisplayModes() const override { return modes_; }

  bool Setup(const TDisplaySetup& setup) override;
  void Release() override;
  bool IsSetUp() const override { return ready_; }
  const TDisplaySetup& CurrentSetup() const override { return current_; }

  bool Lock(TSurfaceDesc& desc) override;
  void Unlock() override { locked_ = false; }
  bool LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) override;
  void UnlockFrameRows() override { locked_ = false; }
  bool Present(int rowTop = 0, int rowBottom = INT_MAX) override;
  bool Restore() override;

  // The overlay takes every format unless a test allows BGRA only.
  bool TakesOverlayFormat(TOverlayFormat format) const override {
    return format == TOverlayFormat::BGRA || overlayYUV_;
  }
  bool SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) override;
  void MoveVideoOverlay(const TRect& rect) override;
  void ClearVideoOverlay() override;
  void SetOverlayTakesYUV(bool takes) { overlayYUV_ = takes; }
  bool HasOverlay() const { return hasOverlay_; }
  const TRect& OverlayRect() const { return overlayRect_; }
  // The frame kept (its planes are the display's copies).
  const TOverlayFrame& OverlayFrame() const { return overlayView_; }
  // Frames handed to the overlay so far.
  int OverlayFrameCount() const { return overlayFrames_; }
  // The overlay's colour at a back-buffer pixel (as the window scales the
  // frame into its rectangle); false where no overlay shows.
  bool OverlayPixel(int x, int y, uint32_t& rgb) const;

  void SetCaption(const std::string& utf8) override { title_ = utf8; }
  void SetIcon(int width, int height, const std::vector<uint32_t>& pixels) override {
    IconWidth = width;
    IconHeight = height;
    (void)pixels;
  }
  int IconWidth = 0, IconHeight = 0;  // the last icon set
  void Show() override { visible_ = true; }
  void Minimize() override { PushEvent(MakeWindowEvent(TWindowEventKind::Minimized)); }
  void RestoreWindow() override {
    ++restores_;
    PushEvent(MakeWindowEvent(TWindowEventKind::Restored));
  }
  void SetTaskbarButtonShown(bool shown) override { taskbarButton_ = shown; }
  bool TaskbarButtonShown() const { return taskbarButton_; }
  int RestoreCount() const { return restores_; }
  bool IsActive() const override { return active_; }
  bool IsMinimized() const override { return minimized_; }
  void SetActive(bool active) { active_ = active; }
  void SetVsync(bool on) override { vsyncOn_ = on; }
  void SetScreenSaverDisabled(bool disabled) override { saverOff_ = disabled; }
  void WindowSize(int& width, int& height) const override;
  bool PollEvent(TWindowEvent& event) override;

 private:
  int deskW_, deskH_, deskBits_;
  std::vector<TDisplayMode> modes_;
  std::deque<TWindowEvent> events_;
  TDisplaySetup current_;
  bool ready_ = false;
  bool locked_ = false;
  bool needWhole_ = true;
  bool active_ = true;
  bool minimized_ = false;
  bool vsyncOn_ = false;
  bool saverOff_ = false;
  bool visible_ = false;
  bool taskbarButton_ = true;
  int restores_ = 0;
  std::string title_;
  int winW_ = 0, winH_ = 0;
  int setupFailures_ = 0, lockFailures_ = 0, presentFailures_ = 0;
  int setups_ = 0, presents_ = 0;
  int uploadTop_ = 0, uploadBottom_ = 0;
  int bufferPitch_ = 0;
  // Copies the rows written straight into the window back into the back
  // buffer, so that it reads as the writers left it.
  void TakeBackFrameRows() const;
  bool LockCommon(TSurfaceDesc& desc, uint8_t* bits);

  // Rows whose newest bytes are in window_ only (written through
  // LockFrameRows); the back buffer takes them back when it is read.
  mutable std::vector<uint8_t> frameOnly_;
  mutable bool anyFrameOnly_ = false;
  mutable std::vector<uint8_t> buffer_;
  std::vector<uint8_t> window_;

  bool overlayYUV_ = true;
  bool hasOverlay_ = false;
  int overlayFrames_ = 0;
  TRect overlayRect_;
  std::vector<uint8_t> overlayPlanes_[3];
  TOverlayFrame overlayView_;
};

}  // namespace vnrun
