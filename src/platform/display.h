// The window and presentation side of the platform layer: a window (or the
// desktop in full screen) showing a back buffer that lives in memory in a
// pixel format the display component chooses, window events, and the list of
// display modes. Two backends implement it: sdl (a real window) and headless
// (an in-memory display for tests).
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vnrun {

// Pixel layout of a surface: bits per pixel and channel masks. 15-bit modes
// are 16 bits per pixel with a green mask of 0x03E0.
struct TSurfaceFormat {
  int BitCount = 32;
  uint32_t AMask = 0;
  uint32_t RMask = 0x00FF0000;
  uint32_t GMask = 0x0000FF00;
  uint32_t BMask = 0x000000FF;

  int BytesPerPixel() const { return (BitCount + 7) / 8; }
  bool operator==(const TSurfaceFormat&) const = default;
};

// The formats a back buffer can take, by requested depth: 32 (x8r8g8b8),
// 24 (b, g, r bytes), 16 (5-6-5) and 15 (5-5-5 in 16 bits). Any other depth
// gives the 32-bit format.
TSurfaceFormat SurfaceFormatForDepth(int depth);

// Description of a locked surface: what a writer needs to put rows into it.
// Rows run top-down: row y + 1 starts Pitch bytes after row y.
struct TSurfaceDesc {
  int Width = 0;
  int Height = 0;
  int Pitch = 0;
  uint8_t* Bits = nullptr;
  TSurfaceFormat Format;
};

struct TDisplayMode {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  int RefreshRate = 0;
  bool operator==(const TDisplayMode&) const = default;
};

// What the display was asked to become by Setup.
struct TDisplaySetup {
  bool FullScreen = false;
  int Width = 800;  // back-buffer size; in a window also the client size
  int Height = 600;
  TSurfaceFormat Format;
};

enum class TWindowEventKind {
  Close,  // the user asked to close the window
  Quit,   // the process was asked to end (a termination or interrupt signal)
  FocusGained,
  FocusLost,
  Resized,  // Width, Height: new client size in window pixels
  Exposed,  // the window must be painted again
  Minimized,
  Restored,
  DeviceLost,  // the presentation resources were lost and have been rebuilt
  KeyDown,     // Key: virtual-key code; Repeat: auto-repeat
  KeyUp,
  MouseMove,  // X, Y: back-buffer coordinates
  MouseDown,  // Button: 1 left, 2 right, 3 middle; X, Y as above
  MouseUp,
  MouseWheel,  // Y: +1 away from the user, -1 toward
  TextInput,   // Text: UTF-8
};

struct TWindowEvent {
  TWindowEventKind Kind = TWindowEventKind::Exposed;
  int Width = 0, Height = 0;
  int Key = 0;
  bool Repeat = false;
  int Button = 0;
  int X = 0, Y = 0;
  std::string Text;
};

inline TWindowEvent MakeWindowEvent(TWindowEventKind kind, int width = 0, int height = 0) {
  TWindowEvent e;
  e.Kind = kind;
  e.Width = width;
  e.Height = height;
  return e;
}

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const TRect&) const = default;
};

// Pixel layouts of a video frame laid over the presented frame: BGRA bytes
// (one plane), IYUV (planes Y, U, V at half width and height) and NV12 (Y,
// then U and V interleaved at half width and height).
enum class TOverlayFormat : uint8_t { BGRA = 0, IYUV = 1, NV12 = 2 };

int OverlayPlaneCount(TOverlayFormat format);
// Bytes a row of plane i holds, and the plane's rows.
int OverlayPlaneRowBytes(TOverlayFormat format, int width, int plane);
int OverlayPlaneRows(TOverlayFormat format, int height, int plane);

// A video frame as its maker holds it; the display copies what it keeps.
struct TOverlayFrame {
  TOverlayFormat Format = TOverlayFormat::BGRA;
  int Width = 0;
  int Height = 0;
  const uint8_t* Planes[3] = {nullptr, nullptr, nullptr};
  int Pitches[3] = {0, 0, 0};
};

// One window with its back buffer. All calls on the main thread.
class TPlatformDisplay {
 public:
  virtual ~TPlatformDisplay() = default;

  // Desktop facts: size and bits per pixel of the current desktop mode.
  virtual int DesktopWidth() const = 0;
  virtual int DesktopHeight() const = 0;
  virtual int DesktopBitCount() const = 0;
  // The modes the platform lists (may be a single one, e.g. on Wayland).
  virtual std::vector<TDisplayMode> DisplayModes() const = 0;

  // Builds (or rebuilds) the window and a back buffer of the given size and
  // format, cleared to 0. Returns false with LastError() set on failure.
  virtual bool Setup(const TDisplaySetup& setup) = 0;
  // Releases the back buffer and presentation resources; the window may stay.
  virtual void Release() = 0;
  virtual bool IsSetUp() const = 0;
  virtual const TDisplaySetup& CurrentSetup() const = 0;

  // The back buffer in memory. Lock fails when nothing is set up.
  virtual bool Lock(TSurfaceDesc& desc) = 0;
  virtual void Unlock() = 0;
  // Rows [rowTop, rowBottom) of the frame the window shows, for a writer that
  // presents them next: they skip the copy from the back buffer, which still
  // reads as if they had been written there; bytes the writer leaves alone
  // keep what the window showed. desc is as Lock's (the whole frame);
  // UnlockFrameRows ends it; Lock's failures apply. A backend whose window is
  // fed from the back buffer itself locks that.
  virtual bool LockFrameRows(int rowTop, int rowBottom, TSurfaceDesc& desc) { return Lock(desc); }
  virtual void UnlockFrameRows() { Unlock(); }

  // Shows the back buffer scaled into the window (letter-boxed). Only rows
  // [rowTop, rowBottom) are sent as changed since the last present (none when
  // the range is empty, which just shows the window again), unless the
  // display lost what it showed. Returns false when the frame could not be
  // shown; the next present then sends everything.
  virtual bool Present(int rowTop = 0, int rowBottom = INT_MAX) = 0;
  // Rebuilds presentation resources after a lost device (textures).
  virtual bool Restore() = 0;

  // Window state. The caption and icon hold for a window made later too.
  virtual void SetCaption(const std::string& utf8) = 0;
  // The window's icon: width x height pixels 0xAARRGGBB, rows top-down.
  virtual void SetIcon(int width, int height, const std::vector<uint32_t>& pixels) {
    (void)width;
    (void)height;
    (void)pixels;
  }
  // The system cursor over the window: shown or hidden, and moved to a
  // back-buffer point (the window's own events then report it there). A
  // display without a pointer ignores both.
  virtual void ShowCursor(bool shown) { (void)shown; }
  virtual void WarpMouse(int bufferX, int bufferY) {
    (void)bufferX;
    (void)bufferY;
  }
  virtual void Show() = 0;
  virtual void Minimize() = 0;
  // Brings a minimised window back and to the front.
  virtual void RestoreWindow() {}
  // Whether the window has a button on the desktop's task bar. Only a
  // window system with such a state (X11) acts; the others keep the button.
  virtual void SetTaskbarButtonShown(bool shown) { (void)shown; }
  virtual bool IsActive() const = 0;
  // Whether the window is minimised, as the events taken so far tell it
  // (also those a dialog's own loop took and dropped).
  virtual bool IsMinimized() const { return false; }
  virtual void SetVsync(bool on) = 0;
  // Keeps the screen saver off while on.
  virtual void SetScreenSaverDisabled(bool disabled) = 0;
  // Client size of the window in window pixels.
  virtual void WindowSize(int& width, int& height) const = 0;
  // Maps a point in window pixels to back-buffer coordinates through the
  // letter box the buffer is shown in; the point itself while the window or
  // the buffer is empty.
  void WindowToBuffer(int wx, int wy, int& bx, int& by) const;

  // Takes the next pending event; false when there is none.
  virtual bool PollEvent(TWindowEvent& event) = 0;
  // As PollEvent, first waiting up to timeoutMs for one to come (a paused
  // engine waits here instead of pacing frames). Without a way to wait, a
  // backend answers at once.
  virtual bool WaitEvent(TWindowEvent& event, int timeoutMs) {
    (void)timeoutMs;
    return PollEvent(event);
  }

  // The video overlay: one frame shown over the presented back buffer at a
  // rectangle in back-buffer coordinates (scaled to it, clipped to the
  // buffer, letter-boxed with it) until it is cleared. It is no part of the
  // back buffer: nothing that reads the game's frame sees it. It lasts
  // across a change of set-up.
  virtual bool TakesOverlayFormat(TOverlayFormat format) const { return format == TOverlayFormat::BGRA; }
  // Copies the frame; false (and no overlay) when it cannot be shown.
  virtual bool SetVideoOverlay(const TOverlayFrame& frame, const TRect& rect) {
    (void)frame;
    (void)rect;
    return false;
  }
  // The frame shown stays and moves to rect.
  virtual void MoveVideoOverlay(const TRect& rect) { (void)rect; }
  virtual void ClearVideoOverlay() {}
  // The overlay changed since the last present: the window must be shown
  // again even when no row of the back buffer changed.
  bool OverlayChanged() const { return overlayChanged_; }

  // Called after the frame was drawn into the window and before it is shown,
  // so that an overlay (dialogs) can draw over it.
  void SetOverlayHook(std::function<void()> hook) { overlayHook_ = std::move(hook); }

  // A Quit event, once taken, stays requested: whichever loop takes it (the
  // frame loop or a dialog's own), the dialogs still open and those opened
  // on the way out close at once, and the frame loop ends next.
  bool QuitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  const std::string& LastError() const { return error_; }

 protected:
  std::function<void()> overlayHook_;
  bool quitRequested_ = false;
  std::string error_;
  bool overlayChanged_ = false;
};

// The letter-box rectangle of a buffer of bw x bh centred in a window of
// ww x wh, keeping its shape.
TRect LetterBox(int bw, int bh, int ww, int wh);

// The part of an overlay at rect that falls inside a buffer of bw x bh
// (visible, in buffer pixels) and the part of a frame of fw x fh it shows
// (source, in frame pixels). False when nothing shows.
bool ClipOverlay(const TRect& rect, int bw, int bh, int fw, int fh, TRect& visible, TRect& source);

// One pixel of an overlay frame as 0x00RRGGBB. YUV frames are limited range,
// BT.601 up to 576 lines and BT.709 above, as SDL's renderers take them.
uint32_t OverlayFramePixel(const TOverlayFrame& frame, int x, int y);

std::unique_ptr<TPlatformDisplay> CreateSDLDisplay();

}  // namespace vnrun
