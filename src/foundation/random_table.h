// The table-driven random generator: 1024 entries and an index. A game that
// ships "system\etc\RandomTable.dat" draws the same sequence on every run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vnrun {

class TStream;

inline constexpr int kRandomTableSize = 1024;
inline constexpr const char* kRandomTableName = "system\\etc\\RandomTable.dat";

// Fills the table with values 0..0x7FFFFFFE from the platform generator and
// sets the index to 0.
void RandomTableFill();
// Reads 1024 little-endian i32 entries from the stream and sets the index to
// 0. False (the table unchanged) without a stream or when it holds fewer than
// 4096 bytes from its position.
bool RandomTableLoad(TStream* stream);
// The index, taken modulo 1024.
void RandomTableSetIndex(int32_t index);
int32_t RandomTableIndex();
int32_t RandomTableEntry(int index);

// Advances the index, then draws from the entry there: n = 0 gives 0; n > 0
// gives 0..n-1; n < 0 gives a value centred on 0, from -(|n| div 2) to
// |n| - 1 - |n| div 2 (-10 gives -5..4). Negative entries of a shipped table
// count from the top, so the ranges hold for every table.
int32_t TableRandom(int32_t n);

// The table and its index. Every layer whose curve jitters draws from it at
// every pass, so the float draw below stays inline.
struct TRandomTableState {
  std::array<int32_t, kRandomTableSize> entries{};
  int32_t index = 0;
};
inline TRandomTableState& RandomTableState() {
  static TRandomTableState table;  // constant-initialised: no guard on the hot path
  return table;
}

// The whole number TableRandomFloat draws, from the entry after index, which
// it advances: a caller that draws several keeps the index at hand.
inline int32_t TableRandomFloatDraw(const TRandomTableState& t, int32_t& index) {
  constexpr int32_t kRange = 0xFFFFFF;
  index = (index + 1) & (kRandomTableSize - 1);
  const int32_t r = t.entries[static_cast<size_t>(index)] % kRange;
  return r < 0 ? r + kRange : r;
}

// TableRandom(0xFFFFFF) * x / 16777215: 0 <= result < x for x > 0. The
// modulus is a constant the compiler turns into a multiplication.
inline double TableRandomFloat(double x) {
  TRandomTableState& t = RandomTableState();
  return TableRandomFloatDraw(t, t.index) * x / 16777215.0;
}

}  // namespace vnrun
