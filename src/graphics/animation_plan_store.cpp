#include "graphics/animation_plan_store.h"

namespace vnrun::abmp {

namespace {

// Bounds on what a store keeps; layers past them plan on their own.
constexpr int kMostMotions = 256;
constexpr int kMostLayers = 256;

}  // namespace

const TLayerPlan* TPlanStore::Find(int motion, int layer, const TABMPLayer10& data, int f, bool full) {
  if (motion < 0 || motion >= kMostMotions || layer < 0 || layer >= kMostLayers || f < -1) return nullptr;
  if (motions_.size() <= static_cast<size_t>(motion)) motions_.resize(static_cast<size_t>(motion) + 1);
  auto& layers = motions_[static_cast<size_t>(motion)];
  if (layers.size() <= static_cast<size_t>(layer)) layers.resize(static_cast<size_t>(layer) + 1);
  TLayerSlots& slots = layers[static_cast<size_t>(layer)];
  const TABMPKeyFrame* end = data.Frames.data() + data.Frames.size();
  if (slots.Layer != &data || slots.Frames != data.Frames.data() || slots.FramesEnd != end) {
    slots.Layer = &data;
    slots.Frames = data.Frames.data();
    slots.FramesEnd = end;
    for (auto& plan : slots.Plans) plan.reset();
  }
  std::unique_ptr<TLayerPlan>& plan = slots.Plans[static_cast<size_t>(f + 1) % kSlots];
  if (!plan) {
    plan = std::make_unique<TLayerPlan>();
    PlanFrame(data.Frames.data(), static_cast<int>(data.Frames.size()), f, full, *plan);
  }
  return plan->Frame == f && plan->Full == full ? plan.get() : nullptr;
}

}  // namespace vnrun::abmp
