// TAnimationBMP plays layered animations: per frame its owner advances the
// layer clocks (running the frame commands and collecting hit areas) and then
// queues the layers of the current motion into a cell-draw compositor. The
// image and sound banks that travel with the file belong to the animation;
// the motion data is shared through TMotionDataManager.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/matrix.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_draw_state.h"
#include "graphics/animation_plan.h"
#include "graphics/cell_draw.h"

namespace vnrun {

class TARGB8888;
class TARGB8888CellDraw;
class TMemoryStream;
class TStream;
class TAnimationBMP;
class TAnimationSoundPort;
namespace abmp {
struct TSharedPlans;
class TPlanStore;
}  // namespace abmp

// ---- where bank images come from ----
// Decoded images are shared through the image cache when one is installed;
// by default each entry decodes its own copy through TARGB8888's decoders.
class TABMPImageSource {
 public:
  virtual ~TABMPImageSource() = default;
  // Reads the image of the given name from the stream; nullptr when it cannot.
  virtual std::shared_ptr<TARGB8888> Acquire(TStream& stream, int64_t size, const std::string& name) = 0;
  virtual void Release(const std::shared_ptr<TARGB8888>& image) = 0;
};
// nullptr restores the direct decoding.
void ABMPSetImageSource(TABMPImageSource* source);

// Motion movies (".m" entries): an image whose frame hook shows the frame of
// the time it is drawn at, and the movie's play length.
struct TABMPMovie {
  std::shared_ptr<TARGB8888> Image;
  int32_t PlayLengthMs = 0;
};
using TABMPMovieLoader = std::function<bool(TStream& stream, const std::string& name, TABMPMovie& movie)>;
// Without a loader ".m" entries stay empty.
void ABMPSetMovieLoader(TABMPMovieLoader loader);

// ---- image bank ----
enum class TABMPImageType : uint8_t { Bmp = 0, Jpeg = 1, Png = 2, Png2 = 3, Movie = 4, Argb = 5, Animation = 6 };

class TABMPImageData10 : public TABMPBaseClass {
 public:
  TABMPImageData10();
  ~TABMPImageData10() override;
  // Loads by the name's extension: an image, a motion movie or a
  // sub-animation. False (the entry empty) when nothing could be read.
  bool LoadFile(TStream& stream, const std::string& name);
  void Clear();
  // Rebuilds the filtered copy when the text changed.
  void SetFilter(const std::string& text);
  // The movie frame, else the filtered copy, else the image. Inline: the
  // layer passes ask for it for every drawn layer.
  TARGB8888* GetImage() const {
    if (movie_.Image) return movie_.Image.get();
    if (Filtered) return Filtered.get();
    return Image.get();
  }
  int GetWidth() const;
  int GetHeight() const;
  int32_t PlayLengthMs() const { return movie_.PlayLengthMs; }
  void UpdateHash();

  // The three images GetImage looks at come first, next to the name the
  // layer passes test: one or two cache lines for a drawn layer's entry.
  std::shared_ptr<TARGB8888> Image;
  std::unique_ptr<TARGB8888> Filtered;

 private:
  TABMPMovie movie_;

 public:
  std::string SecondName;
  uint8_t Type = 0;
  std::unique_ptr<TAnimationBMP> SubAnimation;
  std::string Filter;
  std::string Hash;
  TAnimationBMP* Animation = nullptr;  // the animation whose bank holds the entry

 private:
  void ReleaseImage();
};

class TABMPImage10 : public TABMPBaseClass {
 public:
  // New entries are named "ImgDat" followed by their index (at most 255).
  TABMPImageData10* AddEntry();
  TABMPImageData10* Entry(int index) const;
  int Count() const { return static_cast<int>(Entries.size()); }
  void Clear() { Entries.clear(); }

  int Version = 10;
  std::vector<std::unique_ptr<TABMPImageData10>> Entries;
  TAnimationBMP* Animation = nullptr;
};

// ---- sound bank ----
class TABMPSoundData10 : public TABMPBaseClass {
 public:
  // Holds a ".wav" or ".ogg" file in memory; false for other names.
  bool LoadFile(TStream& stream, const std::string& name);
  void UpdateHash();

  std::string SecondName;
  uint8_t Type = 0;  // 0 WAV, 1 Ogg Vorbis
  std::unique_ptr<TMemoryStream> Data;
  std::string Hash;
};

class TABMPSound10 : public TABMPBaseClass {
 public:
  TABMPSoundData10* AddEntry();  // "SndDat" followed by the index
  TABMPSoundData10* Entry(int index) const;
  int Count() const { return static_cast<int>(Entries.size()); }
  void Clear() { Entries.clear(); }

  int Version = 10;
  std::vector<std::unique_ptr<TABMPSoundData10>> Entries;
};

// ---- stacks ----
// The last frame of the list at or before t (rounded to whole ms; frames are
// in ascending time); -1 before the first.
int FrameIn(const std::vector<TABMPKeyFrame>& frames, float t);

// A transform state that key layers hand down to the layers below them.
struct TKeyEntry {
  float X = 0, Y = 0, Depth = 0;
  float Rotation = 0, Angle2 = 0, Angle3 = 0;  // turns
  float Factor = 1;
  float SrcX = 0, SrcY = 0;
  uint32_t AddColour = 0, MulColour = 0xFFFFFF;
  int Alpha = 255;
};

class TKeyStack {
 public:
  static constexpr int kMaxDepth = 31;
  void Reset() { depth_ = 0; }
  // A push past the limit is ignored; a pop at depth 0 does nothing.
  // Inline: every key layer of every pass pushes or pops.
  void Push(const TKeyEntry& entry) {
    if (depth_ >= kMaxDepth) return;
    entries_[static_cast<size_t>(depth_++)] = entry;
  }
  void Pop() {
    if (depth_ > 0) --depth_;
  }
  const TKeyEntry* Top() const { return depth_ > 0 ? &entries_[depth_ - 1] : nullptr; }
  int Depth() const { return depth_; }

 private:
  int depth_ = 0;
  std::array<TKeyEntry, 32> entries_{};
};

// A hit area recorded by the last advance.
struct TCollusionEntry {
  float X[4] = {}, Y[4] = {};  // transformed corners
  float U[4] = {}, V[4] = {};  // source corners in the image
  float Depth = 0;
  int Layer = 0;  // the layer and frame that made the area
  int Frame = 0;
  const TARGB8888* Image = nullptr;  // pixel-tested when present
};

class TCollusionStack {
 public:
  static constexpr int kCapacity = 32;
  void Clear();
  // A push past the capacity is ignored.
  void Push(const TCollusionEntry& entry);
  // Whether any area holds the point (an image area needs alpha >= 128 there).
  bool HitTest(float x, float y);
  int Count() const { return count_; }
  const TCollusionEntry& Entry(int i) const { return entries_[i]; }

 private:
  std::array<TCollusionEntry, kCapacity> entries_{};
  int count_ = 0;
  bool needsSort_ = false;
};

// The placement of a whole animation: position, depth, scale and angle (turns).
struct TAnimationTransform {
  float X = 0, Y = 0, Depth = 0;
  float ScaleX = 1, ScaleY = 1;
  float Angle = 0;
};

class TAnimationBMP : public TABMPBaseClass {
 public:
  static constexpr int kMaxLayers = 256;
  static constexpr int kMaxNesting = 64;  // sub-animations inside sub-animations
  static constexpr int kStepMs = 50;
  static constexpr int kMaxStepsPerAdvance = 4000;

  explicit TAnimationBMP(uint8_t flag = 0, TAnimationSoundPort* soundLayer = nullptr);
  ~TAnimationBMP() override;
  TAnimationBMP(const TAnimationBMP&) = delete;
  TAnimationBMP& operator=(const TAnimationBMP&) = delete;

  void Clear();
  // ".b" files in every version, or a single image (".bmp", ".jpg", ".png",
  // ".m", ".argb") as a looping one-frame animation. False when the file
  // cannot be read; what was read stays.
  bool LoadFromStream(TStream* stream, const std::string& fileName);

  // ---- motions and clocks ----
  void SetMotion(int index);
  int FindMotion(std::string_view name) const;
  std::string GetMotionName(int index) const;
  int GetMotionIndex() const { return currentMotion_; }
  int MotionCount() const;
  void SetLayerTime(int layer, float ms);
  void SetLayerWait(int layer, float ms);
  // Every layer's clock and wait at once (kMaxLayers of each), as
  // SetLayerTime then SetLayerWait for each layer would set them.
  void SetLayerClocks(const int32_t* clocks, const int32_t* waits);
  float LayerTime(int layer) const { return ValidLayer(layer) ? clocks_[layer] : 0; }
  float LayerWait(int layer) const { return ValidLayer(layer) ? waits_[layer] : 0; }
  void SyncFrames();
  bool AllLayersEnded() const;
  // The last frame at or before t (rounded to whole ms); -1 before the first.
  int FrameAt(int layer, float t) const;

  // ---- per frame ----
  void AdvanceEx(float elapsedMs, bool reset, const TAnimationTransform& transform);
  void Advance(float elapsedMs, bool reset, float x, float y, float depth);
  // blendSelection < 0 keeps each layer's own; time >= 0 first sets every
  // layer clock (-1 leaves them).
  void DrawEx(TARGB8888CellDraw& cell, float x, float y, float depth, int blendSelection, uint32_t mulColour,
              uint32_t addColour, int opacity, float scaleX, float scaleY, float angle, int time);
  void Draw(TARGB8888CellDraw& cell, float x, float y);
  // The matrix DrawEx and AdvanceEx place the layers with: the scale, then
  // the angle (turns; none when not finite), then the position.
  static TMatrix DrawMatrix(float x, float y, float scaleX, float scaleY, float angle);
  bool HitTest(float x, float y) { return hitStack_.HitTest(x, y); }
  const TCollusionStack& HitStack() const { return hitStack_; }
  // Owners add hit areas of their own after an advance.
  TCollusionStack& HitStack() { return hitStack_; }

  // The state of a layer of the current motion at time t; without full, the
  // fields its frame's kind never reads are left out.
  TABMPDrawState LayerState(int layer, float t, bool full = true) const;
  // The same state as the layer passes find it, through the plan they keep
  // for the layer's key frame.
  TABMPDrawState PlannedLayerState(int layer, float t, bool full);

  // ---- banks and helpers ----
  bool LoadBankImage(int entry, TStream* stream, const std::string& file);
  void SetRectFrame(uint32_t argb, int blendSelection, int x1, int y1, int x2, int y2);
  void SetMessageSurface(TARGB8888* image) { MessageSurface = image; }
  int LipSyncLevel() const;
  // The message alpha (0..255) that the settings give layers named "*message".
  static void SetMessageAlpha(int alpha);
  static int MessageAlpha();

  const TABMPData10& Data() const { return *data_; }
  TABMPData10& Data() { return *data_; }
  TABMPImage10& ImageBank() { return imageBank_; }
  TABMPSound10& SoundBank() { return soundBank_; }
  int NestingDepth() const { return nesting_; }

  // Public state, as the owners of animations set it.
  int Volume = 255;
  int LipSyncChannel = 0;
  int EffectChannelBase = 0;
  int SoundGroup = 2;
  TAnimationSoundPort* SoundLayer = nullptr;
  TARGB8888* MessageSurface = nullptr;
  float Speed = 1.0f;
  float LipSyncGain = 1.0f;
  int Version = 11;
  bool MessageSurfacePresent = false;

 private:
  friend class TABMPImageData10;
  enum class TReadResult { NoMatch, Ok, Failed };
  // One walk over the layers: queueing into a cell-draw, or (without one)
  // recording hit areas.
  struct TDrawContext {
    TARGB8888CellDraw* Cell = nullptr;
    TCollusionStack* Hits = nullptr;
    TMatrix Matrix = MatrixIdentity();
    float Depth = 0;
    int BlendSelection = -1;
    uint32_t MulColour = 0xFFFFFF;
    uint32_t AddColour = 0;
    int Opacity = 255;
  };
  // Combines the state with key, the key stack's top, and pushes or pops
  // what a key layer hands down.
  inline void ApplyKey(const TKeyEntry* key, TABMPDrawState& state, int layerFlag);
  // The state at frame f = FrameAt(layer, t) of the current motion; without
  // full, the fields the frame's kind never reads are left out.
  void LayerStateAt(int layer, int f, float t, bool full, TABMPDrawState& st) const;

  bool ValidLayer(int layer) const { return layer >= 0 && layer < kMaxLayers; }
  // Inline: every step and pass starts with it.
  const TABMPMotion10* Motion() const {
    if (!data_ || currentMotion_ < 0 || static_cast<size_t>(currentMotion_) >= data_->Motions.size()) return nullptr;
    return data_->Motions[static_cast<size_t>(currentMotion_)].get();
  }
  TReadResult ReadABMP(TStream& stream, const std::string& fileName, int version);
  TReadResult ReadABMP7(TStream& stream, const std::string& fileName);
  bool ReadOneImage(TStream& stream, const std::string& fileName);
  void ReadImageBank(TStream& stream);
  void ReadSoundBank(TStream& stream);
  void BeginLoad(const std::string& fileName);
  void ReleaseData();
  // Whether every layer has ended afterwards (AllLayersEnded).
  bool Step(float dt);
  // The layers from l on that a step only moves, up to the first that needs
  // more (returned); open is set when one of them has not ended, and moved
  // when the returned layer's clock has moved already.
  [[gnu::noinline]] int QuickWalk(const std::unique_ptr<TABMPLayer10>* layers, int l, int n, float dt, bool& open,
                                  bool& moved);
  // The rest of a step whose layer `from` runs a command that reaches the
  // other layers.
  [[gnu::noinline]] bool FinishStep(const TABMPMotion10& motion, int n, int from, float dt);
  void MoveClock(int layer, float dt);
  bool RunCommand(int layer, const TABMPLayer10& data, bool entered, float over);
  void PlaySound(const TABMPDrawState& state);
  void DrawLayers(TDrawContext& context);
  const TABMPImageData10* ResolveEntry(int index, int guard) const;

  // What the layer passes found for each layer, kept while the layer's clock
  // stays where it was: the frame lookup, the layer state (a still layer, or
  // the draw after the hit-area pass of the same frame) and what the layer's
  // name asks of the message alpha. A frame that draws a jitter from the
  // random table is never kept, so every pass still draws its numbers.
  // What a memo entry was taken from; checked at every pass.
  struct TLayerKey {
    const TABMPLayer10* Layer = nullptr;
    const TABMPKeyFrame* Frames = nullptr;
    const TABMPKeyFrame* FramesEnd = nullptr;  // the pointers, not the count: no division per check
  };
  struct TLayerMemo {
    // What the passes read of every layer comes first, on one cache line:
    // the entry's key, the frame's span and what the frame asks for.
    TLayerKey Key;
    // The clocks at which the lookup finds Frame again: [SpanLo, SpanHi),
    // empty while the frames are out of order or the clock is out of reach.
    // Each bound is the least float at or above the exact one: a float clock
    // is at or above either exactly when it is at or above the float.
    float SpanLo = 1, SpanHi = 0;
    int32_t Frame = -1;
    float EndTime = 0;  // the last frame's time, where the clock stops
    // Of the key frame Frame (zeros before the first): its time, kind and
    // command, whether the command loops to the frame itself, and whether
    // the frame draws a jitter.
    int32_t FrameTime = 0;
    uint8_t Kind = 0, Command = 0;
    bool LoopsToItself = false, Jitter = false;
    bool HasFrames = false;
    // A frame without a command whose span ends at or below the last frame's
    // time: a clock that moved and stayed in the span is below the last
    // frame, and one that stood at or past it cannot be in the span.
    bool Moving = false;
    bool HasFrame = false, Asked = false, HasState = false, FullState = false;
    bool Ascending = false;  // the frame times never go down, so a lookup may start from Frame
    uint8_t NameFlags = 0;
    // The frame and clock the layer was last queued at, and whether the
    // command it queued then is kept in queued_: a layer that moves never
    // reads its record.
    bool Kept = false;
    uint32_t ClockBits = 0;  // the clock the frame was looked up at
    uint32_t AskedBits = 0;  // the clock and frame of the last state asked for
    int32_t AskedFrame = -1;
    uint32_t StateBits = 0;  // those of the state kept in memoStates_
    int32_t StateFrame = -1;
    int32_t KeptFrame = -1;
    uint32_t KeptBits = 0;
    abmp::TSharedPlans* Shared = nullptr;  // the plans this layer shares with the data's other players

    // Whether the entry was taken from this layer and its frame list.
    bool Binds(const TABMPLayer10& layer) const {
      return Key.Layer == &layer && Key.Frames == layer.Frames.data() &&
             Key.FramesEnd == std::to_address(layer.Frames.end());
    }
    // Whether the lookup finds Frame again at clock t.
    bool Spans(float t) const { return t >= SpanLo && t < SpanHi; }
  };
  // Fits the memo to the first n layers of the motion, forgetting entries
  // whose layer or frame list is no longer the one they were taken from.
  void BindMemo(const TABMPMotion10& motion, int n);
  // The first half of BindMemo: the memo sized for the motion's n layers.
  // Each layer is then checked with BindIfMoved before its entry is read;
  // the passes do that in their own walk over the layers.
  void FitMemo(const TABMPMotion10& motion, int n);
  void BindIfMoved(int index, const TABMPLayer10& layer) {
    if (!memo_[static_cast<size_t>(index)].Binds(layer)) [[unlikely]]
      BindLayer(index, layer);
  }
  // Takes a layer's memo entry afresh from the layer.
  [[gnu::noinline]] void BindLayer(int index, const TABMPLayer10& layer);
  // A clock that stayed inside its frame's span keeps the frame: inline.
  int FrameOf(int layer, const TABMPLayer10& data) {
    const TLayerMemo& m = memo_[static_cast<size_t>(layer)];
    if (m.Spans(clocks_[layer])) return m.Frame;
    return FindFrameOf(layer, data);
  }
  int FindFrameOf(int layer, const TABMPLayer10& data);
  // The state of a layer in a pass; evaluate is the plan evaluator the pass
  // took once for all its layers, none for the SSE2 one, taken inline.
  void StateOf(int layer, const TABMPLayer10& data, int f, bool full, abmp::TPlanEvaluator evaluate,
               TABMPDrawState& out);
  // Whether a hit-area pass over the current motion can record anything or
  // draws random numbers; worked out once per motion.
  bool HitPassNeeded();

  // What a draw pass was handed; a pass handed anything else queues every
  // layer afresh.
  struct TPassInputs {
    const TARGB8888CellDraw* Cell = nullptr;
    int CellWidth = 0, CellHeight = 0;
    TMatrix Matrix{};
    float Depth = 0;
    int BlendSelection = 0;
    uint32_t MulColour = 0, AddColour = 0;
    int Opacity = 0;
    int MessageAlpha = 0;
    bool SurfacePresent = false;
    const TARGB8888* Surface = nullptr;
  };
  static bool SamePass(const TPassInputs& a, const TPassInputs& b);
  // The command a layer queued at the last draw pass and everything it was
  // made from besides the pass's inputs: while all of it stays, the layer's
  // command is queued again as it was, without working out its state,
  // corners and colours.
  struct TQueuedLayer {
    bool Queued = false;  // false: the layer queued nothing (outside the screen, no image)
    bool HasKey = false;
    TKeyEntry Key;     // the key entry the state was combined with
    TKeyEntry Pushed;  // what a key layer handed down
    int Kind = 0, Image1 = 0, Image2 = 0;
    const TABMPImageData10* Entry = nullptr;
    const TARGB8888* Image = nullptr;
    const TARGB8888* Image2Used = nullptr;
    int Width = 0, Height = 0, Width2 = 0, Height2 = 0;  // of the images, which a zero source rectangle takes
    TCellCommand Command;
  };
  void ForgetLayers();
  const TABMPImageData10* FindLinked(const std::string& name, int guard) const;

  int lastSyncedMotion_ = 0;
  std::array<int32_t, kMaxLayers> frameIndex_{};
  TKeyStack keyStack_;
  std::shared_ptr<TABMPData10> data_;
  TABMPImage10 imageBank_;
  TABMPSound10 soundBank_;
  TCollusionStack hitStack_;
  int currentMotion_ = 0;
  std::array<float, kMaxLayers> clocks_{};
  std::array<float, kMaxLayers> waits_{};
  int nesting_ = 0;
  bool drawing_ = false;
  std::vector<TLayerMemo> memo_;
  std::vector<TABMPDrawState> memoStates_;
  std::vector<TQueuedLayer> queued_;
  TPassInputs lastPass_;
  // The layer pass's working state and quad, kept from layer to layer: the
  // state is written whole for every layer and the quad's rows before they
  // are read, so neither is built afresh (the same animation never runs two
  // passes at once).
  TABMPDrawState passState_;
  TARGBQuad passQuad_;
  std::vector<abmp::TLayerPlan> plans_;    // what each layer's key frame leaves the same over its span
  abmp::TPlanStore* planStore_ = nullptr;  // the data's shared plans, as BindMemo found them
  abmp::TCurveCache curves_;
  const TABMPMotion10* memoMotion_ = nullptr;
  const TABMPMotion10* hitPassMotion_ = nullptr;  // the motion hitPassNeeded_ belongs to
  bool hitPassNeeded_ = true;                     // set while the animation's layers are being walked
};

}  // namespace vnrun
