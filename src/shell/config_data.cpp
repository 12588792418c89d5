/*
 * Reads the voice and font data files from name=value lists and turns voice pictures into small
 * form images. Voice rows come from the "gui[i]" entries split at commas. Pictures are opened
 * through the caller's opener, decoded by extension and shrunk by nearest-pixel sampling.
 */
#include "shell/config_data.h"

#include <cstdio>
#include <exception>

#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// ASCII only; bytes of multi-byte characters pass unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// At most six fields; the last one keeps any further commas.
std::vector<std::string> Fields(std::string_view value) {
  std::vector<std::string> fields;
  // Five cuts at most, so "a,b,c,d,e,f,g" gives six fields with "f,g" last; a value without a
  // comma gives one field.
  while (fields.size() < 5) {
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos) break;
    fields.emplace_back(value.substr(0, comma));
    value.remove_prefix(comma + 1);
  }
  fields.emplace_back(value);
  return fields;
}

}  // namespace

bool ShowsPage(const TStringList& lines) { return Lower(lines.Value("show")) == "enable"; }

std::vector<TVoiceRow> ReadVoiceRows(const TStringList& lines) {
  std::vector<TVoiceRow> rows;
  for (int i = 0; i < kVoiceRowCount; ++i) {
    const std::string value = lines.Value("gui[" + std::to_string(i) + "]");
    if (value.empty()) continue;
    std::vector<std::string> f = Fields(value);
    // Padding to six lets a row with fewer fields read its missing texts and images as empty.
    f.resize(6);
    // A row without a name is skipped, so Index keeps the gui slot and the indices may jump.
    if (f[1].empty()) continue;
    TVoiceRow row;
    row.Index = i;
    row.CaptionColor = ParseSettingInt(f[0]).value_or(0);
    row.Name = f[1];
    row.Text1 = f[2];
    row.Image1 = f[3];
    row.Image2 = f[4];
    row.Text2 = f[5];
    rows.push_back(std::move(row));
  }
  return rows;
}

TFormImage ScaleFormImage(int srcWidth, int srcHeight, const std::function<const uint32_t*(int row)>& rowAt, int w,
                          int h) {
  TFormImage out;
  if (srcWidth <= 0 || srcHeight <= 0 || w <= 0 || h <= 0) return out;
  out.Width = w;
  out.Height = h;
  out.Pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Each output pixel takes source row y*srcHeight/h and column x*srcWidth/w, worked out in 64
    // bits; e.g. 120 wide into 60 takes every second column.
    const uint32_t* src = rowAt(static_cast<int>(static_cast<int64_t>(y) * srcHeight / h));
    for (int x = 0; x < w; ++x)
      out.Pixels[static_cast<size_t>(y) * w + x] = src[static_cast<int64_t>(x) * srcWidth / w];
  }
  return out;
}

TFormImage LoadVoiceImage(const std::string& name, const TFileOpener& open) {
  const std::string ext = Lower(name.size() >= 4 ? std::string_view(name).substr(name.size() - 4) : "");
  // The extension is compared case-insensitively on the last four characters, so "A.PNG" passes
  // and ".jpeg" does not.
  if (ext != ".bmp" && ext != ".jpg" && ext != ".png") return {};
  std::unique_ptr<TStream> stream = open ? open("system\\voice\\" + name) : nullptr;
  if (!stream) return {};
  TARGB8888 picture(false);
  try {
    if (!picture.LoadFromStream(stream.get(), ext) || !picture.HasPixels()) return {};
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vnrun: voice picture %s: %s\n", name.c_str(), e.what());
    return {};
  }
  return ScaleFormImage(
      picture.GetWidth(), picture.GetHeight(), [&picture](int row) -> const uint32_t* { return picture.ScanLine(row); },
      kVoiceImageWidth, kVoiceImageHeight);
}

}  // namespace vnrun
