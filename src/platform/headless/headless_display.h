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
  void SetDisplayModes(std::vector<TDisplayMode> modes) { Modes = std::move(modes); }
  void PushEvent(const TWindowEvent& event) { Events.push_back(event); }
  void SetWindowSize(int width, int height);
  void FailNextSetups(int count) { SetupFailures = count; }
  void FailNextLocks(int count) { LockFailures = count; }
  void FailNextPresents(int count) { PresentFailures = count; }
  // Drops what the window shows, as a lost device does; the next present
  // must send the whole frame again.
  void LoseDevice();

  // What the tests read back.
  int SetupCount() const { return Setups; }
  int PresentCount() const { return Presents; }
  bool IsLocked() const { return Locked; }
  // Rows [top, bottom) sent by the last successful present.
  int LastUploadTop() const { return UploadTop; }
  int LastUploadBottom() const { return UploadBottom; }
  // The frame as presented: rows of the back buffer's format, top-down, with
  // the back buffer's pitch. Holds only what presents have sent, and the
  // rows written through LockFrameRows (shown by the present that follows).
  const std::vector<uint8_t>& Shown() const { return Window; }
  const std::vector<uint8_t>& BackBuffer() const {
    TakeBackFrameRows();
    return Buffer;
  }
  int Pitch() const { return BufferPitch; }
  bool ScreenSaverDisabled() const { return SaverOff; }
  const std::string& Caption() const { return Title; }
  bool Vsync() const { return VsyncOn; }
  bool IsVisible() const { return Visible; }

  int DesktopWidth() const override { return DeskW; }
  int DesktopHeight() const override { return DeskH; }
  int DesktopBitCount() const override { return DeskBits; }
  std::vector<TDisplayMode> DisplayModes() const override { return Modes; }

  bool Setup(const TDisplaySetup& setup) override;
  void Release() override;
  bool IsSetUp() const override { return Ready; }
  const TDisplaySetup& CurrentSetup() const override { return Current; }

  bool Lock(TSurfaceDesc& desc) override;
  void Unlock() override { Locked = false; }
  bool LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) override;
  void UnlockFrameRows() override { Locked = false; }
  bool Present(int rowTop = 0, int rowBottom = INT_MAX) override;
  bool Restore() override;

  void SetCaption(const std::string& utf8) override { Title = utf8; }
  void Show() override { Visible = true; }
  void Minimize() override { PushEvent(MakeWindowEvent(TWindowEventKind::Minimized)); }
  bool IsActive() const override { return Active; }
  void SetActive(bool active) { Active = active; }
  void SetVsync(bool on) override { VsyncOn = on; }
  void SetScreenSaverDisabled(bool disabled) override { SaverOff = disabled; }
  void WindowSize(int& width, int& height) const override;
  void WindowToBuffer(int wx, int wy, int& bx, int& by) const override;
  bool PollEvent(TWindowEvent& event) override;

 private:
  int DeskW, DeskH, DeskBits;
  std::vector<TDisplayMode> Modes;
  std::deque<TWindowEvent> Events;
  TDisplaySetup Current;
  bool Ready = false;
  bool Locked = false;
  bool NeedWhole = true;
  bool Active = true;
  bool VsyncOn = false;
  bool SaverOff = false;
  bool Visible = false;
  std::string Title;
  int WinW = 0, WinH = 0;
  int SetupFailures = 0, LockFailures = 0, PresentFailures = 0;
  int Setups = 0, Presents = 0;
  int UploadTop = 0, UploadBottom = 0;
  int BufferPitch = 0;
  // Copies the rows written straight into the window back into the back
  // buffer, so that it reads as the writers left it.
  void TakeBackFrameRows() const;
  bool LockCommon(TSurfaceDesc& desc, uint8_t* bits);

  // Rows whose newest bytes are in Window only (written through
  // LockFrameRows); the back buffer takes them back when it is read.
  mutable std::vector<uint8_t> FrameOnly;
  mutable bool AnyFrameOnly = false;
  mutable std::vector<uint8_t> Buffer;
  std::vector<uint8_t> Window;
};

}  // namespace vnrun
