// The evaluation of a plan at a time, SSE2 and plain, and the helpers both
// share; the layer pass takes the SSE2 evaluation inline, sparing a call per
// moving layer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/easing.h"
#include "foundation/random_table.h"
#include "graphics/animation_curve.h"
#include "graphics/animation_plan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vnrun::abmp::plan_eval {

inline void StoreFloat(TABMPDrawState& st, uint16_t offset, float v) {
  std::memcpy(reinterpret_cast<unsigned char*>(&st) + offset, &v, sizeof v);
}

inline void StoreInt(TABMPDrawState& st, uint16_t offset, int32_t n) {
  std::memcpy(reinterpret_cast<unsigned char*>(&st) + offset, &n, sizeof n);
}

inline void StoreWhole(TABMPDrawState& st, uint16_t offset, bool time, double v) {
  StoreInt(st, offset, time ? RoundSat(v) : ClampByte(v));
}

// Makes the curve slots of a plan hold its curves at the cache's progress; the lanes
// then read them straight from the cache.
inline void FindCurves(const TLayerPlan& plan, TCurveCache& cache) {
  for (int i = 0; i < plan.CurveCount; ++i)
    cache.Find(plan.CurveSlots[static_cast<size_t>(i)], plan.CurveIds[static_cast<size_t>(i)]);
}

// The channels of a colour (blue, green, red) in 16-bit fields of one word.
constexpr uint64_t SpreadRgb(uint32_t c) {
  return static_cast<uint64_t>(c & 0xFF) | static_cast<uint64_t>(c & 0xFF00) << 8 |
         static_cast<uint64_t>(c & 0xFF0000) << 16;
}

// ARGBLerp's colour channels (the caller drops the alpha byte) of colours
// spread by SpreadRgb, inline: a moving colour asks for one at every pass.
// No field's sum passes 255 * 255, and the quotient by 255 of such a sum v
// is (v + 1 + (v >> 8)) >> 8 exactly.
inline uint32_t LerpRgb(uint64_t a, uint64_t b, int t) {
  constexpr uint64_t kLow = 0x000000FF00FF00FFull, kOne = 0x0000000100010001ull;
  uint64_t v = a * static_cast<uint64_t>(255 - t) + b * static_cast<uint64_t>(t);
  v = ((v + kOne + ((v >> 8) & kLow)) >> 8) & kLow;
  return static_cast<uint32_t>((v & 0xFF) | ((v >> 8) & 0xFF00) | ((v >> 16) & 0xFF0000));
}

// The weighted sum of a moving colour's channels, one by one.
inline uint32_t SumColour(const TLayerPlan::TColour& c, const TCurveCache& g) {
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const double a = c.K[1][ch];
    double v = a;
    if (!(c.Stays & (1 << ch))) {
      const double* w = g.WeightsFrom(c.Weights[ch]);
      v = w[0] * c.K[0][ch] + w[1] * a + w[2] * c.K[2][ch] + w[3] * c.K[3][ch];
      if (!std::isfinite(v)) v = a;
    }
    out |= static_cast<uint32_t>(ClampByte(v)) << (8 * ch);
  }
  return out;
}

// The weight of the second colour in the straight blends of the moving
// colours: CurveColour's, on the colour group's curve.
inline int ColourWeight(const TLayerPlan& plan, const TCurveCache& g, double p) {
  if (plan.ColourCurve == 1) return ClampByte(p * 255);
  // The ease of 0 to 255, as the curve's straight blend gives it (curves 3
  // and 4).
  const double e = g.Ease(plan.ColourSlot), from = 0, to = 255;
  return ClampByte(from * (1 - e) + to * e);
}

inline void StoreColour(TABMPDrawState& st, const TLayerPlan::TColour& c, uint32_t v) {
  StoreInt(st, c.Offset, static_cast<int32_t>(v));
}

// The stepped straight lines.
inline void EvaluateOthers(const TLayerPlan& plan, const TLayerPlan::TOther* o, int count, double p, double* values) {
  for (const TLayerPlan::TOther* end = o + count; o != end; ++o)
    values[o->Slot] = EaseCurve(plan.StrengthFactors[o->Curve], p, o->B, o->A);
}

inline void StoreInts(const TLayerPlan& plan, const double* values, TABMPDrawState& st) {
  for (int i = 0; i < plan.Ints; ++i) {
    StoreWhole(st, plan.IntOffset[i], plan.IntTimes & (1 << i), values[plan.IntSlot[i]]);
  }
}

#if defined(__SSE2__)

// SumColour with the blue and green channels in one register and red in
// another: the same products and sums in the same order, then ClampByte as
// the truncation of min(v, 255) + 0.5 where v > 0 (the same integer: below
// 255 the minimum is v itself, and 255.5 truncates to 255).
inline uint32_t SumColourSse2(const TLayerPlan::TColour& c, const TCurveCache& g) {
  const double* w0 = g.WeightsFrom(c.Weights[0]);
  const double* w1 = g.WeightsFrom(c.Weights[1]);
  const double* w2 = g.WeightsFrom(c.Weights[2]);
  const __m128d zero = _mm_setzero_pd();
  auto sum = [&c, zero](__m128d wk0, __m128d wk1, __m128d wk2, __m128d wk3, int ch, bool pair, __m128d moves) {
    auto keys = [&c, ch, pair](int j) { return pair ? _mm_loadu_pd(&c.K[j][ch]) : _mm_load1_pd(&c.K[j][ch]); };
    const __m128d a = keys(1);
    __m128d v = _mm_mul_pd(wk0, keys(0));
    v = _mm_add_pd(v, _mm_mul_pd(wk1, a));
    v = _mm_add_pd(v, _mm_mul_pd(wk2, keys(2)));
    v = _mm_add_pd(v, _mm_mul_pd(wk3, keys(3)));
    const __m128d keep = _mm_and_pd(moves, _mm_cmpeq_pd(_mm_sub_pd(v, v), zero));
    v = _mm_or_pd(_mm_and_pd(keep, v), _mm_andnot_pd(keep, a));
    const __m128d rounded = _mm_add_pd(_mm_min_pd(v, _mm_set1_pd(255.0)), _mm_set1_pd(0.5));
    return _mm_and_si128(_mm_cvttpd_epi32(rounded),
                         _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(v, zero)), _MM_SHUFFLE(3, 3, 2, 0)));
  };
  const __m128d moves01 = _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(c.Moves01)));
  const __m128d moves2 = _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(c.Moves2)));
  const __m128i bg = sum(_mm_set_pd(w1[0], w0[0]), _mm_set_pd(w1[1], w0[1]), _mm_set_pd(w1[2], w0[2]),
                         _mm_set_pd(w1[3], w0[3]), 0, true, moves01);
  const __m128i r =
      sum(_mm_set1_pd(w2[0]), _mm_set1_pd(w2[1]), _mm_set1_pd(w2[2]), _mm_set1_pd(w2[3]), 2, false, moves2);
  const auto blue = static_cast<uint32_t>(_mm_cvtsi128_si32(bg));
  const auto green = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(bg, 1)));
  const auto red = static_cast<uint32_t>(_mm_cvtsi128_si32(r));
  return blue | green << 8 | red << 16;
}

// TableRandomFloatDraw of two entries, as doubles: the remainder by
// 0xFFFFFF as e - q 0xFFFFFF, q the truncated quotient, made non-negative.
// Every step is exact: the quotient of two whole numbers below 2^31 is
// never rounded across a whole number (its distance from one is at least
// 1 / 0xFFFFFF, far above its rounding error), and the products and
// differences are whole numbers below 2^53.
inline __m128d TableRandomFloatDrawSse2(int32_t entry0, int32_t entry1) {
  const __m128d range = _mm_set1_pd(16777215.0);
  const __m128d e = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, entry1, entry0));
  const __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_div_pd(e, range)));
  const __m128d r = _mm_sub_pd(e, _mm_mul_pd(q, range));
  return _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), range));
}

// LerpRgb in 16-bit lanes: no product or sum passes 16 bits.
inline uint32_t LerpRgbSse2(const TLayerPlan::TColour& c, int t) {
  const __m128i ab = _mm_set_epi64x(static_cast<int64_t>(c.SpreadB), static_cast<int64_t>(c.SpreadA));
  const __m128i weights =
      _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(255 - t)), _mm_set1_epi16(static_cast<int16_t>(t)));
  __m128i v = _mm_mullo_epi16(ab, weights);
  v = _mm_add_epi16(v, _mm_unpackhi_epi64(v, v));
  v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) & 0xFFFFFF;
}

// The keys of the float fields are 16-bit whole numbers, and the eases of
// the straight blends lie in 0..1 and the sums fall back to a where they are
// not finite: their values, quotients and jitters are finite and far inside
// SafeFloat's bounds, so the pass converts them without its tests. (The
// values the others put in their slots keep them.)
template <class T>
constexpr bool kShortKeys = std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>;
static_assert(kShortKeys<decltype(TABMPKeyFrame::Src)::value_type> &&
              kShortKeys<decltype(TABMPKeyFrame::Src2)::value_type> &&
              kShortKeys<decltype(TABMPKeyFrame::Rect)::value_type> && kShortKeys<decltype(TABMPKeyFrame::Depth)> &&
              kShortKeys<decltype(TABMPKeyFrame::Rotation)> && kShortKeys<decltype(TABMPKeyFrame::Angle2)> &&
              kShortKeys<decltype(TABMPKeyFrame::Angle3)> && kShortKeys<decltype(TABMPKeyFrame::Factor)>);

// The pairs (or fields) of one step, from first to past the last; planning
// makes no step without them, so the loops over them skip the test for none.
template <class TPair>
struct TPairs {
  const TPair* First;
  const TPair* Last;
  const TPair* begin() const { return First; }
  const TPair* end() const { return Last; }
};
template <class TPair>
TPairs<TPair> PairsOf(const TLayerPlan& plan, const TLayerPlan::TStep& step) {
  const TPair* first = plan.At<TPair>(step.At);
  const TPair* last = plan.At<TPair>(step.End);
  if (first == last) __builtin_unreachable();
  return {first, last};
}

[[gnu::always_inline]] inline void EvaluateSse2(const TLayerPlan& plan, float t, TCurveCache& cache,
                                                TABMPDrawState& st) {
  if (plan.StepCount == 0) return;
  const double p = cache.Progress(plan.Time, plan.NextTime, t);
  FindCurves(plan, cache);
  const TCurveCache& g = cache;
  // Every slot below the count is written before it is read.
  alignas(16) double values[TLayerPlan::kMostFields + 2];
  const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
  auto put = [&values](const uint8_t* slots, __m128d v) {
    _mm_storel_pd(&values[slots[0]], v);
    _mm_storeh_pd(&values[slots[1]], v);
  };
  // SafeFloat of two lanes (of a quotient by a divisor only where some
  // divisor is not 1: a quotient by 1 is the value itself), stored.
  auto store = [&st, zero](__m128d v, const uint8_t* divisor, bool divides, const uint16_t* offset) {
    if (divides) v = _mm_div_pd(v, _mm_set_pd(TLayerPlan::kDivisors[divisor[1]], TLayerPlan::kDivisors[divisor[0]]));
    const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(v, v), zero);
    v = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-1e9)), _mm_set1_pd(1e9));
    const __m128 mask = _mm_castpd_ps(finite);
    const __m128 f = _mm_and_ps(_mm_cvtpd_ps(v), _mm_shuffle_ps(mask, mask, _MM_SHUFFLE(2, 2, 2, 0)));
    StoreFloat(st, offset[0], _mm_cvtss_f32(f));
    StoreFloat(st, offset[1], _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1)));
  };
  // The same for values that need no tests (see kShortKeys).
  auto storeShort = [&st](__m128d v, const uint8_t* divisor, bool divides, const uint16_t* offset) {
    if (divides) v = _mm_div_pd(v, _mm_set_pd(TLayerPlan::kDivisors[divisor[1]], TLayerPlan::kDivisors[divisor[0]]));
    const __m128 f = _mm_cvtpd_ps(v);
    StoreFloat(st, offset[0], _mm_cvtss_f32(f));
    StoreFloat(st, offset[1], _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1)));
  };
  // ClampByte of two lanes, as SumColourSse2 takes it, stored.
  auto storeBytes = [&st, zero](__m128d v, const uint16_t* offset) {
    const __m128d rounded = _mm_add_pd(_mm_min_pd(v, _mm_set1_pd(255.0)), _mm_set1_pd(0.5));
    const __m128i n = _mm_and_si128(
        _mm_cvttpd_epi32(rounded), _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(v, zero)), _MM_SHUFFLE(3, 3, 2, 0)));
    StoreInt(st, offset[0], _mm_cvtsi128_si32(n));
    StoreInt(st, offset[1], _mm_cvtsi128_si32(_mm_shuffle_epi32(n, 1)));
  };
  auto blend = [&g, one](const auto& pair) {
    const __m128d e = _mm_set_pd(g.Ease(pair.Curve[1]), g.Ease(pair.Curve[0]));
    const __m128d a = _mm_load_pd(pair.AB), b = _mm_load_pd(pair.AB + 2);
    return _mm_add_pd(_mm_mul_pd(a, _mm_sub_pd(one, e)), _mm_mul_pd(b, e));
  };
  auto sum = [&g, zero](const TLayerPlan::TSumPair& pair) {
    const double* w0 = g.WeightsFrom(pair.Weights[0]);
    const double* w1 = g.WeightsFrom(pair.Weights[1]);  // slot 0's for a spare lane of a time
    const __m128d k1 = _mm_load_pd(pair.K[1]);
    __m128d v = _mm_mul_pd(_mm_set_pd(w1[0], w0[0]), _mm_load_pd(pair.K[0]));
    v = _mm_add_pd(v, _mm_mul_pd(_mm_set_pd(w1[1], w0[1]), k1));
    v = _mm_add_pd(v, _mm_mul_pd(_mm_set_pd(w1[2], w0[2]), _mm_load_pd(pair.K[2])));
    v = _mm_add_pd(v, _mm_mul_pd(_mm_set_pd(w1[3], w0[3]), _mm_load_pd(pair.K[3])));
    const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(v, v), zero);
    return _mm_or_pd(_mm_and_pd(finite, v), _mm_andnot_pd(finite, k1));
  };
  // The steps in the order of their kinds, each taken where the plan holds
  // it: a test of a bit each, which the branches learn, in place of a jump
  // through a table per step.
  const TLayerPlan::TStep* step = plan.Steps.data();
  const unsigned kinds = plan.StepKinds;
  if ((kinds >> TLayerPlan::skFloatBlends) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TFloatBlendPair>(plan, *step))
      storeShort(blend(pair), pair.Divisor, pair.Divides, pair.Offset);
    ++step;
  }
  if ((kinds >> TLayerPlan::skByteBlends) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TFloatBlendPair>(plan, *step)) storeBytes(blend(pair), pair.Offset);
    ++step;
  }
  if ((kinds >> TLayerPlan::skBlends) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TBlendPair>(plan, *step)) put(pair.Slot, blend(pair));
    ++step;
  }
  if ((kinds >> TLayerPlan::skFloatSums) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TSumPair>(plan, *step))
      storeShort(sum(pair), pair.Divisor, pair.Divides, pair.Offset);
    ++step;
  }
  if ((kinds >> TLayerPlan::skByteSums) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TSumPair>(plan, *step)) storeBytes(sum(pair), pair.Offset);
    ++step;
  }
  if ((kinds >> TLayerPlan::skSums) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TSumPair>(plan, *step)) put(pair.Slot, sum(pair));
    ++step;
  }
  if ((kinds >> TLayerPlan::skJitters) & 1) {
    // The draws in field order, the index kept at hand and wrapped as
    // each draw reads it; a spare lane of a last pair takes the first
    // lane's entry, so that both store the same value.
    TRandomTableState& table = RandomTableState();
    const int32_t* entries = table.entries.data();
    constexpr uint32_t kWrap = kRandomTableSize - 1;
    auto index = static_cast<uint32_t>(table.index);
    const __m128d rest = _mm_set1_pd(1 - p), range = _mm_set1_pd(16777215.0);
    auto jitter = [&](const TLayerPlan::TJitterPair& pair, int32_t entry0, int32_t entry1) {
      const __m128d e = _mm_set_pd(g.Ease(pair.Curve[1]), g.Ease(pair.Curve[0]));
      const __m128d a = _mm_load_pd(pair.A), b = _mm_load_pd(pair.B);
      const __m128d blended = _mm_add_pd(_mm_mul_pd(a, _mm_sub_pd(one, e)), _mm_mul_pd(b, e));
      const __m128d same = _mm_cmpeq_pd(a, b);
      __m128d v = _mm_or_pd(_mm_and_pd(same, a), _mm_andnot_pd(same, blended));
      const __m128d r = TableRandomFloatDrawSse2(entry0, entry1);
      const __m128d drawn = _mm_div_pd(_mm_mul_pd(r, _mm_load_pd(pair.Spread)), range);
      v = _mm_add_pd(v, _mm_mul_pd(_mm_sub_pd(drawn, _mm_load_pd(pair.Centre)), rest));
      storeShort(v, nullptr, false, pair.Offset);
    };
    const auto* pair = plan.At<TLayerPlan::TJitterPair>(step->At);
    for (const auto* whole = pair + step->Lanes / 2; pair != whole; ++pair, index += 2)
      jitter(*pair, entries[(index + 1) & kWrap], entries[(index + 2) & kWrap]);
    if (step->Lanes % 2) {
      const int32_t entry = entries[(index + 1) & kWrap];
      jitter(*pair, entry, entry);
      ++index;
    }
    table.index = static_cast<int32_t>(index & kWrap);
    ++step;
  }
  if ((kinds >> TLayerPlan::skOthers) & 1) {
    EvaluateOthers(plan, plan.At<TLayerPlan::TOther>(step->At), step->Lanes, p, values);
    ++step;
  }
  if ((kinds >> TLayerPlan::skLerpColours) & 1) {
    const int weight = ColourWeight(plan, g, p);
    for (const auto& c : PairsOf<TLayerPlan::TColour>(plan, *step)) StoreColour(st, c, LerpRgbSse2(c, weight));
    ++step;
  }
  if ((kinds >> TLayerPlan::skSumColours) & 1) {
    for (const auto& c : PairsOf<TLayerPlan::TColour>(plan, *step)) StoreColour(st, c, SumColourSse2(c, g));
    ++step;
  }
  if ((kinds >> TLayerPlan::skFloats) & 1) {
    for (const auto& pair : PairsOf<TLayerPlan::TFloatPair>(plan, *step))
      store(_mm_set_pd(values[pair.Slot[1]], values[pair.Slot[0]]), pair.Divisor, pair.Divides, pair.Offset);
    ++step;
  }
  if ((kinds >> TLayerPlan::skInts) & 1) StoreInts(plan, values, st);
}

#endif

}  // namespace vnrun::abmp::plan_eval
