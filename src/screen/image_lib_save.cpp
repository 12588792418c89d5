// The image object's save-game record: the 4776-byte state block, then the
// default filters, the in-memory pictures as JPEG, the image-bank entries
// (JPEG for private "$$$" copies), the sound-bank names and the filters.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/byte_reader.h"
#include "foundation/math_tables.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "screen/image_lib.h"
#include "screen/image_lib_names.h"

namespace vnrun {
namespace {

constexpr int kJpegQuality = 90;

// The picture re-encoded as JPEG; empty when it cannot be decoded.
std::string EncodeJpeg(const TMemoryStream& data, const std::string& name) {
  try {
    TARGB8888 image(false);
    TMemoryStream source(data.Memory(), data.Data().size());
    if (!image.LoadFromStream(&source, name) || !image.HasPixels()) return {};
    TMemoryStream out;
    if (!image.SaveJpegToStream(&out, kJpegQuality)) return {};
    return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
  } catch (const std::exception&) {
    return {};
  }
}

// JPEG bytes back to BMP data; nullptr when they do not decode.
std::unique_ptr<TMemoryStream> DecodeJpegToBmp(const uint8_t* jpeg, size_t size) {
  try {
    TARGB8888 image(false);
    TMemoryStream source(jpeg, size);
    if (!image.LoadJpegFromStream(&source) || !image.HasPixels()) return nullptr;
    auto out = std::make_unique<TMemoryStream>();
    if (!image.SaveToStream(out.get())) return nullptr;
    out->SetPosition(0);
    return out;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void WriteJpegEntry(TStream& stream, const std::string& name, const std::string& jpeg) {
  WriteShortString(stream, ChangeImageExtension(name, ".jpg"));
  stream.WriteU32(static_cast<uint32_t>(jpeg.size()));
  stream.WriteBytes(jpeg);
}

// Zero in these fields means "not set" in the record, so a real zero is
// written as -1.
int32_t ZeroAsMinusOne(int32_t v) { return v == 0 ? -1 : v; }
// Read back: -1 is a real 0, 0 (an older record) takes the default.
int32_t FromRecord(int32_t v, int32_t def) { return v == -1 ? 0 : v == 0 ? def : v; }

}  // namespace

struct TImageLib::TLoadedRecord {
  TImageState Block;
  std::array<std::string, kImageDefaultFilters> Defaults;
  std::array<std::string, kImageMemorySlots> MemoryNames;
  std::array<std::unique_ptr<TMemoryStream>, kImageMemorySlots> MemoryData;
  std::array<std::string, kImageBankSize> BankNames;
  std::array<std::unique_ptr<TMemoryStream>, kImageBankSize> BankCopies;
  std::array<std::string, kImageBankSize> SoundNames;
  std::array<std::string, kImageBankSize> Filters;
};

void TImageLib::SaveState(TStream& stream) {
  TAnimationBMP& a = *animation_;
  state_.StreamChannel = a.LipSyncChannel;
  state_.EffectChannel = a.EffectChannelBase;
  state_.State = a.GetMotionIndex();
  // The percent stays as set unless the animation's speed was changed behind
  // the object's back, so a record saves the same after a load.
  if (a.Speed != static_cast<float>(state_.Speed) / 100.0f)
    state_.Speed = RoundHalfAway(static_cast<double>(a.Speed) * 100.0);
  for (int l = 0; l < kImageLayerCount; ++l) {
    state_.LayerClocks[static_cast<size_t>(l)] = RoundHalfAway(a.LayerTime(l));
    state_.LayerWaits[static_cast<size_t>(l)] = RoundHalfAway(a.LayerWait(l));
  }

  std::array<std::string, kImageMemorySlots> memoryJpeg;
  TImageState block = state_;
  for (size_t i = 0; i < kImageMemorySlots; ++i) {
    const TMemoryImage& m = memoryImages_[i];
    if (m.Data) memoryJpeg[i] = EncodeJpeg(*m.Data, m.Name);
    block.MemoryImagePresent[i] = memoryJpeg[i].empty() ? 0 : 1;
  }
  block.Speed = ZeroAsMinusOne(block.Speed);
  block.ShakeStrength = ZeroAsMinusOne(block.ShakeStrength);
  for (int32_t* scale :
       {&block.ScaleX, &block.ScaleXStart, &block.ScaleXTarget, &block.ScaleY, &block.ScaleYStart, &block.ScaleYTarget})
    *scale = ZeroAsMinusOne(*scale);
  // Every value a script can set must round-trip, INT32_MAX included: the
  // shift is done modulo 2^32.
  block.VolumeType = static_cast<int32_t>(static_cast<uint32_t>(block.VolumeType) + 1u);
  block.Extended = 1;

  std::vector<uint8_t> bytes(TImageState::kSize);
  block.Encode(bytes.data());
  stream.WriteBuffer(bytes.data(), bytes.size());
  for (const std::string& f : defaultFilters_) WriteShortString(stream, f);
  for (size_t i = 0; i < kImageMemorySlots; ++i)
    if (!memoryJpeg[i].empty()) WriteJpegEntry(stream, memoryImages_[i].Name, memoryJpeg[i]);
  for (size_t i = 0; i < kImageBankSize; ++i) {
    const std::string jpeg =
        bankCopies_[i] && IsMemoryImageName(bankNames_[i]) ? EncodeJpeg(*bankCopies_[i], bankNames_[i]) : std::string();
    if (!jpeg.empty()) {
      WriteJpegEntry(stream, bankNames_[i], jpeg);
    } else {
      WriteShortString(stream, bankNames_[i]);
      stream.WriteU32(0);
    }
  }
  for (const std::string& n : soundNames_) WriteShortString(stream, n);
  for (const std::string& f : bankFilters_) WriteShortString(stream, f);
}

bool TImageLib::ReadRecord(TStream& stream, TLoadedRecord& r) {
  try {
    return ReadThrough(stream, [&r](TByteReader& in) {
      TImageState& b = r.Block;
      b.Decode(in.Take(TImageState::kSize));
      // A motion index no animation can hold is a damaged record.
      if (b.State < 0 || b.State >= kABMPMaxItems) return false;
      b.Speed = FromRecord(b.Speed, 100);
      b.ShakeStrength = FromRecord(b.ShakeStrength, 100);
      for (int32_t* scale : {&b.ScaleX, &b.ScaleXStart, &b.ScaleXTarget, &b.ScaleY, &b.ScaleYStart, &b.ScaleYTarget})
        *scale = FromRecord(*scale, 2000);
      if (b.VolumeType == 0) b.VolumeType = 3;
      b.VolumeType = static_cast<int32_t>(static_cast<uint32_t>(b.VolumeType) - 1u);

      for (std::string& f : r.Defaults) in.ShortString(f);
      // A picture is a u32 byte count and that many bytes, which Take keeps
      // within the stream.
      for (size_t i = 0; i < kImageMemorySlots; ++i) {
        if (!b.MemoryImagePresent[i]) continue;
        const std::string_view name = in.ShortString();
        const uint32_t size = in.U32();
        r.MemoryNames[i] = ChangeImageExtension(name, ".bmp");
        r.MemoryData[i] = DecodeJpegToBmp(in.Take(size), size);
      }
      for (size_t i = 0; i < kImageBankSize; ++i) {
        const std::string_view name = in.ShortString();
        const uint32_t size = in.U32();
        if (size == 0) {
          r.BankNames[i].assign(name);
        } else {
          r.BankNames[i] = ChangeImageExtension(name, ".bmp");
          r.BankCopies[i] = DecodeJpegToBmp(in.Take(size), size);
        }
      }
      for (std::string& n : r.SoundNames) in.ShortString(n);
      for (std::string& f : r.Filters) in.ShortString(f);
      return true;
    });
  } catch (const EStreamError&) {
    return false;
  }
}

bool TImageLib::LoadState(TStream& stream) {
  // Read it all first: a damaged record leaves the object untouched.
  auto record = std::make_unique<TLoadedRecord>();
  if (!ReadRecord(stream, *record)) return false;
  ApplyRecord(*record);
  return true;
}

void TImageLib::ApplyRecord(TLoadedRecord& r) {
  const TImageState& b = r.Block;
  const bool visible = b.Visible, enabled = b.Enabled;
  state_ = b;
  state_.MemoryImagePresent.fill(0);
  defaultFilters_.swap(r.Defaults);
  for (size_t i = 0; i < kImageMemorySlots; ++i) {
    memoryImages_[i].Name = r.MemoryNames[i];
    memoryImages_[i].Data = std::move(r.MemoryData[i]);
  }
  ClearResourceNames();
  bankFilters_.swap(r.Filters);

  LoadImage(b.ImageNames, false);
  for (int i = 0; i < kImageBankSize; ++i) {
    const size_t e = static_cast<size_t>(i);
    if (!r.BankNames[e].empty()) {
      // A private copy is found under the name it was stored with.
      bankNames_[e] = NormalizeName(r.BankNames[e]);
      bankCopies_[e] = std::move(r.BankCopies[e]);
      LoadLayerImage(i, r.BankNames[e]);
    }
    if (!r.SoundNames[e].empty()) LoadSound(i, r.SoundNames[e]);
  }
  ApplyImageFilters();

  // Loading cleared the animation: hand back what it plays from.
  ApplySoundSettings();
  TAnimationBMP& a = *animation_;
  if (state_.State < a.MotionCount()) a.SetMotion(state_.State);
  static_assert(kImageLayerCount == TAnimationBMP::kMaxLayers);
  a.SetLayerClocks(b.LayerClocks.data(), b.LayerWaits.data());
  a.SyncFrames();
  state_.Visible = visible;
  state_.Enabled = enabled;
  if (RestoreMode()) {
    // Nothing loaded: AfterLoad finds the state by its number.
    savedEnabled_ = enabled;
    savedStateName_ = std::to_string(state_.State);
  } else {
    BeforeSave();
  }
}

}  // namespace vnrun
