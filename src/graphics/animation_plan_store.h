// The plans of a motion data's key frames, shared by every animation that
// plays the data. Animations of one file mostly stand in the same few key
// frames: each of those is planned once for all of them, and the layer
// passes of the animations read the same few plans, which stay in the
// processor's caches, instead of a plan of their own each.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "graphics/abmp_data.h"
#include "graphics/animation_plan.h"

namespace vnrun::abmp {

// The plans of one layer and what they were taken from: a layer or frame
// list that is no longer the one they were planned from drops them. Key
// frame f takes slot (f + 1) % kSlots, so the frames of a short loop each
// have their own.
struct TSharedPlans {
  static constexpr int kSlots = 8;
  const TABMPLayer10* Layer = nullptr;
  const TABMPKeyFrame* Frames = nullptr;
  const TABMPKeyFrame* FramesEnd = nullptr;
  std::array<std::unique_ptr<TLayerPlan>, kSlots> Plans;
};

class TPlanStore {
 public:
  // The plans of layer number `layer` of motion number `motion`, whose layer
  // is data; they stay where they are while the store lives. nullptr past
  // the numbers a store keeps: that layer plans on its own.
  TSharedPlans* Layer(int motion, int layer, const TABMPLayer10& data);

  // The plan of key frame f (-1 before the first) among the plans of data,
  // planned on first use of its slot. nullptr when the slot holds another
  // frame's plan: the caller then plans into its own.
  static const TLayerPlan* Find(TSharedPlans& plans, const TABMPLayer10& data, int f, bool full) {
    const TLayerPlan* plan = plans.Plans[static_cast<unsigned>(f + 1) % TSharedPlans::kSlots].get();
    if (plan) return plan->Frame == f && plan->Full == full ? plan : nullptr;
    return Plan(plans, data, f, full);
  }

 private:
  static const TLayerPlan* Plan(TSharedPlans& plans, const TABMPLayer10& data, int f, bool full);
  std::vector<std::vector<std::unique_ptr<TSharedPlans>>> motions_;
};

}  // namespace vnrun::abmp
