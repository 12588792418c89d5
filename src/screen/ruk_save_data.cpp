/*
 * Builds and reads save files: a 1024-byte header with a signature, two flag bytes, a date, five
 * length-prefixed texts and a scrambled check block, then a thumbnail size and bytes, then a data
 * size and bytes, all wrapped by WriteChecksummedStream. SetHeader or SetHeaderAt, SetThumbnail
 * and SetData fill the object before SaveToFile compresses and scrambles the data as asked and
 * writes the whole through AtomicWriteFile. LoadFromBytes undoes the steps in reverse, checking
 * the signature, the seed's check block and both sizes before replacing anything, so a failed load
 * leaves the object as it was.
 */
#include "screen/ruk_save_data.h"

#include <cstring>
#include <ctime>

#include "foundation/bpe.h"
#include "foundation/checksum.h"
#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// The check block: this string scrambled with the game's seed. A save of
// another seed unscrambles to something else and is refused.
constexpr char kSaveKey[] = "vnrunsavekey0123456789abcdefghij";
static_assert(sizeof(kSaveKey) - 1 == 32);

// Header offsets: signature in bytes 0..9, the encipher and compress flags at 16 and 17, the
// date's eight bytes from 18, five 128-byte text fields from 26 (26 + 5 × 128 = 666, where the
// check block starts), and the 32-byte check block ending at 698.
constexpr size_t kSignatureSize = 10;
constexpr size_t kDateOffset = 18;
constexpr size_t kTextOffset = 26;
constexpr size_t kTextField = 128;  // a length byte and up to 127 bytes
constexpr size_t kCheckOffset = 666;
constexpr size_t kCheckSize = 32;
// MBCSCopy cuts the fifth text to this many characters before PutText applies its 127-byte cut.
constexpr int kText5Characters = 30;

// Writes the text into field index 0..4 as a length byte followed by the bytes, with no
// terminator; bytes past the text keep what the header held, which SetHeaderAt zeroes beforehand.
void PutText(std::array<uint8_t, kSaveHeaderSize>& header, int index, std::string_view text) {
  if (text.size() > kTextField - 1) {
    // Cut at a character boundary so no half character is stored.
    size_t cut = 0;
    while (cut < text.size()) {
      // A lead byte with a byte after it counts as one two-byte character, and a lead byte at the
      // very end counts as one byte. For 130 bytes of two-byte characters the loop stops at cut
      // 126, because 126 + 2 exceeds 127.
      const size_t step = IsMBCSLeadByte(text[cut]) && cut + 1 < text.size() ? 2 : 1;
      if (cut + step > kTextField - 1) break;
      cut += step;
    }
    text = text.substr(0, cut);
  }
  uint8_t* field = header.data() + kTextOffset + kTextField * static_cast<size_t>(index);
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

// Scrambles the plain key with mode 0 and the seed; LoadFromBytes scrambles the stored block with
// mode 1 and expects to get the plain key back for a file of the same seed.
std::array<uint8_t, kCheckSize> CheckBlock(uint32_t seed) {
  std::array<uint8_t, kCheckSize> block{};
  std::memcpy(block.data(), kSaveKey, kCheckSize);
  ScrambleBuffer(block.data(), block.size(), 0, seed);
  return block;
}

}  // namespace

// Local time as a day count whose fraction is the time of day: Unix seconds plus the zone's
// offset, divided by 86400, plus 25569. With now 126000 and an offset of 3600, 129600 / 86400 =
// 1.5, giving 25570.5.
double TRukSaveData::CurrentDate() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // Unix day 0 is day 25569 of the 1899-12-30 epoch.
  return (static_cast<double>(now) + static_cast<double>(local.tm_gmtoff)) / 86400.0 + 25569.0;
}

void TRukSaveData::Clear() {
  header_.fill(0);
  thumbnail_.clear();
  data_.reset();
}

void TRukSaveData::SetHeader(std::string_view text1, std::string_view text2, std::string_view text3,
                             std::string_view text4, std::string_view text5) {
  SetHeaderAt(CurrentDate(), text1, text2, text3, text4, text5);
}

// Zeroing first means the flag bytes, unused text bytes and check block stay 0 until SaveToFile
// fills them.
void TRukSaveData::SetHeaderAt(double date, std::string_view text1, std::string_view text2, std::string_view text3,
                               std::string_view text4, std::string_view text5) {
  header_.fill(0);
  std::memcpy(header_.data(), kSaveSignature, kSignatureSize);
  uint64_t bits;
  // The double's bit pattern is stored little-endian, and Date reads it back byte by byte.
  std::memcpy(&bits, &date, sizeof bits);
  StoreU64LE(header_.data() + kDateOffset, bits);
  PutText(header_, 0, text1);
  PutText(header_, 1, text2);
  PutText(header_, 2, text3);
  PutText(header_, 3, text4);
  PutText(header_, 4, MBCSCopy(text5, 1, kText5Characters));
}

// An index outside 1..5 gives an empty string. A length byte above 127, which PutText never writes
// but a loaded file may hold, is held to 127 so the read stays inside the field.
std::string TRukSaveData::HeaderText(int index) const {
  if (index < 1 || index > 5) return {};
  const uint8_t* field = header_.data() + kTextOffset + kTextField * static_cast<size_t>(index - 1);
  const size_t length = field[0] > kTextField - 1 ? kTextField - 1 : field[0];
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

double TRukSaveData::Date() const {
  uint64_t bits = 0;
  // Shifts in from the byte at offset 25 down to 18, so the first stored byte ends up lowest.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | header_[kDateOffset + static_cast<size_t>(i)];
  double date;
  std::memcpy(&date, &bits, sizeof date);
  return date;
}

void TRukSaveData::SetThumbnail(const TARGB8888& picture) { thumbnail_ = EncodeBitmap15(picture); }

// Copies the stream's whole content from position 0 into a memory stream the object owns, rewound
// to 0.
void TRukSaveData::SetData(TStream& stream) {
  auto copy = std::make_unique<TMemoryStream>();
  stream.SetPosition(0);
  copy->CopyFrom(stream, stream.Size());
  copy->SetPosition(0);
  data_ = std::move(copy);
}

// The flag bytes and the check block are written into header_ itself, so they stay set even when a
// later step returns false.
bool TRukSaveData::SaveToFile(std::string_view name, bool enciphered, bool compressed) {
  if (!data_) return false;
  header_[16] = enciphered ? 1 : 0;
  header_[17] = compressed ? 1 : 0;
  const auto check = CheckBlock(seed_);
  std::memcpy(header_.data() + kCheckOffset, check.data(), kCheckSize);

  std::unique_ptr<TMemoryStream> block = std::make_unique<TMemoryStream>(data_->Memory(), size_t(data_->Size()));
  // Compresses first and scrambles the result, the reverse of the order LoadFromBytes undoes them;
  // a failed compression returns false before anything is written.
  if (compressed) {
    block = BPEProcess(std::move(block), false);
    if (!block) return false;
  }
  if (enciphered) ScrambleBuffer(block->Memory(), static_cast<size_t>(block->Size()), 0, seed_);

  // Payload: the 1024 header bytes, a four-byte thumbnail size and the thumbnail, then a four-byte
  // data size and the processed data.
  TMemoryStream payload;
  payload.WriteBuffer(header_.data(), header_.size());
  payload.WriteU32(static_cast<uint32_t>(thumbnail_.size()));
  if (!thumbnail_.empty()) payload.WriteBuffer(thumbnail_.data(), thumbnail_.size());
  payload.WriteU32(static_cast<uint32_t>(block->Size()));
  payload.WriteBuffer(block->Memory(), static_cast<size_t>(block->Size()));

  TMemoryStream file;
  payload.SetPosition(0);
  if (!WriteChecksummedStream(&payload, &file)) return false;
  // An empty path from WritePathFor means the name cannot be written, and the call returns false.
  const std::string path = WritePathFor(name);
  if (path.empty()) return false;
  return AtomicWriteFile(path, file);
}

bool TRukSaveData::LoadFromFile(std::string_view name, bool loadData, bool loadThumbnail) {
  const std::string path = ReadPathFor(name);
  if (path.empty()) return false;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  return LoadFromBytes(bytes->Memory(), static_cast<size_t>(bytes->Size()), loadData, loadThumbnail);
}

bool TRukSaveData::LoadFromBytes(const uint8_t* bytes, size_t size, bool loadData, bool loadThumbnail) {
  TMemoryStream file(bytes, size);
  auto payload = ReadChecksummedStream(&file);
  if (!payload) return false;
  const uint8_t* p = payload->Memory();
  const size_t total = static_cast<size_t>(payload->Size());
  // The header and the two four-byte sizes must both fit.
  if (total < kSaveHeaderSize + 8) return false;

  std::array<uint8_t, kSaveHeaderSize> header{};
  std::memcpy(header.data(), p, kSaveHeaderSize);
  // The signature is checked first; then the check block, unscrambled with the seed, must equal
  // the plain key.
  if (std::memcmp(header.data(), kSaveSignature, kSignatureSize) != 0) return false;
  std::array<uint8_t, kCheckSize> check{};
  std::memcpy(check.data(), header.data() + kCheckOffset, kCheckSize);
  ScrambleBuffer(check.data(), check.size(), 1, seed_);
  if (std::memcmp(check.data(), kSaveKey, kCheckSize) != 0) return false;

  // The thumbnail and the data count must both fit what is left.
  size_t pos = kSaveHeaderSize;
  const uint32_t thumbSize = LoadU32LE(p + pos);
  pos += 4;
  // total − pos − 4 leaves room for the data size after the thumbnail, and because total is at
  // least the header plus 8, neither subtraction can wrap. With total 1100 and pos 1028, the
  // thumbnail may be up to 68 bytes.
  if (thumbSize > total - pos - 4) return false;
  std::vector<uint8_t> thumbnail;
  // The thumbnail is copied only when asked; a size of 0 leaves it empty either way.
  if (loadThumbnail && thumbSize >= 1) thumbnail.assign(p + pos, p + pos + thumbSize);
  pos += thumbSize;
  const uint32_t dataSize = LoadU32LE(p + pos);
  pos += 4;
  if (dataSize > total - pos) return false;

  std::unique_ptr<TMemoryStream> data;
  if (loadData) {
    data = std::make_unique<TMemoryStream>(p + pos, dataSize);
    // The flags come from the file's header, not the arguments: unscramble with mode 1 first, then
    // expand.
    if (header[16]) ScrambleBuffer(data->Memory(), dataSize, 1, seed_);
    if (header[17]) {
      data = BPEProcess(std::move(data), true);
      if (!data) return false;
    }
    data->SetPosition(0);
  }
  // The object changes only here, after every check; with loadData or loadThumbnail false, the
  // data or thumbnail becomes empty.
  header_ = header;
  thumbnail_ = std::move(thumbnail);
  data_ = std::move(data);
  return true;
}

// A 54-byte file and info header come before the pixels; a picture without pixels gives a 0×0
// bitmap of the header only.
std::vector<uint8_t> EncodeBitmap15(const TARGB8888& picture) {
  const int width = picture.HasPixels() ? picture.GetWidth() : 0;
  const int height = picture.HasPixels() ? picture.GetHeight() : 0;
  // Two bytes per pixel rounded up to a multiple of four: width 3 gives 6 bytes, padded to 8.
  const size_t rowBytes = (static_cast<size_t>(width) * 2 + 3) & ~size_t{3};
  const size_t imageBytes = rowBytes * static_cast<size_t>(height);
  std::vector<uint8_t> out(54 + imageBytes, 0);
  uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  StoreU32LE(h + 2, static_cast<uint32_t>(out.size()));
  StoreU32LE(h + 10, 54);
  StoreU32LE(h + 14, 40);
  StoreU32LE(h + 18, static_cast<uint32_t>(width));
  StoreU32LE(h + 22, static_cast<uint32_t>(height));
  h[26] = 1;   // planes
  h[28] = 16;  // bits per pixel; no compression means 5-5-5
  StoreU32LE(h + 34, static_cast<uint32_t>(imageBytes));
  for (int row = 0; row < height; ++row) {
    // File rows run bottom-up.
    const uint32_t* src = picture.ScanLine(height - 1 - row);
    uint8_t* dst = out.data() + 54 + rowBytes * static_cast<size_t>(row);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = src[x];
      // Keeps the top five bits of the bytes at bits 16..23, 8..15 and 0..7 as bits 14..10, 9..5
      // and 4..0, dropping the top byte. For 0xFF80FF40 this gives 16, 31 and 8, so 0x43E8.
      const uint16_t v = static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
      dst[2 * x] = static_cast<uint8_t>(v);
      dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return out;
}

}  // namespace vnrun
