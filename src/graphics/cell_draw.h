// TARGB8888CellDraw: composes each frame of a screen from queued draw
// commands. Commands are sorted by depth, binned into 60-row bands, and only
// the bands whose command lists changed since the last frame are drawn again
// into the screen image; presenting then converts only those bands into the
// display's back buffer. The changed bands are drawn in parallel on a small
// pool of threads: each band writes only its own rows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/corner_rounding.h"

namespace vnrun {

class TDDDD7;
class TStream;
class TWorkPool;

enum TCellKind : int32_t {
  ckQuad = 0,
  ckRuleTransition = 1,
  ckCrossfade = 2,
  ckRuleMaskedImage = 3,
  ckMaskedImage = 4,
};

// One queued draw. Band lists compare entries field by field up to (not
// including) the frame numbers, so the layout before Frame1 has no padding.
struct TCellCommand {
  TCellCommand() : Quad() {}
  // The quad left unset, for the queue to write its rows straight from the
  // caller's: zeroing them first would cost as many stores again. Every
  // other field is written once (no zeroing first); the key and serials come
  // worked out.
  struct TQuadUnset {};
  TCellCommand(TQuadUnset, int32_t kind, int32_t mode, const TARGB8888* image, const TARGB8888* image2, int64_t key,
               uint32_t addColour, uint32_t mulColour, int32_t opacity, uint32_t serial1, uint32_t serial2,
               int32_t paramA, int32_t paramB, int32_t frame1, int32_t frame2)
      : Kind(kind),
        Mode(mode),
        Image(image),
        Image2(image2),
        Key(key),
        AddColour(addColour),
        MulColour(mulColour),
        Opacity(opacity),
        Serial1(serial1),
        Serial2(serial2),
        ParamA(paramA),
        ParamB(paramB),
        Frame1(frame1),
        Frame2(frame2) {}
  // The same with the quad as given.
  TCellCommand(int32_t kind, int32_t mode, const TARGB8888* image, const TARGB8888* image2, const TARGBQuad& quad,
               int64_t key, uint32_t addColour, uint32_t mulColour, int32_t opacity, uint32_t serial1, uint32_t serial2,
               int32_t paramA, int32_t paramB, int32_t frame1, int32_t frame2)
      : TCellCommand(TQuadUnset{}, kind, mode, image, image2, key, addColour, mulColour, opacity, serial1, serial2,
                     paramA, paramB, frame1, frame2) {
    Quad = quad;
  }

  int32_t Kind = ckQuad;
  int32_t Mode = 0;  // blend mode (low byte)
  const TARGB8888* Image = nullptr;
  const TARGB8888* Image2 = nullptr;
  union {            // lets a constructor leave the quad unset
    TARGBQuad Quad;  // x, y destination; u, v source; u2, v2 second image
  };
  // Rounded depth in the high 32 bits, queue sequence number in the low 32:
  // unique within a frame, so sorting by it is stable.
  int64_t Key = 0;
  uint32_t AddColour = 0;         // 0x00RRGGBB added after the multiply
  uint32_t MulColour = 0xFFFFFF;  // fill colour of a solid quad
  int32_t Opacity = 255;
  uint32_t Serial1 = 0;  // content serials of both images when queued
  uint32_t Serial2 = 0;
  int32_t ParamA = 0;  // vagueness (1), amount (2), progress (3), factor (4)
  int32_t ParamB = 0;  // vagueness (3)
  int32_t Frame1 = 0;  // handed to the images' frame hooks; not compared
  int32_t Frame2 = 0;
};

struct TCellBand {
  std::vector<TCellCommand> Entries;  // keys zeroed
  bool Redrawn = false;
  bool Covered = false;  // the first entry covers the whole band opaquely
};

// Round half up as the compositor does it: the negative side is computed
// around +65536 in single precision.
int RoundHalfUp(float x);

class TARGB8888CellDraw {
 public:
  static constexpr int kBandRows = 60;
  // Key of the back colour's depth; also the lower bound of camera zoom.
  static constexpr float kBackDepth = -65537.0f;

  TARGB8888CellDraw();
  ~TARGB8888CellDraw();
  TARGB8888CellDraw(const TARGB8888CellDraw&) = delete;
  TARGB8888CellDraw& operator=(const TARGB8888CellDraw&) = delete;

  void SetScreenSize(int width, int height);
  // Threads that draw the changed bands, the caller included: at first the
  // processor count up to kMostThreads; 1 draws every band on the caller.
  static constexpr int kMostThreads = 8;
  void SetThreadCount(int threads);
  int ThreadCount() const { return threadCount_; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  int BandCount() const { return bands_; }
  TARGB8888& Screen() { return screenImage_; }

  // ---- queueing ----
  void AddCommand(int kind, int mode, const TARGBQuad& quad, float depth, int opacity, uint32_t addColour,
                  uint32_t mulColour, const TARGB8888* image, const TARGB8888* image2, int frame1, int frame2,
                  int paramA, int paramB);
  void AddImage(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame, int opacity, uint32_t addColour,
                uint32_t mulColour, int mode);
  // The short way of AddOneImage for a caller that rounds the corners
  // itself: the command is queued with its second rows zero, and its quad's
  // x, y, u and v rows are left for the caller to write, rounded as
  // RoundFourRowsHalfUp rounds them, before anything else is queued. nullptr
  // (nothing queued) when the queue has no room or the depth is off the
  // short way: AddOneImage then queues it.
  TARGBQuad* PutOneImageRows(const TARGB8888* image, float depth, int frame, int opacity, uint32_t addColour,
                             uint32_t mulColour, int mode);
  // The same with the command's second image rows zero, whatever the quad's
  // u2 and v2 hold: a caller with one image leaves them unwritten.
  void AddOneImage(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame, int opacity,
                   uint32_t addColour, uint32_t mulColour, int mode);
  // An image rectangle src drawn 1:1 at (dstX, dstY).
  void AddImageRect(const TARGB8888* image, int frame, float dstX, float dstY, const TARGBRectF& src, float depth,
                    const TARGBColourStage& stage);
  void AddImageRect(const TARGB8888* image, int frame, float dstX, float dstY, float srcX1, float srcY1, float srcX2,
                    float srcY2, float depth, int opacity, uint32_t addColour, uint32_t mulColour, int mode) {
    AddImageRect(image, frame, dstX, dstY, {srcX1, srcY1, srcX2, srcY2}, depth,
                 {addColour, mulColour, opacity, static_cast<TBlendMode>(mode & 255)});
  }
  void AddColourRect(uint32_t argb, int mode, float x1, float y1, float x2, float y2, float depth);
  void AddColourQuad(int alpha, uint32_t addColour, float x1, float y1, float x2, float y2, float depth,
                     uint32_t colour, int mode);
  // The stage's opacity is the rule's progress.
  void AddRuleTransition(const TARGB8888* image, float dstX, float dstY, const TARGBRectF& src, float depth,
                         const TARGBColourStage& stage, int vagueness);
  void AddRuleTransition(const TARGB8888* image, int opacity, float dstX, float dstY, float srcX1, float srcY1,
                         float srcX2, float srcY2, float depth, uint32_t addColour, uint32_t mulColour, int mode,
                         int vagueness) {
    AddRuleTransition(image, dstX, dstY, {srcX1, srcY1, srcX2, srcY2}, depth,
                      {addColour, mulColour, opacity, static_cast<TBlendMode>(mode & 255)}, vagueness);
  }
  void AddCrossfade(const TARGBQuad& quad, const TARGB8888* image, float depth, const TARGB8888* image2, int frame,
                    int opacity, int amount, uint32_t addColour, uint32_t mulColour, int mode);
  void AddRuleMaskedImage(const TARGBQuad& quad, const TARGB8888* image, float depth, const TARGB8888* image2,
                          int frame, int opacity, int progress, int vagueness, uint32_t addColour, uint32_t mulColour,
                          int mode);
  void AddMaskedImage(const TARGBQuad& quad, const TARGB8888* image, float depth, const TARGB8888* image2, int frame,
                      int opacity, int factor, uint32_t addColour, uint32_t mulColour, int mode);
  // Queues a copy of a command queued before at the same depth, at a new
  // place in the queue; its images' serials are read again.
  void Requeue(const TCellCommand& command);
  int CommandCount() const { return static_cast<int>(commands_.size()); }
  const std::vector<TCellCommand>& QueuedCommands() const { return commands_; }

  // ---- frame control ----
  void Clear();
  void ClearCommands();
  void InvalidateRows(float x1, float y1, float x2, float y2);
  void InvalidateAll();
  void Invalidate();
  void Reset();
  // depthLimit: only commands of depth below it are drawn (65536 or more:
  // every depth).
  // scaleX, scaleY: camera zoom about the screen centre. r1, r2: unused.
  void Render(uint32_t backColour, bool alternateLines, float r1, float r2, float scaleX, float scaleY, int depthLimit);
  // Converts the bands to present (or the whole screen) into the display's
  // back buffer at (x, y) and presents it. A frame whose lock fails is sent
  // whole by the next present that succeeds.
  void PresentToSurface(TDDDD7* display, int x, int y, bool whole, bool alternateLines);
  // The screen image, opaque, as a 32-bit BMP.
  bool SaveScreenshot(TStream* stream);

  int CameraDepthLimit = 70000;

  // fn(task, slot) for every task in [0, count), on the compositor's
  // threads when there is more than one task and more than one thread;
  // slot < ThreadCount(). For whole-screen passes after composition (a
  // transition applied to the frame) split into pieces of rows. A piece run
  // on another thread sees the alternate-line switch of that thread: set it
  // with TARGBFieldScope.
  void RunOnThreads(int count, const std::function<void(int task, int slot)>& fn);

  // ---- state for the presenters and tests ----
  const TCellBand& Band(int b) const { return previous_[b]; }  // as drawn by the last Render
  int PresentCounter(int b) const { return presentCounters_[b]; }
  int SoftRedrawCounter(int b) const { return softCounters_[b]; }

 private:
  // The two-image commands alike: without the second image the first is
  // queued as a plain image; nothing is queued at opacity 0 or when blank;
  // every corner is rounded as a plain image's.
  void AddTwoImages(int kind, const TARGBQuad& quad, const TARGB8888* image, float depth, const TARGB8888* image2,
                    int frame, int opacity, uint32_t addColour, uint32_t mulColour, int mode, int paramA, int paramB,
                    bool blank);
  // The commands of one image and two at the end of the queue, which has
  // room for them; roundedDepth: RoundHalfUp(depth).
  // secondZero: the second image's rows queued as zeros, else as the quad's.
  void PutImage(const TARGBQuad& quad, const TARGB8888* image, int64_t roundedDepth, int frame, int opacity,
                uint32_t addColour, uint32_t mulColour, int mode, bool secondZero = false);
  void PutTwoImages(int kind, const TARGBQuad& quad, const TARGB8888* image, int64_t roundedDepth,
                    const TARGB8888* image2, int frame, int opacity, uint32_t addColour, uint32_t mulColour, int mode,
                    int paramA, int paramB);
  // A full queue and a depth off the short way (negative, huge or NaN) are
  // seen to out of line, so that the usual commands save no registers. The
  // quad handed in may lie in the queue itself, which growing moves: it is
  // copied first.
  bool QueueFull() const { return commands_.size() == commands_.capacity(); }
  [[gnu::noinline, gnu::cold]] void GrowQueue();
  [[gnu::noinline, gnu::cold]] void RequeueApart(const TCellCommand& command);
  [[gnu::noinline]] void AddImageApart(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame,
                                       int opacity, uint32_t addColour, uint32_t mulColour, int mode,
                                       bool secondZero = false);
  [[gnu::noinline]] void AddTwoImagesApart(int kind, const TARGBQuad& quad, const TARGB8888* image, float depth,
                                           const TARGB8888* image2, int frame, int opacity, uint32_t addColour,
                                           uint32_t mulColour, int mode, int paramA, int paramB);
  // A command at the end of the queue, its quad as given.
  TCellCommand& NewCommand(int kind, int mode, const TARGBQuad& quad, float depth, int opacity, uint32_t addColour,
                           uint32_t mulColour, const TARGB8888* image, const TARGB8888* image2, int frame1, int frame2,
                           int paramA, int paramB);
  int OpacityClass(const TCellCommand& c) const;
  // Whether the queue is the one the bands were last made from, with every
  // band shown and none to redraw: a frame that changes nothing.
  bool QueueUnchanged(int depthLimit) const;
  // Keeps the queue the bands were made from (commands_ is left to clear).
  void KeepQueue(int depthLimit);
  void DrawEntry(TCellCommand entry, TARGB8888* target, int offset, int clipTop, int clipBottom);
  void DrawBand(int b, bool soft, TARGB8888* bandImage);
  void SetBandImage();
  TARGB8888* SlotBandImage(int slot);

  struct TBandJob {
    int Band = 0;
    bool Soft = false;
    int64_t Cost = 0;  // pixels its entries cover, roughly
  };
  // A soft-redrawn band is composed in a band image first: one per thread.
  std::vector<std::unique_ptr<TARGB8888>> bandImages_;
  int threadCount_ = 1;
  std::unique_ptr<TWorkPool> pool_;
  std::vector<TBandJob> serialJobs_, parallelJobs_;
  TARGB8888 screenImage_{false};
  int w_ = 0, h_ = 0;
  int bands_ = 0;
  std::vector<TCellBand> previous_;
  std::vector<TCellBand> current_;
  std::vector<uint8_t> invalidFlags_;
  std::vector<int> softCounters_;
  std::vector<int> presentCounters_;
  bool fullRedrawRequest_ = false;
  std::vector<TCellCommand> commands_;
  // The queue of the last binned frame and each command's opacity class.
  std::vector<TCellCommand> kept_;
  std::vector<int8_t> keptClasses_;
  int keptDepthLimit_ = 0;
  bool keptValid_ = false;
  std::vector<int> order_;
  std::vector<std::pair<int, int>> presentRuns_;  // image rows [top, bottom)
  // Presentation state: the back buffer last written, and whether the last
  // frame failed to reach it.
  const TDDDD7* lastDisplay_ = nullptr;
  unsigned lastSetup_ = 0;
  bool presentPending_ = true;
};

// ---- the queue's usual way, inline where layers are queued ----

namespace cell_detail {

inline constexpr int64_t kDepthUnit = int64_t{1} << 32;

// A quad's six rows of four corners as one block.
static_assert(sizeof(TARGBQuad) == 24 * sizeof(float) && offsetof(TARGBQuad, v2) == 20 * sizeof(float));
inline float* QuadRows(TARGBQuad& q) { return q.x; }
inline const float* QuadRows(const TARGBQuad& q) { return q.x; }

// Depths are mostly small and not negative: from +0 up to 2^22 (one
// unsigned compare of the bits, which leaves out every negative and NaN)
// the half can be added in single precision, as the corners' short path
// does.
inline bool ShortDepth(float depth) { return std::bit_cast<uint32_t>(depth) < 0x4A800000u; }
inline int64_t RoundShortDepth(float depth) { return static_cast<int64_t>(depth + kShortHalf); }

inline int64_t MakeKey(int64_t roundedDepth, size_t sequence) {
  // The sequence taken as 32 bits (as it always fits) saves the division of
  // the queue's length a 64-bit multiply.
  return roundedDepth * kDepthUnit + static_cast<int64_t>(static_cast<uint32_t>(sequence));
}

inline uint32_t SerialOf(const TARGB8888* image) { return image ? image->Serial() : 0; }

}  // namespace cell_detail

inline void TARGB8888CellDraw::PutImage(const TARGBQuad& quad, const TARGB8888* image, int64_t roundedDepth, int frame,
                                        int opacity, uint32_t addColour, uint32_t mulColour, int mode,
                                        bool secondZero) {
  TCellCommand& c = commands_.emplace_back(TCellCommand::TQuadUnset{}, ckQuad, mode & 255, image, nullptr,
                                           cell_detail::MakeKey(roundedDepth, commands_.size()), addColour, mulColour,
                                           opacity, cell_detail::SerialOf(image), 0u, 0, 0, frame, 0);
  // The second image's rows, which a plain image never reads, stay as they
  // came (or zero). The corners are rounded from the caller's rows into the
  // queued command: reading back a copy just made would wait for its stores.
  if (secondZero)
    std::memset(c.Quad.u2, 0, sizeof c.Quad.u2 + sizeof c.Quad.v2);
  else
    std::memcpy(c.Quad.u2, quad.u2, sizeof quad.u2 + sizeof quad.v2);
  RoundFourRowsHalfUp(cell_detail::QuadRows(quad), cell_detail::QuadRows(c.Quad));
}

inline TARGBQuad* TARGB8888CellDraw::PutOneImageRows(const TARGB8888* image, float depth, int frame, int opacity,
                                                     uint32_t addColour, uint32_t mulColour, int mode) {
  if (QueueFull() || !cell_detail::ShortDepth(depth)) return nullptr;
  TCellCommand& c =
      commands_.emplace_back(TCellCommand::TQuadUnset{}, ckQuad, mode & 255, image, nullptr,
                             cell_detail::MakeKey(cell_detail::RoundShortDepth(depth), commands_.size()), addColour,
                             mulColour, opacity, cell_detail::SerialOf(image), 0u, 0, 0, frame, 0);
  std::memset(c.Quad.u2, 0, sizeof c.Quad.u2 + sizeof c.Quad.v2);
  return &c.Quad;
}

inline void TARGB8888CellDraw::AddImage(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame,
                                        int opacity, uint32_t addColour, uint32_t mulColour, int mode) {
  if (QueueFull() || !cell_detail::ShortDepth(depth)) {
    AddImageApart(quad, image, depth, frame, opacity, addColour, mulColour, mode);
    return;
  }
  PutImage(quad, image, cell_detail::RoundShortDepth(depth), frame, opacity, addColour, mulColour, mode);
}

inline void TARGB8888CellDraw::AddOneImage(const TARGBQuad& quad, const TARGB8888* image, float depth, int frame,
                                           int opacity, uint32_t addColour, uint32_t mulColour, int mode) {
  if (QueueFull() || !cell_detail::ShortDepth(depth)) {
    AddImageApart(quad, image, depth, frame, opacity, addColour, mulColour, mode, true);
    return;
  }
  PutImage(quad, image, cell_detail::RoundShortDepth(depth), frame, opacity, addColour, mulColour, mode, true);
}

}  // namespace vnrun
