// Writes the seed corpora that need the Vorbis encoder: small valid Ogg
// files for fuzz_ogg_stream and a saved sound state (a stream channel and an
// effect channel loaded from such files) for fuzz_sound_state.
//
//   make_fuzz_seeds CORPUS_FOLDER    (normally fuzz/corpus)
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "sound/sound.h"
#include "sound/sound_fixtures.h"

#include "write_seed.h"

namespace fs = std::filesystem;
using namespace vnrun;

namespace {

void Write(const fs::path& path, const std::string& bytes) { WriteSeed(path, bytes); }

// Half a second of quiet below the silence level, then a tone.
std::vector<int16_t> QuietThenTone(size_t frames, int channels, int rate) {
  std::vector<int16_t> pcm = test::Sine(frames, 440, 9000, channels, rate);
  for (size_t i = 0; i < pcm.size() && i < static_cast<size_t>(rate / 2 * channels); ++i)
    pcm[i] = static_cast<int16_t>(i % 7) - 3;
  return pcm;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path ogg = corpus / "fuzz_ogg_stream";
  const std::string looped = test::MakeOgg(test::Sine(22050, 330, 8000), 44100, 2,
                                           {"COMMENT=*looptime,0,0.1,0.4,-1\r\n*loopsample,1,100,4000,2"});
  Write(ogg / "stereo_44100_loop_tags.ogg", looped);
  Write(ogg / "mono_22050.ogg", test::MakeOgg(test::Sine(6615, 220, 8000, 1, 22050), 22050, 1));
  Write(ogg / "quiet_then_tone.ogg", test::MakeOgg(QuietThenTone(33075, 2, 44100), 44100, 2));

  // The sound state: channels loaded from loose files of a scratch game
  // folder, saved the way a save file holds them.
  test::TSoundTempFolder game;
  game.WriteFile("bgm.ogg", looped);
  game.WriteFile("se.wav", test::MakeWav(test::Sine(4410, 880, 6000), 44100, 2));
  SetGameFolder(game.Path());
  TSteppedAudioDevice device;
  TDDSD7 component(&device);
  component.ChannelCount = 16;
  component.NotifyThreads = false;
  component.SetDebugOption(0);
  component.Initialize();
  TMemoryStream state;
  {
    TSound sound(component, 16384);
    if (!sound.Streams().Load(0, "bgm.ogg", 1, true, 0) || !sound.Effects().Load(2, "se.wav", 2, true, 0)) {
      std::fprintf(stderr, "make_fuzz_seeds: the sound files did not load\n");
      return 1;
    }
    sound.Streams().Play(0, true);
    sound.Streams().Fade(0, 200, 500);
    sound.Effects().Play(2, false, 0);
    sound.Effects().SetPan(2, -40);
    sound.SaveState(state);
    sound.StopAll();
  }
  Write(corpus / "fuzz_sound_state" / "stream_and_effect",
        std::string(reinterpret_cast<const char*>(state.Memory()), static_cast<size_t>(state.Size())));
  ResetErrorLogState();
  return 0;
}
