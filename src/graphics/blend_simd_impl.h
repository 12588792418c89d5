// Vector bodies of the pixel kernels, shared by the SSE2 and AVX2 builds.
// Included (inside an anonymous namespace) by blend_kernels_sse2.cpp and
// blend_kernels_avx2.cpp after they define the traits type V.
//
// Pixels are split into two vectors of 16-bit lanes: RB (blue, red of each
// pixel) and GA (green, alpha), so no byte shuffles are needed; the alpha of
// each pixel is copied into both of its lanes by 32-bit shifts. The products
// are exact in 16 bits: |d - x| * f <= 255 * 127, p * d <= 255 * 255 read as
// unsigned by the logical shift.
//
// Requires (V::reg, V::N pixels per vector):
//   Load, Store, Set32, Set16, Zero, And, Or, AndNot (~a & b), Add16, Sub16,
//   Mullo16, Srli16<k>, Srai16<k>, Slli16<k>, Srli32<k>, Slli32<k>, Min16,
//   Max16 (signed), MulhiU16, Sll16(reg, count), CmpEq32, AllOnes,
//   AlphaBoth (each pixel's high 16-bit lane copied into both of its lanes),
//   StoreNarrow16 (N values < 65536 as 16-bit), StoreNarrow16x2 (2N values), Store24 (N pixels, 3 bytes).

using R = typename V::reg;

struct TSplit {
  R rb, ga;
};

inline TSplit Split(R x) { return {V::And(x, V::Set32(0x00FF00FFu)), V::template Srli16<8>(x)}; }
inline R Join(const TSplit& p) { return V::Or(p.rb, V::template Slli16<8>(p.ga)); }
// Copies each pixel's alpha (the high lane of its GA pair) into both lanes.
inline R AlphaBoth(R ga) { return V::AlphaBoth(ga); }
inline R Mix(R x, R d, R f) { return V::Add16(x, V::template Srai16<7>(V::Mullo16(V::Sub16(d, x), f))); }
inline R Mul8(R x, R y) { return V::template Srli16<8>(V::Mullo16(x, y)); }

struct TConsts {
  TSplit mul, add;
};

// Splits a raw vector and runs the colour stage on it. The multiply is
// (c * m) >> 8 taken as the high half of (c << 8) * m, which saves the
// shifts of the split.
template <int Stage>
inline TSplit StageSplit(R x, const TConsts& c) {
  TSplit s;
  if (Stage & 1) {
    s.rb = V::MulhiU16(V::template Slli16<8>(x), c.mul.rb);
    s.ga = V::MulhiU16(V::And(x, V::Set32(0xFF00FF00u)), c.mul.ga);
  } else {
    s = Split(x);
  }
  if (Stage & 2) {
    const R m = V::Set16(255);
    s.rb = V::Min16(V::Add16(s.rb, c.add.rb), m);
    s.ga = V::Min16(V::Add16(s.ga, c.add.ga), m);
  }
  return s;
}

// Kernels whose result is x + (((d - x) * f) >> 7) against the untouched
// destination: f = 128 gives d exactly, which is how they skip pixels.
template <int Kernel>
constexpr bool kMixesTowardDestination = Kernel == 2 || Kernel == 4 || Kernel == 6 || Kernel == 7;

template <int Kernel>
inline R KernelOne(R s, R d, R a2, R f2, bool alphaLanes) {
  const R c255 = V::Set16(255);
  switch (Kernel) {
    case 2:
      return Mix(s, d, f2);
    case 3: {
      R p = Mul8(s, a2);
      return V::Min16(V::Sub16(V::Add16(p, d), Mul8(p, d)), c255);
    }
    case 4:
      return Mix(Mul8(s, d), d, f2);
    case 5: {
      if (alphaLanes) d = V::And(d, V::Set32(0x000000FFu));
      R x = V::Sub16(V::Max16(s, d), V::Min16(s, d));
      return Mix(x, d, f2);
    }
    case 6:
      return Mix(V::Max16(s, d), d, f2);
    case 7:
      return Mix(V::Min16(s, d), d, f2);
    case 8:
      return V::Min16(V::Add16(Mul8(s, a2), d), c255);
    case 9:
      return V::Max16(V::Sub16(d, Mul8(s, a2)), V::Zero());
    default:
      return s;
  }
}

// The kernel on split source pixels; skip (32-bit lanes, all ones where the
// destination must stay) may be null for the fills.
template <int Kernel, bool HasSkip>
inline R KernelPixels(TSplit s, R dRaw, R skip) {
  R res;
  if (Kernel == 1) {
    res = Join(s);
  } else {
    const TSplit d = Split(dRaw);
    R a2 = AlphaBoth(s.ga);
    // A skipped pixel takes alpha -1 (0xFFFF), so that f = 256 >> 1 = 128.
    // Only the mixing kernels take this path, and they use a2 for f alone.
    if (HasSkip && kMixesTowardDestination<Kernel>) a2 = V::Or(a2, skip);
    const R f2 = V::template Srli16<1>(V::Sub16(V::Set16(255), a2));
    TSplit out;
    out.rb = KernelOne<Kernel>(s.rb, d.rb, a2, f2, false);
    out.ga = KernelOne<Kernel>(s.ga, d.ga, a2, f2, true);
    res = Join(out);
  }
  if (HasSkip && !kMixesTowardDestination<Kernel>) res = V::Or(V::And(skip, dRaw), V::AndNot(skip, res));
  return res;
}

// One vector of the pipeline; a vector of transparent source pixels only
// is not even loaded from the destination.
template <int Stage, int Kernel>
inline void BlendVector(uint32_t* dst, const uint32_t* src, const TConsts& c) {
  const R sRaw = V::Load(src);
  const R skip = V::CmpEq32(V::And(sRaw, V::Set32(0xFF000000u)), V::Zero());
  if (V::AllOnes(skip)) return;
  V::Store(dst, KernelPixels<Kernel, true>(StageSplit<Stage>(sRaw, c), V::Load(dst), skip));
}

inline TConsts MakeConsts(uint32_t mulWord, uint32_t addWord) {
  return {Split(V::Set32(mulWord)), Split(V::Set32(addWord))};
}

template <int Stage, int Kernel>
void BlendRowV(uint32_t* dst, const uint32_t* src, int n, uint32_t mulWord, uint32_t addWord) {
  const TConsts c = MakeConsts(mulWord, addWord);
  int i = 0;
  for (; i + V::N <= n; i += V::N) BlendVector<Stage, Kernel>(dst + i, src + i, c);
  if (i < n) {
    alignas(32) uint32_t ts[V::N] = {}, td[V::N] = {};
    const int rest = n - i;
    std::memcpy(ts, src + i, rest * 4u);
    std::memcpy(td, dst + i, rest * 4u);
    BlendVector<Stage, Kernel>(td, ts, c);
    std::memcpy(dst + i, td, rest * 4u);
  }
}

template <int Kernel>
void FillRowV(uint32_t* out, const uint32_t* d, int n, uint32_t colour) {
  const TSplit s = Split(V::Set32(colour));
  int i = 0;
  for (; i + V::N <= n; i += V::N) V::Store(out + i, KernelPixels<Kernel, false>(s, V::Load(d + i), V::Zero()));
  if (i < n) {
    alignas(32) uint32_t t[V::N] = {};
    const int rest = n - i;
    std::memcpy(t, d + i, rest * 4u);
    V::Store(t, KernelPixels<Kernel, false>(s, V::Load(t), V::Zero()));
    std::memcpy(out + i, t, rest * 4u);
  }
}

void CopyRowV(uint32_t* dst, const uint32_t* src, int n) {
  int i = 0;
  if (dst > src && dst < src + n) {  // overlapping, copy backwards
    for (int j = n; j-- > 0;) dst[j] = src[j];
    return;
  }
  for (; i + V::N <= n; i += V::N) V::Store(dst + i, V::Load(src + i));
  for (; i < n; ++i) dst[i] = src[i];
}

void SetRowV(uint32_t* dst, int n, uint32_t colour) {
  const R c = V::Set32(colour);
  int i = 0;
  for (; i + V::N <= n; i += V::N) V::Store(dst + i, c);
  for (; i < n; ++i) dst[i] = colour;
}

// Generic driver for the per-pixel transforms of two inputs into one output.
template <class F>
inline void Rows2(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, F f) {
  int i = 0;
  for (; i + V::N <= n; i += V::N) V::Store(out + i, f(V::Load(a + i), V::Load(b + i)));
  if (i < n) {
    alignas(32) uint32_t ta[V::N] = {}, tb[V::N] = {};
    const int rest = n - i;
    std::memcpy(ta, a + i, rest * 4u);
    std::memcpy(tb, b + i, rest * 4u);
    V::Store(ta, f(V::Load(ta), V::Load(tb)));
    std::memcpy(out + i, ta, rest * 4u);
  }
}

void CrossfadeRowV(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int f) {
  const R f2 = V::Set16(static_cast<int16_t>(f));
  Rows2(out, a, b, n, [&](R x, R y) {
    TSplit p = Split(x), q = Split(y);
    return Join({Mix(p.rb, q.rb, f2), Mix(p.ga, q.ga, f2)});
  });
}

void RuleRowV(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int offset, int shift) {
  const R off = V::Set16(static_cast<int16_t>(offset));
  const R c255 = V::Set16(255);
  Rows2(out, a, b, n, [&](R x, R y) {
    TSplit p = Split(x), q = Split(y);
    R t = V::Sub16(AlphaBoth(p.ga), off);
    t = V::Min16(V::Max16(t, V::Zero()), c255);
    t = V::Min16(V::Sll16(t, shift), c255);
    const R f2 = V::template Srli16<1>(t);
    return Join({Mix(p.rb, q.rb, f2), Mix(p.ga, q.ga, f2)});
  });
}

void AverageRowV(uint32_t* dst, const uint32_t* src, int n) {
  const R m = V::Set32(0x7F7F7F7Fu);
  Rows2(dst, src, dst, n,
        [&](R s, R d) { return V::Add16(V::And(V::template Srli32<1>(s), m), V::And(V::template Srli32<1>(d), m)); });
}

void SetAlphaRowV(uint32_t* dst, int n, uint32_t alpha) {
  const R keep = V::Set32(0x00FFFFFFu), a = V::Set32(alpha << 24);
  Rows2(dst, dst, dst, n, [&](R x, R) { return V::Or(V::And(x, keep), a); });
}

void BlueToAlphaRowV(uint32_t* dst, const uint32_t* b, int n) {
  const R keep = V::Set32(0x00FFFFFFu);
  Rows2(dst, dst, b, n, [&](R x, R y) { return V::Or(V::And(x, keep), V::template Slli32<24>(y)); });
}

template <class F>
inline void SurfaceRow(uint8_t* out, const uint32_t* src, int n, int bytesPerPixel, F store) {
  int i = 0;
  for (; i + V::N <= n; i += V::N) store(out + i * bytesPerPixel, V::Load(src + i));
  if (i < n) {
    alignas(32) uint32_t t[V::N] = {};
    alignas(32) uint8_t o[V::N * 4] = {};
    const int rest = n - i;
    std::memcpy(t, src + i, rest * 4u);
    store(o, V::Load(t));
    std::memcpy(out + i * bytesPerPixel, o, static_cast<size_t>(rest) * bytesPerPixel);
  }
}

void ToSurface32V(uint8_t* out, const uint32_t* src, int n) {
  const R a = V::Set32(0xFF000000u);
  SurfaceRow(out, src, n, 4, [&](uint8_t* o, R x) { V::Store(reinterpret_cast<uint32_t*>(o), V::Or(x, a)); });
}

void ToSurface24V(uint8_t* out, const uint32_t* src, int n) {
  SurfaceRow(out, src, n, 3, [&](uint8_t* o, R x) { V::Store24(o, x); });
}

template <int GreenBits>
inline R Pack16(R x) {
  const R b = V::template Srli32<3>(V::And(x, V::Set32(0x000000F8u)));
  const R g =
      V::template Srli32<(8 - GreenBits) + 8 - 5>(V::And(x, V::Set32(GreenBits == 6 ? 0x0000FC00u : 0x0000F800u)));
  const R r = V::template Srli32<(GreenBits == 6 ? 8 : 9)>(V::And(x, V::Set32(0x00F80000u)));
  return V::Or(V::Or(b, g), r);
}

// Two vectors per step fill one whole register of 16-bit values.
template <int GreenBits>
void ToSurface16V(uint8_t* out, const uint32_t* src, int n) {
  int i = 0;
  for (; i + 2 * V::N <= n; i += 2 * V::N)
    V::StoreNarrow16x2(out + i * 2, Pack16<GreenBits>(V::Load(src + i)), Pack16<GreenBits>(V::Load(src + i + V::N)));
  SurfaceRow(out + i * 2, src + i, n - i, 2, [&](uint8_t* o, R x) { V::StoreNarrow16(o, Pack16<GreenBits>(x)); });
}
void ToSurface565V(uint8_t* out, const uint32_t* src, int n) { ToSurface16V<6>(out, src, n); }
void ToSurface555V(uint8_t* out, const uint32_t* src, int n) { ToSurface16V<5>(out, src, n); }

template <int Stage>
void FillStageV(TBlendRowFn (&row)[10]) {
  row[0] = nullptr;
  row[1] = &BlendRowV<Stage, 1>;
  row[2] = &BlendRowV<Stage, 2>;
  row[3] = &BlendRowV<Stage, 3>;
  row[4] = &BlendRowV<Stage, 4>;
  row[5] = &BlendRowV<Stage, 5>;
  row[6] = &BlendRowV<Stage, 6>;
  row[7] = &BlendRowV<Stage, 7>;
  row[8] = &BlendRowV<Stage, 8>;
  row[9] = &BlendRowV<Stage, 9>;
}

TBlendKernels MakeKernelsV(const char* name) {
  TBlendKernels k{};
  k.Name = name;
  FillStageV<0>(k.BlendRow[0]);
  FillStageV<1>(k.BlendRow[1]);
  FillStageV<2>(k.BlendRow[2]);
  FillStageV<3>(k.BlendRow[3]);
  k.FillRow[1] = &FillRowV<1>;
  k.FillRow[2] = &FillRowV<2>;
  k.FillRow[3] = &FillRowV<3>;
  k.FillRow[4] = &FillRowV<4>;
  k.FillRow[5] = &FillRowV<5>;
  k.FillRow[6] = &FillRowV<6>;
  k.FillRow[7] = &FillRowV<7>;
  k.FillRow[8] = &FillRowV<8>;
  k.FillRow[9] = &FillRowV<9>;
  k.CopyRow = &CopyRowV;
  k.SetRow = &SetRowV;
  k.CrossfadeRow = &CrossfadeRowV;
  k.RuleRow = &RuleRowV;
  k.AverageRow = &AverageRowV;
  k.SetAlphaRow = &SetAlphaRowV;
  k.BlueToAlphaRow = &BlueToAlphaRowV;
  k.ToSurface32 = &ToSurface32V;
  k.ToSurface24 = &ToSurface24V;
  k.ToSurface565 = &ToSurface565V;
  k.ToSurface555 = &ToSurface555V;
  return k;
}
