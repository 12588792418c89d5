// The saved state of the screen compositor: the fixed record, the transition
// object's state and the JPEG snapshots of the frozen picture and the
// screen.
#include <algorithm>
#include <cstring>

#include "foundation/stream.h"
#include "graphics/ruk_graphic.h"

namespace vnrun {

namespace {

constexpr const char* kCaptureName = "Capture.jpg";
constexpr const char* kBufferName = "Buffer.jpg";
constexpr int kJpegQuality = 90;

bool KnownKind(uint8_t kind) { return kind <= 5 || kind == 8 || kind == 9; }

// The snapshot record: the name as a 16-bit-length string, a u32 byte count
// and the JPEG. False when the image gives no JPEG.
bool WriteSnapshot(TStream& out, const TARGB8888& image, const std::string& name) {
  TMemoryStream jpeg;
  // JPEG keeps no alpha, so the picture is written as if opaque.
  if (!image.SaveJpegToStream(&jpeg, kJpegQuality)) return false;
  out.WriteU16(static_cast<uint16_t>(name.size()));
  out.WriteBytes(name);
  out.WriteU32(static_cast<uint32_t>(jpeg.Size()));
  out.WriteBuffer(jpeg.Memory(), jpeg.Data().size());
  return true;
}

// Draws a snapshot over the image. The declared size must fit in what is
// left of the stream; a picture that does not decode leaves the image as it
// was.
void ReadSnapshot(TStream& in, TARGB8888& image) {
  const uint16_t nameLength = in.ReadU16();
  const std::string name = in.ReadBytes(nameLength);
  const uint32_t size = in.ReadU32();
  if (size > static_cast<uint64_t>(std::max<int64_t>(in.Remaining(), 0)))
    throw EStreamError("snapshot runs past the end of the save data");
  TMemoryStream jpeg;
  jpeg.SetSize(size);
  in.ReadBuffer(jpeg.Memory(), size);
  jpeg.SetPosition(0);
  TARGB8888 picture(false);
  try {
    if (!picture.LoadFromStream(&jpeg, ".jpg") || !picture.HasPixels()) return;
  } catch (const EARGBLoadError&) {
    return;
  } catch (const EStreamError&) {
    return;
  }
  if (!image.HasPixels()) return;
  const int w = std::min(image.GetWidth(), picture.GetWidth());
  const int h = std::min(image.GetHeight(), picture.GetHeight());
  for (int y = 0; y < h; ++y) {
    uint32_t* to = image.ScanLine(y);
    const uint32_t* from = picture.ScanLine(y);
    for (int x = 0; x < w; ++x) to[x] = from[x] | 0xFF000000u;
  }
  image.Changed();
}

}  // namespace

void TRukGraphicState::Write(TStream& stream) const {
  uint8_t r[kRecordSize] = {};
  StoreU32LE(r + 0, BackColour);
  r[4] = Afterimage;
  const size_t n = std::min<size_t>(FileName.size(), kNameMax);
  r[5] = static_cast<uint8_t>(n);
  std::memcpy(r + 6, FileName.data(), n);
  r[133] = Kind;
  StoreU32LE(r + 134, static_cast<uint32_t>(Elapsed));
  StoreU32LE(r + 138, static_cast<uint32_t>(Duration));
  StoreU32LE(r + 142, FadeTarget);
  StoreU32LE(r + 146, FadeStart);
  r[150] = FadeBlend;
  r[151] = EffectChannel;
  r[152] = LipSyncChannel;
  StoreU32LE(r + 153, static_cast<uint32_t>(Priority));
  r[157] = HasCapture;
  r[158] = HasBuffer;
  std::memcpy(r + 159, Reserved1.data(), Reserved1.size());
  StoreU32LE(r + 161, static_cast<uint32_t>(Vagueness));
  std::memcpy(r + 165, Reserved2.data(), Reserved2.size());
  stream.WriteBuffer(r, sizeof r);
}

void TRukGraphicState::Read(TStream& stream) {
  uint8_t r[kRecordSize];
  stream.ReadBuffer(r, sizeof r);
  BackColour = LoadU32LE(r + 0);
  Afterimage = r[4];
  const size_t n = std::min<size_t>(r[5], kNameMax);
  FileName.assign(reinterpret_cast<const char*>(r + 6), n);
  Kind = KnownKind(r[133]) ? r[133] : 0;
  Elapsed = static_cast<int32_t>(LoadU32LE(r + 134));
  Duration = static_cast<int32_t>(LoadU32LE(r + 138));
  FadeTarget = LoadU32LE(r + 142);
  FadeStart = LoadU32LE(r + 146);
  FadeBlend = r[150];
  EffectChannel = r[151];
  LipSyncChannel = r[152];
  Priority = static_cast<int32_t>(LoadU32LE(r + 153));
  HasCapture = r[157];
  HasBuffer = r[158];
  std::memcpy(Reserved1.data(), r + 159, Reserved1.size());
  const int32_t v = static_cast<int32_t>(LoadU32LE(r + 161));
  Vagueness = v < 0 || v > 7 ? 3 : v;
  std::memcpy(Reserved2.data(), r + 165, Reserved2.size());
}

void TRukGraphic::SaveToStream(TStream& stream) {
  state_.HasCapture = state_.HasBuffer = 0;
  state_.Reserved1 = {};
  TMemoryStream snapshots;
  if (Kind() != TTransitionKind::None && Kind() != TTransitionKind::ColourFade)
    state_.HasCapture = WriteSnapshot(snapshots, frozen_, kCaptureName) ? 1 : 0;
  state_.HasBuffer = WriteSnapshot(snapshots, cell_.Screen(), kBufferName) ? 1 : 0;
  state_.Write(stream);
  player_->SaveState(stream);
  stream.WriteBuffer(snapshots.Memory(), snapshots.Data().size());
}

void TRukGraphic::LoadFromStream(TStream& stream) {
  Reset();
  TRukGraphicState loaded;
  loaded.Read(stream);
  state_ = loaded;
  if (!player_->LoadState(stream)) {
    Reset();
    throw EStreamError("damaged transition object state");
  }
  try {
    FillBlack(frozen_);
    FillBlack(cell_.Screen());
    if (state_.HasCapture) ReadSnapshot(stream, frozen_);
    if (state_.HasBuffer) ReadSnapshot(stream, cell_.Screen());
  } catch (const EStreamError&) {
    Reset();
    throw;
  }
  cell_.InvalidateAll();
  if (Kind() == TTransitionKind::RuleIn || Kind() == TTransitionKind::RuleOut) LoadScreenMask(state_.FileName);
  // A ".b" whose bank has no entry 0 plays without the frozen picture.
  if (Kind() == TTransitionKind::Animation) player_->SetBankImage0(frozen_);
  dirty_ = true;
}

}  // namespace vnrun
