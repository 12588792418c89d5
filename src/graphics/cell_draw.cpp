/*
 * Collects a frame's draw commands into a queue, each keyed by its rounded depth and its place in
 * the queue. Render sorts them by key, culls what is off screen, empty or below the depth limit,
 * and bins each into the horizontal bands of rows it touches, where an opaque command covering a
 * whole band drops the entries beneath it. Bands that changed by entries, invalidation or their
 * counters are redrawn, in parallel unless image hooks or reads of the screen forbid it. Their
 * entries and the queue are kept so the next frame can be compared. PresentToSurface then uses the
 * same per-band counters to send only recently drawn rows to the display's back buffer.
 */
#include "graphics/cell_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "foundation/work_pool.h"
#include "graphics/corner_rounding.h"
#include "graphics/dddd7.h"
#include "graphics/surface_convert.h"

namespace vnrun {

using namespace cell_detail;

namespace {

// The static_assert pins the field offsets this byte count depends on, so moving a field of
// TCellCommand fails the build rather than the comparison.
constexpr size_t kComparedBytes = offsetof(TCellCommand, Frame1);
static_assert(offsetof(TCellCommand, Image) == 8 && offsetof(TCellCommand, Quad) == 24 &&
                  offsetof(TCellCommand, Key) == 120 && kComparedBytes == 156,
              "band entries are compared bytewise up to the frame numbers");

// Float to integer with truncation toward zero, saturated so that absurd
// coordinates or depths from a script never overflow.
int64_t TruncSat(double v) {
  // NaN maps to 0, and the bounds lie just inside the int64 range so the cast stays defined.
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_C(9000000000000000000);
  if (v <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(v);
}

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// RoundHalfUp's body, which the queue inlines for every command's depth.
inline int RoundHalfUpHere(float x) {
  // Only the shift by 65536 is single precision; the half is added exactly
  // (a float sum would round odd values above 2^23 up by one).
  if (x >= 0) return ClampInt(TruncSat(static_cast<double>(x) + 0.5));
  // For negative x the shift makes the value positive before the half is added. x = -2.5 gives
  // 65533.5, then 65534, then -2, so halves round up. x = -2.7 gives 65533.3, truncated to 65533,
  // so -3. Below -65536 y stays negative and the half is subtracted, so there -70000.5 gives
  // -70001.
  const float y = x + 65536.0f;
  if (y >= 0) return ClampInt(TruncSat(static_cast<double>(y) + 0.5) - 65536);
  return ClampInt(TruncSat(static_cast<double>(y) - 0.5) - 65536);
}

int64_t KeyOfDepth(float depth, size_t sequence) {
  // The rounded depth goes in the key's high part and the sequence in the low part, so commands of
  // equal depth sort in queue order.
  return MakeKey(ShortDepth(depth) ? RoundShortDepth(depth) : static_cast<int64_t>(RoundHalfUpHere(depth)), sequence);
}

int64_t DepthKey(int64_t depth) { return depth * kDepthUnit; }

float Rounded(float v) { return static_cast<float>(RoundHalfUp(v)); }

TARGBQuad RectQuad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2) {
  // Each edge is rounded once; the corners share them.
  const float rx1 = Rounded(x1), rx2 = Rounded(x2), ry1 = Rounded(y1), ry2 = Rounded(y2);
  const float ru1 = Rounded(u1), ru2 = Rounded(u2), rv1 = Rounded(v1), rv2 = Rounded(v2);
  TARGBQuad q;
  // The corners run (x1, y1), (x2, y1), (x2, y2), (x1, y2). SpreadQuadContains depends on this
  // winding when x1 < x2 and y1 < y2.
  const float xs[4] = {rx1, rx2, rx2, rx1}, ys[4] = {ry1, ry1, ry2, ry2};
  const float us[4] = {ru1, ru2, ru2, ru1}, vs[4] = {rv1, rv1, rv2, rv2};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = xs[i];
    q.y[i] = ys[i];
    q.u[i] = us[i];
    q.v[i] = vs[i];
  }
  return q;
}

// The quad of an image rectangle src drawn 1:1 at (dstX, dstY).
TARGBQuad SourceRectQuad(float dstX, float dstY, const TARGBRectF& src) {
  return RectQuad(dstX, dstY, dstX + src.Right - src.Left, dstY + src.Bottom - src.Top, src.Left, src.Top, src.Right,
                  src.Bottom);
}

uint32_t AddSat24(uint32_t a, uint32_t b) {
  // Each low byte is summed on its own and capped at 255, and the top byte is dropped: 0x80FF10
  // and 0x900120 give 0xFFFF30.
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = ((a >> shift) & 255) + ((b >> shift) & 255);
    r |= std::min<uint32_t>(c, 255) << shift;
  }
  return r;
}

bool AllEqual(const float* v) {
  // True when all four coordinates round to one integer, meaning the quad has no width, or no
  // height, once rounded.
  int a = RoundHalfUp(v[0]);
  return RoundHalfUp(v[1]) == a && RoundHalfUp(v[2]) == a && RoundHalfUp(v[3]) == a;
}

// Inside when on the inner side of every edge, taken 0-3, 3-2, 2-1, 1-0;
// for a quad already known not to collapse to a line.
bool SpreadQuadContains(const TARGBQuad& q, float px, float py) {
  static const int kEdges[4][2] = {{0, 3}, {3, 2}, {2, 1}, {1, 0}};
  for (const auto& e : kEdges) {
    float sx = q.x[e[0]], sy = q.y[e[0]];
    float ex = q.x[e[1]] - sx, ey = q.y[e[1]] - sy;
    // A positive cross product puts the point outside for this winding; zero, which is on the
    // edge, counts as inside. A quad wound the other way, such as a rectangle with x1 > x2,
    // contains no point here and so never marks a band covered.
    if (ex * (py - sy) - ey * (px - sx) > 0) return false;
  }
  return true;
}

bool SameEntries(const std::vector<TCellCommand>& a, const std::vector<TCellCommand>& b) {
  if (a.size() != b.size()) return false;
  // Entries are binned with Key 0, so a command that only moved in the queue still matches. Frame
  // numbers lie past the compared bytes.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], kComparedBytes) != 0) return false;
  return true;
}

void CallFrameHook(const TARGB8888* image, int frame) {
  if (image && image->OnSetFrame) image->OnSetFrame(frame);
}

bool HasHooks(const TARGB8888* image) { return image && (image->OnSetFrame || image->OnIsTransparent); }

// A band whose images run hooks (a movie seeks and decodes in its frame
// hook) is drawn on the frame's own thread, in band order.
bool BandRunsHooks(const TCellBand& band) {
  for (const TCellCommand& e : band.Entries)
    if (HasHooks(e.Image) || HasHooks(e.Image2)) return true;
  return false;
}

// The pixels a band's entries cover, from their bounding boxes: the
// largest bands are started first, so that the threads finish together.
int64_t BandCost(const TCellBand& band, int top, int bottom, int width) {
  int64_t cost = 0;
  for (const TCellCommand& e : band.Entries) {
    const auto [x0, x1] = std::minmax({e.Quad.x[0], e.Quad.x[1], e.Quad.x[2], e.Quad.x[3]});
    const auto [y0, y1] = std::minmax({e.Quad.y[0], e.Quad.y[1], e.Quad.y[2], e.Quad.y[3]});
    const float w = std::min(x1, static_cast<float>(width)) - std::max(x0, 0.0f);
    const float h = std::min(y1, static_cast<float>(bottom)) - std::max(y0, static_cast<float>(top));
    // Each entry's bounding box is clipped to the screen width and the band's rows, and each
    // overlapping entry adds 64 to its area: a 100 by 20 piece costs 2064.
    if (w > 0 && h > 0) cost += static_cast<int64_t>(w) * static_cast<int64_t>(h) + 64;
  }
  return cost;
}

bool BandReads(const TCellBand& band, const TARGB8888* image) {
  for (const TCellCommand& e : band.Entries)
    if (e.Image == image || e.Image2 == image) return true;
  return false;
}

}  // namespace

int RoundHalfUp(float x) { return RoundHalfUpHere(x); }

// The 128 by 128 size also builds the bands and the screen image until SetScreenSize is called
// with the real size.
TARGB8888CellDraw::TARGB8888CellDraw() : threadCount_(TWorkPool::MachineThreads(kMostThreads)) {
  commands_.reserve(256);
  SetScreenSize(128, 128);
}

TARGB8888CellDraw::~TARGB8888CellDraw() = default;

void TARGB8888CellDraw::SetThreadCount(int threads) {
  threads = std::clamp(threads, 1, kMostThreads);
  if (threads == threadCount_) return;
  threadCount_ = threads;
  pool_.reset();  // started again at the next frame that needs it
  if (bandImages_.size() > static_cast<size_t>(threads)) bandImages_.resize(static_cast<size_t>(threads));
}

void TARGB8888CellDraw::RunOnThreads(int count, const std::function<void(int task, int slot)>& fn) {
  // With one thread or fewer than two tasks, the tasks run here in order, all with slot 0, and no
  // pool is made.
  if (threadCount_ <= 1 || count < 2) {
    for (int task = 0; task < count; ++task) fn(task, 0);
    return;
  }
  if (!pool_) pool_ = std::make_unique<TWorkPool>(threadCount_);
  pool_->Run(count, fn);
}

TARGB8888* TARGB8888CellDraw::SlotBandImage(int slot) {
  // The vector grows to hold the slot, the image is made on first use, and it is resized whenever
  // its size differs from w_ by kBandRows.
  if (bandImages_.size() <= static_cast<size_t>(slot)) bandImages_.resize(static_cast<size_t>(slot) + 1);
  std::unique_ptr<TARGB8888>& image = bandImages_[static_cast<size_t>(slot)];
  if (!image) image = std::make_unique<TARGB8888>(false);
  if (image->GetWidth() != w_ || image->GetHeight() != kBandRows) image->SetSize(w_, kBandRows);
  return image.get();
}

void TARGB8888CellDraw::SetScreenSize(int width, int height) {
  w_ = std::max(width, 1);
  h_ = std::max(height, 1);
  screenImage_.SetSize(w_, h_);
  SetBandImage();
  Clear();
}

void TARGB8888CellDraw::SetBandImage() {
  for (auto& image : bandImages_)
    if (image) image->SetSize(w_, kBandRows);
  // Rounded up, so a partial band at the bottom counts. Band b starts at row b * kBandRows and is
  // cut at h_. presentPending_ makes the next present send every row.
  bands_ = (h_ + kBandRows - 1) / kBandRows;
  previous_.assign(bands_, TCellBand{});
  current_.assign(bands_, TCellBand{});
  invalidFlags_.assign(bands_, 0);
  softCounters_.assign(bands_, 0);
  presentCounters_.assign(bands_, 0);
  presentPending_ = true;
}

// ---- queueing ----

inline TCellCommand& TARGB8888CellDraw::NewCommand(int kind, int mode, const TARGBQuad& quad, float depth, int opacity,
                                                   uint32_t addColour, uint32_t mulColour, const TARGB8888* image,
                                                   const TARGB8888* image2, int frame1, int frame2, int paramA,
                                                   int paramB) {
  // The sequence is the queue length before the push, so it is unique within a frame. The mode is
  // cut to its low byte.
  return commands_.emplace_back(kind, mode & 255, image, image2, quad, KeyOfDepth(depth, commands_.size()), addColour,
                                mulColour, opacity, SerialOf(image), SerialOf(image2), paramA, paramB, frame1, frame2);
}

void TARGB8888CellDraw::AddCommand(int kind, int mode, const TARGBQuad& quad, float depth, int opacity,
                                   uint32_t addColour, uint32_t mulColour, const TARGB8888* image,
                                   const TARGB8888* image2, int frame1, int frame2, int paramA, int paramB) {
  NewCommand(kind, mode, quad, depth, opacity, addColour, mulColour, image, image2, frame1, frame2, paramA, paramB);
}

void TARGB8888CellDraw::RequeueApart(const TCellCommand& command) {
  const TCellCommand copy = command;
  GrowQueue();
  Requeue(copy);
}

void TARGB8888CellDraw::Requeue(const TCellCommand& command) {
  // The command may lie in the queue itself, which growing moves.
  if (QueueFull()) {
    RequeueApart(command);
    return;
  }
  const size_t sequence = commands_.size();
  TCellCommand& c = commands_.emplace_back(command);
  // The rounded depth stays in the high half; the place in the queue is new.
  c.Key = MakeKey(command.Key >> 32, sequence);
  c.Serial1 = SerialOf(command.Image);
  c.Serial2 = SerialOf(command.Image2);
}

// Doubles the capacity, to at least 256, so repeated growth stays amortised.
void TARGB8888CellDraw::GrowQueue() { commands_.reserve(std::max<size_t>(2 * commands_.capacity(), 256)); }

void TARGB8888CellDraw::AddImageApart(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame,
                                      int opacity, uint32_t addColour, uint32_t mulColour, int mode, bool secondZero) {
  const TARGBQuad copy = quad;
  if (QueueFull()) GrowQueue();
  PutImage(copy, image, RoundHalfUpHere(depth), frame, opacity, addColour, mulColour, mode, secondZero);
}

void TARGB8888CellDraw::AddImageRect(const TARGB8888* image, int frame, float dstX, float dstY, const TARGBRectF& src,
                                     float depth, const TARGBColourStage& stage) {
  const TARGBQuad q = SourceRectQuad(dstX, dstY, src);
  AddCommand(ckQuad, static_cast<int>(stage.Mode), q, depth, stage.Opacity, stage.AddColour, stage.MulColour, image,
             nullptr, frame, 0, 0, 0);
}

void TARGB8888CellDraw::AddColourRect(uint32_t argb, int mode, float x1, float y1, float x2, float y2, float depth) {
  // The top byte of argb becomes the opacity and the low 24 bits the multiply colour, with no add
  // colour.
  AddColourQuad(static_cast<int>(argb >> 24), 0, x1, y1, x2, y2, depth, argb & 0xFFFFFF, mode);
}

void TARGB8888CellDraw::AddColourQuad(int alpha, uint32_t addColour, float x1, float y1, float x2, float y2,
                                      float depth, uint32_t colour, int mode) {
  TARGBQuad q = RectQuad(x1, y1, x2, y2, 0, 0, 0, 0);
  AddCommand(ckQuad, mode, q, depth, alpha, addColour, colour, nullptr, nullptr, 0, 0, 0, 0);
}

void TARGB8888CellDraw::AddRuleTransition(const TARGB8888* image, float dstX, float dstY, const TARGBRectF& src,
                                          float depth, const TARGBColourStage& stage, int vagueness) {
  const TARGBQuad q = SourceRectQuad(dstX, dstY, src);
  AddCommand(ckRuleTransition, static_cast<int>(stage.Mode), q, depth, stage.Opacity, stage.AddColour, stage.MulColour,
             image, nullptr, 0, 0, vagueness, 0);
}

inline void TARGB8888CellDraw::PutTwoImages(int kind, const TARGBQuad& quad, const TARGB8888* image,
                                            int64_t roundedDepth, const TARGB8888* image2, int frame, int opacity,
                                            uint32_t addColour, uint32_t mulColour, int mode, int paramA, int paramB) {
  TCellCommand& c = commands_.emplace_back(TCellCommand::TQuadUnset{}, kind, mode & 255, image, image2,
                                           MakeKey(roundedDepth, commands_.size()), addColour, mulColour, opacity,
                                           SerialOf(image), SerialOf(image2), paramA, paramB, frame, frame);
  RoundSixRowsHalfUp(QuadRows(quad), QuadRows(c.Quad));
}

void TARGB8888CellDraw::AddTwoImagesApart(int kind, const TARGBQuad& quad, const TARGB8888* image, float depth,
                                          const TARGB8888* image2, int frame, int opacity, uint32_t addColour,
                                          uint32_t mulColour, int mode, int paramA, int paramB) {
  const TARGBQuad copy = quad;
  if (QueueFull()) GrowQueue();
  PutTwoImages(kind, copy, image, RoundHalfUpHere(depth), image2, frame, opacity, addColour, mulColour, mode, paramA,
               paramB);
}

inline void TARGB8888CellDraw::AddTwoImages(int kind, const TARGBQuad& quad, const TARGB8888* image, float depth,
                                            const TARGB8888* image2, int frame, int opacity, uint32_t addColour,
                                            uint32_t mulColour, int mode, int paramA, int paramB, bool blank) {
  // Without a second image the draw becomes a plain image command, and paramA and paramB are
  // dropped.
  if (!image2) {
    AddImage(quad, image, depth, frame, opacity, addColour, mulColour, mode);
    return;
  }
  if (opacity == 0 || blank) return;
  // A full queue, or a depth outside the short range, takes the apart path: the queue grows if
  // needed and the depth goes through the general rounding.
  if (QueueFull() || !ShortDepth(depth)) {
    AddTwoImagesApart(kind, quad, image, depth, image2, frame, opacity, addColour, mulColour, mode, paramA, paramB);
    return;
  }
  PutTwoImages(kind, quad, image, RoundShortDepth(depth), image2, frame, opacity, addColour, mulColour, mode, paramA,
               paramB);
}

void TARGB8888CellDraw::AddCrossfade(const TARGBQuad& quad, const TARGB8888* image, float depth,
                                     const TARGB8888* image2, int frame, int opacity, int amount, uint32_t addColour,
                                     uint32_t mulColour, int mode) {
  AddTwoImages(ckCrossfade, quad, image, depth, image2, frame, opacity, addColour, mulColour, mode, amount, 0, false);
}

void TARGB8888CellDraw::AddRuleMaskedImage(const TARGBQuad& quad, const TARGB8888* image, float depth,
                                           const TARGB8888* image2, int frame, int opacity, int progress, int vagueness,
                                           uint32_t addColour, uint32_t mulColour, int mode) {
  // Progress 0 counts as blank, so when there is a second image nothing is queued.
  AddTwoImages(ckRuleMaskedImage, quad, image, depth, image2, frame, opacity, addColour, mulColour, mode, progress,
               vagueness, progress == 0);
}

void TARGB8888CellDraw::AddMaskedImage(const TARGBQuad& quad, const TARGB8888* image, float depth,
                                       const TARGB8888* image2, int frame, int opacity, int factor, uint32_t addColour,
                                       uint32_t mulColour, int mode) {
  AddTwoImages(ckMaskedImage, quad, image, depth, image2, frame, opacity, addColour, mulColour, mode, factor, 0, false);
}

// ---- frame control ----

void TARGB8888CellDraw::ClearCommands() {
  commands_.clear();
  fullRedrawRequest_ = false;
}

void TARGB8888CellDraw::Clear() {
  ClearCommands();
  // Dropping the kept queue makes the next Render bin afresh. With the previous bands empty, any
  // band that gets entries compares as changed.
  keptValid_ = false;
  for (TCellBand& b : previous_) {
    b.Entries.clear();
    b.Redrawn = false;
  }
}

void TARGB8888CellDraw::InvalidateRows(float x1, float y1, float x2, float y2) {
  if (bands_ == 0 || !(y1 == y1) || !(y2 == y2)) return;
  // Only the rows count, and the band holding y2 is included. Rows are divided and truncated
  // toward zero, so a y1 slightly above the screen still marks band 0. NaN ends were rejected
  // above.
  int64_t first = TruncSat(static_cast<double>(y1) / kBandRows);
  int64_t last = TruncSat(static_cast<double>(y2) / kBandRows);
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, bands_ - 1);
  for (int64_t b = first; b <= last; ++b) invalidFlags_[b] = 1;
}

void TARGB8888CellDraw::InvalidateAll() { InvalidateRows(0, 0, static_cast<float>(w_), static_cast<float>(h_)); }

// Marks no band itself. The next Render gives every band it draws in that frame 16 soft frames.
void TARGB8888CellDraw::Invalidate() { fullRedrawRequest_ = true; }

void TARGB8888CellDraw::Reset() {
  ClearCommands();
  keptValid_ = false;
  for (auto* bands : {&previous_, &current_})
    for (TCellBand& b : *bands) {
      b.Entries.clear();
      b.Redrawn = false;
    }
  std::fill(softCounters_.begin(), softCounters_.end(), 0);
  fullRedrawRequest_ = false;
  // Present counters are kept. Every band is flagged invalid, so the next Render redraws them all.
  InvalidateAll();
}

int TARGB8888CellDraw::OpacityClass(const TCellCommand& c) const {
  // Class 0 draws nothing, class 1 paints every pixel of its quad without showing what lies
  // beneath, and class 2 may let it through. Only plain quads in the listed modes, at full opacity
  // and with neutral colours, reach class 1.
  if (c.Opacity == 0) return 0;
  if (c.Kind != ckQuad) return 2;
  const int mode = c.Mode;
  const bool full = c.Opacity == 255;
  int cls = 2;
  if (c.Image) {
    if (c.Image->IsTransparent()) return 2;
    switch (mode) {
      case 1:
      case 2:
        cls = full ? 1 : 2;
        break;
      case 3:
      case 6:
      case 8:
      case 9:
        cls = full && c.AddColour == 0xFFFFFF ? 1 : 2;
        break;
      case 4:
      case 7:
        cls = full && c.MulColour == 0 && c.AddColour == 0 ? 1 : 2;
        break;
      default:
        cls = 2;
        break;
    }
    if (cls == 1) {
      const float iw = static_cast<float>(c.Image->GetWidth()), ih = static_cast<float>(c.Image->GetHeight());
      for (int i = 0; i < 4; ++i)
        if (c.Quad.u[i] < 0 || c.Quad.u[i] > iw || c.Quad.v[i] < 0 || c.Quad.v[i] > ih) return 2;
    }
    return cls;
  }
  // A fill's colour is multiply plus add, summed per channel with saturation: 0x808080 plus
  // 0x808080 gives 0xFFFFFF, which passes the modes that need white.
  const uint32_t colour = AddSat24(c.MulColour, c.AddColour);
  switch (mode) {
    case 1:
    case 2:
      return full ? 1 : 2;
    case 3:
    case 6:
    case 8:
    case 9:
      return full && colour == 0xFFFFFF ? 1 : 2;
    case 4:
    case 7:
      return full && colour == 0 ? 1 : 2;
    default:
      return 2;
  }
}

// The entry is passed by value, so the band offset shifts only this copy and the band keeps its
// entry as binned for the next frame's comparison. Frame hooks run again just before the draw.
void TARGB8888CellDraw::DrawEntry(TCellCommand e, TARGB8888* target, int offset, int clipTop, int clipBottom) {
  CallFrameHook(e.Image, e.Frame1);
  CallFrameHook(e.Image2, e.Frame2);
  if (offset)
    for (float& y : e.Quad.y) y -= static_cast<float>(offset);
  const TBlendMode mode = static_cast<TBlendMode>(e.Mode);
  switch (e.Kind) {
    case ckQuad:
      if (e.Image) {
        e.Image->DrawQuad(target, e.Quad, e.AddColour, e.MulColour, e.Opacity, mode, clipTop, clipBottom);
      } else {
        const TBlendMode fillMode = (mode == TBlendMode::Alpha && e.Opacity == 255) ? TBlendMode::Copy : mode;
        target->FillQuad(e.Quad, e.AddColour, e.MulColour, e.Opacity, fillMode, clipTop, clipBottom);
      }
      break;
    case ckRuleTransition:
      // A rule transition draws from integer positions: the first corner on screen, and the
      // texture rectangle from corners 0 and 2. Its stage opacity is 255 and the command's own
      // opacity is a separate argument.
      if (e.Image && e.Opacity > 0)
        e.Image->DrawRule(
            target, RoundHalfUp(e.Quad.x[0]), RoundHalfUp(e.Quad.y[0]),
            {RoundHalfUp(e.Quad.u[0]), RoundHalfUp(e.Quad.v[0]), RoundHalfUp(e.Quad.u[2]), RoundHalfUp(e.Quad.v[2])},
            {e.AddColour, e.MulColour, 255, mode}, e.Opacity, e.ParamA, {clipTop, clipBottom});
      break;
    case ckCrossfade:
      if (e.Image)
        e.Image->DrawQuadCrossfade(target, e.Image2, e.Quad, e.AddColour, e.MulColour, e.Opacity, e.ParamA, mode,
                                   clipTop, clipBottom);
      break;
    case ckRuleMaskedImage:
      if (e.Image)
        e.Image->DrawQuadRule(target, e.Image2, e.Quad, e.AddColour, e.MulColour, e.Opacity, e.ParamA, e.ParamB, mode,
                              clipTop, clipBottom);
      break;
    case ckMaskedImage:
      if (e.Image)
        e.Image->DrawQuadMasked(target, e.Image2, e.Quad, e.AddColour, e.MulColour, e.Opacity, e.ParamA, mode, clipTop,
                                clipBottom);
      break;
    default:
      break;
  }
}

void TARGB8888CellDraw::DrawBand(int b, bool soft, TARGB8888* bandImage) {
  const TCellBand& band = current_[b];
  const int bandTop = b * kBandRows;
  TARGB8888* target = soft ? bandImage : &screenImage_;
  // A soft band draws into a band-high image, so every y moves up by the band's top and clipping
  // covers rows 0 to kBandRows. A direct draw clips to the band's own screen rows.
  const int offset = soft ? bandTop : 0;
  const int clipTop = bandTop - offset, clipBottom = bandTop + kBandRows - offset;
  if (soft && !band.Covered) {
    // Nothing opaque lies under the band's draws (a depth limit below the
    // back colour): they start from what the screen shows, never from what
    // another band left in the band image.
    const int rows = std::min(kBandRows, h_ - bandTop);
    for (int r = 0; r < rows; ++r) std::copy_n(screenImage_.ScanLine(bandTop + r), w_, bandImage->ScanLine(r));
  }
  for (const TCellCommand& e : band.Entries) DrawEntry(e, target, offset, clipTop, clipBottom);
  // The band reaches the screen through AverageTo rather than a copy, once for each frame it stays
  // soft.
  if (soft) bandImage->AverageTo(&screenImage_, 0, bandTop, 0, 0, w_, kBandRows);
}

void TARGB8888CellDraw::Render(uint32_t backColour, bool alternateLines, float r1, float r2, float scaleX, float scaleY,
                               int depthLimit) {
  TARGBAlternateLineScope alternate(alternateLines);

  // 2. The back colour: opaque and screen-sized, it empties every band.
  AddColourRect(backColour | 0xFF000000u, 2, 0, 0, static_cast<float>(w_), static_cast<float>(h_), kBackDepth);

  const bool fullRedraw = fullRedrawRequest_;
  // The request is consumed before the still-frame test, which it defeats.
  fullRedrawRequest_ = false;

  // 4. Camera zoom about the centre; the back colour and transitions stay.
  if (scaleX != 1.0f || scaleY != 1.0f) {
    const float cx = static_cast<float>(w_) / 2, cy = static_cast<float>(h_) / 2;
    const int64_t low = DepthKey(-65536), high = DepthKey(CameraDepthLimit);
    for (TCellCommand& c : commands_) {
      if (c.Key <= low || c.Key >= high || c.Kind == ckRuleTransition) continue;
      for (int i = 0; i < 4; ++i) {
        // With w_ = 640, cx = 320 and scaleX = 2, x = 400 becomes 80 * 2 + 320 = 480.
        if (scaleX != 1.0f) c.Quad.x[i] = (c.Quad.x[i] - cx) * scaleX + cx;
        if (scaleY != 1.0f) c.Quad.y[i] = (c.Quad.y[i] - cy) * scaleY + cy;
      }
    }
  }

  // A still frame: the queue the bands were last made from, nothing asked
  // for a redraw and every band shown. Binning it again would give the same
  // bands and draw none of them.
  if (!fullRedraw && QueueUnchanged(depthLimit)) {
    // The bands and the screen stay as they were. All present counters are zero, so
    // PresentToSurface sends no rows unless a whole present is pending.
    ClearCommands();
    return;
  }

  // 3.
  for (TCellBand& b : current_) {
    b.Entries.clear();
    b.Redrawn = false;
    b.Covered = false;
  }

  // 5. Depth order; keys are unique, so any sort gives the queue order
  // among equal depths.
  const int count = static_cast<int>(commands_.size());
  order_.resize(count);
  for (int i = 0; i < count; ++i) order_[i] = i;
  std::sort(order_.begin(), order_.end(), [this](int a, int b) { return commands_[a].Key < commands_[b].Key; });

  // 6-7. Cull, classify and bin.
  // 65536 is how callers say "everything"; with wide keys that must include
  // script depths above it too.
  const int64_t limitKey = depthLimit >= 65536 ? INT64_MAX : DepthKey(depthLimit);
  for (int index : order_) {
    TCellCommand& c = commands_[index];
    if (c.Key >= limitKey) continue;
    // Quads that round to a line or a point are dropped before any band sees them.
    if (AllEqual(c.Quad.x) || AllEqual(c.Quad.y)) continue;
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    int64_t topRow = 100000, bottomRow = 0;
    for (int i = 0; i < 4; ++i) {
      const int rx = RoundHalfUp(c.Quad.x[i]), ry = RoundHalfUp(c.Quad.y[i]);
      minX = std::min(minX, rx);
      maxX = std::max(maxX, rx);
      minY = std::min(minY, ry);
      maxY = std::max(maxY, ry);
      // Bands come from y truncated toward zero and the screen test from y rounded. The band range
      // is clamped to the existing bands below.
      const int64_t ty = TruncSat(c.Quad.y[i]);
      topRow = std::min(topRow, ty);
      bottomRow = std::max(bottomRow, ty);
    }
    if (maxX < 0 || minX > w_ - 1 || maxY < 0 || minY > h_ - 1) continue;
    const int cls = OpacityClass(c);
    if (cls == 0) continue;
    const int top = static_cast<int>(std::clamp<int64_t>(topRow / kBandRows, 0, bands_ - 1));
    const int bottom = static_cast<int>(std::clamp<int64_t>(bottomRow / kBandRows, 0, bands_ - 1));
    // Frame hooks run for each command that survives culling, whether or not its bands are redrawn
    // this frame.
    CallFrameHook(c.Image, c.Frame1);
    CallFrameHook(c.Image2, c.Frame2);

    TCellCommand entry = c;
    // Key holds the queue position, which can change between frames that are otherwise equal.
    // Zeroing it lets SameEntries match entries by content.
    entry.Key = 0;
    for (int b = top; b <= bottom; ++b) {
      bool opaque = cls == 1;
      if (opaque) {
        const float y0 = static_cast<float>(b * kBandRows);
        // These are the band's corner pixels, with the last row cut at the screen's bottom. A quad
        // containing all four marks the band covered.
        const float e = static_cast<float>(std::min(b * kBandRows + kBandRows, h_) - 1);
        const float right = static_cast<float>(w_ - 1);
        // The quad passed the collapse test above.
        opaque = SpreadQuadContains(c.Quad, 0, y0) && SpreadQuadContains(c.Quad, right, y0) &&
                 SpreadQuadContains(c.Quad, 0, e) && SpreadQuadContains(c.Quad, right, e);
      }
      if (opaque) {
        // In depth order, everything already in the band lies beneath this opaque entry, so those
        // entries are dropped and a soft draw need not start from the screen.
        current_[b].Entries.clear();
        current_[b].Covered = true;
      }
      current_[b].Entries.push_back(entry);
    }
  }

  // 8.
  for (int b = 0; b < bands_; ++b)
    if (invalidFlags_[b]) current_[b].Redrawn = true;
  // The flags are consumed: the invalid bands now count as changed through Redrawn.
  std::fill(invalidFlags_.begin(), invalidFlags_.end(), 0);

  // 9. Redraw the changed bands: which ones is decided in band order (the
  // counters), then they are drawn. Each band writes only its own rows, so
  // the bands are drawn in parallel; the result is the same on any number
  // of threads.
  serialJobs_.clear();
  parallelJobs_.clear();
  bool allSerial = threadCount_ <= 1;
  for (int b = 0; b < bands_ && b * kBandRows < h_; ++b) {
    TCellBand& band = current_[b];
    const bool changed = band.Redrawn || softCounters_[b] > 0 || !SameEntries(band.Entries, previous_[b].Entries);
    // A change sets the counter to 4, and it drops by one each frame before the test. A band that
    // changes once is drawn in that frame and the next two (counters 3, 2, 1) and is presented
    // after each of them.
    if (changed) presentCounters_[b] = 4;
    if (presentCounters_[b] > 0) --presentCounters_[b];
    if (presentCounters_[b] <= 0) continue;

    if (softCounters_[b] > 0) --softCounters_[b];
    // The 16 is set after the decrement, and a positive count itself marks the band changed. The
    // band is drawn soft in this frame and the next 15, then once more normally when the count
    // reaches 0.
    if (fullRedraw) softCounters_[b] = 16;
    band.Redrawn = true;
    const TBandJob job{b, softCounters_[b] > 0, BandCost(band, b * kBandRows, (b + 1) * kBandRows, w_)};
    // Drawing the screen into itself reads other bands' rows: such a frame
    // is drawn band after band.
    if (BandReads(band, &screenImage_)) allSerial = true;
    (BandRunsHooks(band) ? serialJobs_ : parallelJobs_).push_back(job);
  }
  // One thread, a band reading the screen, or fewer than two parallel bands sends everything here,
  // in band order. Otherwise the hook bands are drawn first, in band order, and the rest after
  // them.
  if (allSerial || parallelJobs_.size() < 2) {
    serialJobs_.insert(serialJobs_.end(), parallelJobs_.begin(), parallelJobs_.end());
    std::sort(serialJobs_.begin(), serialJobs_.end(),
              [](const TBandJob& a, const TBandJob& b) { return a.Band < b.Band; });
    parallelJobs_.clear();
  }
  // Serial soft bands share slot 0's image. DrawBand refills it from the screen unless the band is
  // covered.
  for (const TBandJob& job : serialJobs_) DrawBand(job.Band, job.Soft, job.Soft ? SlotBandImage(0) : nullptr);
  if (!parallelJobs_.empty()) {
    // Stable, so bands of equal cost keep band order.
    std::stable_sort(parallelJobs_.begin(), parallelJobs_.end(),
                     [](const TBandJob& a, const TBandJob& b) { return a.Cost > b.Cost; });
    screenImage_.ReserveSpans();
    if (std::any_of(parallelJobs_.begin(), parallelJobs_.end(), [](const TBandJob& j) { return j.Soft; }))
      for (int slot = 0; slot < threadCount_; ++slot) SlotBandImage(slot);
    // The parity is read once on this thread and handed to each task's scope, so all bands draw
    // the same field.
    const int parity = GARGBFieldParity;
    RunOnThreads(static_cast<int>(parallelJobs_.size()), [&](int task, int slot) {
      const TBandJob& job = parallelJobs_[static_cast<size_t>(task)];
      TARGBFieldScope field(alternateLines, parity);
      DrawBand(job.Band, job.Soft, job.Soft ? bandImages_[static_cast<size_t>(slot)].get() : nullptr);
    });
  }

  // 10.
  std::swap(previous_, current_);
  // After the swap, previous_ holds this frame's bands. KeepQueue takes the queue's contents and
  // leaves commands_ with the old kept storage, which ClearCommands empties.
  KeepQueue(depthLimit);
  ClearCommands();
}

bool TARGB8888CellDraw::QueueUnchanged(int depthLimit) const {
  // Any band still invalid, soft or being presented means the screen has not settled yet, so the
  // frame cannot count as still.
  if (!keptValid_ || depthLimit != keptDepthLimit_ || commands_.size() != kept_.size()) return false;
  for (int b = 0; b < bands_; ++b)
    if (invalidFlags_[b] || softCounters_[b] > 0 || presentCounters_[b] > 0) return false;
  for (size_t i = 0; i < commands_.size(); ++i) {
    const TCellCommand& c = commands_[i];
    // A frame hook has to run every frame; an image's transparency or size
    // can change under the same serial, and decides how it covers a band.
    if (HasHooks(c.Image) || HasHooks(c.Image2) || std::memcmp(&c, &kept_[i], kComparedBytes) != 0 ||
        OpacityClass(c) != keptClasses_[i])
      return false;
  }
  return true;
}

void TARGB8888CellDraw::KeepQueue(int depthLimit) {
  // The queue's storage goes round between the two vectors: no allocation
  // once both have grown.
  kept_.swap(commands_);
  keptClasses_.resize(kept_.size());
  keptDepthLimit_ = depthLimit;
  keptValid_ = true;
  // The first command with hooks leaves keptValid_ false and ends the loop. Classes after it are
  // not filled.
  for (size_t i = 0; i < kept_.size() && keptValid_; ++i) {
    // A queue with hooks is never still; its hooks run only where drawing asks.
    keptValid_ = !HasHooks(kept_[i].Image) && !HasHooks(kept_[i].Image2);
    if (keptValid_) keptClasses_[i] = static_cast<int8_t>(OpacityClass(kept_[i]));
  }
}

void TARGB8888CellDraw::PresentToSurface(TDDDD7* display, int x, int y, bool whole, bool alternateLines) {
  TDDDDGenSurface* back = display ? display->BackBuffer() : nullptr;
  // With no display or no back buffer nothing is sent, and the next present sends every row.
  if (!back) {
    presentPending_ = true;
    return;
  }
  // A different display, or one set up again, lacks the earlier rows, so everything is sent.
  if (display != lastDisplay_ || display->SetupSerial() != lastSetup_) presentPending_ = true;
  whole = whole || presentPending_;
  // The image rows to send, as runs of adjacent bands.
  presentRuns_.clear();
  if (whole) {
    presentRuns_.push_back({0, h_});
  } else {
    for (int b = 0; b < bands_; ++b) {
      if (presentCounters_[b] <= 0) continue;
      const int top = b * kBandRows, bottom = std::min(top + kBandRows, h_);
      // Adjacent presented bands merge into one run. Bands 2, 3 and 5 give rows 2 * kBandRows to 4
      // * kBandRows and 5 * kBandRows to 6 * kBandRows, cut at h_.
      if (!presentRuns_.empty() && presentRuns_.back().second == top)
        presentRuns_.back().second = bottom;
      else
        presentRuns_.push_back({top, bottom});
    }
  }
  {
    TARGBAlternateLineScope alternate(alternateLines);
    const int parity = GARGBFieldParity;
    // The rows of the runs go over in band-high pieces, on several threads.
    auto convert = [&](const TSurfaceDesc& desc, int top, int bottom) {
      // Pieces are band-high, and the last one is cut at the run's end. Each converts its screen
      // rows to surface rows offset by x and y.
      const int pieces = (bottom - top + kBandRows - 1) / kBandRows;
      RunOnThreads(pieces, [&](int piece, int) {
        TARGBFieldScope field(alternateLines, parity);
        const int from = top + piece * kBandRows, to = std::min(from + kBandRows, bottom);
        ARGBConvertSurfaceRows(&screenImage_, desc, x, y + from, 0, from, w_, to);
      });
    };
    if (alternateLines) {
      // Only the rows of the current field are written; the others must show
      // what they showed, which the back buffer holds.
      TSurfaceDesc desc;
      if (!back->Lock(desc)) {
        // A failed lock returns before presenting or recording the display, so the next call sends
        // everything.
        presentPending_ = true;
        return;
      }
      for (const auto& [top, bottom] : presentRuns_) convert(desc, top, bottom);
      back->Unlock();
    } else {
      // Every row of a run is written: straight into the shown frame, which
      // saves the copy from the back buffer.
      for (const auto& [top, bottom] : presentRuns_) {
        TSurfaceDesc desc;
        if (!back->LockFrameRows(y + top, y + bottom, desc)) {
          presentPending_ = true;
          return;
        }
        convert(desc, top, bottom);
        back->Unlock();
      }
    }
  }
  presentPending_ = false;
  lastDisplay_ = display;
  lastSetup_ = display->SetupSerial();
  // The display gets one span, from the first run's top to the last run's bottom with any gaps
  // included. With no runs it gets an empty span.
  if (presentRuns_.empty())
    display->PresentRows(0, 0);
  else
    display->PresentRows(y + presentRuns_.front().first, y + presentRuns_.back().second);
}

bool TARGB8888CellDraw::SaveScreenshot(TStream* stream) {
  if (!screenImage_.HasPixels()) return false;
  for (int yy = 0; yy < h_; ++yy) {
    uint32_t* row = screenImage_.ScanLine(yy);
    // The alpha byte of every pixel is set to 255 in the screen image itself, not in a copy,
    // before saving.
    for (int xx = 0; xx < w_; ++xx) row[xx] |= 0xFF000000u;
  }
  return screenImage_.SaveToStream(stream);
}

}  // namespace vnrun
