/*
 * Drives the single table-driven generator. The table is filled either from the platform generator
 * or from a stream. Each TableRandom call first advances the shared index, wrapping at 1024, then
 * maps the entry there into the requested range.
 */
#include "foundation/random_table.h"

#include <array>
#include <random>

#include "foundation/stream.h"

namespace vnrun {

namespace {

using TRandomTable = TRandomTableState;

TRandomTable& Table() { return RandomTableState(); }

}  // namespace

void RandomTableFill() {
  std::random_device device;
  std::mt19937 generator(device());
  std::uniform_int_distribution<int32_t> dist(0, 0x7FFFFFFE);
  TRandomTable& t = Table();
  for (auto& e : t.entries) e = dist(generator);
  t.index = 0;
}

bool RandomTableLoad(TStream* stream) {
  // The size check comes before the read, so a short stream leaves the table and index untouched.
  if (!stream || stream->Remaining() < 4 * kRandomTableSize) return false;
  std::array<uint8_t, 4 * kRandomTableSize> raw;
  if (stream->Read(raw.data(), raw.size()) != raw.size()) return false;
  TRandomTable& t = Table();
  for (int i = 0; i < kRandomTableSize; ++i) t.entries[i] = static_cast<int32_t>(LoadU32LE(raw.data() + 4 * i));
  t.index = 0;
  return true;
}

// Masking by 1023 works because the size is a power of two: -1 becomes 1023.
void RandomTableSetIndex(int32_t index) { Table().index = index & (kRandomTableSize - 1); }
int32_t RandomTableIndex() { return Table().index; }
int32_t RandomTableEntry(int index) { return Table().entries[static_cast<unsigned>(index) & (kRandomTableSize - 1)]; }

int32_t TableRandom(int32_t n) {
  TRandomTable& t = Table();
  t.index = (t.index + 1) & (kRandomTableSize - 1);
  if (n == 0) return 0;
  const int32_t entry = t.entries[t.index];
  // Here m is 2^31, and the result runs from -2^30 to 2^30 - 1.
  if (n == INT32_MIN) [[unlikely]] {
    // -n does not fit 32 bits.
    const int64_t m = -static_cast<int64_t>(n);
    int64_t r = entry % m;
    if (r < 0) r += m;
    return static_cast<int32_t>(r - m / 2);
  }
  const int32_t m = n > 0 ? n : -n;
  // For example, n = -10 gives m = 10. An entry of -23 gives -3, plus 10 is 7, minus 5 is 2.
  int32_t r = entry % m;
  if (r < 0) r += m;
  if (n < 0) r -= m / 2;
  return r;
}

}  // namespace vnrun
