/*
 * Plans and evaluates one layer's animation between key frame f and the next. PlanFrame reads
 * frame f and up to three neighbours, stores each field that holds its key value straight into
 * plan.Base, and sorts each moving field by its curve and how it is stored into two-lane pairs,
 * packed one kind after another into plan.Lanes as ordered steps. If any kind overflows, plan.Wide
 * is set and the plan keeps no steps. TCurveCache keeps eases and spline weights per slot, tagged
 * with an epoch tied to the progress bits, so a slot is rebuilt only when the progress changes.
 * EvaluatePlanScalar sets the cache's progress and finds the curves before running the steps in
 * order: blends, sums and others fill values slots that the later float and int steps write out.
 */
#include "graphics/animation_plan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/easing.h"
#include "foundation/random_table.h"
#include "graphics/animation_plan_eval.h"
#include "graphics/cpu_dispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vnrun::abmp {

using namespace plan_eval;

namespace {

// The fields of a state in the order the exact evaluation computes them.
enum TPlanField : uint8_t {
  pfSrc,  // + i
  // The four corners of each source take four indices, so Src2 starts at 4 and ImageTime at 8.
  pfSrc2 = pfSrc + 4,
  pfImageTime = pfSrc2 + 4,
  pfImageTime2,
  pfX,
  pfY,
  pfW,
  pfH,
  // W and H appear twice: the scaled kinds store them with divisor index 1, the others with index
  // 0.
  pfWScaled,
  pfHScaled,
  pfDepth,
  pfRotation,
  pfAngle2,
  pfAngle3,
  pfFactor,
  pfAddColour,
  pfMulColour,
  pfAlpha,
  pfAlpha2,
  pfImage1,
  pfImage2,
};

// Curve 6 eases as curve 3 where no jitter applies: NoJitter(6) is 3, and every other curve passes
// through.
int NoJitter(int curve) { return curve == 6 ? 3 : curve; }
// Curves 7 and above are taken as steps: CurveOf(9) is 0.
int CurveOf(int curve) { return curve >= 7 ? 0 : curve; }

// Whether the curve gives the key value a over the whole span.
[[gnu::always_inline]] inline bool Stays(int curve, bool jitter, double before, double a, double b, double after) {
  // Cases 1, 3 and 4 read only keys a and b, so equal keys hold still; curve 2 holds only when all
  // four keys match.
  switch (curve) {
    case 1:
    case 3:
    case 4:
      return a == b;
    case 2:
      return before == a && a == b && b == after;
    case 5:
      // Curve 5 holds when a equals b and the outer keys equal each other, even if they differ
      // from a.
      return a == b && before == after;
    case 6:
      // A jittering curve 6 moves even between equal keys, because the random offset is added on
      // top.
      return !jitter && a == b;
    default:
      return true;  // steps
  }
}

bool ColourStays(int cc, uint32_t a, uint32_t b, uint32_t before, uint32_t after) {
  // Colour curves outside 1..5 (steps, and anything of 7 or more) hold key a.
  if (cc < 1 || cc > 5) return true;
  // Curves 2 and 5 also need both outer colours equal to a. The others need only a equal to b.
  return a == b && ((cc != 2 && cc != 5) || (before == a && after == a));
}

// Where each field lives in the state and how a key value becomes it: a
// float divided by its divisor, a time rounded, or a byte clamped. Planning
// asks this of every field of a key frame, so it is a table.
enum TFieldStore : uint8_t { fsFloat, fsTime, fsByte, fsColour };
struct TFieldPlace {
  // Byte offset of the field inside TABMPDrawState, used by the stores through the state's
  // address.
  uint16_t Offset = 0;
  TFieldStore Store = fsFloat;
  uint8_t Divisor = 0;  // by its index in TLayerPlan::kDivisors
};

// Built at compile time so that planning only indexes the table. Each Src corner sits
// sizeof(float) past the one before: Src[2] lies 8 bytes after Src.
constexpr std::array<TFieldPlace, pfImage2 + 1> MakeFieldPlaces() {
  std::array<TFieldPlace, pfImage2 + 1> t{};
  for (int i = 0; i < 4; ++i) {
    t[pfSrc + i] = {static_cast<uint16_t>(offsetof(TABMPDrawState, Src) + sizeof(float) * i), fsFloat, 0};
    t[pfSrc2 + i] = {static_cast<uint16_t>(offsetof(TABMPDrawState, Src2) + sizeof(float) * i), fsFloat, 0};
  }
  // Image times are fsTime, so a key value becomes a whole number by rounding rather than by
  // clamping to a byte.
  t[pfImageTime] = {offsetof(TABMPDrawState, ImageTime), fsTime, 0};
  t[pfImageTime2] = {offsetof(TABMPDrawState, ImageTime2), fsTime, 0};
  t[pfX] = {offsetof(TABMPDrawState, X), fsFloat, 0};
  t[pfY] = {offsetof(TABMPDrawState, Y), fsFloat, 0};
  t[pfW] = {offsetof(TABMPDrawState, W), fsFloat, 0};
  t[pfH] = {offsetof(TABMPDrawState, H), fsFloat, 0};
  // Scaled sizes and the factor use divisor index 1; the three turns use index 2; all other floats
  // use index 0.
  t[pfWScaled] = {offsetof(TABMPDrawState, W), fsFloat, 1};
  t[pfHScaled] = {offsetof(TABMPDrawState, H), fsFloat, 1};
  t[pfDepth] = {offsetof(TABMPDrawState, Depth), fsFloat, 0};
  t[pfRotation] = {offsetof(TABMPDrawState, Rotation), fsFloat, 2};
  t[pfAngle2] = {offsetof(TABMPDrawState, Angle2), fsFloat, 2};
  t[pfAngle3] = {offsetof(TABMPDrawState, Angle3), fsFloat, 2};
  t[pfFactor] = {offsetof(TABMPDrawState, Factor), fsFloat, 1};
  // Colours never go through StoreStill or moving: PlanFrame's colour lambda handles them and
  // reads only their offset here.
  t[pfAddColour] = {offsetof(TABMPDrawState, AddColour), fsColour, 0};
  t[pfMulColour] = {offsetof(TABMPDrawState, MulColour), fsColour, 0};
  // Opacities and image indexes are whole fields clamped as bytes.
  t[pfAlpha] = {offsetof(TABMPDrawState, Alpha), fsByte, 0};
  t[pfAlpha2] = {offsetof(TABMPDrawState, Alpha2), fsByte, 0};
  t[pfImage1] = {offsetof(TABMPDrawState, Image1), fsByte, 0};
  t[pfImage2] = {offsetof(TABMPDrawState, Image2), fsByte, 0};
  return t;
}
constexpr std::array<TFieldPlace, pfImage2 + 1> kFieldPlaces = MakeFieldPlaces();
// The time and byte fields are written as 32-bit wholes, so the build fails if the state's int
// fields change size.
static_assert(sizeof(TABMPDrawState::ImageTime) == 4 && sizeof(TABMPDrawState::Alpha) == 4 &&
              sizeof(TABMPDrawState::Image1) == 4);

// The stored value of a field that stays at key value v.
[[gnu::always_inline]] inline void StoreStill(TABMPDrawState& st, uint8_t field, double v) {
  // Floats are divided by their divisor and passed through SafeFloat. Time and byte fields go to
  // StoreWhole, with the time flag choosing rounding.
  const TFieldPlace& place = kFieldPlaces[field];
  if (place.Store == fsFloat)
    StoreFloat(st, place.Offset, SafeFloat(v / TLayerPlan::kDivisors[place.Divisor]));
  else
    StoreWhole(st, place.Offset, place.Store == fsTime, v);
}

}  // namespace

// ------------------------------------------------------------------ curve cache

void TCurveCache::Make(int slot, uint64_t tag) {
  // The low byte of the id is the curve and the next byte is the strength: id 0x3203 is curve 3 at
  // strength 50, so s is 0.5.
  const auto id = static_cast<uint32_t>(tag & 0xFFFF);
  // Only what the slot's curve reads is made: the jitter only ever applies
  // to the fields that take curve 6 with it, and the others ask for curve 3
  // in its place.
  const double p = last_.P, s = static_cast<int>(id >> 8) / 100.0;
  // Each slot owns two weight arrays. Planning picks the second for spans whose two inner keys are
  // equal.
  const auto w = static_cast<size_t>(slot) * 2;
  double ease = 0;
  switch (id & 0xFF) {
    // The linear curve's ease is the progress itself.
    case 1:
      ease = p;
      break;
    // The spline curves fill weights only, and their ease stays 0.
    case 2:
      TCurve::SplineWeights(s, p, weights_[w].data(), weights_[w + 1].data());
      break;
    case 3:
    case 6:
      ease = TCurve::OutEase(s, p);
      break;
    case 4:
      ease = TCurve::InEase(s, p);
      break;
    case 5:
      TCurve::HermiteWeights(s, p, weights_[w].data(), weights_[w + 1].data());
      break;
    // Steps and unknown curves leave an ease of 0.
    default:
      break;
  }
  eases_[static_cast<size_t>(slot)] = ease;
  // The tag is written with the values, so a later lookup with the same tag can reuse them.
  tags_[static_cast<size_t>(slot)] = tag;
}

void TCurveCache::NewProgress(uint32_t bits, uint64_t times, int32_t time, int32_t nextTime, float t) {
  // Progress is (t - time) / span, clamped to 0..1. For time 100, nextTime 300 and t 150 it is
  // 0.25; for t 400 it is 1. A zero span gives 0.
  const double span = static_cast<double>(nextTime) - time;
  double p = span != 0 ? (static_cast<double>(t) - time) / span : 0;
  // The negated test also catches NaN, which would fail p >= 0.
  if (!(p >= 0)) p = 0;
  p = std::min(p, 1.0);
  last_ = {bits, times, p};
  uint64_t pBits;
  // Progresses are compared by their bits, so only an exact match reuses the cached slots.
  std::memcpy(&pBits, &p, sizeof pBits);
  if (pBits == current_.PBits) return;
  // Switching back to the progress before this one restores its epoch, and its slots' tags still
  // match.
  if (pBits == other_.PBits) {
    std::swap(current_, other_);
  } else {
    if (nextEpoch_ == 0) {
      // The epochs have run through their bits and start again: no slot
      // may keep a number a new progress takes.
      tags_ = MakeEmptyTags();
      current_ = {kNoProgress, 0};
      nextEpoch_ = kEpoch;
    }
    // The previous progress becomes the other one, and the new progress takes the next epoch.
    other_ = current_;
    current_ = {pBits, nextEpoch_};
    nextEpoch_ += kEpoch;
  }
}

// ------------------------------------------------------------------ planning

namespace {

// The pairs and fields of a plan by kind as planning finds them, before they
// are packed one kind after the other into the plan's lanes. Only what the
// counts cover is ever read.
struct TPlanDraft {
  // Float and byte blends share one pair type and differ only in how their step stores them.
  std::array<TLayerPlan::TFloatBlendPair, TLayerPlan::kFloatPairs> FloatBlendPairs, ByteBlendPairs;
  std::array<TLayerPlan::TBlendPair, TLayerPlan::kBlendPairs> BlendPairs;
  std::array<TLayerPlan::TSumPair, TLayerPlan::kSumPairs> FloatSumPairs, ByteSumPairs, SumPairs;
  std::array<TLayerPlan::TJitterPair, TLayerPlan::kJitterPairs> JitterPairs;
  std::array<TLayerPlan::TFloatPair, TLayerPlan::kFloatPairs> FloatPairs;
  std::array<TLayerPlan::TOther, TLayerPlan::kMostOthers> OtherFields;
  std::array<TLayerPlan::TColour, 2> ColourFields;
};

// Whether each pair of the first count fields divides: a pass skips the
// division where neither lane's divisor is set.
template <class TPair, size_t N>
void MarkDivides(std::array<TPair, N>& pairs, int count) {
  // Pair i/2 covers lanes i and i+1. For a count of 3, pairs 0 and 1 are marked, and pair 1's
  // spare lane already copies its first lane's divisor.
  for (int i = 0; i < count; i += 2) {
    TPair& pair = pairs[static_cast<size_t>(i / 2)];
    pair.Divides = (pair.Divisor[0] | pair.Divisor[1]) != 0;
  }
}

// Copies the first count items into the lanes from at on (rounded up to 16
// bytes) and moves at past them; where they start. Lanes too small for them
// make the plan wide.
template <class T>
uint16_t PackLanes(const T* items, int count, size_t& at, TLayerPlan& plan) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 16);
  // Each kind starts on a 16-byte boundary: an offset of 40 becomes 48.
  at = (at + 15) & ~size_t{15};
  const size_t bytes = sizeof(T) * static_cast<size_t>(count);
  // On overflow the plan turns wide and returns 0, and PlanFrame then drops every step.
  if (at + bytes > sizeof plan.Lanes) {
    plan.Wide = true;
    return 0;
  }
  // A zero count copies nothing but still gets a start offset.
  if (bytes) std::memcpy(plan.Lanes + at, items, bytes);
  const auto start = static_cast<uint16_t>(at);
  at += bytes;
  return start;
}

}  // namespace

void PlanFrame(const TABMPKeyFrame* frames, int count, int f, bool full, TLayerPlan& plan) {
  // Every count and mask is reset, so a plan reused for another frame carries nothing over. Base
  // goes back to the default state.
  plan.Frame = f;
  plan.Full = full;
  plan.Wide = false;
  plan.CurveMask = 0;
  plan.CurveCount = plan.IntTimes = 0;
  plan.Count = plan.Blends = plan.FloatSums = plan.Sums = plan.Jitters = plan.Others = plan.Floats = plan.Ints = 0;
  plan.Colours = plan.FloatBlends = plan.ByteBlends = plan.ByteSums = 0;
  plan.StepCount = 0;
  plan.StepKinds = 0;
  plan.Base = TABMPDrawState{};
  // A negative frame leaves a plan with no steps, which evaluation skips.
  if (f < 0) return;
  const int last = count - 1;
  const TABMPKeyFrame& cur = frames[f];
  // Neighbours are clamped to the ends. At frame 0, prev is the frame itself; with 5 frames and f
  // = 4, next and next2 are both frame 4.
  const TABMPKeyFrame& prev = frames[std::max(f - 1, 0)];
  const TABMPKeyFrame& next = frames[std::min(f + 1, last)];
  const TABMPKeyFrame& next2 = frames[std::min(f + 2, last)];
  plan.Time = cur.Time;
  plan.NextTime = next.Time;
  // Six groups each take a curve and a strength, and two of them share cur.Curve and cur.Strength.
  // Only the groups flagged in jitters keep curve 6; the others ease as curve 3.
  const int curves[pcGroups] = {
      CurveOf(cur.SrcCurve), CurveOf(NoJitter(cur.TimeCurve)),   CurveOf(cur.Curve),
      CurveOf(cur.Curve),    CurveOf(NoJitter(cur.ColourCurve)), CurveOf(NoJitter(cur.IndexCurve))};
  const uint8_t strengths[pcGroups] = {cur.SrcStrength, cur.TimeStrength,   cur.Strength,
                                       cur.Strength,    cur.ColourStrength, cur.IndexStrength};
  // The colour curve skips CurveOf, so ColourStays sees curves of 7 and above and treats them as
  // holding.
  plan.ColourCurve = NoJitter(cur.ColourCurve);
  const bool jitters[pcGroups] = {true, false, true, false, false, false};

  // The index of a group's curve; the groups that share a curve look it up
  // once. A curve whose slot an earlier curve of the plan holds is made
  // afresh, so that what the plan reads of its curves stays put.
  uint8_t groupIndex[pcGroups] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Each group's curve index is found once. Groups with the same curve and strength share an
  // index. A new curve whose slot an earlier one already holds moves to kSlots + i, so the two
  // never overwrite each other.
  auto indexOf = [&plan, &curves, &strengths, &groupIndex](int group) -> uint8_t {
    if (groupIndex[group] != 0xFF) return groupIndex[group];
    // Curve 6 eases as curve 3 does; its jitter is the field's own.
    const auto c = static_cast<uint8_t>(NoJitter(curves[group]));
    const uint8_t s = strengths[group];
    int i = 0;
    while (i < plan.CurveCount &&
           (plan.Curves[static_cast<size_t>(i)] != c || plan.Strengths[static_cast<size_t>(i)] != s))
      ++i;
    groupIndex[group] = static_cast<uint8_t>(i);
    if (i < plan.CurveCount) return static_cast<uint8_t>(i);
    plan.Curves[static_cast<size_t>(i)] = c;
    plan.Strengths[static_cast<size_t>(i)] = s;
    // A strength of 50 gives a factor of 0.5.
    plan.StrengthFactors[static_cast<size_t>(i)] = s / 100.0;
    auto slot = static_cast<uint8_t>(TCurveCache::SlotOf(c, s));
    for (int j = 0; j < i; ++j)
      if (plan.CurveSlots[static_cast<size_t>(j)] == slot) slot = static_cast<uint8_t>(TCurveCache::kSlots + i);
    plan.CurveSlots[static_cast<size_t>(i)] = slot;
    plan.CurveIds[static_cast<size_t>(i)] = static_cast<uint16_t>(TCurveCache::IdOf(c, s));
    ++plan.CurveCount;
    return static_cast<uint8_t>(i);
  };

  TABMPDrawState& st = plan.Base;
  TPlanDraft draft;
  // A moving field finds its place in the plan; the fields that stay, most
  // of them, are stored into the base at once below.
  auto moving = [&](uint8_t id, uint8_t group, const double* k) {
    const int curve = curves[group];
    // Every moving field takes a values slot number, even when its kind writes straight to the
    // state.
    const auto slot = static_cast<uint8_t>(plan.Count++);
    plan.CurveMask |= static_cast<uint8_t>(1 << group);
    const TFieldPlace& place = kFieldPlaces[id];
    if (curve == 6 && jitters[group]) {
      // The jittering groups hold only float fields taken whole.
      if (place.Store != fsFloat || place.Divisor != 0 || plan.Jitters == 2 * TLayerPlan::kJitterPairs) {
        plan.Wide = true;
        return;
      }
      const int i = plan.Jitters++;
      const int lane = i % 2;
      TLayerPlan::TJitterPair& pair = draft.JitterPairs[static_cast<size_t>(i / 2)];
      const uint8_t index = indexOf(group);
      const double strength = plan.StrengthFactors[index];
      pair.A[lane] = k[1];
      pair.B[lane] = k[2];
      // A strength of 0.5 gives a spread of 20 and a centre of 10. Evaluation scales the offset by
      // 1 - p, so it fades to nothing at the next key.
      pair.Spread[lane] = 40 * strength;
      pair.Centre[lane] = 20 * strength;
      pair.Offset[lane] = place.Offset;
      pair.Curve[lane] = plan.CurveSlots[index];
      return;
    }
    // A linear curve at a stepped strength goes to the others step. Without a return it then falls
    // through to the float or int write of its slot.
    if (curve == 1 && TCurve::SteppedLine(strengths[group])) {
      if (plan.Others == TLayerPlan::kMostOthers) {
        plan.Wide = true;
        return;
      }
      TLayerPlan::TOther& o = draft.OtherFields[static_cast<size_t>(plan.Others++)];
      o.Curve = indexOf(group);
      o.A = k[1];
      o.B = k[2];
      o.Slot = slot;
    } else if (curve != 2 && curve != 5 && (place.Store == fsFloat || place.Store == fsByte)) {
      // Neither kind can outgrow its pairs: there are fewer such fields.
      const bool floats = place.Store == fsFloat;
      const int i = (floats ? plan.FloatBlends : plan.ByteBlends)++;
      TLayerPlan::TFloatBlendPair& pair =
          (floats ? draft.FloatBlendPairs : draft.ByteBlendPairs)[static_cast<size_t>(i / 2)];
      // Lanes 0..1 of AB hold the two fields' a keys and lanes 2..3 their b keys.
      pair.AB[i % 2] = k[1];
      pair.AB[2 + i % 2] = k[2];
      pair.Curve[i % 2] = plan.CurveSlots[indexOf(group)];
      pair.Offset[i % 2] = kFieldPlaces[id].Offset;
      pair.Divisor[i % 2] = kFieldPlaces[id].Divisor;
      return;
    } else if (curve == 2 || curve == 5) {
      const bool floats = place.Store == fsFloat, bytes = place.Store == fsByte;
      uint8_t& count = floats ? plan.FloatSums : bytes ? plan.ByteSums : plan.Sums;
      if (count == 2 * TLayerPlan::kSumPairs) {
        plan.Wide = true;
        return;
      }
      const int i = count++;
      TLayerPlan::TSumPair& pair = (floats  ? draft.FloatSumPairs
                                    : bytes ? draft.ByteSumPairs
                                            : draft.SumPairs)[static_cast<size_t>(i / 2)];
      for (int j = 0; j < 4; ++j) pair.K[j][i % 2] = k[j];
      // Spline weights come from the slot's first array, or from its second when the two inner
      // keys are equal.
      pair.Weights[i % 2] = TCurveCache::WeightsAt(plan.CurveSlots[indexOf(group)] * 2 + (k[1] == k[2] ? 1 : 0));
      pair.Slot[i % 2] = slot;
      pair.Offset[i % 2] = place.Offset;
      pair.Divisor[i % 2] = place.Divisor;
      // Float and byte sums write the state directly; time sums fall through to the int write.
      if (floats || bytes) return;
    } else {
      // Here only time fields remain, on the straight curves.
      if (plan.Blends == 2 * TLayerPlan::kBlendPairs) {
        plan.Wide = true;
        return;
      }
      const int i = plan.Blends++;
      TLayerPlan::TBlendPair& pair = draft.BlendPairs[static_cast<size_t>(i / 2)];
      pair.AB[i % 2] = k[1];
      pair.AB[2 + i % 2] = k[2];
      pair.Curve[i % 2] = plan.CurveSlots[indexOf(group)];
      pair.Slot[i % 2] = slot;
    }
    // Fields whose value sits in a slot get a write step: floats are divided there, and wholes go
    // to the ints.
    if (kFieldPlaces[id].Store == fsFloat) {
      if (plan.Floats == 2 * TLayerPlan::kFloatPairs) {
        plan.Wide = true;
        return;
      }
      const int i = plan.Floats++;
      TLayerPlan::TFloatPair& pair = draft.FloatPairs[static_cast<size_t>(i / 2)];
      pair.Offset[i % 2] = kFieldPlaces[id].Offset;
      pair.Divisor[i % 2] = kFieldPlaces[id].Divisor;
      pair.Slot[i % 2] = slot;
    } else {
      const int i = plan.Ints++;  // six at most: never more than the plan holds
      plan.IntOffset[i] = kFieldPlaces[id].Offset;
      plan.IntSlot[i] = slot;
      // IntTimes marks which int slots are image times, so they are rounded rather than clamped.
      if (id == pfImageTime || id == pfImageTime2) plan.IntTimes |= static_cast<uint8_t>(1 << i);
    }
  };

  auto field = [&](uint8_t id, uint8_t group, auto get) {
    const double a = static_cast<double>(get(cur));
    // Steps store key a without reading neighbours.
    if (curves[group] == 0) {  // steps: the key value over the whole span
      StoreStill(st, id, a);
      return;
    }
    // The keys in order are prev, cur, next and next2.
    const double k[4] = {static_cast<double>(get(prev)), a, static_cast<double>(get(next)),
                         static_cast<double>(get(next2))};
    if (Stays(curves[group], jitters[group], k[0], k[1], k[2], k[3]))
      StoreStill(st, id, a);
    else
      moving(id, group, k);
  };

  TakeSpanFields(cur, f, st);

  // Fields a kind does not read are skipped and keep Base's defaults.
  const bool twoImages = ReadsSecondSource(cur.Kind, full);
  const bool source = ReadsSource(cur.Kind, full);
  for (int i = 0; i < 4; ++i) {
    const auto id = static_cast<uint8_t>(i);
    if (source) field(pfSrc + id, pcSrc, [i](const TABMPKeyFrame& k) { return k.Src[i]; });
    if (twoImages) field(pfSrc2 + id, pcSrc, [i](const TABMPKeyFrame& k) { return k.Src2[i]; });
  }
  field(pfImageTime, pcTime, [](const TABMPKeyFrame& k) { return k.ImageTime; });
  if (full) field(pfImageTime2, pcTime, [](const TABMPKeyFrame& k) { return k.ImageTime2; });
  field(pfX, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[0]; });
  field(pfY, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[1]; });
  // Kinds 4 and 7..11 take the rect's size as a scale in the shape group (divisor index 1); the
  // others take it in the move group.
  const bool scaled = cur.Kind == 4 || (cur.Kind >= 7 && cur.Kind <= 11);
  if (scaled) {
    field(pfWScaled, pcShape, [](const TABMPKeyFrame& k) { return k.Rect[2]; });
    field(pfHScaled, pcShape, [](const TABMPKeyFrame& k) { return k.Rect[3]; });
  } else {
    field(pfW, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[2]; });
    field(pfH, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[3]; });
  }
  field(pfDepth, pcShape, [](const TABMPKeyFrame& k) { return k.Depth; });
  field(pfRotation, pcShape, [](const TABMPKeyFrame& k) { return k.Rotation; });
  field(pfAngle2, pcShape, [](const TABMPKeyFrame& k) { return k.Angle2; });
  field(pfAngle3, pcShape, [](const TABMPKeyFrame& k) { return k.Angle3; });
  field(pfFactor, pcShape, [](const TABMPKeyFrame& k) { return k.Factor; });

  const int cc = plan.ColourCurve;
  auto colour = [&](uint8_t id, uint32_t a, uint32_t b, uint32_t before, uint32_t after) {
    if (ColourStays(cc, a, b, before, after)) {
      (id == pfAddColour ? st.AddColour : st.MulColour) = a & 0xFFFFFF;
      return;
    }
    // All moving colours share one curve index and slot, taken from the colour group.
    plan.ColourIndex = indexOf(pcColour);
    plan.ColourSlot = plan.CurveSlots[plan.ColourIndex];
    plan.CurveMask |= 1 << pcColour;
    TLayerPlan::TColour& c = draft.ColourFields[plan.Colours++];
    c.A = a;
    c.B = b;
    c.Offset = kFieldPlaces[id].Offset;
    c.SpreadA = SpreadRgb(a);
    c.SpreadB = SpreadRgb(b);
    c.Stays = 0;
    if (cc != 2 && cc != 5) return;  // the straight blends read only a and b
    const uint32_t keys[4] = {before, a, b, after};
    for (int ch = 0; ch < 3; ++ch) {
      // Channel ch is byte ch of each key: in 0x112233, channel 0 is 0x33.
      for (int j = 0; j < 4; ++j) c.K[j][ch] = static_cast<double>((keys[j] >> (8 * ch)) & 255);
      const double kb = c.K[0][ch], ka = c.K[1][ch], kn = c.K[2][ch], kf = c.K[3][ch];
      // A channel holds under curve 2 when all four keys match, and under curve 5 when a equals b
      // and the outer keys match.
      if (cc == 2 ? kb == ka && ka == kn && kn == kf : ka == kn && kb == kf) c.Stays |= static_cast<uint8_t>(1 << ch);
      // Each mask is all ones for a moving channel and zero for a holding one. Channel 2 fills
      // both halves of Moves2.
      const uint64_t moves = c.Stays & (1 << ch) ? 0 : ~uint64_t{0};
      if (ch < 2)
        c.Moves01[ch] = moves;
      else
        c.Moves2[0] = c.Moves2[1] = moves;
      c.Weights[ch] = TCurveCache::WeightsAt(plan.ColourSlot * 2 + (ka == kn ? 1 : 0));
    }
  };
  // The arguments go a = cur, b = next, before = prev, after = next2.
  colour(pfAddColour, cur.AddColour, next.AddColour, prev.AddColour, next2.AddColour);
  colour(pfMulColour, cur.MulColour, next.MulColour, prev.MulColour, next2.MulColour);
  field(pfAlpha, pcColour, [](const TABMPKeyFrame& k) { return k.Alpha; });
  if (twoImages) field(pfAlpha2, pcColour, [](const TABMPKeyFrame& k) { return k.Alpha2; });
  field(pfImage1, pcIndex, [](const TABMPKeyFrame& k) { return k.Image1; });
  // Kind 7 reads Image2 even though it has no second source.
  if (twoImages || cur.Kind == 7) field(pfImage2, pcIndex, [](const TABMPKeyFrame& k) { return k.Image2; });

  // The spare lanes of a last pair read what is harmless.
  for (auto [pairs, count] :
       {std::pair{&draft.FloatBlendPairs, plan.FloatBlends}, std::pair{&draft.ByteBlendPairs, plan.ByteBlends}}) {
    // An odd count leaves a spare lane, which copies lane 0. A two-lane pass then writes the same
    // value to the same place twice.
    if (count % 2) {
      TLayerPlan::TFloatBlendPair& pair = (*pairs)[count / 2u];
      pair.AB[1] = pair.AB[0];
      pair.AB[3] = pair.AB[2];
      pair.Divisor[1] = pair.Divisor[0];
      pair.Offset[1] = pair.Offset[0];
      pair.Curve[1] = pair.Curve[0];
    }
    MarkDivides(*pairs, count);
  }
  if (plan.Blends % 2) {
    TLayerPlan::TBlendPair& pair = draft.BlendPairs[plan.Blends / 2];
    // The spare blend lane writes 0 into the spare slot, so no real slot is touched.
    pair.AB[1] = pair.AB[3] = 0;
    pair.Curve[1] = 0;
    pair.Slot[1] = TLayerPlan::kSpareSlot;
  }
  for (auto [pairs, count] :
       {std::pair{&draft.FloatSumPairs, plan.FloatSums}, std::pair{&draft.ByteSumPairs, plan.ByteSums}}) {
    if (count % 2) {
      TLayerPlan::TSumPair& pair = (*pairs)[count / 2u];
      for (int j = 0; j < 4; ++j) pair.K[j][1] = pair.K[j][0];
      pair.Weights[1] = pair.Weights[0];
      pair.Offset[1] = pair.Offset[0];
      pair.Divisor[1] = pair.Divisor[0];
    }
    MarkDivides(*pairs, count);
  }
  if (plan.Sums % 2) {
    TLayerPlan::TSumPair& pair = draft.SumPairs[plan.Sums / 2];
    // The spare sum lane has zero keys, weights index 0 and the spare slot.
    for (int j = 0; j < 4; ++j) pair.K[j][1] = 0;
    pair.Weights[1] = 0;
    pair.Slot[1] = TLayerPlan::kSpareSlot;
  }
  if (plan.Jitters % 2) {
    TLayerPlan::TJitterPair& pair = draft.JitterPairs[plan.Jitters / 2];
    pair.A[1] = pair.A[0];
    pair.B[1] = pair.B[0];
    pair.Spread[1] = pair.Spread[0];
    pair.Centre[1] = pair.Centre[0];
    pair.Offset[1] = pair.Offset[0];
    pair.Curve[1] = pair.Curve[0];
  }
  if (plan.Floats % 2) {
    TLayerPlan::TFloatPair& pair = draft.FloatPairs[plan.Floats / 2];
    pair.Divisor[1] = pair.Divisor[0];
    pair.Offset[1] = pair.Offset[0];
    pair.Slot[1] = pair.Slot[0];
  }
  MarkDivides(draft.FloatPairs, plan.Floats);
  // Wide plans stop before packing, with no steps.
  if (plan.Wide) return;
  // The lanes of each step after those of the one before.
  size_t at = 0;
  // Steps run in the order they are packed. The direct stores, blends, sums, jitters, others and
  // colours come first; floats then read the slots filled before them. The end offset is stored
  // with each step.
  auto step = [&plan, &at](TLayerPlan::TStepKind kind, int lanes, const auto* items, int count) {
    const uint16_t start = PackLanes(items, count, at, plan);
    if (lanes && !plan.Wide) {
      plan.Steps[plan.StepCount++] = {kind, static_cast<uint8_t>(lanes), start, static_cast<uint16_t>(at)};
      plan.StepKinds = static_cast<uint16_t>(plan.StepKinds | 1u << kind);
    }
  };
  // Lanes round up to pairs: 3 lanes pack 2 pairs.
  step(TLayerPlan::skFloatBlends, plan.FloatBlends, draft.FloatBlendPairs.data(), (plan.FloatBlends + 1) / 2);
  step(TLayerPlan::skByteBlends, plan.ByteBlends, draft.ByteBlendPairs.data(), (plan.ByteBlends + 1) / 2);
  step(TLayerPlan::skBlends, plan.Blends, draft.BlendPairs.data(), (plan.Blends + 1) / 2);
  step(TLayerPlan::skFloatSums, plan.FloatSums, draft.FloatSumPairs.data(), (plan.FloatSums + 1) / 2);
  step(TLayerPlan::skByteSums, plan.ByteSums, draft.ByteSumPairs.data(), (plan.ByteSums + 1) / 2);
  step(TLayerPlan::skSums, plan.Sums, draft.SumPairs.data(), (plan.Sums + 1) / 2);
  step(TLayerPlan::skJitters, plan.Jitters, draft.JitterPairs.data(), (plan.Jitters + 1) / 2);
  // Others and colours pack one item per field, not pairs.
  step(TLayerPlan::skOthers, plan.Others, draft.OtherFields.data(), plan.Others);
  // Spline colour curves sum four keys per channel; the rest blend between the spread a and b.
  step(cc == 2 || cc == 5 ? TLayerPlan::skSumColours : TLayerPlan::skLerpColours, plan.Colours,
       draft.ColourFields.data(), plan.Colours);
  step(TLayerPlan::skFloats, plan.Floats, draft.FloatPairs.data(), (plan.Floats + 1) / 2);
  // One overflow in any kind clears every step, leaving the plan wide.
  if (plan.Wide) {
    plan.StepCount = 0;
    plan.StepKinds = 0;
    return;
  }
  if (plan.Ints) {
    // The int step packs no lanes: it reads the plan's own int offsets and slots.
    plan.Steps[plan.StepCount++] = {TLayerPlan::skInts, plan.Ints, 0, 0};
    plan.StepKinds = static_cast<uint16_t>(plan.StepKinds | 1u << TLayerPlan::skInts);
  }
}

// ------------------------------------------------------------------ evaluation

namespace {

// Each lane of a step's pairs in order, with the pair it lies in.
template <class TPair, class F>
void ForEachLane(const TLayerPlan& plan, const TLayerPlan::TStep& step, F f) {
  // Lane i of a step lies in pair i/2, on side i%2.
  for (int i = 0; i < step.Lanes; ++i) f(plan.At<TPair>(step.At)[i / 2], i % 2);
}

}  // namespace

void EvaluatePlanScalar(const TLayerPlan& plan, float t, TCurveCache& cache, TABMPDrawState& st) {
  // A plan with no steps (negative frame, wide, or every field holding) writes nothing here.
  if (plan.StepCount == 0) return;
  // The progress is set before FindCurves, so the curves it finds belong to this progress.
  const double p = cache.Progress(plan.Time, plan.NextTime, t);
  FindCurves(plan, cache);
  const TCurveCache& g = cache;
  double values[TLayerPlan::kMostFields + 2] = {};
  const double* divisors = TLayerPlan::kDivisors;
  // With e = 0.25, a = 10 and b = 30, the blend is 15.
  auto blend = [&g](const auto& pair, int lane) {
    const double e = g.Ease(pair.Curve[lane]);
    const double a = pair.AB[lane], b = pair.AB[2 + lane];
    return a * (1 - e) + b * e;
  };
  auto sum = [&g](const TLayerPlan::TSumPair& pair, int lane) {
    const double* w = g.WeightsFrom(pair.Weights[lane]);
    const double k[4] = {pair.K[0][lane], pair.K[1][lane], pair.K[2][lane], pair.K[3][lane]};
    const double v = w[0] * k[0] + w[1] * k[1] + w[2] * k[2] + w[3] * k[3];
    // A non-finite weighted sum falls back to key a.
    return std::isfinite(v) ? v : k[1];
  };
  for (int s = 0; s < plan.StepCount; ++s) {
    const TLayerPlan::TStep& step = plan.Steps[static_cast<size_t>(s)];
    const int n = step.Lanes;
    switch (step.Kind) {
      case TLayerPlan::skFloatBlends:
        ForEachLane<TLayerPlan::TFloatBlendPair>(plan, step, [&](const auto& pair, int lane) {
          StoreFloat(st, pair.Offset[lane], SafeFloat(blend(pair, lane) / divisors[pair.Divisor[lane]]));
        });
        break;
      case TLayerPlan::skByteBlends:
        ForEachLane<TLayerPlan::TFloatBlendPair>(plan, step, [&](const auto& pair, int lane) {
          StoreWhole(st, pair.Offset[lane], false, blend(pair, lane));
        });
        break;
      case TLayerPlan::skBlends:
        ForEachLane<TLayerPlan::TBlendPair>(
            plan, step, [&](const auto& pair, int lane) { values[pair.Slot[lane]] = blend(pair, lane); });
        break;
      case TLayerPlan::skFloatSums:
        ForEachLane<TLayerPlan::TSumPair>(plan, step, [&](const auto& pair, int lane) {
          StoreFloat(st, pair.Offset[lane], SafeFloat(sum(pair, lane) / divisors[pair.Divisor[lane]]));
        });
        break;
      case TLayerPlan::skByteSums:
        ForEachLane<TLayerPlan::TSumPair>(
            plan, step, [&](const auto& pair, int lane) { StoreWhole(st, pair.Offset[lane], false, sum(pair, lane)); });
        break;
      case TLayerPlan::skSums:
        ForEachLane<TLayerPlan::TSumPair>(
            plan, step, [&](const auto& pair, int lane) { values[pair.Slot[lane]] = sum(pair, lane); });
        break;
      case TLayerPlan::skJitters:
        for (int i = 0; i < n; ++i) {
          const auto& pair = plan.At<TLayerPlan::TJitterPair>(step.At)[i / 2];
          const int lane = i % 2;
          const double e = g.Ease(pair.Curve[lane]);
          const double a = pair.A[lane], b = pair.B[lane];
          // Equal keys skip the blend, then the jitter is added, scaled by 1 - p.
          double v = a == b ? a : a * (1 - e) + b * e;
          v += (TableRandomFloat(pair.Spread[lane]) - pair.Centre[lane]) * (1 - p);
          StoreFloat(st, pair.Offset[lane], SafeFloat(v));
        }
        break;
      case TLayerPlan::skOthers:
        EvaluateOthers(plan, plan.At<TLayerPlan::TOther>(step.At), n, p, values);
        break;
      case TLayerPlan::skLerpColours: {
        // One weight serves every straight colour of the plan.
        const int weight = ColourWeight(plan, g, p);
        for (int i = 0; i < n; ++i) {
          const auto& c = plan.At<TLayerPlan::TColour>(step.At)[i];
          StoreColour(st, c, LerpRgb(c.SpreadA, c.SpreadB, weight));
        }
        break;
      }
      case TLayerPlan::skSumColours:
        for (int i = 0; i < n; ++i) {
          const auto& c = plan.At<TLayerPlan::TColour>(step.At)[i];
          StoreColour(st, c, SumColour(c, g));
        }
        break;
      case TLayerPlan::skFloats:
        // These read slots that the blend, sum and others steps filled earlier.
        ForEachLane<TLayerPlan::TFloatPair>(plan, step, [&](const auto& pair, int lane) {
          StoreFloat(st, pair.Offset[lane], SafeFloat(values[pair.Slot[lane]] / divisors[pair.Divisor[lane]]));
        });
        break;
      // The only other kind packed is skInts.
      default:
        StoreInts(plan, values, st);
        break;
    }
  }
}

#if defined(__SSE2__)

namespace {

// The SSE2 evaluation for callers other than the layer pass, which takes it
// inline into its own two builds.
VNRUN_ALSO_FOR_AVX2 void EvaluatePlanSse2(const TLayerPlan& plan, float t, TCurveCache& cache, TABMPDrawState& st) {
  EvaluateSse2(plan, t, cache, st);
}

}  // namespace

// SSE2 is used whenever the active SIMD level is above scalar.
bool PlansEvaluateInSse2() { return ActiveSimdLevel() != TSimdLevel::Scalar; }

TPlanEvaluator PlanEvaluator() { return PlansEvaluateInSse2() ? EvaluatePlanSse2 : EvaluatePlanScalar; }

#else

bool PlansEvaluateInSse2() { return false; }

TPlanEvaluator PlanEvaluator() { return EvaluatePlanScalar; }

#endif

void EvaluatePlan(const TLayerPlan& plan, float t, TCurveCache& cache, TABMPDrawState& st) {
  // The evaluator is chosen again on every call, from the active SIMD level.
  PlanEvaluator()(plan, t, cache, st);
}

}  // namespace vnrun::abmp
