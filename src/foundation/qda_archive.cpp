/*
 * Reads one entry out of a QDA0 archive. QDALoadFromStream checks the header and reads the whole
 * entry table. It takes the first ID that matches case-insensitively and checks the entry against
 * the archive size. It returns the entry as a memory stream, expanded through ExpandBlocks when
 * the header's compression byte is 1. Structural problems and stream errors both come out as
 * EQDAError. QDALoadFromFile first resolves a relative game name to a loose file, then opens it.
 */
#include "foundation/qda_archive.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "foundation/bpe.h"
#include "foundation/foundation_texts.h"
#include "foundation/loose_files.h"
#include "foundation/sjis.h"

namespace vnrun {

namespace {

constexpr size_t kHeaderSize = 256;
// An entry is three u32 fields and a 256-byte ID: 12 + 256 = 268 bytes.
constexpr size_t kEntrySize = 268;
constexpr size_t kIdSize = 256;
using foundation_msg::kNoSuchIdAfter;
using foundation_msg::kNoSuchIdBefore;

[[noreturn]] void Fail(const std::string& message) { throw EQDAError(message); }

// Expands one entry's run of byte-pair blocks (pair table runs, u32 packed
// length, packed bytes) into exactly expandedSize bytes.
std::unique_ptr<TMemoryStream> ExpandBlocks(const uint8_t* in, size_t inSize, uint32_t expandedSize) {
  // Checked before any work, so the stated size can never exceed the byte-pair limit.
  if (expandedSize > kBPEMaxExpandedSize) Fail("QDA: entry too large");
  // The stated size is only trusted as a bound: memory grows with the data
  // actually produced.
  std::vector<uint8_t> dst;
  // The reservation is capped by the input size, so a false huge expandedSize costs little. For
  // example, 1000 input bytes reserve at most 8096.
  dst.reserve(std::min<size_t>(expandedSize, inSize * 4 + 4096));
  size_t pos = 0;
  std::array<uint8_t, 256> left{}, right{};
  // Every pair-table byte is read through next, which throws instead of running past the input.
  auto next = [&]() -> uint8_t {
    if (pos >= inSize) Fail("QDA: truncated block");
    return in[pos++];
  };
  // Each block starts with an identity table: a code maps to itself, meaning a literal, until the
  // block's table gives it a pair.
  while (pos < inSize) {
    for (int i = 0; i < 256; ++i) left[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    unsigned code = 0;
    while (code < 256) {
      // A count of 127 or less reads count + 1 entries from the current code. A larger count skips
      // count - 127 codes, which stay literals, then reads one entry. Each entry is a left byte,
      // plus a right byte when left differs from the code. For example, 130 at code 0 skips codes
      // 0..2 and reads code 3.
      unsigned count = next();
      if (count > 127) {
        code += count - 127;
        count = 0;
        if (code > 256) Fail("QDA: bad pair table");
        if (code == 256) break;
      }
      for (unsigned k = 0; k <= count; ++k, ++code) {
        if (code > 255) Fail("QDA: bad pair table");
        left[code] = next();
        if (left[code] != code) right[code] = next();
      }
    }
    // After the table come a u32 packed length and that many packed bytes, both checked to lie
    // inside the input.
    if (inSize - pos < 4) Fail("QDA: truncated block");
    uint32_t packed = LoadU32LE(in + pos);
    pos += 4;
    if (packed > inSize - pos) Fail("QDA: truncated block");
    const uint8_t* src = in + pos;
    pos += packed;
    std::array<uint8_t, 256> stack;
    size_t depth = 0;
    size_t s = 0;
    // Expansion uses an explicit stack. A pair pushes right then left, so left expands first; a
    // literal goes straight to the output.
    while (depth > 0 || s < packed) {
      uint8_t c = depth > 0 ? stack[--depth] : src[s++];
      if (left[c] == c) {
        // The output may never pass expandedSize, so a table that expands too far stops at the
        // stated size.
        if (dst.size() >= expandedSize) Fail("QDA: data larger than stated");
        dst.push_back(c);
      } else {
        // The 256 stack slots bound the nesting depth. A table that nests deeper is refused as
        // bad.
        if (depth + 2 > stack.size()) Fail("QDA: bad pair table");
        stack[depth++] = right[c];
        stack[depth++] = left[c];
      }
    }
  }
  // Short output is also an error, so the result is always exactly expandedSize bytes.
  if (dst.size() != expandedSize) Fail("QDA: data smaller than stated");
  return std::make_unique<TMemoryStream>(std::move(dst));
}

}  // namespace

std::unique_ptr<TMemoryStream> QDALoadFromStream(TStream& archive, std::string_view id) {
  try {
    int64_t size = archive.Size();
    archive.SetPosition(0);
    if (size < static_cast<int64_t>(kHeaderSize)) Fail("QDA: not a QDA0 archive");
    uint8_t header[kHeaderSize];
    archive.ReadBuffer(header, kHeaderSize);
    // Bytes 4..7 must read QDA0. Byte 0 is the compression flag and bytes 8..11 hold the entry
    // count.
    if (std::string_view(reinterpret_cast<const char*>(header) + 4, 4) != "QDA0") Fail("QDA: not a QDA0 archive");
    bool compressed = header[0] == 1;
    uint64_t count = LoadU32LE(header + 8);
    // The count is bounded by what the file can hold. A 10000-byte archive allows (10000 - 256) /
    // 268 = 36 entries, so the table allocation never exceeds the archive.
    if (count > static_cast<uint64_t>(size - static_cast<int64_t>(kHeaderSize)) / kEntrySize)
      Fail("QDA: entry table larger than the archive");

    std::string wanted = LowerCaseMBCS(id);
    bool found = false;
    uint32_t offset = 0, stored = 0, expanded = 0;
    std::vector<uint8_t> table(static_cast<size_t>(count) * kEntrySize);
    if (!table.empty()) archive.ReadBuffer(table.data(), table.size());
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = table.data() + i * kEntrySize;
      const char* raw = reinterpret_cast<const char*>(e + 12);
      size_t len = 0;
      while (len < kIdSize && raw[len] != '\0') ++len;
      if (LowerCaseMBCS(std::string_view(raw, len)) != wanted) continue;
      offset = LoadU32LE(e);
      stored = LoadU32LE(e + 4);
      expanded = LoadU32LE(e + 8);
      // The first match decides; one at offset 0 would be the header
      // itself and counts as absent.
      found = offset != 0;
      break;
    }
    if (!found) Fail(std::string(kNoSuchIdBefore) + std::string(id) + kNoSuchIdAfter);

    // A compressed archive reads the stored size and expands it to the expanded size. A plain
    // archive reads the expanded size directly.
    uint32_t need = compressed ? stored : expanded;
    // Checked in 64 bits before seeking, so the offset plus the read size cannot pass the end of
    // the archive.
    if (offset > static_cast<uint64_t>(size) || need > static_cast<uint64_t>(size) - offset)
      Fail("QDA: entry lies outside the archive");
    archive.SetPosition(offset);
    if (compressed) {
      std::vector<uint8_t> packed(need);
      if (need) archive.ReadBuffer(packed.data(), need);
      return ExpandBlocks(packed.data(), packed.size(), expanded);
    }
    auto out = std::make_unique<TMemoryStream>();
    out->SetSize(need);
    if (need) archive.ReadBuffer(out->Memory(), need);
    out->SetPosition(0);
    return out;
  } catch (const EStreamError& e) {
    throw EQDAError(std::string("QDA: ") + e.what());
  }
}

std::unique_ptr<TMemoryStream> QDALoadFromFile(const std::string& fileName, std::string_view id) {
  // A game-relative name is found like any loose file, in any letter case.
  std::string path = fileName;
  // A name starting with '/' is used as given. Any other name is looked up first and falls back to
  // itself when nothing resolves.
  if (!fileName.empty() && fileName.front() != '/') {
    std::string loose = ResolveLooseFile(fileName);
    if (!loose.empty()) path = loose;
  }
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, TFileStream::TMode::Read);
  } catch (const EStreamError&) {
    throw EQDAError(std::string("QDA: cannot open ") + fileName);
  }
  return QDALoadFromStream(*file, id);
}

}  // namespace vnrun
