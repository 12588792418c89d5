/*
 * Keeps one TSharedPlans block per motion and layer number. Layer creates the block on first
 * request and clears its plans when the layer data, its frame buffer or its frame count has
 * changed. Plan fills one slot with a freshly planned key frame, and the header's Find calls it
 * only for an empty slot. Blocks are held by unique_ptr, so resizing the tables never moves them.
 */
#include "graphics/animation_plan_store.h"

namespace vnrun::abmp {

namespace {

// Bounds on what a store keeps; layers past them plan on their own.
constexpr int kMostMotions = 256;
constexpr int kMostLayers = 256;

}  // namespace

TSharedPlans* TPlanStore::Layer(int motion, int layer, const TABMPLayer10& data) {
  // Negative or too-large numbers return nullptr rather than growing the tables.
  if (motion < 0 || motion >= kMostMotions || layer < 0 || layer >= kMostLayers) return nullptr;
  if (motions_.size() <= static_cast<size_t>(motion)) motions_.resize(static_cast<size_t>(motion) + 1);
  auto& layers = motions_[static_cast<size_t>(motion)];
  if (layers.size() <= static_cast<size_t>(layer)) layers.resize(static_cast<size_t>(layer) + 1);
  std::unique_ptr<TSharedPlans>& plans = layers[static_cast<size_t>(layer)];
  if (!plans) plans = std::make_unique<TSharedPlans>();
  const TABMPKeyFrame* end = data.Frames.data() + data.Frames.size();
  // For example, a frame list that grew from 4 to 5 frames moves FramesEnd, which empties all 8
  // slots.
  if (plans->Layer != &data || plans->Frames != data.Frames.data() || plans->FramesEnd != end) {
    plans->Layer = &data;
    plans->Frames = data.Frames.data();
    plans->FramesEnd = end;
    for (auto& plan : plans->Plans) plan.reset();
  }
  return plans.get();
}

const TLayerPlan* TPlanStore::Plan(TSharedPlans& plans, const TABMPLayer10& data, int f, bool full) {
  if (f < -1) return nullptr;
  auto plan = std::make_unique<TLayerPlan>();
  PlanFrame(data.Frames.data(), static_cast<int>(data.Frames.size()), f, full, *plan);
  // Frame -1 and frame 7 both map to slot 0. A new plan replaces whatever plan the slot held.
  plans.Plans[static_cast<unsigned>(f + 1) % TSharedPlans::kSlots] = std::move(plan);
  return plans.Plans[static_cast<unsigned>(f + 1) % TSharedPlans::kSlots].get();
}

}  // namespace vnrun::abmp
