/*
 * Owns the script objects in creation order and keeps side arrays of their name hashes, layers and
 * kinds, plus counts by layer and by kind, so lookups and layer filters seldom visit the objects
 * themselves. A name lookup tries the last hit first, then the cache, then IndexOf's hash scan.
 * Each structural change marks the priority order dirty. UpdateOrder rebuilds that order lazily
 * for the walks that go top-down (mouse, hit query, click), while drawing and updating go in list
 * order and stamp the camera transform onto each object first. The focus moves gather points from
 * enabled image-like targets and choose among them by weighted distance or by tab number.
 */
#include "objects/object_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/math_tables.h"
#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "objects/focus_target.h"

namespace vnrun {

namespace {

constexpr int kCacheSlots = 16;
// Sentinel score: a candidate is chosen only with a score below it, and a score still equal to it
// after the scan means no candidate qualified.
constexpr int64_t kNoScore = 65536;

// Layers 16 and above belong to no set, and the guard keeps the shift inside the 16-bit mask.
// Example: layer 0 with 0xFFE gives false, since bit 0 is clear.
bool InLayers(uint8_t layer, uint16_t layers) { return layer < 16 && ((layers >> layer) & 1) != 0; }

bool InLayers(const TRukObjectDataCustom& object, uint16_t layers) { return InLayers(object.Layer(), layers); }

bool IsFocusKind(TObjectKindNumber kind) {
  using K = TObjectKindNumber;
  return kind == K::Image || kind == K::Message || kind == K::Button || kind == K::SysImage || kind == K::SysButton;
}

// Saturates a 64-bit sum into int32 range: 2147483000 + 1000 becomes 2147483647 instead of
// wrapping to a negative value.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

TRukObjectManager::TRukObjectManager(const TSystemData& settings) : settings_(settings), cache_(kCacheSlots) {
  // Clear sets the counts, cache, focus weights, camera and order flag, so construction and Clear
  // start from the same state.
  Clear();
}

TRukObjectManager::TRukObjectManager() : TRukObjectManager(GSystemData()) {}

TRukObjectManager::~TRukObjectManager() { Clear(); }

// ---- the objects ----

void TRukObjectManager::Clear() {
  objects_.clear();
  nameHashes_.clear();
  layers_.clear();
  kinds_.clear();
  layerCounts_.fill(0);
  kindCounts_.fill(0);
  cache_.Clear();
  // Zero for both goes through the clamping in SetFocusWeights and yields 1 along and 10 across.
  SetFocusWeights(0, 0);
  SetCamera(kIdentityView);
  orderDirty_ = true;
}

bool TRukObjectManager::Add(std::unique_ptr<TRukObjectDataCustom>& object) {
  // The duplicate check runs on the normalised name, so two names that NormalizeName folds
  // together count as the same.
  if (!object || IndexOf(object->Key()) >= 0) return false;
  nameHashes_.push_back(object->NameHash());
  layers_.push_back(object->Layer());
  kinds_.push_back(object->Kind());
  Tally(object->Layer(), object->Kind(), 1);
  // The object is moved only after every side array has grown, so a refused add leaves the
  // caller's pointer untouched and the side arrays stay index-aligned with objects_.
  objects_.push_back(std::move(object));
  orderDirty_ = true;
  return true;
}

bool TRukObjectManager::Delete(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) return false;
  // The cached index of this name is dropped. Objects after it shift down by one index, which
  // Find's cache check catches by comparing the name held at the cached slot.
  cache_.Remove(objects_[static_cast<size_t>(index)]->Key());
  objects_.erase(objects_.begin() + index);
  nameHashes_.erase(nameHashes_.begin() + index);
  // Counts are lowered from the recorded layer and kind before those entries are erased.
  Tally(layers_[static_cast<size_t>(index)], kinds_[static_cast<size_t>(index)], -1);
  layers_.erase(layers_.begin() + index);
  kinds_.erase(kinds_.begin() + index);
  orderDirty_ = true;
  return true;
}

void TRukObjectManager::Tally(uint8_t layer, TObjectKindNumber kind, int32_t step) {
  // Layers past 15 have no counter and go uncounted; the kind value indexes the 256-entry table
  // directly.
  if (layer < layerCounts_.size()) layerCounts_[layer] += step;
  kindCounts_[static_cast<size_t>(kind)] += step;
}

bool TRukObjectManager::AnyInLayers(uint16_t layers) const {
  for (size_t layer = 0; layer < layerCounts_.size(); ++layer)
    if (((layers >> layer) & 1) != 0 && layerCounts_[layer] > 0) return true;
  return false;
}

int TRukObjectManager::IndexOf(std::string_view name) {
  const std::string key = NormalizeName(name);
  const int32_t hash = static_cast<int32_t>(StringHash(key));
  for (size_t i = 0; i < nameHashes_.size(); ++i) {
    // Comparing hashes filters entries cheaply; only a hash match leads to the full key
    // comparison, so a collision costs one string compare.
    if (nameHashes_[i] != hash) continue;
    if (objects_[i]->Key() == key) {
      // A hit refreshes the cache so that the next Find of this name skips the scan.
      cache_.Put(key, static_cast<int32_t>(i));
      return static_cast<int>(i);
    }
  }
  return -1;
}

TRukObjectDataCustom* TRukObjectManager::Find(std::string_view name) {
  // A statement names its objects as they were made, and names one object
  // again and again: the last one found is checked first, by its exact name.
  if (lastFound_ < objects_.size() && objects_[lastFound_]->Name() == name) return objects_[lastFound_].get();
  const std::string key = NormalizeName(name);
  // The cache keeps list indexes, which a delete shifts: a hit counts only
  // while the index still holds that name.
  const int32_t cached = cache_.Get(key, -1);
  if (cached >= 0 && static_cast<size_t>(cached) < objects_.size() &&
      objects_[static_cast<size_t>(cached)]->Key() == key) {
    lastFound_ = static_cast<size_t>(cached);
    return objects_[lastFound_].get();
  }
  // key is already normalised here; IndexOf normalises it again before hashing.
  const int index = IndexOf(key);
  if (index < 0) return nullptr;
  lastFound_ = static_cast<size_t>(index);
  return objects_[lastFound_].get();
}

// ---- per-frame settings ----

void TRukObjectManager::SetFocusWeights(int32_t along, int32_t cross) {
  // Example: SetFocusWeights(0, 5) stores 1 and 5; SetFocusWeights(3, -2) stores 3 and 10.
  alongWeight_ = std::max(along, 1);
  crossWeight_ = cross < 1 ? 10 : cross;
}

void TRukObjectManager::ApplyCamera(TRukObjectDataCustom& object) const { object.View = camera_; }

// ---- order ----

void TRukObjectManager::UpdateOrder() {
  const size_t n = objects_.size();
  // A changed object count (first use, or after Add or Delete) resizes both buffers and forces a
  // full rebuild.
  if (order_.size() != n) {
    order_.resize(n);
    priority_.resize(n);
    orderDirty_ = true;
  }
  // Nothing structural changed and no UpdateAll ran since the last sort, so the order stands.
  if (!orderDirty_ && !prioritiesMoved_) return;
  prioritiesMoved_ = false;
  if (!orderDirty_) {
    // After an update the order stands unless a priority changed: the sort
    // below gives the same order for the same priorities.
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      const int32_t p = objects_[i]->Priority();
      changed = changed || p != priority_[i];
      priority_[i] = p;
    }
    if (!changed) return;
  }
  // Full rebuild: order_ restarts as 0..n-1 and priority_ is refilled from the objects.
  for (size_t i = 0; i < n; ++i) {
    order_[i] = static_cast<int32_t>(i);
    priority_[i] = objects_[i]->Priority();
  }
  // Selection sort scanning from the end and taking only a strictly greater
  // priority: among equals the entry at the highest position moves up. Saved
  // games and scripts depend on exactly this order of ties.
  for (size_t i = 0; i + 1 < n; ++i) {
    // Trace with priorities [5, 5, 3]: pass 0 starts at index 2, index 1 beats it, and index 0
    // only ties, so 1 goes first. The result is [1, 0, 2], with the later-created object of the
    // equal pair on top.
    size_t best = n - 1;
    for (size_t j = n - 1; j-- > i;)
      if (priority_[static_cast<size_t>(order_[j])] > priority_[static_cast<size_t>(order_[best])]) best = j;
    std::swap(order_[i], order_[best]);
  }
  orderDirty_ = false;
}

const std::vector<int32_t>& TRukObjectManager::Order() {
  UpdateOrder();
  return order_;
}

// ---- camera mapping ----

TFocusPoint TRukObjectManager::TransformPoint(TRukObjectDataCustom& object, int32_t x, int32_t y) {
  // The centre is read from settings_ on every call, so a change of screen size takes effect at
  // the next mapping.
  const float cx = static_cast<float>(settings_.ScreenWidth) / 2.0f;
  const float cy = static_cast<float>(settings_.ScreenHeight) / 2.0f;
  float sx = object.View.ScaleX;
  float sy = object.View.ScaleY;
  // A scale below 0.0001, including zero or a negative value, is replaced by 0.001 so that the
  // division below stays finite.
  if (sx < 0.0001f) sx = 0.001f;
  if (sy < 0.0001f) sy = 0.001f;
  float dx = static_cast<float>(x) - cx;
  float dy = static_cast<float>(y) - cy;
  const float a = -object.View.Angle;
  // Whole turns such as 0, 1 or -2 rotate by nothing and skip the trigonometry. The angle in turns
  // becomes radians by multiplying by 2π.
  if (a != std::trunc(a)) {
    const float r = a * static_cast<float>(M_PI) * 2.0f;
    float sine, cosine;
    object.SinCos(r, sine, cosine);
    const float rx = dx * cosine - dy * sine;
    const float ry = dx * sine + dy * cosine;
    dx = rx;
    dy = ry;
  }
  // Example with an 800x600 screen, scale 2, and no angle or offset: x = 500 gives dx = 100, then
  // 100 / 2 + 400 = 450.
  return {RoundHalfAway(dx / sx + cx + object.View.OffsetX), RoundHalfAway(dy / sy + cy + object.View.OffsetY)};
}

TFocusPoint TRukObjectManager::PointFor(TRukObjectDataCustom& object, int32_t x, int32_t y, bool active) {
  // Once a blocking object above has been hit, every later object, screen-fixed or not, gets the
  // hidden point.
  if (!active) return {kHiddenPoint, kHiddenPoint};
  // Priority 1000 and above ignores the camera and gets the screen point unchanged.
  if (object.Priority() >= kScreenFixedPriority) return {x, y};
  return TransformPoint(object, x, y);
}

// ---- walks ----

void TRukObjectManager::AfterLoadAll() {
  for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->AfterLoad();
  orderDirty_ = true;
}

void TRukObjectManager::DrawAll(TARGB8888CellDraw& target, int32_t drawKindMask, uint16_t layers,
                                bool includeScreenFixed) {
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (!InLayers(layers_[i], layers)) continue;
    TRukObjectDataCustom& o = *objects_[i];
    if (o.Priority() < kScreenFixedPriority) {
      ApplyCamera(o);
      o.Draw(target, drawKindMask);
    } else if (includeScreenFixed) {
      // Screen-fixed objects are drawn with the identity view, then get the camera transform back,
      // so every View matches the camera after the walk.
      o.View = kIdentityView;
      o.Draw(target, drawKindMask);
      ApplyCamera(o);
    }
  }
}

void TRukObjectManager::UpdateAll(int32_t kindMask, int32_t elapsedMs, uint16_t layers) {
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (!InLayers(layers_[i], layers)) continue;
    TRukObjectDataCustom& o = *objects_[i];
    ApplyCamera(o);
    o.Update(kindMask, elapsedMs);
  }
  // Updates may change priorities. The flag makes the next UpdateOrder compare them and sort again
  // only if one moved.
  prioritiesMoved_ = true;
}

void TRukObjectManager::MouseInputAll(int32_t kindMask, int32_t buttons, uint16_t layers, int32_t x, int32_t y) {
  // No object of the layers: no order is needed, and the order worked out
  // later comes from the priorities as they stand then, the same result.
  if (!AnyInLayers(layers)) return;
  UpdateOrder();
  bool active = true;
  for (int32_t index : order_) {
    if (!InLayers(layers_[static_cast<size_t>(index)], layers)) continue;
    TRukObjectDataCustom& o = *objects_[static_cast<size_t>(index)];
    const TFocusPoint p = PointFor(o, x, y, active);
    o.MouseInput(kindMask, buttons, p.X, p.Y);
    if (o.BlocksHitsBelow() && o.HitTest(kindMask, p.X, p.Y)) active = false;
  }
}

std::vector<TRukObjectDataCustom*> TRukObjectManager::ObjectsAt(int32_t kindMask, int32_t x, int32_t y,
                                                                uint16_t layers) {
  UpdateOrder();
  std::vector<TRukObjectDataCustom*> hits;
  for (int32_t index : order_) {
    TRukObjectDataCustom& o = *objects_[static_cast<size_t>(index)];
    if (!InLayers(o, layers)) continue;
    const TFocusPoint p = PointFor(o, x, y, true);
    if (!o.HitTest(kindMask, p.X, p.Y)) continue;
    hits.push_back(&o);
    // The blocking object is itself included before the walk stops.
    if (o.BlocksHitsBelow()) break;
  }
  return hits;
}

TRukObjectDataCustom* TRukObjectManager::ClickAt(int32_t kindMask, int32_t x, int32_t y, uint16_t layers) {
  UpdateOrder();
  bool active = true;
  TRukObjectDataCustom* taken = nullptr;
  for (int32_t index : order_) {
    TRukObjectDataCustom& o = *objects_[static_cast<size_t>(index)];
    if (!InLayers(o, layers)) continue;
    const TFocusPoint p = PointFor(o, x, y, active);
    // Every object in the layers gets Click, and taken is overwritten on each acceptance, so the
    // result is the lowest-priority object that took the click.
    if (o.Click(kindMask, p.X, p.Y)) taken = &o;
    // Once active is false the hit test is skipped, since only the first blocking hit matters.
    if (active && o.BlocksHitsBelow() && o.HitTest(kindMask, p.X, p.Y)) active = false;
  }
  return taken;
}

// ---- focus ----

std::vector<TRukObjectManager::TFocusEntry> TRukObjectManager::FocusCandidates(int32_t inputMask) {
  std::vector<TFocusEntry> entries;
  for (size_t i = 0; i < objects_.size(); ++i) {
    TRukObjectDataCustom& o = *objects_[i];
    if (!IsFocusKind(o.Kind())) continue;
    auto* target = dynamic_cast<TRukFocusTarget*>(&o);
    if (!target) continue;
    const TFocusInfo info = target->FocusInfo();
    // Skipped: no shared input bit, disabled, or a click offset of exactly (0, 0).
    if ((info.InputMask & inputMask) == 0 || !info.Enabled || (info.ClickX == 0 && info.ClickY == 0)) continue;
    // The focus point is the position plus the click offset, summed in 64 bits and saturated.
    entries.push_back(
        {{ClampToInt32(int64_t{info.X} + info.ClickX), ClampToInt32(int64_t{info.Y} + info.ClickY)}, info.Tab});
  }
  return entries;
}

TFocusPoint TRukObjectManager::MoveFocus(int32_t x, int32_t y, int32_t inputMask, int32_t maxY, int32_t maxX,
                                         int32_t dy, int32_t dx) {
  const std::vector<TFocusEntry> candidates = FocusCandidates(inputMask);
  const TFocusPoint here{x, y};
  if (candidates.empty()) return here;
  // Distance along the move is weighted by alongWeight_ and distance across it by crossWeight_.
  // With the defaults 1 and 10, a sideways pixel costs ten times a forward one.
  const bool horizontal = dx != 0;
  const int64_t wx = horizontal ? alongWeight_ : crossWeight_;
  const int64_t wy = horizontal ? crossWeight_ : alongWeight_;

  TFocusPoint best = here;
  int64_t score = kNoScore;
  for (const TFocusEntry& c : candidates) {
    const int64_t px = c.Point.X, py = c.Point.Y;
    const int64_t ex = px - x, ey = py - y;
    const int64_t ax = std::abs(ex), ay = std::abs(ey);
    // Filters, in order: outside 0..maxX or 0..maxY; within 4 pixels of the start on both axes; on
    // the opposite side of the move; or advancing less than 4 pixels along it.
    if (px < 0 || py < 0 || px > maxX || py > maxY) continue;
    if (ax < 4 && ay < 4) continue;                 // the current point
    if (ex * dx < 0 || ey * dy < 0) continue;       // behind
    if (std::abs(ex * dx + ey * dy) < 4) continue;  // no progress
    // Example moving right: a candidate at (+40, +1) scores 41 / 4 = 10 here and 40·1 + 1·10 = 50
    // weighted, so it keeps 10. That beats a diagonal candidate at (+20, +20), which scores 20 +
    // 200 = 220.
    if ((horizontal && ay < 3) || (!horizontal && ax < 3)) {
      // Straight along a row or column wins over anything diagonal.
      const int64_t straight = (ax + ay) / 4;
      if (straight < score) {
        score = straight;
        best = c.Point;
      }
    }
    const int64_t weighted = ax * wx + ay * wy;
    if (weighted < score) {
      score = weighted;
      best = c.Point;
    }
  }
  // A score below the sentinel means some candidate ahead qualified.
  if (score != kNoScore) return best;

  // Nothing ahead: snap to the nearest focus point, unless already on one.
  for (const TFocusEntry& c : candidates) {
    // The fallback ignores the range and direction filters and takes the nearest candidate by the
    // same weighted distance.
    const int64_t weighted = std::abs(int64_t{c.Point.X} - x) * wx + std::abs(int64_t{c.Point.Y} - y) * wy;
    if (weighted < score) {
      score = weighted;
      best = c.Point;
    }
  }
  // A nearest point scoring under 50, such as one 2 pixels off across a weight of 10 (score 20),
  // counts as the current point, so the position is kept.
  return score < 50 ? here : best;
}

TFocusPoint TRukObjectManager::MoveTabFocus(int32_t x, int32_t y, int32_t inputMask, int32_t step) {
  std::vector<TFocusEntry> entries = FocusCandidates(inputMask);
  // The stable sort keeps list order among entries with equal tab numbers.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TFocusEntry& a, const TFocusEntry& b) { return a.Tab < b.Tab; });
  const TFocusPoint here{x, y};
  if (entries.empty()) return here;
  const int n = static_cast<int>(entries.size());

  int current = -1;
  // The current entry is the first, in tab order, that lies within one pixel of (x, y) on both
  // axes.
  for (int i = 0; i < n && current < 0; ++i)
    if (std::abs(int64_t{entries[static_cast<size_t>(i)].Point.X} - x) <= 1 &&
        std::abs(int64_t{entries[static_cast<size_t>(i)].Point.Y} - y) <= 1)
      current = i;

  // Off every focus point, or with a single entry, the result is the entry nearest by rounded
  // straight-line distance; on ties the first in tab order wins.
  if (current < 0 || n == 1) {
    int nearest = 0;
    int32_t nearestDistance = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < n; ++i) {
      const double ex = static_cast<double>(entries[static_cast<size_t>(i)].Point.X) - x;
      const double ey = static_cast<double>(entries[static_cast<size_t>(i)].Point.Y) - y;
      const int32_t d = RoundHalfAway(std::sqrt(ex * ex + ey * ey));
      if (d < nearestDistance) {
        nearestDistance = d;
        nearest = i;
      }
    }
    return entries[static_cast<size_t>(nearest)].Point;
  }

  // Step 0 snaps exactly onto the current entry's point.
  if (step == 0) return entries[static_cast<size_t>(current)].Point;
  const int direction = step > 0 ? 1 : -1;
  // Wraps cyclically for either sign: with n = 3, going back from 0 gives ((-1 % 3) + 3) % 3 = 2.
  // Any step other than ±100 moves one entry in the direction of its sign.
  auto next = [&](int i) { return ((i + direction) % n + n) % n; };
  const TFocusEntry& from = entries[static_cast<size_t>(current)];
  if (step == 100 || step == -100) {
    const int32_t group = from.Tab / 100;
    int met = -1;
    // Walks at most one full cycle in the step's direction, up to the first entry whose hundreds
    // group differs.
    for (int k = 0, i = current; k < n; ++k) {
      i = next(i);
      if (entries[static_cast<size_t>(i)].Tab / 100 != group) {
        met = i;
        break;
      }
    }
    // When every entry shares one group, nothing is met and the move falls back to a single step.
    if (met >= 0) {
      const int32_t metGroup = entries[static_cast<size_t>(met)].Tab / 100;
      int best = -1;
      int64_t bestDistance = 0;
      for (int i = 0; i < n; ++i) {
        const TFocusEntry& e = entries[static_cast<size_t>(i)];
        if (e.Tab / 100 != metGroup) continue;
        // Within the met group, the entry whose last two digits are closest wins, with the first
        // in tab order winning ties. Example from tab 203: between 302 and 310, 302 (distance 1)
        // is chosen.
        const int64_t d = std::abs(int64_t{e.Tab % 100} - from.Tab % 100);
        if (best < 0 || d < bestDistance) {
          best = i;
          bestDistance = d;
        }
      }
      return entries[static_cast<size_t>(best)].Point;
    }
  }
  return entries[static_cast<size_t>(next(current))].Point;
}

}  // namespace vnrun
