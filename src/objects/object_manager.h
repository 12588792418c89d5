// TRukObjectManager: owns the script objects of one interpreter, finds them
// by name (case-insensitive, through a small cache of recent names), orders
// them by priority and runs the frame's walks over them by layer.
//
// How the run loop uses it each frame:
//   SetFocusWeights(along, cross)            from the settings block
//   SetCamera(view)                          the camera's values (thousandths / 1000)
//   UpdateAll(inputMask, elapsedMs, 0xFFE)   layers 1..11
//   DrawAll(cellDraw, drawMask, 0xFFE, withScreenFixed)
//   MouseInputAll(inputMask, buttons, layers, mouseX, mouseY)
//   ClickAt(inputMask, mouseX, mouseY, 1 << 3)  -> the button that took the click
//   ObjectsAt(inputMask, x, y, 0xFFE)        the `?hit` query
//   MoveFocus / MoveTabFocus                 the focus keys; the caller moves the mouse
//
// A layer set is a 16-bit mask: bit n selects the objects of layer n.
// Screen points are integers; a camera-bound object (priority below 1000)
// receives the point mapped into its space (TransformPoint), a screen-fixed
// one the point itself. The walks that follow the priority order
// (MouseInputAll, ObjectsAt, ClickAt) refresh it first; the order is
// recomputed only after Add, Delete, Clear, UpdateAll and AfterLoadAll, so
// a change of depth takes effect at the next of those.
//
// The walks call into the objects, which must not add or delete objects of
// this manager while a walk runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_cache.h"
#include "objects/object_base.h"

namespace vnrun {

struct TSystemData;

struct TFocusPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TFocusPoint&) const = default;
};

class TRukObjectManager {
 public:
  // The point a camera-bound object receives while a blocking object above
  // it hides the mouse: inside no object.
  static constexpr int32_t kHiddenPoint = 65536;
  static constexpr int32_t kScreenFixedPriority = 1000;

  // The camera mapping centres on the screen size of this settings record
  // (read at every mapping).
  explicit TRukObjectManager(const TSystemData& settings);
  TRukObjectManager();  // on GSystemData()
  ~TRukObjectManager();
  TRukObjectManager(const TRukObjectManager&) = delete;
  TRukObjectManager& operator=(const TRukObjectManager&) = delete;

  // ---- the objects ----
  // Frees every object; focus weights back to 1 and 10, camera to identity.
  void Clear();
  // Takes the object unless it is null or its name is present (then the
  // caller keeps it and false comes back).
  bool Add(std::unique_ptr<TRukObjectDataCustom>& object);
  // Frees the named object; false when there is none.
  bool Delete(std::string_view name);
  // List index (creation order) of the named object, or -1.
  int IndexOf(std::string_view name);
  // The named object (any letter case), or nullptr. Every command finds its
  // object here.
  TRukObjectDataCustom* Find(std::string_view name);
  int Count() const { return static_cast<int>(objects_.size()); }
  TRukObjectDataCustom& Item(int index) { return *objects_[static_cast<size_t>(index)]; }
  // Item(index).Kind() without a visit to the object.
  TObjectKindNumber KindAt(int index) const { return kinds_[static_cast<size_t>(index)]; }
  // How many objects of the kind there are.
  int32_t CountOf(TObjectKindNumber kind) const { return kindCounts_[static_cast<size_t>(kind)]; }
  // Whether an object lies on a layer of the set.
  bool AnyInLayers(uint16_t layers) const;

  // ---- per-frame settings ----
  // The transform every camera-bound object receives before it is drawn or
  // updated: angle in turns, scales as factors, offsets in pixels.
  void SetCamera(const TViewTransform& view) { camera_ = view; }
  // Weights of the arrow-key focus move along and across the move; an
  // along-weight below 1 becomes 1, a cross-weight below 1 becomes 10.
  void SetFocusWeights(int32_t along, int32_t cross);
  int32_t AlongWeight() const { return alongWeight_; }
  int32_t CrossWeight() const { return crossWeight_; }

  // ---- walks ----
  // AfterLoad of every object in list order (the end of a scene skip with
  // load; reading a saved game does not call it).
  void AfterLoadAll();
  // Draws the objects of the layer set in list order. A camera-bound object
  // gets the camera transform first; a screen-fixed one is drawn only with
  // includeScreenFixed, untransformed, and keeps the camera transform.
  void DrawAll(TARGB8888CellDraw& target, int32_t drawKindMask, uint16_t layers, bool includeScreenFixed);
  // Camera transform and Update for every object of the layer set, in list
  // order.
  void UpdateAll(int32_t kindMask, int32_t elapsedMs, uint16_t layers);
  // The mouse for the objects of the layer set, highest priority first. An
  // object that blocks hits below and is hit hides the mouse (kHiddenPoint)
  // from every later one.
  void MouseInputAll(int32_t kindMask, int32_t buttons, uint16_t layers, int32_t x, int32_t y);
  // The objects of the layer set hit at (x, y), highest priority first,
  // ending with the first that blocks hits below.
  std::vector<TRukObjectDataCustom*> ObjectsAt(int32_t kindMask, int32_t x, int32_t y, uint16_t layers);
  // A press at (x, y): every object of the layer set gets Click (hidden
  // point below a blocking object that is hit); the last in priority order
  // that took it is the result, or nullptr.
  TRukObjectDataCustom* ClickAt(int32_t kindMask, int32_t x, int32_t y, uint16_t layers);

  // The arrow-key focus move from (x, y): exactly one of dx, dy is -1 or 1.
  // Candidates are the focus points of the image-like objects that share a
  // bit of inputMask and are enabled, within 0..maxX and 0..maxY. The
  // result is (x, y) when nothing fits.
  TFocusPoint MoveFocus(int32_t x, int32_t y, int32_t inputMask, int32_t maxY, int32_t maxX, int32_t dy, int32_t dx);
  // The tab-key focus move: step 1 or -1 to the next or previous tab
  // number, cyclically; 100 or -100 to the nearest entry of the next or
  // previous hundreds group. Away from every focus point it goes to the
  // nearest one.
  TFocusPoint MoveTabFocus(int32_t x, int32_t y, int32_t inputMask, int32_t step);

  // (x, y) on the screen in the space of the object's transform, rounded.
  TFocusPoint TransformPoint(TRukObjectDataCustom& object, int32_t x, int32_t y);

  // The priority order as object indices, highest first (refreshed).
  const std::vector<int32_t>& Order();

 private:
  struct TFocusEntry {
    TFocusPoint Point;
    int32_t Tab = 0;
  };

  void UpdateOrder();
  // Keeps the counts by layer and kind: step 1 for an object added, -1 for
  // one deleted.
  void Tally(uint8_t layer, TObjectKindNumber kind, int32_t step);
  void ApplyCamera(TRukObjectDataCustom& object) const;
  // The point object o receives: mapped for camera-bound objects, or hidden.
  TFocusPoint PointFor(TRukObjectDataCustom& object, int32_t x, int32_t y, bool active);
  std::vector<TFocusEntry> FocusCandidates(int32_t inputMask);

  const TSystemData& settings_;
  TViewTransform camera_;
  TStringCache cache_;           // normalised name -> list index, checked on every hit
  size_t lastFound_ = SIZE_MAX;  // list index of the object Find gave last, checked likewise
  int32_t alongWeight_ = 1;
  int32_t crossWeight_ = 10;
  std::vector<int32_t> order_;
  std::vector<int32_t> priority_;                               // by object index
  bool orderDirty_ = true;                                      // the objects changed: sort again
  bool prioritiesMoved_ = false;                                // updated: sort again if a priority changed
  std::vector<std::unique_ptr<TRukObjectDataCustom>> objects_;  // creation order
  // The name hash of each object, in the same order: a lookup scans these
  // side by side instead of visiting every object.
  std::vector<int32_t> nameHashes_;
  // Each object's layer and kind, fixed when it is made, in the same order:
  // a walk skips the objects outside its layers without visiting them.
  std::vector<uint8_t> layers_;
  std::vector<TObjectKindNumber> kinds_;
  std::array<int32_t, 16> layerCounts_{};  // layers past 15 are on no layer set
  std::array<int32_t, 256> kindCounts_{};
};

}  // namespace vnrun
