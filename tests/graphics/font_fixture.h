// Fonts for the text tests: fontconfig pinned to a folder of known font
// files (so results do not depend on the machine's fonts), and ".of" bitmap
// font sets built in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/stream.h"
#include "graphics/bitmap_font.h"
#include "graphics/font_faces.h"

namespace vnrun::testfont {

inline constexpr const char* kNotoSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kNotoSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The pinned folder lives beside the test binary, so fontconfig's cache of
// it (also kept there) survives from one test process to the next.
inline std::string PinnedFontConfig() {
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute("test-fonts");
  const fs::path files = root / "files";
  std::error_code ec;
  fs::create_directories(files, ec);
  for (const char* font : {kNotoSans, kNotoSerif, kDejaVuSans}) {
    const fs::path link = files / fs::path(font).filename();
    if (!fs::exists(link, ec)) fs::create_symlink(font, link, ec);
  }
  const fs::path conf = root / "fonts.conf";
  if (!fs::exists(conf, ec)) {
    const fs::path temp = root / ("fonts.conf." + std::to_string(::getpid()));
    std::ofstream out(temp);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
        << files.string() << "</dir>\n  <cachedir>" << (root / "cache").string() << "</cachedir>\n</fontconfig>\n";
    out.close();
    fs::rename(temp, conf, ec);
  }
  return conf.string();
}

// Fails the test unless the pinned fonts are installed and fontconfig takes
// the pinned configuration.
inline bool PinFonts() {
  for (const char* font : {kNotoSans, kNotoSerif, kDejaVuSans})
    if (!std::filesystem::exists(font)) {
      ADD_FAILURE() << font << " is missing: run scripts/install-deps.sh";
      return false;
    }
  if (!StartFontConfig(PinnedFontConfig())) {
    ADD_FAILURE() << "fontconfig refused the pinned configuration";
    return false;
  }
  return true;
}

// One ".of" glyph set.
struct TOfSet {
  int cellWidth = 4;
  int cellHeight = 4;
  int sheetWidth = 64;
  int sheetHeight = 64;
  int colourMode = 0;
  std::vector<uint16_t> glyphs = std::vector<uint16_t>(kBitmapFontCodeCount, 0);
  std::vector<uint8_t> widths = std::vector<uint8_t>(kBitmapFontCodeCount, 128);
  std::vector<uint8_t> heights = std::vector<uint8_t>(kBitmapFontCodeCount, 128);
  std::vector<uint32_t> colours = std::vector<uint32_t>(256, 0);
  std::vector<std::vector<uint8_t>> sheets;

  TOfSet() {
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) << 24 | 0xFFFFFF;  // white, alpha = coverage
  }
  // A sheet of the set's size filled with value.
  void AddSheet(uint8_t value = 0) { sheets.emplace_back(static_cast<size_t>(sheetWidth) * sheetHeight, value); }
  // Fills cell (column, row) of a sheet with value.
  void FillCell(int sheet, int column, int row, uint8_t value) {
    for (int y = 0; y < cellHeight; ++y)
      for (int x = 0; x < cellWidth; ++x) {
        const int sx = column * cellWidth + x, sy = row * cellHeight + y;
        if (sx < sheetWidth && sy < sheetHeight) sheets[sheet][static_cast<size_t>(sy) * sheetWidth + sx] = value;
      }
  }
  // Maps a code index to cell (column, row) of a sheet.
  void Map(int codeIndex, int sheet, int column, int row) {
    glyphs[codeIndex] = static_cast<uint16_t>(sheet << 8 | row << 4 | column);
  }

  std::string Bytes(int sheetCount = -1) const {
    TMemoryStream s;
    s.WriteBytes(std::string(64, '\0'));
    for (uint16_t g : glyphs) s.WriteU16(g);
    s.WriteBuffer(widths.data(), widths.size());
    s.WriteBuffer(heights.data(), heights.size());
    for (uint32_t c : colours) s.WriteU32(c);
    s.WriteU16(static_cast<uint16_t>(cellWidth));
    s.WriteU16(static_cast<uint16_t>(cellHeight));
    s.WriteU8(static_cast<uint8_t>(sheetCount < 0 ? sheets.size() : sheetCount));
    s.WriteU16(static_cast<uint16_t>(sheetWidth));
    s.WriteU16(static_cast<uint16_t>(sheetHeight));
    s.WriteU8(static_cast<uint8_t>(colourMode));
    for (const auto& sheet : sheets) s.WriteBuffer(sheet.data(), sheet.size());
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  }
};

inline std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes.data(), bytes.size());
}

}  // namespace vnrun::testfont
