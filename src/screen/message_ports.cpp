/*
 * Default ports for a message window. Glyph drawing and measuring go to TARGB8888's own text
 * routines, and each voice call goes to the same channel of the sound facade's stream player.
 * SlotGlyphs hands out one function-local static instance that every caller shares.
 */
#include "screen/message_ports.h"

#include "graphics/argb8888.h"
#include "sound/sound.h"

namespace vnrun {
namespace {

class TSlotGlyphs final : public TMessageGlyphs {
 public:
  void DrawText(TARGB8888& surface, int x, int y, const std::string& text, int width, int height, uint32_t colour,
                int font, bool vertical) override {
    surface.DrawText(x, y, text, width, height, colour, font, vertical);
  }
  void TextExtent(const std::string& text, int width, int height, int font, bool vertical, int& outWidth,
                  int& outHeight) override {
    // Each call builds a throwaway surface just to measure, so nothing touches the caller's
    // surface.
    TARGB8888 probe(false);
    probe.MeasureText(text, width, height, font, vertical, outWidth, outHeight);
  }
};

}  // namespace

TMessageGlyphs& SlotGlyphs() {
  static TSlotGlyphs glyphs;
  return glyphs;
}

void TSoundVoicePort::Stop(int channel) { sound_.Streams().Stop(channel); }

bool TSoundVoicePort::Load(int channel, const std::string& name, int group) {
  return sound_.Streams().Load(channel, name, group, true, 0);
}

// A fade of 0 ms sets the volume at once; FadeOutGroup uses the same call with a real duration.
void TSoundVoicePort::SetVolume(int channel, int volume) { sound_.Streams().Fade(channel, volume, 0); }

void TSoundVoicePort::Seek(int channel, int ms) { sound_.Streams().Seek(channel, ms); }

void TSoundVoicePort::SkipSilence(int channel, int level) { sound_.Streams().SkipSilence(channel, level); }

void TSoundVoicePort::SetAGCLevel(int channel, int level) { sound_.Streams().SetAGCLevel(channel, level); }

void TSoundVoicePort::Play(int channel) { sound_.Streams().Play(channel, false); }

void TSoundVoicePort::FadeOutGroup(int group, int ms) {
  TSSound& streams = sound_.Streams();
  // Every channel is checked, and channels without a record are skipped. A channel of another
  // group, or one that is not playing, keeps its volume.
  for (int c = 0; c < streams.Count(); ++c) {
    const TStreamRecord* record = streams.Record(c);
    // States 2 and 3: playing once or looped.
    if (record && record->group == group && streams.GetState(c) >= 2) streams.Fade(c, 0, ms);
  }
}

}  // namespace vnrun
