// The display component: sets up a window or full screen of a given size and
// depth on the platform display, owns the lockable back buffer with its pixel
// format, keeps the table of display modes, presents the back buffer
// stretched into the window, restores after a lost device, and writes the
// "dddd.debug" log. What only a hardware surface API needed (palettes,
// off-screen surfaces, page flipping, 3D drivers) has no counterpart here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display.h"

namespace vnrun {

class TDDDD7;

// A failed step of the display component.
class EDDDD : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Debug option bits.
enum : unsigned {
  ddoHaltOnError = 1,
  ddoDebugMessage = 2,
  ddoDetailedLog = 4,
};

// One surface of the component (only the back buffer exists) with its
// pixel-format arithmetic.
class TDDDDGenSurface {
 public:
  TDDDDGenSurface(TDDDD7& owner, const TSurfaceFormat& format, int width, int height);

  // Locks the whole surface; on success desc (and the surface's own copy)
  // describe the memory. False, with nothing logged, when it cannot be locked.
  bool Lock(TSurfaceDesc& desc);
  // Locks rows [top, bottom) of the frame the window shows, for a writer
  // that presents them next (see
  // TPlatformDisplay::LockFrameRows); Unlock ends it.
  bool LockFrameRows(int top, int bottom, TSurfaceDesc& desc);
  void Unlock();
  bool IsLocked() const { return locked_; }

  // For each channel (value >> loss) << shift, ORed together.
  uint32_t MakePixel(uint8_t a, uint8_t r, uint8_t g, uint8_t b) const;

  int Width() const { return w_; }
  int Height() const { return h_; }
  const TSurfaceFormat& Format() const { return fmt_; }
  const TSurfaceDesc& SurfaceDesc() const { return desc_; }

  struct TChannel {
    uint32_t Mask = 0;
    int Loss = 8;   // 8 minus the mask's bit count, at least 0
    int Shift = 0;  // trailing zero bits of the mask, at most 32
  };
  TChannel A, R, G, B;

 private:
  TDDDD7& owner_;
  TSurfaceFormat fmt_;
  int w_, h_;
  TSurfaceDesc desc_;
  bool locked_ = false;
  bool frameRowsLocked_ = false;
};

class TDDDD7 {
 public:
  // The platform display is not owned and must outlive the component.
  explicit TDDDD7(TPlatformDisplay& display);
  ~TDDDD7();
  TDDDD7(const TDDDD7&) = delete;
  TDDDD7& operator=(const TDDDD7&) = delete;

  // Properties (set before Loaded / TryStartUp).
  unsigned DebugOption = 0;
  int InitialScreenWidth = 640;
  int InitialScreenHeight = 480;
  int InitialBitDepth = 0;  // 0 keeps the desktop's
  bool InitializeFullScreen = false;
  uint32_t BackColor = 0;  // stored only
  bool AutoDisplayModeInitialize = true;
  bool DisableScreenSaver = true;
  bool VsyncAtWindowed = false;
  // Where "dddd.debug" is written (the game folder).
  std::string DebugLogPath = "dddd.debug";

  // Events.
  std::function<void(TDDDD7& sender, bool needChange)> OnInit;
  std::function<void()> OnRestore;
  std::function<void()> OnChangeDisplayMode;
  std::function<void()> OnCleanUp;
  std::function<void()> OnDestroy;
  // The warning box of a start-up that cannot go on (text is Shift-JIS).
  std::function<void(const std::string& text)> OnMessage;

  // Applies DisableScreenSaver and DebugOption.
  void Loaded();
  // StartUp; false when it raised.
  bool TryStartUp();
  void StartUp();
  void InitFullScreen(int width, int height, int bitDepth, int refreshRate, const std::string& driverName = "");
  void InitWindowed(int width, int height);
  // The set-up proper. Throws EDDDD when a step fails during start-up; a
  // later failure is logged and the display falls back to a window.
  void Initialize(bool fullScreen, int width, int height, int bitDepth, int refreshRate, const std::string& driverName);

  // Shows the whole back buffer stretched into the window.
  void Present(bool forceBlit = true);
  // As Present, telling the platform that only rows [rowTop, rowBottom)
  // changed since the last present (an empty range shows the window again).
  void PresentRows(int rowTop, int rowBottom);
  // Counts set-ups: a new back buffer starts black, so a writer that sends
  // only changed rows must send the whole frame after a change of this.
  unsigned SetupSerial() const { return setups_; }

  // Appends the platform's modes (every size at every depth, see
  // ExpandDisplayModes) to table, stopping after max + 1 entries; answers
  // how many were appended.
  int GetDisplayModes(int max, std::vector<TDisplayMode>& table);
  // 0 arguments match anything.
  bool HasDisplayMode(int width, int height, int bitCount, int refreshRate) const;
  const std::vector<TDisplayMode>& DisplayModeTable() const { return modes_; }

  void ReleaseAll();
  // Rebuilds what a lost device took; the next present sends everything.
  void RestoreSurfaces();
  // Window events the component acts on (paint after a loss, restore).
  void HandleWindowEvent(const TWindowEvent& event);

  TDDDDGenSurface* BackBuffer() { return back_.get(); }
  TPlatformDisplay& Display() { return platform_; }

  bool Initialized() const { return isInitialized_; }
  bool StartUpDone() const { return startedUp_; }
  bool FullScreen() const { return isFullScreen_; }
  int Width() const { return curWidth_; }
  int Height() const { return curHeight_; }
  int BitDepth() const { return curDepth_; }
  int DesktopBitCount() const { return desktopBits_; }

  // Debug log (Shift-JIS text). Progress lines need ddoDetailedLog as well.
  void DebugLog(const std::string& text);
  void ProgressLog(const std::string& text);
  // A checked step failed: logged (with the platform's reason on a line of
  // its own) whenever halt-on-error or the message option is set.
  void StepFailed(const std::string& message, const std::string& reason = "");

 private:
  TPlatformDisplay& platform_;
  int desktopBits_ = 32;
  bool isFullScreen_ = false;
  int curWidth_ = 0, curHeight_ = 0, curDepth_ = 0, curRefresh_ = 0;
  bool notYetInitialized_ = true;
  bool beingDestroyed_ = false;
  bool isInitialized_ = false;
  bool underWay_ = false;
  bool startedUp_ = false;
  bool inStartUp_ = false;
  bool presentFailing_ = false;
  std::unique_ptr<TDDDDGenSurface> back_;
  std::vector<TDisplayMode> modes_;
  int debugLineNumber_ = 0;
  unsigned setups_ = 0;

  void WriteLogLine(const std::string& text);
};

// The modes offered for full screen: every size the platform lists at each
// of the depths 32, 24, 16 and 15 (the back buffer lives in memory, so any
// depth can be shown); where the platform lists a single size, the standard
// sizes up to the desktop's are added so that a smaller game screen finds
// its mode.
std::vector<TDisplayMode> ExpandDisplayModes(const std::vector<TDisplayMode>& platformModes, int desktopWidth,
                                             int desktopHeight);

}  // namespace vnrun
