/*
 * Looks at the first bytes of an entry to decide, by the name's extension, how many bytes the
 * matching image decoder will read. Each checker returns one of three things: kAll (-1) for the
 * whole entry, an exact byte count when the header fixes the end, or headSize through Refused when
 * the decoder would reject the header and gets only the head. ImageEntryNeed wraps this in a
 * callback bound to one name.
 */
#include "graphics/image_head.h"

#include <cstring>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "graphics/jpeg_loader.h"

namespace vnrun {

namespace {

// What every decoder refuses, as they refuse it.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
constexpr int64_t kAll = -1;

uint32_t LoadU32BE(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t LoadU16BE(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

std::string Extension(const std::string& name) {
  // Path separators are searched as well, so a dot in a directory name, as in "a.d\file", gives no
  // extension.
  const size_t dot = name.find_last_of(".\\/");
  if (dot == std::string::npos || name[dot] != '.') return {};
  return LowerCaseMBCS(name.substr(dot));
}

bool PixelsFit(int64_t width, int64_t height) {
  return width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

// A header the decoder refuses: the first bytes are all it gets.
int64_t Refused(size_t headSize) { return static_cast<int64_t>(headSize); }

int64_t Bmp(const uint8_t* h, size_t n) {
  if (n < 26 || h[0] != 'B' || h[1] != 'M') return Refused(n);
  const uint32_t headerSize = LoadU32LE(h + 14);
  int64_t width, height;
  // A 12-byte header stores 16-bit sides; a header of 40 bytes or more stores signed 32-bit sides,
  // where a negative height means top-down rows.
  if (headerSize == 12) {
    width = LoadU16LE(h + 18);
    height = LoadU16LE(h + 20);
  } else if (headerSize >= 40) {
    width = static_cast<int32_t>(LoadU32LE(h + 18));
    height = static_cast<int32_t>(LoadU32LE(h + 22));
  } else {
    return Refused(n);
  }
  return PixelsFit(width, height < 0 ? -height : height) ? kAll : Refused(n);
}

int64_t Png(const uint8_t* h, size_t n) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The signature may follow any four bytes.
  for (size_t at : {size_t{0}, size_t{4}}) {
    if (n < at + 8 || std::memcmp(h + at, kSignature, 8) != 0) continue;
    const uint8_t* chunk = h + at + 8;
    // Needs the IHDR chunk's length, type, width and height, which take 16 bytes after the
    // signature.
    if (n < at + 8 + 16 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return Refused(n);
    return PixelsFit(LoadU32BE(chunk + 8), LoadU32BE(chunk + 12)) ? kAll : Refused(n);
  }
  return Refused(n);
}

int64_t Jpeg(const uint8_t* h, size_t n, int64_t size) {
  if (n < 3 || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF) return Refused(n);
  // The frame header, when the head holds it, gives the size.
  size_t at = 2;
  // Walks the marker segments while the head holds them; reaching the end of the head or a
  // non-0xFF byte without finding a frame header accepts the whole entry.
  while (at + 4 <= n && h[at] == 0xFF) {
    const uint8_t marker = h[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // SOF0 to SOF15, except C4, C8 and CC. The height sits 5 bytes past the marker's 0xFF and the
    // width 7 bytes past it.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > n) break;
      const uint64_t pixels = uint64_t{LoadU16BE(h + at + 5)} * LoadU16BE(h + at + 7);
      return pixels > JpegPixelLimit(static_cast<size_t>(size)) ? Refused(n) : kAll;
    }
    at += 2 + LoadU16BE(h + at + 2);
  }
  return kAll;
}

int64_t ArgbContainer(const uint8_t* h, size_t n, int64_t size) {
  static constexpr char kSignature[] = "argbsavedata1";
  constexpr size_t kHeaderSize = 25;
  if (n < 16) return Refused(n);
  size_t length = 0;
  while (length < 16 && h[length]) ++length;
  // The signature is the NUL-ended text within the first 16 bytes, with ASCII capitals folded to
  // lower case, and it must be exactly those 13 characters.
  bool matches = length == sizeof kSignature - 1;
  for (size_t i = 0; matches && i < length; ++i) {
    const uint8_t c = h[i] >= 'A' && h[i] <= 'Z' ? static_cast<uint8_t>(h[i] - 'A' + 'a') : h[i];
    matches = c == static_cast<uint8_t>(kSignature[i]);
  }
  // A wrong signature loads as nothing, from the signature alone.
  if (!matches || n < kHeaderSize) return Refused(n);
  const int kind = h[16];
  const int64_t first = static_cast<int32_t>(LoadU32LE(h + 17));
  const int64_t second = static_cast<int32_t>(LoadU32LE(h + 21));
  // The lengths are signed and negatives count as 0. For example, 1000 and 200 need 1225 bytes,
  // and the entry is refused if it is shorter.
  const int64_t needed = static_cast<int64_t>(kHeaderSize) + (first > 0 ? first : 0) + (second > 0 ? second : 0);
  if (needed > size) return Refused(n);
  // A single picture of a damaged header fails the container as well.
  if (first > 0 && (kind == 0 || kind == 1)) {
    // Only the part of the first picture that lies inside the head is checked; a non-negative
    // result from Bmp or Png means it was refused.
    const size_t inside = static_cast<size_t>(std::min<int64_t>(first, static_cast<int64_t>(n - kHeaderSize)));
    const int64_t picture = kind == 0 ? Bmp(h + kHeaderSize, inside) : Png(h + kHeaderSize, inside);
    if (picture >= 0) return Refused(n);
  }
  return needed;
}

int64_t Animation(const uint8_t* h, size_t n) {
  auto tag = [&](size_t width) {
    if (n < width) return std::string();
    return std::string(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), width));
  };
  const std::string text = tag(16);
  if (text == "abmp10" || text == "abmp11" || text == "abmp12" || tag(8) == "ABMP7") return kAll;
  return Refused(n);
}

// The layout of a motion movie (graphics/motion_movie.h): when the head
// holds every length, the file ends after its index.
int64_t MotionMovie(const uint8_t* h, size_t n, int64_t size) {
  constexpr size_t kSoundLengthAt = 8 + 4 + 8 + 4;
  // A head too short to hold the first length cannot bound the file.
  if (n < kSoundLengthAt + 8) return kAll;
  const int64_t sound = static_cast<int32_t>(LoadU32LE(h + kSoundLengthAt));
  const int64_t movieAt = static_cast<int64_t>(kSoundLengthAt) + 8 + (sound > 0 ? sound : 0);
  // For example, a first length of 100 puts this at 132 and the frame length at 160. A frame
  // length of 5000 then puts the index at 5164, and 10 index entries end the file at 5260.
  const int64_t frameLengthAt = movieAt + 8 + 5 * 4;
  // A field beyond the entry refuses it; a field beyond the head but inside the entry leaves the
  // whole entry to the decoder.
  if (frameLengthAt + 4 > size) return Refused(n);
  if (frameLengthAt + 4 > static_cast<int64_t>(n)) return kAll;
  const int64_t indexAt = frameLengthAt + 4 + LoadU32LE(h + frameLengthAt);
  if (indexAt + 16 > size) return Refused(n);
  if (indexAt + 16 > static_cast<int64_t>(n)) return kAll;
  const int64_t end = indexAt + 16 + int64_t{LoadU32LE(h + indexAt + 12)} * 8;
  return end > size ? Refused(n) : end;
}

}  // namespace

int64_t ImageBytesNeeded(const std::string& name, const uint8_t* head, size_t headSize, int64_t size) {
  const std::string ext = Extension(name);
  if (ext == ".bmp") return Bmp(head, headSize);
  if (ext == ".png") return Png(head, headSize);
  if (ext == ".jpg") return Jpeg(head, headSize, size);
  if (ext == ".argb") return ArgbContainer(head, headSize, size);
  if (ext == ".b") return Animation(head, headSize);
  if (ext == ".m") return MotionMovie(head, headSize, size);
  return 0;
}

TEntryNeed ImageEntryNeed(const std::string& name) {
  return [name](const uint8_t* head, size_t headSize, int64_t size) {
    return ImageBytesNeeded(name, head, headSize, size);
  };
}

}  // namespace vnrun
