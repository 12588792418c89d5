// The plan of a layer's key frame: what stays the same over the frame's span
// is worked out once, when the layer enters the frame, and a layer pass then
// evaluates only the fields that move. The moving fields are kept as
// structures of arrays by how their value is found, so that the straight
// blends and the weighted sums run two fields at a time in SSE2 with the
// operations of the plain code in the same order (the same doubles), and
// their conversions to the state's floats and bytes likewise; the kinds are
// packed one after the other, so that a pass reads a few neighbouring lines,
// and a plan lists the kinds it holds as the steps of its evaluation. Fields
// that draw a jitter from the random table go in pairs too, drawing in the
// order the exact state draws; the stepped straight lines stay one by one,
// and the moving colours have their own step.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "graphics/abmp_data.h"
#include "graphics/animation_curve.h"
#include "graphics/animation_draw_state.h"

namespace vnrun {

namespace abmp {

// The curve groups of a key frame; the shape group takes the movement curve
// without its jitter.
enum TPlanCurve : uint8_t { pcSrc, pcTime, pcMove, pcShape, pcColour, pcIndex, pcGroups };

// The curves of one progress, found once per (curve, strength, progress):
// the layers of an animation mostly share their key times, so a pass meets
// the same few curves again and again. Each (curve, strength) has its slot,
// which a plan works out once. Two curves of another plan may share a slot
// and take turns in it; the curves of one plan never do: a curve whose slot
// an earlier curve of the plan took goes to a slot past the shared ones,
// one per curve index (see PlanFrame). So once a plan has found its curves,
// its lanes read their eases and weights straight from the slots.
//
// Each progress the cache meets takes a number of its own, its epoch, and a
// slot is tagged with the epoch and the curve it holds: a layer checks its
// curves against one word each. The last two progresses keep their epochs,
// so that layers of two sets of key times taking turns keep their curves.
class TCurveCache {
 public:
  // A plan holds at most pcGroups curves, and an animation's plans mostly
  // the same few: a small cache that an animation's passes keep near.
  static constexpr int kSlots = 16;
  static constexpr int kAllSlots = kSlots + pcGroups;
  // Consecutive curves of one strength take consecutive slots.
  static int SlotOf(int curve, int strength) { return (curve + strength * 5) & (kSlots - 1); }
  // Below 16 bits: the epoch takes the bits above.
  static uint32_t IdOf(int curve, int strength) {
    return static_cast<uint32_t>(curve) | static_cast<uint32_t>(strength) << 8;
  }

  // The progress at t through the span from time to nextTime, clamped to
  // 0..1, at which Find then makes the curves. The layers of an
  // animation mostly share their clock and their key times, so the last
  // answer is kept: it spares a division per layer.
  double Progress(int32_t time, int32_t nextTime, float t) {
    uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const uint64_t times = static_cast<uint32_t>(time) | static_cast<uint64_t>(static_cast<uint32_t>(nextTime)) << 32;
    if (bits != last_.TBits || times != last_.Times) [[unlikely]]
      NewProgress(bits, times, time, nextTime, t);
    return last_.P;
  }
  // Makes the slot hold the curve of id at the progress.
  void Find(int slot, uint32_t id) {
    const uint64_t tag = current_.Tag | id;
    if (tags_[static_cast<size_t>(slot)] != tag) [[unlikely]]
      Make(slot, tag);
  }
  // What the lanes read: the ease by slot, the weights by slot * 2 (+ 1 for
  // those of equal a and b).
  double Ease(int slot) const { return eases_[static_cast<size_t>(slot)]; }
  const double* Weights(int index) const { return weights_[static_cast<size_t>(index)].data(); }
  // The same by where they lie, as the lanes name them: that spares the
  // lanes the sum.
  static uint16_t WeightsAt(int index) { return static_cast<uint16_t>(index * sizeof(TWeights)); }
  const double* WeightsFrom(uint16_t at) const {
    return reinterpret_cast<const TWeights*>(reinterpret_cast<const unsigned char*>(weights_.data()) + at)->data();
  }

 private:
  [[gnu::noinline]] void NewProgress(uint32_t bits, uint64_t times, int32_t time, int32_t nextTime, float t);
  // Makes the slot hold the curve of the tag's id at the progress.
  [[gnu::noinline]] void Make(int slot, uint64_t tag);

  using TWeights = std::array<double, 4>;
  static constexpr uint64_t kEpoch = uint64_t{1} << 16;  // one epoch, as the tags count them
  static constexpr uint64_t kNoTag = ~uint64_t{0};       // the tag of no curve: no id has all 16 bits set
  static constexpr uint64_t kNoProgress = ~uint64_t{0};  // the bits of a NaN, which no progress is

  // The last question and its answer; they start as those of t = 0 in a
  // span from 0 to 0, whose progress is 0.
  struct TLastProgress {
    uint32_t TBits = 0;
    uint64_t Times = 0;
    double P = 0;
  };
  struct TEpoch {
    uint64_t PBits;
    uint64_t Tag;  // the epoch in the tag's bits
  };
  TLastProgress last_;
  // The epochs of the progress and of the one before; the first is that of
  // the first answer.
  TEpoch current_{0, kEpoch}, other_{kNoProgress, 0};
  uint64_t nextEpoch_ = 2 * kEpoch;
  std::array<uint64_t, kAllSlots> tags_ = MakeEmptyTags();
  std::array<double, kAllSlots> eases_{};
  // A slot's two sets of weights fill one line of their own; only the
  // curves of the weighted sums write them. The lanes of other curves never
  // read them but for a spare lane, whose keys are zeros.
  alignas(64) std::array<TWeights, kAllSlots * 2> weights_{};

  static constexpr std::array<uint64_t, kAllSlots> MakeEmptyTags() {
    std::array<uint64_t, kAllSlots> tags{};
    for (auto& tag : tags) tag = kNoTag;
    return tags;
  }
};

struct TLayerPlan {
  static constexpr int kMostFields = 25;                  // moving fields of a state, at most
  static constexpr uint8_t kSpareSlot = kMostFields + 1;  // where the spare lane of a last pair puts its value

  // The lanes come in pairs, as SSE2 takes them; they name their curves by
  // their slot in the curve cache. A spare lane of a last pair holds zero
  // keys of curve slot 0 and puts its value in the spare slot;
  // that of a last pair of float fields repeats the first lane. Divisors
  // are named by their index in kDivisors. Key values are whole numbers of
  // at most 32 bits, which doubles hold exactly: the lanes keep them as the
  // doubles the evaluation takes.
  static constexpr int kBlendPairs = 9, kSumPairs = 9, kFloatPairs = 9, kJitterPairs = 6, kMostOthers = 14,
                       kMostInts = 6;
  static constexpr double kDivisors[3] = {1, 100, 360};
  // Straight blends a (1 - e) + b e of float fields, the most of the moving
  // fields: each pair is stored as soon as it is found. Curves 3 and 4, 6
  // without its jitter, and 1 where it is not stepped. The byte fields
  // (alphas and image indices) take the same pairs, clamped to a byte and
  // stored likewise.
  struct TFloatBlendPair {
    alignas(16) double AB[4];  // a of both lanes, then b
    uint16_t Offset[2];
    uint8_t Curve[2];  // the curve by its slot
    uint8_t Divisor[2];
    bool Divides;  // some divisor other than 1: a quotient by 1 is the value itself, so most pairs skip it
  };
  // Straight blends of the times, which take their slots.
  struct TBlendPair {
    alignas(16) double AB[4];
    uint8_t Curve[2], Slot[2];
  };
  // Weighted sums of the four keys: curves 2 and 5. Those of float and byte
  // fields are stored as soon as they are found, like the blends; those of
  // the times put their values in their slots.
  struct TSumPair {
    alignas(16) double K[4][2];  // before, a, b, after
    uint16_t Weights[2];         // TCurveCache::WeightsAt curve slot * 2, + 1 for the weights of equal a and b
    uint8_t Slot[2];
    uint16_t Offset[2];  // float and byte sums only
    uint8_t Divisor[2];
    bool Divides;
  };
  // The fields that draw a jitter from the random table: curve 6 on the
  // source and movement groups, whose fields are all floats taken whole.
  // They draw in field order and are stored as soon as they are found; the
  // spare lane of a last pair draws nothing and repeats the first lane.
  struct TJitterPair {
    alignas(16) double A[2], B[2];  // the keys at the frame and at the next one
    double Spread[2], Centre[2];    // 40 s and 20 s of the curve's strength factor s
    uint16_t Offset[2];
    uint8_t Curve[2];
  };
  // Where the float fields of the sums and of the others go: byte offsets
  // into the state.
  struct TFloatPair {
    uint16_t Offset[2];
    uint8_t Slot[2];
    uint8_t Divisor[2];
    bool Divides;
  };
  // Stepped straight lines, one by one.
  struct TOther {
    double A, B;          // the keys at the frame and at the next one
    uint8_t Curve, Slot;  // Curve by its index in the plan
  };
  // The moving colours. The straight blends read only the key colours; the
  // weighted sums their channels (blue, green, red) as doubles, with what
  // stays over the span worked out here: the channels that stay at a and
  // the weights each channel takes.
  struct TColour {
    uint32_t A, B;
    uint64_t SpreadA, SpreadB;  // the channels of A and B in 16-bit fields, for the straight blends
    uint16_t Weights[3];        // TCurveCache::WeightsAt curve slot * 2, + 1 for equal a and b
    uint8_t Stays;              // a set bit keeps that channel at a
    uint16_t Offset;            // where it goes in the state: the added or the multiplied colour
    double K[4][3];             // before, at the frame, at the next frame, after; by channel (sums only)
    // The channels that move, as the sums' masks: blue and green, red.
    alignas(16) uint64_t Moves01[2];
    uint64_t Moves2[2];
  };

  // What an evaluation runs, in order: one step per kind of lanes the plan
  // holds, so that it passes over the kinds it lacks without a look.
  enum TStepKind : uint8_t {
    skFloatBlends,
    skByteBlends,
    skBlends,
    skFloatSums,
    skByteSums,
    skSums,
    skJitters,
    skOthers,
    skLerpColours,
    skSumColours,
    skFloats,
    skInts,
    skKinds
  };
  struct TStep {
    TStepKind Kind;
    uint8_t Lanes;  // fields, in pairs but for the others, colours and ints
    uint16_t At;    // where its lanes start in Lanes
    uint16_t End;   // and where they end
  };

  // What every evaluation reads besides its lanes comes first, in one line
  // with the first steps, and the base after it: the plans of a data's
  // layers are shared by its animations, and a pass over 64 of them reads
  // more plans than the processor's nearest cache holds.
  int32_t Frame = -2;  // the key frame planned (-1 before the first); -2 none yet
  int32_t Time = 0, NextTime = 0;
  bool Full = false;
  // More moving fields of a kind than the plan holds: the exact state is
  // evaluated in its place (rare; most frames move a handful of fields).
  bool Wide = false;
  uint8_t StepCount = 0;
  uint16_t StepKinds = 0;  // a bit for each kind of step the plan holds
  // The distinct curves the groups of CurveMask take (the movement and the
  // shape group mostly share theirs), looked up once each per evaluation;
  // the fields name them by their index here.
  uint8_t CurveCount = 0;
  uint8_t ColourCurve = 0;                     // the colour curve without its jitter
  uint8_t ColourSlot = 0;                      // the slot of the colour group's curve
  std::array<uint8_t, pcGroups> CurveSlots{};  // by index
  std::array<uint16_t, pcGroups> CurveIds{};   // by index: TCurveCache::IdOf
  std::array<TStep, skKinds> Steps{};

  TABMPDrawState Base;  // every field that stays, the moving ones at their defaults

  // The pairs and fields of every kind one after the other, so that a pass
  // reads a few neighbouring lines.
  static constexpr int kLaneBytes = 1792;
  alignas(16) unsigned char Lanes[kLaneBytes];

  // What planning works with, and what only the rarer steps read.
  uint8_t CurveMask = 0;                                // the curve groups some moving field needs
  std::array<uint8_t, pcGroups> Curves{}, Strengths{};  // by index; curve 6 as 3
  uint8_t ColourIndex = 0;                              // the index of the colour group's curve
  uint8_t Count = 0;                                    // moving fields with a value slot
  uint8_t FloatBlends = 0, ByteBlends = 0, Blends = 0, FloatSums = 0, ByteSums = 0, Sums = 0, Jitters = 0, Floats = 0,
          Others = 0, Colours = 0, Ints = 0;
  // Where the whole-number fields go: byte offsets into the state; a set bit
  // of IntTimes rounds the field as a time, the others are clamped to a byte.
  uint8_t IntTimes = 0;
  uint16_t IntOffset[kMostInts] = {};
  uint8_t IntSlot[kMostInts] = {};
  std::array<double, pcGroups> StrengthFactors{};  // by index: the strength as a factor

  template <class T>
  const T* At(uint16_t offset) const {
    return std::launder(reinterpret_cast<const T*>(Lanes + offset));
  }
};

// Plans key frame f of the frames (-1 before the first); without full the
// fields the kind never reads are left out. A wide plan is not evaluated:
// its owner takes the exact state.
void PlanFrame(const TABMPKeyFrame* frames, int count, int f, bool full, TLayerPlan& plan);
// The moving fields of a plan at time t written into st (which holds the
// base). Scalar is the plain reference the SSE2 version is tested against;
// the active SIMD level picks between them.
void EvaluatePlan(const TLayerPlan& plan, float t, TCurveCache& curves, TABMPDrawState& st);
void EvaluatePlanScalar(const TLayerPlan& plan, float t, TCurveCache& curves, TABMPDrawState& st);
// The version of EvaluatePlan the active SIMD level takes. A pass over an
// animation's layers picks it once and calls it for every layer, rather than
// asking for the level at each one.
using TPlanEvaluator = void (*)(const TLayerPlan& plan, float t, TCurveCache& curves, TABMPDrawState& st);
TPlanEvaluator PlanEvaluator();
// Whether PlanEvaluator gives the SSE2 evaluation, which the layer pass then
// takes inline (plan_eval::EvaluateSse2) rather than through the pointer.
bool PlansEvaluateInSse2();

// The fields a key frame holds for its whole span, never blended.
inline void TakeSpanFields(const TABMPKeyFrame& k, int f, TABMPDrawState& st) {
  st.Frame = f;
  st.Kind = k.Kind;
  st.BlendSelection = k.BlendSelection;
  st.BlendMode = BlendModeOf(k.BlendSelection);
  st.SrcAnchor = k.SrcAnchor;
  st.Anchor = k.Anchor;
  st.Rule2 = k.Rule2;
  st.Command = k.Command;
  st.Args = k.Args;
}

// Which source rectangles a kind's layer pass reads: only the two-image kinds
// read the second, and kinds 1, 6 and 7 read none.
inline bool ReadsSecondSource(int kind, bool full) { return full || (kind >= 9 && kind <= 11); }
inline bool ReadsSource(int kind, bool full) { return full || (kind != 1 && kind != 6 && kind != 7); }

}  // namespace abmp
}  // namespace vnrun
