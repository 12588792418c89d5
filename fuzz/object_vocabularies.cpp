// Feeds statements with arbitrary arguments to live objects of every kind in
// the kind table, through the kinds' own vocabularies, on a headless engine
// (a sound facade on a device that never plays, no display).
//
// Input: lines. In each, byte 0 picks the object (one per kind), byte 1 a
// keyword of its vocabularies (255, or a kind without keywords: the keyword
// is the text up to the first comma), and the rest is the argument text.
// Every input starts from freshly made objects and silent sound channels.
#include <unistd.h>

#include <cstdint>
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
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "objects/engine.h"
#include "objects/kinds.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"
#include "sound/sound.h"
#include "sound/sound_clock.h"
#include "sound/wave_data_manager.h"

namespace {

using namespace vnrun;

constexpr size_t kMaxLines = 48;
constexpr size_t kMaxLine = 256;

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
#ifdef VNRUN_FUZZ_CORPUS
    std::error_code ignored;
    std::filesystem::copy_file(VNRUN_FUZZ_CORPUS "/fuzz_ogg_stream/stereo_44100_loop_tags.ogg",
                               folder + "/bgm/song.ogg", ignored);
#endif
    SetWriteLocationForTests(true);
    SetGameFolder(folder);
    CreateWaveDataManager(1 << 20);
    SetSoundClock([this] { return now; });
    component.ChannelCount = 16;
    component.NotifyThreads = false;
    component.SetDebugOption(0);
    component.Initialize();
    sound = std::make_unique<TSound>(component, 16384);
    engine.Sound = sound.get();
    InstallScriptBindings();
    script = std::make_unique<TRukScript>("GameThread");
    TScriptInitOptions options;
    options.Engine = &engine;
    if (!script->Initialize(options)) std::abort();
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
    script.reset();
    sound.reset();
    SetSoundClock(nullptr);
    CreateWaveDataManager(0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Fresh objects of every kind; the error list and flag cleared.
  void Renew() {
    ResetErrorLogState();
    sound->StopAll();
    TScriptObjectSpace& space = *script->Objects();
    for (TObjectSlot& s : slots) {
      space.Free(s.Name);
      if (!space.Create(std::string(s.Kind->Keyword), s.Name) || !space.Exists(s.Name)) std::abort();
    }
    ResetErrorLogState();
  }

  void Feed(std::string_view line) {
    if (line.size() < 2) return;
    TObjectSlot& slot = slots[static_cast<uint8_t>(line[0]) % slots.size()];
    const auto pick = static_cast<uint8_t>(line[1]);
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
    script->Objects()->Command(*script, slot.Name, command, kindKeyword);
    // The clocks move on so that time-locked operations run again.
    now += 50;
    device.Advance(64);
  }

  std::string folder;
  int64_t now = 100000;
  TSteppedAudioDevice device;
  TDDSD7 component{&device};
  std::unique_ptr<TSound> sound;
  TEngine engine{GSystemData()};
  std::unique_ptr<TRukScript> script;
  std::vector<TObjectSlot> slots;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static THarness harness;  // one engine for the run: making the reserved objects is slow
  harness.Renew();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t n = 0; n < kMaxLines && !input.empty(); ++n) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    harness.Feed(line.substr(0, kMaxLine));
  }
  return 0;
}
