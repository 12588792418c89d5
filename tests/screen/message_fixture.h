// Stand-ins for the message window tests: a font of fixed metrics (every
// glyph fills its cell exactly) that records what it draws, and a sound layer
// that records the voice calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sjis_utf8.h"
#include "graphics/argb8888.h"
#include "screen/message_ports.h"

namespace vnrun::test {

inline std::string Sj(const char* utf8) { return UTF8ToSJIS(utf8); }

struct TDrawnGlyph {
  std::string Text;  // UTF-8
  int X, Y, W, H;
  uint32_t Colour;
  int Font;
  bool Vertical;
};

class TFixedGlyphs final : public TMessageGlyphs {
 public:
  void DrawText(TARGB8888& surface, int x, int y, const std::string& text, int width, int height, uint32_t colour,
                int font, bool vertical) override {
    Drawn.push_back({SJISToUTF8(text), x, y, width, height, colour, font, vertical});
    // Fills the part of the cell that lies on the surface, so pixels change.
    const int x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int x2 = std::min(x + width, surface.GetWidth()), y2 = std::min(y + height, surface.GetHeight());
    if (x1 < x2 && y1 < y2) surface.FillRect(x1, y1, x2, y2, colour | 0xFF000000u);
  }
  void TextExtent(const std::string&, int width, int height, int, bool, int& outWidth, int& outHeight) override {
    outWidth = width;
    outHeight = height;
  }
  // The glyphs of the base text (ruby is drawn with font 7 in these tests).
  std::vector<TDrawnGlyph> Text() const {
    std::vector<TDrawnGlyph> out;
    for (const auto& g : Drawn)
      if (g.Font != 7) out.push_back(g);
    return out;
  }
  std::vector<TDrawnGlyph> Ruby() const {
    std::vector<TDrawnGlyph> out;
    for (const auto& g : Drawn)
      if (g.Font == 7) out.push_back(g);
    return out;
  }
  std::vector<TDrawnGlyph> Drawn;
};

class TVoiceRecorder final : public TMessageVoicePort {
 public:
  void Stop(int channel) override { Calls.push_back("stop " + std::to_string(channel)); }
  bool Load(int channel, const std::string& name, int group) override {
    Calls.push_back("load " + std::to_string(channel) + " " + name + " " + std::to_string(group));
    return LoadResult;
  }
  void SetVolume(int channel, int volume) override {
    Calls.push_back("volume " + std::to_string(channel) + " " + std::to_string(volume));
  }
  void Seek(int channel, int ms) override {
    Calls.push_back("seek " + std::to_string(channel) + " " + std::to_string(ms));
  }
  void SkipSilence(int channel, int level) override {
    Calls.push_back("skip " + std::to_string(channel) + " " + std::to_string(level));
  }
  void SetAGCLevel(int channel, int level) override {
    Calls.push_back("agc " + std::to_string(channel) + " " + std::to_string(level));
  }
  void Play(int channel) override { Calls.push_back("play " + std::to_string(channel)); }
  void FadeOutGroup(int group, int ms) override {
    Calls.push_back("fadeout " + std::to_string(group) + " " + std::to_string(ms));
  }
  bool LoadResult = true;
  std::vector<std::string> Calls;
};

}  // namespace vnrun::test
