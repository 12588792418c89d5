// Feeds statements with arbitrary arguments to live objects of every kind in
// the kind table, through the kinds' own vocabularies, on an engine with the
// services a headless run has (a sound facade on a device that never plays,
// input, the backlog store, the game screen's compositor with its cell-draw,
// and the camera; no display).
// Between statements the objects animate and take the mouse as in a frame,
// and every input ends by drawing them all.
//
// Input: lines. In each, byte 0 picks the object (one per kind), byte 1 a
// keyword of its vocabularies (255, or a kind without keywords: the keyword
// is the text up to the first comma), and the rest is the argument text.
// Byte 1 of 254 makes the line a frame instead: bytes 2..6 are the mouse's
// x and y (16 bits each, little-endian, signed) and its buttons. Byte 1 of
// 253 in the first line makes the engine bare: no sound, input, backlog,
// compositor, cell-draw or camera for that input (elsewhere the line does
// nothing).
// Every input starts from freshly made objects, silent sound channels, a
// reset compositor and camera, an empty replace table and search list, and
// the built-in settings; a setting a script changes is applied as the shell
// applies it (the fonts aside). The desktop's opener only records; the
// registry store is the user's, in the home below. Dialogs are answered from
// a queue (a typed text confirmed, a cancel, Enter, a file name confirmed, a
// colour picked, then closed), the font-slot dialog reloads and draws no
// fonts, and the clipboard is this process's own, emptied for each input.
// The game folder holds "pic.bmp", the animations "anim.b" (motions Normal,
// *Enable, *Disable), "thumb.b" and "track.b", "se\tone.wav",
// "bgm\song.ogg" and the text "lines.txt". It counts as read-only, so what
// the objects write lands in its per-user stand-in, the folder "written"
// inside it; the user's home and folders are inside it as well. Both are
// emptied before each input, so no input sees what another wrote.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/registry_store.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/kinds.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/desktop_opener.h"
#include "platform/display.h"
#include "platform/input_state.h"
#include "platform/scripted_dialog_host.h"
#include "screen/input_device.h"
#include "screen/ruk_log_data.h"
#include "screen/transition_image.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"
#include "shell/apply_settings.h"
#include "shell/dialog_forms.h"
#include "sound/sound.h"
#include "sound/sound_clock.h"
#include "sound/wave_data_manager.h"
#include "support/abmp_writer.h"

namespace {

using namespace vnrun;

constexpr size_t kMaxLines = 48;
constexpr size_t kMaxLine = 256;
constexpr int32_t kAllKinds = -1;
constexpr uint16_t kObjectLayers = 0xFFE;  // layers 1..11, as a frame draws them
constexpr uint8_t kFrameLine = 254;
constexpr uint8_t kBareLine = 253;

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A tenth of a second of 16-bit stereo silence at 44100 Hz.
std::string SilentWav() {
  const uint32_t bytes = 4410 * 4;
  return "RIFF" + Le32(36 + bytes) + "WAVEfmt " + Le32(16) + std::string("\x01\x00\x02\x00", 4) + Le32(44100) +
         Le32(176400) + std::string("\x04\x00\x10\x00", 4) + "data" + Le32(bytes) + std::string(bytes, '\0');
}

struct TObjectSlot {
  std::string Name;  // the object's name in the manager
  const TObjectKind* Kind = nullptr;
  std::vector<std::string> Keywords;
};

struct THarness {
  THarness() {
    char pattern[] = "/tmp/vnrun-fuzz-vocabularies-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::filesystem::create_directories(folder + "/se");
    std::filesystem::create_directories(folder + "/bgm");
    std::ofstream(folder + "/se/tone.wav", std::ios::binary) << SilentWav();
    std::ofstream(folder + "/pic.bmp", std::ios::binary) << test::MakeTestBmp(8, 6, 0xFF336699);
    std::ofstream(folder + "/anim.b", std::ios::binary)
        << test::HitRectAnimation(100, 100, {"Normal", "*Enable", "*Disable"}, 3000);
    std::ofstream(folder + "/thumb.b", std::ios::binary) << test::HitRectAnimation(20, 20, {"Normal"}, 0);
    std::ofstream(folder + "/track.b", std::ios::binary) << test::HitRectAnimation(220, 20, {"Normal"}, 0);
    std::ofstream(folder + "/lines.txt", std::ios::binary) << "name=value\r\nsecond=2\r\n";
#ifdef VNRUN_FUZZ_CORPUS
    std::error_code ignored;
    std::filesystem::copy_file(VNRUN_FUZZ_CORPUS "/fuzz_ogg_stream/stereo_44100_loop_tags.ogg",
                               folder + "/bgm/song.ogg", ignored);
#endif
    // An absolute name a script writes to may only be in the game folder or
    // one of the user's folders (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME), and
    // the user's are all in here.
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/home/.local/share").c_str(), 1);
    RemoveWrittenFiles();
    SetWriteLocationForTests(false, folder + "/written");
    SetGameFolder(folder);
    ConfigDefaults(defaults);
    engine.Defaults = &defaults;
    engine.Opener = &opener;
    registry = std::make_unique<TRegistryStore>(TRegistryStore::DefaultPath());
    CreateWaveDataManager(1 << 20);
    SetSoundClock([this] { return now; });
    component.ChannelCount = 16;
    component.NotifyThreads = false;
    component.SetDebugOption(0);
    component.Initialize();
    sound = std::make_unique<TSound>(component, 16384);
    engine.Sound = sound.get();
    engine.Input = &input;
    engine.Backlog = &backlog;
    screen.SetScreenSize(kScreenWidth, kScreenHeight);
    engine.Screen = &screen;
    engine.CellDraw = &screen.CellDraw();
    engine.Camera = &camera;
    platformInput.SetClientSize(kScreenWidth, kScreenHeight);
    platformInput.SetWindowActive(true);
    InstallScriptBindings();
    script = std::make_unique<TRukScript>("GameThread");
    TScriptInitOptions options = ScriptInitOptions(engine);
    if (!script->Initialize(options)) std::abort();
    // The shell's settings callback but for the fonts, whose faces come from
    // fontconfig (outside what is fuzzed here, and never freed).
    script->OnSettingsChanged = [this](TRukScript&) {
      ApplyDisplay(engine);
      ApplyVolumes(engine);
      ApplyMessageAlpha(engine);
      ApplyCacheSizes(engine);
      ApplyCrcSetting(engine);
    };
    engine.GameThread = script.get();
    const auto kinds = ObjectKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
      TObjectSlot slot;
      // The number after the comma is a sound object's channel.
      slot.Name = "fz" + std::to_string(i) + "," + std::to_string(i);
      slot.Kind = &kinds[i];
      for (const TKindVocabulary& v : kinds[i].Vocabularies)
        for (const auto& [code, keyword] : v.List(v.Vocabulary).Keywords) slot.Keywords.emplace_back(keyword);
      slots.push_back(std::move(slot));
    }
  }

  ~THarness() {
    forms.reset();
    engine.GameThread = nullptr;
    script.reset();
    sound.reset();
    SetSoundClock(nullptr);
    CreateWaveDataManager(0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Fresh objects of every kind; the error list and flag cleared. Bare: the
  // engine has none of its services, as a handler may find it.
  void Renew(bool bare) {
    engine.Sound = bare ? nullptr : sound.get();
    engine.Input = bare ? nullptr : &input;
    engine.Backlog = bare ? nullptr : &backlog;
    engine.Screen = bare ? nullptr : &screen;
    engine.CellDraw = bare ? nullptr : &screen.CellDraw();
    engine.Camera = bare ? nullptr : &camera;
    engine.Registry = bare ? nullptr : registry.get();
    engine.Clipboard = bare ? nullptr : &clipboard;
    clipboard.SetUTF8("");
    // A fresh host and forms: what was shown and typed before goes.
    forms.reset();
    dialogs = std::make_unique<TScriptedDialogHost>();
    engine.Dialogs = bare ? nullptr : dialogs.get();
    if (!bare) {
      forms = std::make_unique<TShellDialogForms>(engine, nullptr);
      forms->ReloadFonts = nullptr;
      forms->DrawPreview = nullptr;
      TScriptedAnswer typed;
      typed.Typed = "回答\\";
      typed.Button = 0;
      dialogs->Push(typed);
      dialogs->PushButton(1);
      TScriptedAnswer enter;
      enter.Enter = true;
      dialogs->Push(enter);
      TScriptedAnswer file = FormEdit("FileName", "lines.txt");
      file.Form.push_back(FormPress("OKButton").Form[0]);
      dialogs->Push(file);
      TScriptedAnswer colour = FormColor("Color", 0x123456);
      colour.Form.push_back(FormPress("OKButton").Form[0]);
      dialogs->Push(colour);
    }
    ResetErrorLogState();
    ConfigDefaults(GSystemData());
    GSystemData().ScreenWidth = kScreenWidth;
    GSystemData().ScreenHeight = kScreenHeight;
    opener.Calls.clear();
    sound->StopAll();
    backlog.Clear();
    screen.Reset();
    camera.Reset();
    script->Reader().ClearReplace();
    script->Path().Clear();
    script->LogOff = false;
    script->FilePatterns.Clear();
    RemoveWrittenFiles();
    Frame({});  // the mouse back at the corner, no button held
    input.Clear();
    TScriptObjectSpace& space = *script->Objects();
    for (TObjectSlot& s : slots) {
      space.Free(s.Name);
      if (!space.Create(std::string(s.Kind->Keyword), s.Name) || !space.Exists(s.Name)) std::abort();
    }
    ResetErrorLogState();
  }

  // What the previous input wrote; the user's folders there and empty.
  void RemoveWrittenFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder + "/written", ignored);
    std::filesystem::remove_all(folder + "/home", ignored);
    for (const char* sub : {"/written", "/home/.config", "/home/.local/share", "/home/Documents"})
      std::filesystem::create_directories(folder + sub, ignored);
  }

  // The objects' part of a frame: the mouse moves to (x, y) with buttons
  // held, the objects take it, and a click is offered to each layer.
  void Frame(std::string_view args) {
    auto byte = [&](size_t i) { return i < args.size() ? static_cast<uint8_t>(args[i]) : uint8_t{0}; };
    const int x = static_cast<int16_t>(byte(0) | byte(1) << 8);
    const int y = static_cast<int16_t>(byte(2) | byte(3) << 8);
    const int buttons = byte(4) & 7;
    TWindowEvent move;
    move.Kind = TWindowEventKind::MouseMove;
    move.X = x;
    move.Y = y;
    platformInput.Feed(move);
    for (int b = 0; b < 3; ++b) {
      const bool down = (buttons >> b & 1) != 0;
      if (down == ((heldButtons >> b & 1) != 0)) continue;
      TWindowEvent press = move;
      press.Kind = down ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
      press.Button = b + 1;
      platformInput.Feed(press);
    }
    heldButtons = buttons;
    input.Update();
    TRukObjectManager& manager = *ObjectManagerOf(*script);
    manager.MouseInputAll(kAllKinds, buttons & 1, kObjectLayers, input.MouseX(), input.MouseY());
    if (buttons & 1)
      for (int layer = 1; layer < 12; ++layer)
        manager.ClickAt(kAllKinds, input.MouseX(), input.MouseY(), static_cast<uint16_t>(1u << layer));
  }

  // The objects' drawing part of a frame, into the game screen.
  void Draw() {
    if (!engine.Screen) return;
    ObjectManagerOf(*script)->DrawAll(screen.CellDraw(), kAllKinds, kObjectLayers, true);
    screen.Render(false, 0, 0, 1.0f, 1.0f, 0);
  }

  void Feed(std::string_view line) {
    if (line.size() < 2) return;
    const auto pick = static_cast<uint8_t>(line[1]);
    if (pick == kBareLine) return;
    if (pick == kFrameLine) {
      Frame(line.substr(2));
      Pass();
      return;
    }
    TObjectSlot& slot = slots[static_cast<uint8_t>(line[0]) % slots.size()];
    std::string statement;
    std::string_view rest = line.substr(2);
    if (pick == 255 || slot.Keywords.empty()) {
      statement = "\\" + std::string(rest);
    } else {
      statement = "\\" + slot.Keywords[pick % slot.Keywords.size()] + "," + std::string(rest);
    }
    const TStringList args = SplitTopLevel(statement, ',', 9);
    TScriptCommand command;
    command.Code = CommandCode(args[0]);
    command.Args = &args;
    command.Statement = statement;
    std::string kindKeyword;
    const size_t errorsBefore = ScriptErrorCount();
    const TObjectCommandResult result = script->Objects()->Command(*script, slot.Name, command, kindKeyword);
    if (trace) {
      std::fprintf(stderr, "%s (%s) %s -> %d\n", slot.Name.c_str(), std::string(slot.Kind->Keyword).c_str(),
                   statement.c_str(), static_cast<int>(result));
      const TStringList errors = ScriptErrorList();
      for (size_t i = errorsBefore; i < errors.Count(); ++i) std::fprintf(stderr, "  %s\n", errors[i].c_str());
    }
    Pass();
  }

  // Time passes as between two frames: the clocks move on (so that
  // time-locked operations run again) and the objects animate.
  void Pass() {
    now += 50;
    clock.Advance(50);
    device.Advance(64);
    ObjectManagerOf(*script)->UpdateAll(kAllKinds, 50, kObjectLayers);
    if (engine.Screen) screen.Update(50);
    if (engine.Camera) camera.Advance(50);
  }

  static constexpr int kScreenWidth = 320;
  static constexpr int kScreenHeight = 240;

  std::string folder;
  int64_t now = 100000;
  TSteppedAudioDevice device;
  TDDSD7 component{&device};
  std::unique_ptr<TSound> sound;
  TEngine engine{GSystemData(), GAutoPlayTimer()};
  TSystemData defaults;
  TRecordingOpener opener;
  std::unique_ptr<TRegistryStore> registry;  // in the user's data folder, emptied with it
  TManualClock clock;
  TPlatformInput platformInput;
  TInput input{platformInput, clock};
  int heldButtons = 0;
  TRukLogData backlog;
  TRukGraphic screen{std::make_unique<TImageTransitionPlayer>(GSystemData(), nullptr)};
  TCamera camera;
  TMemoryClipboard clipboard;
  std::unique_ptr<TScriptedDialogHost> dialogs;
  std::unique_ptr<TShellDialogForms> forms;
  std::unique_ptr<TRukScript> script;
  std::vector<TObjectSlot> slots;
  // VNRUN_FUZZ_TRACE set: each statement and the errors it logged go to
  // standard error, to check that a seed reaches what it means to.
  const bool trace = std::getenv("VNRUN_FUZZ_TRACE") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static THarness harness;  // one engine for the run: making the reserved objects is slow
  harness.Renew(size >= 2 && data[1] == kBareLine);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t n = 0; n < kMaxLines && !input.empty(); ++n) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    harness.Feed(line.substr(0, kMaxLine));
  }
  harness.Draw();
  return 0;
}
