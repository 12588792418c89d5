// The built-in screens. Each figure is the median time of one step, with
// its ratio to a reference timed in the same run:
// - paging through a backlog of 256 entries: one frame that scrolls one
//   entry, lays the page out again and draws the screen, against a message
//   window that shows the same entries' texts at once over the same frozen
//   picture;
// - opening the save screen over 16 pages of 8 save files (the newest of
//   128 headers looked for, the page's 8 texts and thumbnails shown),
//   against reading the same 128 headers and 8 thumbnails with TRukSaveData.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/cell_draw.h"
#include "graphics/font_faces.h"
#include "graphics/font_slots.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/scripted_dialog_host.h"
#include "screen/image_scroll_bar.h"
#include "screen/input_device.h"
#include "screen/message_lib.h"
#include "screen/message_select.h"
#include "screen/ruk_fileselect.h"
#include "screen/ruk_log.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_save_data.h"
#include "screen/screen_port.h"
#include "support/abmp_writer.h"

using namespace vnrun;

namespace {

using TClock = std::chrono::steady_clock;
// Screen size shared by the port's cell draw, its frozen frame, the system data and the backlog
// reference window's layout.
constexpr int kW = 800, kH = 600;
// Used both as the port's CodeKey and as the key of every TRukSaveData written and read here, so
// the save screen and the reference read the same files with the same key.
constexpr uint32_t kSeed = 0x4242;
// Feeds PageDataCount, ButtonCount and ImageCount in the save layout, and 16 pages of it gives 128
// save files, slots 0 to 127.
constexpr int kSlotsPerPage = 8;

// Sorts a copy and takes the element at size / 2, the upper middle for an even count: 200 samples
// give index 100, 30 give index 15.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times each call of step in ms.
double MedianMs(int runs, const std::function<void()>& step) {
  // Each benchmark calls this with runs = 1, so it returns the single call's time and the median
  // is taken later over the benchmark's iterations.
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = TClock::now();
    step();
    times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
  }
  return Median(times);
}

class TBenchPort final : public TScreenPort {
 public:
  // platform_ and clock_ are declared before input_, so they are built first and input_ can take
  // them here.
  TBenchPort() : input_(platform_, clock_) {
    settings_.CodeKey = kSeed;
    cell_.SetScreenSize(kW, kH);
    frame_.SetSize(kW, kH);
    // Filled once with an opaque colour; it is both what RedrawFrame returns and the frozen
    // picture behind the reference window.
    frame_.FillRect(0, 0, kW, kH, 0xFF336699);
  }
  TSystemData& Settings() override { return settings_; }
  int32_t& AutoPlayTimer() override { return autoPlayTimer_; }
  TSound* Sound() override { return nullptr; }
  TInput* Input() override { return &input_; }
  TRukLogData* Backlog() override { return &backlog_; }
  TDialogHost* Dialogs() override { return &dialogs_; }
  TARGB8888CellDraw* CellDraw() override { return &cell_; }
  // The stubs below allow skip, auto and log skip, refuse scene return and skip, and drop script
  // lines and variable writes.
  int32_t LockWord() override { return 0; }
  bool CanSkip() override { return true; }
  bool CanAuto() override { return true; }
  bool CanLogSkip() override { return true; }
  bool CanSceneReturn() override { return false; }
  bool CanSceneSkip() override { return false; }
  void ExecuteLine(std::string_view) override {}
  bool ReadVariable(std::string_view, int32_t&) override { return false; }
  void WriteVariable(std::string_view, int32_t) override {}
  const TARGB8888* RedrawFrame() override { return &frame_; }
  const TRukSystemKey* SystemKeys() override { return nullptr; }
  std::string ScreenScript(int) override { return {}; }

  // Members are public because the benchmarks reach into backlog_, cell_ and frame_ directly.
  TSystemData settings_;

  int32_t autoPlayTimer_ = 0;
  TPlatformInput platform_;
  TManualClock clock_{1000};
  TInput input_;
  TRukLogData backlog_;
  TScriptedDialogHost dialogs_;
  TARGB8888CellDraw cell_;
  TARGB8888 frame_{false};
};

// Builds a temporary game folder with the backlog and save layouts, 128 save files and a full
// backlog once; Game() keeps it in a function-local static, so both benchmarks share it.
struct TGame {
  TGame() {
    folder = (std::filesystem::temp_directory_path() / "vnrun-bench-screens-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX inside folder's own buffer; there is no point running
    // on without a folder.
    if (!mkdtemp(folder.data())) std::abort();
    SetGameFolder(folder);
    SetWriteLocationForTests(true);
    GSystemData().ScreenWidth = kW;
    GSystemData().ScreenHeight = kH;
    if (!FontConfigStarted()) StartFontConfig();
    CreateFontSlots();
    // The backlog layout; its no[0] line names "Yui", the name given to every third backlog entry
    // below.
    Write("System/Log/Layout.dat",
          "msg.position=40,40\r\nmsg.TextSize=0,0,700,520\r\nmsg.HitSize=40,40,740,560\r\nmsg.Space=8\r\n"
          "Font.Size=24,24\r\nBGColor=$80000000\r\nBorderLineColor=$40FFFFFF\r\n"
          "DivideNameFormat=[%%%name][n]\r\nno[0]=0,$FFFFE0A0,-1,,Yui\r\n");
    // One button and one image per slot, each with action data<n>; slot i sits at y = 20 + 70 * i,
    // so slot 0 is at 20 and slot 7 at 510.
    std::string slots = "PageDataCount=" + std::to_string(kSlotsPerPage) +
                        "\r\nFileExistsText=No.%%%no %%%4y/%%%mm/%%%dd %%%hh:%%%nn[n]%%%text\r\n"
                        "FileEmptyExistsText=No.%%%no -\r\nnewimg.filename=b.b\r\nButtonCount=" +
                        std::to_string(kSlotsPerPage) + "\r\nImageCount=" + std::to_string(kSlotsPerPage) + "\r\n";
    for (int i = 0; i < kSlotsPerPage; ++i) {
      const std::string n = std::to_string(i), y = std::to_string(20 + i * 70);
      slots += "btn[" + n + "].Action=data" + n + "\r\nbtn[" + n + "].Filename=b.b\r\nbtn[" + n + "].Position=100," +
               y + ",0\r\nbtn[" + n + "].TextSize=0,0,500,60\r\nimg[" + n + "].Action=data" + n + "\r\nimg[" + n +
               "].Filename=b.b\r\nimg[" + n + "].Position=10," + y + ",10\r\n";
    }
    Write("System/FileSelect/SaveLayout.dat", slots);
    Write("System/FileSelect/b.b", test::HitRectAnimation(96, 60, {"*Enable"}, 0));
    ForgetFolderListings();
    // 16 pages of saves with 160 x 120 thumbnails and some kilobytes of data.
    TARGB8888 picture(false);
    picture.SetSize(160, 120);
    picture.FillRect(0, 0, 160, 120, 0xFF808040);
    for (int n = 0; n < 16 * kSlotsPerPage; ++n) {
      TRukSaveData save(kSeed);
      // The header value rises with n (45000.00 for slot 0, 45001.27 for slot 127), which makes
      // slot 127 the newest, as BM_SaveScreenOpening checks.
      save.SetHeaderAt(45000 + n * 0.01, "chapter", "scene", "", "", "a line of the story");
      save.SetThumbnail(picture);
      TMemoryStream data;
      // 32 KiB of save data, every byte equal to n.
      data.WriteBytes(std::string(32 * 1024, static_cast<char>(n)));
      save.SetData(data);
      // Every benchmark depends on these files, so a failed write ends the run.
      if (!save.SaveToFile("SaveData\\" + TRukFileselect::SlotFile(n), true, true)) std::abort();
    }
    // Fills the backlog to capacity with lines long enough to wrap.
    for (int i = 0; i < TRukLogData::kCapacity; ++i)
      port.backlog_.Add("[c,$FFFFFFFF]line " + std::to_string(i) + " of the story, long enough to wrap once or twice " +
                            "over the width of the backlog's text area when it is shown there",
                        i % 3 == 0 ? "Yui" : "", 0, 255, 0, 0, "");
  }
  ~TGame() {
    FreeFontSlots();
    std::filesystem::remove_all(folder);
  }
  // Creates any missing parent folders, then writes the bytes unchanged in binary mode.
  void Write(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + relative).parent_path());
    std::ofstream(folder + "/" + relative, std::ios::binary) << bytes;
  }

  std::string folder;
  TBenchPort port;
};

TGame& Game() {
  static TGame game;
  return game;
}

void BM_BacklogPaging(benchmark::State& state) {
  TGame& game = Game();
  TBenchPort& port = game.port;
  TRukLog log(port);
  log.Open();
  TImageScrollBar& bar = *log.ScrollBar();
  // The reference: the page the backlog shows, as one text in one window.
  std::string page;
  // The reference text is built from the entries the log's text shows after Open: an optional
  // [name][n] line, then the entry's text and [n].
  for (int i = 0; i < log.Text()->EntryCount(); ++i) {
    const int n = log.Text()->Entry(i).LogIndex;
    if (!port.backlog_.GetName(n).empty()) page += "[" + port.backlog_.GetName(n) + "][n]";
    page += port.backlog_.GetText(n) + "[n]";
  }
  TMessageLib window(port.Settings(), port.AutoPlayTimer(), nullptr, nullptr);
  window.SetTextArea(0, 0, 700, 520);
  window.SetPaging(false);
  window.SetDelay(0);
  window.SetPosition(40, 40, 0, 100, 100, 0, 0);
  window.AddSize(24, 24);
  window.Show();
  TARGB8888CellDraw& cell = port.cell_;
  const TARGB8888& frozen = port.frame_;
  auto reference = [&] {
    window.ClearText();
    window.AddText(page);
    window.Update(-1, 16);
    // The frozen frame is drawn under the window, as the backlog draws over the same frame.
    cell.AddImageRect(&frozen, 0, 0, 0, {0, 0, kW, kH}, -1000, {0, 0xFFFFFF, 255, TBlendMode::Alpha});
    window.Draw(cell, -1, kIdentityView);
    cell.Render(0xFF000000u, false, 0, 0, 1, 1, 65536);
  };
  int32_t value = 0;
  auto paging = [&] {
    // Wraps to 0 after the scroll bar's maximum, so 200 iterations cycle through the pages instead
    // of stopping at the end.
    value = value >= bar.Max() ? 0 : value + 1;
    bar.SetValue(value);
    log.Update(16);
    log.Draw();
  };
  // Each step and its reference in turn, so both see the same machine.
  std::vector<double> times, refs;
  // Each iteration times one paging step and then one reference, so slow spells on the machine hit
  // both.
  for (auto _ : state) {
    times.push_back(MedianMs(1, paging));
    refs.push_back(MedianMs(1, reference));
  }
  const double ms = Median(times);
  const double ref = Median(refs);
  state.counters["median_ms"] = ms;
  state.counters["reference_ms"] = ref;
  state.counters["ratio_to_window"] = ms / std::max(ref, 1e-9);
  // Reports how many entries the page held, the size of the reference text.
  state.counters["entries_shown"] = log.Text()->EntryCount();
}
BENCHMARK(BM_BacklogPaging)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SaveScreenOpening(benchmark::State& state) {
  TGame& game = Game();
  TBenchPort& port = game.port;
  TRukFileselect screen(port);
  // Opened once before timing, so the timed opens below do not pay for the first read of the
  // layout.
  screen.Open(TFileselectMode::Save);  // the layout is read once
  auto reference = [&] {
    // All 128 headers without thumbnails, then the page's 8 with thumbnails, the work the header
    // says the screen does on opening.
    for (int n = 0; n < 16 * kSlotsPerPage; ++n) {
      TRukSaveData save(kSeed);
      benchmark::DoNotOptimize(save.LoadFromFile("SaveData\\" + TRukFileselect::SlotFile(n), false, false));
    }
    for (int n = 0; n < kSlotsPerPage; ++n) {
      TRukSaveData save(kSeed);
      benchmark::DoNotOptimize(save.LoadFromFile("SaveData\\" + TRukFileselect::SlotFile(n), false, true));
    }
  };
  std::vector<double> times, refs;
  for (auto _ : state) {
    times.push_back(MedianMs(1, [&] { screen.Open(TFileselectMode::Save); }));
    refs.push_back(MedianMs(1, reference));
  }
  // Checked after timing, on the state the last Open left: the newest file must be slot 127.
  if (screen.FindNewestSaveFile() != TRukFileselect::SlotFile(16 * kSlotsPerPage - 1))
    state.SkipWithError("the newest save was not found");
  const double ms = Median(times);
  const double ref = Median(refs);
  state.counters["median_ms"] = ms;
  state.counters["reference_ms"] = ref;
  state.counters["ratio_to_reading"] = ms / std::max(ref, 1e-9);
}
BENCHMARK(BM_SaveScreenOpening)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
