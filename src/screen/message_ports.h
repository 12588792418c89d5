// What a message window reaches outside itself: the glyphs it types with and
// the stream channel its actor's voice plays on. Both are small interfaces so
// the layout can be checked against a font of known metrics and the voice
// against a recording sound layer; the default ports go to the font slots
// and to the engine's sound facade.
#pragma once

#include <cstdint>
#include <string>

namespace vnrun {

class TARGB8888;
class TSound;

class TMessageGlyphs {
 public:
  virtual ~TMessageGlyphs() = default;
  // One character (or a short text) in a width x height cell at (x, y).
  virtual void DrawText(TARGB8888& surface, int x, int y, const std::string& text, int width, int height,
                        uint32_t colour, int font, bool vertical) = 0;
  virtual void TextExtent(const std::string& text, int width, int height, int font, bool vertical, int& outWidth,
                          int& outHeight) = 0;
};

// The eight font slots.
TMessageGlyphs& SlotGlyphs();

class TMessageVoicePort {
 public:
  virtual ~TMessageVoicePort() = default;
  virtual void Stop(int channel) = 0;
  virtual bool Load(int channel, const std::string& name, int group) = 0;
  virtual void SetVolume(int channel, int volume) = 0;
  virtual void Seek(int channel, int ms) = 0;
  virtual void SkipSilence(int channel, int level) = 0;
  virtual void SetAGCLevel(int channel, int level) = 0;
  virtual void Play(int channel) = 0;
  // Every playing stream channel of the group fades to silence.
  virtual void FadeOutGroup(int group, int ms) = 0;
};

class TSoundVoicePort final : public TMessageVoicePort {
 public:
  explicit TSoundVoicePort(TSound& sound) : sound_(sound) {}
  void Stop(int channel) override;
  bool Load(int channel, const std::string& name, int group) override;
  void SetVolume(int channel, int volume) override;
  void Seek(int channel, int ms) override;
  void SkipSilence(int channel, int level) override;
  void SetAGCLevel(int channel, int level) override;
  void Play(int channel) override;
  void FadeOutGroup(int group, int ms) override;

 private:
  TSound& sound_;
};

}  // namespace vnrun
