// TStartupMenu: the menu shown before the display and the sound come up,
// when the game setting ConfigStartupSkip is 0. The player chooses the
// settings that only take effect at start (display, colours, frame rate,
// interlace, stream buffer, movies, checksums, surface placement), watches
// the game's banner, reads the system report and opens the game-pad dialog.
// "起動" stores the choices and the game starts; "終了" (or the close box)
// ends the program, and the start-up sequence then keeps the settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/form.h"

namespace vnrun {

class TDialogHost;
class TStartupBanner;
struct TSystemData;

inline constexpr const char* kStartupBannerName = "System\\Startup\\Startup.b";
inline constexpr int kStartupFirstTimerMs = 30;

struct TStartupMenuServices {
  // Milliseconds of a steady clock: the banner's ticks.
  std::function<uint64_t()> Now;
  // The system-information report, line by line (Shift-JIS).
  std::function<std::vector<std::string>()> Report;
};

class TStartupMenu {
 public:
  // settings: the live settings, filled from and stored into; defaults: the
  // values the reset buttons restore.
  TStartupMenu(TSystemData& settings, const TSystemData& defaults, TDialogHost& host, TStartupMenuServices services);
  ~TStartupMenu();
  TStartupMenu(const TStartupMenu&) = delete;
  TStartupMenu& operator=(const TStartupMenu&) = delete;

  // Shows the menu modally; true when the player pressed "起動" (the settings
  // then hold the controls' values).
  bool Execute();
  bool Started() const { return started_; }

  TForm& Form() { return form_; }
  // The timer interval the banner's ticks set: 1000 div the chosen frame
  // rate, or, with none chosen, of the stored FPSLimit as the frame loop
  // takes it (10..100).
  int BannerInterval() const;

 private:
  struct TRow;
  void Build();
  void ApplyVisibility();
  void FillRow(TRow& row, int32_t value);
  void Store();
  void Reset(const std::vector<int>& rows);
  void Tick();
  // Runs a dialog over the menu: the menu is not the active window meanwhile.
  template <class F>
  void OverMenu(F&& show);

  TSystemData& settings_;
  const TSystemData& defaults_;
  TDialogHost& host_;
  TStartupMenuServices services_;
  TForm form_;
  std::vector<TRow> rows_;
  std::unique_ptr<TStartupBanner> banner_;
  // Looked up once: the banner ticks at the frame rate.
  TFormControl* image_ = nullptr;
  TFormControl* memo_ = nullptr;
  uint64_t lastTick_ = 0;
  int overMenu_ = 0;
  bool started_ = false;
};

// The combo item a setting selects and the value an item stores, by the
// three mappings of the menu: identity, the frame rate (20, 40, 60, 80) and
// the stream buffer (64, 128, 192 KiB). Items outside 0..count-1 come out
// as -1 (no selection).
enum class TStartupMapping { Identity, FrameRate, StreamLength };
int StartupItemOf(TStartupMapping mapping, int32_t value, int itemCount);
int32_t StartupValueOf(TStartupMapping mapping, int item);

}  // namespace vnrun
