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
  void SetDisplayModes(std::vector<TDisplayMode> modes) { Modes_ = std::move(modes); }
  void PushEvent(const TWindowEvent& event) { Events_.push_back(event); }
  void SetWindowSize(int width, int height);
  void FailNextSetups(int count) { SetupFailures_ = count; }
  void FailNextLocks(int count) { LockFailures_ = count; }
  void FailNextPresents(int count) { PresentFailures_ = count; }
  // Drops what the window shows, as a lost device does; the next present
  // must send the whole frame again.
  void LoseDevice();

  // What the tests read back.
  int SetupCount() const { return Setups_; }
  int PresentCount() const { return Presents_; }
  bool IsLocked() const { return Locked_; }
  // Rows [top, bottom) sent by the last successful present.
  int LastUploadTop() const { return UploadTop_; }
  int LastUploadBottom() const { return UploadBottom_; }
  // The frame as presented: rows of the back buffer's format, top-down, with
  // the back buffer's pitch. Holds only what presents have sent, and the
  // rows written through LockFrameRows (shown by the present that follows).
  const std::vector<uint8_t>& Shown() const { return Window_; }
  const std::vector<uint8_t>& BackBuffer() const {
    TakeBackFrameRows();
    return Buffer_;
  }
  int Pitch() const { return BufferPitch_; }
  bool ScreenSaverDisabled() const { return SaverOff_; }
  const std::string& Caption() const { return Title_; }
  bool Vsync() const { return VsyncOn_; }
  bool IsVisible() const { return Visible_; }

  int DesktopWidth() const override { return DeskW_; }
  int DesktopHeight() const override { return DeskH_; }
  int DesktopBitCount() const override { return DeskBits_; }
  std::vector<TDisplayMode> DisplayModes() const override { return Modes_; }

  bool Setup(const TDisplaySetup& setup) override;
  void Release() override;
  bool IsSetUp() const override { return Ready_; }
  const TDisplaySetup& CurrentSetup() const override { return Current_; }

  bool Lock(TSurfaceDesc& desc) override;
  void Unlock() override { Locked_ = false; }
  bool LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) override;
  void UnlockFrameRows() override { Locked_ = false; }
  bool Present(int rowTop = 0, int rowBottom = INT_MAX) override;
  bool Restore() override;

  // The overlay takes every format unless a test allows BGRA only.
  bool TakesOverlayFormat(TOverlayFormat format) const override {
    return format == TOverlayFormat::BGRA || OverlayYUV_;
  }
  bool SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) override;
  void MoveVideoOverlay(const TRect& rect) override;
  void ClearVideoOverlay() override;
  void SetOverlayTakesYUV(bool takes) { OverlayYUV_ = takes; }
  bool HasOverlay() const { return HasOverlay_; }
  const TRect& OverlayRect() const { return OverlayRect_; }
  // The frame kept (its planes are the display's copies).
  const TOverlayFrame& OverlayFrame() const { return OverlayView_; }
  // Frames handed to the overlay so far.
  int OverlayFrameCount() const { return OverlayFrames_; }
  // The overlay's colour at a back-buffer pixel (as the window scales the
  // frame into its rectangle); false where no overlay shows.
  bool OverlayPixel(int x, int y, uint32_t& rgb) const;

  void SetCaption(const std::string& utf8) override { Title_ = utf8; }
  void SetIcon(int width, int height, const std::vector<uint32_t>& pixels) override {
    IconWidth = width;
    IconHeight = height;
    (void)pixels;
  }
  int IconWidth = 0, IconHeight = 0;  // the last icon set
  void Show() override { Visible_ = true; }
  void Minimize() override { PushEvent(MakeWindowEvent(TWindowEventKind::Minimized)); }
  bool IsActive() const override { return Active_; }
  void SetActive(bool active) { Active_ = active; }
  void SetVsync(bool on) override { VsyncOn_ = on; }
  void SetScreenSaverDisabled(bool disabled) override { SaverOff_ = disabled; }
  void WindowSize(int& width, int& height) const override;
  void WindowToBuffer(int wx, int wy, int& bx, int& by) const override;
  bool PollEvent(TWindowEvent& event) override;

 private:
  int DeskW_, DeskH_, DeskBits_;
  std::vector<TDisplayMode> Modes_;
  std::deque<TWindowEvent> Events_;
  TDisplaySetup Current_;
  bool Ready_ = false;
  bool Locked_ = false;
  bool NeedWhole_ = true;
  bool Active_ = true;
  bool VsyncOn_ = false;
  bool SaverOff_ = false;
  bool Visible_ = false;
  std::string Title_;
  int WinW_ = 0, WinH_ = 0;
  int SetupFailures_ = 0, LockFailures_ = 0, PresentFailures_ = 0;
  int Setups_ = 0, Presents_ = 0;
  int UploadTop_ = 0, UploadBottom_ = 0;
  int BufferPitch_ = 0;
  // Copies the rows written straight into the window back into the back
  // buffer, so that it reads as the writers left it.
  void TakeBackFrameRows() const;
  bool LockCommon(TSurfaceDesc& desc, uint8_t* bits);

  // Rows whose newest bytes are in Window_ only (written through
  // LockFrameRows); the back buffer takes them back when it is read.
  mutable std::vector<uint8_t> FrameOnly_;
  mutable bool AnyFrameOnly_ = false;
  mutable std::vector<uint8_t> Buffer_;
  std::vector<uint8_t> Window_;

  bool OverlayYUV_ = true;
  bool HasOverlay_ = false;
  int OverlayFrames_ = 0;
  TRect OverlayRect_;
  std::vector<uint8_t> OverlayPlanes_[3];
  TOverlayFrame OverlayView_;
};

}  // namespace vnrun
