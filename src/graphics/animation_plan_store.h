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

class TPlanStore {
 public:
  // Plans kept for each layer: key frame f takes slot (f + 1) % kSlots, so
  // the frames of a short loop each have their own.
  static constexpr int kSlots = 8;

  // The plan of key frame f (-1 before the first) of layer number `layer` of
  // motion number `motion`, whose layer is data: planned on first use of its
  // slot. nullptr when the slot holds another frame's plan, or the numbers
  // lie outside what the store keeps: the caller then plans into its own.
  const TLayerPlan* Find(int motion, int layer, const TABMPLayer10& data, int f, bool full);

 private:
  // The plans of one layer and what they were taken from: a layer or frame
  // list that is no longer the one they were planned from drops them.
  struct TLayerSlots {
    const TABMPLayer10* Layer = nullptr;
    const TABMPKeyFrame* Frames = nullptr;
    const TABMPKeyFrame* FramesEnd = nullptr;
    std::array<std::unique_ptr<TLayerPlan>, kSlots> Plans;
  };
  std::vector<std::vector<TLayerSlots>> motions_;
};

}  // namespace vnrun::abmp
