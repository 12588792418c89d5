/*
 * Keeps the label log as a hash table from names to four little-endian bytes, and the file-view
 * patterns as one byte block: a flag byte followed by 16-byte fields. CountFileView joins the two.
 * When a normalised name contains a pattern, its count is read with Get and stored again with a
 * forced Add.
 */
#include "script/label_log.h"

#include <algorithm>
#include <cstring>

#include "foundation/sjis.h"
#include "foundation/stream.h"

namespace vnrun {

bool TLabelLog::Add(std::string_view key, int32_t value, bool force) {
  if (key.empty()) return false;
  if (!force) {
    uint8_t stored[4];
    // Without force the value can only rise. Example: with 12 stored, Add(…, 10) gives false and
    // Add(…, 15) stores 15.
    if (table_.Find(key, stored, sizeof stored) && static_cast<int32_t>(LoadU32LE(stored)) >= value) return false;
  }
  uint8_t bytes[4];
  StoreU32LE(bytes, static_cast<uint32_t>(value));
  return table_.Add(key, bytes, sizeof bytes);
}

int32_t TLabelLog::Get(std::string_view key) const {
  uint8_t bytes[4];
  if (key.empty() || !table_.Find(key, bytes, sizeof bytes)) return -1;
  return static_cast<int32_t>(LoadU32LE(bytes));
}

bool TLabelLog::SaveToStream(TStream& stream) const { return table_.SaveToStream(&stream); }

bool TLabelLog::LoadFromStream(TStream& stream) {
  // Any hash-table or stream error from a damaged block is caught. The table is then cleared, so a
  // partly loaded log is never used.
  try {
    if (table_.LoadFromStream(stream)) return true;
  } catch (const EHashTableError&) {
  } catch (const EStreamError&) {
  }
  table_.Clear();
  return false;
}

std::string TFilePatternBlock::Pattern(int index) const {
  if (index < 0 || index >= kFilePatternCount) return {};
  // The 1 skips the flag byte, so pattern 2 starts at byte 33. A length byte above 15 is capped.
  const uint8_t* field = Bytes.data() + 1 + index * 16;
  size_t len = std::min<size_t>(field[0], kFilePatternMax);
  return std::string(reinterpret_cast<const char*>(field + 1), len);
}

void TFilePatternBlock::SetPattern(int index, std::string_view text) {
  if (index < 0 || index >= kFilePatternCount) return;
  uint8_t* field = Bytes.data() + 1 + index * 16;
  // The whole field is zeroed so that bytes from a longer earlier pattern do not remain.
  std::memset(field, 0, 16);
  size_t len = std::min(text.size(), kFilePatternMax);
  field[0] = static_cast<uint8_t>(len);
  if (len != 0) std::memcpy(field + 1, text.data(), len);
}

bool CountFileView(TLabelLog& log, const TFilePatternBlock& patterns, std::string_view name) {
  if (patterns.Off() || name.empty()) return false;
  const std::string key = NormalizeName(name);
  // rfind with position 0 is a prefix test.
  if (key.rfind("system\\", 0) == 0 || key.rfind("$$$", 0) == 0) return false;
  for (int i = 0; i < kFilePatternCount; ++i) {
    const std::string p = patterns.Pattern(i);
    // The first matching pattern wins, so each opening counts once however many patterns match.
    if (p.empty() || key.find(p) == std::string::npos) continue;
    // Worked in 64 bits so a stored INT32_MAX cannot overflow. An absent name has Get return -1,
    // so its first count is 0, which the clamp raises to 1.
    int64_t count = int64_t{log.Get(key)} + 1;
    count = std::clamp<int64_t>(count, 1, kFileViewCountMax);
    return log.Add(key, static_cast<int32_t>(count), true);
  }
  return false;
}

}  // namespace vnrun
