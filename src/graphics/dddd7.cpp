/*
 * Sets up a window or full screen through the platform display, keeps a back buffer whose pixel
 * format it analyses, presents it, restores it after a lost device, and writes a numbered debug
 * log. StartUp first sets up a window at the desktop depth, fills the mode table from it, then may
 * apply the initial mode and raises OnInit once. Each Initialize releases everything, asks the
 * platform for the mode, builds a new back buffer and counts the set-up. The underWay_ flag is set
 * during a set-up, and Present and window events do nothing while it is set.
 */
#include "graphics/dddd7.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "foundation/written_files.h"
#include "graphics/dddd7_messages.h"

namespace vnrun {

using namespace dddd_text;

namespace {

// Formats into a 512-byte buffer; vsnprintf cuts longer text, so each message keeps at most 511
// characters.
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Example: mask 0x0000F800 has 5 bits from bit 11, giving Loss 3 and Shift 11. A zero mask gives
// Shift 32, which Place reads as an absent channel, and a mask of more than 8 bits gives Loss 0.
TDDDDGenSurface::TChannel Analyse(uint32_t mask) {
  TDDDDGenSurface::TChannel c;
  c.Mask = mask;
  c.Loss = std::max(0, 8 - std::popcount(mask));
  c.Shift = mask ? std::countr_zero(mask) : 32;
  return c;
}

// With Loss 3 and Shift 11, value 200 becomes (200 >> 3) << 11 = 25 << 11 = 0xC800.
uint32_t Place(const TDDDDGenSurface::TChannel& c, uint8_t value) {
  if (c.Mask == 0 || c.Shift >= 32) return 0;
  return (static_cast<uint32_t>(value) >> c.Loss) << c.Shift;
}

// Marks the start-up: nothing has been shown to the player yet, so a failure
// there ends the program with its message, while later failures keep the
// game running.
struct TScopedFlag {
  // The destructor clears the flag, so it also drops when StartUp throws out of its scope.
  explicit TScopedFlag(bool& f) : Flag(f) { Flag = true; }
  ~TScopedFlag() { Flag = false; }
  bool& Flag;
};

}  // namespace

// ---- TDDDDGenSurface ----

TDDDDGenSurface::TDDDDGenSurface(TDDDD7& owner, const TSurfaceFormat& format, int width, int height)
    : owner_(owner), fmt_(format), w_(width), h_(height) {
  // The channels are worked out once per surface, and MakePixel reads them on every call.
  A = Analyse(format.AMask);
  R = Analyse(format.RMask);
  G = Analyse(format.GMask);
  B = Analyse(format.BMask);
  owner_.ProgressLog(
      Printf("PixelFormat: AMask=%.8x RMask=%.8x GMask=%.8x BMask=%.8x", A.Mask, R.Mask, G.Mask, B.Mask));
}

// A second lock while locked fails at once, and desc_ is updated only on success.
bool TDDDDGenSurface::Lock(TSurfaceDesc& desc) {
  if (locked_ || !owner_.Display().Lock(desc)) return false;
  desc_ = desc;
  locked_ = true;
  return true;
}

// frameRowsLocked_ lets Unlock pick the platform unlock that matches this lock.
bool TDDDDGenSurface::LockFrameRows(int top, int bottom, TSurfaceDesc& desc) {
  if (locked_ || !owner_.Display().LockFrameRows(top, bottom, desc)) return false;
  desc_ = desc;
  locked_ = true;
  frameRowsLocked_ = true;
  return true;
}

// Unlocking a surface that is not locked does nothing, and both flags are cleared together.
void TDDDDGenSurface::Unlock() {
  if (!locked_) return;
  if (frameRowsLocked_)
    owner_.Display().UnlockFrameRows();
  else
    owner_.Display().Unlock();
  locked_ = false;
  frameRowsLocked_ = false;
}

// An absent channel adds 0, so a format with AMask 0 ignores the alpha argument.
uint32_t TDDDDGenSurface::MakePixel(uint8_t a, uint8_t r, uint8_t g, uint8_t b) const {
  return Place(A, a) | Place(R, r) | Place(G, g) | Place(B, b);
}

// ---- TDDDD7 ----

TDDDD7::TDDDD7(TPlatformDisplay& display) : platform_(display) { desktopBits_ = platform_.DesktopBitCount(); }

// beingDestroyed_ is set first, so HandleWindowEvent ignores events that arrive while the
// component is torn down.
TDDDD7::~TDDDD7() {
  beingDestroyed_ = true;
  if (DisableScreenSaver) platform_.SetScreenSaverDisabled(false);
  if (OnDestroy) OnDestroy();
  ReleaseAll();
}

void TDDDD7::Loaded() { platform_.SetScreenSaverDisabled(DisableScreenSaver); }

// Only EDDDD is caught; any other exception passes through to the caller.
bool TDDDD7::TryStartUp() {
  try {
    StartUp();
    return true;
  } catch (const EDDDD&) {
    return false;
  }
}

// Once a start-up has succeeded, later calls return at once; a start-up that threw leaves
// startedUp_ false, so it can be called again.
void TDDDD7::StartUp() {
  if (startedUp_) return;
  TScopedFlag starting(inStartUp_);
  desktopBits_ = platform_.DesktopBitCount();
  // A window always uses the desktop depth, so a windowed start asking for another depth (16 on a
  // 32-bit desktop) is refused here.
  if (AutoDisplayModeInitialize && !InitializeFullScreen && InitialBitDepth != 0 && InitialBitDepth != desktopBits_) {
    std::string text = Printf(kBadDepth, InitialBitDepth);
    if (OnMessage) OnMessage(text);
    throw EDDDD(text);
  }
  // This first set-up is always a window, so a back buffer and the mode table exist before the
  // requested mode is tried.
  Initialize(false, InitialScreenWidth, InitialScreenHeight, desktopBits_, 0, "");

  modes_.clear();
  // GetDisplayModes may append up to 513 entries (max + 1), and the table keeps at most 511 of
  // them.
  int n = GetDisplayModes(512, modes_);
  modes_.resize(std::min(n, 511));

  if (AutoDisplayModeInitialize) {
    curWidth_ = InitialScreenWidth;
    curHeight_ = InitialScreenHeight;
    isFullScreen_ = InitializeFullScreen;
    curDepth_ = InitialBitDepth;
  }
  // This runs only on the first successful start-up. needChange tells OnInit that the host must
  // set the mode itself: either auto-initialize is off, or the requested full-screen mode is not
  // in the table. In both cases the first window stays.
  if (notYetInitialized_) {
    notYetInitialized_ = false;
    bool needChange = !AutoDisplayModeInitialize;
    if (AutoDisplayModeInitialize && isFullScreen_ && !HasDisplayMode(curWidth_, curHeight_, curDepth_, 0))
      needChange = true;
    if (!needChange) Initialize(isFullScreen_, curWidth_, curHeight_, curDepth_, curRefresh_, "");
    // This is set even when needChange is true; HandleWindowEvent acts only once it is set.
    isInitialized_ = true;
    if (OnInit) OnInit(*this, needChange);
  }
  startedUp_ = true;
}

void TDDDD7::InitFullScreen(int width, int height, int bitDepth, int refreshRate, const std::string& driverName) {
  Initialize(true, width, height, bitDepth, refreshRate, driverName);
}

void TDDDD7::InitWindowed(int width, int height) { Initialize(false, width, height, desktopBits_, 0, ""); }

void TDDDD7::Initialize(bool fullScreen, int width, int height, int bitDepth, int refreshRate,
                        const std::string& driverName) {
  // A size below 1 on either side becomes 800 x 600, and a depth of 0 or less becomes the
  // desktop's.
  if (width < 1 || height < 1) {
    width = 800;
    height = 600;
  }
  if (bitDepth <= 0) bitDepth = desktopBits_;
  ProgressLog(Printf(kInitStart, width, height, bitDepth));
  if (fullScreen) platform_.Show();
  // underWay_ stays set until the new back buffer exists, so a present or window event during the
  // switch does nothing.
  underWay_ = true;
  ReleaseAll();
  ProgressLog(fullScreen ? kDefaultDriver : kWindowed);

  TDisplaySetup setup;
  setup.FullScreen = fullScreen;
  setup.Width = width;
  setup.Height = height;
  setup.Format = SurfaceFormatForDepth(bitDepth);
  platform_.SetVsync(VsyncAtWindowed);
  if (!platform_.Setup(setup)) {
    StepFailed(fullScreen ? Printf(kModeFailed, width, height, bitDepth) : std::string(kBackBufferFailed),
               platform_.LastError());
    // While StartUp runs, or before any start-up has succeeded, the failure throws the platform's
    // reason, or kNoDirectDraw when that is empty.
    if (inStartUp_ || !startedUp_) {
      underWay_ = false;
      throw EDDDD(platform_.LastError().empty() ? kNoDirectDraw : platform_.LastError());
    }
    // The game is running: keep it on screen in a window rather than end it.
    setup.FullScreen = false;
    setup.Format = SurfaceFormatForDepth(desktopBits_);
    fullScreen = false;
    bitDepth = desktopBits_;
    refreshRate = 0;
    // If the fallback window also fails, the call throws even after start-up.
    if (!platform_.Setup(setup)) {
      StepFailed(kBackBufferFailed, platform_.LastError());
      underWay_ = false;
      throw EDDDD(platform_.LastError().empty() ? kNoDirectDraw : platform_.LastError());
    }
  }
  ProgressLog(kCreated);
  if (!fullScreen) ProgressLog(kSystemMemory);

  // The current mode is recorded only after a successful Setup, so the getters report what is in
  // effect, including a fallback window.
  desktopBits_ = platform_.DesktopBitCount();
  isFullScreen_ = fullScreen;
  curRefresh_ = refreshRate;
  curWidth_ = width;
  curHeight_ = height;
  curDepth_ = bitDepth;
  // Every set-up gets a new surface with the format just requested; ReleaseAll has already dropped
  // the previous one.
  back_ = std::make_unique<TDDDDGenSurface>(*this, setup.Format, width, height);
  ++setups_;
  presentFailing_ = false;
  underWay_ = false;
  // The set-ups made inside StartUp run before isInitialized_ is set, so only later mode changes
  // raise this event.
  if (!notYetInitialized_ && isInitialized_ && OnChangeDisplayMode) OnChangeDisplayMode();
}

// INT_MAX as the bottom row covers a frame of any height.
void TDDDD7::Present(bool forceBlit) { PresentRows(0, INT_MAX); }

void TDDDD7::PresentRows(int rowTop, int rowBottom) {
  if (!back_ || underWay_) return;
  if (platform_.Present(rowTop, rowBottom)) {
    presentFailing_ = false;
    return;
  }
  // Logged once per run of failures; the texture is rebuilt and the next
  // present sends the whole frame.
  if (!presentFailing_) {
    StepFailed("Present", platform_.LastError());
  }
  presentFailing_ = true;
  // Every failed present asks for a restore, but only the first of a run is logged.
  RestoreSurfaces();
}

// The table is appended to, not cleared; with max 512 the loop stops after 513 entries.
int TDDDD7::GetDisplayModes(int max, std::vector<TDisplayMode>& table) {
  std::vector<TDisplayMode> all =
      ExpandDisplayModes(platform_.DisplayModes(), platform_.DesktopWidth(), platform_.DesktopHeight());
  int n = 0;
  for (const TDisplayMode& m : all) {
    if (n >= max + 1) break;
    table.push_back(m);
    ++n;
  }
  return n;
}

// Linear search; for example (800, 600, 0, 0) matches 800 x 600 at any depth and refresh rate.
bool TDDDD7::HasDisplayMode(int width, int height, int bitCount, int refreshRate) const {
  for (const TDisplayMode& m : modes_) {
    if ((width == 0 || m.Width == width) && (height == 0 || m.Height == height) &&
        (bitCount == 0 || m.BitCount == bitCount) && (refreshRate == 0 || m.RefreshRate == refreshRate))
      return true;
  }
  return false;
}

void TDDDD7::ReleaseAll() {
  underWay_ = true;
  // When nothing is set up, nothing is logged and OnCleanUp is not called. A locked surface is
  // unlocked before it is destroyed, so the platform lock ends first.
  if (back_ || platform_.IsSetUp()) {
    ProgressLog(kReleaseBegin);
    if (OnCleanUp) OnCleanUp();
    if (back_ && back_->IsLocked()) back_->Unlock();
    back_.reset();
    ProgressLog(kBackBufferReleased);
    platform_.Release();
    ProgressLog(kPrimaryReleased);
    ProgressLog(kReleased);
    ProgressLog(kReleaseEnd);
  }
}

void TDDDD7::RestoreSurfaces() {
  if (!back_) return;
  ProgressLog(kRestoring);
  // A failed restore is only logged; it never throws.
  if (!platform_.Restore()) StepFailed(kBackBufferFailed);
}

void TDDDD7::HandleWindowEvent(const TWindowEvent& event) {
  // Events are ignored before the first start-up, during a set-up and during destruction.
  if (!isInitialized_ || underWay_ || beingDestroyed_) return;
  switch (event.Kind) {
    case TWindowEventKind::DeviceLost:
      RestoreSurfaces();
      if (OnRestore) OnRestore();
      break;
    case TWindowEventKind::Exposed:
    case TWindowEventKind::Restored:
      // Repaint the last frame; the texture still holds it.
      PresentRows(0, 0);
      if (OnRestore) OnRestore();
      break;
    default:
      break;
  }
}

void TDDDD7::StepFailed(const std::string& message, const std::string& reason) {
  // Nothing is written unless halt-on-error or the message option is set.
  if (!(DebugOption & (ddoDebugMessage | ddoHaltOnError))) return;
  // 0x80004005 is the generic failure code; the platform reports its own
  // reason as text.
  WriteLogLine(message + "(Error Code(80004005))");
  if (!reason.empty()) WriteLogLine(reason);
}

void TDDDD7::DebugLog(const std::string& text) {
  if (DebugOption & ddoDebugMessage) WriteLogLine(text);
}

void TDDDD7::WriteLogLine(const std::string& text) {
  // Lines are numbered from 1 over the component's life and zero-padded to five digits, as in
  // "debug#00001 ... ".
  ++debugLineNumber_;
  char head[32];
  std::snprintf(head, sizeof head, "debug#%.5d ... ", debugLineNumber_);
  // The last argument is true only for the first line written.
  WriteLogFile(DebugLogPath, head + text + "\r\n", debugLineNumber_ == 1);
}

void TDDDD7::ProgressLog(const std::string& text) {
  // Both bits are needed: ddoDetailedLog alone writes nothing.
  if ((DebugOption & (ddoDebugMessage | ddoDetailedLog)) == (ddoDebugMessage | ddoDetailedLog)) DebugLog(text);
}

// ---- mode list ----

std::vector<TDisplayMode> ExpandDisplayModes(const std::vector<TDisplayMode>& platformModes, int desktopWidth,
                                             int desktopHeight) {
  // Each size yields four entries, in the order 32, 24, 16, 15.
  static const int kDepths[] = {32, 24, 16, 15};
  static const int kStandard[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                     {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
                                     {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
                                     {2560, 1440}, {2560, 1600}, {3840, 2160}};
  std::vector<TDisplayMode> sizes;  // distinct sizes, first refresh rate seen
  // Sizes below 1 and repeated sizes are skipped, and each size keeps the first refresh rate seen.
  auto addSize = [&sizes](int w, int h, int refresh) {
    if (w < 1 || h < 1) return;
    for (const TDisplayMode& s : sizes)
      if (s.Width == w && s.Height == h) return;
    sizes.push_back({w, h, 0, refresh});
  };
  for (const TDisplayMode& m : platformModes) addSize(m.Width, m.Height, m.RefreshRate);
  // Example: the platform lists only 1920 x 1080 on a desktop of that size. The 13 standard sizes
  // that fit are added, the repeat of 1920 x 1080 is skipped, and the result is 52 modes.
  if (sizes.size() <= 1) {
    int dw = desktopWidth, dh = desktopHeight;
    // When the desktop size is unknown, the single listed size bounds the standard sizes.
    if (!sizes.empty() && (dw < 1 || dh < 1)) {
      dw = sizes[0].Width;
      dh = sizes[0].Height;
    }
    // Every added size shares this refresh rate, which is 0 when the platform listed nothing.
    int refresh = sizes.empty() ? 0 : sizes[0].RefreshRate;
    addSize(dw, dh, refresh);
    for (const auto& s : kStandard)
      if (s[0] <= dw && s[1] <= dh) addSize(s[0], s[1], refresh);
  }
  std::vector<TDisplayMode> out;
  out.reserve(sizes.size() * 4);
  for (const TDisplayMode& s : sizes)
    for (int depth : kDepths) out.push_back({s.Width, s.Height, depth, s.RefreshRate});
  return out;
}

}  // namespace vnrun
