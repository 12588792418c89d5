/*
 * Animates the camera in integers: SetTarget rounds a move's goals to whole pixels and thousandths
 * and takes each value's start from where it is now, Advance turns elapsed time into t in 0..1024
 * and sets every current value through Ease, and the record functions write and read all values
 * little-endian at fixed offsets. The power table is built on first use and shared afterwards.
 */
#include "graphics/camera.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/random_table.h"
#include "foundation/stream.h"

namespace vnrun {

namespace {

// The nearest integer, halves to the even neighbour, saturated.
int32_t Nearest(double v) {
  if (!(v == v)) return 0;
  v = std::nearbyint(v);
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// (t ^ 2.4) / 16384 for t in 0..1024: 1024 at 1024, so the curves meet their
// ends. Kept in a table: the camera eases every frame.
const std::array<int32_t, 1025>& PowerCurve() {
  static const auto table = [] {
    std::array<int32_t, 1025> t{};
    // 1024 ^ 2.4 is 2 ^ 24, and 2 ^ 24 / 16384 is 1024; t = 512 gives about 3178689 / 16384,
    // stored as 194.
    for (int i = 0; i <= 1024; ++i) t[static_cast<size_t>(i)] = Nearest(std::pow(double(i), 2.4) / 16384.0);
    return t;
  }();
  return table;
}

// Weight w out of 1024 goes to b. Products are 64-bit and the quotient truncates toward zero:
// Blend(0, 10, 512) is 5 and Blend(0, -3, 512) is -1.
int32_t Blend(int32_t a, int32_t b, int32_t w) { return Saturate(((1024 - int64_t{w}) * a + int64_t{w} * b) / 1024); }

}  // namespace

int32_t TCamera::Ease(int32_t a, int32_t b, uint8_t mode, int32_t t) {
  t = std::clamp(t, 0, 1024);
  const auto& curve = PowerCurve();
  switch (mode) {
    case 0:
      return t < 1024 ? a : b;
    case 3:
      // Starts fast and slows down: at t = 512 the weight is 1024 - curve[512] = 830, where mode 4
      // below gives 194.
      return Blend(a, b, 1024 - curve[static_cast<size_t>(1024 - t)]);
    case 4:
      return Blend(a, b, curve[static_cast<size_t>(t)]);
    case 6: {
      const int32_t w = curve[static_cast<size_t>(1024 - t)];
      // Weights a and b as mode 3 does, since w is a's share here. The random offset shrinks
      // linearly with the time left and is 0 at t = 1024.
      const int64_t jitter = (int64_t{1024 - t} * TableRandom(-40)) / 1024;
      return Saturate((int64_t{w} * a + (1024 - int64_t{w}) * b) / 1024 + jitter);
    }
    default:
      return Saturate(((1024 - int64_t{t}) * a + int64_t{t} * b) / 1024);
  }
}

void TCamera::Reset() {
  x_ = y_ = zoomX_ = zoomY_ = angle_ = TValue{};
  elapsed_ = duration_ = 0;
  mode_ = 1;
  SetTarget(0, 0, 0, 1.0, 1.0, 0);
}

void TCamera::SetTarget(int32_t duration, double x, double y, double zoomX, double zoomY, double angle) {
  const int32_t nx = Nearest(x), ny = Nearest(y);
  const int32_t nzx = std::max(1, Nearest(zoomX * 1000.0)), nzy = std::max(1, Nearest(zoomY * 1000.0));
  const int32_t na = Nearest(angle * 1000.0);
  TValue* values[] = {&x_, &y_, &zoomX_, &zoomY_, &angle_};
  const int32_t targets[] = {nx, ny, nzx, nzy, na};
  for (int i = 0; i < 5; ++i) {
    // Start is the current value, so a move set while another runs begins from where the camera is
    // now. With duration 0 the start, current and target values are all equal.
    if (duration == 0) values[i]->Current = targets[i];
    values[i]->Start = values[i]->Current;
    values[i]->Target = targets[i];
  }
  elapsed_ = 0;
  duration_ = duration;
}

void TCamera::Advance(int32_t dt) {
  // The sum is taken in 64 bits and capped at the duration. With duration 300 and elapsed 150, t =
  // 150 * 1024 / 300 = 512. A duration of 0 or less gives t = 1024 at once.
  elapsed_ = static_cast<int32_t>(std::min<int64_t>(int64_t{elapsed_} + dt, duration_));
  const int32_t t = duration_ >= 1 ? static_cast<int32_t>(int64_t{elapsed_} * 1024 / duration_) : 1024;
  if (t == 1024 && mode_ != 6) {
    // At the end every curve is at its target; only the shake still draws
    // its (zero-weighted) random numbers.
    for (TValue* v : {&x_, &y_, &zoomX_, &zoomY_, &angle_}) v->Current = v->Target;
    return;
  }
  x_.Current = Ease(x_.Start, x_.Target, mode_, t);
  y_.Current = Ease(y_.Start, y_.Target, mode_, t);
  // The shake moves the position only.
  const uint8_t other = mode_ == 6 ? 1 : mode_;
  zoomX_.Current = Ease(zoomX_.Start, zoomX_.Target, other, t);
  zoomY_.Current = Ease(zoomY_.Start, zoomY_.Target, other, t);
  angle_.Current = Ease(angle_.Start, angle_.Target, other, t);
}

void TCamera::SaveToStream(TStream& stream) const {
  uint8_t r[kRecordSize] = {};
  // Elapsed, duration and a single mode byte at 32 come after the position fields, so zoom and
  // angle sit at offsets 33 to 68. The rest of the 161 bytes stays zero.
  StoreU32LE(r + 0, static_cast<uint32_t>(x_.Current));
  StoreU32LE(r + 4, static_cast<uint32_t>(y_.Current));
  StoreU32LE(r + 8, static_cast<uint32_t>(x_.Start));
  StoreU32LE(r + 12, static_cast<uint32_t>(y_.Start));
  StoreU32LE(r + 16, static_cast<uint32_t>(x_.Target));
  StoreU32LE(r + 20, static_cast<uint32_t>(y_.Target));
  StoreU32LE(r + 24, static_cast<uint32_t>(elapsed_));
  StoreU32LE(r + 28, static_cast<uint32_t>(duration_));
  r[32] = mode_;
  StoreU32LE(r + 33, static_cast<uint32_t>(zoomX_.Current));
  StoreU32LE(r + 37, static_cast<uint32_t>(zoomY_.Current));
  StoreU32LE(r + 41, static_cast<uint32_t>(zoomX_.Start));
  StoreU32LE(r + 45, static_cast<uint32_t>(zoomY_.Start));
  StoreU32LE(r + 49, static_cast<uint32_t>(zoomX_.Target));
  StoreU32LE(r + 53, static_cast<uint32_t>(zoomY_.Target));
  StoreU32LE(r + 57, static_cast<uint32_t>(angle_.Current));
  StoreU32LE(r + 61, static_cast<uint32_t>(angle_.Start));
  StoreU32LE(r + 65, static_cast<uint32_t>(angle_.Target));
  stream.WriteBuffer(r, sizeof r);
}

void TCamera::LoadFromStream(TStream& stream) {
  uint8_t r[kRecordSize];
  // The whole record is read before any member is assigned, so if ReadBuffer throws the camera
  // keeps its old state.
  stream.ReadBuffer(r, sizeof r);
  auto i32 = [&](int offset) { return static_cast<int32_t>(LoadU32LE(r + offset)); };
  // A zero zoom field loads as 1000 (factor 1.0), so an all-zero zoom block never gives a zero
  // zoom.
  auto zoom = [&](int offset) { return i32(offset) == 0 ? 1000 : i32(offset); };
  x_ = {i32(0), i32(8), i32(16)};
  y_ = {i32(4), i32(12), i32(20)};
  elapsed_ = i32(24);
  duration_ = i32(28);
  mode_ = r[32];
  zoomX_ = {zoom(33), zoom(41), zoom(49)};
  zoomY_ = {zoom(37), zoom(45), zoom(53)};
  angle_ = {i32(57), i32(61), i32(65)};
}

}  // namespace vnrun
