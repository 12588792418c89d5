// The image and sound banks of an animation and the filters of bank images.
#include <openssl/evp.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// Decodes each entry's own copy; the image cache replaces this when present.
class TDirectImageSource : public TABMPImageSource {
 public:
  // Decodes the stream into a new image. A failed load, an image with no pixels or a thrown
  // std::exception all give nullptr; the size argument is unused.
  std::shared_ptr<TARGB8888> Acquire(TStream& stream, int64_t, const std::string& name) override {
    auto image = std::make_shared<TARGB8888>();
    try {
      if (!image->LoadFromStream(&stream, name) || !image->HasPixels()) return nullptr;
    } catch (const std::exception&) {
      return nullptr;
    }
    return image;
  }
  void Release(const std::shared_ptr<TARGB8888>&) override {}
};

TDirectImageSource GDirectImageSource;
// Every image entry acquires and releases through this source. ABMPSetImageSource swaps it, and a
// null argument restores the direct source.
TABMPImageSource* GImageSource = &GDirectImageSource;
TABMPMovieLoader GMovieLoader;

// Returns the lowered text from the last dot. It is empty when a '\\' or '/' comes after the last
// dot: "x\\pic.PNG" gives ".png", "a.dir\\file" gives "".
std::string LowerExtension(const std::string& name) {
  const size_t dot = name.find_last_of(".\\/");
  if (dot == std::string::npos || name[dot] != '.') return {};
  return LowerCaseMBCS(name.substr(dot));
}

// Returns the SHA-256 digest as uppercase hex: 32 digest bytes give 64 characters.
std::string Sha256Hex(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", digest[i]);
    out += hex;
  }
  return out;
}

// An integer parameter of a filter; an empty or non-numeric field gives def.
long long FilterInt(const TStringList& fields, int index, long long def) {
  if (index >= static_cast<int>(fields.Count())) return def;
  const std::string& t = fields[index];
  if (t.empty()) return def;
  const char* s = t.c_str();
  int base = 10;
  // Hexadecimal may be written "0x1F" or "$1F", and both give 31. A bare "0x" parses as decimal,
  // stops at 'x' and gives def.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    s += 2;
    base = 16;
  } else if (t.size() > 1 && t[0] == '$') {
    s += 1;
    base = 16;
  }
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, base);
  // Text after the number, as in "12px", gives def.
  if (end == s || *end != '\0') return def;
  // The value is clamped to [INT32_MIN, UINT32_MAX], so a colour like 0xFFFFFFFF keeps its value
  // 4294967295.
  return std::clamp<long long>(v, INT32_MIN, static_cast<long long>(UINT32_MAX));
}

// The clamp keeps every accepted value above LLONG_MIN, so getting LLONG_MIN back can only mean
// the field was refused.
bool Given(const TStringList& fields, int index) {
  return index < static_cast<int>(fields.Count()) && !fields[index].empty() &&
         FilterInt(fields, index, LLONG_MIN) != LLONG_MIN;
}

// Narrows by clamping rather than wrapping, so 4294967295 becomes INT32_MAX.
int I(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// Field 0 names the filter and later fields are its parameters; an unknown name leaves the image
// unchanged. Percentages are divided by 100: "zoom,10,20,150" passes x 10, y 20 and 1.5 for both
// axes, since a missing height takes the width.
void ApplyFilter(TARGB8888& image, const TStringList& f) {
  const std::string& name = f.Count() > 0 ? f[0] : std::string();
  if (name == "zoom" || name == "zoom2") {
    const long long w = FilterInt(f, 3, 100);
    const long long h = Given(f, 4) ? FilterInt(f, 4, 100) : w;
    const int x = I(FilterInt(f, 1, 0)), y = I(FilterInt(f, 2, 0));
    if (name == "zoom")
      image.Zoom(x, y, static_cast<float>(w) / 100, static_cast<float>(h) / 100);
    else
      image.Zoom2(x, y, static_cast<float>(w) / 100, static_cast<float>(h) / 100);
  } else if (name == "stretch") {
    image.Stretch(I(FilterInt(f, 1, 0)), I(FilterInt(f, 2, 0)), I(FilterInt(f, 3, 0)), I(FilterInt(f, 4, 0)));
  } else if (name == "blur") {
    const int sx = I(FilterInt(f, 1, 4));
    image.Blur(sx, Given(f, 2) ? I(FilterInt(f, 2, 0)) : sx);
  } else if (name == "bright") {
    image.Bright(static_cast<float>(FilterInt(f, 1, 0)) / 100, static_cast<float>(FilterInt(f, 2, 0)) / 100);
  } else if (name == "gamma") {
    image.Gamma(static_cast<float>(FilterInt(f, 1, 100)) / 100);
  } else if (name == "range") {
    image.Range(I(FilterInt(f, 1, 0)), I(FilterInt(f, 2, 255)));
  } else if (name == "toneline") {
    image.LinearLut(I(FilterInt(f, 1, 0)), I(FilterInt(f, 2, 0)), I(FilterInt(f, 3, 255)), I(FilterInt(f, 4, 255)));
  } else if (name == "color") {
    const long long mode = FilterInt(f, 2, 0);
    // Only modes 0 to 5 apply, passed on as 2 to 7; any other mode leaves the image unchanged.
    if (mode >= 0 && mode <= 5)
      image.ColorFilter(static_cast<uint32_t>(FilterInt(f, 1, 0)), static_cast<int>(mode) + 2);
  } else if (name == "chroma") {
    image.Chroma(static_cast<float>(FilterInt(f, 1, 0)) / 100);
  } else if (name == "mirror") {
    // Each axis is mirrored only when its parameter is exactly 1.
    image.Mirror(FilterInt(f, 1, 0) == 1, FilterInt(f, 2, 0) == 1);
  }
}

}  // namespace

void ABMPSetImageSource(TABMPImageSource* source) { GImageSource = source ? source : &GDirectImageSource; }
void ABMPSetMovieLoader(TABMPMovieLoader loader) { GMovieLoader = std::move(loader); }

// ------------------------------------------------------------------ image entries

TABMPImageData10::TABMPImageData10() = default;

TABMPImageData10::~TABMPImageData10() { ReleaseImage(); }

// Hands the image back to the current source before dropping the pointer.
void TABMPImageData10::ReleaseImage() {
  if (Image) GImageSource->Release(Image);
  Image.reset();
}

// Filter text survives Clear, so LoadFile can apply it again to the new pixels.
void TABMPImageData10::Clear() {
  ReleaseImage();
  SubAnimation.reset();
  Filtered.reset();
  movie_ = {};
  Hash.clear();
}

// Dispatches on the lowered extension: images go to the image source, ".m" to the movie loader and
// ".b" to a nested animation. Any other extension loads nothing and returns false.
bool TABMPImageData10::LoadFile(TStream& stream, const std::string& name) {
  Clear();
  const std::string ext = LowerExtension(name);
  const int64_t start = stream.Position();
  const int64_t size = stream.Remaining();
  if (ext == ".bmp" || ext == ".jpg" || ext == ".png" || ext == ".argb") {
    Image = GImageSource->Acquire(stream, size, name);
  } else if (ext == ".m") {
    // With no movie loader installed, ".m" entries stay empty.
    if (GMovieLoader && !GMovieLoader(stream, name, movie_)) movie_ = {};
  } else if (ext == ".b") {
    // Depth is 1 for an entry without an owning animation. An entry deeper than kMaxNesting is
    // left empty.
    const int nesting = Animation ? Animation->NestingDepth() + 1 : 1;
    if (nesting <= TAnimationBMP::kMaxNesting) {
      auto sub = std::make_unique<TAnimationBMP>(Flag, Animation ? Animation->SoundLayer : nullptr);
      // The load name already carries the owner chain (or is the file's own
      // second name), so the sub-animation is not chained to the entry again:
      // chaining would double the name at every level of nesting.
      sub->nesting_ = nesting;
      if (sub->LoadFromStream(&stream, name)) SubAnimation = std::move(sub);
    }
  }
  // Moves past the entry even when a loader failed or read short, so the next entry starts at the
  // right place.
  stream.SetPosition(start + size);
  if (!Filter.empty()) {
    const std::string text = Filter;
    Filter.clear();
    SetFilter(text);
  }
  UpdateHash();
  return Image || movie_.Image || SubAnimation;
}

void TABMPImageData10::SetFilter(const std::string& text) {
  // Nothing is redone when the text is unchanged and already built, or empty. Otherwise the copy
  // is rebuilt from the movie frame if present, else from the image.
  if (text == Filter && (Filtered || text.empty())) return;
  Filter = text;
  Filtered.reset();
  const TARGB8888* source = movie_.Image ? movie_.Image.get() : Image.get();
  // Without source pixels only the text is recorded, and a later LoadFile applies it.
  if (Filter.empty() || !source || !source->HasPixels()) return;
  auto copy = std::make_unique<TARGB8888>();
  copy->Assign(source);
  // The lowered text is split into filters on backslashes and each filter into fields on commas.
  // "zoom,0,0,200\\blur,2" zooms and then blurs.
  const TStringList filters = SplitString("\\", LowerCaseMBCS(Filter), true, true, 0);
  for (size_t i = 0; i < filters.Count(); ++i) {
    const TStringList fields = SplitString(",", filters[i], true, true, 16);
    ApplyFilter(*copy, fields);
  }
  copy->Changed();
  Filtered = std::move(copy);
}

int TABMPImageData10::GetWidth() const {
  if (SubAnimation) return SubAnimation->Data().Width;
  const TARGB8888* image = GetImage();
  return image ? image->GetWidth() : 0;
}

int TABMPImageData10::GetHeight() const {
  if (SubAnimation) return SubAnimation->Data().Height;
  const TARGB8888* image = GetImage();
  return image ? image->GetHeight() : 0;
}

// Hashes the movie frame first, else the image; the result is empty when neither exists. The
// filtered copy is never hashed.
void TABMPImageData10::UpdateHash() {
  const TARGB8888* image = movie_.Image ? movie_.Image.get() : Image.get();
  Hash = image ? image->PixelHash() : std::string();
}

// Past kABMPMaxItems this returns nullptr and adds nothing. New entries are named by index
// ("ImgDat0", "ImgDat1") and inherit the bank's Flag and Animation.
TABMPImageData10* TABMPImage10::AddEntry() {
  if (Count() >= kABMPMaxItems) return nullptr;
  auto entry = std::make_unique<TABMPImageData10>();
  entry->Name = "ImgDat" + std::to_string(Entries.size());
  entry->Owner = this;
  entry->Flag = Flag;
  entry->Animation = Animation;
  Entries.push_back(std::move(entry));
  return Entries.back().get();
}

TABMPImageData10* TABMPImage10::Entry(int index) const {
  return index >= 0 && index < Count() ? Entries[index].get() : nullptr;
}

// ------------------------------------------------------------------ sound entries

bool TABMPSoundData10::LoadFile(TStream& stream, const std::string& name) {
  Data.reset();
  const std::string ext = LowerExtension(name);
  // Any other extension returns false with Data empty and the stream unmoved.
  if (ext != ".wav" && ext != ".ogg") return false;
  auto data = std::make_unique<TMemoryStream>();
  // Copies every remaining byte; Type is 1 for Ogg and 0 for WAV.
  data->SetSize(static_cast<size_t>(stream.Remaining()));
  stream.ReadBuffer(data->Memory(), data->Data().size());
  Data = std::move(data);
  Type = ext == ".ogg" ? 1 : 0;
  UpdateHash();
  return true;
}

void TABMPSoundData10::UpdateHash() { Hash = Data ? Sha256Hex(Data->Memory(), Data->Data().size()) : std::string(); }

// Uses the same limit and index naming as image entries, with "SndDat" and no Animation.
TABMPSoundData10* TABMPSound10::AddEntry() {
  if (Count() >= kABMPMaxItems) return nullptr;
  auto entry = std::make_unique<TABMPSoundData10>();
  entry->Name = "SndDat" + std::to_string(Entries.size());
  entry->Owner = this;
  entry->Flag = Flag;
  Entries.push_back(std::move(entry));
  return Entries.back().get();
}

TABMPSoundData10* TABMPSound10::Entry(int index) const {
  return index >= 0 && index < Count() ? Entries[index].get() : nullptr;
}

}  // namespace vnrun
