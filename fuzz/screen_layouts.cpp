// Feeds arbitrary layout text to the built-in screens (system menu, backlog,
// save and load) on a headless port: each opens from the text, takes a few
// frames of scripted input, draws and closes.
//
// Input: byte 0 picks the screen (0 menu, 1 backlog, 2 save, 3 load); bytes
// 1..12 are the frames' input, one byte a frame (low three bits the kind:
// a move, a left click, a right click, Esc, the wheel up, the wheel down,
// Down or PgDn; the high five bits the place, on a grid of the screen); the
// rest is the layout. The game folder holds "b.b" (motions *Enable, *OnLock,
// *OnCheck) beside each layout, "face.bmp" for the backlog, "nodata.bmp"
// and two save files for the slots, and the backlog holds a few entries.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/cell_draw.h"
#include "graphics/jpeg_loader.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "platform/scripted_dialog_host.h"
#include "platform/virtual_keys.h"
#include "screen/input_device.h"
#include "screen/ruk_fileselect.h"
#include "screen/ruk_log.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_menu.h"
#include "screen/ruk_save_data.h"
#include "screen/screen_port.h"
#include "support/abmp_writer.h"

namespace {

using namespace vnrun;

// kSeed is both the port settings' CodeKey and the seed each prepared save file is written with;
// kFrames is the number of input bytes, 1..12, that the entry point reads before the layout.
constexpr int kW = 320, kH = 240;
constexpr size_t kFrames = 12;
constexpr uint32_t kSeed = 0x77;

// A headless port for the screens: settings, input, backlog, dialogs and cell drawing are members
// it owns, sound is absent, and the Can* answers are fixed.
class TFuzzPort final : public TScreenPort {
 public:
  // The members used here (platform_, clock_, input_) are declared before keys_, so they exist
  // when keys_ is built from &input_. Two system keys are bound, to "menu" and "save".
  TFuzzPort() : input_(platform_, clock_) {
    settings_.CodeKey = kSeed;
    cell_.SetScreenSize(kW, kH);
    cell_.SetThreadCount(1);
    frame_.SetSize(kW, kH);
    frame_.FillRect(0, 0, kW, kH, 0xFF336699);
    platform_.SetClientSize(kW, kH);
    keys_.Add(vk::F1 | 0x10000, "menu", "", "", "");
    keys_.Add((vk::F1 + 1) | 0x10000, "save", "", "", "");
  }
  TSystemData& Settings() override { return settings_; }
  int32_t& AutoPlayTimer() override { return autoPlayTimer_; }
  TSound* Sound() override { return nullptr; }
  TInput* Input() override { return &input_; }
  TRukLogData* Backlog() override { return &backlog_; }
  TDialogHost* Dialogs() override { return dialogs_.get(); }
  TARGB8888CellDraw* CellDraw() override { return &cell_; }
  int32_t LockWord() override { return lock_; }
  bool CanSkip() override { return true; }
  bool CanAuto() override { return false; }
  bool CanLogSkip() override { return true; }
  bool CanSceneReturn() override { return false; }
  bool CanSceneSkip() override { return true; }
  void ExecuteLine(std::string_view) override {}
  // An unknown name returns false and leaves value as it was.
  bool ReadVariable(std::string_view name, int32_t& value) override {
    const auto found = variables_.find(std::string(name));
    if (found == variables_.end()) return false;
    value = found->second;
    return true;
  }
  void WriteVariable(std::string_view name, int32_t value) override { variables_[std::string(name)] = value; }
  const TARGB8888* RedrawFrame() override { return &frame_; }
  const TRukSystemKey* SystemKeys() override { return &keys_; }
  std::string ScreenScript(int) override { return {}; }

  // One frame's input: the pointer to a point of a grid and what happens
  // there.
  void Step(uint8_t event) {
    // Bits 3..5 pick one of eight columns and bits 6..7 one of four rows, each offset 5 pixels
    // into its cell. For example, event 0x49 is kind 1 (left click), column 1 and row 1, so x =
    // 1*320/8+5 = 45 and y = 1*240/4+5 = 65.
    const int x = (event >> 3 & 7) * kW / 8 + 5, y = (event >> 6) * kH / 4 + 5;
    TWindowEvent e;
    e.Kind = TWindowEventKind::MouseMove;
    e.X = x;
    e.Y = y;
    platform_.Feed(e);
    // Each event makes a down pass and an up pass, each followed by one Tick. The wheel fires only
    // on the down pass. Kind 0 feeds only the move and adds no tick.
    for (const bool down : {true, false}) {
      TWindowEvent k;
      switch (event & 7) {
        case 1:
        case 2:
          k.Kind = down ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
          k.Button = (event & 7) == 1 ? 1 : 2;
          k.X = x;
          k.Y = y;
          break;
        case 3:
        case 6:
        case 7:
          k.Kind = down ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
          // Kind 3 is Escape, 6 is Down, and 7 is vk::Next (PgDn).
          k.Key = (event & 7) == 3 ? vk::Escape : (event & 7) == 6 ? vk::Down : vk::Next;
          break;
        case 4:
        case 5:
          if (!down) continue;
          k.Kind = TWindowEventKind::MouseWheel;
          // Kind 4 scrolls +1 and kind 5 scrolls -1.
          k.Y = (event & 7) == 4 ? 1 : -1;
          break;
        default:
          continue;
      }
      platform_.Feed(k);
      Tick();
    }
  }
  // Advances the manual clock by 20 ms, then polls the input, so a click moves time by 40 ms.
  void Tick() {
    clock_.Advance(20);
    input_.Update();
  }
  // Runs before each input, so variables, lock, queued dialog answers and held keys from an
  // earlier input do not carry over.
  void Reset() {
    input_.Clear();
    clock_.Advance(300);  // past the keyboard's pause after a clear
    input_.Update();
    variables_ = {{"flag", 0}};
    lock_ = 0;
    // Questions answered yes, then no, then closed.
    dialogs_ = std::make_unique<TScriptedDialogHost>();
    dialogs_->PushButton(0);
    dialogs_->PushButton(1);
  }

  TSystemData settings_;

  int32_t autoPlayTimer_ = 0;
  // Declaration order matters: platform_ and clock_ must stay above input_, whose constructor
  // takes both, and input_ above keys_. The clock starts at 1000.
  TPlatformInput platform_;
  TManualClock clock_{1000};
  TInput input_;
  TRukLogData backlog_;
  // Reset replaces this host for each input, so the pointer Dialogs returns changes between
  // inputs.
  std::unique_ptr<TScriptedDialogHost> dialogs_ = std::make_unique<TScriptedDialogHost>();
  TARGB8888CellDraw cell_;
  TARGB8888 frame_{false};
  TRukSystemKey keys_{&input_};
  std::map<std::string, int32_t> variables_;
  int32_t lock_ = 0;
};

// Builds a temporary game folder once per process and keeps the port and the bytes of two valid
// saves, so each input can restore them.
struct THarness {
  THarness() {
    // mkdtemp fills in the XXXXXX. Nothing can run without the folder, so failure aborts.
    char pattern[] = "/tmp/vnrun-fuzz-screens-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    // The same animation, with motions *Enable, *OnLock and *OnCheck, is written as b.b in each
    // screen's folder.
    const std::string b = test::HitRectAnimation(60, 20, {"*Enable", "*OnLock", "*OnCheck"}, 0);
    for (const char* dir : {"System/Menu", "System/Log", "System/FileSelect", "SaveData"})
      std::filesystem::create_directories(folder + "/" + dir);
    for (const char* dir : {"System/Menu", "System/Log", "System/FileSelect"})
      std::ofstream(folder + "/" + dir + "/b.b", std::ios::binary) << b;
    std::ofstream(folder + "/System/Log/face.bmp", std::ios::binary) << test::MakeTestBmp(8, 8, 0xFF00FF00);
    std::ofstream(folder + "/System/FileSelect/nodata.bmp", std::ios::binary) << test::MakeTestBmp(8, 6, 0xFF0000FF);
    // The saves below are read back from folder/SaveData, so the write location and game folder
    // are set before they are made.
    SetWriteLocationForTests(true);
    SetGameFolder(folder);
    SetJpegFailureReporter([](const std::string&) {});
    GSystemData().ScreenWidth = kW;
    GSystemData().ScreenHeight = kH;
    port = std::make_unique<TFuzzPort>();
    port->backlog_.Add("an entry", "Yui", 0, 200, 0, 0, "voice.ogg");
    port->backlog_.Add("[c,$FFFF0000]red[s,40,40]big", "", 0, 255, 0, 0, "");
    for (int i = 0; i < 6; ++i) port->backlog_.Add("line " + std::to_string(i), i % 2 ? "Ann" : "", 0, 255, 0, 0, "");
    // Each save is written through TRukSaveData, then read back as raw bytes into saves[n]. A
    // failed save or read aborts.
    for (int n = 0; n < 2; ++n) {
      TRukSaveData save(kSeed);
      save.SetHeaderAt(45000 + n, "one", "two", "", "", "text");
      TMemoryStream data;
      data.WriteBytes("data");
      save.SetData(data);
      if (!save.SaveToFile("SaveData\\SaveData" + std::to_string(n) + ".svd", true, false)) std::abort();
      const auto bytes = ReadWholeFile(folder + "/SaveData/SaveData" + std::to_string(n) + ".svd");
      if (!bytes) std::abort();
      saves[n].assign(reinterpret_cast<const char*>(bytes->Memory()), bytes->Data().size());
    }
  }
  // The error_code overload keeps removal from throwing when the static harness is destroyed at
  // exit.
  ~THarness() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Creates or truncates the file. Write errors are not checked.
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(folder + "/" + relative, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string folder;
  std::unique_ptr<TFuzzPort> port;
  std::string saves[2];
};

// Function-local static: the harness is built on the first call only.
THarness& Harness() {
  static THarness harness;
  return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THarness& h = Harness();
  // At least 13 bytes are needed. With exactly 13, the layout text is empty.
  if (size < 1 + kFrames) return 0;
  // Only the low two bits of byte 0 pick the screen.
  const int screen = data[0] & 3;
  const std::string layout(reinterpret_cast<const char*>(data) + 1 + kFrames, size - 1 - kFrames);
  // The same layout goes under all four names, so whichever screen is picked reads the fuzzed
  // text.
  h.Write("System/Menu/Layout.dat", layout);
  h.Write("System/Log/Layout.dat", layout);
  h.Write("System/FileSelect/SaveLayout.dat", layout);
  h.Write("System/FileSelect/LoadLayout.dat", layout);
  // Every input finds the same two saves and nothing else.
  std::filesystem::remove_all(h.folder + "/SaveData");
  std::filesystem::create_directories(h.folder + "/SaveData");
  for (int n = 0; n < 2; ++n) h.Write("SaveData/SaveData" + std::to_string(n) + ".svd", h.saves[n]);
  // Runs after the folder is rewritten, together with the error-log reset and port.Reset, so each
  // input starts from the same state.
  ForgetFolderListings();
  ResetErrorLogState();
  TFuzzPort& port = *h.port;
  port.Reset();
  // For each of the kFrames frames: feed byte 1+i, let the screen update by 20 ms, then draw.
  auto frames = [&](auto& s, auto update) {
    for (size_t i = 0; i < kFrames; ++i) {
      port.Step(data[1 + i]);
      update(s);
      s.Draw();
    }
  };
  if (screen == 0) {
    TRukMenu menu(port);
    // The menu must report itself available for any layout text. False aborts as a finding.
    if (!menu.IsAvailable()) std::abort();
    menu.Open();
    frames(menu, [](TRukMenu& m) { m.Update(20); });
    menu.Close();
  } else if (screen == 1) {
    TRukLog log(port);
    log.Open();
    frames(log, [](TRukLog& l) { l.Update(20); });
    log.Close();
  } else {
    TRukFileselect files(port);
    // Screen 2 opens in save mode and screen 3 in load mode.
    const TFileselectMode mode = screen == 2 ? TFileselectMode::Save : TFileselectMode::Load;
    files.Open(mode);
    frames(files, [](TRukFileselect& f) { f.Update(20); });
    // Whatever count the layout asks for, the page must not hold more than kMostPageSlots slots.
    if (files.PageDataCount() > kMostPageSlots) std::abort();
    files.Close();
  }
  return 0;
}
