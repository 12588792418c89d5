// TRukSaveData: one save file (".svd"). A fixed 1024-byte header that the
// save and load screens read on its own, an optional 15-bit thumbnail of the
// screen, and the game-data block the interpreter writes, all inside one
// checksummed container.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnrun {

class TARGB8888;
class TMemoryStream;
class TStream;

inline constexpr char kSaveSignature[] = "RUKSAVE110";
inline constexpr size_t kSaveHeaderSize = 1024;

class TRukSaveData {
 public:
  // seed: the scrambling key of the game's settings.
  explicit TRukSaveData(uint32_t seed) : seed_(seed) {}

  // Header zeroed, thumbnail and data dropped.
  void Clear();
  // A new header: signature, the current date and time, and the five texts
  // (each cut to 127 bytes; the fifth first cut to 30 characters).
  void SetHeader(std::string_view text1, std::string_view text2, std::string_view text3, std::string_view text4,
                 std::string_view text5);
  // The same with a given date (days since 30 December 1899, local time).
  void SetHeaderAt(double date, std::string_view text1, std::string_view text2, std::string_view text3,
                   std::string_view text4, std::string_view text5);
  // Keeps the picture as a bitmap file of 15-bit pixels.
  void SetThumbnail(const TARGB8888& picture);
  void SetData(TStream& stream);

  // False without game data, or when the file cannot be written; the old
  // file of that name is then untouched. name: relative to the game folder
  // ("SaveData\data01.svd").
  bool SaveToFile(std::string_view name, bool enciphered, bool compressed);
  // False when the file is missing or damaged, its signature or check block
  // is wrong, or its thumbnail or data does not fit; the object is then
  // unchanged.
  bool LoadFromFile(std::string_view name, bool loadData, bool loadThumbnail);
  // The same over the bytes of a file.
  bool LoadFromBytes(const uint8_t* bytes, size_t size, bool loadData, bool loadThumbnail);

  const std::array<uint8_t, kSaveHeaderSize>& Header() const { return header_; }
  // Text 1..5 of the header.
  std::string HeaderText(int index) const;
  double Date() const;
  bool Enciphered() const { return header_[16] != 0; }
  bool Compressed() const { return header_[17] != 0; }
  // The thumbnail as a bitmap file; empty when there is none.
  const std::vector<uint8_t>& Thumbnail() const { return thumbnail_; }
  // The game data; nullptr when there is none.
  TMemoryStream* Data() const { return data_.get(); }
  // Hands the data block to the caller, leaving none.
  std::unique_ptr<TMemoryStream> TakeData() { return std::move(data_); }

  // The save's current local date and time as days since 30 December 1899.
  static double CurrentDate();

 private:
  uint32_t seed_;
  std::array<uint8_t, kSaveHeaderSize> header_{};
  std::vector<uint8_t> thumbnail_;
  std::unique_ptr<TMemoryStream> data_;
};

// A Windows bitmap file of 15-bit pixels (5-5-5, rows bottom-up, each row
// padded to four bytes) of the picture.
std::vector<uint8_t> EncodeBitmap15(const TARGB8888& picture);

}  // namespace vnrun
